// The terminal backend on a pseudo-terminal: what it writes for small
// changes, keys through the whole read-and-decode path, redraws while
// waiting, resizing, the orderly-end request and the restore.
#include "console/platform/terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/platform/backend.h"
#include "console/platform/fatal.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"

namespace {

namespace cp = console::platform;

struct Pty {
  int master = -1, slave = -1;
};

Pty OpenPty(int columns, int rows) {
  Pty p;
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  if (openpty(&p.master, &p.slave, nullptr, nullptr, &ws) != 0) std::abort();
  return p;
}

// Everything the terminal got within waitMs after the last byte.
std::string Drain(int fd, int waitMs = 30) {
  std::string out;
  for (;;) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, waitMs) <= 0) return out;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return out;
    out.append(buf, static_cast<size_t>(n));
  }
}

// The parameters of every SGR sequence in the bytes, in order.
std::vector<int> SgrParameters(const std::string& out) {
  std::vector<int> all;
  for (size_t i = out.find("\033["); i != std::string::npos; i = out.find("\033[", i + 1)) {
    size_t end = out.find_first_not_of("0123456789;", i + 2);
    if (end == std::string::npos || out[end] != 'm') continue;
    std::string list = out.substr(i + 2, end - i - 2) + ";";
    for (size_t p = 0, q; (q = list.find(';', p)) != std::string::npos; p = q + 1)
      all.push_back(q == p ? 0 : std::stoi(list.substr(p, q - p)));
  }
  return all;
}

void Send(int fd, std::string_view bytes) { ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

void StartOnPty(const Pty& p) {
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  unsetenv("COLORTERM");  // the colours TERM's description gives
  unsetenv("NO_COLOR");
  cp::ResetScreen();
  cp::terminal::StartOn(p.slave, p.slave);
}

class TerminalBackend : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    pty = OpenPty(80, 25);
    StartOnPty(pty);
  }
  static void TearDownTestSuite() {
    cp::StopTerminal();
    cp::BindBackend(nullptr);
    close(pty.master);
    close(pty.slave);
  }
  void SetUp() override {
    cp::BindBackend(nullptr);  // another test may have bound the headless backend
    cp::terminal::StartOn(pty.slave, pty.slave);  // started already: only binds again
    Present();
    Drain(pty.master);
  }
  static void Present() { cp::ActiveBackend().present(); }
  static uint16_t Key(int timeoutMs = 1000) {
    uint16_t code = 0;
    return cp::ActiveBackend().waitKey(timeoutMs, &code) ? code : 0;
  }
  static Pty pty;
};
Pty TerminalBackend::pty;

TEST_F(TerminalBackend, FindsColoursAndUtf8) {
  EXPECT_STREQ(cp::ActiveBackend().name, "terminal");
  EXPECT_TRUE(cp::terminal::Found().utf8);
  EXPECT_TRUE(cp::terminal::Found().colours16);
}

TEST_F(TerminalBackend, NothingChangedWritesNothing) {
  Present();
  Present();
  EXPECT_EQ(Drain(pty.master), "");
}

TEST_F(TerminalBackend, OneChangedCellWritesOnlyThatCell) {
  cp::CellAt(40, 12) = cp::Cell{'X', 0x1E};
  Present();
  std::string out = Drain(pty.master);
  EXPECT_NE(out.find('X'), std::string::npos);
  EXPECT_LT(out.size(), 40u) << testing::PrintToString(out);
  cp::CellAt(41, 12) = cp::Cell{0xC9, 0x1E};  // a frame corner, same colours
  Present();
  out = Drain(pty.master);
  EXPECT_NE(out.find("\xe2\x95\x94"), std::string::npos) << testing::PrintToString(out);
  EXPECT_LT(out.size(), 40u);
}

