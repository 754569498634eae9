#include "console/platform/radio.h"

#include <dlfcn.h>
#include <hamlib/rig.h>
#include <hamlib/rotator.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "console/platform/backend.h"

namespace console::platform {

namespace {

// Hamlib's own per-call timeout, so that a hung device holds the thread
// (and a stop at exit) only this long; Hamlib's retries would multiply it.
constexpr const char* kHamlibTimeoutMs = "1000";
constexpr const char* kHamlibRetries = "0";
// Hamlib connects to a daemon without a time limit of its own: a host that
// is switched off or swallows the attempts would hold the thread (and the
// other device) for the kernel's two minutes.
constexpr int kConnectMs = 1000;
// The library of the headers' major version, and Debian's package of it.
constexpr const char* kHamlibSoname = KORVANT_HAMLIB_SONAME;
constexpr const char* kHamlibPackage = KORVANT_HAMLIB_PACKAGE;

static_assert(kRotctldModel == ROT_MODEL_NETROTCTL && kRigctldModel == RIG_MODEL_NETRIGCTL);
static_assert(kDeviceOk == RIG_OK && kDeviceInvalid == -RIG_EINVAL);

// ---- the library

// Hamlib is loaded only once a device is configured: linked, its relocated
// tables and the libraries it pulls in cost every run some 3.5 MB, most
// of them without a rotator or a radio. The headers give the types; the
// soname is the one of the headers' major version.
struct HamlibLibrary {
  std::mutex lock;  // the load; the slots are read-only once `loaded`
  bool tried = false;
  bool loaded = false;
  std::string soname = kHamlibSoname;
  std::string problem;  // why it is not loaded, for the operator
  void* handle = nullptr;
  // the entry points used
  decltype(&::rig_set_debug) rig_set_debug = nullptr;
  decltype(&::rot_init) rot_init = nullptr;
  decltype(&::rot_token_lookup) rot_token_lookup = nullptr;
  decltype(&::rot_set_conf) rot_set_conf = nullptr;
  decltype(&::rot_open) rot_open = nullptr;
  decltype(&::rot_set_position) rot_set_position = nullptr;
  decltype(&::rot_get_position) rot_get_position = nullptr;
  decltype(&::rot_stop) rot_stop = nullptr;
  decltype(&::rot_close) rot_close = nullptr;
  decltype(&::rot_cleanup) rot_cleanup = nullptr;
  decltype(&::rig_init) rig_init = nullptr;
  decltype(&::rig_token_lookup) rig_token_lookup = nullptr;
  decltype(&::rig_set_conf) rig_set_conf = nullptr;
  decltype(&::rig_open) rig_open = nullptr;
  decltype(&::rig_set_cache_timeout_ms) rig_set_cache_timeout_ms = nullptr;
  decltype(&::rig_get_freq) rig_get_freq = nullptr;
  decltype(&::rig_get_mode) rig_get_mode = nullptr;
  decltype(&::rig_set_freq) rig_set_freq = nullptr;
  decltype(&::rig_set_mode) rig_set_mode = nullptr;
  decltype(&::rig_strrmode) rig_strrmode = nullptr;
  decltype(&::rig_parse_mode) rig_parse_mode = nullptr;
  decltype(&::rig_close) rig_close = nullptr;
  decltype(&::rig_cleanup) rig_cleanup = nullptr;
  // keying through the radio
  decltype(&::rig_send_morse) rig_send_morse = nullptr;
  decltype(&::rig_stop_morse) rig_stop_morse = nullptr;
  decltype(&::rig_set_level) rig_set_level = nullptr;
  decltype(&::rig_set_ptt) rig_set_ptt = nullptr;
  decltype(&::rigerror2) rigerror2 = nullptr;
};
// Never destroyed, never unloaded: a thread left in a Hamlib call at exit
// may still be running its code.
HamlibLibrary& hamlib = *new HamlibLibrary;

// The first entry point the library lacks; "" when it has them all.
std::string ResolveHamlib(HamlibLibrary& h) {
  std::string missing;
  auto sym = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(h.handle, name));
    if (!slot && missing.empty()) missing = name;
  };
  sym(h.rig_set_debug, "rig_set_debug");
  sym(h.rot_init, "rot_init");
  sym(h.rot_token_lookup, "rot_token_lookup");
  sym(h.rot_set_conf, "rot_set_conf");
  sym(h.rot_open, "rot_open");
  sym(h.rot_set_position, "rot_set_position");
  sym(h.rot_get_position, "rot_get_position");
  sym(h.rot_stop, "rot_stop");
  sym(h.rot_close, "rot_close");
  sym(h.rot_cleanup, "rot_cleanup");
  sym(h.rig_init, "rig_init");
  sym(h.rig_token_lookup, "rig_token_lookup");
  sym(h.rig_set_conf, "rig_set_conf");
  sym(h.rig_open, "rig_open");
  sym(h.rig_set_cache_timeout_ms, "rig_set_cache_timeout_ms");
  sym(h.rig_get_freq, "rig_get_freq");
  sym(h.rig_get_mode, "rig_get_mode");
  sym(h.rig_set_freq, "rig_set_freq");
  sym(h.rig_set_mode, "rig_set_mode");
  sym(h.rig_strrmode, "rig_strrmode");
  sym(h.rig_parse_mode, "rig_parse_mode");
  sym(h.rig_close, "rig_close");
  sym(h.rig_cleanup, "rig_cleanup");
  sym(h.rig_send_morse, "rig_send_morse");
  sym(h.rig_stop_morse, "rig_stop_morse");
  sym(h.rig_set_level, "rig_set_level");
  sym(h.rig_set_ptt, "rig_set_ptt");
  sym(h.rigerror2, "rigerror2");
  return missing;
}

