/*
 * Turns the logs of the current contest into one ADIF text: BuildAdif writes the header, then goes
 * through the bands in order, reads each log from disk and adds a record for each QSO in it. What
 * could not be used is noted in leftOut beside the text, so one bad log does not stop the export
 * of the others. Nothing is written to disk here; the caller gets the text and the notes.
 */
#include "korvant/engine/output/adif.h"

#include <optional>

#include "console/platform/files.h"
#include "console/utility.h"
#include "korvant/data/logfile.h"
#include "korvant/data/parameters.h"
#include "korvant/data/qso.h"
#include "korvant/data/version.h"
#include "korvant/engine/output/outtext.h"
#include "korvant/state/contest.h"

namespace korvant {

namespace {

namespace files = console::platform::files;

// Counted before blanks are taken out, so blanks among the first 12 characters use up places.
constexpr std::size_t kAdifCallLength = 12;

// <name:length>value: the length is always that of the value, so that a
// reader never takes a damaged record's text for the next field; control
// bytes become blanks, as a reader may take a line end for a field's end.
std::string Field(std::string_view name, std::string_view value) {
  // Field("mode", "CW") gives "<mode:2>CW " and the last blank is not counted. The length is taken
  // before the blanking, so the blanking must replace byte for byte.
  return "<" + std::string(name) + ":" + std::to_string(value.size()) + ">" + console::BlankControlBytes(value) + " ";
}

// DDMMYY as YYYYMMDD: years above 90 are 19xx, the others 20xx.
std::string AdifDate(std::string_view date) {
  // The year's two characters are read below without a further check, so a shorter date goes out
  // unchanged.
  if (date.size() < 6) return std::string(date);
  std::string_view yy = date.substr(4, 2);
  bool digits = yy[0] >= '0' && yy[0] <= '9' && yy[1] >= '0' && yy[1] <= '9';
  // "070691" gives 19910607 and "070624" gives 20240607. A year that is not two digits counts as 0
  // and gets "20" before its own characters.
  int year = digits ? (yy[0] - '0') * 10 + (yy[1] - '0') : 0;
  return std::string(year > 90 ? "19" : "20") + std::string(yy) + std::string(date.substr(2, 2)) +
         std::string(date.substr(0, 2));
}

std::string WithoutBlanks(std::string_view text) { return console::RemoveChar(text, ' '); }

}  // namespace

std::string AdifFileName() { return contest.baseName + ".ADI"; }

std::string AdifHeader(std::string_view ownCall, const console::platform::DateTime& today) {
  return std::string("Export from KORVANT ver ") + kVersion + " *** " + console::BlankControlBytes(ownCall) + " *** " +
         DateStamp(today) + " <eoh>" + std::string(kLineEnd);
}

std::string AdifRecord(const QsoRecord& r, int bandIndex) {
  std::string mode = Text(r.mode);
  // bandIndex must be 1 to 8, as the tables are indexed without a check.
  std::size_t band = static_cast<std::size_t>(bandIndex - 1);
  std::string_view freq = !mode.empty() && mode[0] == 'S' ? kAdifSsbFrequencies[band] : kAdifCwFrequencies[band];
  std::string out = Field("call", WithoutBlanks(Text(r.call).substr(0, kAdifCallLength)));
  std::string date = AdifDate(Text(r.date));
  // Not made with Field, which has no place for the type mark "d" behind the length.
  out += "<qso_date:" + std::to_string(date.size()) + ":d>" + console::BlankControlBytes(date) + " ";
  out += Field("time_on", Text(r.time));
  out += Field("freq", freq);
  out += kLineEnd;
  out += Field("mode", WithoutBlanks(mode));
  out += Field("rst_sent", WithoutBlanks(Text(r.rstSent)));
  out += Field("rst_rcvd", WithoutBlanks(Text(r.rstRcvd)));
  // A wiped QSO is still exported, only without its square.
  if (!IsWiped(r)) out += Field("gridsquare", Text(r.locator));
  out += "<eor>";
  out += kLineEnd;
  out += kLineEnd;
  return out;
}

AdifExport BuildAdif(const console::platform::DateTime& today) {
  AdifExport ex;
  ex.text = AdifHeader(contest.ownCall, today);
  for (int b = 1; b <= kBandCount; ++b) {
    const std::string name = LogFileName(contest.baseName, b);
    std::string failure;
    std::optional<LogContents> log = TryReadLogFile(name, failure);
    // Separate from the test below: a band with neither a log nor a failure text is passed over
    // without a note.
    if (!failure.empty()) ex.leftOut.push_back(failure + ": left out of the ADIF file");
    if (!log) continue;
    for (const QsoRecord& r : log->records) ex.text += AdifRecord(r, b);
    // The log keeps a record cut short; the export cannot use it.
    if (log->strayBytes > 0)
      ex.leftOut.push_back(" " + files::Resolve(name) + ": last " + std::to_string(log->strayBytes) +
                           " bytes are a QSO cut short, left out of the ADIF file ");
  }
  return ex;
}

// Drops the notes on logs left out; a caller that must report them needs BuildAdif.
std::string AdifText(const console::platform::DateTime& today) { return BuildAdif(today).text; }

}  // namespace korvant
