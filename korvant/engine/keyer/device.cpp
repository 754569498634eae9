/*
 * Carries the engine's commands to one keying device on a thread of its own. PostKeyerCommand and
 * PostKeyerStop leave work under the lock and wake the thread, which takes it out and calls the
 * device with the lock released, so a slow device does not hold up the poster. Reports come back
 * through atomics the engine reads on its ticks, and through a short message list for the
 * operator. A stop travels as a flag beside the queue and overtakes it.
 */
#include "korvant/engine/keyer/device.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <utility>

#include "console/platform/mutex.h"
#include "console/platform/threads.h"

namespace korvant {

namespace {

namespace cp = console::platform;

constexpr int64_t kRetryMs = 3000;  // a lost device is opened again this often
constexpr int kPollMs = 10;         // a device with reports is read this often
constexpr size_t kMaxMessages = 16;

int64_t NowNs() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Command {
  KeyerCommandKind kind;
  int value;
  uint32_t seq;
  std::string text;
};

struct DeviceRuntime {
  cp::Mutex lock;
  std::condition_variable_any wake;
  std::deque<Command> queue GUARDED_BY(lock);
  bool stopPending GUARDED_BY(lock) = false;
  bool running GUARDED_BY(lock) = false;
  std::vector<std::string> messages GUARDED_BY(lock);
  const KeyingDevice* device = nullptr;  // set before the thread starts
  std::string where;
  std::atomic<uint32_t> doneSeq{0};
  std::atomic<bool> away{false};
  std::atomic<uint32_t> generation{0};
  std::atomic<uint32_t> breakIns{0};
  std::string echo;  // the paddle's characters as last shown (thread only)
  std::atomic<int64_t> stopPostedNs{0}, stopSentNs{0};
  cp::ThreadHandle thread;
};
// Never destroyed: a thread left in a device call at exit may still touch it.
DeviceRuntime& runtime = *new DeviceRuntime;

// Takes the lock itself, so the device thread calls it only outside its guarded blocks. With 16
// messages waiting, further ones are dropped until TakeKeyerMessages empties the list.
void Say(std::string text) {
  cp::MutexGuard guard(runtime.lock);
  if (runtime.messages.size() < kMaxMessages) runtime.messages.push_back(std::move(text));
}

std::string Name() { return runtime.device->name; }

// A missing weight or PTT call counts as success: a negative result would make DeviceThread close
// the device as lost.
int Run(const KeyingDevice& d, const Command& c) {
  switch (c.kind) {
    case KeyerCommandKind::Text: return d.sendText(c.seq, c.text);
    case KeyerCommandKind::Append: return d.appendText(c.seq, c.text);
    case KeyerCommandKind::Speed: return d.setSpeed(c.value);
    case KeyerCommandKind::Weight: return d.setWeight ? d.setWeight(c.value) : 0;
    case KeyerCommandKind::Ptt: return d.setPtt ? d.setPtt(c.value != 0) : 0;
  }
  return 0;
}

void DeviceThread() {
  const KeyingDevice& d = *runtime.device;
  bool open = false, everOpen = false, toldAway = false;
  int64_t retryAtNs = 0;
  // The new generation makes the engine's DeviceTick forget the speed and weight it believed set.
  // `toldAway` stays true through failed retries, so a loss gives one message until an open
  // succeeds.
  auto lose = [&](const char* what) {
    d.close();
    open = false;
    runtime.away.store(true);
    runtime.generation.fetch_add(1);
    retryAtNs = NowNs() + kRetryMs * 1000000;
    if (!toldAway) Say(Name() + " " + what);
    toldAway = true;
  };
  for (;;) {
    std::deque<Command> work;
    bool stop = false;
    {
      cp::MutexGuard guard(runtime.lock);
      if (!runtime.running) break;
      work.swap(runtime.queue);
      stop = std::exchange(runtime.stopPending, false);
    }
    if (!open && NowNs() >= retryAtNs) {
      if (d.open(runtime.where) == 0) {
        open = true;
        runtime.away.store(false);
        runtime.generation.fetch_add(1);
        if (toldAway) Say(Name() + " BACK");
        toldAway = false;
        everOpen = true;
      } else {
        lose(everOpen ? "LOST, SENDING STOPPED" : "NOT REACHABLE");
        continue;
      }
    }
    if (!open) {
      // Nothing queued for an absent device is kept for its return.
      cp::MutexGuard guard(runtime.lock);
      runtime.queue.clear();
      runtime.wake.wait_for(runtime.lock, std::chrono::milliseconds(100));
      continue;
    }
    // PostKeyerStop empties the queue as it sets the flag, so whatever was taken along with a stop
    // was posted after it: stopping first keeps that order.
    if (stop) {
      int rc = d.stop();
      runtime.stopSentNs.store(NowNs());
      if (rc < 0) {
        lose("LOST, SENDING STOPPED");
        continue;
      }
    }
    bool failed = false;
    for (const Command& c : work) {
      if (Run(d, c) < 0) {
        failed = true;
        break;
      }
      // The commands left in `work` were posted before this stop and are dropped with it.
      if (KeyerStopWaiting()) break;  // the stop comes first on the next turn
    }
    if (failed) {
      lose("LOST, SENDING STOPPED");
      continue;
    }
    if (d.poll) {
      KeyerReport report;
      if (d.poll(report) < 0) {
        lose("LOST, SENDING STOPPED");
        continue;
      }
      if (report.doneSeq != 0) runtime.doneSeq.store(report.doneSeq);
      if (report.breakIn) runtime.breakIns.fetch_add(1);
      if (!report.echo.empty()) {
        // One line of what the paddle sent, its last characters.
        runtime.echo = (runtime.echo + report.echo);
        // With 24 characters shown and 5 new ones the line has 29, so the first 3 go.
        if (runtime.echo.size() > 26) runtime.echo.erase(0, runtime.echo.size() - 26);
        Say("PADDLE: " + runtime.echo);
      }
    }
    cp::MutexGuard guard(runtime.lock);
    // Checked again under the lock: a post made while the device was being called has already sent
    // its wake-up, and would otherwise lie until the time-out.
    if (runtime.running && runtime.queue.empty() && !runtime.stopPending)
      runtime.wake.wait_for(runtime.lock, std::chrono::milliseconds(d.poll ? kPollMs : 100));
  }
  if (open) {
    d.stop();
    if (d.setPtt) d.setPtt(false);
    d.close();
  }
}

}  // namespace

// The old thread is joined first, so `device`, `where` and `echo` can be set without the lock. The
// generation and break-in counts run on from device to device, which is why UseKeyingDevice notes
// their values after the start.
void StartKeyingDevice(const KeyingDevice* device, const std::string& where) {
  StopKeyingDevice();
  if (!device) return;
  runtime.device = device;
  runtime.where = where;
  // DeviceFinished takes a number at or above its own as done, so one left from an earlier device
  // could end a new text at once.
  runtime.doneSeq.store(0);
  runtime.away.store(false);
  runtime.echo.clear();
  {
    cp::MutexGuard guard(runtime.lock);
    runtime.queue.clear();
    runtime.stopPending = false;
    runtime.running = true;
  }
  runtime.thread = cp::StartThread(DeviceThread);
  cp::RunAtExitOnce(StopKeyingDevice);
}

// The lock must be free again before the join, since the thread needs it to see `running` off.
// `device` is cleared only after the join, because the thread uses it to the end.
void StopKeyingDevice() {
  {
    cp::MutexGuard guard(runtime.lock);
    if (!runtime.running) return;
    runtime.running = false;
  }
  runtime.wake.notify_all();
  cp::JoinThread(runtime.thread);
  runtime.device = nullptr;
}

const KeyingDevice* ActiveKeyingDevice() {
  cp::MutexGuard guard(runtime.lock);
  return runtime.running ? runtime.device : nullptr;
}

void PostKeyerCommand(KeyerCommandKind kind, int value, std::string_view text, uint32_t seq) {
  {
    cp::MutexGuard guard(runtime.lock);
    if (!runtime.running) return;
    runtime.queue.push_back(Command{kind, value, seq, std::string(text)});
  }
  runtime.wake.notify_all();
}

void PostKeyerStop() {
  {
    cp::MutexGuard guard(runtime.lock);
    if (!runtime.running) return;
    runtime.stopPostedNs.store(NowNs());
    runtime.queue.clear();
    runtime.stopPending = true;
  }
  runtime.wake.notify_all();
}

uint32_t KeyerDoneSeq() { return runtime.doneSeq.load(); }
bool KeyerDeviceAway() { return runtime.away.load(); }
uint32_t KeyerDeviceGeneration() { return runtime.generation.load(); }
uint32_t KeyerBreakIns() { return runtime.breakIns.load(); }

bool KeyerStopWaiting() {
  cp::MutexGuard guard(runtime.lock);
  return runtime.stopPending;
}

std::vector<std::string> TakeKeyerMessages() {
  cp::MutexGuard guard(runtime.lock);
  return std::exchange(runtime.messages, {});
}

void PostKeyerMessage(std::string text) { Say(std::move(text)); }

KeyerStopTimes LastKeyerStop() { return {runtime.stopPostedNs.load(), runtime.stopSentNs.load()}; }

}  // namespace korvant
