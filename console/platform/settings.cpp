/*
 * Builds the record of devices in effect, either from the text of the settings file or from the
 * device nodes the machine has, and puts it in place. LoadSettings does this once: ParseSettings
 * cuts the text into keys and values and ApplyLine hands each to the parser for its kind, while
 * DetectSettings stands in when the text cannot be had. ApplySettings then resets the device
 * modules, copies the record into the global settings and sets the loaded flag. A line that cannot
 * be used is skipped with a message, and the messages go out through ReportDeviceProblem after the
 * settings are in place.
 */
#include "console/platform/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <mutex>
#include <optional>
#include <utility>

#include "console/platform/backend.h"
#include "console/platform/files.h"

namespace console::platform {

PlatformSettings settings;

// Defined by the device modules: drop what was opened under the old settings.
void ResetPortDevices();
void ResetPrinterDevices();
void ResetSoundDevice();

namespace {

// There are two locks because a load holds loadLock from start to end while ApplySettings and
// DefaultHook take lock inside it; with a single std::mutex the thread would block on itself. The
// order is loadLock first, then lock.
struct SettingsState {
  std::atomic<bool> loaded{false};  // read without the lock on every port access
  std::mutex lock;      // the message list and the loaded flag
  std::mutex loadLock;  // one load at a time
  std::vector<std::string> pending;  // messages kept for TakeDeviceMessages
  std::atomic<DeviceMessageHook> hook{nullptr};  // null: the default behaviour
};
SettingsState state;

// The casts to unsigned char matter: std::isspace is undefined for the negative values that bytes
// above 127 may have as char. Text of blanks alone gives an empty string.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "off", "none" or empty: absent. Returns nullopt for a value that names
// nothing this key accepts.
std::optional<PortSetting> ParsePortValue(const std::string& value) {
  // Only the keywords are matched in lower case. The path is cut from value itself, since file
  // names are case-sensitive; both strings have the same length, so offsets agree.
  std::string lower = Lower(value);
  if (lower.empty() || lower == "off" || lower == "none") return PortSetting{};
  if (lower.rfind("trace:", 0) == 0) {
    // "trace:" is 6 characters long, so this size means that no file name follows.
    if (value.size() == 6) return std::nullopt;
    return PortSetting{DeviceKind::Trace, value.substr(6)};
  }
  // There is a first character to look at, as an empty value has returned above.
  if (value[0] != '/') return std::nullopt;
  return PortSetting{DeviceKind::Device, value};
}

std::optional<PortSetting> ParsePrinterValue(const std::string& value) {
  std::string lower = Lower(value);
  if (lower.empty() || lower == "off" || lower == "none") return PortSetting{};
  if (lower.rfind("cups:", 0) == 0 || lower.rfind("file:", 0) == 0) {
    // Both prefixes are 5 characters long, so one size check and one substr serve both, and the
    // first letter tells them apart.
    if (value.size() == 5) return std::nullopt;
    DeviceKind kind = lower[0] == 'c' ? DeviceKind::Cups : DeviceKind::File;
    // A queue name goes to lp as an argument: one that could read as an
    // option or is no CUPS name at all is refused here.
    if (kind == DeviceKind::Cups) {
      std::string queue = value.substr(5);
      if (queue[0] == '-') return std::nullopt;
      for (char c : queue)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.' && c != '@')
          return std::nullopt;
    }
    return PortSetting{kind, value.substr(5)};
  }
  if (value[0] != '/') return std::nullopt;
  return PortSetting{DeviceKind::Device, value};
}

// Unlike the port parsers this refuses an empty value. "alsa:" or "wav:" with nothing behind it
// fails its size check and falls through to the refusal at the end.
std::optional<SoundSetting> ParseSoundValue(const std::string& value) {
  std::string lower = Lower(value);
  if (lower == "off" || lower == "none") return SoundSetting{};
  if (lower == "alsa") return SoundSetting{SoundKind::Alsa, "default"};
  if (lower.rfind("alsa:", 0) == 0 && value.size() > 5) return SoundSetting{SoundKind::Alsa, value.substr(5)};
  if (lower.rfind("wav:", 0) == 0 && value.size() > 4) return SoundSetting{SoundKind::Wav, value.substr(4)};
  return std::nullopt;
}

std::optional<bool> ParseYesNo(const std::string& value) {
  std::string lower = Lower(value);
  if (lower == "yes" || lower == "on" || lower == "1" || lower == "true") return true;
  if (lower == "no" || lower == "off" || lower == "0" || lower == "false") return false;
  return std::nullopt;
}

// "COM3" -> 3 when the key is <prefix><digit> within 1..max.
int PortNumber(const std::string& key, std::string_view prefix, int max) {
  // The result 0 means "not such a key", so callers can test it directly. With the prefix COM and
  // a maximum of 4, "COM3" gives 3, while "COM5" is out of range and "COM10" is one character too
  // long.
  if (key.size() != prefix.size() + 1 || key.compare(0, prefix.size(), prefix) != 0) return 0;
  int n = key.back() - '0';
  return n >= 1 && n <= max ? n : 0;
}

// The whole text must be a number: "12x" is refused because from_chars stops before the x, and an
// overflow comes back as an error. A minus sign is accepted, so callers check the range. After a
// refusal out may still have changed ("12x" leaves 12 in it).
bool ReadInt(std::string_view text, int& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The ROTATOR and RADIO values: "hamlib:MODEL:DEVICE[:SPEED]",
// "<daemon>:HOST[:PORT]" (daemon rotctld or rigctld) or off.
std::optional<DeviceLinkSetting> ParseDeviceLink(std::string_view value, std::string_view daemon) {
  // Example: "hamlib:1:/dev/ttyS0:9600" is cut at the first colon after the prefix into model 1
  // and "/dev/ttyS0:9600"; the digits behind the last colon become the speed 9600, and
  // "/dev/ttyS0" remains as the path.
  std::string lower = Lower(std::string(value));
  if (lower.empty() || lower == "off" || lower == "none") return DeviceLinkSetting{};
  DeviceLinkSetting s;
  if (lower.rfind("hamlib:", 0) == 0) {
    std::string_view rest = value.substr(7);
    size_t colon = rest.find(':');
    if (colon == std::string_view::npos || !ReadInt(rest.substr(0, colon), s.model) || s.model <= 0)
      return std::nullopt;
    std::string_view device = rest.substr(colon + 1);
    // A device path may hold colons itself (/dev/serial/by-path/...): only
    // a number behind the last one is a speed.
    if (size_t last = device.rfind(':'); last != std::string_view::npos && AllDigits(device.substr(last + 1))) {
      if (!ReadInt(device.substr(last + 1), s.speed) || s.speed <= 0) return std::nullopt;
      device = device.substr(0, last);
    }
    if (device.empty() || device[0] != '/') return std::nullopt;
    s.kind = LinkKind::Hamlib;
    s.path = std::string(device);
    return s;
  }
  std::string prefix = std::string(daemon) + ":";
  if (lower.rfind(prefix, 0) != 0) return std::nullopt;
  std::string_view rest = value.substr(prefix.size());
  // This default stands when the value has no colon behind the host; otherwise ReadInt overwrites
  // it.
  int port = daemon == "rotctld" ? kRotctldPort : kRigctldPort;
  std::string_view host = rest;
  if (size_t colon = rest.find(':'); colon != std::string_view::npos) {
    host = rest.substr(0, colon);
    // AllDigits comes first because ReadInt alone would take a sign. The first colon ends the
    // host, so a host that itself contains colons is refused here.
    if (!AllDigits(rest.substr(colon + 1)) || !ReadInt(rest.substr(colon + 1), port) || port < 1 || port > 65535)
      return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  for (char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return std::nullopt;
  s.kind = LinkKind::Daemon;
  s.model = daemon == "rotctld" ? kRotctldModel : kRigctldModel;
  // The port is written out even when it was the default, so a daemon's path has the form
  // host:port in either case.
  s.path = std::string(host) + ":" + std::to_string(port);
  return s;
}

// The words are gathered in two locals and stored only when every one is known, so a refused value
// leaves out as it was. An empty word is unknown too, which refuses an empty value and "band,".
bool ParseRadioFollow(std::string_view value, RadioSetting& out) {
  std::string lower = Lower(std::string(value));
  bool band = false, mode = false;
  if (lower != "off" && lower != "none") {
    size_t pos = 0;
    for (;;) {
      size_t comma = lower.find(',', pos);
      std::string word = lower.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
      // For a word of blanks alone find_first_not_of gives npos and the erase empties it; the next
      // find then gives npos as well, and npos + 1 wraps to 0, a valid position in the empty
      // string.
      word.erase(0, word.find_first_not_of(" \t"));
      word.erase(word.find_last_not_of(" \t") + 1);
      if (word == "band")
        band = true;
      else if (word == "mode")
        mode = true;
      else
        return false;
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
  }
  out.followBand = band;
  out.followMode = mode;
  return true;
}

// ROTATOR, RADIO, RADIO.FOLLOW and RADIO.OFFSET.<band>.
std::optional<std::string> ApplyRadioLine(const std::string& head, const std::string& tail, const std::string& key,
                                          const std::string& value, PlatformSettings& out) {
  if (head == "ROTATOR" && tail.empty()) {
    auto link = ParseDeviceLink(value, "rotctld");
    if (!link) return "ROTATOR takes hamlib:MODEL:DEVICE[:SPEED], rotctld:HOST[:PORT] or off, not \"" + value + "\"";
    out.rotator = *link;
    return std::nullopt;
  }
  if (tail.empty()) {
    auto link = ParseDeviceLink(value, "rigctld");
    if (!link) return "RADIO takes hamlib:MODEL:DEVICE[:SPEED], rigctld:HOST[:PORT] or off, not \"" + value + "\"";
    // Only the link part of the radio record is assigned, so what RadioSetting adds to it keeps
    // the values that other lines gave.
    static_cast<DeviceLinkSetting&>(out.radio) = *link;
    return std::nullopt;
  }
  if (tail == "FOLLOW") {
    if (!ParseRadioFollow(value, out.radio))
      return "RADIO.FOLLOW takes band, mode, band,mode or off, not \"" + value + "\"";
    return std::nullopt;
  }
  if (tail.rfind("OFFSET.", 0) == 0) {
    int band = RadioBandOfName(tail.substr(7));
    if (band < 0) return "no band " + tail.substr(7) + " for " + key + " (50, 144, 432, 1G2, 2G3, 3G4, 5G6, 10G)";
    double mhz = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), mhz);
    // from_chars also reads "inf" and "nan" as doubles, hence the isfinite test. A negative offset
    // passes.
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || !std::isfinite(mhz))
      return key + " takes the offset in MHz, not \"" + value + "\"";
    out.radio.offsetMhz[static_cast<size_t>(band)] = mhz;
    return std::nullopt;
  }
  return "unknown setting " + key;
}

// Applies one "KEY = value" line; an error text when it cannot.
std::optional<std::string> ApplyLine(const std::string& key, const std::string& value, PlatformSettings& out) {
  // The key is split at its first dot only: "RADIO.OFFSET.144" gives the head RADIO and the tail
  // OFFSET.144, which ApplyRadioLine takes apart further.
  std::string head = key, tail;
  if (size_t dot = key.find('.'); dot != std::string::npos) {
    head = key.substr(0, dot);
    tail = key.substr(dot + 1);
  }
  if (tail.empty() && head == "SOUND") {
    auto s = ParseSoundValue(value);
    if (!s) return "SOUND takes alsa, alsa:DEVICE, wav:FILE or off, not \"" + value + "\"";
    out.sound = *s;
    return std::nullopt;
  }
  if (head == "ROTATOR" || head == "RADIO") return ApplyRadioLine(head, tail, key, value, out);
  if (head == "NETWORK" || key == "STATION") return std::nullopt;  // the network engine's (netsettings.h)
  if (int n = PortNumber(head, "COM", kMaxSerialPorts)) {
    PortSetting& port = out.serial[n - 1];
    if (tail == "SWAP") {
      auto yes = ParseYesNo(value);
      if (!yes) return key + " takes yes or no, not \"" + value + "\"";
      port.swapKeyPtt = *yes;
      return std::nullopt;
    }
    if (!tail.empty()) return "unknown setting " + key;
    auto p = ParsePortValue(value);
    if (!p) return key + " takes a device path, trace:FILE or off, not \"" + value + "\"";
    // The parsed value is a fresh record with the swap off. Carrying the flag over lets COM1.SWAP
    // stand before or after COM1 in the file.
    p->swapKeyPtt = port.swapKeyPtt;
    port = *p;
    return std::nullopt;
  }
  if (int n = PortNumber(head, "LPT", kMaxParallelPorts)) {
    if (tail == "PRINTER") {
      // n can reach 4 here while the printer array has 2 entries, so this check also guards the
      // index below.
      if (n > kMaxPrinters) return "only LPT1 and LPT2 have a printer";
      auto p = ParsePrinterValue(value);
      if (!p) return key + " takes a device path, file:NAME, cups:QUEUE or off, not \"" + value + "\"";
      out.printer[n - 1] = *p;
      return std::nullopt;
    }
    if (!tail.empty()) return "unknown setting " + key;
    auto p = ParsePortValue(value);
    if (!p) return key + " takes a device path, trace:FILE or off, not \"" + value + "\"";
    out.parallel[n - 1] = *p;
    return std::nullopt;
  }
  return "unknown setting " + key;
}

// Numbered device nodes of one family that exist, in numeric order.
std::vector<std::string> NumberedDevices(const std::string& stem, int max) {
  // Gaps in the numbering are passed over: with nodes 0 and 2 present both are found. Only
  // character devices count, and max limits the numbers tried and so the length of the result.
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
  // A missing type file or one without a number makes the read fail, and the line then counts as
  // not real.
  std::ifstream type(root + "/sys/class/tty/ttyS" + std::to_string(index) + "/type");
  int value = 0;
  return type >> value && value != 0;
}

// Without a display the text goes straight to stderr; with one it is queued under the lock, since
// timer ticks may report too. The queue keeps the first 32 messages and drops later ones until
// TakeDeviceMessages empties it.
void DefaultHook(std::string_view text) {
  if (std::string_view(ActiveBackend().name) == "unbound") {
    std::string line = "korvant: " + std::string(text) + "\n";
    ssize_t ignored = write(2, line.data(), line.size());
    (void)ignored;
    return;
  }
  std::lock_guard guard(state.lock);
  if (state.pending.size() < 32) state.pending.emplace_back(text);
}

}  // namespace

// Gives the index of the first band with that name, or -1. The argument is put in upper case, so
// the table's names must be in upper case to match. Empty table names are skipped, or an empty
// argument would match them.
int RadioBandOfName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (int i = 0; i < kRadioBandCount; ++i)
    for (std::string_view n : kRadioBands[static_cast<size_t>(i)].names)
      if (!n.empty() && n == upper) return i;
  return -1;
}

// out is not cleared first: keys that the text does not name keep their values, and of two lines
// for the same key the later one wins.
std::vector<std::string> ParseSettings(std::string_view text, PlatformSettings& out) {
  std::vector<std::string> problems;
  int lineNumber = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    // Blank and comment lines are counted as well, so the number in a message is that of the line
    // in the file.
    ++lineNumber;
    // A # starts a comment anywhere in the line, even inside a value, so no path or name can
    // contain one.
    if (size_t hash = raw.find('#'); hash != std::string_view::npos) raw = raw.substr(0, hash);
    std::string line = Trim(raw);
    if (line.empty()) continue;
    std::string where = std::string(kSettingsFile) + " line " + std::to_string(lineNumber) + ": ";
    // The first = divides the line, so a value may hold further ones.
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      problems.push_back(where + "no \"=\" (line ignored)");
      continue;
    }
    std::string key = Upper(Trim(line.substr(0, eq)));
    std::string value = Trim(line.substr(eq + 1));
    if (auto problem = ApplyLine(key, value, out)) problems.push_back(where + *problem + " (line ignored)");
  }
  out.fromFile = true;
  return problems;
}