// 256 colours: the PC's shades from the fixed entries (white 231, red 124).
TEST_F(TerminalBackend, ColoursGoOutAsSgr) {
  cp::CellAt(0, 3) = cp::Cell{'R', 0x4F};  // white on red
  Present();
  std::string out = Drain(pty.master);
  EXPECT_NE(out.find("38;5;231"), std::string::npos) << testing::PrintToString(out);
  EXPECT_NE(out.find("48;5;124"), std::string::npos) << testing::PrintToString(out);
  EXPECT_TRUE(cp::terminal::Found().exactColours);
}

// Typing into a field: the colours are set once and stay set, and the
// terminal's cursor moves on by itself. No reset of the rendition after a
// present, no cursor move, no cursor shape again.
TEST_F(TerminalBackend, TypingInTheColoursSetSendsOnlyTheCharacters) {
  for (int c = 10; c < 22; ++c) cp::CellAt(c, 11) = cp::Cell{' ', 0x2F};
  cp::screen.cursorX = 11;
  cp::screen.cursorY = 12;
  Present();
  Drain(pty.master);
  std::string typed;
  for (int i = 0; i < 4; ++i) {
    cp::CellAt(10 + i, 11) = cp::Cell{static_cast<uint8_t>("DL1A"[i]), 0x2F};
    cp::screen.cursorX = static_cast<uint8_t>(12 + i);
    Present();
    std::string out = Drain(pty.master);
    if (i > 0) {
      EXPECT_EQ(out, std::string(1, "DL1A"[i])) << i;
    }
    typed += out;
  }
  std::vector<int> sgr = SgrParameters(typed);  // the field's colours at most, never a reset
  EXPECT_TRUE(sgr.empty() || sgr == (std::vector<int>{97, 42})) << testing::PrintToString(typed);
  EXPECT_EQ(typed.find("\033[m"), std::string::npos);
  EXPECT_EQ(typed.find(" q"), std::string::npos);  // cursor shape unchanged: not sent
  // the cursor alone, back over what was typed: a move and nothing else
  cp::screen.cursorX = 11;
  Present();
  std::string back = Drain(pty.master);
  EXPECT_LE(back.size(), 5u) << testing::PrintToString(back);
  EXPECT_TRUE(SgrParameters(back).empty());
  cp::screen.cursorX = 1;
  cp::screen.cursorY = 1;
  Present();
}

TEST_F(TerminalBackend, KeysAreReadAndDecoded) {
  Send(pty.master, "\033[1;5D");
  EXPECT_EQ(Key(), cp::key::CtrlLeft);
  Send(pty.master, "a\033OP\033[15;2~\n");  // several in one read
  EXPECT_EQ(Key(), 'a');
  EXPECT_EQ(Key(), cp::key::F1);
  EXPECT_EQ(Key(), 0x5800);  // Shift-F5
  EXPECT_EQ(Key(), cp::key::CtrlEnter);
  Send(pty.master, "\033");  // a lone Esc: known after the short wait
  EXPECT_EQ(Key(), cp::key::Esc);
  Send(pty.master, "\033x");
  EXPECT_EQ(Key(), 0x2D00);
  EXPECT_EQ(Key(0), 0);  // nothing waiting
}

TEST_F(TerminalBackend, EscStillPendingIsNotYetAKey) {
  Send(pty.master, "\033");
  uint16_t code = 0;
  EXPECT_FALSE(cp::ActiveBackend().waitKey(0, &code));  // might be the start of a sequence
  Send(pty.master, "[A");
  EXPECT_EQ(Key(), cp::key::Up);
}

// A loop that looks for Esc now and then (a merge) may be over before the
// wait for an escape sequence: there a lone Esc counts at the first look,
// and a whole sequence is still one key.
TEST_F(TerminalBackend, ALoneEscCountsAtOnceWhereAskedFor) {
  cp::terminal::TakeLoneEscAtOnce(true);
  Send(pty.master, "\033");
  pollfd arrived{pty.slave, POLLIN, 0};
  ASSERT_EQ(poll(&arrived, 1, 1000), 1);
  uint16_t code = 0;
  EXPECT_TRUE(cp::ActiveBackend().waitKey(0, &code));
  EXPECT_EQ(code, cp::key::Esc);
  Send(pty.master, "\033[A");
  EXPECT_EQ(Key(), cp::key::Up);
  cp::terminal::TakeLoneEscAtOnce(false);
}

