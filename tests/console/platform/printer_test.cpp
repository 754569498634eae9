/*
 * Checks how raw Linux printer status becomes the PC's status byte, and how printers chosen in the
 * settings behave when they are printed to by number or by device name. Each printer test installs
 * its settings through the fixture's Use, sends bytes with PrintByte or through an opened handle,
 * and then looks at what arrived in the recording, the file or a scripted lp command. Both ways of
 * printing feed one stream per printer, so their order matters. The settings are shared by the
 * whole process, which is why the fixture puts the defaults back after each test.
 */
#include "console/platform/printer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "console/platform/settings.h"

namespace cp = console::platform;
using cp::DeviceKind;

namespace {

// Binary mode keeps CR, LF and NUL as they were written. A file that cannot be opened gives an
// empty string, so a missing file shows up as a failed comparison.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PrinterStatus, LpStatusRegisterMapsAsThePcServiceDoes) {
  struct Case {
    int raw;  // LPGETSTATUS of /dev/lp*
    uint8_t pc;
    const char* what;
  };
  // The expected bytes follow (raw & 0xF8) ^ 0x48: 0xD8 gives 0x90, and 0xDF loses its low three
  // bits first and gives the same. The failed ioctl, -1, is a case of its own and must not go
  // through that sum.
  const Case cases[] = {
      {0xD8, 0x90, "ready: not busy, acknowledge idle, selected, no error"},
      {0xDF, 0x90, "the three unused bits do not count"},
      {0x58, 0x10, "busy"},
      {0xF8, 0xB0, "paper out"},
      {0xC8, 0x80, "off line: not selected"},
      {0xD0, 0x98, "error line active"},
      {0x98, 0xD0, "acknowledge pulse"},
      {0x00, 0x48, "nothing connected"},
      {-1, 0x09, "ioctl failed: time-out and error"},
  };
  for (const Case& c : cases) EXPECT_EQ(cp::StatusFromLp(c.raw), c.pc) << c.what;
}

TEST(PrinterStatus, UsbPortStatusHasNoBusyBit) {
  struct Case {
    int raw;  // LPGETSTATUS of /dev/usb/lp*
    uint8_t pc;
    const char* what;
  };
  // Only bits 0x38 of the raw value count here, and the missing busy bit is taken as "not busy".
  // The rows follow ((raw & 0x38) ^ 0x08) | 0x80: 0x38 becomes 0x30 and then 0xB0, 0x00 becomes
  // 0x08 and then 0x88.
  const Case cases[] = {
      {0x18, 0x90, "selected, no error: ready"},
      {0x38, 0xB0, "paper empty"},
      {0x08, 0x80, "not selected"},
      {0x10, 0x98, "error"},
      {0x00, 0x88, "nothing set"},
      {-1, 0x09, "ioctl failed"},
  };
  for (const Case& c : cases) EXPECT_EQ(cp::StatusFromUsbLp(c.raw), c.pc) << c.what;
}

