// A fresh run of the label printer for each test: the headless screen and
// keys, a scratch directory as the current one, both printers and the
// speaker recorded, and every program-wide record at its start.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../scratch_dir.h"
#include "console/dialog.h"
#include "console/platform/files.h"
#include "console/platform/headless.h"
#include "console/platform/keyboard.h"
#include "console/platform/printer.h"
#include "console/platform/screen.h"
#include "console/platform/settings.h"
#include "console/platform/sound.h"
#include "korvant/data/qso.h"
#include "labelprint/labels.h"
#include "labelprint/logs.h"
#include "labelprint/operator.h"
#include "labelprint/program.h"
#include "labelprint/settings.h"

namespace labelprint::testing {

namespace cp = console::platform;
namespace hl = console::platform::headless;
namespace files = console::platform::files;
namespace key = console::platform::key;

inline constexpr uint16_t F(int n) { return static_cast<uint16_t>(key::F1 + (n - 1) * 0x100); }

// A contact as the logger stores it; QSO n is numbered "   n" and worked
// QX<n>AB unless a call is given.
inline korvant::QsoRecord Contact(int n, std::string call = "", std::string mode = "CW ",
                                  std::string date = "050693", std::string time = "1807",
                                  std::string rst = "599") {
  korvant::QsoRecord r{};
  korvant::SetText(r.number, korvant::NumberText(n));
  korvant::SetText(r.date, date);
  korvant::SetText(r.time, time);
  korvant::SetText(r.call, call.empty() ? "QX" + std::to_string(n) + "AB" : call);
  korvant::SetText(r.rstSent, rst);
  korvant::SetText(r.rstRcvd, "579");
  korvant::SetText(r.serialRcvd, "001");
  korvant::SetText(r.mode, mode);
  korvant::SetText(r.locator, "JO60AA");
  r.points = 100;
  return r;
}

inline std::string LogBytes(const std::vector<korvant::QsoRecord>& records) {
  std::string bytes;
  for (const auto& r : records) bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  return bytes;
}

inline std::vector<korvant::QsoRecord> Contacts(int count) {
  std::vector<korvant::QsoRecord> v;
  for (int n = 1; n <= count; ++n) v.push_back(Contact(n));
  return v;
}

inline constexpr const char* kJoe = "OK1XYZ\r\nFT817\r\nYAGI\r\nJO60AA\r\nJoe\r\n";

class LabelprintTest : public ::testing::Test {
 protected:
  testsupport::ScratchDir dir_;
  void SetUp() override {
    cp::ApplySettings(cp::RecordingSettings(0, 2));
    cp::ClearRecordedPrinters();
    cp::ClearRecordedTones();
    hl::Start();
    console::ResetDialogStack();
    ResetLabelLog();
    ResetOperatorData();
    ResetLabelSettings();
  }
  void TearDown() override { cp::ApplySettings({}); }

  static void WriteLog(const std::string& name, int count) { files::Replace(name, LogBytes(Contacts(count))); }

  // Start-up on 144 MHz with the operator file JOE.USR and the first log.
  static void StartOn144() {
    if (!files::Exists("JOE.USR")) files::Replace("JOE.USR", kJoe);
    hl::PushKeys({'B', key::Enter, 'A', key::Enter, key::Enter});
    StartUp();
  }

  // Runs the key loop and its commands until the program ends; the last
  // words it leaves. A script that runs out of keys fails the test.
  static std::string RunToEnd() {
    try {
      MainLoop();
    } catch (const ProgramEnd& end) {
      return end.text;
    }
  }
  template <typename F>
  static std::string EndOf(F body) {
    try {
      body();
    } catch (const ProgramEnd& end) {
      return end.text;
    }
    ADD_FAILURE() << "the program did not end";
    return {};
  }

  // Runs the key loop and its commands until the script runs out, so that
  // the screen can be looked at as the operator would see it.
  static void RunUntilKeysRunOut() {
    try {
      MainLoop();
    } catch (const hl::OutOfKeys&) {
    }
  }

  // The text of a row of the log window (1-9), its 77 columns.
  static std::string LogRow(int row) { return hl::TextAt(2, 78, row + 1); }
  // The call shown on a log window row.
  static std::string CallOnRow(int row) {
    std::string s = hl::TextAt(20, 32, row + 1);
    return s.substr(0, s.find(' '));
  }
  static int CursorRow() { return cp::WhereY(); }
};

}  // namespace labelprint::testing
