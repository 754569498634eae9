/*
 * Shows a fixed text of 62 lines in a full-screen dialog, 23 lines at a time. The only position
 * kept is the index of the top line: ShowHelp reads a key, NextTop turns it into a new top, and
 * DrawHelpPage paints the page from there. The text and the paging limits depend on each other, so
 * a change in the number of lines touches both.
 */
#include "korvant/app/help.h"

#include "console/dialog.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "korvant/data/version.h"
#include "korvant/app/tickcells.h"

namespace korvant {

namespace cp = console::platform;

// "\x18" and "\x19" are the arrow characters of code page 437, "\xEF" its
// intersection sign.
const std::array<std::string_view, kHelpLineCount> kHelpText{
    "IMPORTANT!!! - be sure you have STACKS=8,256 in your CONFIG.SYS",
    "",
    "  C O M M A N D S             PAGE 1             ESC,PgUp,PgDn,\x18,\x19",
    " =================",
    "SOUND,SOUNDnnn   -  CW sidetone OFF/ON (nnn = freq.; 0 = OFF)",
    "COM1..4,LPT1..2  -  redirect CW out to COM1..4,LPT1..2)",
    "ABBREV           -  CW abbreviation ON/OFF",
    "QRQnn            -  CW acceleration (nn = WPM))",
    "CQCQnn           -  F1 (CQ) loop ON/OFF(nn = delay;default = 3sec)",
    "AURORA           -  toggle AURORA reports (i.e.  59A)",
    "MEM              -  QSO memory available",
    "LOC              -  locator WKD list",
    "QRB              -  distance calculator",
    "DBASEAU -ON -OFF -  toggle DBASE function AUTOUPDATE/ON/OFF",
    "DBLEFT           -  DBase memory available",
    "ADIF             -  conversion log ADIF (for AUTO IMPORT)",
    "CHK              -  instant call checking ON / OFF",
    "PRINTLOG         -  log and report print(ASCII file)",
    "HELP (Alt-H)     -  help",
    "QUIT (Alt-X)     -  save log and quit",
    "Command QRQnn sets CW-acceleriation speed for \"+\" marked parts",
    "of the CW buffers. Command CQCQnn enable/disable F1 loop with nn ",
    "delay, until ESC key is pressed. F1 activates lopp again after",
    "temporary stop. PRINTLOG procedure creates file with the same name",
    "but with band ext.(i.e  EVHF.70C , EVHF.2M , EVHF.23C).",
    "",
    "  K E Y S                      PAGE 2             ESC,PgUp,PgDn,\x18,\x19",
    " =========",
    "PgUp,PgDn          -  page  UP / DOWN",
    "F1..F10,INS        -  send CW buffer F1..F10, F10=INS",
    "CapsLock,#,<       -  PTT function on SSB (#,< disable CapsLock key)",
    "Ctr-PgUp,Ctr-PgDn  -  CW speed UP / DOWN by 10 LPM",
    "Ctr-ArR,Ctr-ArL    -  CW speed UP / DOWN by 2 LPM",
    "(in LOC field)    -  scroll through LOC\xEFs  (if more than one in DB)",
    "Alt-F3,Alt-F4      -  mode change SSB/CW",
    "Sft-F1..Sft-F10    -  set CW buffers",
    "Alt-I              -  write mode (INSERT/OVERWRITE)",
    "Alt-K              -  CW from KEYBOARD ON / OFF",
    "Alt-F / Alt-T      -  DATE and TIME edit / set sys TIME /DATE",
    "Alt-F8,Alt-W,F11   -  wipe QSO or mark as \"unvalid\"",
    "Alt-D              -  search DBase(if AUTOUPDATE or ON)",
    "Ctr-Home,Ctr-End   -  cursor scroll to BEGINING / END of the log",
    "Home,End           -  cursor jump to BEGINING / END of the field",
    "SPACE              -  cursor jump from CALL <-> NRR and back again",
    "Alt-P              -  partial call check",
    "Alt-B,Alt-E        -  jump to BEGINING / END of the log",
    "Alt-1..8           -  change band 50 MHz .... 10GHz",
    "Alt-0              -  jump to #QSO",
    "Ctr-F1..Ctr-F4     -  set CW dot/dash/space ratio",
    "Tab                -  back to the previous field",
    "Alt-C              -  show country WKD",
    "Alt-S              -  search CALL and LOC field in the log",
    "Alt-N              -  notebook, (Ctr-Ent = copy record to log)",
    "Ctr-D              -  save default setup (start setup)",
    "Ctr-S              -  save operator related setup",
    "Ctr-L              -  load operator related setup",
    "Ctr-B              -  check call on bands (multi-band operation)",
    "Ctr-X              -  delete last DBase record",
    "Alt-M              -  scren save",
    "+ (at line end)    -  write QSO + send F3",
    "",
    "KORVANT " KORVANT_VERSION "  -  a VHF/UHF/SHF contest logger for Linux terminals",
};

namespace {

// The 25 rows of the dialog less its two frame rows.
constexpr int kShownLines = 23;
constexpr int kLastTop = kHelpLineCount - kShownLines;  // 39: line 62 on the last row

// `top` counts from 0 and must stay within 0..kLastTop, or the index runs past the text: top 39
// with row 23 gives index 61, the last line.
void DrawHelpPage(int top) {
  cp::ClearWindow();
  for (int row = 1; row <= kShownLines; ++row) {
    std::string_view line = kHelpText[top + row - 1];
    // A leading blank marks the headings and their underlines, which get colour 11; the other
    // lines get 14. The test for empty has to come first, as an empty line has no first character
    // to look at.
    uint8_t colour = (!line.empty() && line[0] == ' ') ? 11 : 14;
    // The high four bits carry the background and stay as the dialog set them.
    cp::SetTextAttr(static_cast<uint8_t>((cp::TextAttr() & 0xF0) | colour));
    cp::GotoXY(6, row);
    cp::WriteText(line);
  }
  cp::GotoXY(1, 1);
}

// Only reckons and draws nothing. An unknown key, or a move against either end, gives back `top`
// itself, which ShowHelp takes as no need to redraw.
int NextTop(int top, uint16_t code) {
  switch (code) {
    case cp::key::Up: return top > 0 ? top - 1 : top;
    case cp::key::Down: return top < kLastTop ? top + 1 : top;
    // A full page down from 16 is 16 + 23 = 39, just kLastTop, and from 17 it would pass the end.
    // The literal 15 therefore fits 62 lines with 23 shown and must change with either number.
    case cp::key::PgDn: return top > 15 ? kLastTop : top + kShownLines;
    // 24 goes to 1, anything lower to 0. The stops differ by direction: down they are 0, 23, 39
    // and up 39, 16, 0.
    case cp::key::PgUp: return top < 24 ? 0 : top - kShownLines;
    default: return top;
  }
}

}  // namespace

void ShowHelp() {
  // The flag goes up before the dialog covers the screen and comes down after it is closed. A new
  // way out of the loop must still reach the reset at the end.
  SetHelpShown(true);
  console::OpenDialog(1, 1, 80, 25, " H E L P ", 11, 12);
  int top = 0;
  DrawHelpPage(top);
  for (;;) {
    uint16_t code = console::ReadKeyCode();
    if (code == cp::key::Esc) break;
    int next = NextTop(top, code);
    if (next != top) {
      top = next;
      DrawHelpPage(top);
    }
  }
  console::CloseDialog();
  // 0x8F keeps the text colour and the top bit, then background 2 is put in, the one the log
  // window uses: 0x4E becomes 0x2E.
  cp::SetTextAttr(static_cast<uint8_t>((cp::TextAttr() & 0x8F) | (2 << 4)));
  SetHelpShown(false);
}

}  // namespace korvant