// The timer thread writes the clock into the cells while the main loop
// waits for a key; the wait must show it.
TEST_F(TerminalBackend, CellsChangedDuringAWaitAreShown) {
  std::string text = "12:34:56";
  for (size_t i = 0; i < text.size(); ++i) cp::CellAt(70 + static_cast<int>(i), 0) = cp::Cell{uint8_t(text[i]), 0x1E};
  EXPECT_EQ(Key(150), 0);
  EXPECT_NE(Drain(pty.master).find("12:34:56"), std::string::npos);
}

TEST_F(TerminalBackend, CursorShapesAreDistinct) {
  struct {
    uint8_t start, end;
    std::string expect;
  } cases[] = {
      {0, 31, "\033[2 q"},  // block
      {30, 31, "\033[4 q"}, // thin bottom
      {3, 6, "\033[6 q"},   // middle
      {6, 7, "\033[3 q"},   // normal
      {32, 32, "\033[?25l"},  // off
  };
  for (const auto& c : cases) {
    cp::SetCursorShape(c.start, c.end);
    Present();
    std::string out = Drain(pty.master);
    EXPECT_NE(out.find(c.expect), std::string::npos) << int(c.start) << " " << testing::PrintToString(out);
  }
  cp::SetCursorShape(6, 7);
  Present();
}

TEST_F(TerminalBackend, ASmallTerminalShowsANoticeUntilResized) {
  for (int i = 0; i < 8; ++i) cp::CellAt(70 + i, 0) = cp::Cell{uint8_t("12:34:56"[i]), 0x1E};
  Present();
  winsize ws{};
  ws.ws_col = 60;
  ws.ws_row = 20;
  ioctl(pty.master, TIOCSWINSZ, &ws);
  raise(SIGWINCH);  // the test process is not the terminal's foreground group
  EXPECT_EQ(Key(60), 0);
  std::string notice = Drain(pty.master);
  EXPECT_NE(notice.find("needs 80x25"), std::string::npos);
  EXPECT_NE(notice.find("xterm -geometry 80x25"), std::string::npos);
  EXPECT_NE(notice.find("gnome-terminal --geometry=80x25"), std::string::npos);
  EXPECT_EQ(notice.find("\033[8;"), std::string::npos) << "the size is asked for only at the start";
  // Keys typed blind are dropped with a bell, until the size is right.
  Send(pty.master, "x");
  std::string rang;
  for (int i = 0; i < 100 && rang.find('\a') == std::string::npos; ++i) {
    EXPECT_EQ(Key(50), 0) << "a key while the notice is up";
    rang += Drain(pty.master, 0);
  }
  EXPECT_NE(rang.find('\a'), std::string::npos);
  ws.ws_col = 80;
  ws.ws_row = 25;
  ioctl(pty.master, TIOCSWINSZ, &ws);
  raise(SIGWINCH);
  cp::CellAt(5, 5) = cp::Cell{'Q', 0x07};
  EXPECT_EQ(Key(60), 0);
  std::string redraw = Drain(pty.master);
  EXPECT_NE(redraw.find("12:34:56"), std::string::npos);  // all cells again, not just the new one
  EXPECT_NE(redraw.find('Q'), std::string::npos);
  Send(pty.master, "y");
  EXPECT_EQ(Key(), 'y');
}

