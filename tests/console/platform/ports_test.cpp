/*
 * Drives an emulated set of PC serial and parallel ports and an interrupt-vector table, and checks
 * what comes back. Settings name a backing for each port: a recorder, a trace file or a device. A
 * write to a port's control register then turns into key and PTT levels, which the tests read back
 * as recorded events, trace lines or device messages. Settings, events, messages and vectors are
 * shared by the whole process, so tests clear them, and new settings must be in place before the
 * first port access, which is what opens a port. The last group ends child processes in different
 * ways and reads the trace each one leaves.
 */
#include "console/platform/ports.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "console/platform/fatal.h"
#include "console/platform/settings.h"

namespace cp = console::platform;
using cp::DeviceKind;

namespace {

// Each is the port's base plus the offset of its control register: 0x3F8 + 4 and 0x2F8 + 4 for
// modem control, 0x378 + 2 for the parallel control register.
constexpr uint16_t kCom1 = 0x3FC, kCom2 = 0x2FC, kLpt1 = 0x37A;  // the registers

struct PortsFixture : testing::Test {
  void SetUp() override {
    cp::ApplySettings({});
    cp::ClearRecordedLines();
    messages.clear();
    // The lambda captures nothing, which is why messages is static. It stores a string made from
    // the view, so the text outlives the call.
    cp::SetDeviceMessageHook([](std::string_view t) { messages.emplace_back(t); });
  }
  void TearDown() override {
    // Ports close while the hook is still set, so anything reported during closing lands in
    // messages and not elsewhere.
    cp::ApplySettings({});
    cp::SetDeviceMessageHook(nullptr);
  }
  // Clears the record after applying, so events caused by leaving the previous settings are not
  // counted as the test's own.
  static void Use(const cp::PlatformSettings& s) {
    cp::ApplySettings(s);
    cp::ClearRecordedLines();
  }
  static inline std::vector<std::string> messages;
};

// Unique per process, so that test runs of several build trees do not meet.
std::string TempPath(const std::string& name) {
  return (std::filesystem::path(testing::TempDir()) /
          ("korvant-ports-" + std::to_string(getpid()) + "-" + name))
      .string();
}

// Death tests run the test again in a fresh process; it finds the parent's
// trace file through the environment.
std::string DeathTracePath(const std::string& name) {
  // The path contains the process id, so a child computing its own would look at a different file.
  // The parent computes it once and exports it; a process that finds the variable set ignores
  // name.
  if (const char* inherited = getenv("KORVANT_TEST_TRACE")) return inherited;
  std::string path = TempPath(name);
  setenv("KORVANT_TEST_TRACE", path.c_str(), 1);
  return path;
}

// A file that cannot be opened gives an empty list, so callers check the size before indexing.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

using PortTables = PortsFixture;

// The count is the highest configured number, not how many ports there are: COM2 alone gives a
// count of 2 with base 0 for COM1. A printer also counts as a parallel port, so LPT3 plus a
// printer on LPT1 gives 3 and the bases 0x378, 0, 0x3BC, 0.
TEST_F(PortTables, AnswerFromTheSettingsAtTheConventionalAddresses) {
  struct Case {
    const char* what;
    std::vector<int> com, lpt, printers;  // configured numbers
    int serialCount;
    std::array<uint16_t, 4> serialBase;
    int printerCount;
    std::array<uint16_t, 4> printerBase;
  };
  const Case cases[] = {
      {"nothing", {}, {}, {}, 0, {0, 0, 0, 0}, 0, {0, 0, 0, 0}},
      {"COM1 COM2 LPT1", {1, 2}, {1}, {}, 2, {0x3F8, 0x2F8, 0, 0}, 1, {0x378, 0, 0, 0}},
      {"a gap below COM2", {2}, {}, {}, 2, {0, 0x2F8, 0, 0}, 0, {0, 0, 0, 0}},
      {"all four", {1, 2, 3, 4}, {1, 2, 3, 4}, {}, 4, {0x3F8, 0x2F8, 0x3E8, 0x2E8}, 4, {0x378, 0x278, 0x3BC, 0x2BC}},
      {"a printer makes its LPT", {}, {}, {2}, 0, {0, 0, 0, 0}, 2, {0, 0x278, 0, 0}},
      {"LPT3 only", {}, {3}, {1}, 0, {0, 0, 0, 0}, 3, {0x378, 0, 0x3BC, 0}},
  };
  Use(cp::RecordingSettings(2, 1));  // what the tests of the set-up screen use
  EXPECT_EQ(console::SerialPortCount(), 2);
  EXPECT_EQ(console::PrinterPortCount(), 1);
  for (const Case& c : cases) {
    cp::PlatformSettings s;
    for (int n : c.com) s.serial[n - 1] = {DeviceKind::Record, ""};
    for (int n : c.lpt) s.parallel[n - 1] = {DeviceKind::Record, ""};
    for (int n : c.printers) s.printer[n - 1] = {DeviceKind::Record, ""};
    Use(s);
    EXPECT_EQ(console::SerialPortCount(), c.serialCount) << c.what;
    EXPECT_EQ(console::PrinterPortCount(), c.printerCount) << c.what;
    for (int n = 1; n <= 4; ++n) {
      EXPECT_EQ(console::SerialPortBase(n), c.serialBase[n - 1]) << c.what << " COM" << n;
      EXPECT_EQ(console::PrinterPortBase(n), c.printerBase[n - 1]) << c.what << " LPT" << n;
    }
    // Port numbers start at 1; numbers outside 1 to 4 answer 0, the same as an unconfigured port.
    for (int n : {-1, 0, 5}) {
      EXPECT_EQ(console::SerialPortBase(n), 0) << n;
      EXPECT_EQ(console::PrinterPortBase(n), 0) << n;
    }
  }
}

void Handler() {}

// The search goes from 255 down to 90 and takes the first empty vector. If none is empty the
// answer is 253, although that one is taken too; vectors below 90 are never offered, even when 0
// to 89 are the only ones empty.
TEST(InterruptVectors, FreeVectorIsTheHighestEmptyOneDownTo90) {
  struct Case {
    const char* what;
    int usedFrom, usedTo;  // vectors set, inclusive
    int expected;
  };
  const Case cases[] = {
      {"all empty", 0, -1, 255},
      {"255 taken", 255, 255, 254},
      {"255 down to 91 taken, 90 empty", 91, 255, 90},
      {"255 down to 90 taken", 90, 255, 253},
      {"everything taken", 0, 255, 253},
      {"only low vectors taken", 0, 89, 255},
  };
  for (const Case& c : cases) {
    console::ClearInterruptVectors();
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    // The range 0 to -1 sets nothing.
    for (int v = c.usedFrom; v <= c.usedTo; ++v) console::SetInterruptVector(static_cast<uint8_t>(v), Handler);
    EXPECT_EQ(console::FindFreeInterruptVector(), c.expected) << c.what;
  }
  console::ClearInterruptVectors();
}

TEST(InterruptVectors, ASetVectorIsCalledAndReadBack) {
  console::ClearInterruptVectors();
  // Static, so that the lambda can count without a capture and still convert to a plain function
  // pointer, which the comparison below relies on.
  static int calls = 0;
  auto h = [] { ++calls; };
  EXPECT_FALSE(console::CallInterruptVector(0xF0));
  console::SetInterruptVector(0xF0, h);
  EXPECT_EQ(console::GetInterruptVector(0xF0), h);
  EXPECT_TRUE(console::CallInterruptVector(0xF0));
  EXPECT_EQ(calls, 1);
  console::ClearInterruptVectors();
}

using PortLines = PortsFixture;

// The four levels are looked at only when event is true; steps without a change leave them at
// their defaults.
struct PortStep {
  uint16_t address;
  uint8_t value;
  bool event;  // a change is expected
  bool dtr = false, rts = false, key = false, ptt = false;
};

// Steps run in order on one open port, so each one starts from the register value the previous
// step left. That is how a repeated value can be expected to give no event.
void RunSteps(const std::vector<PortStep>& steps, const char* port) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const PortStep& s = steps[i];
    // Cleared before every write, so the list holds just what this step caused.
    cp::ClearRecordedLines();
    cp::PortWrite(s.address, s.value);
    auto events = cp::RecordedLines();
    if (!s.event) {
      EXPECT_TRUE(events.empty()) << port << " step " << i;
      continue;
    }
    // Stops before events[0] is touched on an empty list. It returns from this helper only; the
    // calling test goes on.
    ASSERT_EQ(events.size(), 1u) << port << " step " << i;
    const auto& e = events[0];
    EXPECT_EQ(e.port, port);
    EXPECT_EQ(e.value, s.value) << "step " << i;
    EXPECT_EQ(e.dtr, s.dtr) << port << " step " << i;
    EXPECT_EQ(e.rts, s.rts) << port << " step " << i;
    EXPECT_EQ(e.key, s.key) << port << " step " << i;
    EXPECT_EQ(e.ptt, s.ptt) << port << " step " << i;
    EXPECT_FALSE(e.release);
    EXPECT_EQ(cp::PortRead(s.address), s.value) << "read back, step " << i;
  }
}

