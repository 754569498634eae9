#include "console/platform/mqtt.h"
#include "console/platform/threads.h"

#include <dlfcn.h>
#include <mosquitto.h>

#include <deque>
#include <mutex>
#include <utility>

namespace console::platform {

namespace {

// The library of the headers, and Debian's package of it.
constexpr const char* kMosquittoSoname = KORVANT_MOSQUITTO_SONAME;
constexpr const char* kMosquittoPackage = KORVANT_MOSQUITTO_PACKAGE;

// libmosquitto is loaded only once a NETWORK line asks for it: linked, it
// and the TLS libraries it pulls in cost every run some 1.7 MB resident,
// most of them without a network. The headers give the types.
struct MosquittoLibrary {
  std::mutex lock;  // the load; the slots are read-only once `loaded`
  bool tried = false;
  bool loaded = false;
  std::string soname = kMosquittoSoname;
  std::string problem;  // why it is not loaded, for the operator
  void* handle = nullptr;
  // the entry points used
  decltype(&::mosquitto_lib_init) lib_init = nullptr;
  decltype(&::mosquitto_new) create = nullptr;
  decltype(&::mosquitto_destroy) destroy = nullptr;
  decltype(&::mosquitto_int_option) int_option = nullptr;
  decltype(&::mosquitto_username_pw_set) username_pw_set = nullptr;
  decltype(&::mosquitto_tls_set) tls_set = nullptr;
  decltype(&::mosquitto_will_set) will_set = nullptr;
  decltype(&::mosquitto_reconnect_delay_set) reconnect_delay_set = nullptr;
  decltype(&::mosquitto_connect_callback_set) connect_callback_set = nullptr;
  decltype(&::mosquitto_disconnect_callback_set) disconnect_callback_set = nullptr;
  decltype(&::mosquitto_message_callback_set) message_callback_set = nullptr;
  decltype(&::mosquitto_connect_async) connect_async = nullptr;
  decltype(&::mosquitto_loop_start) loop_start = nullptr;
  decltype(&::mosquitto_loop_stop) loop_stop = nullptr;
  decltype(&::mosquitto_disconnect) disconnect = nullptr;
  decltype(&::mosquitto_subscribe) subscribe = nullptr;
  decltype(&::mosquitto_publish) publish = nullptr;
  decltype(&::mosquitto_strerror) strerror = nullptr;
  decltype(&::mosquitto_connack_string) connack_string = nullptr;
};
// Never destroyed, never unloaded: the library's thread may be running its
// code at exit.
MosquittoLibrary& mosq = *new MosquittoLibrary;

// The first entry point the library lacks; "" when it has them all.
std::string ResolveMosquitto(MosquittoLibrary& l) {
  std::string missing;
  auto sym = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(l.handle, name));
    if (!slot && missing.empty()) missing = name;
  };
  sym(l.lib_init, "mosquitto_lib_init");
  sym(l.create, "mosquitto_new");
  sym(l.destroy, "mosquitto_destroy");
  sym(l.int_option, "mosquitto_int_option");
  sym(l.username_pw_set, "mosquitto_username_pw_set");
  sym(l.tls_set, "mosquitto_tls_set");
  sym(l.will_set, "mosquitto_will_set");
  sym(l.reconnect_delay_set, "mosquitto_reconnect_delay_set");
  sym(l.connect_callback_set, "mosquitto_connect_callback_set");
  sym(l.disconnect_callback_set, "mosquitto_disconnect_callback_set");
  sym(l.message_callback_set, "mosquitto_message_callback_set");
  sym(l.connect_async, "mosquitto_connect_async");
  sym(l.loop_start, "mosquitto_loop_start");
  sym(l.loop_stop, "mosquitto_loop_stop");
  sym(l.disconnect, "mosquitto_disconnect");
  sym(l.subscribe, "mosquitto_subscribe");
  sym(l.publish, "mosquitto_publish");
  sym(l.strerror, "mosquitto_strerror");
  sym(l.connack_string, "mosquitto_connack_string");
  return missing;
}

