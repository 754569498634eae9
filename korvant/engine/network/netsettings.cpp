/*
 * Reads the network and station settings from the devices file's text into a NetworkSetting. Each
 * line with an equals sign goes through ApplyNetworkLine, whose result has three meanings: no
 * value for a key that is not a network setting, an empty string for a line that was accepted, and
 * otherwise the text of the problem. Lines are applied in file order, so a later one overrides an
 * earlier one, and a refused line leaves the setting as it was.
 */
#include "korvant/engine/network/netsettings.h"

#include <cctype>
#include <charconv>

#include "korvant/data/devicesfile.h"

namespace korvant {

namespace {

constexpr size_t kMaxNameChars = 16;

std::string Upper(std::string_view s) {
  std::string u(s);
  // The cast matters: toupper is undefined for a negative char, which a byte above 0x7F can be.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

// mqtt://HOST[:PORT] or mqtts://HOST[:PORT]; HOST a name or an IPv4
// address (IPv6 in brackets).
std::optional<std::string> ParseUrl(std::string_view value, NetworkSetting& out) {
  // The lower-case copy serves only to recognise the scheme and "off"; the host is cut from the
  // value itself and keeps its case.
  std::string lower;
  for (char c : value) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view rest;
  bool tls = false;
  if (lower.rfind("mqtt://", 0) == 0) {
    rest = value.substr(7);
  } else if (lower.rfind("mqtts://", 0) == 0) {
    rest = value.substr(8);
    tls = true;
  } else if (lower == "off") {
    // Host, port and TLS keep their earlier values.
    out.enabled = false;
    return "";
  } else {
    return "NETWORK takes mqtt://HOST[:PORT], mqtts://HOST[:PORT] or off, not \"" + std::string(value) + "\"";
  }
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::string host;
  std::string_view portText;
  if (!rest.empty() && rest.front() == '[') {
    size_t close = rest.find(']');
    if (close == std::string_view::npos) return "NETWORK: no \"]\" after the IPv6 address";
    // For "[::1]:1884" the bracket closes at 4, which gives host "::1", rest ":1884" and port text
    // "1884".
    host = std::string(rest.substr(1, close - 1));
    rest = rest.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return "NETWORK: \":PORT\" expected after the address";
      portText = rest.substr(1);
    }
  } else {
    // Splits at the first colon, so an IPv6 address without brackets fails: "fe80::1" gives host
    // "fe80" and port ":1", which is refused below.
    size_t colon = rest.find(':');
    host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) portText = rest.substr(colon + 1);
  }
  if (host.empty()) return "NETWORK names no host";
  for (char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' && c != '_')
      return "NETWORK: \"" + host + "\" is no host name";
  int port = tls ? kMqttsPort : kMqttPort;
  // The search for a colon catches "host:", where the port text is empty but a port was announced.
  // Without any colon the scheme's default port stays.
  if (!portText.empty() || rest.find(':') != std::string_view::npos) {
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // The end check refuses trailing text such as "1883x", and the error code a number too large
    // for an int.
    if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535)
      return "NETWORK: port \"" + std::string(portText) + "\" is not 1..65535";
  }
  // Written only once every part has passed, so a bad URL cannot leave a half-changed setting.
  out.enabled = true;
  out.host = host;
  out.port = port;
  out.tls = tls;
  return "";
}

}  // namespace

std::optional<std::string> NetworkName(std::string_view text) {
  if (text.empty() || text.size() > kMaxNameChars) return std::nullopt;
  for (char c : text)
    if (!IsNameChar(c)) return std::nullopt;
  return Upper(text);
}

std::string DefaultStationName(std::string_view hostName) {
  std::string name;
  for (char c : hostName) {
    if (c == '.') break;  // the host's own name, not its domain
    // Unlike NetworkName, this skips unsuitable characters and cuts at 16 instead of refusing:
    // "shack 2.lan" gives "SHACK2".
    if (IsNameChar(c) && name.size() < kMaxNameChars) name += c;
  }
  return name.empty() ? "STATION" : Upper(name);
}

std::optional<std::string> ApplyNetworkLine(std::string_view key, std::string_view value, NetworkSetting& out) {
  if (key == "NETWORK") return ParseUrl(value, out);
  if (key == "NETWORK.USER") {
    out.user = std::string(value);
    return "";
  }
  if (key == "NETWORK.PASSWORD") {
    out.password = std::string(value);
    // The password and the password file exclude each other; whichever line comes last wins.
    out.passwordFile.clear();
    return "";
  }
  if (key == "NETWORK.PASSWORDFILE") {
    if (value.empty()) return "NETWORK.PASSWORDFILE names no file";
    out.passwordFile = std::string(value);
    out.password.clear();
    return "";
  }
  if (key == "NETWORK.CAFILE") {
    out.caFile = std::string(value);
    return "";
  }
  if (key == "STATION") {
    std::optional<std::string> name = NetworkName(value);
    if (!name) return "STATION takes 1 to 16 of A-Z, 0-9, - and _, not \"" + std::string(value) + "\"";
    out.station = *name;
    return "";
  }
  // A misspelt network key is reported here, while any other key is left to the caller as not
  // ours.
  if (key.rfind("NETWORK.", 0) == 0) return "unknown setting " + std::string(key);
  return std::nullopt;
}

std::vector<std::string> ParseNetworkSettings(std::string_view text, NetworkSetting& out) {
  std::vector<std::string> problems;
  for (const DevicesLine& l : SplitDevicesFile(text)) {
    if (!l.hasEquals) continue;  // the device reader reports those
    std::optional<std::string> problem = ApplyNetworkLine(l.key, l.value, out);
    if (problem && !problem->empty())
      problems.push_back(std::string(kDevicesFile) + " line " + std::to_string(l.number) + ": " + *problem +
                         " (line ignored)");
  }
  return problems;
}

}  // namespace korvant
