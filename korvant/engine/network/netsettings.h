// The network lines of DEVICES.CFG ("KEY = value", "#" starts a comment):
//
//   NETWORK = mqtt://HOST[:PORT]      the broker (mqtts://HOST[:PORT] for TLS);
//                                     without it the logger works alone
//   NETWORK.USER = STN1               the broker's user name
//   NETWORK.PASSWORD = secret         or NETWORK.PASSWORDFILE = FILE (its
//                                     first line), so that DEVICES.CFG can be shown
//   NETWORK.CAFILE = ca.crt           mqtts: the authority the broker's certificate
//                                     is checked against
//   STATION = STN1                    this station's name (default: the host name)
//
// The password is never written into any message.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvant {

inline constexpr int kMqttPort = 1883, kMqttsPort = 8883;

struct NetworkSetting {
  bool enabled = false;  // NETWORK names a broker
  std::string host;
  int port = kMqttPort;
  bool tls = false;
  std::string user;
  std::string password;
  std::string passwordFile;
  std::string caFile;
  std::string station;  // empty: the host name, made a station name
};

// One line's key (upper case, trimmed) and value: nullopt when the key is not
// a network key, "" when it was taken, else the fault (without the value of a
// password).
std::optional<std::string> ApplyNetworkLine(std::string_view key, std::string_view value, NetworkSetting& out);
// The whole file's text; one message per faulty network line.
std::vector<std::string> ParseNetworkSettings(std::string_view text, NetworkSetting& out);
// A station or contest name as the network carries it: 1..16 of A-Z 0-9 - _
// (lower case made upper); nullopt for anything else.
std::optional<std::string> NetworkName(std::string_view text);
// The host name made a station name (characters outside the set dropped,
// cut to 16); "STATION" when nothing is left.
std::string DefaultStationName(std::string_view hostName);

}  // namespace korvant