// Loads and initialises the library once; "" when it is ready, else what
// the operator is told (asked again, the answer is the same).
std::string LoadMosquitto() {
  std::lock_guard guard(mosq.lock);
  if (!std::exchange(mosq.tried, true)) {
    const std::string name = "NETWORK: libmosquitto (" + mosq.soname + ")";
    mosq.handle = dlopen(mosq.soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mosq.handle) {
      // dlerror names the file it did not find: the library itself, or one
      // it needs.
      std::string why = dlerror();
      if (why.rfind(mosq.soname + ":", 0) == 0) why = "install " + std::string(kMosquittoPackage);
      mosq.problem = name + " is not installed: " + why;
    } else if (std::string missing = ResolveMosquitto(mosq); !missing.empty()) {
      mosq.problem = name + " lacks " + missing + ": too old";
    } else {
      mosq.lib_init();
      mosq.loaded = true;
    }
  }
  return mosq.loaded ? std::string() : mosq.problem;
}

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
    for (const std::string& f : filters) mosq.subscribe(m, nullptr, f.c_str(), 0);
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
  if (std::string problem = LoadMosquitto(); !problem.empty()) {
    error = std::move(problem);
    return false;
  }
  {
    std::lock_guard<std::mutex> held(link.lock);
    link.events.clear();
    link.maxPayloadBytes = s.maxPayloadBytes;
    link.maxQueuedEvents = s.maxQueuedEvents;
  }
  mosquitto* m = mosq.create(s.clientId.empty() ? nullptr : s.clientId.c_str(), true, nullptr);
  if (!m) {
    error = "network: cannot create the client";
    return false;
  }
  auto fail = [&](std::string text) {
    mosq.destroy(m);
    error = std::move(text);
    return false;
  };
  // Without it a lone QSO waits for Nagle's timer: tens of milliseconds.
  mosq.int_option(m, MOSQ_OPT_TCP_NODELAY, 1);
  if (!s.user.empty() && mosq.username_pw_set(m, s.user.c_str(), s.password.c_str()) != MOSQ_ERR_SUCCESS)
    return fail("network: user name refused");
  if (s.tls) {
    int rc = mosq.tls_set(m, s.caFile.empty() ? nullptr : s.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) return fail("network: CA file " + s.caFile + ": " + mosq.strerror(rc));
  }
  if (!s.willTopic.empty() &&
      mosq.will_set(m, s.willTopic.c_str(), static_cast<int>(s.willPayload.size()), s.willPayload.data(), 1, true) !=
          MOSQ_ERR_SUCCESS)
    return fail("network: last will refused");
  mosq.reconnect_delay_set(m, 1, 4, false);
  mosq.connect_callback_set(m, OnConnect);
  mosq.disconnect_callback_set(m, OnDisconnect);
  mosq.message_callback_set(m, OnMessage);
  int keepalive = s.keepaliveSeconds < 5 ? 5 : s.keepaliveSeconds;
  // The thread first: a connect made before it runs and refused (the
  // broker not up yet) is never tried again by the library's loop, while
  // one left to the running thread is retried like any lost link.
  if (mosq.loop_start(m) != MOSQ_ERR_SUCCESS) return fail("network: cannot start its thread");
  link.client = m;
  int rc = mosq.connect_async(m, s.host.c_str(), s.port, keepalive);
  if (rc != MOSQ_ERR_SUCCESS)
    Queue({MqttEventKind::Disconnected, rc == MOSQ_ERR_ERRNO ? MOSQ_ERR_CONN_REFUSED : rc, {}, {}});
  return true;
}

void StopMqtt() {
  if (!link.client) return;
  mosq.disconnect(link.client);
  mosq.loop_stop(link.client, false);
  mosq.destroy(link.client);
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
  if (link.client) mosq.subscribe(link.client, nullptr, std::string(filter).c_str(), 0);
}

bool PublishMqtt(std::string_view topic, std::string_view payload, bool retain) {
  if (!link.client) return false;
  int rc = mosq.publish(link.client, nullptr, std::string(topic).c_str(), static_cast<int>(payload.size()),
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
  // The codes come from a started link, so the library is there; this
  // only keeps a stray call from jumping through an empty slot.
  if (!LoadMosquitto().empty()) return "error " + std::to_string(code);
  if (code >= 1 && code <= 5) return mosq.connack_string(code);
  return mosq.strerror(code);
}

void UseMqttLibrary(std::string_view soname) {
  std::lock_guard guard(mosq.lock);
  mosq.soname = soname.empty() ? kMosquittoSoname : std::string(soname);
  mosq.tried = false;
  mosq.loaded = false;
  mosq.problem.clear();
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