TEST_F(PortLines, SerialModemControlBitsDriveDtrAndRts) {
  cp::PlatformSettings s;
  s.serial[0] = {DeviceKind::Record, ""};
  // The third field swaps the wiring. Without it the key follows DTR (bit 0) and PTT follows RTS
  // (bit 1).
  s.serial[1] = {DeviceKind::Record, "", true};  // key on RTS, PTT on DTR
  Use(s);
  EXPECT_EQ(cp::PortRead(kCom1), 0) << "lines start released";
  //        address value event  dtr    rts    key    ptt
  RunSteps({{kCom1, 0x02, true, false, true, false, true},   // PTT on
       {kCom1, 0x03, true, true, true, true, true},     // key down
       {kCom1, 0x03, false, false, false, false, false},                            // the same again: no change
       {kCom1, 0x02, true, false, true, false, true},   // key up
       {kCom1, 0x0A, true, false, true, false, true},   // OUT2 alone moves no line
       {kCom1, 0x00, true, false, false, false, false}},
      "COM1");
  // With the swapped wiring 0x01 raises DTR and so gives PTT without key, the opposite of COM1;
  // the tables' dtr and rts columns still follow bits 0 and 1.
  RunSteps({{kCom2, 0x01, true, false, true, true, false},   // key: RTS
       {kCom2, 0x03, true, true, true, true, true},
       {kCom2, 0x02, true, true, false, false, true},   // PTT: DTR
       {kCom2, 0x00, true, false, false, false, false}},
      "COM2");
}