struct PrinterFixture : testing::Test {
  void SetUp() override {
    // Process id and test name keep test programs that run side by side out of each other's files.
    dir = std::filesystem::path(testing::TempDir()) /
          ("korvant-printer-" + std::to_string(getpid()) + "-" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // The settings go back first, so that no configured printer still points into the directory
    // when it is removed.
    cp::ApplySettings({});
    std::filesystem::remove_all(dir);
  }
  static void Use(DeviceKind kind1, const std::string& path1, DeviceKind kind2 = DeviceKind::Absent,
                  const std::string& path2 = "") {
    cp::PlatformSettings s;
    s.printer[0] = {kind1, path1};
    s.printer[1] = {kind2, path2};
    cp::ApplySettings(s);
    // Recordings outlive a change of settings unless they are cleared, and a test that compares
    // the whole recording would otherwise see bytes of an earlier one.
    cp::ClearRecordedPrinters();
  }
  std::filesystem::path dir;
};

using Printers = PrinterFixture;

TEST_F(Printers, BytesByNumberAndByNameArriveUnchanged) {
  Use(DeviceKind::Record, "", DeviceKind::Record, "");
  // Printer numbers count from 0, so number 1 is the same printer as the name "lpt2:" below. The
  // name is taken in lower case and with its colon.
  for (uint8_t b : {uint8_t{0x1B}, uint8_t{0x40}, uint8_t{0x0F}}) EXPECT_EQ(cp::PrintByte(1, b), 0x90);
  int h = cp::OpenPrinterDevice("lpt2:");
  ASSERT_GE(h, 0);
  // The length is given because the text holds a NUL, at which a plain literal would end. The 9
  // bytes run up to and including that NUL; the X lies beyond them and is not sent.
  EXPECT_TRUE(cp::WritePrinterDevice(h, std::string("CQ\r\nDE\n\x1a\0X", 9)));
  EXPECT_EQ(cp::ClosePrinterDevice(h), 0);
  // The 3 bytes sent by number come before the 9 sent by name, 12 in all. The literal is split
  // after \x0f because the C that follows is a hex digit too and would be read as part of the
  // escape.
  EXPECT_EQ(cp::RecordedPrinterBytes(1), std::string("\x1b@\x0f" "CQ\r\nDE\n\x1a\0X", 12));
  EXPECT_EQ(cp::RecordedPrinterBytes(0), "");
}

TEST_F(Printers, StatusFollowsTheRecordingAndAbsentPrintersAreNotReady) {
  Use(DeviceKind::Record, "");
  cp::SetRecordedPrinterStatus(0, 0x10);
  EXPECT_EQ(cp::PrinterStatus(0), 0x10);
  // PrintByte answers with the printer's status, so a caller learns of a busy printer from the
  // same call.
  EXPECT_EQ(cp::PrintByte(0, 'A'), 0x10);
  EXPECT_EQ(cp::PrinterStatus(1), 0x09) << "LPT2 not configured";
  EXPECT_EQ(cp::PrinterStatus(2), 0x09) << "no third printer";
  EXPECT_EQ(cp::PrintByte(-1, 'A'), 0x09);
  // A printer that is not configured cannot be opened by name. The next two names fail although
  // LPT1 is set up: PRN is no alias for it, and LPT lacks its number.
  EXPECT_EQ(cp::OpenPrinterDevice("LPT2"), -1);
  EXPECT_EQ(cp::OpenPrinterDevice("PRN"), -1);
  EXPECT_EQ(cp::OpenPrinterDevice("LPT"), -1);
}

TEST_F(Printers, AFilePrinterAppendsWhatItGets) {
  auto file = dir / "LABELS.PRN";
  { std::ofstream(file, std::ios::binary) << "old\r\n"; }
  Use(DeviceKind::File, file.string());
  EXPECT_EQ(cp::PrinterStatus(0), 0x90);
  // One byte by number, then a line through a handle: the file must show them in this order after
  // its old content.
  cp::PrintByte(0, 0x1B);
  int h = cp::OpenPrinterDevice("LPT1");
  ASSERT_GE(h, 0);
  EXPECT_TRUE(cp::WritePrinterDevice(h, "QSL\r\n"));
  EXPECT_EQ(cp::ClosePrinterDevice(h), 0);
  EXPECT_EQ(Slurp(file), "old\r\n\x1bQSL\r\n");
  // A device path that turns out to be a plain file is printed to as a file.
  Use(DeviceKind::Device, file.string());
  // This byte is looked for in the file at once, without a handle being opened or closed.
  cp::PrintByte(0, '!');
  EXPECT_EQ(Slurp(file), "old\r\n\x1bQSL\r\n!");
}

TEST_F(Printers, AFileThatCannotBeWrittenIsNotReady) {
  // File permissions do not hold root back, so a read-only file would be writable in a test run as
  // root.
  if (geteuid() == 0) {
    // root writes anywhere; a missing directory still cannot be written.
    Use(DeviceKind::File, (dir / "no-such-dir" / "X.PRN").string());
  } else {
    auto file = dir / "RO.PRN";
    { std::ofstream(file) << ""; }
    chmod(file.c_str(), 0444);
    Use(DeviceKind::File, file.string());
  }
  // Only "ready" is ruled out; the test leaves open which error bits are reported.
  EXPECT_NE(cp::PrinterStatus(0), 0x90);
  EXPECT_NE(cp::PrintByte(0, 'x'), 0x90);
}

// A stand-in for CUPS: lp keeps its arguments and its input, lpstat knows
// one queue.
void WriteScript(const std::filesystem::path& p, const std::string& body) {
  { std::ofstream(p) << "#!/bin/sh\n" << body; }
  chmod(p.c_str(), 0755);
}

TEST_F(Printers, ACupsQueueGetsOneRawJobWithoutAShell) {
  auto bin = dir / "bin";
  std::filesystem::create_directories(bin);
  // The false lp writes each argument followed by a bar, so that the limits between arguments stay
  // visible, and copies its standard input to the job file.
  WriteScript(bin / "lp", "printf '%s|' \"$@\" > \"" + (dir / "args").string() + "\"\ncat > \"" +
                              (dir / "job").string() + "\"\n");
  // The queue name is expected as the second argument of lpstat. Any name other than these two
  // ends with exit code 1, which stands for an unknown queue.
  WriteScript(bin / "lpstat",
              "[ \"$2\" = Label ] && { echo 'printer Label is idle.  enabled since x'; exit 0; }\n"
              "[ \"$2\" = Paused ] && { echo 'printer Paused disabled since x -'; exit 0; }\n"
              "exit 1\n");
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  // The scripts come first in PATH and hide installed commands of the same name, while sh and cat
  // are still found behind them.
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

  Use(DeviceKind::Cups, "Label", DeviceKind::Cups, "Nowhere");
  EXPECT_EQ(cp::PrinterStatus(0), 0x90);
  EXPECT_EQ(cp::PrinterStatus(1), 0x09) << "unknown queue";
  for (uint8_t b : {uint8_t{0x1B}, uint8_t{0x40}, uint8_t{0x12}}) cp::PrintByte(0, b);
  int h = cp::OpenPrinterDevice("LPT1");
  ASSERT_GE(h, 0);
  // A shell would replace $(reboot) and the backquoted x. The job file below must hold both letter
  // for letter.
  EXPECT_TRUE(cp::WritePrinterDevice(h, "To radio $(reboot) `x`\r\n"));
  EXPECT_FALSE(std::filesystem::exists(dir / "job")) << "the job goes when the device is closed";
  EXPECT_EQ(cp::ClosePrinterDevice(h), 0);
  // The three bytes printed by number were held back and open the same job, ahead of the text
  // written through the handle.
  EXPECT_EQ(Slurp(dir / "job"), "\x1b@\x12To radio $(reboot) `x`\r\n");
  // "KORVANT LPT1" stands between two bars as one argument although it holds a space.
  EXPECT_EQ(Slurp(dir / "args"), "-d|Label|-o|raw|-s|-t|KORVANT LPT1|");

  // With the old job gone, a job file that exists after the close can only come from a new run of
  // lp.
  std::filesystem::remove(dir / "job");
  h = cp::OpenPrinterDevice("LPT1");  // opened and closed only to try it
  EXPECT_EQ(cp::ClosePrinterDevice(h), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "job")) << "no empty job";

  Use(DeviceKind::Cups, "Paused");
  EXPECT_EQ(cp::PrinterStatus(0), 0x08) << "a disabled queue is off line";
  Use(DeviceKind::Cups, "Nowhere");
  h = cp::OpenPrinterDevice("LPT1");
  // Opening succeeds even for an unknown queue; the failure shows only when the job is handed over
  // at the close.
  ASSERT_GE(h, 0);
  cp::WritePrinterDevice(h, "x");
  // This lp reads its input to the end before it fails, so the error comes from the exit code and
  // not from a broken pipe.
  WriteScript(bin / "lp", "cat >/dev/null; exit 1\n");
  EXPECT_NE(cp::ClosePrinterDevice(h), 0) << "a refused job is an error";
  setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
