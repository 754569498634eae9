// The contest's own-station data: the ParameterFile <name>.PAR, eleven text
// lines ended by CR LF, and the record of its values.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvant/data/locator.h"

namespace korvant {

// How the call/locator database is used: loaded whole and updated (AU),
// looked up only (ON), or not at all (OFF).
enum class DbaseMode : uint8_t { AU = 1, ON = 2, OFF = 3 };
std::string_view DbaseModeText(DbaseMode mode);  // "AU", "ON", "OFF"
// nullopt for any other text (exact, upper case).
std::optional<DbaseMode> ParseDbaseMode(std::string_view text);

inline constexpr uint16_t kDefaultCwPortAddress = 748;  // 2ECh, until a port is chosen

struct ContestParameters {
  std::string baseName;  // <name> of the contest's files, 1-8 characters

  // the ParameterFile, line by line
  std::string ownCall;           // 1, read as text[35]
  std::string ownLocator;        // 2, text[35]
  std::string operators;         // 3, text[35]
  std::string homeAddress;       // 4, text[255]
  std::string portableAddress;   // 5, text[255]
  std::string category = "SINGLE-OP";  // 6, "SINGLE-OP" or "MULTI-OP", text[12]
  uint16_t cwPortAddress = kDefaultCwPortAddress;  // 7, serial base + 4 or parallel base + 2
  uint32_t activityTicks = 0;    // 8, timer ticks (18.2 a second) while active
  DbaseMode dbaseMode = DbaseMode::AU;  // 9
  int bandIndex = 2;             // 10, BandIndex 1..8
  std::string contestName;       // 11, for printing, text[35]

  Position ownPosition;          // OwnPosition, from ownLocator on every read
};

std::string ParameterFileName(std::string_view baseName);  // <name>.PAR

// The port address of line 7 if it is the modem-control register of a
// serial port (base + 4) or the control register of a parallel port
// (base + 2) among the given bases (0 = absent); otherwise the first
// parallel port's base + 2.
uint16_t ValidCwPortAddress(uint16_t address, const std::vector<uint16_t>& serialBases,
                            const std::vector<uint16_t>& parallelBases);
// The same against the ports the machine reports.
uint16_t CheckCwPortAddress(uint16_t address);

// The file's text from the parameters, and the parameters from a file's
// text: lines cut at their read widths, the port address checked, the own
// position computed; an unknown database-mode text keeps p's mode; a band
// outside 1..8 keeps p's band. A number line that is not a number is fatal.
std::string FormatParameters(const ContestParameters& p);
void ParseParameters(std::string_view bytes, std::string_view fileName, ContestParameters& p);

// <name>.PAR of p.baseName. Reading: false when the file does not exist
// (a new contest). Writing replaces the file whole.
bool ReadParameters(ContestParameters& p);
void WriteParameters(const ContestParameters& p);
// The same write; a failure is returned as the text for the operator.
std::optional<std::string> TryWriteParameters(const ContestParameters& p);

}  // namespace korvant