TEST_F(PortLines, ParallelControlBitsAreActiveWhenCleared) {
  cp::PlatformSettings s;
  s.parallel[0] = {DeviceKind::Record, ""};
  Use(s);
  // This first read opens the port. Bits 1 and 3 must already be set, since a cleared bit means
  // active and a zero register would key at once.
  uint8_t idle = cp::PortRead(kLpt1);
  EXPECT_EQ(idle & 0x0B, 0x0B) << "opened with key and PTT released";
  // Opening puts nothing in the record, unlike a trace file, which gets an open line.
  EXPECT_TRUE(cp::RecordedLines().empty());
  //        address value event  dtr    rts    key    ptt
  RunSteps({{kLpt1, 0x0D, true, false, false, false, true},  // bit 1 cleared: PTT on
       {kLpt1, 0x05, true, false, false, true, true},   // bit 3 cleared: key down
       {kLpt1, 0x0D, true, false, false, false, true},  // bit 3 set: key up
       {kLpt1, 0x0E, true, false, false, false, false}, // bit 0 moves neither
       {kLpt1, 0x0F, true, false, false, false, false}},
      "LPT1");
}

// Only COM2 is configured. The list covers control registers of unconfigured ports, COM1's base
// address and an address outside the port ranges; unlike a device that fails to open, these
// produce no message.
TEST_F(PortLines, AddressesWithoutAConfiguredPortReadZeroAndIgnoreWrites) {
  cp::PlatformSettings s;
  s.serial[1] = {DeviceKind::Record, ""};
  Use(s);
  for (uint16_t address : {kCom1, kLpt1, uint16_t{0x3F8}, uint16_t{0x2EC}, uint16_t{0x40}}) {
    cp::PortWrite(address, 0x03);
    EXPECT_EQ(cp::PortRead(address), 0) << std::hex << address;
  }
  EXPECT_TRUE(cp::RecordedLines().empty());
  EXPECT_TRUE(messages.empty());
}

