#include "console/platform/radio.h"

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
#include "console/platform/clock.h"

namespace console::platform {

namespace {

// ---- timing (ms)
constexpr int64_t kRadioPollMs = 250;        // four readings a second
constexpr int64_t kTurningPollMs = 250;      // the bearing read back while turning
constexpr int64_t kRotatorIdlePollMs = 1000; // enough to notice a lost rotator
constexpr int64_t kRetryMs = 3000;           // a lost device is opened again this often
constexpr int64_t kStuckMs = 8000;           // no movement this long: the turn is over
// Hamlib's own per-call timeout, so that a hung device holds the thread
// (and a stop at exit) only this long; Hamlib's retries would multiply it.
constexpr const char* kHamlibTimeoutMs = "1000";
constexpr const char* kHamlibRetries = "0";
// Hamlib connects to a daemon without a time limit of its own: a host that
// is switched off or swallows the attempts would hold the thread (and the
// other device) for the kernel's two minutes.
constexpr int kConnectMs = 1000;
// At exit the thread is waited for this long, then left to the ending process.
constexpr int64_t kExitWaitMs = 2000;
constexpr double kArrivedDegrees = 1.0;  // rotators that read back whole degrees stop this near
constexpr double kMovedDegrees = 0.5;
constexpr double kStillDegrees = 0.05;  // two readings this close: it does not move
constexpr size_t kMaxMessages = 16;

static_assert(kRotctldModel == ROT_MODEL_NETROTCTL && kRigctldModel == RIG_MODEL_NETRIGCTL);

// What the thread knows of one device; only the thread (or a manual poll)
// touches it.
struct Link {
  bool configured = false;
  bool open = false;
  bool wasOpen = false;     // it answered once: a later open is a reconnect
  bool reportedDown = false;
  bool givenUp = false;     // Hamlib does not know the model: no retries
  int64_t nextOpenMs = 0;
  int64_t nextPollMs = 0;
};

struct Devices {
  DeviceLinkSetting rotatorSetting;
  RadioSetting radioSetting;
  ROT* rot = nullptr;
  RIG* rig = nullptr;
  Link rotator, radio;
  // the turn in progress, in the rotator's own coordinates
  bool moving = false;
  double targetRaw = 0;
  double lastPosition = 0;
  double lastElevation = 0;
  bool positionKnown = false;
  int64_t lastMovedMs = 0;
};

// What the main loop and the thread share, under `lock`.
struct Shared {
  // requests from the main loop
  std::optional<double> turnRequest;  // degrees 0..360
  bool stopRequest = false;
  // the rotator
  bool rotatorConfigured = false;
  bool rotatorUp = false;
  std::optional<double> bearing;  // 0 <= b < 360
  std::optional<double> target;   // 0 <= b < 360, while turning
  double minAz = 0, maxAz = 360;
  // the radio
  bool radioConfigured = false;
  bool radioUp = false;
  RadioReading reading;
  uint64_t readings = 0;
  std::vector<std::string> messages;
  // the thread
  bool running = false;
  bool threadDone = false;  // it closed the devices and ends
};

struct Control {
  std::mutex lock;  // `shared`; never held across a Hamlib call
  std::condition_variable wake;
  Shared shared;
  std::mutex pollLock;  // one poll round at a time: `devices`
  Devices devices;
  std::thread thread;
  bool manual = false;
};
// Never destroyed: a thread left in a Hamlib call at exit may still touch it.
Control& control = *new Control;

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

bool Manual() { return control.manual || ActiveBackend().scripted; }

double Normalize(double degrees) {
  double b = std::fmod(degrees, 360.0);
  if (b < 0) b += 360.0;
  if (b >= 360.0) b = 0;
  return b;
}

void Report(std::string text) {
  std::lock_guard guard(control.lock);
  if (control.shared.messages.size() < kMaxMessages) control.shared.messages.push_back(std::move(text));
}

// ---- the rotator (thread side)

void CloseRotator(Devices& d) {
  if (d.rot) {
    rot_close(d.rot);
    rot_cleanup(d.rot);
    d.rot = nullptr;
  }
  d.rotator.open = false;
  d.moving = false;
  d.positionKnown = false;
}

void SetConf(ROT* rot, const char* name, const std::string& value) {
  token_t token = rot_token_lookup(rot, name);
  if (token != RIG_CONF_END) rot_set_conf(rot, token, value.c_str());
}
void SetConf(RIG* rig, const char* name, const std::string& value) {
  token_t token = rig_token_lookup(rig, name);
  if (token != RIG_CONF_END) rig_set_conf(rig, token, value.c_str());
}

template <typename Handle>
void Configure(Handle* h, const DeviceLinkSetting& s, const char* pathToken) {
  SetConf(h, pathToken, s.path);
  if (s.speed > 0) SetConf(h, "serial_speed", std::to_string(s.speed));
  SetConf(h, "timeout", kHamlibTimeoutMs);
  SetConf(h, "retry", kHamlibRetries);
  for (auto& [name, value] : s.conf) SetConf(h, name.c_str(), value);
}

// A device that went away: reported once, opened again later.
void LinkLost(Link& link, std::string_view name, int64_t now) {
  link.open = false;
  link.nextOpenMs = now + kRetryMs;
  if (!link.reportedDown) Report(std::string(name) + " NOT ANSWERING - RETRYING");
  link.reportedDown = true;
}

void LinkUp(Link& link, std::string_view name, int64_t now) {
  link.open = true;
  link.nextPollMs = now;
  if (link.reportedDown && link.wasOpen) Report(std::string(name) + " CONNECTED AGAIN");
  else if (link.reportedDown) Report(std::string(name) + " CONNECTED");
  link.reportedDown = false;
  link.wasOpen = true;
}

// Whether a TCP connection to "host:port" comes up within kConnectMs.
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

// A limit as the operator reads it in a report: whole degrees, or what it is.
std::string RangeText(double degrees) {
  if (std::isnan(degrees)) return "NAN";
  if (std::isinf(degrees)) return degrees < 0 ? "-INF" : "INF";
  if (std::fabs(degrees) >= 1e9) return degrees < 0 ? "-HUGE" : "HUGE";
  return std::to_string(static_cast<long long>(std::lround(degrees)));
}

// A daemon that does not take a connection now is not handed to Hamlib.
bool Reachable(const DeviceLinkSetting& s) { return s.kind != LinkKind::Daemon || DaemonAnswers(s.path); }

void OpenRotator(Devices& d, int64_t now) {
  if (!Reachable(d.rotatorSetting)) return LinkLost(d.rotator, "ROTATOR", now);
  ROT* rot = rot_init(d.rotatorSetting.model);
  if (!rot) {
    Report("ROTATOR: NO HAMLIB MODEL " + std::to_string(d.rotatorSetting.model));
    d.rotator.givenUp = true;
    return;
  }
  Configure(rot, d.rotatorSetting, "rot_pathname");
  if (rot_open(rot) != RIG_OK) {
    rot_cleanup(rot);
    LinkLost(d.rotator, "ROTATOR", now);
    return;
  }
  if (!RotatorRangeUsable(rot->state.min_az, rot->state.max_az)) {
    // Asking again would only hear the same range.
    Report("ROTATOR: RANGE " + RangeText(rot->state.min_az) + " TO " + RangeText(rot->state.max_az) +
           " NOT USABLE");
    rot_close(rot);
    rot_cleanup(rot);
    d.rotator.givenUp = true;
    return;
  }
  d.rot = rot;
  {
    std::lock_guard guard(control.lock);
    control.shared.minAz = rot->state.min_az;
    control.shared.maxAz = rot->state.max_az;
    control.shared.rotatorUp = true;
  }
  LinkUp(d.rotator, "ROTATOR", now);
}

void RotatorFailed(Devices& d, int64_t now) {
  CloseRotator(d);
  {
    std::lock_guard guard(control.lock);
    control.shared.rotatorUp = false;
    control.shared.bearing.reset();
    control.shared.target.reset();
  }
  LinkLost(d.rotator, "ROTATOR", now);
}

void PollRotator(Devices& d, int64_t now, std::optional<double> turnTo, bool stop) {
  Link& link = d.rotator;
  if (!link.configured) return;
  if (!link.open && !link.givenUp && now >= link.nextOpenMs) OpenRotator(d, now);
  if (!link.open) {
    // Not kept for later: an antenna that starts turning minutes after the
    // request would surprise the operator.
    if (turnTo) {
      Report("ROTATOR NOT CONNECTED");
      std::lock_guard guard(control.lock);
      if (!control.shared.turnRequest) control.shared.target.reset();
    }
    return;
  }
  if (stop) {
    d.moving = false;
    if (rot_stop(d.rot) != RIG_OK) return RotatorFailed(d, now);
    link.nextPollMs = now;
  }
  if (turnTo) {
    double minAz = d.rot->state.min_az, maxAz = d.rot->state.max_az;
    double raw = BearingInRange(*turnTo, minAz, maxAz, d.positionKnown ? d.lastPosition : 0);
    int rc = rot_set_position(d.rot, static_cast<azimuth_t>(raw), static_cast<elevation_t>(d.lastElevation));
    if (rc == -RIG_EINVAL) {
      Report("ROTATOR REFUSED THE BEARING");
      std::lock_guard guard(control.lock);
      control.shared.target.reset();
    } else if (rc != RIG_OK) {
      return RotatorFailed(d, now);
    } else {
      d.moving = true;
      d.targetRaw = raw;
      d.lastMovedMs = now;
      link.nextPollMs = now;
    }
  }
  if (now < link.nextPollMs) return;
  azimuth_t az = 0;
  elevation_t el = 0;
  if (rot_get_position(d.rot, &az, &el) != RIG_OK) return RotatorFailed(d, now);
  if (!d.positionKnown || std::fabs(az - d.lastPosition) > kMovedDegrees) d.lastMovedMs = now;
  // Near the target the turn is over once the antenna stands still (a
  // rotator that reads back whole degrees may stop a degree short); one
  // still on its way is followed to where it stops.
  bool still = d.positionKnown && std::fabs(az - d.lastPosition) < kStillDegrees;
  double off = std::fabs(az - d.targetRaw);
  bool arrived = off < kStillDegrees || (off <= kArrivedDegrees && still);
  d.lastPosition = az;
  d.lastElevation = el;
  d.positionKnown = true;
  if (d.moving && (arrived || now - d.lastMovedMs > kStuckMs)) d.moving = false;
  link.nextPollMs = now + (d.moving ? kTurningPollMs : kRotatorIdlePollMs);
  std::lock_guard guard(control.lock);
  control.shared.bearing = Normalize(az);
  // A request that came meanwhile keeps its target.
  if (!d.moving && !control.shared.turnRequest) control.shared.target.reset();
}

// ---- the radio (thread side)

void CloseRadio(Devices& d) {
  if (d.rig) {
    rig_close(d.rig);
    rig_cleanup(d.rig);
    d.rig = nullptr;
  }
  d.radio.open = false;
}

void OpenRadio(Devices& d, int64_t now) {
  if (!Reachable(d.radioSetting)) return LinkLost(d.radio, "RADIO", now);
  RIG* rig = rig_init(d.radioSetting.model);
  if (!rig) {
    Report("RADIO: NO HAMLIB MODEL " + std::to_string(d.radioSetting.model));
    d.radio.givenUp = true;
    return;
  }
  Configure(rig, d.radioSetting, "rig_pathname");
  if (rig_open(rig) != RIG_OK) {
    rig_cleanup(rig);
    LinkLost(d.radio, "RADIO", now);
    return;
  }
  // Every poll must reach the radio: a cached reading would hide a radio
  // that went away, and a dial turned meanwhile.
  rig_set_cache_timeout_ms(rig, HAMLIB_CACHE_ALL, 0);
  d.rig = rig;
  {
    std::lock_guard guard(control.lock);
    control.shared.radioUp = true;
  }
  LinkUp(d.radio, "RADIO", now);
}

RadioModeKind KindOfMode(rmode_t mode) {
  if (mode == RIG_MODE_CW || mode == RIG_MODE_CWR) return RadioModeKind::Cw;
  if (mode == RIG_MODE_USB || mode == RIG_MODE_LSB || mode == RIG_MODE_FM) return RadioModeKind::Phone;
  return mode == RIG_MODE_NONE ? RadioModeKind::Unknown : RadioModeKind::Other;
}

void PollRadio(Devices& d, int64_t now) {
  Link& link = d.radio;
  if (!link.configured || link.givenUp) return;
  if (!link.open && now >= link.nextOpenMs) OpenRadio(d, now);
  if (!link.open || now < link.nextPollMs) return;
  freq_t hz = 0;
  rmode_t mode = RIG_MODE_NONE;
  pbwidth_t width = 0;
  if (rig_get_freq(d.rig, RIG_VFO_CURR, &hz) != RIG_OK || rig_get_mode(d.rig, RIG_VFO_CURR, &mode, &width) != RIG_OK) {
    CloseRadio(d);
    {
      std::lock_guard guard(control.lock);
      control.shared.radioUp = false;
      control.shared.reading = RadioReading{};
    }
    LinkLost(link, "RADIO", now);
    return;
  }
  link.nextPollMs = now + kRadioPollMs;
  std::lock_guard guard(control.lock);
  control.shared.reading = RadioReading{static_cast<int64_t>(std::llround(hz)), KindOfMode(mode)};
  ++control.shared.readings;
}

void PollRound(int64_t now) {
  std::optional<double> turnTo;
  bool stop = false;
  {
    std::lock_guard guard(control.lock);
    turnTo = std::exchange(control.shared.turnRequest, std::nullopt);
    stop = std::exchange(control.shared.stopRequest, false);
  }
  PollRotator(control.devices, now, turnTo, stop);
  PollRadio(control.devices, now);
}

int64_t NextDeadline(const Devices& d) {
  int64_t next = INT64_MAX;
  for (const Link* link : {&d.rotator, &d.radio}) {
    if (!link->configured || link->givenUp) continue;
    next = std::min(next, link->open ? link->nextPollMs : link->nextOpenMs);
  }
  return next == INT64_MAX ? NowMs() + kRotatorIdlePollMs : next;
}

void DeviceThread() {
  // Signals go to the main thread, where the exit guards run.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  pthread_setname_np(pthread_self(), "devices");
  for (;;) {
    int64_t next;
    {
      std::lock_guard poll(control.pollLock);
      PollRound(NowMs());
      next = NextDeadline(control.devices);
    }
    std::unique_lock guard(control.lock);
    int64_t wait = std::max<int64_t>(0, next - NowMs());
    control.wake.wait_for(guard, std::chrono::milliseconds(wait), [] {
      return !control.shared.running || control.shared.turnRequest || control.shared.stopRequest;
    });
    if (!control.shared.running) break;
  }
  {
    std::lock_guard poll(control.pollLock);
    CloseRotator(control.devices);
    CloseRadio(control.devices);
  }
  {
    std::lock_guard guard(control.lock);
    control.shared.threadDone = true;
  }
  control.wake.notify_all();
}

// Tells the thread to end and waits for it: at exit only kExitWaitMs, then
// it is left in its Hamlib call (false), for the ending process to take.
bool EndThread(bool atExit) {
  {
    std::lock_guard guard(control.lock);
    control.shared.running = false;
  }
  control.wake.notify_all();
  if (!control.thread.joinable()) return true;
  if (control.thread.get_id() == std::this_thread::get_id()) {
    control.thread.detach();
    return true;
  }
  if (atExit) {
    std::unique_lock guard(control.lock);
    bool done = control.wake.wait_for(guard, std::chrono::milliseconds(kExitWaitMs),
                                      [] { return control.shared.threadDone; });
    guard.unlock();
    if (!done) {
      control.thread.detach();
      return false;
    }
  }
  control.thread.join();
  return true;
}

void CloseDevices() {
  std::lock_guard poll(control.pollLock);
  CloseRotator(control.devices);
  CloseRadio(control.devices);
}

// A device that hangs must not hold the end of the program: the log is
// saved and the terminal given back already, or is next.
void StopAtExit() {
  if (EndThread(true)) CloseDevices();
}

}  // namespace

bool RotatorRangeUsable(double minAz, double maxAz) {
  return std::isfinite(minAz) && std::isfinite(maxAz) && maxAz - minAz <= kMaxRangeDegrees;
}

double BearingInRange(double bearing, double minAz, double maxAz, double current) {
  double b = Normalize(bearing);
  if (!RotatorRangeUsable(minAz, maxAz)) return b;
  double best = 0;
  bool found = false;
  // The candidates lie 360 apart: from the lowest one at or above minAz on.
  double first = b + 360.0 * std::ceil((minAz - b) / 360.0);
  for (double c = first; c <= maxAz + 1e-9; c += 360.0) {
    if (!found || std::fabs(c - current) < std::fabs(best - current)) best = c;
    found = true;
  }
  if (found) return best;
  // A dead zone: the limit nearer the bearing, around the circle.
  double toMin = Normalize(minAz - b), toMax = Normalize(b - maxAz);
  return toMin < toMax ? minAz : maxAz;
}

// ---- the service

void StartRadioControl(const DeviceLinkSetting& rotator, const RadioSetting& radio) {
  StopRadioControl();
  bool any = rotator.kind != LinkKind::Off || radio.kind != LinkKind::Off;
  {
    std::lock_guard poll(control.pollLock);
    control.devices = Devices{};
    control.devices.rotatorSetting = rotator;
    control.devices.radioSetting = radio;
    control.devices.rotator.configured = rotator.kind != LinkKind::Off;
    control.devices.radio.configured = radio.kind != LinkKind::Off;
  }
  {
    std::lock_guard guard(control.lock);
    control.shared = Shared{};
    control.shared.rotatorConfigured = rotator.kind != LinkKind::Off;
    control.shared.radioConfigured = radio.kind != LinkKind::Off;
    control.shared.running = any;
  }
  if (!any) return;
  // Hamlib writes its trace to stderr, which is the screen.
  rig_set_debug(RIG_DEBUG_NONE);
  static std::once_flag atExit;
  std::call_once(atExit, [] { std::atexit(StopAtExit); });
  if (!Manual()) control.thread = std::thread(DeviceThread);
}

void StopRadioControl() {
  EndThread(false);
  CloseDevices();
}

bool RotatorConfigured() {
  std::lock_guard guard(control.lock);
  return control.shared.rotatorConfigured;
}
bool RadioConfigured() {
  std::lock_guard guard(control.lock);
  return control.shared.radioConfigured;
}
bool RotatorConnected() {
  std::lock_guard guard(control.lock);
  return control.shared.rotatorUp;
}
bool RadioConnected() {
  std::lock_guard guard(control.lock);
  return control.shared.radioUp;
}

void TurnAntenna(double bearing) {
  {
    std::lock_guard guard(control.lock);
    if (!control.shared.rotatorConfigured) return;
    double b = Normalize(bearing);
    control.shared.turnRequest = b;
    control.shared.target = b;
  }
  control.wake.notify_all();
}

void StopAntenna() {
  {
    std::lock_guard guard(control.lock);
    if (!control.shared.rotatorConfigured) return;
    control.shared.turnRequest.reset();
    control.shared.target.reset();
    control.shared.stopRequest = true;
  }
  control.wake.notify_all();
}

std::optional<double> AntennaBearing() {
  std::lock_guard guard(control.lock);
  return control.shared.bearing;
}
std::optional<double> AntennaTarget() {
  std::lock_guard guard(control.lock);
  return control.shared.target;
}
bool AntennaTurning() {
  std::lock_guard guard(control.lock);
  return control.shared.target.has_value();
}

int64_t RadioFrequency() {
  std::lock_guard guard(control.lock);
  return control.shared.reading.hz;
}
RadioModeKind RadioMode() {
  std::lock_guard guard(control.lock);
  return control.shared.reading.mode;
}
uint64_t RadioReadings() {
  std::lock_guard guard(control.lock);
  return control.shared.readings;
}

std::vector<std::string> TakeRadioMessages() {
  std::lock_guard guard(control.lock);
  return std::exchange(control.shared.messages, {});
}

void UseManualRadioPolls(bool manual) { control.manual = manual; }

void PollRadioDevices(int64_t nowMs) {
  std::lock_guard poll(control.pollLock);
  PollRound(nowMs);
}

void PumpRadioPolls() {
  if (!Manual()) return;
  {
    std::lock_guard guard(control.lock);
    if (!control.shared.running) return;
  }
  PollRadioDevices(static_cast<int64_t>(MonotonicMs()));
}

bool SetRadioForTest(int64_t hz, std::string_view mode) {
  std::lock_guard poll(control.pollLock);
  RIG* rig = control.devices.rig;
  if (!rig) return false;
  rmode_t m = rig_parse_mode(std::string(mode).c_str());
  return rig_set_freq(rig, RIG_VFO_CURR, static_cast<freq_t>(hz)) == RIG_OK &&
         rig_set_mode(rig, RIG_VFO_CURR, m, RIG_PASSBAND_NORMAL) == RIG_OK;
}

std::pair<double, double> RotatorRange() {
  std::lock_guard guard(control.lock);
  return {control.shared.minAz, control.shared.maxAz};
}

}  // namespace console::platform
