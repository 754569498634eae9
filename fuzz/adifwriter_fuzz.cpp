// The ADIF export of records as a damaged log may hold them: read back by
// the format's own rules (a header ending in <eoh>; fields <name:length> or
// <name:length:type> followed by exactly length bytes; <eor> after each
// record; only blanks between them), the file gives one record per QSO
// with the fields the QSO holds. Blanks and control bytes are compared
// loosely: the export may drop or replace them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvant/data/qso.h"
#include "korvant/engine/output/adif.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// The records of the file, each its fields in file order; aborts on any
// breach of the format.
std::vector<Fields> ReadAdif(std::string_view text) {
  if (text.empty() || text[0] == '<') std::abort();
  size_t eoh = Lower(text).find("<eoh>");
  if (eoh == std::string::npos) std::abort();
  std::vector<Fields> records;
  Fields record;
  size_t at = eoh + 5;
  for (;;) {
    size_t open = text.find('<', at);
    for (size_t i = at; i < (open == std::string_view::npos ? text.size() : open); ++i)
      if (!IsBlank(text[i])) std::abort();
    if (open == std::string_view::npos) break;
    size_t close = text.find('>', open);
    if (close == std::string_view::npos) std::abort();
    std::string tag = Lower(text.substr(open + 1, close - open - 1));
    if (tag == "eor") {
      records.push_back(std::move(record));
      record.clear();
      at = close + 1;
      continue;
    }
    size_t colon = tag.find(':');
    if (colon == std::string::npos || colon == 0) std::abort();
    std::string length = tag.substr(colon + 1);
    length = length.substr(0, length.find(':'));
    if (length.empty() || length.size() > 6 || length.find_first_not_of("0123456789") != std::string::npos)
      std::abort();
    size_t n = std::stoul(length);
    if (close + 1 + n > text.size()) std::abort();
    record.emplace_back(tag.substr(0, colon), std::string(text.substr(close + 1, n)));
    at = close + 1 + n;
  }
  if (!record.empty()) std::abort();
  return records;
}

// Without blanks and control bytes, which the export may drop or replace.
std::string Loose(std::string_view s) {
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) > 32) out += c;
  return out;
}

// DDMMYY as ADIF's YYYYMMDD; years above 90 belong to the 1900s.
std::string ExpectedDate(const std::string& ddmmyy) {
  if (ddmmyy.size() < 6) return ddmmyy;
  std::string yy = ddmmyy.substr(4, 2);
  bool digits = yy[0] >= '0' && yy[0] <= '9' && yy[1] >= '0' && yy[1] <= '9';
  bool old = digits && (yy[0] - '0') * 10 + (yy[1] - '0') > 90;
  return (old ? "19" : "20") + yy + ddmmyy.substr(2, 2) + ddmmyy.substr(0, 2);
}

void Expect(const Fields& f, size_t i, std::string_view name, const std::string& value) {
  if (i >= f.size() || f[i].first != name || Loose(f[i].second) != Loose(value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using korvant::Text;
  const size_t count = size / sizeof(korvant::QsoRecord);
  std::vector<korvant::QsoRecord> qsos(count);
  if (count > 0) std::memcpy(qsos.data(), data, count * sizeof(korvant::QsoRecord));
  std::string file = korvant::AdifHeader("QX1ABC", console::platform::DateTime{2026, 6, 6, 12, 0, 0, 0});
  for (size_t k = 0; k < count; ++k) file += korvant::AdifRecord(qsos[k], static_cast<int>(k % 8) + 1);
  std::vector<Fields> read = ReadAdif(file);
  if (read.size() != count) std::abort();
  for (size_t k = 0; k < count; ++k) {
    const korvant::QsoRecord& r = qsos[k];
    const Fields& f = read[k];
    const std::string mode = Text(r.mode);
    const size_t band = k % 8;
    const bool ssb = !mode.empty() && mode[0] == 'S';
    Expect(f, 0, "call", Text(r.call).substr(0, 12));
    Expect(f, 1, "qso_date", ExpectedDate(Text(r.date)));
    Expect(f, 2, "time_on", Text(r.time));
    Expect(f, 3, "freq", std::string(ssb ? korvant::kAdifSsbFrequencies[band] : korvant::kAdifCwFrequencies[band]));
    Expect(f, 4, "mode", mode);
    Expect(f, 5, "rst_sent", Text(r.rstSent));
    Expect(f, 6, "rst_rcvd", Text(r.rstRcvd));
    if (korvant::IsWiped(r)) {
      if (f.size() != 7) std::abort();
    } else {
      Expect(f, 7, "gridsquare", Text(r.locator));
      if (f.size() != 8) std::abort();
    }
  }
  return 0;
}