TEST_F(PortLines, AMissingDeviceIsReportedOnceAndThePortIsAbsent) {
  cp::PlatformSettings s;
  s.serial[0] = {DeviceKind::Device, "/dev/korvant-no-such-tty"};
  s.parallel[0] = {DeviceKind::Device, "/dev/korvant-no-such-parport"};
  Use(s);
  // Three rounds touch each port six times, yet one message per port is expected: the failed open
  // is remembered and not tried again with a new report. COM1 is touched first, so its message
  // comes first.
  for (int i = 0; i < 3; ++i) {
    cp::PortWrite(kCom1, 0x03);
    EXPECT_EQ(cp::PortRead(kCom1), 0);
    cp::PortWrite(kLpt1, 0x00);
    EXPECT_EQ(cp::PortRead(kLpt1), 0);
  }
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("COM1: /dev/korvant-no-such-tty"), std::string::npos) << messages[0];
  EXPECT_NE(messages[1].find("LPT1: /dev/korvant-no-such-parport"), std::string::npos) << messages[1];
  EXPECT_EQ(console::SerialPortBase(1), 0x3F8) << "the configured port keeps its address";
}

TEST_F(PortLines, ATtyWithoutModemLinesIsAbsent) {
  // The slave side of a pseudo-terminal opens like a real tty but has no modem lines, so the
  // failure comes after the open and needs its own message. It can be opened only after grantpt
  // and unlockpt.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  cp::PlatformSettings s;
  s.serial[0] = {DeviceKind::Device, ptsname(master)};
  Use(s);
  cp::PortWrite(kCom1, 0x01);
  EXPECT_EQ(cp::PortRead(kCom1), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("no modem-control lines"), std::string::npos) << messages[0];
  // The port layer lets go of the slave before the master is closed.
  cp::ApplySettings({});
  close(master);
}

// A second station started in the contest's directory takes the stored
// keying port: it must leave a port the first holds alone, before its
// lines are touched (a plain file stands for the device; without the lock
// its open would fail later, on the lines).
TEST_F(PortLines, APortAnotherProgramHoldsIsInUseAndLeftAlone) {
  const std::string path = (std::filesystem::temp_directory_path() / ("korvant-held-" + std::to_string(getpid()))).string();
  std::ofstream(path).put('x');
  // flock locks belong to the open file description, so this descriptor conflicts with the port
  // layer's own open even within one process and can play the other program.
  int holder = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  cp::PlatformSettings s;
  s.serial[0] = {DeviceKind::Device, path};
  s.parallel[0] = {DeviceKind::Device, path};
  Use(s);
  cp::PortWrite(kCom1, 0x03);
  EXPECT_EQ(cp::PortRead(kCom1), 0);
  cp::PortWrite(kLpt1, 0x00);
  EXPECT_EQ(cp::PortRead(kLpt1), 0);
  ASSERT_EQ(messages.size(), 2u);
  for (const std::string& m : messages)
    EXPECT_NE(m.find(path + ": in use by another program; the port is not used"), std::string::npos) << m;
  cp::ApplySettings({});
  close(holder);
  std::filesystem::remove(path);
}