// Loads the library once; "" when it is ready, else what the operator is
// told (asked again, the answer is the same).
std::string LoadHamlib() {
  std::lock_guard guard(hamlib.lock);
  if (!std::exchange(hamlib.tried, true)) {
    const std::string name = "Hamlib (" + hamlib.soname + ")";
    hamlib.handle = dlopen(hamlib.soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!hamlib.handle) {
      // dlerror names the file it did not find: the library itself, or one
      // it needs.
      std::string why = dlerror();
      if (why.rfind(hamlib.soname + ":", 0) == 0) why = "install " + std::string(kHamlibPackage);
      hamlib.problem = name + " is not installed: " + why;
    } else if (std::string missing = ResolveHamlib(hamlib); !missing.empty()) {
      hamlib.problem = name + " lacks " + missing + ": too old";
    } else {
      hamlib.loaded = true;
    }
  }
  return hamlib.loaded ? std::string() : hamlib.problem;
}

bool HamlibLoaded() { return LoadHamlib().empty(); }

// Hamlib fills its table of backends on the first rig_init / rot_init of a
// model, without a lock of its own: the radio's device thread and the
// keyer's, opening the same model at once, met in it ("Hash collision!!!
// Fatal error!!" on the screen).
std::mutex& BackendsLock() {
  static std::mutex& lock = *new std::mutex;
  return lock;
}

// ---- the calls

void SetConf(ROT* rot, const char* name, const std::string& value) {
  token_t token = hamlib.rot_token_lookup(rot, name);
  if (token != RIG_CONF_END) hamlib.rot_set_conf(rot, token, value.c_str());
}
void SetConf(RIG* rig, const char* name, const std::string& value) {
  token_t token = hamlib.rig_token_lookup(rig, name);
  if (token != RIG_CONF_END) hamlib.rig_set_conf(rig, token, value.c_str());
}

template <typename Handle>
void Configure(Handle* h, const DeviceLinkSetting& s, const char* pathToken) {
  SetConf(h, pathToken, s.path);
  if (s.speed > 0) SetConf(h, "serial_speed", std::to_string(s.speed));
  SetConf(h, "timeout", kHamlibTimeoutMs);
  SetConf(h, "retry", kHamlibRetries);
  for (auto& [name, value] : s.conf) SetConf(h, name.c_str(), value);
}

std::string Prepare() {
  std::string problem = LoadHamlib();
  if (problem.empty()) hamlib.rig_set_debug(RIG_DEBUG_NONE);
  return problem;
}

bool DaemonAnswers(const std::string& hostPort) {
  size_t colon = hostPort.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = hostPort.substr(0, colon), port = hostPort.substr(colon + 1);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
  bool up = false;
  for (addrinfo* a = found; a && !up; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      up = true;
    } else if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int err = 0;
      socklen_t len = sizeof err;
      up = poll(&p, 1, kConnectMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    close(fd);
  }
  freeaddrinfo(found);
  return up;
}

