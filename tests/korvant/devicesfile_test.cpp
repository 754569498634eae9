// DEVICES.CFG: every kind of line, the faulty ones, and the load through
// the platform's settings.
#include "korvant/data/devicesfile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "tests/scratch_dir.h"

namespace devicesfile_test {
namespace {

namespace cp = console::platform;
namespace kv = korvant;
using cp::DeviceKind;
using cp::LinkKind;
using cp::SoundKind;

// One text mixes CRLF and LF endings, a lower-case key, a trailing comment and values with colons
// of their own. Port numbers count from 1 and the arrays from 0, so COM3 lands in serial[2].
TEST(DeviceSettings, ParsesEveryKindOfLine) {
  cp::PlatformSettings s;
  auto problems = kv::ParseDevicesFile(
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
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_TRUE(s.fromFile);
  EXPECT_EQ(s.serial[0].kind, DeviceKind::Device);
  EXPECT_EQ(s.serial[0].path, "/dev/ttyUSB0");
  EXPECT_TRUE(s.serial[0].swapKeyPtt);
  // COM2 has no line in the text and keeps its default.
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
  // Only the first colon separates the kind from the device, so "alsa:hw:1,0" gives "hw:1,0".
  EXPECT_EQ(s.sound.device, "hw:1,0");
}

// The swap flag is independent of the port's kind and path. A port line that replaced the whole
// entry would lose a flag set earlier in the file.
TEST(DeviceSettings, SwapSurvivesAPortSetAfterIt) {
  cp::PlatformSettings s;
  EXPECT_TRUE(kv::ParseDevicesFile("COM2.SWAP = on\nCOM2 = /dev/ttyACM0\n", s).empty());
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
      {"PTT = RTS", "PTT takes radio or lines"},
      {"COM1.BAUD = 9600", "unknown setting COM1.BAUD"},
      // the port number is one digit within the ports there are
      {"COM0 = /dev/ttyS0", "unknown setting COM0"},
      {"COM12 = /dev/ttyS0", "unknown setting COM12"},
      {"COM5.SWAP = yes", "unknown setting COM5.SWAP"},
      {"LPT5.PRINTER = /dev/lp0", "unknown setting LPT5.PRINTER"},
      {"SOUND.DEVICE = default", "unknown setting SOUND.DEVICE"},
  };
  for (const Case& c : cases) {
    cp::PlatformSettings s;
    // COM1 starts with a value that is not the default, so a refused COM1 line that still wrote or
    // reset something would show up below.
    s.serial[0] = {DeviceKind::Trace, "KEEP.TRC"};
    // The faulty line sits between two good ones, which fixes its number at 2 and shows that
    // parsing goes on after it.
    std::string text = std::string("LPT1 = /dev/parport0\n") + c.line + "\nSOUND = off\n";
    auto problems = kv::ParseDevicesFile(text, s);
    // This must be an ASSERT, since the checks below read problems[0].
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
  // The fixed seed and the plain modulo give the same texts on each run, so a failure can be
  // repeated. A standard distribution could differ between libraries.
  std::mt19937 random(4711);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    int n = static_cast<int>(random() % 40);
    for (int i = 0; i < n; ++i) text += pieces[random() % pieces.size()];
    cp::PlatformSettings s;
    // Random text may yield no problems or many; the test only demands that each one starts with
    // the file name and line. Comparing rfind from position 0 with 0 is a prefix test.
    for (const auto& problem : kv::ParseDevicesFile(text, s))
      ASSERT_EQ(problem.rfind("DEVICES.CFG line ", 0), 0u) << problem;
  }
}

TEST(DeviceSettings, OffAndNoneMakeAPortAbsent) {
  cp::PlatformSettings s;
  // Both ports start as real devices, because Absent is also what an untouched port has and would
  // prove nothing.
  s.serial[0] = {DeviceKind::Device, "/dev/ttyS0"};
  s.printer[0] = {DeviceKind::Device, "/dev/lp0"};
  EXPECT_TRUE(kv::ParseDevicesFile("COM1 = off\nLPT1.PRINTER = none\nSOUND = off\n", s).empty());
  EXPECT_EQ(s.serial[0].kind, DeviceKind::Absent);
  EXPECT_EQ(s.printer[0].kind, DeviceKind::Absent);
}

TEST(DeviceSettings, LoadReadsTheFileWithoutRegardToCase) {
  // The file is created below under a lower-case name, while the messages call it DEVICES.CFG. The
  // stream is a temporary, so the text is flushed and closed before the load reads it.
  testsupport::ScratchDir dir;  // left again even when a check fails
  { std::ofstream("devices.cfg") << "COM2 = trace:C2.TRC\nBOGUS\n"; }
  // The hook is a lambda without captures and can reach the list only because it is static. A
  // static outlives the test, hence the clear() for repeated runs in one process.
  static std::vector<std::string> messages;
  messages.clear();
  // The hook has to be in place before ReloadSettings, or the message about the BOGUS line would
  // not be caught.
  cp::SetDeviceMessageHook([](std::string_view t) { messages.emplace_back(t); });
  kv::UseDevicesFile();
  cp::ReloadSettings();
  EXPECT_TRUE(cp::settings.fromFile);
  EXPECT_EQ(cp::settings.serial[0].kind, DeviceKind::Absent);
  EXPECT_EQ(cp::settings.serial[1].kind, DeviceKind::Trace);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("line 2"), std::string::npos);
  // Hook, settings and reader are global to the process. They are put back so that later tests do
  // not start with this test's ports or call its hook.
  cp::SetDeviceMessageHook(nullptr);
  cp::ApplySettings({});
  cp::SetSettingsReader(nullptr);
}

// ---- DEVICES.CFG

TEST(RadioSettings, ParsesTheRotatorAndRadioLines) {
  cp::PlatformSettings s;
  // A hamlib value is model, device path and optional speed, so the rotator line splits into 603,
  // /dev/ttyUSB1 and 9600. A rigctld value is a host with an optional port and stays together as
  // the path.
  auto problems = kv::ParseDevicesFile(
      "ROTATOR = hamlib:603:/dev/ttyUSB1:9600\n"
      "RADIO = rigctld:shack-pc:4600\n"
      "radio.follow = mode\n"
      "RADIO.OFFSET.144 = 116\n"
      "RADIO.OFFSET.1296 = 1152.5\n"
      "RADIO.OFFSET.10g = -0.25\n",
      s);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(s.rotator.kind, LinkKind::Hamlib);
  EXPECT_EQ(s.rotator.model, 603);
  EXPECT_EQ(s.rotator.path, "/dev/ttyUSB1");
  EXPECT_EQ(s.rotator.speed, 9600);
  EXPECT_EQ(s.radio.kind, LinkKind::Daemon);
  EXPECT_EQ(s.radio.model, cp::kRigctldModel);
  EXPECT_EQ(s.radio.path, "shack-pc:4600");
  // Following both band and mode is the default. The line names the full set, so "mode" alone
  // switches band following off.
  EXPECT_FALSE(s.radio.followBand);
  EXPECT_TRUE(s.radio.followMode);
  // Offsets are stored by band position: 144 in slot 1, 1296 in slot 3 and 10G in slot 7. The
  // exact comparison is sound because 116, 1152.5 and -0.25 have exact binary forms.
  EXPECT_EQ(s.radio.offsetMhz[1], 116.0);
  EXPECT_EQ(s.radio.offsetMhz[3], 1152.5);
  EXPECT_EQ(s.radio.offsetMhz[7], -0.25);
  EXPECT_EQ(s.radio.offsetMhz[2], 0.0);
}

TEST(RadioSettings, DefaultsAndTheDaemonPorts) {
  struct Case {
    const char* text;
    LinkKind rotator, radio;
    const char* rotatorPath;
    const char* radioPath;
    int speed;
  };
  // Without a port, rotctld gets 4533 and rigctld 4532. A last part after a colon counts as speed
  // only if it is a number: 38400 is taken off /dev/null, while "1.0-port0" stays in the path and
  // leaves the speed at 0.
  const Case cases[] = {
      {"", LinkKind::Off, LinkKind::Off, "", "", 0},
      {"ROTATOR = rotctld:localhost\nRADIO = rigctld:127.0.0.1\n", LinkKind::Daemon, LinkKind::Daemon,
       "localhost:4533", "127.0.0.1:4532", 0},
      // a by-path device holds colons of its own: no speed there
      {"RADIO = hamlib:1035:/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0\n", LinkKind::Off,
       LinkKind::Hamlib, "", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", 0},
      {"RADIO = hamlib:1:/dev/null:38400\nROTATOR = off\n", LinkKind::Off, LinkKind::Hamlib, "", "/dev/null", 38400},
  };
  for (const Case& c : cases) {
    cp::PlatformSettings s;
    auto problems = kv::ParseDevicesFile(c.text, s);
    EXPECT_TRUE(problems.empty()) << c.text;
    EXPECT_EQ(s.rotator.kind, c.rotator) << c.text;
    EXPECT_EQ(s.radio.kind, c.radio) << c.text;
    EXPECT_EQ(s.rotator.path, c.rotatorPath) << c.text;
    EXPECT_EQ(s.radio.path, c.radioPath) << c.text;
    // The speed column belongs to the radio; the rotator's speed is covered by the test above.
    EXPECT_EQ(s.radio.speed, c.speed) << c.text;
    EXPECT_TRUE(s.radio.followBand && s.radio.followMode) << c.text;
  }
}

TEST(RadioSettings, FaultyLinesAreReportedAndIgnored) {
  struct Case {
    const char* line;
    const char* inMessage;
  };
  // Values are refused as a whole rather than trimmed to a usable part: a port above 65535, model
  // 0, a trailing comma or a unit after the number. The last row has an empty band name, which is
  // why its message holds two spaces.
  const Case cases[] = {
      {"ROTATOR = rigctld:localhost", "ROTATOR takes"},
      {"ROTATOR = hamlib:x:/dev/ttyS0", "ROTATOR takes"},
      {"ROTATOR = hamlib:603", "ROTATOR takes"},
      {"ROTATOR = hamlib:603:ttyS0", "ROTATOR takes"},
      {"ROTATOR = rotctld:", "ROTATOR takes"},
      {"ROTATOR = rotctld:host:99999", "ROTATOR takes"},
      {"ROTATOR = rotctld:host;rm -rf", "ROTATOR takes"},
      {"RADIO = hamlib:0:/dev/ttyS0", "RADIO takes"},
      {"RADIO = /dev/ttyUSB0", "RADIO takes"},
      {"RADIO.FOLLOW = frequency", "RADIO.FOLLOW takes"},
      {"RADIO.FOLLOW = band,", "RADIO.FOLLOW takes"},
      {"RADIO.OFFSET.28 = 116", "no band 28"},
      {"RADIO.OFFSET.144 = 116 MHz", "takes the offset in MHz"},
      {"RADIO.OFFSET.144 =", "takes the offset in MHz"},
      {"RADIO.SPEED = 9600", "unknown setting RADIO.SPEED"},
      {"ROTATOR.LIMITS = 450", "unknown setting ROTATOR.LIMITS"},
      // the radio's own keys belong to the radio
      {"ROTATOR.FOLLOW = mode", "unknown setting ROTATOR.FOLLOW"},
      {"ROTATOR.OFFSET.144 = 116", "unknown setting ROTATOR.OFFSET.144"},
      {"RADIO.OFFSET = 116", "unknown setting RADIO.OFFSET"},
      {"RADIO.OFFSET. = 116", "no band  for RADIO.OFFSET."},
  };
  for (const Case& c : cases) {
    cp::PlatformSettings s;
    s.radio.offsetMhz[1] = 7;
    auto problems = kv::ParseDevicesFile(std::string("RADIO = rigctld:a\n") + c.line + "\n", s);
    ASSERT_EQ(problems.size(), 1u) << c.line;
    EXPECT_NE(problems[0].find("line 2: "), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find(c.inMessage), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("(line ignored)"), std::string::npos) << problems[0];
    // the rest of the file still counts; the faulty line changed nothing
    EXPECT_EQ(s.radio.path, "a:4532") << c.line;
    EXPECT_EQ(s.rotator.kind, LinkKind::Off) << c.line;
    EXPECT_TRUE(s.radio.followBand && s.radio.followMode) << c.line;
    EXPECT_EQ(s.radio.offsetMhz[1], 7.0) << c.line;
  }
}


// The example that ships with the package: a dry run as it stands, and
// each alternative it shows in a comment is a line the parser takes.
TEST(DeviceSettings, TheShippedExample) {
  std::ifstream in(KORVANT_SHIPPED_DATA "/../examples/DEVICES.CFG", std::ios::binary);
  ASSERT_TRUE(in);
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  cp::PlatformSettings s;
  auto problems = kv::ParseDevicesFile(text, s);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(s.serial[0].kind, DeviceKind::Trace);
  EXPECT_EQ(s.parallel[0].kind, DeviceKind::Absent);
  EXPECT_EQ(s.printer[0].kind, DeviceKind::File);
  EXPECT_EQ(s.sound.kind, SoundKind::Off);
  std::istringstream lines(text);
  int alternatives = 0;
  for (std::string line; std::getline(lines, line);) {
    // Only a comment of the form "# KEY = value" with a capital key counts as an alternative;
    // prose comments are passed over. Dropping the first two characters turns it into a live line.
    if (!std::regex_search(line, std::regex("^# [A-Z0-9.]+ = "))) continue;
    // Each alternative gets fresh settings, so it is judged alone and not on top of another choice
    // for the same key.
    cp::PlatformSettings other;
    auto faults = kv::ParseDevicesFile(line.substr(2), other);
    EXPECT_TRUE(faults.empty()) << line;
    ++alternatives;
  }
  // The lower bound keeps the loop from passing with nothing tested, for instance if the comment
  // style of the example changed.
  EXPECT_GE(alternatives, 8);
}

TEST(KeyerSettings, TheKeyerAndPttLines) {
  using cp::KeyerKind;
  struct Case {
    const char* line;
    KeyerKind kind;
    const char* where;  // nullptr: refused
  };
  // An empty string means accepted with no address to store, which differs from nullptr. A
  // cwdaemon host without a port gets 6789, and port 70000 is refused as out of range.
  const Case cases[] = {
      {"KEYER = lines", KeyerKind::Lines, ""},
      {"keyer = RADIO", KeyerKind::Radio, ""},
      {"KEYER = cwdaemon:localhost", KeyerKind::Cwdaemon, "localhost:6789"},
      {"KEYER = cwdaemon:10.0.0.2:46789", KeyerKind::Cwdaemon, "10.0.0.2:46789"},
      {"KEYER = winkeyer:/dev/ttyUSB0", KeyerKind::Winkeyer, "/dev/ttyUSB0"},
      {"KEYER = WinKeyer:/dev/serial/by-id/usb-K1EL", KeyerKind::Winkeyer, "/dev/serial/by-id/usb-K1EL"},
      {"KEYER = winkeyer:ttyUSB0", KeyerKind::Lines, nullptr},
      {"KEYER = winkeyer:", KeyerKind::Lines, nullptr},
      {"KEYER = cwdaemon:", KeyerKind::Lines, nullptr},
      {"KEYER = cwdaemon:host:70000", KeyerKind::Lines, nullptr},
      {"KEYER = cwdaemon:host;reboot", KeyerKind::Lines, nullptr},
      {"KEYER = paddle", KeyerKind::Lines, nullptr},
  };
  for (const Case& c : cases) {
    cp::PlatformSettings s;
    // The PTT line follows the tested one, so radioPtt must come out true even when the KEYER line
    // before it is refused.
    auto problems = kv::ParseDevicesFile(std::string(c.line) + "\nPTT = radio\n", s);
    EXPECT_TRUE(s.radioPtt) << c.line;
    if (!c.where) {
      ASSERT_EQ(problems.size(), 1u) << c.line;
      EXPECT_NE(problems[0].find("line 1: KEYER takes"), std::string::npos) << problems[0];
      EXPECT_EQ(s.keyer.kind, KeyerKind::Lines) << c.line;
      // A refused row ends here, as its where is a null pointer and must not reach the comparison
      // below.
      continue;
    }
    EXPECT_TRUE(problems.empty()) << c.line << ": " << problems.front();
    EXPECT_EQ(s.keyer.kind, c.kind) << c.line;
    EXPECT_EQ(s.keyer.where, c.where) << c.line;
  }
  cp::PlatformSettings s;
  EXPECT_EQ(s.keyer.kind, KeyerKind::Lines) << "the lines are the default";
  EXPECT_FALSE(s.radioPtt);
  auto problems = kv::ParseDevicesFile("PTT = lines\nPTT = vox\n", s);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("line 2: PTT takes radio or lines"), std::string::npos) << problems[0];
  EXPECT_FALSE(s.radioPtt);
}

}  // namespace
}  // namespace devicesfile_test
