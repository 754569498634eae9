// The terminal backend. ncursesw loads the terminal's description and takes
// the terminal at start; from then on the bytes come from our own diff
// renderer (render.h), which remembers what the terminal shows and which
// rendition it left set, so a present that changed nothing costs a compare
// of 4000 bytes and no output, and a typed character in the colours already
// set costs that character. ncurses itself would reset the rendition after
// every update. Keys are read here as raw bytes and decoded by keydecode.
//
// Terminal hygiene: the termios found at start and the byte strings that
// give the terminal back are prepared once, so that Restore can run from a
// signal handler with nothing but write and tcsetattr. Raw mode follows the
// classic recipe (no ISIG: Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-Z reach the program
// as keys 3, 19, 17, 26). SIGWINCH and SIGCONT only raise a flag and wake
// the key wait through the exit guards' self-pipe.
#include "console/platform/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "console/platform/backend.h"
#include "console/platform/cp437.h"
#include "console/platform/fatal.h"
#include "console/platform/keydecode.h"
#include "console/platform/ports.h"
#include "console/platform/render.h"
#include "console/platform/screen.h"
#include "console/platform/system.h"
#include "console/platform/threads.h"

namespace console::platform {

namespace {

enum class Shape : int8_t { Unknown = -1, Off, Normal, Middle, Bottom, Block };

struct Rendering {
  render::Renderer wire;  // what the terminal shows, and how to change it
  Shape shape = Shape::Unknown;  // cursor shape last sent
  bool tooSmall = false;
  int rows = kRows, columns = kColumns;  // terminal size
};

struct TerminalState {
  bool active = false;  // started and not stopped
  int inFd = 0, outFd = 1, ttyFd = 0;
  SCREEN* screen = nullptr;
  terminal::Capabilities caps;
  termios saved{}, raw{};
  // bytes that give the terminal back / take it again after a stop (SIGTSTP)
  char leaveBytes[512] = {};
  size_t leaveLength = 0;
  char enterBytes[256] = {};
  size_t enterLength = 0;
  // keyboard
  std::string pending;       // bytes read, not yet decoded
  uint64_t lastInputMs = 0;  // when the last bytes came
  bool lost = false;         // the terminal hung up
  bool loneEscAtOnce = false;
};
TerminalState term;
Rendering render;

// Set by signal handlers, taken by the key wait.
std::atomic<bool> programMode{false};  // the terminal is ours: Restore acts
std::atomic<bool> resizePending{false};
std::atomic<bool> resumePending{false};

uint64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void Wake() {
  int fd = WakeFd();
  if (fd < 0) return;
  char b = 'W';
  [[maybe_unused]] ssize_t w = ::write(fd, &b, 1);
}

// --- byte strings for leaving and re-entering --------------------------

void Append(char* buf, size_t cap, size_t* len, const char* s) {
  if (!s || s == reinterpret_cast<const char*>(-1)) return;
  for (; *s; ++s) {
    if (s[0] == '$' && s[1] == '<') {  // terminfo padding, not for the terminal
      while (*s && *s != '>') ++s;
      if (!*s) return;
      continue;
    }
    if (*len + 1 < cap) buf[(*len)++] = *s;
  }
}

const char* Cap(const char* name) { return tigetstr(const_cast<char*>(name)); }

// The key modes we want, after smcup. xterm sends Alt as 8-bit meta
// unless told otherwise: ESC prefix wanted (others ignore the private
// mode). Keypad-transmit as full-screen programs have it: st sends Del,
// Ins and Ctrl-End as ESC[P, ESC[4h, ESC[J without it (Del would be F1).
void TakeKeys(char* buf, size_t cap, size_t* len) {
  Append(buf, cap, len, "\033[?1036s\033[?1036h");
  Append(buf, cap, len, Cap("smkx"));
}

void PrepareByteStrings() {
  size_t* n = &term.leaveLength;
  constexpr size_t cap = sizeof term.leaveBytes;
  Append(term.leaveBytes, cap, n, Cap("sgr0"));
  Append(term.leaveBytes, cap, n, Cap("cnorm"));
  Append(term.leaveBytes, cap, n, term.caps.linuxConsole ? "\033[?0c" : "\033[0 q");
  Append(term.leaveBytes, cap, n, "\033[?1036r");  // xterm: metaSendsEscape as it was
  Append(term.leaveBytes, cap, n, Cap("rmkx"));
  Append(term.leaveBytes, cap, n, Cap("rmcup"));
  n = &term.enterLength;
  Append(term.enterBytes, sizeof term.enterBytes, n, Cap("smcup"));
  TakeKeys(term.enterBytes, sizeof term.enterBytes, n);
}

// Async-signal-safe: the prepared bytes and the saved termios.
void Restore() {
  if (!programMode.exchange(false)) return;
  WriteFully(term.outFd, term.leaveBytes, term.leaveLength);
  tcsetattr(term.ttyFd, TCSADRAIN, &term.saved);
}

void Retake() {
  tcsetattr(term.ttyFd, TCSADRAIN, &term.raw);
  WriteFully(term.outFd, term.enterBytes, term.enterLength);
  programMode.store(true);
}

// --- job control and resizing -------------------------------------------

void OnStop(int);

void InstallStopHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigfillset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &sa, nullptr);
}

