// What the next label looks like and where it goes: size, rows and font,
// target and printer port, and the printer set-up bytes sent before each
// label. Changed only through F2 and F3; nothing of it is kept between runs.
// The SELECTED panel shows them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace labelprint {

// A 1" x 3.5", B 1.5" x 3.5", C 1" x 4", D 1.5" x 4", E 2" x 4", F user defined.
enum class LabelSize : uint8_t { A, B, C, D, E, F };
enum class LabelFont : uint8_t { Standard, Condensed };
enum class OutputTarget : uint8_t { Printer, File };

inline constexpr int kMinRows = 5, kMaxRows = 20;  // size F

// ESC @ (reset) then SI (condensed on) or DC2 (condensed off): the only
// control bytes ever sent; the label pitch comes from the line ends alone.
inline constexpr std::string_view kCondensedSetup = "\x1b\x40\x0f";
inline constexpr std::string_view kStandardSetup = "\x1b\x40\x12";

struct LabelSettings {
  // the label
  LabelSize size = LabelSize::A;
  int rows = 8;  // size F only, 5-20
  LabelFont font = LabelFont::Standard;
  // where it goes
  OutputTarget target = OutputTarget::File;
  std::string device = "LPT1";  // printer device by name
  int printer = 0;              // the same printer by number: 0 = LPT1, 1 = LPT2
  int portRow = 0;              // the PORT menu's last row
  int printerCount = 0;         // printers offered (0-2), found at start
  // sent before each label; chosen by ShowSelectedPanel
  std::string printerSetup = std::string(kCondensedSetup);
};
extern LabelSettings labelSettings;

// The start values.
void ResetLabelSettings();
// Sizes A and B always print condensed; the others when the font says so
// (a CONDENSED chosen for F holds for C, D and E too).
std::string_view PrinterSetupFor(LabelSize size, LabelFont font);
// How many printer ports to offer: the number of the highest of LPT1 and
// LPT2 that has a printer set up.
int CountPrinters();

// The SELECTED panel; also sets the printer set-up bytes.
void ShowSelectedPanel();
// F2: the size menu, and for size F the rows and font dialogs.
void ChooseLabelSize();
// F3: the target menu, and for PRINTER with two printers the PORT dialog.
void ChooseDevice();
// One status read of the selected printer; true when it is not ready, after
// the error box was shown and closed with Esc.
bool CheckPrinterReady();
// Opens and closes the printer device to try it. A printer that is not
// there is not an error here: the status check before a label tells.
void TryPrinterDevice();

}  // namespace labelprint
