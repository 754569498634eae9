#include "korvant/engine/radio/radio.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "console/platform/clock.h"
#include "console/platform/threads.h"

namespace korvant {

namespace {

namespace cp = console::platform;

// At exit the thread is waited for this long, then left to the ending process.
constexpr int64_t kExitWaitMs = 2000;
constexpr double kArrivedDegrees = 1.0;  // rotators that read back whole degrees stop this near
constexpr double kMovedDegrees = 0.5;
constexpr double kStillDegrees = 0.05;  // two readings this close: it does not move

// What the thread knows of one device; only the thread (or a manual poll)
// touches it.
struct Link {
  bool configured = false;
  bool open = false;
  bool wasOpen = false;     // it answered once: a later open is a reconnect
  bool reportedDown = false;
  bool givenUp = false;     // the device's library does not know the model: no retries
  int64_t nextOpenMs = 0;
  int64_t nextPollMs = 0;
};

struct Devices {
  const cp::RadioDeviceCalls* calls = nullptr;
  cp::DeviceLinkSetting rotatorSetting, radioSetting;
  void* rot = nullptr;
  void* rig = nullptr;
  double minAz = 0, maxAz = 360;  // the rotator's own range, once open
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
  bool running = false;
};

struct Control {
  std::mutex lock;  // `shared`; never held across a device call
  Shared shared;
  std::mutex pollLock;  // one poll round at a time: `devices`
  Devices devices;
  const cp::RadioDeviceCalls* calls = nullptr;  // for the next start; nullptr: Hamlib's
  bool manual = false;
  bool threadRuns = false;  // main thread only
};
// Never destroyed: a thread left in a device call at exit may still touch it.
Control& control = *new Control;

bool Manual() { return control.manual || cp::DevicesScripted(); }

double Normalize(double degrees) {
  double b = std::fmod(degrees, 360.0);
  if (b < 0) b += 360.0;
  if (b >= 360.0) b = 0;
  return b;
}

void Report(std::string text) {
  std::lock_guard guard(control.lock);
  if (control.shared.messages.size() < kMaxRadioMessages) control.shared.messages.push_back(std::move(text));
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

// A limit as the operator reads it in a report: whole degrees, or what it is.
std::string RangeText(double degrees) {
  if (std::isnan(degrees)) return "NAN";
  if (std::isinf(degrees)) return degrees < 0 ? "-INF" : "INF";
  if (std::fabs(degrees) >= 1e9) return degrees < 0 ? "-HUGE" : "HUGE";
  return std::to_string(static_cast<long long>(std::lround(degrees)));
}

// A daemon that does not take a connection now is not handed to the
// device's library, which would wait for it as long as the kernel does.
bool Reachable(const Devices& d, const cp::DeviceLinkSetting& s) {
  return s.kind != cp::LinkKind::Daemon || d.calls->answers(s.path);
}

// ---- the rotator (thread side)

void CloseRotator(Devices& d) {
  if (d.rot) {
    d.calls->closeRotator(d.rot);
    d.rot = nullptr;
  }
  d.rotator.open = false;
  d.moving = false;
  d.positionKnown = false;
}

void OpenRotator(Devices& d, int64_t now) {
  if (!Reachable(d, d.rotatorSetting)) return LinkLost(d.rotator, "ROTATOR", now);
  void* rot = nullptr;
  double minAz = 0, maxAz = 0;
  int rc = d.calls->openRotator(d.rotatorSetting, &rot, &minAz, &maxAz);
  if (rc == cp::kDeviceNoModel) {
    Report("ROTATOR: NO HAMLIB MODEL " + std::to_string(d.rotatorSetting.model));
    d.rotator.givenUp = true;
    return;
  }
  if (rc != cp::kDeviceOk) return LinkLost(d.rotator, "ROTATOR", now);
  if (!RotatorRangeUsable(minAz, maxAz)) {
    // Asking again would only hear the same range.
    Report("ROTATOR: RANGE " + RangeText(minAz) + " TO " + RangeText(maxAz) + " NOT USABLE");
    d.calls->closeRotator(rot);
    d.rotator.givenUp = true;
    return;
  }
  d.rot = rot;
  d.minAz = minAz;
  d.maxAz = maxAz;
  {
    std::lock_guard guard(control.lock);
    control.shared.minAz = minAz;
    control.shared.maxAz = maxAz;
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
    if (d.calls->stopRotator(d.rot) != cp::kDeviceOk) return RotatorFailed(d, now);
    link.nextPollMs = now;
  }
  if (turnTo) {
    double raw = BearingInRange(*turnTo, d.minAz, d.maxAz, d.positionKnown ? d.lastPosition : 0);
    int rc = d.calls->setPosition(d.rot, raw, d.lastElevation);
    if (rc == cp::kDeviceInvalid) {
      Report("ROTATOR REFUSED THE BEARING");
      std::lock_guard guard(control.lock);
      control.shared.target.reset();
    } else if (rc != cp::kDeviceOk) {
      return RotatorFailed(d, now);
    } else {
      d.moving = true;
      d.targetRaw = raw;
      d.lastMovedMs = now;
      link.nextPollMs = now;
    }
  }
  if (now < link.nextPollMs) return;
  double az = 0, el = 0;
  if (d.calls->getPosition(d.rot, &az, &el) != cp::kDeviceOk) return RotatorFailed(d, now);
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
    d.calls->closeRig(d.rig);
    d.rig = nullptr;
  }
  d.radio.open = false;
}

void OpenRadio(Devices& d, int64_t now) {
  if (!Reachable(d, d.radioSetting)) return LinkLost(d.radio, "RADIO", now);
  void* rig = nullptr;
  int rc = d.calls->openRig(d.radioSetting, &rig);
  if (rc == cp::kDeviceNoModel) {
    Report("RADIO: NO HAMLIB MODEL " + std::to_string(d.radioSetting.model));
    d.radio.givenUp = true;
    return;
  }
  if (rc != cp::kDeviceOk) return LinkLost(d.radio, "RADIO", now);
  d.rig = rig;
  {
    std::lock_guard guard(control.lock);
    control.shared.radioUp = true;
  }
  LinkUp(d.radio, "RADIO", now);
}

void PollRadio(Devices& d, int64_t now) {
  Link& link = d.radio;
  if (!link.configured || link.givenUp) return;
  if (!link.open && now >= link.nextOpenMs) OpenRadio(d, now);
  if (!link.open || now < link.nextPollMs) return;
  int64_t hz = 0;
  std::string mode;
  if (d.calls->readRig(d.rig, &hz, &mode) != cp::kDeviceOk) {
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
  control.shared.reading = RadioReading{hz, KindOfMode(mode)};
  ++control.shared.readings;
}

int64_t NextDeadline(const Devices& d, int64_t now) {
  int64_t next = INT64_MAX;
  for (const Link* link : {&d.rotator, &d.radio}) {
    if (!link->configured || link->givenUp) continue;
    next = std::min(next, link->open ? link->nextPollMs : link->nextOpenMs);
  }
  return next == INT64_MAX ? now + kRotatorIdlePollMs : next;
}

// One round under the poll lock; the time the next one is due.
// What the main loop shows or acts on: a change of it wakes the main loop
// (a reading that is the same as the last one does not).
struct Shown {
  std::optional<double> bearing, target;
  RadioReading reading;
  bool rotatorUp, radioUp;
  size_t messages;
  bool operator==(const Shown& o) const {
    return bearing == o.bearing && target == o.target && reading.hz == o.reading.hz &&
           reading.mode == o.reading.mode && rotatorUp == o.rotatorUp && radioUp == o.radioUp &&
           messages == o.messages;
  }
};
Shown WhatIsShown() {
  std::lock_guard guard(control.lock);
  const Shared& s = control.shared;
  return Shown{s.bearing, s.target, s.reading, s.rotatorUp, s.radioUp, s.messages.size()};
}

int64_t PollRound(int64_t now) {
  std::lock_guard poll(control.pollLock);
  std::optional<double> turnTo;
  bool stop = false;
  {
    std::lock_guard guard(control.lock);
    turnTo = std::exchange(control.shared.turnRequest, std::nullopt);
    stop = std::exchange(control.shared.stopRequest, false);
  }
  Shown before = WhatIsShown();
  PollRotator(control.devices, now, turnTo, stop);
  PollRadio(control.devices, now);
  if (!(WhatIsShown() == before)) cp::WakeMainLoop();
  return NextDeadline(control.devices, now);
}

void CloseDevices() {
  std::lock_guard poll(control.pollLock);
  CloseRotator(control.devices);
  CloseRadio(control.devices);
}

bool EndThread(int64_t waitMs) {
  {
    std::lock_guard guard(control.lock);
    control.shared.running = false;
  }
  if (!std::exchange(control.threadRuns, false)) return true;
  return cp::StopDeviceThread(waitMs);
}

// A device that hangs must not hold the end of the program: the log is
// saved and the terminal given back already, or is next.
void StopAtExit() {
  if (EndThread(kExitWaitMs)) CloseDevices();
}

}  // namespace

RadioModeKind KindOfMode(std::string_view name) {
  if (name.empty()) return RadioModeKind::Unknown;
  if (name == "CW" || name == "CWR") return RadioModeKind::Cw;
  if (name == "USB" || name == "LSB" || name == "FM") return RadioModeKind::Phone;
  return RadioModeKind::Other;
}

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

void StartRadioControl(const cp::DeviceLinkSetting& rotator, const cp::DeviceLinkSetting& radio) {
  StopRadioControl();
  bool any = rotator.kind != cp::LinkKind::Off || radio.kind != cp::LinkKind::Off;
  const cp::RadioDeviceCalls* calls = control.calls ? control.calls : &cp::HamlibDevices();
  {
    std::lock_guard poll(control.pollLock);
    control.devices = Devices{};
    control.devices.calls = calls;
    control.devices.rotatorSetting = rotator;
    control.devices.radioSetting = radio;
    control.devices.rotator.configured = rotator.kind != cp::LinkKind::Off;
    control.devices.radio.configured = radio.kind != cp::LinkKind::Off;
  }
  {
    std::lock_guard guard(control.lock);
    control.shared = Shared{};
    control.shared.rotatorConfigured = rotator.kind != cp::LinkKind::Off;
    control.shared.radioConfigured = radio.kind != cp::LinkKind::Off;
    control.shared.running = any;
  }
  if (!any) return;
  if (std::string problem = calls->prepare(); !problem.empty()) {
    // Without the library nothing can be opened, now or on a retry: each
    // device says so once, and the logger goes on without them.
    std::lock_guard poll(control.pollLock);
    for (auto [link, name] : {std::pair{&control.devices.rotator, "ROTATOR"}, {&control.devices.radio, "RADIO"}}) {
      if (!link->configured) continue;
      Report(std::string(name) + ": " + problem);
      link->givenUp = true;
    }
    return;
  }
  cp::AtNormalExit(StopAtExit);
  if (Manual()) return;
  control.threadRuns = true;
  cp::StartDeviceThread(PollRound, CloseDevices);
}

void StopRadioControl() {
  EndThread(-1);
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
  if (control.threadRuns) cp::WakeDeviceThread();
}

void StopAntenna() {
  {
    std::lock_guard guard(control.lock);
    if (!control.shared.rotatorConfigured) return;
    control.shared.turnRequest.reset();
    control.shared.target.reset();
    control.shared.stopRequest = true;
  }
  if (control.threadRuns) cp::WakeDeviceThread();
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

void UseRadioDevices(const cp::RadioDeviceCalls* calls) { control.calls = calls; }

void UseManualRadioPolls(bool manual) { control.manual = manual; }

void PollRadioDevices(int64_t nowMs) { PollRound(nowMs); }

void PumpRadioPolls() {
  if (!Manual()) return;
  {
    std::lock_guard guard(control.lock);
    if (!control.shared.running) return;
  }
  PollRadioDevices(static_cast<int64_t>(cp::MonotonicMs()));
}

bool SetRadioForTest(int64_t hz, std::string_view mode) {
  std::lock_guard poll(control.pollLock);
  if (!control.devices.rig) return false;
  return control.devices.calls->setRig(control.devices.rig, hz, mode) == cp::kDeviceOk;
}

std::pair<double, double> RotatorRange() {
  std::lock_guard guard(control.lock);
  return {control.shared.minAz, control.shared.maxAz};
}

}  // namespace korvant