// Give the terminal back, stop for real, take it again when continued.
// The transmitter goes free first: nobody may come back to continue.
// Where the kernel would discard the stop (no job control), nothing is
// given back: no continue would ever come to take the terminal again.
void OnStop(int) {
  int savedErrno = errno;
  if (!StopWouldHappen()) {
    errno = savedErrno;
    return;
  }
  PauseLines();
  Restore();
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // continued
  ResumeLines();
  InstallStopHandler();
  errno = savedErrno;
}

void OnContinue(int) {
  int savedErrno = errno;
  if (term.active) Retake();
  resumePending.store(true);
  Wake();
  errno = savedErrno;
}

void OnResize(int) {
  int savedErrno = errno;
  resizePending.store(true);
  Wake();
  errno = savedErrno;
}

void InstallTerminalSignals() {
  InstallStopHandler();
  struct sigaction sa {};
  sigfillset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = OnContinue;
  sigaction(SIGCONT, &sa, nullptr);
  sa.sa_handler = OnResize;
  sigaction(SIGWINCH, &sa, nullptr);
}

// --- rendering -----------------------------------------------------------

// The glyph of every code page 437 code: UTF-8 where the locale has it (a
// glyph the locale thinks is not one cell wide would shift the row), else
// the line-drawing set or an ASCII stand-in.
std::array<render::Glyph, 256> PrepareGlyphs() {
  std::array<render::Glyph, 256> glyphs{};
  for (int code = 0; code < 256; ++code) {
    auto c = static_cast<uint8_t>(code);
    cp437::Fallback f = cp437::FallbackFor(c);
    render::Glyph& g = glyphs[static_cast<size_t>(code)];
    if (term.caps.utf8) {
      auto u = static_cast<wchar_t>(cp437::ToUnicode(c));
      g = render::Utf8Glyph(wcwidth(u) == 1 ? static_cast<char32_t>(u) : static_cast<char32_t>(f.ascii));
      continue;
    }
    chtype narrow = f.acs ? NCURSES_ACS(f.acs) : static_cast<chtype>(static_cast<unsigned char>(f.ascii));
    g.bytes[0] = static_cast<char>(narrow & A_CHARTEXT);
    g.length = 1;
    g.lineDrawing = (narrow & A_ALTCHARSET) != 0;
  }
  return glyphs;
}

}  // namespace

void terminal::ApplyColourChoice(render::Description& d, const char* colourTerm, const char* noColour) {
  std::string_view ct = colourTerm ? colourTerm : "";
  if (d.colours >= 8 && (ct == "truecolor" || ct == "24bit")) d.directColour = true;
  // NO_COLOR set and not empty: the screen as on a terminal without colours.
  if (noColour && *noColour) {
    d.foreground.clear();
    d.background.clear();
    d.colours = 0;
    d.directColour = false;
  }
}

