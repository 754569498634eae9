// The EDI file of records as a damaged log may hold them, read back by the
// REG1TEST rules (lines ended by CR LF, "[REG1TEST;1]" first, the header,
// "[Remarks]", "[QSORecords;N]" and exactly N QSO lines of 15 fields split
// by ";"): one QSO line per record, each field the record's. Blanks,
// control bytes and ";" are compared loosely (the converter may drop or
// replace them), but none may break a line or a field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ediconvert/convert.h"
#include "ediconvert/edifile.h"
#include "ediconvert/header.h"
#include "korvant/data/qso.h"

namespace {

std::vector<std::string> Split(std::string_view s, char at) {
  std::vector<std::string> parts;
  for (size_t from = 0;;) {
    size_t to = s.find(at, from);
    parts.emplace_back(s.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
    if (to == std::string_view::npos) return parts;
    from = to + 1;
  }
}

// The lines of the file; every one ends in CR LF and holds no other line end.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find("\r\n");
    if (end == std::string_view::npos) std::abort();
    std::string_view line = text.substr(0, end);
    if (line.find_first_of("\r\n") != std::string_view::npos) std::abort();
    lines.emplace_back(line);
    text.remove_prefix(end + 2);
  }
  return lines;
}

// Without blanks, control bytes and ";", which a field may not carry as
// they are.
std::string Loose(std::string_view s) {
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) > 32 && c != ';') out += c;
  return out;
}

// The serial sent is the QSO number with its blanks as zeros: a control
// byte in a damaged number may count as a blank or not, so zeros are not
// compared either.
std::string WithoutZeros(std::string_view s) {
  std::string out;
  for (char c : Loose(s))
    if (c != '0') out += c;
  return out;
}

void Expect(const std::vector<std::string>& fields, size_t i, const std::string& value) {
  if (Loose(fields[i]) != Loose(value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using korvant::Text;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ediconvert::SetUpStorage(ediconvert::kMaxQsoSlots);
  ediconvert::ConvertLog(bytes);
  ediconvert::EdiHeader header;
  header[ediconvert::field::Name] = "Fuzz Contest";
  header[ediconvert::field::Callsign] = "QX1ABC";
  const std::vector<std::string> lines = Lines(ediconvert::BuildEdiFile(header, ediconvert::storage));

  const size_t count = size / sizeof(korvant::QsoRecord);
  if (lines.empty() || lines[0] != "[REG1TEST;1]") std::abort();
  size_t at = 1;
  while (at < lines.size() && lines[at] != "[Remarks]") ++at;
  while (at < lines.size() && lines[at].rfind("[QSORecords;", 0) != 0) ++at;
  if (at == lines.size() || lines[at] != "[QSORecords;" + std::to_string(count) + "]") std::abort();
  if (lines.size() - at - 1 != count) std::abort();
  for (size_t k = 0; k < count; ++k) {
    korvant::QsoRecord r;
    std::memcpy(&r, data + k * sizeof r, sizeof r);
    const std::vector<std::string> f = Split(lines[at + 1 + k], ';');
    if (f.size() != 15) std::abort();
    const std::string date = Text(r.date);
    auto part = [&](size_t p) { return p < date.size() ? date.substr(p, 2) : std::string(); };
    Expect(f, 0, part(4) + part(2) + part(0));
    Expect(f, 1, Text(r.time));
    if (WithoutZeros(f[5]) != WithoutZeros(Text(r.number))) std::abort();
    Expect(f, 8, "");
    Expect(f, 11, "");
    if (korvant::IsWiped(r)) {
      Expect(f, 2, "ERROR");
      for (size_t i : {3, 4, 6, 7, 9, 14}) Expect(f, i, "");
      Expect(f, 10, "0");
      continue;
    }
    Expect(f, 2, Text(r.call));
    Expect(f, 3, Text(r.mode) == "SSB" ? "1" : "2");
    Expect(f, 4, Text(r.rstSent));
    Expect(f, 6, Text(r.rstRcvd));
    Expect(f, 7, Text(r.serialRcvd));
    Expect(f, 9, Text(r.locator));
    Expect(f, 10, std::to_string(r.points));
    Expect(f, 14, r.points == 0 ? "D" : "");
  }
  return 0;
}
