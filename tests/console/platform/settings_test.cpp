/*
 * Checks how the text of DEVICES.CFG becomes a PlatformSettings, how ports are detected, and how
 * the result is loaded into the shared settings. ParseSettings changes the object it is given line
 * by line and returns one message for each line it refuses, so the tests look at both the messages
 * and the fields. Detection runs against a made-up directory tree in place of the real root. Port
 * names count from 1 and the arrays from 0: COM3 is serial[2].
 */
#include "console/platform/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/scratch_dir.h"

namespace pf = console::platform;
using pf::DeviceKind;
using pf::SoundKind;

namespace {

TEST(DeviceSettings, ParsesEveryKindOfLine) {
  pf::PlatformSettings s;
  // The text mixes CRLF and LF line ends, upper and lower case in keys and prefixes, a comment
  // line and a comment after a value.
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
  // The message after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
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
  // Only the first colon parts the kind from the device; the later one belongs to the ALSA name.
  EXPECT_EQ(s.sound.device, "hw:1,0");
}

TEST(DeviceSettings, SwapSurvivesAPortSetAfterIt) {
  pf::PlatformSettings s;
  // The swap flag and the path live in the same entry. Setting the path must not replace the whole
  // entry, or the flag from the line before would be lost.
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
    // A value set beforehand shows whether a refused COM1 line still touched the port, for example
    // by clearing it before the path was checked.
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
  // The seed is fixed and the standard defines this generator's sequence, so a failing round comes
  // back in every run.
  std::mt19937 random(4711);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Between 0 and 39 pieces, so the empty text is tried as well.
    int n = static_cast<int>(random() % 40);
    for (int i = 0; i < n; ++i) text += pieces[random() % pieces.size()];
    pf::PlatformSettings s;
    // rfind with start position 0 can match only at the beginning, so each message has to start
    // with the file name and the word "line".
    for (const auto& problem : pf::ParseSettings(text, s))
      ASSERT_EQ(problem.rfind("DEVICES.CFG line ", 0), 0u) << problem;
  }
}

TEST(DeviceSettings, OffAndNoneMakeAPortAbsent) {
  pf::PlatformSettings s;
  // Both ports are set before parsing, so "off" and "none" have to overwrite a device and cannot
  // pass by leaving a default in place.
  s.serial[0] = {DeviceKind::Device, "/dev/ttyS0"};
  s.printer[0] = {DeviceKind::Device, "/dev/lp0"};
  EXPECT_TRUE(pf::ParseSettings("COM1 = off\nLPT1.PRINTER = none\nSOUND = off\n", s).empty());
  EXPECT_EQ(s.serial[0].kind, DeviceKind::Absent);
  EXPECT_EQ(s.printer[0].kind, DeviceKind::Absent);
}