namespace {

void PrepareRenderer() {
  render::Description d = render::FromTerminfo();
  if (d.address.empty()) {
    const char* type = std::getenv("TERM");
    Fatal(std::string("Cannot use this terminal (TERM=") + (type ? type : "") + "): it cannot place the cursor.");
  }
  terminal::ApplyColourChoice(d, std::getenv("COLORTERM"), std::getenv("NO_COLOR"));
  term.caps.colours = d.colours > 0;
  term.caps.exactColours = d.directColour || (d.colours >= 256 && !d.pcColourOrder);
  term.caps.colours16 = d.colours >= 16;
  render::Prepare(render.wire, d, PrepareGlyphs());
}

Shape ShapeOf(uint8_t start, uint8_t end) {
  if (start & 0x20) return Shape::Off;
  if (start <= 1 && end >= 7) return Shape::Block;  // 0-31, 0-7
  if (start >= 8) return Shape::Bottom;             // 30-31: the cell's last line
  if (start >= 5) return Shape::Normal;             // 6-7
  return Shape::Middle;                             // 3-6
}

// The five PC cursors as the terminal can show them. DECSCUSR: block 2,
// normal = blinking underline 3 (the PC cursor blinks), thin bottom =
// steady underline 4, middle = bar 6. The Linux console has its own
// sizes: underline 2, lower third 3, lower half 4, block 6.
void ShowShape(Shape s, std::string* out) {
  if (s == Shape::Off) return;  // hidden by the renderer
  int decscusr = 0, linuxSize = 0;
  switch (s) {
    case Shape::Block: decscusr = 2, linuxSize = 6; break;
    case Shape::Normal: decscusr = 3, linuxSize = 3; break;
    case Shape::Bottom: decscusr = 4, linuxSize = 2; break;
    default: decscusr = 6, linuxSize = 4; break;
  }
  char buf[16];
  int n = term.caps.linuxConsole ? std::snprintf(buf, sizeof buf, "\033[?%dc", linuxSize)
                                 : std::snprintf(buf, sizeof buf, "\033[%d q", decscusr);
  out->append(buf, static_cast<size_t>(n));
}

// Written straight, in the terminal's normal rendition; the renderer then
// knows nothing of the picture and repaints all once the size is right.
// Many terminals open at 80x24: the notice fits in that, and tells how to
// open a window of 80x25 in the common ones.
void ShowTooSmall() {
  const render::Description& d = render.wire.terminal;
  char first[96];
  std::snprintf(first, sizeof first, "This terminal is %dx%d; the program needs 80x25.", render.columns,
                render.rows);
  const std::string_view lines[] = {
      first,
      "Make the window larger, or open one of 80x25:",
      "  xterm -geometry 80x25               urxvt -geometry 80x25",
      "  gnome-terminal --geometry=80x25     xfce4-terminal --geometry=80x25",
      "  st -g 80x25                         tmux resize-window -x 80 -y 25",
      "Keys do nothing until then.",
  };
  auto width = static_cast<size_t>(std::max(render.columns, 0));
  std::string out = d.normal + d.clearScreen;
  int row = 0;
  for (std::string_view line : lines) {
    if (row >= render.rows) break;
    if (const char* s = tiparm(d.address.c_str(), row++, 0)) out += s;
    out += line.substr(0, width);
  }
  WriteFully(term.outFd, out.data(), out.size());
  render::Forget(render.wire);
}

// xterm's window operation: make the text area at least 80x25. A terminal
// that does not know it ignores it; one that does answers with a resize.
// Asked once, at the start, so a window kept small on purpose (or a window
// manager that holds the size) is not fought over.
void AskForSizeIfSmall() {
  if (!render.tooSmall) return;
  char request[32];
  int n = std::snprintf(request, sizeof request, "\033[8;%d;%dt", std::max(render.rows, kRows),
                        std::max(render.columns, kColumns));
  WriteFully(term.outFd, request, static_cast<size_t>(n));
}

// A key typed while the notice is up would act on a screen nobody sees.
void DropKey() { WriteFully(term.outFd, "\a", 1); }

void Render() {
  if (!term.active || render.tooSmall) return;
  DrawPostedText();
  const std::array<Cell, kColumns * kRows>& cells = screen.cells;
  int row = std::clamp(screen.top + screen.cursorY - 1, 0, kRows - 1);
  int column = std::clamp(screen.left + screen.cursorX - 1, 0, kColumns - 1);
  Shape shape = ShapeOf(screen.cursorStart, screen.cursorEnd);
  std::string out;
  // The shape is sent after the cursor is shown: showing it (cnorm) may
  // reset the terminal's own cursor style.
  render::Frame(render.wire, cells, row, column, shape != Shape::Off, &out);
  if (shape != render.shape) {
    ShowShape(shape, &out);
    render.shape = shape;
  }
  if (!out.empty()) WriteFully(term.outFd, out.data(), out.size());
}

void RedrawAll() {
  render::Forget(render.wire);
  render.shape = Shape::Unknown;
}

void TakeSize() {
  winsize ws{};
  if (ioctl(term.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    render.rows = ws.ws_row;
    render.columns = ws.ws_col;
  } else {
    render.rows = LINES;
    render.columns = COLS;
  }
  render.tooSmall = render.rows < kRows || render.columns < kColumns;
  render.wire.width = render.columns;
  RedrawAll();
  if (render.tooSmall) ShowTooSmall();
}

// --- keyboard --------------------------------------------------------------

[[noreturn]] void TerminalLost() {
  static bool ending = false;  // the hook itself may wait for a key
  term.lost = false;
  if (!ending) {
    ending = true;
    if (Hook h = OrderlyEndHook()) h();  // save what can be saved, and end
  }
  Fatal("The terminal was closed.");
}

bool NextKey(uint16_t* code) {
  while (!term.pending.empty()) {
    keydecode::Result r = keydecode::Decode(term.pending, term.caps.utf8, term.caps.shiftF1AsF11);
    if (r.match == keydecode::Match::Partial) {
      bool atOnce = term.loneEscAtOnce && term.pending == "\033";
      if (!atOnce && NowMs() - term.lastInputMs < static_cast<uint64_t>(keydecode::StaleAfterMs(term.pending)))
        return false;
      r = keydecode::DecodeStale(term.pending, term.caps.utf8, term.caps.shiftF1AsF11);
    }
    term.pending.erase(0, std::max<size_t>(r.length, 1));
    if (r.match == keydecode::Match::Complete) {
      *code = r.code;
      return true;
    }
  }
  if (term.lost) TerminalLost();
  return false;
}

// Milliseconds until a partial sequence counts as complete; -1 if none.
int64_t UntilStale() {
  if (term.pending.empty()) return -1;
  int64_t due = static_cast<int64_t>(term.lastInputMs) + keydecode::StaleAfterMs(term.pending);
  return std::max<int64_t>(0, due - static_cast<int64_t>(NowMs()));
}

// True when the wake pipe woke it.
bool PollInput(int waitMs) {
  pollfd fds[2] = {{term.inFd, POLLIN, 0}, {WakeReadFd(), POLLIN, 0}};
  nfds_t count = fds[1].fd >= 0 ? 2 : 1;
  if (poll(fds, count, waitMs) <= 0) return false;
  bool woken = false;
  if (count == 2 && (fds[1].revents & POLLIN)) {
    woken = true;
    char sink[64];
    while (::read(fds[1].fd, sink, sizeof sink) > 0) {
    }
    MainLoopAwake();  // the render that follows shows what the wake was for
  }
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char buf[512];
    ssize_t n = ::read(term.inFd, buf, sizeof buf);
    if (n > 0) {
      term.pending.append(buf, static_cast<size_t>(n));
      term.lastInputMs = NowMs();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      term.lost = true;
    }
  }
  return woken;
}

// keyWait: called from the key wait, the one place where the program is
// between two steps and may run its orderly end.
void ServiceEvents(bool keyWait) {
  if (keyWait && TakeOrderlyEndRequest())
    if (Hook h = OrderlyEndHook()) h();
  if (resizePending.exchange(false)) TakeSize();
  if (resumePending.exchange(false)) TakeSize();  // the picture is gone: redraw it all
}

void Present() {
  if (!term.active) return;
  ServiceEvents(false);
  Render();
}

bool WaitKey(int timeoutMs, uint16_t* code) {
  if (!term.active) {
    // Stopped: no key will ever come; do not spin a caller that waits.
    if (timeoutMs != 0) usleep(static_cast<useconds_t>(timeoutMs < 0 ? 100 : std::min(timeoutMs, 100)) * 1000);
    return false;
  }
  uint64_t start = NowMs();
  bool polled = false, woken = false;
  for (;;) {
    ServiceEvents(true);
    Render();
    if (NextKey(code)) {
      if (!render.tooSmall) return true;
      DropKey();
      continue;
    }
    int64_t left = timeoutMs < 0 ? INT64_MAX : static_cast<int64_t>(start + static_cast<uint64_t>(timeoutMs)) -
                                                   static_cast<int64_t>(NowMs());
    // A bounded wait ends at a wake, once the screen shows what it was
    // for: its caller has something to look at (the devices, the network).
    if ((left <= 0 || (woken && timeoutMs > 0)) && polled) return false;
    // Nothing to look at until a key, a partial key going stale, or a wake
    // (a signal, or another thread with something to draw).
    int64_t wait = std::min<int64_t>(std::max<int64_t>(left, 0), INT32_MAX);
    int64_t stale = UntilStale();
    if (stale >= 0) wait = std::min(wait, stale);
    woken = PollInput(timeoutMs < 0 && stale < 0 ? -1 : static_cast<int>(wait));
    polled = true;
  }
}

constexpr Backend kTerminal{"terminal", Present, WaitKey, Restore};

}  // namespace

