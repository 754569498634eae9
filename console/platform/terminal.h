// The terminal backend's own face, beyond StartTerminal/StopTerminal of
// backend.h: starting it on given descriptors (tests and benchmarks run it
// on a pseudo-terminal) and the facts it found out about the terminal.
//
// The backend renders the cell array with its own diff renderer (render.h)
// on the terminal ncursesw set up, writing only cells that changed, and
// keeping the terminal's rendition and cursor between presents. It reads
// the keyboard itself: raw bytes polled from the input descriptor, decoded
// by keydecode.h. It never lets ncurses read keys
// (TERM=screen does not decode modified keys, and ncurses would wait a
// second on a lone Esc).
//
// present and waitKey belong to the main thread. A waiting waitKey sleeps
// until a key, a signal or WakeMainLoop (threads.h): another thread with
// something new to draw wakes it, and it presents.
#pragma once

namespace console::platform::render {
struct Description;
}

namespace console::platform::terminal {

// StartTerminal on these descriptors instead of 0 and 1 (TERM as set).
void StartOn(int inFd, int outFd);

struct Capabilities {
  bool utf8 = false;      // glyphs as UTF-8; else line-drawing set / ASCII
  bool colours16 = false; // 16 foreground colours; else 8 + bold
  bool colours = false;   // any colour at all; else reverse and bold
  bool exactColours = false;  // the PC's own shades: 256 or 24-bit colours
  bool linuxConsole = false;
  // TERM linux or rxvt*: Shift-F1 and Shift-F2 come as F11's and F12's
  // bytes, and those bytes are taken for Shift-F1 and Shift-F2
  bool shiftF1AsF11 = false;
};
Capabilities Found();

// True when standard input and output are both a terminal: the only place
// where a full-screen program can run (StartTerminal ends the program
// otherwise).
bool StandardStreamsAreTerminal();
// The colours the user's environment asks for on top of what TERM's
// description says: COLORTERM truecolor or 24bit (the terminal takes 24-bit
// colours), NO_COLOR set and not empty (none at all). Either may be null.
void ApplyColourChoice(render::Description& d, const char* colourTerm, const char* noColour);

// A lone Esc is normally held for 40 ms in case an escape sequence follows.
// A loop that only polls for Esc now and then (a merge that is over sooner)
// sets this, and a lone Esc then counts at the first look.
void TakeLoneEscAtOnce(bool on);

}  // namespace console::platform::terminal
