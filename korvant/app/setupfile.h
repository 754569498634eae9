// Set-up files: the operator's keyer and checking preferences in a 21-line
// CR LF text file. DEFAULT.SET is read at every start-up; <operator>.SET
// files let operators sharing a station switch preferences mid-contest.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace korvant {

inline constexpr std::string_view kDefaultSetupName = "DEFAULT.SET";

struct SetupFileState {
  std::string inUse = "DEFAULT.SET";  // shown in the status panel, <= 12 chars
  // the keyer values the last file read held out of the range their keys
  // allow, by their names ("QRQ", "DOT/SPACE"); each was set to its limit
  std::vector<std::string> limited;
};
extern SetupFileState setupFiles;
void ResetSetupFiles();

// The 21 lines from the current settings, CR LF ended.
std::string FormatSetupFile();
// Takes the lines into the settings; false (nothing changed) when a number
// line is not a number. Missing lines at the end keep their values. A keyer
// value out of the range its key or command allows is set to the nearest
// limit and named in setupFiles.limited.
bool ParseSetupFile(std::string_view bytes);

// False when it could not be written and the operator went on without it.
bool SaveSetupFile(std::string_view fileName);
// A number line that is not a number ends the program with an I/O error.
void ReadSetupFile(std::string_view fileName);
// Start-up: DEFAULT.SET when it exists, else the built-in defaults stay.
void LoadStartSetup();
// The message lines (rows 19..21) naming the values of the file just read
// that were set to their limits; nothing when none was.
void ShowSetupLimits(std::string_view fileName);
// New contest: DEFAULT.SET from the current settings unless it exists.
void WriteDefaultSetupIfMissing();

// Entry-field hot keys. Each leaves the entry window current.
void SaveDefaultSetup();   // Ctrl-D
void SaveOperatorSetup();  // Ctrl-S
void LoadOperatorSetup();  // Ctrl-L

}  // namespace korvant