namespace terminal {

void TakeLoneEscAtOnce(bool on) { term.loneEscAtOnce = on; }

void StartOn(int inFd, int outFd) {
  if (term.active) {  // started: only bound again (tests switch backends)
    BindBackend(&kTerminal);
    return;
  }
  InstallExitGuards();
  if (!isatty(outFd) || !isatty(inFd))
    Fatal("The screen needs a terminal: standard input and output must be a terminal, not a file or pipe.");
  term.inFd = inFd;
  term.outFd = outFd;
  term.ttyFd = inFd;
  if (tcgetattr(term.ttyFd, &term.saved) != 0) FatalIo("tcgetattr", "terminal", errno);
  // The locale says whether the terminal takes UTF-8 (and wcwidth which
  // glyphs fill one cell). An 8-bit locale is of no use
  // to us (we then draw with ASCII and line drawing) and would let
  // toupper() turn code page 437 bytes into other ones: back to "C" then.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  term.caps.utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
  if (!term.caps.utf8) std::setlocale(LC_CTYPE, "C");
  const char* type = std::getenv("TERM");
  term.caps.linuxConsole = type && std::strncmp(type, "linux", 5) == 0;
  term.caps.shiftF1AsF11 = term.caps.linuxConsole || (type && std::strncmp(type, "rxvt", 4) == 0);
  // Our handlers first: newterm then leaves TSTP, WINCH, INT and TERM alone.
  InstallTerminalSignals();

  FILE* out = outFd == 1 ? stdout : fdopen(dup(outFd), "w");
  FILE* in = inFd == 0 ? stdin : fdopen(dup(inFd), "r");
  term.screen = out && in ? newterm(nullptr, out, in) : nullptr;
  if (!term.screen)
    Fatal(std::string("Cannot use this terminal (TERM=") + (type ? type : "") + "): no terminal description.");
  set_escdelay(25);  // keys are read here, not by ncurses; this only keeps it quick if it ever looks
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);

  term.raw = term.saved;
  term.raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
  term.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  term.raw.c_cflag = (term.raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  term.raw.c_cc[VMIN] = 1;
  term.raw.c_cc[VTIME] = 0;
  tcsetattr(term.ttyFd, TCSADRAIN, &term.raw);
  def_prog_mode();

  // ncurses' own start (smcup and the rest) is still in its buffer: out
  // with it before our bytes. Its picture is never updated again.
  doupdate();
  PrepareRenderer();
  PrepareByteStrings();
  term.active = true;
  programMode.store(true);
  // newterm has sent smcup already; the key modes are still to set
  char keys[128] = {};
  size_t keysLength = 0;
  TakeKeys(keys, sizeof keys, &keysLength);
  WriteFully(term.outFd, keys, keysLength);
  BindBackend(&kTerminal);
  TakeSize();
  AskForSizeIfSmall();
  Render();
}

Capabilities Found() { return term.caps; }

bool StandardStreamsAreTerminal() { return isatty(0) && isatty(1); }

}  // namespace terminal

void StartTerminal() { terminal::StartOn(0, 1); }

void StopTerminal() {
  if (!term.active) return;
  Render();
  Restore();
  term.active = false;
}

}  // namespace console::platform
