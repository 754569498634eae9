/*
 * Turns the text of the device file into PlatformSettings. ReadDevicesFile fetches the text,
 * SplitDevicesFile cuts it into keys and values, and ApplyLine looks a key up in kKeys and hands
 * the line to that rule's parser. A parser checks the value first and writes to the settings only
 * when it is good; otherwise it returns a message and the settings stay as they were. Lines take
 * effect in file order, so a later line for the same key replaces the earlier one. The platform
 * reads through this code once UseDevicesFile has registered it.
 */
#include "korvant/data/devicesfile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "console/platform/files.h"

namespace korvant {

namespace {

namespace cp = console::platform;
namespace files = console::platform::files;
using cp::DeviceKind;
using cp::PlatformSettings;
using cp::PortSetting;
using cp::SoundKind;
using cp::SoundSetting;

// Blanks go from both ends, the CR of a CR LF file included, so files with either line end read
// alike; text of blanks alone gives an empty string.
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

// ---- the values

// "off", "none" or empty: absent. Returns nullopt for a value that names
// nothing this key accepts.
std::optional<PortSetting> ParsePortValue(const std::string& value) {
  // Keywords are compared in lower case, but names are cut from the untouched value, since paths
  // are case-sensitive. Lowering works byte by byte, so positions in both strings agree:
  // "Trace:Key.txt" gives "Key.txt" from position 6.
  std::string lower = Lower(value);
  if (lower.empty() || lower == "off" || lower == "none") return PortSetting{};
  if (lower.rfind("trace:", 0) == 0) {
    if (value.size() == 6) return std::nullopt;
    return PortSetting{DeviceKind::Trace, value.substr(6)};
  }
  if (value[0] != '/') return std::nullopt;
  return PortSetting{DeviceKind::Device, value};
}

std::optional<PortSetting> ParsePrinterValue(const std::string& value) {
  std::string lower = Lower(value);
  if (lower.empty() || lower == "off" || lower == "none") return PortSetting{};
  if (lower.rfind("cups:", 0) == 0 || lower.rfind("file:", 0) == 0) {
    // Both prefixes are five characters long, so a value of that size has nothing behind the
    // colon; refusing it here also makes queue[0] below a real character.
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

// An empty value is refused here, unlike for ports and printers, where it means off. "alsa" alone
// stands for the device "default"; "alsa:hw:1,0" keeps what follows the first colon, "hw:1,0". A
// prefix with nothing behind it falls through to nullopt.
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

// The whole text must be a number: "12x" stops at the x and fails, and a value too large for an
// int fails through ec. A minus sign passes, so callers check the range themselves.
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
std::optional<cp::DeviceLinkSetting> ParseDeviceLink(std::string_view value, std::string_view daemon) {
  std::string lower = Lower(std::string(value));
  if (lower.empty() || lower == "off" || lower == "none") return cp::DeviceLinkSetting{};
  cp::DeviceLinkSetting s;
  if (lower.rfind("hamlib:", 0) == 0) {
    // For "hamlib:1035:/dev/ttyUSB1:38400" rest starts at 1035, the first colon ends the model,
    // and device is at first "/dev/ttyUSB1:38400". The digits behind its last colon become speed
    // 38400 and the path is cut to "/dev/ttyUSB1".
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
    s.kind = cp::LinkKind::Hamlib;
    s.path = std::string(device);
    return s;
  }
  std::string prefix = std::string(daemon) + ":";
  if (lower.rfind(prefix, 0) != 0) return std::nullopt;
  std::string_view rest = value.substr(prefix.size());
  // The daemon's usual port stands unless the value names one. An empty port, as in
  // "rotctld:localhost:", is refused by AllDigits rather than read as the default.
  int port = daemon == "rotctld" ? cp::kRotctldPort : cp::kRigctldPort;
  std::string_view host = rest;
  if (size_t colon = rest.find(':'); colon != std::string_view::npos) {
    host = rest.substr(0, colon);
    if (!AllDigits(rest.substr(colon + 1)) || !ReadInt(rest.substr(colon + 1), port) || port < 1 || port > 65535)
      return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  // The host is kept to letters, digits, dot, minus and underscore, and it was cut at the first
  // colon, so an IPv6 address is not accepted.
  for (char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return std::nullopt;
  s.kind = cp::LinkKind::Daemon;
  s.model = daemon == "rotctld" ? cp::kRotctldModel : cp::kRigctldModel;
  s.path = std::string(host) + ":" + std::to_string(port);
  return s;
}

// The KEYER value: lines, radio, cwdaemon:HOST[:PORT], winkeyer:/dev/...
std::optional<cp::KeyerSetting> ParseKeyerValue(const std::string& value) {
  std::string lower = Lower(value);
  if (lower.empty() || lower == "lines") return cp::KeyerSetting{};
  if (lower == "radio") return cp::KeyerSetting{cp::KeyerKind::Radio, ""};
  if (lower.rfind("winkeyer:", 0) == 0) {
    std::string path = value.substr(9);
    if (path.empty() || path[0] != '/') return std::nullopt;
    return cp::KeyerSetting{cp::KeyerKind::Winkeyer, path};
  }
  if (lower.rfind("cwdaemon:", 0) == 0) {
    std::string rest = value.substr(9);
    std::string host = rest;
    int port = cp::kCwdaemonPort;
    if (size_t colon = rest.find(':'); colon != std::string::npos) {
      host = rest.substr(0, colon);
      std::string p = rest.substr(colon + 1);
      if (!AllDigits(p) || !ReadInt(p, port) || port < 1 || port > 65535) return std::nullopt;
    }
    if (host.empty()) return std::nullopt;
    for (char c : host)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return std::nullopt;
    // The port is written out even when the value left it to the default: "cwdaemon:localhost" is
    // stored as "localhost:" followed by kCwdaemonPort.
    return cp::KeyerSetting{cp::KeyerKind::Cwdaemon, host + ":" + std::to_string(port)};
  }
  return std::nullopt;
}

// Band index 0..7 of a RADIO.OFFSET key's band name, or -1.
int RadioBandOfName(std::string_view name) {
  // The table is searched with upper-case text, so the case of the name does not matter. Empty
  // table entries are skipped: otherwise the key "RADIO.OFFSET.", whose rest is empty, would match
  // one of them.
  std::string upper = Upper(std::string(name));
  for (int i = 0; i < cp::kRadioBandCount; ++i)
    for (std::string_view n : cp::kRadioBands[static_cast<size_t>(i)].names)
      if (!n.empty() && n == upper) return i;
  return -1;
}

// ---- the keys

// One "KEY = value" line: `number` is the port number of a COM#/LPT# key,
// `rest` what stands for the `*` of a key that ends in one.
struct Line {
  // References to the caller's strings: a Line lives for one parser call and must not be kept
  // beyond it.
  const std::string& key;
  const std::string& value;
  int number;
  std::string rest;
};
using Problem = std::optional<std::string>;
using Parser = Problem (*)(const Line& line, PlatformSettings& out);

Problem Sound(const Line& l, PlatformSettings& out) {
  auto s = ParseSoundValue(l.value);
  if (!s) return "SOUND takes alsa, alsa:DEVICE, wav:FILE or off, not \"" + l.value + "\"";
  out.sound = *s;
  return std::nullopt;
}

// VOICE.OUT and VOICE.IN: an ALSA device or a WAV file as SOUND takes
// them; "record" (tests) keeps the played samples in memory.
Problem VoiceOut(const Line& l, PlatformSettings& out) {
  auto s = Lower(l.value) == "record" ? SoundSetting{SoundKind::Record, ""} : ParseSoundValue(l.value);
  if (!s) return "VOICE.OUT takes alsa, alsa:DEVICE, wav:FILE or off, not \"" + l.value + "\"";
  out.voice.out = *s;
  // Set for "off" as well, so that a voice output switched off on purpose can be told from one
  // that has no line.
  out.voice.outSet = true;
  return std::nullopt;
}

Problem VoiceIn(const Line& l, PlatformSettings& out) {
  auto s = ParseSoundValue(l.value);
  if (!s) return "VOICE.IN takes alsa, alsa:DEVICE, wav:FILE or off, not \"" + l.value + "\"";
  out.voice.in = *s;
  out.voice.inSet = true;
  return std::nullopt;
}

Problem VoiceDirectory(const Line& l, PlatformSettings& out) {
  if (l.value.empty()) return std::string("VOICE takes a directory");
  out.voice.directory = l.value;
  return std::nullopt;
}

Problem Rotator(const Line& l, PlatformSettings& out) {
  auto link = ParseDeviceLink(l.value, "rotctld");
  if (!link) return "ROTATOR takes hamlib:MODEL:DEVICE[:SPEED], rotctld:HOST[:PORT] or off, not \"" + l.value + "\"";
  out.rotator = *link;
  return std::nullopt;
}

Problem Radio(const Line& l, PlatformSettings& out) {
  auto link = ParseDeviceLink(l.value, "rigctld");
  if (!link) return "RADIO takes hamlib:MODEL:DEVICE[:SPEED], rigctld:HOST[:PORT] or off, not \"" + l.value + "\"";
  // Assigns through the base class, so what the radio setting adds to a plain link keeps its
  // value, whatever the order of the RADIO lines.
  static_cast<cp::DeviceLinkSetting&>(out.radio) = *link;
  return std::nullopt;
}

Problem RadioFollow(const Line& l, PlatformSettings& out) {
  std::string lower = Lower(l.value);
  // Both flags are gathered before out is touched, so a bad second word leaves the earlier choice
  // whole. A line states the full choice: "band" alone turns mode following off.
  bool band = false, mode = false;
  if (lower != "off" && lower != "none") {
    size_t pos = 0;
    for (;;) {
      size_t comma = lower.find(',', pos);
      // For "band, mode" the comma is at 4, so the first word is "band" and the next starts at 5,
      // where Trim drops the blank. An empty word, from an empty value or a stray comma, is
      // refused.
      std::string word = Trim(lower.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
      if (word == "band")
        band = true;
      else if (word == "mode")
        mode = true;
      else
        return "RADIO.FOLLOW takes band, mode, band,mode or off, not \"" + l.value + "\"";
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
  }
  out.radio.followBand = band;
  out.radio.followMode = mode;
  return std::nullopt;
}

Problem RadioOffset(const Line& l, PlatformSettings& out) {
  int band = RadioBandOfName(l.rest);
  if (band < 0) return "no band " + l.rest + " for " + l.key + " (50, 144, 432, 1G2, 2G3, 3G4, 5G6, 10G)";
  double mhz = 0;
  const std::string& v = l.value;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), mhz);
  // from_chars also reads "inf" and "nan", hence the isfinite test; the end test refuses a unit
  // behind the number, as in "288 MHz". Negative offsets pass.
  if (v.empty() || ec != std::errc() || end != v.data() + v.size() || !std::isfinite(mhz))
    return l.key + " takes the offset in MHz, not \"" + v + "\"";
  out.radio.offsetMhz[static_cast<size_t>(band)] = mhz;
  return std::nullopt;
}

Problem Keyer(const Line& l, PlatformSettings& out) {
  auto k = ParseKeyerValue(l.value);
  if (!k) return "KEYER takes lines, radio, cwdaemon:HOST[:PORT] or winkeyer:DEVICE, not \"" + l.value + "\"";
  out.keyer = *k;
  return std::nullopt;
}

Problem Ptt(const Line& l, PlatformSettings& out) {
  std::string lower = Lower(l.value);
  if (lower != "radio" && lower != "lines") return "PTT takes radio or lines, not \"" + l.value + "\"";
  out.radioPtt = lower == "radio";
  return std::nullopt;
}

Problem Serial(const Line& l, PlatformSettings& out) {
  auto p = ParsePortValue(l.value);
  if (!p) return l.key + " takes a device path, trace:FILE or off, not \"" + l.value + "\"";
  PortSetting& port = out.serial[static_cast<size_t>(l.number - 1)];
  // COM1.SWAP may stand before COM1 in the file; without carrying its flag over, the new port
  // setting would reset it.
  p->swapKeyPtt = port.swapKeyPtt;
  port = *p;
  return std::nullopt;
}

Problem SerialSwap(const Line& l, PlatformSettings& out) {
  auto yes = ParseYesNo(l.value);
  if (!yes) return l.key + " takes yes or no, not \"" + l.value + "\"";
  out.serial[static_cast<size_t>(l.number - 1)].swapKeyPtt = *yes;
  return std::nullopt;
}

Problem Parallel(const Line& l, PlatformSettings& out) {
  auto p = ParsePortValue(l.value);
  if (!p) return l.key + " takes a device path, trace:FILE or off, not \"" + l.value + "\"";
  out.parallel[static_cast<size_t>(l.number - 1)] = *p;
  return std::nullopt;
}

Problem Printer(const Line& l, PlatformSettings& out) {
  // The LPT# patterns allow kMaxParallelPorts ports, so this test must come before the number is
  // used as an index into the printers.
  if (l.number > cp::kMaxPrinters) return "only LPT1 and LPT2 have a printer";
  auto p = ParsePrinterValue(l.value);
  if (!p) return l.key + " takes a device path, file:NAME, cups:QUEUE or off, not \"" + l.value + "\"";
  out.printer[static_cast<size_t>(l.number - 1)] = *p;
  return std::nullopt;
}

// The network's lines are read by the network engine from the same file
// (netsettings.h); here they are only known keys.
Problem NetworkKey(const Line&, PlatformSettings&) { return std::nullopt; }

// A key's pattern: `#` is one digit 1..maxNumber, a trailing `*` any rest.
struct KeyRule {
  std::string_view pattern;
  int maxNumber;
  Parser parse;
};
// Patterns are in upper case because SplitDevicesFile upper-cases the keys. The order of the rules
// does not matter: no key fits two patterns, as a pattern without `*` must match to the key's last
// character.
constexpr std::array<KeyRule, 17> kKeys{{
    {"SOUND", 0, Sound},
    {"VOICE", 0, VoiceDirectory},
    {"VOICE.OUT", 0, VoiceOut},
    {"VOICE.IN", 0, VoiceIn},
    {"ROTATOR", 0, Rotator},
    {"RADIO", 0, Radio},
    {"RADIO.FOLLOW", 0, RadioFollow},
    {"RADIO.OFFSET.*", 0, RadioOffset},
    {"KEYER", 0, Keyer},
    {"PTT", 0, Ptt},
    {"COM#", cp::kMaxSerialPorts, Serial},
    {"COM#.SWAP", cp::kMaxSerialPorts, SerialSwap},
    {"LPT#", cp::kMaxParallelPorts, Parallel},
    {"LPT#.PRINTER", cp::kMaxParallelPorts, Printer},
    {"NETWORK", 0, NetworkKey},
    {"NETWORK.*", 0, NetworkKey},
    {"STATION", 0, NetworkKey},
}};

// Whether `key` fits the rule; fills the line's number and rest.
bool Matches(const KeyRule& rule, const std::string& key, int& number, std::string& rest) {
  // k walks the key while p walks the pattern. For "COM2.SWAP" the rule "COM#" sets number to 2
  // but fails at the end, since k is 4 and the key has 9 characters; "COM#.SWAP" then fits.
  // "COM10" fits neither, as `#` takes one digit.
  size_t k = 0;
  for (size_t p = 0; p < rule.pattern.size(); ++p) {
    char c = rule.pattern[p];
    if (c == '*') {
      rest = key.substr(k);
      return true;
    }
    if (k >= key.size()) return false;
    if (c == '#') {
      int n = key[k] - '0';
      if (n < 1 || n > rule.maxNumber) return false;
      number = n;
    } else if (key[k] != c) {
      return false;
    }
    ++k;
  }
  return k == key.size();
}

// Applies one "KEY = value" line; an error text when it cannot.
Problem ApplyLine(const std::string& key, const std::string& value, PlatformSettings& out) {
  for (const KeyRule& rule : kKeys) {
    // Fresh for each rule, as a rule that fails late may already have filled number.
    int number = 0;
    std::string rest;
    if (Matches(rule, key, number, rest)) return rule.parse(Line{key, value, number, std::move(rest)}, out);
  }
  return "unknown setting " + key;
}

}  // namespace

std::vector<DevicesLine> SplitDevicesFile(std::string_view text) {
  std::vector<DevicesLine> lines;
  int lineNumber = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    // Counted before blank and comment lines are skipped, so messages name the line an editor
    // shows.
    ++lineNumber;
    // The comment is cut before the line is looked at, so a value cannot contain "#".
    if (size_t hash = raw.find('#'); hash != std::string_view::npos) raw = raw.substr(0, hash);
    std::string line = Trim(raw);
    if (line.empty()) continue;
    // The first "=" divides the line; later ones belong to the value. "com1 = /dev/ttyUSB0"
    // becomes key "COM1" and value "/dev/ttyUSB0", whose case is kept.
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      lines.push_back(DevicesLine{lineNumber, false, {}, {}});
      continue;
    }
    lines.push_back(DevicesLine{lineNumber, true, Upper(Trim(line.substr(0, eq))), Trim(line.substr(eq + 1))});
  }
  return lines;
}

std::vector<std::string> ParseDevicesFile(std::string_view text, PlatformSettings& out) {
  std::vector<std::string> problems;
  for (const DevicesLine& l : SplitDevicesFile(text)) {
    std::string where = std::string(kDevicesFile) + " line " + std::to_string(l.number) + ": ";
    if (!l.hasEquals) {
      problems.push_back(where + "no \"=\" (line ignored)");
      continue;
    }
    if (auto problem = ApplyLine(l.key, l.value, out)) problems.push_back(where + *problem + " (line ignored)");
  }
  out.fromFile = true;
  return problems;
}

PlatformSettings ReadDevicesFile(std::vector<std::string>& problems) {
  files::IoFailure failure;
  if (auto text = files::TryReadAll(kDevicesFile, failure, files::kShortTextMaxBytes)) {
    // A file that is read replaces detection entirely: the settings start from their defaults, and
    // a device without a line keeps its default.
    PlatformSettings s;
    for (std::string& p : ParseDevicesFile(*text, s)) problems.push_back(std::move(p));
    return s;
  }
  // A missing file leaves failure empty and is no problem to report; one that cannot be read is
  // reported. In both cases detection supplies the settings.
  if (failure)
    problems.push_back(files::IoErrorText(failure, files::Resolve(kDevicesFile)) + "; the devices are detected");
  return cp::DetectSettings();
}

void UseDevicesFile() { cp::SetSettingsReader(ReadDevicesFile); }

}  // namespace korvant
