// The contact record and the tables that go with it. A QsoRecord has the
// same 58-byte layout in memory and in the log file (texts are a length
// byte followed by CP437 characters), so a record is stored and loaded by
// copying its bytes.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/platform/clock.h"

namespace korvant {

// A text of at most N characters in N + 1 bytes, the first byte its length.
template <std::size_t N>
struct PText {
  std::array<uint8_t, N + 1> bytes{};
};

// The characters held (a length byte beyond N, as a damaged file may carry,
// counts as N).
template <std::size_t N>
std::string Text(const PText<N>& t) {
  std::size_t len = t.bytes[0] < N ? t.bytes[0] : N;
  return std::string(reinterpret_cast<const char*>(t.bytes.data() + 1), len);
}
// Stores s, cut at N characters; the unused bytes behind it become zero.
template <std::size_t N>
void SetText(PText<N>& t, std::string_view s) {
  std::size_t len = s.size() < N ? s.size() : N;
  t.bytes.fill(0);
  t.bytes[0] = static_cast<uint8_t>(len);
  for (std::size_t i = 0; i < len; ++i) t.bytes[i + 1] = static_cast<uint8_t>(s[i]);
}
template <std::size_t N>
std::size_t TextLength(const PText<N>& t) {
  return t.bytes[0] < N ? t.bytes[0] : N;
}
template <std::size_t N>
bool IsEmpty(const PText<N>& t) {
  return t.bytes[0] == 0;
}

struct QsoRecord {
  PText<4> number;      // QSO number right-aligned in 4 ("   7")
  PText<6> date;        // DDMMYY
  PText<4> time;        // HHMM, UTC
  PText<14> call;
  PText<3> rstSent;
  PText<3> rstRcvd;
  PText<4> serialRcvd;  // "5" is stored as "005"
  PText<3> mode;        // "SSB" or "CW "
  PText<6> locator;     // six characters, empty, or the WipeMarker
  int16_t points = 0;   // km credited; 0 for dupes, wiped QSOs, no locator
};
static_assert(std::endian::native == std::endian::little, "log files hold little-endian points");
static_assert(sizeof(QsoRecord) == 58);
static_assert(offsetof(QsoRecord, date) == 5 && offsetof(QsoRecord, time) == 12);
static_assert(offsetof(QsoRecord, call) == 17 && offsetof(QsoRecord, rstSent) == 32);
static_assert(offsetof(QsoRecord, rstRcvd) == 36 && offsetof(QsoRecord, serialRcvd) == 40);
static_assert(offsetof(QsoRecord, mode) == 45 && offsetof(QsoRecord, locator) == 49);
static_assert(offsetof(QsoRecord, points) == 56);
inline constexpr std::size_t kQsoRecordBytes = sizeof(QsoRecord);

// ---- fixed tables

struct Band {
  std::string_view extension;  // of the log file: MYLOG.144
  std::string_view mhzLabel;   // 4 characters, drawn in big digits
  std::string_view shortName;  // extension of the print file
  std::string_view bandLabel;  // in the log-printing dialog
};
inline constexpr int kBandCount = 8;
inline constexpr std::array<Band, kBandCount> BandTable{{
    {"50", "  50", "6M", "50M"},
    {"144", " 144", "2M", "144M"},
    {"432", " 432", "70C", "432M"},
    {"1G2", "1296", "23C", "1.2G"},
    {"2G3", "2320", "13C", "2.3G"},
    {"3G4", "3400", "8C", "3.4G"},
    {"5G6", "5668", "5C", "5.6G"},
    {"10G", " 10:", "3C", "10 G"},
}};
inline bool IsBandIndex(int bandIndex) { return bandIndex >= 1 && bandIndex <= kBandCount; }
// BandTable by BandIndex 1..8 (the caller keeps to that range).
inline const Band& BandAt(int bandIndex) { return BandTable[static_cast<std::size_t>(bandIndex - 1)]; }
// The band's label, or "" for an index outside 1..8.
std::string_view BandLabel(int bandIndex);

// ModeIndex: 1 = SSB, 2 = CW.
inline constexpr int kSsb = 1, kCw = 2;
inline constexpr std::array<std::string_view, 2> ModeLabels{"SSB", "CW "};
inline constexpr std::array<std::string_view, 2> DefaultReports{"59 ", "599"};
inline constexpr std::array<std::string_view, 2> AuroraReports{"59A", "59A"};
inline std::string_view ModeLabel(int modeIndex) { return ModeLabels[modeIndex == kCw ? 1 : 0]; }
inline std::string_view DefaultReport(int modeIndex) { return DefaultReports[modeIndex == kCw ? 1 : 0]; }
inline std::string_view AuroraReport(int modeIndex) { return AuroraReports[modeIndex == kCw ? 1 : 0]; }
// "SSB" means SSB, anything else CW.
int ModeIndexOf(const QsoRecord& r);

// Six code-254 characters (the small filled square) in place of a locator.
inline constexpr std::string_view WipeMarker{"\xFE\xFE\xFE\xFE\xFE\xFE", 6};
// Drawn into the top of the log frame; the bars are code 205.
inline constexpr std::string_view kLogHeaderLine =
    "UTC\xCD\xCD\xCD\xCD" "CALL\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD" "RS\xCD" "NRS\xCD\xCD"
    "RR\xCD\xCD" "NRR\xCD\xCD\xCD" "LOC\xCD\xCD\xCD" "MODE\xCD\xCD\xCD" "KM\xCD";

// ---- record helpers

// n right-aligned in four characters ("   7").
std::string NumberText(int n);
// The serial sent as shown: number with blanks in positions 2 and 3 made "0"
// (QSO 1 -> " 001", 42 -> " 042", 1234 -> "1234").
std::string SerialSentText(std::string_view number);
// One or two characters get leading zeros to three; others stay as they are.
std::string PadSerial(std::string_view serial);
// call, both reports, serial and locator all filled in.
bool IsComplete(const QsoRecord& r);
bool IsWiped(const QsoRecord& r);
// Turns r into a wiped QSO: WipeMarker as locator, 0 points, the rest kept.
void MarkWiped(QsoRecord& r);

// Date DDMMYY and time HHMM of a moment of the program clock.
std::string DateStamp(const console::platform::DateTime& t);
std::string TimeStamp(const console::platform::DateTime& t);
// Stamps r with the program clock's UTC now (correction included).
void StampNow(QsoRecord& r);

}  // namespace korvant
