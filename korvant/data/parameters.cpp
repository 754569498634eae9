#include "korvant/data/parameters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <charconv>

#include "console/platform/fatal.h"
#include "console/platform/files.h"
#include "console/platform/ports.h"
#include "korvant/data/qso.h"

namespace korvant {

namespace {

namespace files = console::platform::files;

constexpr int kLineCount = 11;

// Read widths of the eleven lines; a longer line is cut there.
constexpr std::array<std::size_t, kLineCount> kReadWidth{35, 35, 35, 255, 255, 12, 255, 255, 6, 255, 35};

std::string Cut(const std::vector<std::string>& lines, int line) {
  std::size_t i = static_cast<std::size_t>(line - 1);
  if (i >= lines.size()) return {};
  return lines[i].substr(0, kReadWidth[i]);
}

// A decimal number with blanks around it; an empty line reads as 0, a line
// that holds no number ends the program as the platform does for a bad
// numeric field in a text file.
uint64_t Number(const std::vector<std::string>& lines, int line, std::string_view fileName,
               uint64_t largest = UINT64_MAX) {
  std::string text = Cut(lines, line);
  std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return 0;
  std::size_t e = text.find_last_not_of(" \t");
  const char* first = text.data() + b;
  const char* last = text.data() + e + 1;
  uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value);
  // A number too large for its field is as invalid as one that is no number.
  if (ec != std::errc{} || ptr != last || value > largest)
    console::platform::Fatal("Invalid numeric format in line " + std::to_string(line) + " of " +
                             std::string(fileName));
  return value;
}

}  // namespace

std::string_view DbaseModeText(DbaseMode mode) {
  switch (mode) {
    case DbaseMode::AU: return "AU";
    case DbaseMode::ON: return "ON";
    case DbaseMode::OFF: return "OFF";
  }
  return "AU";
}

std::optional<DbaseMode> ParseDbaseMode(std::string_view text) {
  if (text == "AU") return DbaseMode::AU;
  if (text == "ON") return DbaseMode::ON;
  if (text == "OFF") return DbaseMode::OFF;
  return std::nullopt;
}

std::string ParameterFileName(std::string_view baseName) { return std::string(baseName) + ".PAR"; }

uint16_t ValidCwPortAddress(uint16_t address, const std::vector<uint16_t>& serialBases,
                            const std::vector<uint16_t>& parallelBases) {
  for (uint16_t base : serialBases)
    if (base != 0 && address == base + 4) return address;
  for (uint16_t base : parallelBases)
    if (base != 0 && address == base + 2) return address;
  uint16_t first = parallelBases.empty() ? 0 : parallelBases.front();
  return static_cast<uint16_t>(first + 2);
}

uint16_t CheckCwPortAddress(uint16_t address) {
  std::vector<uint16_t> serial, parallel;
  for (int n = 1; n <= console::SerialPortCount(); ++n) serial.push_back(console::SerialPortBase(n));
  for (int n = 1; n <= console::PrinterPortCount(); ++n) parallel.push_back(console::PrinterPortBase(n));
  // The fallback is LPT1 whether or not the machine lists one.
  if (parallel.empty()) parallel.push_back(console::PrinterPortBase(1));
  return ValidCwPortAddress(address, serial, parallel);
}

std::string FormatParameters(const ContestParameters& p) {
  return files::JoinLines({p.ownCall, p.ownLocator, p.operators, p.homeAddress, p.portableAddress, p.category,
                           std::to_string(p.cwPortAddress), std::to_string(p.activityTicks),
                           std::string(DbaseModeText(p.dbaseMode)), std::to_string(p.bandIndex),
                           p.contestName});
}

void ParseParameters(std::string_view bytes, std::string_view fileName, ContestParameters& p) {
  // A file with CR alone at its line ends (an old Mac editor's) is read as
  // lines too, or line 1 would swallow it and the write-back lose it.
  std::string crOnly;
  if (bytes.find('\n') == std::string_view::npos && bytes.find('\r') != std::string_view::npos) {
    crOnly.assign(bytes);
    std::replace(crOnly.begin(), crOnly.end(), '\r', '\n');
    bytes = crOnly;
  }
  std::vector<std::string> lines = files::SplitLines(bytes);
  p.ownCall = Cut(lines, 1);
  p.ownLocator = Cut(lines, 2);
  p.operators = Cut(lines, 3);
  p.homeAddress = Cut(lines, 4);
  p.portableAddress = Cut(lines, 5);
  p.category = Cut(lines, 6);
  uint64_t port = Number(lines, 7, fileName);
  p.cwPortAddress = CheckCwPortAddress(port > 0xFFFF ? 0 : static_cast<uint16_t>(port));
  p.activityTicks = static_cast<uint32_t>(Number(lines, 8, fileName, UINT32_MAX));
  if (auto mode = ParseDbaseMode(Cut(lines, 9))) p.dbaseMode = *mode;
  // A band outside the table would name no log file at all.
  uint64_t band = Number(lines, 10, fileName);
  if (IsBandIndex(static_cast<int>(band > 99 ? 0 : band))) p.bandIndex = static_cast<int>(band);
  p.contestName = Cut(lines, 11);
  p.ownPosition = IsValidLocator(p.ownLocator) ? LocatorToPosition(p.ownLocator) : Position{};
}

bool ReadParameters(ContestParameters& p) {
  std::string name = ParameterFileName(p.baseName);
  std::optional<std::string> bytes = files::ReadAll(name, files::kShortTextMaxBytes);
  if (!bytes) return false;
  ParseParameters(*bytes, name, p);
  return true;
}

void WriteParameters(const ContestParameters& p) {
  files::Replace(ParameterFileName(p.baseName), FormatParameters(p));
}

std::optional<std::string> TryWriteParameters(const ContestParameters& p) {
  std::string name = ParameterFileName(p.baseName);
  if (files::IoFailure f = files::TryReplace(name, FormatParameters(p))) return files::IoErrorText(f, files::Resolve(name));
  return std::nullopt;
}

}  // namespace korvant