int OpenRotator(const DeviceLinkSetting& s, void** out, double* minAz, double* maxAz) {
  *out = nullptr;
  if (!HamlibLoaded()) return kDeviceNoLibrary;
  ROT* rot = nullptr;
  {
    std::lock_guard guard(BackendsLock());
    rot = hamlib.rot_init(s.model);
  }
  if (!rot) return kDeviceNoModel;
  Configure(rot, s, "rot_pathname");
  if (int rc = hamlib.rot_open(rot); rc != RIG_OK) {
    hamlib.rot_cleanup(rot);
    return rc < 0 ? rc : -rc;
  }
  *minAz = rot->state.min_az;
  *maxAz = rot->state.max_az;
  *out = rot;
  return kDeviceOk;
}

int SetPosition(void* rot, double az, double el) {
  return hamlib.rot_set_position(static_cast<ROT*>(rot), static_cast<azimuth_t>(az), static_cast<elevation_t>(el));
}

int GetPosition(void* rot, double* az, double* el) {
  azimuth_t a = 0;
  elevation_t e = 0;
  int rc = hamlib.rot_get_position(static_cast<ROT*>(rot), &a, &e);
  *az = a;
  *el = e;
  return rc;
}

int StopRotator(void* rot) { return hamlib.rot_stop(static_cast<ROT*>(rot)); }

void CloseRotator(void* rot) {
  if (!rot) return;
  hamlib.rot_close(static_cast<ROT*>(rot));
  hamlib.rot_cleanup(static_cast<ROT*>(rot));
}

int OpenRig(const DeviceLinkSetting& s, void** out) {
  *out = nullptr;
  if (!HamlibLoaded()) return kDeviceNoLibrary;
  RIG* rig = nullptr;
  {
    std::lock_guard guard(BackendsLock());
    rig = hamlib.rig_init(s.model);
  }
  if (!rig) return kDeviceNoModel;
  Configure(rig, s, "rig_pathname");
  if (int rc = hamlib.rig_open(rig); rc != RIG_OK) {
    hamlib.rig_cleanup(rig);
    return rc < 0 ? rc : -rc;
  }
  // A cached reading would hide a radio that went away, and a dial turned
  // meanwhile.
  hamlib.rig_set_cache_timeout_ms(rig, HAMLIB_CACHE_ALL, 0);
  *out = rig;
  return kDeviceOk;
}

int ReadRig(void* handle, int64_t* hz, std::string* mode) {
  RIG* rig = static_cast<RIG*>(handle);
  freq_t f = 0;
  rmode_t m = RIG_MODE_NONE;
  pbwidth_t width = 0;
  if (int rc = hamlib.rig_get_freq(rig, RIG_VFO_CURR, &f); rc != RIG_OK) return rc;
  if (int rc = hamlib.rig_get_mode(rig, RIG_VFO_CURR, &m, &width); rc != RIG_OK) return rc;
  *hz = static_cast<int64_t>(std::llround(f));
  *mode = m == RIG_MODE_NONE ? "" : hamlib.rig_strrmode(m);
  return kDeviceOk;
}

int SetRig(void* handle, int64_t hz, std::string_view mode) {
  RIG* rig = static_cast<RIG*>(handle);
  rmode_t m = hamlib.rig_parse_mode(std::string(mode).c_str());
  if (int rc = hamlib.rig_set_freq(rig, RIG_VFO_CURR, static_cast<freq_t>(hz)); rc != RIG_OK) return rc;
  return hamlib.rig_set_mode(rig, RIG_VFO_CURR, m, RIG_PASSBAND_NORMAL);
}

void CloseRig(void* rig) {
  if (!rig) return;
  hamlib.rig_close(static_cast<RIG*>(rig));
  hamlib.rig_cleanup(static_cast<RIG*>(rig));
}

constexpr RadioDeviceCalls kHamlib{Prepare,   DaemonAnswers, OpenRotator, SetPosition, GetPosition, StopRotator,
                                   CloseRotator, OpenRig,     ReadRig,     SetRig,      CloseRig};

// ---- CW and PTT through the radio