PlatformSettings DetectSettings() { return DetectSettingsUnder(""); }

PlatformSettings DetectSettingsUnder(const std::string& root) {
  PlatformSettings s;
  std::vector<std::string> serial;
  // An existing node is enough here, because IsRealUart decides whether it is a port.
  for (int i = 0; i < 32; ++i) {
    std::string path = root + "/dev/ttyS" + std::to_string(i);
    if (access(path.c_str(), F_OK) == 0 && IsRealUart(root, i)) serial.push_back(path);
  }
  for (const char* stem : {"/dev/ttyUSB", "/dev/ttyACM"})
    for (auto& path : NumberedDevices(root + stem, 16)) serial.push_back(path);
  // Ports are filled without gaps in the order found: if only ttyS1 and ttyUSB0 exist, they become
  // COM1 and COM2. Devices beyond the fourth are left out.
  for (size_t i = 0; i < serial.size() && i < s.serial.size(); ++i) s.serial[i] = {DeviceKind::Device, serial[i]};

  auto parallel = NumberedDevices(root + "/dev/parport", kMaxParallelPorts);
  // This index needs no second bound, as NumberedDevices returns at most kMaxParallelPorts paths.
  for (size_t i = 0; i < parallel.size(); ++i) s.parallel[i] = {DeviceKind::Device, parallel[i]};

  // Each family may give two printers, four in all; the first two are kept, so an lp node goes
  // ahead of a usb/lp one.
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
  // This quick check costs no lock. The acquire pairs with the store in ApplySettings, so a thread
  // that sees the flag set also sees the settings copied before it.
  if (state.loaded.load(std::memory_order_acquire)) return;
  std::lock_guard load(state.loadLock);
  // Another thread may have finished the load while this one waited for loadLock.
  if (state.loaded.load()) return;
  PlatformSettings s;
  std::vector<std::string> problems;
  // A file that cannot be read is a problem to tell, not an end.
  files::IoFailure failure;
  if (auto text = files::TryReadAll(kSettingsFile, failure, files::kShortTextMaxBytes)) {
    problems = ParseSettings(*text, s);
  } else {
    s = DetectSettings();
    // When the text is absent and no failure was noted, detection goes ahead without a message.
    if (failure)
      problems.push_back(files::IoErrorText(failure, files::Resolve(kSettingsFile)) +
                         "; the devices are detected");
  }
  ApplySettings(s);
  // Reporting comes after applying, so a hook that calls LoadSettings itself returns at the first
  // check instead of waiting for the loadLock this thread holds.
  for (auto& p : problems) ReportDeviceProblem(p);
}