// A port is opened by its first access, so LPT1's open line comes after COM1's changes. The
// repeated 0x03 adds no line, and 0x07 clears only bit 3, which is the key. Closing adds a release
// line for each port, COM1 first.
TEST_F(PortLines, TraceFileHasEveryChangeWithItsTime) {
  std::string path = TempPath("com1.trc");
  std::filesystem::remove(path);
  cp::PlatformSettings s;
  s.serial[0] = {DeviceKind::Trace, path};
  s.parallel[0] = {DeviceKind::Trace, path};  // both ports may share a file
  Use(s);
  cp::PortWrite(kCom1, 0x02);
  cp::PortWrite(kCom1, 0x03);
  cp::PortWrite(kCom1, 0x03);
  cp::PortWrite(kCom1, 0x00);
  cp::PortWrite(kLpt1, 0x07);
  cp::ApplySettings({});  // closing releases the lines
  auto lines = ReadLines(path);
  const std::vector<std::string> expected = {
      "COM1 reg=00 key=0 ptt=0 dtr=0 rts=0 open", "COM1 reg=02 key=0 ptt=1 dtr=0 rts=1",
      "COM1 reg=03 key=1 ptt=1 dtr=1 rts=1",      "COM1 reg=00 key=0 ptt=0 dtr=0 rts=0",
      "LPT1 reg=0F key=0 ptt=0 open",             "LPT1 reg=07 key=1 ptt=0",
      "COM1 reg=00 key=0 ptt=0 dtr=0 rts=0 release", "LPT1 reg=0F key=0 ptt=0 release",
  };
  ASSERT_EQ(lines.size(), expected.size());
  std::regex stamp(R"(^(\d+)\.(\d{3}) (.*)$)");
  double last = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, stamp)) << lines[i];
    EXPECT_EQ(m[3].str(), expected[i]);
    double ms = std::stod(m[1].str() + "." + m[2].str());
    // Equal stamps are allowed, as two changes can fall within the same thousandth.
    EXPECT_GE(ms, last);
    last = ms;
  }
  std::filesystem::remove(path);
}

TEST_F(PortLines, ReleaseFreesEveryOpenedPortAndFreezesTheLines) {
  cp::PlatformSettings s;
  s.serial[0] = {DeviceKind::Record, ""};
  s.serial[2] = {DeviceKind::Record, ""};  // never used: nothing to release
  s.parallel[1] = {DeviceKind::Record, ""};
  Use(s);
  // 0x0B is DTR, RTS and bit 3; the release clears the low two bits and leaves 0x08. At LPT2
  // (0x278 + 2), 0x04 has bits 1 and 3 cleared, so key and PTT are both on until the release
  // writes 0x0F.
  cp::PortWrite(kCom1, 0x0B);
  cp::PortWrite(0x27A, 0x04);
  cp::ClearRecordedLines();
  cp::ReleaseAllLines();
  cp::ReleaseAllLines();  // a second exit path adds nothing
  cp::PortWrite(kCom1, 0x03);  // a tick racing the exit
  auto events = cp::RecordedLines();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].port, "COM1");
  EXPECT_EQ(events[0].value, 0x08) << "only DTR and RTS are dropped";
  EXPECT_EQ(events[1].port, "LPT2");
  EXPECT_EQ(events[1].value, 0x0F);
  for (const auto& e : events) {
    EXPECT_TRUE(e.release);
    EXPECT_FALSE(e.key);
    EXPECT_FALSE(e.ptt);
  }
  Use(s);  // new settings lift the freeze
  cp::PortWrite(kCom1, 0x01);
  EXPECT_EQ(cp::RecordedLines().size(), 1u);
}

// A stop (SIGTSTP) may last for good: the lines go free as at an exit, and
// nothing keys while stopped. Continued, the keyer's changes are written
// again; after an exit's release they are not.
TEST_F(PortLines, AStopFreesTheLinesAndTheNextChangeDrivesThemAgain) {
  cp::PlatformSettings s;
  s.serial[0] = {DeviceKind::Record, ""};
  s.parallel[0] = {DeviceKind::Record, ""};
  Use(s);
  cp::PortWrite(kCom1, 0x03);  // key down, PTT on
  cp::PortWrite(kLpt1, 0x05);
  cp::ClearRecordedLines();
  cp::PauseLines();
  cp::PortWrite(kCom1, 0x02);  // a tick racing the stop
  auto events = cp::RecordedLines();
  // One release for each port; the write made during the pause leaves no event and is not replayed
  // later.
  ASSERT_EQ(events.size(), 2u);
  for (const auto& e : events) {
    EXPECT_TRUE(e.release) << e.port;
    EXPECT_FALSE(e.key) << e.port;
    EXPECT_FALSE(e.ptt) << e.port;
  }
  cp::ClearRecordedLines();
  cp::ResumeLines();
  cp::PortWrite(kCom1, 0x02);  // the element ends: key up, PTT stays
  cp::PortWrite(kCom1, 0x03);
  events = cp::RecordedLines();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].ptt);
  EXPECT_FALSE(events[0].key);
  EXPECT_TRUE(events[1].ptt);
  EXPECT_TRUE(events[1].key);
  // An exit while stopped stays an exit: continuing lifts no freeze.
  cp::ReleaseAllLines();
  cp::PauseLines();
  cp::ResumeLines();
  cp::ClearRecordedLines();
  cp::PortWrite(kCom1, 0x00);
  EXPECT_TRUE(cp::RecordedLines().empty());
}