// A tree that stands for / with some device nodes, some files of the same
// names that are no devices, and serial lines with and without a UART.
TEST(DeviceSettings, DetectionListsOnlyWhatExists) {
  // The scratch directory becomes the current one: the relative paths below are created in it, and
  // current_path() gives the root for the detection.
  testsupport::ScratchDir root;
  namespace fs = std::filesystem;
  for (const char* dir : {"dev/usb", "sys/class/tty/ttyS0", "sys/class/tty/ttyS1", "sys/class/tty/ttyS3"})
    fs::create_directories(dir);
  // Character device 1,3 is the null device on Linux, so opening one of these nodes does no harm.
  auto device = [](const char* path) { return mknod(path, S_IFCHR | 0600, makedev(1, 3)) == 0; };
  // Making device nodes needs a privilege that ordinary users lack. The first node serves as the
  // probe; once it succeeds, a failure with the others is a real error.
  if (!device("dev/ttyS0")) GTEST_SKIP() << "no right to make device nodes here";
  for (const char* path : {"dev/ttyS1", "dev/ttyS3", "dev/ttyUSB0", "dev/ttyACM2", "dev/parport1", "dev/lp0",
                           "dev/usb/lp0"})
    ASSERT_TRUE(device(path)) << path;
  std::ofstream("dev/ttyUSB1") << "a file, not a device";
  std::ofstream("sys/class/tty/ttyS0/type") << "4\n";  // a 16550A
  std::ofstream("sys/class/tty/ttyS1/type") << "0\n";  // a line without a UART
  std::ofstream("sys/class/tty/ttyS3/type") << "4\n";

  const std::string r = fs::current_path().string();
  pf::PlatformSettings s = pf::DetectSettingsUnder(r);
  EXPECT_FALSE(s.fromFile);
  // Serial lines come first, then USB and then ACM ports, filled in without gaps. ttyS1 drops out
  // because its type is 0 and ttyUSB1 because it is a plain file. The loop indexes this list up to
  // s.serial.size(), so it needs as many entries as there are COM ports.
  const std::vector<std::string> serial{r + "/dev/ttyS0", r + "/dev/ttyS3", r + "/dev/ttyUSB0", r + "/dev/ttyACM2"};
  for (size_t i = 0; i < s.serial.size(); ++i) {
    SCOPED_TRACE("COM" + std::to_string(i + 1));
    EXPECT_EQ(s.serial[i].kind, DeviceKind::Device);
    EXPECT_EQ(s.serial[i].path, serial[i]);
  }
  EXPECT_EQ(s.parallel[0].kind, DeviceKind::Device);
  EXPECT_EQ(s.parallel[0].path, r + "/dev/parport1");  // packed from LPT1
  for (size_t i = 1; i < s.parallel.size(); ++i) EXPECT_EQ(s.parallel[i].kind, DeviceKind::Absent) << i;
  // Printers are packed in the same way: the parallel one comes before the USB one, which moves up
  // to LPT2.
  EXPECT_EQ(s.printer[0].path, r + "/dev/lp0");
  EXPECT_EQ(s.printer[1].path, r + "/dev/usb/lp0");
  EXPECT_EQ(s.sound.kind, SoundKind::Alsa);
}

TEST(DeviceSettings, LoadReadsTheFileWithoutRegardToCase) {
  testsupport::ScratchDir dir;  // left again even when a check fails
  { std::ofstream("devices.cfg") << "COM2 = trace:C2.TRC\nBOGUS\n"; }
  // The hook is a lambda without captures and can reach only static data. The list is emptied
  // first because it outlives the test when tests are repeated in one process.
  static std::vector<std::string> messages;
  messages.clear();
  pf::SetDeviceMessageHook([](std::string_view t) { messages.emplace_back(t); });
  pf::ReloadSettings();
  EXPECT_TRUE(pf::settings.fromFile);
  // COM1 is not in the file and has to be absent, whatever serial ports the machine has: a file
  // takes the place of detection.
  EXPECT_EQ(pf::settings.serial[0].kind, DeviceKind::Absent);
  EXPECT_EQ(pf::settings.serial[1].kind, DeviceKind::Trace);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("line 2"), std::string::npos);
  // Hook and settings belong to the whole process and would otherwise carry over into later tests.
  pf::SetDeviceMessageHook(nullptr);
  pf::ApplySettings({});
}

// The example that ships with the package: a dry run as it stands, and
// each alternative it shows in a comment is a line the parser takes.
TEST(DeviceSettings, TheShippedExample) {
  std::ifstream in(KORVANT_SHIPPED_DATA "/../examples/DEVICES.CFG", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  pf::PlatformSettings s;
  auto problems = pf::ParseSettings(text, s);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(s.serial[0].kind, DeviceKind::Trace);
  EXPECT_EQ(s.parallel[0].kind, DeviceKind::Absent);
  EXPECT_EQ(s.printer[0].kind, DeviceKind::File);
  EXPECT_EQ(s.sound.kind, SoundKind::Off);
  std::istringstream lines(text);
  int alternatives = 0;
  for (std::string line; std::getline(lines, line);) {
    // Takes only comment lines of the form "# KEY = ", with the key in capitals, digits and dots;
    // ordinary prose comments are passed over.
    if (!std::regex_search(line, std::regex("^# [A-Z0-9.]+ = "))) continue;
    pf::PlatformSettings other;
    // Dropping the first two characters removes "# ", so "# COM1 = off" is parsed as "COM1 = off".
    // Each alternative gets fresh settings and is judged alone.
    auto faults = pf::ParseSettings(line.substr(2), other);
    EXPECT_TRUE(faults.empty()) << line;
    ++alternatives;
  }
  // A lower limit on the count keeps the loop from passing without having matched anything.
  EXPECT_GE(alternatives, 8);
}

}  // namespace
