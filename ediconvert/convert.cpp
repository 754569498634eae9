#include "ediconvert/convert.h"

#include <algorithm>

#include "console/platform/system.h"
#include "console/utility.h"
#include "korvant/data/logfile.h"
#include "korvant/data/country.h"

namespace ediconvert {

QsoStorage storage;
korvant::CountryTable countryTable;

namespace {

// What one slot costs as the storage was laid out: the characters of the
// EdiQso's 13 texts and their length bytes, the points, and a line of 65
// characters with its length byte.
constexpr size_t kSlotBytes = (4 + 6 + 4 + 14 + 3 + 3 + 4 + 3 + 4 + 6 + 1 + 1 + 1) + 13 + 2 + 66;

constexpr std::string_view kWipedCall = "ERROR";
const std::string kWipedSquare(4, '\xFE');

// A record's text as one field of a QSO line: in a damaged log a ";" would
// split it in two and a control byte (a line end among them) could end the
// line for the robot, so both become blanks.
std::string FieldText(std::string_view text) {
  std::string s = console::BlankControlBytes(text);
  std::replace(s.begin(), s.end(), ';', ' ');
  return s;
}

// The text of a record's field, as FieldText gives it.
template <std::size_t N>
std::string RecordText(const korvant::PText<N>& t) {
  return FieldText(korvant::Text(t));
}

}  // namespace

int StorageCapacity() {
  size_t block = console::platform::LargestFreeBlock();
  if (block <= kMemoryReserve) return 0;
  return static_cast<int>(std::min<size_t>((block - kMemoryReserve) / kSlotBytes, kMaxQsoSlots));
}

void SetUpStorage(int capacity) {
  storage = QsoStorage{};
  storage.capacity = std::clamp(capacity, 0, kMaxQsoSlots);
  storage.qsos.reserve(static_cast<size_t>(storage.capacity));
  storage.lines.reserve(static_cast<size_t>(storage.capacity));
}

std::string SentNumber(std::string_view number) {
  std::string s(number);
  std::replace(s.begin(), s.end(), ' ', '0');
  if (!s.empty() && s[0] == '0') s.erase(0, 1);
  return s;
}

std::string EdiDate(std::string_view ddmmyy) {
  auto part = [&](size_t at) { return at < ddmmyy.size() ? std::string(ddmmyy.substr(at, 2)) : std::string{}; };
  return part(4) + part(2) + part(0);
}

std::string QsoLine(const EdiQso& q) {
  std::string line;
  line.reserve(72);
  for (const std::string* f : {&q.date, &q.time, &q.call, &q.mode, &q.sentRst, &q.sentNumber, &q.rcvdRst,
                               &q.rcvdNumber})
    line.append(*f).push_back(';');
  line.push_back(';');  // the received exchange, never used here
  line.append(q.locator).push_back(';');
  line.append(std::to_string(q.points)).push_back(';');
  line.push_back(';');  // the new-exchange flag
  line.append(q.newSquare).push_back(';');
  line.append(q.newCountry).push_back(';');
  line.append(q.duplicate);
  return line;
}

void ConvertRecord(const korvant::QsoRecord& r, int k) {
  using korvant::Text;
  EdiTotals& t = storage.totals;
  EdiQso q;
  t.qsoCount = k;
  q.number = korvant::NumberText(k);
  q.date = EdiDate(RecordText(r.date));
  q.time = RecordText(r.time);
  q.sentNumber = SentNumber(RecordText(r.number));
  const std::string call = RecordText(r.call);
  const std::string locator = RecordText(r.locator);
  const bool wiped = korvant::IsWiped(r);
  if (wiped) {
    q.call = kWipedCall;
  } else {
    q.points = r.points;
    q.call = call;
    q.locator = locator;
    q.sentRst = console::RemoveChar(RecordText(r.rstSent), ' ');
    q.rcvdRst = console::RemoveChar(RecordText(r.rstRcvd), ' ');
    q.rcvdNumber = RecordText(r.serialRcvd);
  }
  t.totalPoints += r.points;
  if (r.points > t.longestDistance) {
    t.longestDistance = r.points;
    t.longestCall = call;
    t.longestLocator = locator;
  }
  const std::string square = locator.substr(0, 4);
  if (!square.empty() && square != kWipedSquare && storage.squares.insert(square).second) {
    ++t.squareCount;
    if (storage.squares.size() <= kMaxFlaggedSquares) q.newSquare = "N";
  }
  if (!wiped) {
    q.mode = korvant::Text(r.mode) == "SSB" ? "1" : "2";
    if (q.points == 0) q.duplicate = "D";
    const std::string code = korvant::CountryOfCall(countryTable, call);
    if (!code.empty() && storage.countries.insert(code).second) {
      ++t.countryCount;
      if (storage.countries.size() <= kMaxFlaggedCountries) q.newCountry = "N";
    }
  }
  storage.lines.push_back(QsoLine(q));
  storage.qsos.push_back(std::move(q));
}

void ConvertLog(std::string_view logBytes) {
  korvant::LogContents log = korvant::ParseLog(logBytes);
  storage.recordsInFile = static_cast<int>(log.records.size());
  storage.strayBytes = log.strayBytes;
  const int n = std::min(storage.recordsInFile, storage.capacity);
  for (int k = 1; k <= n; ++k) ConvertRecord(log.records[static_cast<size_t>(k - 1)], k);
}

bool NeedsNotice(const QsoStorage& s) { return s.totals.qsoCount < s.recordsInFile || s.strayBytes > 0; }

std::string ConvertNotice(const QsoStorage& s, std::string_view logName) {
  const std::string name = " " + std::string(logName) + ": ";
  const std::string inFile = std::to_string(s.recordsInFile), converted = std::to_string(s.totals.qsoCount);
  const std::string stray = std::to_string(s.strayBytes);
  const bool cut = s.totals.qsoCount < s.recordsInFile;
  // One line that fits a message box with a name of 12 characters.
  if (cut && s.strayBytes > 0)
    return name + inFile + " QSOs, " + converted + " converted, " + stray + " stray bytes left out ";
  if (cut) return name + inFile + " QSOs, only the first " + converted + " converted ";
  if (s.strayBytes > 0) return name + "the last " + stray + " bytes are a QSO cut short, left out ";
  return {};
}

}  // namespace ediconvert
