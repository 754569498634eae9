#include "console/platform/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <utility>

#include "console/platform/backend.h"

namespace console::platform {

PlatformSettings settings;

// Defined by the device modules: drop what was opened under the old settings.
void ResetPortDevices();
void ResetPrinterDevices();
void ResetSoundDevice();

namespace {

struct SettingsState {
  std::atomic<bool> loaded{false};  // read without the lock on every port access
  std::mutex lock;      // the message list and the loaded flag
  std::mutex loadLock;  // one load at a time
  std::vector<std::string> pending;  // messages kept for TakeDeviceMessages
  std::atomic<DeviceMessageHook> hook{nullptr};  // null: the default behaviour
  std::atomic<SettingsReader> reader{nullptr};   // null: detect
};
SettingsState state;

// Numbered device nodes of one family that exist, in numeric order.
std::vector<std::string> NumberedDevices(const std::string& stem, int max) {
  std::vector<std::string> found;
  for (int i = 0; i < max; ++i) {
    std::string path = stem + std::to_string(i);
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) found.push_back(path);
  }
  return found;
}

// A /dev/ttyS node is listed for every possible 8250 line; only those with a
// UART behind them (type != 0) are ports. The type is read from sysfs
// because opening the device would raise DTR and RTS on it.
bool IsRealUart(const std::string& root, int index) {
  std::ifstream type(root + "/sys/class/tty/ttyS" + std::to_string(index) + "/type");
  int value = 0;
  return type >> value && value != 0;
}

void DefaultHook(std::string_view text) {
  if (ActiveBackend().unbound) {
    std::string line = "korvant: " + std::string(text) + "\n";
    ssize_t ignored = write(2, line.data(), line.size());
    (void)ignored;
    return;
  }
  std::lock_guard guard(state.lock);
  if (state.pending.size() < 32) state.pending.emplace_back(text);
}

}  // namespace

PlatformSettings DetectSettings() { return DetectSettingsUnder(""); }

PlatformSettings DetectSettingsUnder(const std::string& root) {
  PlatformSettings s;
  std::vector<std::string> serial;
  for (int i = 0; i < 32; ++i) {
    std::string path = root + "/dev/ttyS" + std::to_string(i);
    if (access(path.c_str(), F_OK) == 0 && IsRealUart(root, i)) serial.push_back(path);
  }
  for (const char* stem : {"/dev/ttyUSB", "/dev/ttyACM"})
    for (auto& path : NumberedDevices(root + stem, 16)) serial.push_back(path);
  for (size_t i = 0; i < serial.size() && i < s.serial.size(); ++i) s.serial[i] = {DeviceKind::Device, serial[i]};

  auto parallel = NumberedDevices(root + "/dev/parport", kMaxParallelPorts);
  for (size_t i = 0; i < parallel.size(); ++i) s.parallel[i] = {DeviceKind::Device, parallel[i]};

  auto printers = NumberedDevices(root + "/dev/lp", kMaxPrinters);
  for (auto& path : NumberedDevices(root + "/dev/usb/lp", kMaxPrinters)) printers.push_back(path);
  for (size_t i = 0; i < printers.size() && i < s.printer.size(); ++i) s.printer[i] = {DeviceKind::Device, printers[i]};

  s.sound = {SoundKind::Alsa, "default"};
  return s;
}

PlatformSettings RecordingSettings(int serialPorts, int parallelPorts) {
  PlatformSettings s;
  for (int i = 0; i < serialPorts && i < kMaxSerialPorts; ++i) s.serial[i].kind = DeviceKind::Record;
  for (int i = 0; i < parallelPorts && i < kMaxParallelPorts; ++i) s.parallel[i].kind = DeviceKind::Record;
  for (int i = 0; i < parallelPorts && i < kMaxPrinters; ++i) s.printer[i].kind = DeviceKind::Record;
  s.sound.kind = SoundKind::Record;
  return s;
}

void LoadSettings() {
  if (state.loaded.load(std::memory_order_acquire)) return;
  std::lock_guard load(state.loadLock);
  if (state.loaded.load()) return;
  std::vector<std::string> problems;
  SettingsReader reader = state.reader.load();
  PlatformSettings s = reader ? reader(problems) : DetectSettings();
  ApplySettings(s);
  for (auto& p : problems) ReportDeviceProblem(p);
}

void ReloadSettings() {
  {
    std::lock_guard guard(state.lock);
    state.loaded = false;
  }
  LoadSettings();
}

void ApplySettings(const PlatformSettings& s) {
  ResetPortDevices();
  ResetPrinterDevices();
  ResetSoundDevice();
  std::lock_guard guard(state.lock);
  settings = s;
  state.loaded = true;
}

void SetSettingsReader(SettingsReader reader) { state.reader.store(reader); }

void SetDeviceMessageHook(DeviceMessageHook hook) { state.hook.store(hook); }

void ReportDeviceProblem(std::string_view text) {
  if (DeviceMessageHook hook = state.hook.load())
    hook(text);
  else
    DefaultHook(text);
}

std::vector<std::string> TakeDeviceMessages() {
  std::lock_guard guard(state.lock);
  return std::exchange(state.pending, {});
}

}  // namespace console::platform
