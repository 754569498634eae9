#include "console/platform/mqtt.h"
#include "console/platform/threads.h"

#include <mosquitto.h>

#include <deque>
#include <mutex>

namespace console::platform {

namespace {

struct MqttLinkState {
  std::mutex lock;  // guards everything below but `client`
  std::deque<MqttEvent> events;
  std::vector<std::string> subscriptions;
  uint64_t droppedOnArrival = 0;
  size_t maxPayloadBytes = 4096;
  size_t maxQueuedEvents = 1 << 20;
  // Set and cleared by the main thread only, with the library's thread
  // stopped; the library locks its own use of it.
  mosquitto* client = nullptr;
  bool libraryReady = false;
};
MqttLinkState link;

void Queue(MqttEvent e) {
  std::lock_guard<std::mutex> held(link.lock);
  if (e.kind == MqttEventKind::Message && link.events.size() >= link.maxQueuedEvents) {
    ++link.droppedOnArrival;
    return;
  }
  link.events.push_back(std::move(e));
  WakeMainLoop();  // the key wait services the network now
}

// The callbacks run on libmosquitto's thread.
void OnConnect(mosquitto* m, void*, int rc) {
  if (rc == 0) {
    std::vector<std::string> filters;
    {
      std::lock_guard<std::mutex> held(link.lock);
      filters = link.subscriptions;
    }
    for (const std::string& f : filters) mosquitto_subscribe(m, nullptr, f.c_str(), 0);
  }
  Queue({MqttEventKind::Connected, rc, {}, {}});
}

void OnDisconnect(mosquitto*, void*, int rc) { Queue({MqttEventKind::Disconnected, rc, {}, {}}); }

void OnMessage(mosquitto*, void*, const mosquitto_message* msg) {
  if (!msg || !msg->topic) return;
  size_t size = msg->payloadlen > 0 ? static_cast<size_t>(msg->payloadlen) : 0;
  {
    std::lock_guard<std::mutex> held(link.lock);
    if (size > link.maxPayloadBytes) {
      ++link.droppedOnArrival;
      return;
    }
  }
  MqttEvent e;
  e.kind = MqttEventKind::Message;
  e.topic = msg->topic;
  if (size) e.payload.assign(static_cast<const char*>(msg->payload), size);
  Queue(std::move(e));
}

}  // namespace

bool StartMqtt(const MqttLinkSetting& s, std::string& error) {
  StopMqtt();
  if (!link.libraryReady) {
    mosquitto_lib_init();
    link.libraryReady = true;
  }
  {
    std::lock_guard<std::mutex> held(link.lock);
    link.events.clear();
    link.maxPayloadBytes = s.maxPayloadBytes;
    link.maxQueuedEvents = s.maxQueuedEvents;
  }
  mosquitto* m = mosquitto_new(s.clientId.empty() ? nullptr : s.clientId.c_str(), true, nullptr);
  if (!m) {
    error = "network: cannot create the client";
    return false;
  }
  auto fail = [&](std::string text) {
    mosquitto_destroy(m);
    error = std::move(text);
    return false;
  };
  // Without it a lone QSO waits for Nagle's timer: tens of milliseconds.
  mosquitto_int_option(m, MOSQ_OPT_TCP_NODELAY, 1);
  if (!s.user.empty() && mosquitto_username_pw_set(m, s.user.c_str(), s.password.c_str()) != MOSQ_ERR_SUCCESS)
    return fail("network: user name refused");
  if (s.tls) {
    int rc = mosquitto_tls_set(m, s.caFile.empty() ? nullptr : s.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) return fail("network: CA file " + s.caFile + ": " + mosquitto_strerror(rc));
  }
  if (!s.willTopic.empty() &&
      mosquitto_will_set(m, s.willTopic.c_str(), static_cast<int>(s.willPayload.size()), s.willPayload.data(), 1,
                         true) != MOSQ_ERR_SUCCESS)
    return fail("network: last will refused");
  mosquitto_reconnect_delay_set(m, 1, 4, false);
  mosquitto_connect_callback_set(m, OnConnect);
  mosquitto_disconnect_callback_set(m, OnDisconnect);
  mosquitto_message_callback_set(m, OnMessage);
  int keepalive = s.keepaliveSeconds < 5 ? 5 : s.keepaliveSeconds;
  int rc = mosquitto_connect_async(m, s.host.c_str(), s.port, keepalive);
  if (rc != MOSQ_ERR_SUCCESS) {
    // A broker not (yet) there: the thread's loop keeps retrying.
    Queue({MqttEventKind::Disconnected, rc == MOSQ_ERR_ERRNO ? MOSQ_ERR_CONN_REFUSED : rc, {}, {}});
  }
  if (mosquitto_loop_start(m) != MOSQ_ERR_SUCCESS) return fail("network: cannot start its thread");
  link.client = m;
  return true;
}

void StopMqtt() {
  if (!link.client) return;
  mosquitto_disconnect(link.client);
  mosquitto_loop_stop(link.client, false);
  mosquitto_destroy(link.client);
  link.client = nullptr;
  std::lock_guard<std::mutex> held(link.lock);
  link.subscriptions.clear();
}

bool MqttStarted() { return link.client != nullptr; }

void SubscribeMqtt(std::string_view filter) {
  {
    std::lock_guard<std::mutex> held(link.lock);
    link.subscriptions.emplace_back(filter);
  }
  // Also now, in case the link is already up; a second subscription to the
  // same filter only replaces the first.
  if (link.client) mosquitto_subscribe(link.client, nullptr, std::string(filter).c_str(), 0);
}

bool PublishMqtt(std::string_view topic, std::string_view payload, bool retain) {
  if (!link.client) return false;
  int rc = mosquitto_publish(link.client, nullptr, std::string(topic).c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, retain);
  // At QoS 1 a message published while the broker is away stays queued in
  // the library and goes out on the reconnect: no error, and no resend.
  return rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST;
}

std::vector<MqttEvent> TakeMqttEvents(size_t max) {
  std::lock_guard<std::mutex> held(link.lock);
  size_t n = link.events.size() < max ? link.events.size() : max;
  std::vector<MqttEvent> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(std::move(link.events.front()));
    link.events.pop_front();
  }
  if (!link.events.empty()) WakeMainLoop();  // the rest at the next turn, at once
  return out;
}

uint64_t MqttDroppedOnArrival() {
  std::lock_guard<std::mutex> held(link.lock);
  return link.droppedOnArrival;
}

std::string MqttReasonText(int code) {
  if (code == 0) return "connected";
  if (code >= 1 && code <= 5) return mosquitto_connack_string(code);
  return mosquitto_strerror(code);
}

}  // namespace console::platform

#include <unistd.h>

namespace console::platform {
std::string HostName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}
}  // namespace console::platform
