#include "ediconvert/edifile.h"

#include "console/platform/files.h"
#include "console/utility.h"

namespace ediconvert {

namespace {

// Header lines that carry one field as it stands, in file order, with the
// field number; 0 marks where the computed lines go in between.
struct KeyedField {
  std::string_view key;
  int field;
};
constexpr KeyedField kStationLines[] = {
    {"PCall=", field::Callsign}, {"PWWLo=", field::Locator}, {"PExch=", 0},
    {"PAdr1=", field::FirstAddress}, {"PAdr2=", field::SecondAddress}, {"PSect=", field::Section},
    {"PBand=", field::Band}, {"PClub=", field::Club}, {"RName=", 11}, {"RCall=", 12},
    {"RAdr1=", 13}, {"RAdr2=", 14}, {"RPoCo=", 16}, {"RCity=", 17}, {"RCoun=", 18},
    {"RPhon=", 19}, {"RHBBS=", 20}, {"MOpe1=", 21}, {"MOpe2=", 22}, {"STXEq=", 23},
    {"SPowe=", 24}, {"SRXEq=", 25}, {"SAnte=", 26},
};

// A control byte from a damaged log or header file would end a line early
// for the contest robot: it goes out as a blank.
void Line(std::string& out, std::string_view text) {
  out.append(console::BlankControlBytes(text));
  out.append("\r\n");
}

}  // namespace

std::string BuildEdiFile(const EdiHeader& h, const QsoStorage& s) {
  const EdiTotals& t = s.totals;
  const std::string count = std::to_string(t.qsoCount);
  const std::string points = std::to_string(t.totalPoints);
  std::string out;
  out.reserve(2048 + s.lines.size() * 64);
  Line(out, "[REG1TEST;1]");
  Line(out, "TName=" + h[field::Name]);
  Line(out, "TDate=" + h[field::FirstDate] + ";" + h[field::SecondDate]);
  for (const KeyedField& k : kStationLines) Line(out, std::string(k.key) + (k.field ? h[k.field] : ""));
  Line(out, "SAntH=" + h[27] + ";" + h[28]);
  Line(out, "CQSOs=" + count + ";1");
  Line(out, "CQSOP=" + points);
  Line(out, "CWWLs=" + std::to_string(t.squareCount) + ";0;1");
  Line(out, "CWWLB=0");
  Line(out, "CExcs=0;0;1");
  Line(out, "CExcB=0");
  Line(out, "CDXCs=" + std::to_string(t.countryCount) + ";0;1");
  Line(out, "CDXCB=0");
  Line(out, "CToSc=" + points);
  Line(out, "CODXC=" + t.longestCall + ";" + t.longestLocator + ";" + std::to_string(t.longestDistance));
  Line(out, "[Remarks]");
  for (int n = field::FirstRemark; n <= field::LastRemark; ++n)
    if (!h[n].empty()) Line(out, h[n]);
  Line(out, "[QSORecords;" + count + "]");
  for (const std::string& qso : s.lines) Line(out, qso);
  return out;
}

void WriteEdiFile(std::string_view name, const EdiHeader& header, const QsoStorage& qsos) {
  console::platform::files::Replace(name, BuildEdiFile(header, qsos));
}

}  // namespace ediconvert