// The exit paths run in a child process: the trace file, which outlives it,
// shows what the lines did.
struct ExitPath {
  const char* what;
  void (*end)();
};

// Runs in the child. Both ports are written so that both are open and active; a port never used
// would get no release line. end must not return, or the death test fails.
void KeyDownThen(const std::string& trace, void (*end)()) {
  cp::PlatformSettings s;
  s.serial[0] = {DeviceKind::Trace, trace};
  s.parallel[0] = {DeviceKind::Trace, trace};
  cp::ApplySettings(s);
  cp::PortWrite(kCom1, 0x03);  // key down, PTT on
  cp::PortWrite(kLpt1, 0x05);
  end();
}

// The release lines must be the final two, COM1 before LPT1, so a write that reached the file
// after the release would fail the check. find is used because each line begins with its time.
void ExpectReleasedLast(const std::string& trace) {
  auto lines = ReadLines(trace);
  ASSERT_GE(lines.size(), 2u);
  std::string com = lines[lines.size() - 2], lpt = lines.back();
  EXPECT_NE(com.find("COM1 reg=00 key=0 ptt=0 dtr=0 rts=0 release"), std::string::npos) << com;
  EXPECT_NE(lpt.find("LPT1 reg=0F key=0 ptt=0 release"), std::string::npos) << lpt;
}

using PortLinesDeathTest = PortsFixture;

TEST_F(PortLinesDeathTest, AFatalErrorReleasesTheLines) {
  std::string trace = DeathTracePath("fatal.trc");
  // The rerun child passes here as well, but before its first write, so nothing it traces is lost.
  std::filesystem::remove(trace);
  EXPECT_EXIT(KeyDownThen(trace, [] { cp::Fatal("disk full"); }), testing::ExitedWithCode(1), "disk full");
  ExpectReleasedLast(trace);
  std::filesystem::remove(trace);
  // Otherwise the next death test in this process would take this path for one inherited from a
  // parent.
  unsetenv("KORVANT_TEST_TRACE");
}

TEST_F(PortLinesDeathTest, SigtermReleasesTheLines) {
  std::string trace = DeathTracePath("term.trc");
  std::filesystem::remove(trace);
  // The child must die of the signal itself: releasing the lines and then calling exit would not
  // satisfy KilledBySignal.
  EXPECT_EXIT(KeyDownThen(trace,
                          [] {
                            kill(getpid(), SIGTERM);
                            // Keeps the child from returning before the signal has ended it.
                            for (;;) pause();
                          }),
              testing::KilledBySignal(SIGTERM), "");
  ExpectReleasedLast(trace);
  std::filesystem::remove(trace);
  unsetenv("KORVANT_TEST_TRACE");
}

TEST_F(PortLinesDeathTest, ACrashReleasesTheLines) {
  std::string trace = DeathTracePath("crash.trc");
  std::filesystem::remove(trace);
  EXPECT_EXIT(KeyDownThen(trace, [] { raise(SIGSEGV); }), testing::KilledBySignal(SIGSEGV), "");
  ExpectReleasedLast(trace);
  std::filesystem::remove(trace);
  unsetenv("KORVANT_TEST_TRACE");
}

TEST_F(PortLinesDeathTest, ANormalExitReleasesTheLines) {
  std::string trace = DeathTracePath("exit.trc");
  std::filesystem::remove(trace);
  // std::exit runs exit handlers and static destructors but does not unwind the stack, so the
  // release cannot depend on a local object's destructor.
  EXPECT_EXIT(KeyDownThen(trace, [] { std::exit(0); }), testing::ExitedWithCode(0), "");
  ExpectReleasedLast(trace);
  std::filesystem::remove(trace);
  unsetenv("KORVANT_TEST_TRACE");
}

}  // namespace
