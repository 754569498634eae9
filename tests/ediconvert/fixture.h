// What the ediconvert tests share: a scratch directory with the headless
// screen, QSO records built field by field, a small country table, files
// written and read back as bytes.
#pragma once
#include <string>

#include <gtest/gtest.h>

#include "console/dialog.h"
#include "console/platform/headless.h"
#include "ediconvert/convert.h"
#include "korvant/data/qso.h"
#include "korvant/data/country.h"
#include "tests/scratch_dir.h"

namespace ediconvert_test {

using korvant::QsoRecord;

// SM, QX, OK and DL by their prefixes; OK1 comes before OK so that the
// longest leading part decides.
inline constexpr std::string_view kCountryFile =
    "# test table\r\nSM ,SM,SA,\r\nQX ,QX,\r\nOK1,OK1,\r\nOK ,OK,\r\nDL ,DL,\r\nF  ,F,\r\n";

struct Qso {
  int number;
  std::string date = "170623", time = "1405", call;
  std::string rstSent = "599", rstRcvd = "599", serial = "012", mode = "CW ", locator;
  int16_t points = 0;
};

inline QsoRecord Record(const Qso& q) {
  QsoRecord r{};
  korvant::SetText(r.number, korvant::NumberText(q.number));
  korvant::SetText(r.date, q.date);
  korvant::SetText(r.time, q.time);
  korvant::SetText(r.call, q.call);
  korvant::SetText(r.rstSent, q.rstSent);
  korvant::SetText(r.rstRcvd, q.rstRcvd);
  korvant::SetText(r.serialRcvd, q.serial);
  korvant::SetText(r.mode, q.mode);
  korvant::SetText(r.locator, q.locator);
  r.points = q.points;
  return r;
}
inline std::string Bytes(const QsoRecord& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

using testsupport::DirectoryContents;
using testsupport::ReadFile;
using testsupport::WriteFile;

struct EdiTest : ::testing::Test {
  testsupport::ScratchDir dir;
  void SetUp() override {
    console::platform::headless::Start();
    console::ResetDialogStack();
    ediconvert::countryTable = korvant::ParseCountryTable(kCountryFile);
    ediconvert::SetUpStorage(ediconvert::kMaxQsoSlots);
  }
  void TearDown() override { ediconvert::countryTable = korvant::CountryTable{}; }
  // Converts the records as the file's records 1, 2, ...
  void Convert(std::initializer_list<Qso> qsos) {
    std::string log;
    for (const Qso& q : qsos) log += Bytes(Record(q));
    ediconvert::ConvertLog(log);
  }
};

}  // namespace ediconvert_test