// Started in a window too small (many terminals open at 80x24): the
// terminal is asked for at least 80x25 at once, and the notice, which fits
// into the window, says how to open one. Each in a child of its own.
TEST(TerminalSize, AWindowTooSmallAtTheStartIsAskedToGrow) {
  struct Case {
    int columns, rows;
    const char* request;  // nullptr: none
  };
  const Case cases[] = {
      {80, 24, "\033[8;25;80t"},
      {100, 20, "\033[8;25;100t"},  // wider stays wider
      {60, 30, "\033[8;30;80t"},
      {80, 25, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          Pty p = OpenPty(c.columns, c.rows);
          StartOnPty(p);
          std::string out = Drain(p.master);
          cp::StopTerminal();
          bool asked = out.find("\033[8;") != std::string::npos;
          if (!c.request) std::_Exit(asked ? 1 : 0);
          if (out.find(c.request) == std::string::npos) std::_Exit(2);
          if (out.find("needs 80x25") == std::string::npos) std::_Exit(3);
          std::_Exit(0);
        },
        testing::ExitedWithCode(0), "")
        << c.columns << "x" << c.rows;
  }
}

bool orderlyHookRan = false;
void NoteOrderlyEnd() { orderlyHookRan = true; }

TEST_F(TerminalBackend, OrderlyEndRunsFromTheKeyWait) {
  cp::SetOrderlyEndHook(NoteOrderlyEnd);
  raise(SIGTERM);
  EXPECT_FALSE(orderlyHookRan);  // not in the handler
  EXPECT_EQ(Key(100), 0);
  EXPECT_TRUE(orderlyHookRan);
  cp::SetOrderlyEndHook(nullptr);
}

