// A log file may be cut short by a power cut or come from another machine:
// parsing must account for every byte as a record or a stray byte, every
// field of a damaged record must read back within its size, a locator the
// check accepts must give a distance and a bearing in range, and the operator's notice must be
// sayable for any counts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "korvant/data/locator.h"
#include "korvant/data/logfile.h"
#include "korvant/data/qso.h"
#include "korvant/state/points.h"

namespace {

template <std::size_t N>
void CheckText(const korvant::PText<N>& t) {
  if (korvant::Text(t).size() > N || korvant::TextLength(t) > N) std::abort();
}

void CheckRecord(const korvant::QsoRecord& r) {
  CheckText(r.number);
  CheckText(r.date);
  CheckText(r.time);
  CheckText(r.call);
  CheckText(r.rstSent);
  CheckText(r.rstRcvd);
  CheckText(r.serialRcvd);
  CheckText(r.mode);
  CheckText(r.locator);
  (void)korvant::ModeIndexOf(r);
  (void)korvant::IsComplete(r);
  std::string locator = korvant::Text(r.locator);
  if (!korvant::IsWiped(r) && korvant::IsValidLocator(locator)) {
    korvant::DistanceBearing d = korvant::QrbFromOwnPosition(locator);
    if (d.distance < 0 || !(d.bearing >= 0 && d.bearing < 360)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  korvant::LogContents log = korvant::ParseLog(bytes);
  if (log.records.size() * sizeof(korvant::QsoRecord) + log.strayBytes != size) std::abort();
  for (const korvant::QsoRecord& r : log.records) CheckRecord(r);
  korvant::LoadResult result;
  result.fileFound = true;
  result.recordsInFile = static_cast<int>(log.records.size());
  result.recordsLoaded = static_cast<int>(log.records.size() / 2);
  result.strayBytes = log.strayBytes;
  if (korvant::NeedsNotice(result) && korvant::LoadNotice(result, "FUZZ.144").empty()) std::abort();
  return 0;
}
