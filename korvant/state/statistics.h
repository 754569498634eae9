// Scoring and the running statistics of the current band, the worked-square
// list and the texts the statistics panel shows of them.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvant {

struct QsoRecord;

struct Statistics {
  int32_t totalScore = 0;     // km, sum of the points of all logged QSOs
  uint16_t odxKm = 0;         // km, largest positive points
  uint16_t ssbCount = 0;      // QSOs whose mode is "SSB"
  uint16_t cwCount = 0;       // all other QSOs
  uint8_t squaresWorked = 0;  // entries in WorkedSquares
  bool instantCheck = false;  // CHK: list matches while typing
};
extern Statistics stats;

inline constexpr int kMaxSquares = 150;
struct WorkedSquareList {
  std::array<std::string, kMaxSquares> squares;  // four characters each, first-worked order
  std::array<uint8_t, kMaxSquares> counts{};     // QSOs per square (the report fills it)
  int count = 0;                                 // entries used
};
extern WorkedSquareList workedSquares;
// Both records as at start, the CHK setting off (ResetStatistics keeps it).
void ResetStatisticsState();

// Zeroes the counters and empties the worked-square list (start, band change).
void ResetStatistics();
// True when the four-character square was new and has been added. The
// WipeMarker's square and an empty one never are; a 151st square is not
// recorded.
bool IsNewSquare(std::string_view square);
// A new QSO was logged (counted in the mode of ModeIndex).
void AddQsoToStatistics(const QsoRecord& record);
// An older QSO `number` was completed again: everything counted anew
// (its points become 0 first when it is a duplicate).
void RecountStatistics(int number, bool duplicate);
// The counts of a freshly loaded log (records 1..NewNumber-1).
void CountLoadedLog();

// "km/QSO", "QSO/h" and "ACT.TIME" texts as the panel shows them.
std::string KmPerQsoText();
std::string QsoPerHourText(uint32_t activityTicks);
std::string ActivityTimeText(uint32_t activityTicks);

}  // namespace korvant
