// The QSOs of one log as the EDI file gives them: one EdiQso and its finished
// QSO line per record, in log order, and the totals the file claims. The
// whole log is converted before the header form opens; the form never
// changes what is here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "korvant/data/country.h"
#include "korvant/data/qso.h"

namespace ediconvert {

inline constexpr int kMaxQsoSlots = 2500;
inline constexpr size_t kMemoryReserve = 50000;  // bytes left free beside the slots
// Squares and countries beyond these counts are counted but not flagged.
inline constexpr size_t kMaxFlaggedSquares = 240;
inline constexpr size_t kMaxFlaggedCountries = 99;

struct EdiQso {
  std::string number;      // slot number right-aligned in four; not written
  std::string date;        // YYMMDD
  std::string time;        // HHMM
  std::string call;        // "ERROR" for a wiped QSO
  std::string mode;        // "1" SSB, "2" CW, empty for a wiped QSO
  std::string sentRst, sentNumber, rcvdRst, rcvdNumber;
  std::string locator;
  int16_t points = 0;      // km
  std::string newSquare;   // "N" or empty
  std::string newCountry;  // "N" or empty
  std::string duplicate;   // "D" or empty
};

struct EdiTotals {
  int qsoCount = 0;
  int32_t totalPoints = 0;
  int16_t longestDistance = 0;  // km
  std::string longestCall, longestLocator;
  int squareCount = 0, countryCount = 0;
};

struct QsoStorage {
  int capacity = 0;            // QSO slots
  std::vector<EdiQso> qsos;    // one per converted record
  std::vector<std::string> lines;  // the QSO line of each
  EdiTotals totals;
  std::unordered_set<std::string> squares, countries;  // seen so far
  // what reading found, for the operator
  int recordsInFile = 0;
  std::size_t strayBytes = 0;  // a cut-short last record
};
extern QsoStorage storage;
// The table the countries come from: EU_CTY.DAT, read for one run.
extern korvant::CountryTable countryTable;

// Slots that fit while the reserve stays free, at most kMaxQsoSlots.
int StorageCapacity();
// Empties the storage and gives it that many slots.
void SetUpStorage(int capacity);

// 4 characters, blanks in front: blanks become "0", then one leading "0"
// goes ("   7" -> "007", "1234" -> "1234").
std::string SentNumber(std::string_view number);
// DDMMYY -> YYMMDD.
std::string EdiDate(std::string_view ddmmyy);
// The 15 fields joined by ";", whole however long.
std::string QsoLine(const EdiQso& q);

// Adds record k (from 1) of the log to the storage and the totals; the
// countries come from countryTable.
void ConvertRecord(const korvant::QsoRecord& r, int k);
// Converts the log's bytes into the storage (set up first), as many whole
// records as there are slots.
void ConvertLog(std::string_view logBytes);
// Whether the operator must be told what was left out, and the text.
bool NeedsNotice(const QsoStorage& s);
std::string ConvertNotice(const QsoStorage& s, std::string_view logName);

}  // namespace ediconvert