int SendMorse(void* rig, const std::string& text) {
  return hamlib.rig_send_morse(static_cast<RIG*>(rig), RIG_VFO_CURR, text.c_str());
}

int StopMorse(void* rig) { return hamlib.rig_stop_morse(static_cast<RIG*>(rig), RIG_VFO_CURR); }

int SetKeySpeed(void* rig, int wpm) {
  value_t v{};
  v.i = wpm;
  return hamlib.rig_set_level(static_cast<RIG*>(rig), RIG_VFO_CURR, RIG_LEVEL_KEYSPD, v);
}

int SetPtt(void* rig, bool on) {
  return hamlib.rig_set_ptt(static_cast<RIG*>(rig), RIG_VFO_CURR, on ? RIG_PTT_ON : RIG_PTT_OFF);
}

constexpr RadioKeyingCalls kHamlibKeying{SendMorse, StopMorse, SetKeySpeed, SetPtt};

// ---- the device thread

struct DeviceThreadState {
  std::mutex lock;
  std::condition_variable wake;
  int64_t (*round)(int64_t) = nullptr;
  void (*last)() = nullptr;
  bool running = false;
  bool woken = false;
  bool done = false;  // the last round and `last` are over
  std::thread thread;
};
// Never destroyed: a thread left in a Hamlib call at exit may still touch it.
DeviceThreadState& worker = *new DeviceThreadState;

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

void DeviceThread(int64_t (*round)(int64_t), void (*last)()) {
  // Signals go to the main thread, where the exit guards run.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  pthread_setname_np(pthread_self(), "devices");
  for (;;) {
    int64_t next = round(NowMs());
    std::unique_lock guard(worker.lock);
    int64_t wait = std::max<int64_t>(0, next - NowMs());
    worker.wake.wait_for(guard, std::chrono::milliseconds(wait), [] { return !worker.running || worker.woken; });
    worker.woken = false;
    if (!worker.running) break;
  }
  last();
  {
    std::lock_guard guard(worker.lock);
    worker.done = true;
  }
  worker.wake.notify_all();
}

}  // namespace

const RadioDeviceCalls& HamlibDevices() { return kHamlib; }
const RadioKeyingCalls& HamlibKeying() { return kHamlibKeying; }

std::string RadioErrorText(int code) {
  // rigerror() would append Hamlib's recent debug trace.
  if (!HamlibLoaded()) return "Hamlib error " + std::to_string(code);
  std::string text = hamlib.rigerror2(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void UseHamlibLibrary(std::string_view soname) {
  std::lock_guard guard(hamlib.lock);
  hamlib.soname = soname.empty() ? kHamlibSoname : std::string(soname);
  hamlib.tried = false;
  hamlib.loaded = false;
  hamlib.problem.clear();
}

void StartDeviceThread(int64_t (*round)(int64_t nowMs), void (*last)()) {
  StopDeviceThread(-1);
  {
    std::lock_guard guard(worker.lock);
    worker.running = true;
    worker.woken = false;
    worker.done = false;
  }
  worker.thread = std::thread(DeviceThread, round, last);
}

void WakeDeviceThread() {
  {
    std::lock_guard guard(worker.lock);
    worker.woken = true;
  }
  worker.wake.notify_all();
}

bool StopDeviceThread(int64_t waitMs) {
  {
    std::lock_guard guard(worker.lock);
    worker.running = false;
  }
  worker.wake.notify_all();
  if (!worker.thread.joinable()) return true;
  if (worker.thread.get_id() == std::this_thread::get_id()) {
    worker.thread.detach();
    return true;
  }
  if (waitMs >= 0) {
    std::unique_lock guard(worker.lock);
    bool done = worker.wake.wait_for(guard, std::chrono::milliseconds(waitMs), [] { return worker.done; });
    guard.unlock();
    if (!done) {
      worker.thread.detach();
      return false;
    }
  }
  worker.thread.join();
  return true;
}

void AtNormalExit(void (*hook)()) {
  static std::mutex lock;
  static std::vector<void (*)()> set;
  std::lock_guard guard(lock);
  if (std::find(set.begin(), set.end(), hook) != set.end()) return;
  set.push_back(hook);
  std::atexit(hook);
}

bool DevicesScripted() { return ActiveBackend().scripted; }

}  // namespace console::platform
