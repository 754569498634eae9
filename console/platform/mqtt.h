// A link to an MQTT broker through libmosquitto, and nothing of what the
// logger sends over it. Nothing outside mqtt.cpp sees libmosquitto.
//
// The network runs on libmosquitto's own thread: connecting, reconnecting
// after a broker restart (every second, quietly), sending and receiving.
// What it receives and every change of the connection are queued under a
// lock of this module and taken by the main loop with TakeMqttEvents; the
// main loop publishes through PublishMqtt, which only queues. No call here
// waits on the network.
//
// libmosquitto itself is loaded at the first StartMqtt, not linked: a run
// without a network does not carry it (nor the TLS libraries it needs).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console::platform {

struct MqttLinkSetting {
  std::string host;
  int port = 1883;
  bool tls = false;       // mqtts://: the server's certificate checked against caFile
  std::string caFile;
  std::string user;       // empty: anonymous
  std::string password;   // never logged or shown
  std::string clientId;   // the station's name: a second client of the name drops the first
  int keepaliveSeconds = 10;
  // Published by the broker, retained, when the link dies without a goodbye.
  std::string willTopic;
  std::string willPayload;
  // Received messages beyond this size are dropped where they arrive (and
  // counted), so that a flood of large payloads never fills the memory.
  size_t maxPayloadBytes = 4096;
  size_t maxQueuedEvents = 1 << 20;
};

enum class MqttEventKind : uint8_t { Connected, Disconnected, Message };

struct MqttEvent {
  MqttEventKind kind = MqttEventKind::Message;
  int code = 0;  // Connected: the broker's answer (0 accepted); Disconnected: the reason
  std::string topic;
  std::string payload;
};

// Starts the link and its thread; false with `error` set when the setting
// cannot be used at all (a bad CA file, no memory), or libmosquitto cannot
// be loaded ("NETWORK: libmosquitto (libmosquitto.so.1) is not installed:
// install libmosquitto1"; the same text each time). A broker that does not
// answer is no error: the link keeps trying and a Connected event follows.
bool StartMqtt(const MqttLinkSetting& setting, std::string& error);
// Sends the goodbye (the will is then not published), stops the thread.
void StopMqtt();
bool MqttStarted();
// Subscribed now and again after every reconnect (QoS 0: on every
// reconnect the broker hands the retained messages over again).
void SubscribeMqtt(std::string_view filter);
// QoS 1. Queued in the process while the broker is away and sent on its
// return; false only when the link is not started or the message is refused
// outright (too large).
bool PublishMqtt(std::string_view topic, std::string_view payload, bool retain);
// The events since the last call, oldest first, at most `max`.
std::vector<MqttEvent> TakeMqttEvents(size_t max = 4096);
// Messages dropped on arrival: too large, or the queue full.
uint64_t MqttDroppedOnArrival();
// The text of a libmosquitto connect or disconnect code.
std::string MqttReasonText(int code);
// Tests: the library the next StartMqtt loads in place of libmosquitto's
// ("" libmosquitto's again); what was loaded is forgotten, so the link
// must be stopped.
void UseMqttLibrary(std::string_view soname);

}  // namespace console::platform

namespace console::platform {
// This machine's host name ("" when it has none).
std::string HostName();
}  // namespace console::platform
