#include "console/platform/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace pf = console::platform;
using pf::DeviceKind;
using pf::SoundKind;

namespace {

TEST(DeviceSettings, ParsesEveryKindOfLine) {
  pf::PlatformSettings s;
  auto problems = pf::ParseSettings(
      "# station PC\r\n"
      "COM1 = /dev/ttyUSB0\r\n"
      "com1.swap = yes\r\n"
      "COM3 = trace:COM3.TRC   # dry run\n"
      "LPT1 = /dev/parport0\n"
      "LPT2 = Trace:lpt2.txt\n"
      "LPT1.PRINTER = /dev/usb/lp0\n"
      "LPT2.PRINTER = cups:Label_Printer\n"
      "SOUND = alsa:hw:1,0\n",
      s);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_TRUE(s.fromFile);
  EXPECT_EQ(s.serial[0].kind, DeviceKind::Device);
  EXPECT_EQ(s.serial[0].path, "/dev/ttyUSB0");
  EXPECT_TRUE(s.serial[0].swapKeyPtt);
  EXPECT_EQ(s.serial[1].kind, DeviceKind::Absent);
  EXPECT_EQ(s.serial[2].kind, DeviceKind::Trace);
  EXPECT_EQ(s.serial[2].path, "COM3.TRC");
  EXPECT_FALSE(s.serial[2].swapKeyPtt);
  EXPECT_EQ(s.parallel[0].path, "/dev/parport0");
  EXPECT_EQ(s.parallel[1].kind, DeviceKind::Trace);
  EXPECT_EQ(s.parallel[1].path, "lpt2.txt");  // the value keeps its case
  EXPECT_EQ(s.printer[0].kind, DeviceKind::Device);
  EXPECT_EQ(s.printer[1].kind, DeviceKind::Cups);
  EXPECT_EQ(s.printer[1].path, "Label_Printer");
  EXPECT_EQ(s.sound.kind, SoundKind::Alsa);
  EXPECT_EQ(s.sound.device, "hw:1,0");
}

TEST(DeviceSettings, SwapSurvivesAPortSetAfterIt) {
  pf::PlatformSettings s;
  EXPECT_TRUE(pf::ParseSettings("COM2.SWAP = on\nCOM2 = /dev/ttyACM0\n", s).empty());
  EXPECT_TRUE(s.serial[1].swapKeyPtt);
}

TEST(DeviceSettings, FaultyLinesAreReportedAndIgnored) {
  struct Case {
    const char* line;
    const char* inMessage;
  };
  const Case cases[] = {
      {"COM1 /dev/ttyS0", "no \"=\""},
      {"COM5 = /dev/ttyS4", "unknown setting COM5"},
      {"COM1.SWAP = maybe", "yes or no"},
      {"COM1 = ttyS0", "device path"},  // relative: no device
      {"COM1 = trace:", "device path"},
      {"LPT3.PRINTER = /dev/lp2", "only LPT1 and LPT2"},
      {"LPT1.PRINTER = cups:-o", "cups:QUEUE"},  // would read as an option of lp
      {"LPT1.PRINTER = cups:a b", "cups:QUEUE"},
      {"SOUND = beeper", "SOUND takes"},
      {"PTT = RTS", "unknown setting PTT"},
      {"COM1.BAUD = 9600", "unknown setting COM1.BAUD"},
  };
  for (const Case& c : cases) {
    pf::PlatformSettings s;
    s.serial[0] = {DeviceKind::Trace, "KEEP.TRC"};
    std::string text = std::string("LPT1 = /dev/parport0\n") + c.line + "\nSOUND = off\n";
    auto problems = pf::ParseSettings(text, s);
    ASSERT_EQ(problems.size(), 1u) << c.line;
    EXPECT_NE(problems[0].find("DEVICES.CFG line 2: "), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find(c.inMessage), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("(line ignored)"), std::string::npos) << problems[0];
    // The faulty line changed nothing; the good lines around it count.
    EXPECT_EQ(s.serial[0].path, "KEEP.TRC") << c.line;
    EXPECT_FALSE(s.serial[0].swapKeyPtt) << c.line;
    EXPECT_EQ(s.parallel[0].path, "/dev/parport0") << c.line;
    EXPECT_EQ(s.sound.kind, SoundKind::Off) << c.line;
  }
}

TEST(DeviceSettings, GarbageNeverCrashesAndEveryProblemNamesItsLine) {
  // Pieces that reach the parser's corners, glued at random.
  const std::vector<std::string> pieces = {"COM", "LPT", "1", "4", "9", ".", "SWAP", "PRINTER", "=", " ",
                                           "\r", "\n", "#", "trace:", "cups:", "file:", "alsa:", "wav:",
                                           "/dev/x", "", "\xff\x00", "SOUND", "yes", "-"};
  std::mt19937 random(4711);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    int n = static_cast<int>(random() % 40);
    for (int i = 0; i < n; ++i) text += pieces[random() % pieces.size()];
    pf::PlatformSettings s;
    for (const auto& problem : pf::ParseSettings(text, s))
      ASSERT_EQ(problem.rfind("DEVICES.CFG line ", 0), 0u) << problem;
  }
}

TEST(DeviceSettings, OffAndNoneMakeAPortAbsent) {
  pf::PlatformSettings s;
  s.serial[0] = {DeviceKind::Device, "/dev/ttyS0"};
  s.printer[0] = {DeviceKind::Device, "/dev/lp0"};
  EXPECT_TRUE(pf::ParseSettings("COM1 = off\nLPT1.PRINTER = none\nSOUND = off\n", s).empty());
  EXPECT_EQ(s.serial[0].kind, DeviceKind::Absent);
  EXPECT_EQ(s.printer[0].kind, DeviceKind::Absent);
}

TEST(DeviceSettings, DetectionListsOnlyWhatExists) {
  pf::PlatformSettings s = pf::DetectSettings();
  EXPECT_FALSE(s.fromFile);
  bool gap = false;
  for (const auto& port : s.serial) {
    if (port.kind == DeviceKind::Absent) {
      gap = true;
      continue;
    }
    EXPECT_FALSE(gap) << "detected ports are packed from COM1";
    EXPECT_EQ(port.kind, DeviceKind::Device);
    EXPECT_TRUE(std::filesystem::exists(port.path)) << port.path;
  }
  for (const auto& port : s.parallel)
    if (port.kind != DeviceKind::Absent) {
      EXPECT_TRUE(std::filesystem::exists(port.path)) << port.path;
    }
  EXPECT_EQ(s.sound.kind, SoundKind::Alsa);
}

TEST(DeviceSettings, LoadReadsTheFileWithoutRegardToCase) {
  auto dir = std::filesystem::temp_directory_path() / ("devset-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  { std::ofstream("devices.cfg") << "COM2 = trace:C2.TRC\nBOGUS\n"; }
  static std::vector<std::string> messages;
  messages.clear();
  pf::SetDeviceMessageHook([](std::string_view t) { messages.emplace_back(t); });
  pf::ReloadSettings();
  EXPECT_TRUE(pf::settings.fromFile);
  EXPECT_EQ(pf::settings.serial[0].kind, DeviceKind::Absent);
  EXPECT_EQ(pf::settings.serial[1].kind, DeviceKind::Trace);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("line 2"), std::string::npos);
  pf::SetDeviceMessageHook(nullptr);
  pf::ApplySettings({});
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
}

}  // namespace