// F11's bytes: Shift-F1 where the terminal sends them for Shift-F1 (rxvt,
// the Linux console), F11 (the wipe) everywhere else. Each TERM in a child
// of its own, as the terminal is started once per process.
TEST(TerminalKeys, F11sBytesAreShiftF1WhereTheTerminalSendsThemForIt) {
  struct Case {
    const char* term;
    const char* bytes;
    uint16_t code;
  };
  const Case cases[] = {
      {"rxvt-unicode-256color", "\033[23~", cp::key::ShiftF1},
      {"rxvt", "\033[24~", 0x5500},  // Shift-F2
      {"linux", "\033[23~", cp::key::ShiftF1},
      {"xterm-256color", "\033[23~", cp::key::F11},
      {"tmux-256color", "\033[23~", cp::key::F11},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          Pty p = OpenPty(80, 25);
          setenv("TERM", c.term, 1);
          setenv("LC_ALL", "C.UTF-8", 1);
          cp::ResetScreen();
          cp::terminal::StartOn(p.slave, p.slave);
          size_t n = std::strlen(c.bytes);
          if (write(p.master, c.bytes, n) != ssize_t(n)) std::_Exit(2);
          uint16_t code = 0;
          bool got = cp::ActiveBackend().waitKey(5000, &code);
          cp::StopTerminal();
          std::_Exit(got && code == c.code ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << c.term;
  }
}

// A white-on-red cell presented on a terminal of this kind: 0 when the
// bytes hold `want` and not `without`.
int WhiteOnRedStatus(const char* term, const char* colourTerm, const char* noColour, const char* want,
                     const char* without) {
  Pty p = OpenPty(80, 25);
  setenv("TERM", term, 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  if (colourTerm) {
    setenv("COLORTERM", colourTerm, 1);
  } else {
    unsetenv("COLORTERM");
  }
  if (noColour) {
    setenv("NO_COLOR", noColour, 1);
  } else {
    unsetenv("NO_COLOR");
  }
  cp::ResetScreen();
  cp::terminal::StartOn(p.slave, p.slave);
  cp::ActiveBackend().present();
  Drain(p.master);
  cp::CellAt(40, 3) = cp::Cell{'R', 0x4F};
  cp::ActiveBackend().present();
  std::string out = Drain(p.master);
  cp::StopTerminal();
  if (out.find(want) == std::string::npos) {
    std::fprintf(stderr, "%s\n", testing::PrintToString(out).c_str());
    return 1;
  }
  return out.find(without) == std::string::npos ? 0 : 2;
}

// The bytes of one white-on-red cell for each TERM, COLORTERM and NO_COLOR,
// each in a child of its own.
TEST(TerminalColours, WhiteOnRedForEachTerminal) {
  struct Case {
    const char* term;
    const char* colourTerm;
    const char* noColour;
    const char* want;     // in the bytes
    const char* without;  // not in them
  };
  const Case cases[] = {
      {"xterm-16color", nullptr, nullptr, "\033[97;41m", "38;"},
      {"xterm-256color", nullptr, nullptr, "\033[38;5;231;48;5;124m", "38;2;"},
      {"xterm-direct", nullptr, nullptr, "\033[38;2;255;255;255;48;2;170;0;0m", "38;5;"},
      {"xterm-256color", "truecolor", nullptr, "\033[38;2;255;255;255;48;2;170;0;0m", "38;5;"},
      {"xterm", nullptr, nullptr, "\033[1;41m", "38;"},  // 37 set already for the grey blanks
      {"xterm-256color", nullptr, "1", "\033[1;7m", "41m"},
      {"vt100", nullptr, nullptr, "\033[1;7m", "41m"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(std::_Exit(WhiteOnRedStatus(c.term, c.colourTerm, c.noColour, c.want, c.without)),
                testing::ExitedWithCode(0), "")
        << c.term << " " << (c.colourTerm ? c.colourTerm : "") << " " << (c.noColour ? c.noColour : "");
  }
}

// In a child of its own: the terminal given back as it was found, the
// alternate screen left and the key modes switched back.
TEST(TerminalRestore, StopGivesTheTerminalBack) {
  EXPECT_EXIT(
      {
        Pty p = OpenPty(80, 25);
        termios before{};
        tcgetattr(p.slave, &before);
        StartOnPty(p);
        termios during{};
        tcgetattr(p.slave, &during);
        if (during.c_lflag & (ICANON | ECHO | ISIG)) std::_Exit(2);
        cp::StopTerminal();
        termios after{};
        tcgetattr(p.slave, &after);
        std::string out = Drain(p.master);
        if (after.c_lflag != before.c_lflag || after.c_iflag != before.c_iflag) std::_Exit(3);
        if (out.find("\033[?1049l") == std::string::npos) std::_Exit(4);  // alternate screen left
        if (out.find("\033[?1036r") == std::string::npos) std::_Exit(5);  // Alt mode as it was
        // keypad-transmit (xterm's smkx, rmkx) on at the start, off at the end
        size_t on = out.find("\033[?1h\033=");
        if (on == std::string::npos) std::_Exit(6);
        if (out.find("\033[?1l\033>", on) == std::string::npos) std::_Exit(7);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// Without job control (the command of a tmux pane, sh -c) the kernel
// discards a stop: giving the terminal back for it would leave it so, with
// nobody to continue the program and take it again.
TEST(TerminalRestore, AStopThatCannotHappenKeepsTheTerminal) {
  EXPECT_EXIT(
      {
        if (setsid() < 0) std::_Exit(9);  // the leader's group: orphaned
        Pty p = OpenPty(80, 25);
        StartOnPty(p);
        Drain(p.master);
        raise(SIGTSTP);
        termios after{};
        tcgetattr(p.slave, &after);
        if (after.c_lflag & (ICANON | ECHO)) std::_Exit(3);  // given back
        if (Drain(p.master).find("\033[?1049l") != std::string::npos) std::_Exit(4);  // screen left
        cp::StopTerminal();
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// A hung-up terminal must not leave the key wait spinning on end-of-file.
TEST(TerminalRestore, AClosedTerminalEndsTheProgram) {
  EXPECT_EXIT(
      {
        Pty p = OpenPty(80, 25);
        StartOnPty(p);
        close(p.master);
        uint16_t code = 0;
        cp::ActiveBackend().waitKey(-1, &code);
        std::_Exit(2);
      },
      testing::ExitedWithCode(1), "terminal was closed");
}

TEST(TerminalRestore, StartFailsClearlyWithoutATerminal) {
  EXPECT_EXIT(
      {
        int fds[2];
        if (pipe(fds) != 0) std::_Exit(9);
        cp::terminal::StartOn(fds[0], fds[1]);
      },
      testing::ExitedWithCode(1), "needs a terminal");
}

}  // namespace