void ReloadSettings() {
  {
    std::lock_guard guard(state.lock);
    // The lock is given back before LoadSettings runs, because ApplySettings takes it again and
    // std::mutex is not recursive.
    state.loaded = false;
  }
  LoadSettings();
}

void ApplySettings(const PlatformSettings& s) {
  // The devices are reset before the record changes. This happens outside the lock, since a
  // problem reported meanwhile may need it in DefaultHook. The flag is set last, because other
  // threads read it without the lock as the sign that settings is complete.
  ResetPortDevices();
  ResetPrinterDevices();
  ResetSoundDevice();
  std::lock_guard guard(state.lock);
  settings = s;
  state.loaded = true;
}

void SetDeviceMessageHook(DeviceMessageHook hook) { state.hook.store(hook); }

void ReportDeviceProblem(std::string_view text) {
  // The pointer is loaded once, so the one tested is the one called even if another thread changes
  // the hook. Null leads to the default.
  if (DeviceMessageHook hook = state.hook.load())
    hook(text);
  else
    DefaultHook(text);
}

std::vector<std::string> TakeDeviceMessages() {
  std::lock_guard guard(state.lock);
  // The exchange leaves the queue empty, so each message is handed out once and there is room for
  // new ones.
  return std::exchange(state.pending, {});
}

}  // namespace console::platform
