#include "console/platform/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/scratch_dir.h"

namespace cp = console::platform;
using cp::DeviceKind;
using cp::SoundKind;

namespace {

// A tree that stands for / with some device nodes, some files of the same
// names that are no devices, and serial lines with and without a UART.
TEST(DeviceSettings, DetectionListsOnlyWhatExists) {
  testsupport::ScratchDir root;
  namespace fs = std::filesystem;
  for (const char* dir : {"dev/usb", "sys/class/tty/ttyS0", "sys/class/tty/ttyS1", "sys/class/tty/ttyS3"})
    fs::create_directories(dir);
  auto device = [](const char* path) { return mknod(path, S_IFCHR | 0600, makedev(1, 3)) == 0; };
  if (!device("dev/ttyS0")) GTEST_SKIP() << "no right to make device nodes here";
  for (const char* path : {"dev/ttyS1", "dev/ttyS3", "dev/ttyUSB0", "dev/ttyACM2", "dev/parport1", "dev/lp0",
                           "dev/usb/lp0"})
    ASSERT_TRUE(device(path)) << path;
  std::ofstream("dev/ttyUSB1") << "a file, not a device";
  std::ofstream("sys/class/tty/ttyS0/type") << "4\n";  // a 16550A
  std::ofstream("sys/class/tty/ttyS1/type") << "0\n";  // a line without a UART
  std::ofstream("sys/class/tty/ttyS3/type") << "4\n";

  const std::string r = fs::current_path().string();
  cp::PlatformSettings s = cp::DetectSettingsUnder(r);
  EXPECT_FALSE(s.fromFile);
  const std::vector<std::string> serial{r + "/dev/ttyS0", r + "/dev/ttyS3", r + "/dev/ttyUSB0", r + "/dev/ttyACM2"};
  for (size_t i = 0; i < s.serial.size(); ++i) {
    SCOPED_TRACE("COM" + std::to_string(i + 1));
    EXPECT_EQ(s.serial[i].kind, DeviceKind::Device);
    EXPECT_EQ(s.serial[i].path, serial[i]);
  }
  EXPECT_EQ(s.parallel[0].kind, DeviceKind::Device);
  EXPECT_EQ(s.parallel[0].path, r + "/dev/parport1");  // packed from LPT1
  for (size_t i = 1; i < s.parallel.size(); ++i) EXPECT_EQ(s.parallel[i].kind, DeviceKind::Absent) << i;
  EXPECT_EQ(s.printer[0].path, r + "/dev/lp0");
  EXPECT_EQ(s.printer[1].path, r + "/dev/usb/lp0");
  EXPECT_EQ(s.sound.kind, SoundKind::Alsa);
}

}  // namespace
