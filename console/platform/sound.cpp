#include "console/platform/sound.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <condition_variable>
#include <thread>
#include <type_traits>

#include "console/platform/settings.h"
#include "console/platform/timer.h"
#include "console/platform/wavfile.h"

namespace console::platform {

void ResetSoundDevice();

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEdgeSeconds = 0.005;  // raised-cosine rise and fall: no clicks
constexpr double kAmplitude = 0.35 * 32767;
constexpr int kAlsaRate = 48000;
constexpr int kAlsaPeriodFrames = 240;       // 5 ms
constexpr unsigned kAlsaLatencyUs = 15000;   // three periods
// Silence this long puts the device to rest: a station on battery should
// not wake 200 times a second for nothing between two messages.
constexpr int kAlsaIdlePeriods = 100;        // 0.5 s
constexpr int kWavRate = 22050;
// Tone changes the WAV writer may fall behind by: minutes of keyed CW.
constexpr uint32_t kWavPending = kWavPendingChanges;
// Tone changes the recording backend keeps; later ones are counted only.
constexpr size_t kMaxRecordedTones = 1 << 14;

// A sine whose loudness follows the key with soft edges; the phase runs on
// across frequency changes.
struct Synth {
  double phase = 0;     // radians
  double edge = 0;      // 0 silent .. 1 full
  int sounding = 0;     // frequency of the last tone, kept through the fall
};

int16_t NextSample(Synth& s, int target, int rate) {
  double step = 1.0 / (kEdgeSeconds * rate);
  if (target > 0) {
    s.sounding = target;
    s.edge = std::min(1.0, s.edge + step);
  } else {
    s.edge = std::max(0.0, s.edge - step);
  }
  if (s.edge == 0) return 0;
  s.phase += 2 * kPi * s.sounding / rate;
  if (s.phase > 2 * kPi) s.phase -= 2 * kPi;
  double gain = 0.5 - 0.5 * std::cos(kPi * s.edge);
  return static_cast<int16_t>(std::lround(kAmplitude * gain * std::sin(s.phase)));
}

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// The timeline a recording or WAV file follows: pumped ticks when the
// timer is driven by hand (tests), the monotonic clock otherwise.
int64_t TimelineNs(bool manual) {
  return manual ? static_cast<int64_t>(TimerTicks()) * kTickPeriodNs : NowNs();
}

struct RecordedTone {
  uint64_t tick;
  int64_t ns;
  int frequency;
};

// A change of the tone as handed to the WAV writer: from `ns` on the
// timeline the file follows, `frequency` sounds.
struct WavChange {
  int64_t ns;
  int frequency;
};

// ALSA through dlopen: the few entry points used.
struct Alsa {
  void* library = nullptr;
  int (*setErrorHandler)(void (*)(const char*, int, const char*, int, const char*, ...)) = nullptr;
  int (*open)(void** pcm, const char* name, int stream, int mode) = nullptr;
  int (*setParams)(void* pcm, int format, int access, unsigned channels, unsigned rate, int resample,
                   unsigned latencyUs) = nullptr;
  long (*writei)(void* pcm, const void* buffer, unsigned long frames) = nullptr;
  long (*readi)(void* pcm, void* buffer, unsigned long frames) = nullptr;
  int (*recover)(void* pcm, int err, int silent) = nullptr;
  int (*drop)(void* pcm) = nullptr;
  int (*prepare)(void* pcm) = nullptr;
  int (*close)(void* pcm) = nullptr;
  const char* (*strerror)(int err) = nullptr;
};

struct SoundState {
  std::mutex lock;                 // backend choice, WAV file, thread start
  bool bound = false;
  SoundKind kind = SoundKind::Off;
  std::atomic<int> frequency{0};   // what Tone asked for, Hz; 0 silence

  // ALSA writer thread; it rests on `wake` while there is nothing to play
  std::thread thread;
  std::atomic<bool> stop{false};
  std::mutex idleLock;
  std::condition_variable wake;

  // WAV file. The file is written by a thread of its own, so that a slow
  // disk never holds up the tick that changed the tone: the changes go
  // through a ring with one producer at a time (under `lock`) and the
  // writer as its only consumer. A full ring drops the change and counts
  // it; the writer reports the count.
  bool wavRunning = false;         // the writer thread was started
  bool manualTimeline = false;
  int64_t wavStartNs = 0;
  std::unique_ptr<WavChange[]> wavRing;  // kWavPending entries
  std::atomic<uint32_t> wavHead{0};      // changes handed over
  std::atomic<uint32_t> wavTail{0};      // changes written
  std::atomic<uint32_t> wavSignal{0};    // bumped for every hand-over and the stop
  std::atomic<uint64_t> wavLost{0};      // changes dropped on a full ring
  std::atomic<int64_t> wavEndNs{0};      // at the stop: the file is written up to here
  std::atomic<void (*)()> wavHook{nullptr};
  // owned by the writer thread
  int wavFd = -1;
  uint64_t wavSamples = 0;         // samples written so far
  Synth wavSynth;

  // recording: allocated when the backend is first chosen, kept for the run
  std::atomic<RecordedTone*> recorded{nullptr};  // kMaxRecordedTones entries
  std::atomic<size_t> recordedCount{0};
};
SoundState sound;

void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

bool LoadAlsa(Alsa& a) {
  a.library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!a.library) return false;
  auto sym = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(a.library, name));
    return slot != nullptr;
  };
  return sym(a.setErrorHandler, "snd_lib_error_set_handler") && sym(a.open, "snd_pcm_open") &&
         sym(a.setParams, "snd_pcm_set_params") && sym(a.writei, "snd_pcm_writei") &&
         sym(a.readi, "snd_pcm_readi") &&
         sym(a.recover, "snd_pcm_recover") && sym(a.drop, "snd_pcm_drop") && sym(a.prepare, "snd_pcm_prepare") &&
         sym(a.close, "snd_pcm_close") &&
         sym(a.strerror, "snd_strerror");
}

// The library, loaded once for the run by whichever sound thread needs it
// first; null when it is not there.
const Alsa* SharedAlsa() {
  static Alsa alsa;
  static bool loaded = false;
  static std::once_flag once;
  std::call_once(once, [] {
    loaded = LoadAlsa(alsa);
    // Before anything else: libasound prints its errors on stderr otherwise.
    if (loaded) alsa.setErrorHandler(SilentAlsaError);
  });
  return loaded ? &alsa : nullptr;
}

void AlsaThread(std::string device, bool reportFailure) {
  const Alsa* shared = SharedAlsa();
  if (!shared) {
    if (reportFailure) ReportDeviceProblem("sound: libasound.so.2 not found; no sound");
    return;
  }
  const Alsa& alsa = *shared;
  void* pcm = nullptr;
  constexpr int kPlayback = 0, kS16Le = 2, kInterleaved = 3;
  int err = alsa.open(&pcm, device.c_str(), kPlayback, 0);
  if (err == 0) err = alsa.setParams(pcm, kS16Le, kInterleaved, 1, kAlsaRate, 1, kAlsaLatencyUs);
  if (err < 0) {
    if (pcm) alsa.close(pcm);
    if (reportFailure)
      ReportDeviceProblem("sound: ALSA device " + device + ": " + alsa.strerror(err) + "; no sound");
    return;
  }
  Synth synth;
  std::array<int16_t, kAlsaPeriodFrames> buffer{};
  // The blocking write paces the loop; silence is written too, so that a
  // tone starts within the device's latency. Some devices (ALSA's "null")
  // take everything at once: then the loop paces itself on the clock.
  int64_t start = NowNs();
  uint64_t frames = 0;
  int silentPeriods = 0;
  while (!sound.stop.load(std::memory_order_relaxed)) {
    int target = sound.frequency.load(std::memory_order_relaxed);
    silentPeriods = target == 0 && synth.edge == 0 ? silentPeriods + 1 : 0;
    if (silentPeriods > kAlsaIdlePeriods) {
      alsa.drop(pcm);
      {
        std::unique_lock guard(sound.idleLock);
        sound.wake.wait(guard, [] { return sound.stop.load() || sound.frequency.load() != 0; });
      }
      if (sound.stop.load() || alsa.prepare(pcm) < 0) break;
      start = NowNs();
      frames = 0;
      silentPeriods = 0;
      continue;
    }
    for (auto& sample : buffer) sample = NextSample(synth, target, kAlsaRate);
    long written = alsa.writei(pcm, buffer.data(), buffer.size());
    if (written < 0 && alsa.recover(pcm, static_cast<int>(written), 1) < 0) break;
    if (written > 0) frames += static_cast<uint64_t>(written);
    int64_t ahead = static_cast<int64_t>(frames * 1000000000 / kAlsaRate) - (NowNs() - start);
    if (ahead > int64_t{kAlsaLatencyUs} * 1000)
      std::this_thread::sleep_for(std::chrono::nanoseconds(ahead - int64_t{kAlsaLatencyUs} * 1000 / 2));
    else if (ahead < -100000000)
      start = NowNs() - static_cast<int64_t>(frames * 1000000000 / kAlsaRate);  // after an underrun
  }
  alsa.drop(pcm);
  alsa.close(pcm);
}

void PutLe(uint8_t* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The header with the sizes of what has been written so far, so that the
// file plays even if the program never closes it.
// 16-bit PCM, `dataBytes` of samples after it.
std::string WavHeader(int rate, int channels, uint32_t dataBytes) {
  std::string h = WavBytes(WavSound{rate, channels, 16, {}});
  PutLe(reinterpret_cast<uint8_t*>(h.data()) + 4, 36 + dataBytes, 4);
  PutLe(reinterpret_cast<uint8_t*>(h.data()) + 40, dataBytes, 4);
  return h;
}

void WriteWavHeader() {
  std::string h = WavHeader(kWavRate, 1, static_cast<uint32_t>(sound.wavSamples * 2));
  ssize_t ignored = pwrite(sound.wavFd, h.data(), h.size(), 0);
  (void)ignored;
}

// Writes the samples up to `untilNs` on the file's timeline with the tone
// `target`; on the writer thread.
void CatchUpWav(int64_t untilNs, int target) {
  if (sound.wavFd < 0) return;
  int64_t elapsed = untilNs - sound.wavStartNs;
  uint64_t due = elapsed > 0 ? static_cast<uint64_t>(elapsed) * kWavRate / 1000000000 : 0;
  std::array<uint8_t, 4096> chunk;
  while (sound.wavSamples < due) {
    size_t n = 0;
    while (n + 2 <= chunk.size() && sound.wavSamples + n / 2 < due) {
      PutLe(chunk.data() + n, static_cast<uint16_t>(NextSample(sound.wavSynth, target, kWavRate)), 2);
      n += 2;
    }
    if (auto hook = sound.wavHook.load()) hook();
    off_t at = static_cast<off_t>(44 + sound.wavSamples * 2);
    if (pwrite(sound.wavFd, chunk.data(), n, at) != static_cast<ssize_t>(n)) {
      ReportDeviceProblem(std::string("sound: WAV file: ") + strerror(errno) + "; no sound");
      close(sound.wavFd);
      sound.wavFd = -1;
      return;
    }
    sound.wavSamples += n / 2;
  }
  WriteWavHeader();
}

void WavThread(std::string path) {
  sound.wavFd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (sound.wavFd < 0) ReportDeviceProblem("sound: " + path + ": " + strerror(errno) + "; no sound");
  sound.wavSamples = 0;
  sound.wavSynth = Synth{};
  if (sound.wavFd >= 0) WriteWavHeader();
  int target = 0;
  uint32_t tail = sound.wavTail.load();
  for (;;) {
    // Read before the look, so that a hand-over after it ends the wait.
    uint32_t signal = sound.wavSignal.load(std::memory_order_acquire);
    bool stopping = sound.stop.load(std::memory_order_acquire);
    uint32_t head = sound.wavHead.load(std::memory_order_acquire);
    while (tail != head) {
      WavChange change = sound.wavRing[tail % kWavPending];
      CatchUpWav(change.ns, target);
      target = change.frequency;
      sound.wavTail.store(++tail, std::memory_order_release);
    }
    if (uint64_t lost = sound.wavLost.exchange(0))
      ReportDeviceProblem("sound: WAV file: the writer fell behind, " + std::to_string(lost) +
                          " tone changes are missing from the file");
    if (stopping) break;
    sound.wavSignal.wait(signal, std::memory_order_acquire);
  }
  CatchUpWav(sound.wavEndNs.load(), target);
  if (sound.wavFd >= 0) close(sound.wavFd);
  sound.wavFd = -1;
}

void WakeWav() {
  sound.wavSignal.fetch_add(1, std::memory_order_release);
  sound.wavSignal.notify_one();
}

// Never waits for the writer; the caller holds the lock.
void HandToWav(int frequency) {
  uint32_t head = sound.wavHead.load(std::memory_order_relaxed);
  if (head - sound.wavTail.load(std::memory_order_acquire) >= kWavPending) {
    sound.wavLost.fetch_add(1);
  } else {
    sound.wavRing[head % kWavPending] = {TimelineNs(sound.manualTimeline), frequency};
    sound.wavHead.store(head + 1, std::memory_order_release);
  }
  WakeWav();
}

void StartWav(const std::string& path) {
  sound.manualTimeline = TicksAreManual();
  sound.wavStartNs = TimelineNs(sound.manualTimeline);
  if (!sound.wavRing) sound.wavRing = std::make_unique<WavChange[]>(kWavPending);
  sound.wavHead.store(0);
  sound.wavTail.store(0);
  sound.wavLost.store(0);
  sound.stop.store(false);
  sound.thread = std::thread(WavThread, path);
  sound.wavRunning = true;
}

// A resting ALSA thread goes on; taking its lock after the change keeps the
// wake-up from falling between its look and its wait.
void WakeAlsa() {
  { std::lock_guard guard(sound.idleLock); }
  sound.wake.notify_one();
}

// Chooses the backend from the settings on first use; the caller holds the lock.
void Bind() {
  if (sound.bound) return;
  sound.bound = true;
  sound.kind = settings.sound.kind;
  if (sound.kind == SoundKind::Wav) StartWav(settings.sound.device);
  if (sound.kind == SoundKind::Record && !sound.recorded.load())
    sound.recorded.store(new RecordedTone[kMaxRecordedTones], std::memory_order_release);
  if (sound.kind == SoundKind::Alsa) {
    sound.stop.store(false);
    sound.thread = std::thread(AlsaThread, settings.sound.device, settings.fromFile);
  }
  static std::once_flag atExit;
  std::call_once(atExit, [] { std::atexit(CloseSound); });
}

void Change(int frequency) {
  LoadSettings();  // before the lock: a first load resets this module
  std::lock_guard guard(sound.lock);
  Bind();
  int before = sound.frequency.load();
  if (before == frequency) return;
  if (sound.kind == SoundKind::Wav && sound.wavRunning) HandToWav(frequency);
  sound.frequency.store(frequency);
  if (sound.kind == SoundKind::Alsa && frequency != 0) WakeAlsa();
  if (sound.kind == SoundKind::Record) {
    size_t i = sound.recordedCount.fetch_add(1);
    if (i < kMaxRecordedTones) sound.recorded.load()[i] = {TimerTicks(), NowNs(), frequency};
  }
}

// ---- the voice keyer's thread: plays a clip or records, one job at a time

enum class VoiceJobKind : uint8_t { None, Play, Capture };

struct VoiceState {
  std::mutex lock;  // everything below but the atomics; never held across device I/O
  std::condition_variable wake;
  std::thread thread;
  bool quit = false;
  VoiceJobKind pending = VoiceJobKind::None;
  bool busy = false;  // the thread runs a job
  std::shared_ptr<const VoiceClip> pendingClip;
  std::atomic<bool> stop{false};  // ends the job running
  std::atomic<VoicePhase> phase{VoicePhase::Idle};
  std::atomic<uint64_t> clipsDone{0};
  std::atomic<uint64_t> samplesRecorded{0};
  std::atomic<VoiceKeyHook> hook{nullptr};
  std::optional<Capture> capture;    // a finished recording, until taken
  std::vector<std::string> problems;
  std::vector<int16_t> recorded;     // Record output
};
VoiceState voice;

using Clock = std::chrono::steady_clock;

// Sleeps until `until` or a stop; true when stopped.
bool VoiceWaitUntil(Clock::time_point until) {
  std::unique_lock guard(voice.lock);
  return voice.wake.wait_until(guard, until, [] { return voice.stop.load() || voice.quit; });
}

void VoiceProblem(std::string text) {
  std::lock_guard guard(voice.lock);
  voice.problems.push_back(std::move(text));
}

SoundSetting VoiceOut() {
  const VoiceSetting& v = settings.voice;
  if (v.outSet) return v.out;
  return settings.sound.kind == SoundKind::Alsa ? settings.sound : SoundSetting{};
}
SoundSetting VoiceIn() {
  const VoiceSetting& v = settings.voice;
  if (v.inSet) return v.in;
  return settings.sound.kind == SoundKind::Alsa ? settings.sound : SoundSetting{};
}

// Where a clip's samples go: an ALSA device, a WAV file written as it
// plays, the in-memory record.
struct VoiceSink {
  SoundKind kind = SoundKind::Off;
  void* pcm = nullptr;
  int fd = -1;
  uint64_t bytes = 0;
  int rate = 0, channels = 1;
};

bool OpenSink(VoiceSink& sink, const SoundSetting& out, const VoiceClip& clip) {
  sink.kind = out.kind;
  sink.rate = clip.rate;
  sink.channels = clip.channels;
  if (out.kind == SoundKind::Alsa) {
    const Alsa* alsa = SharedAlsa();
    if (!alsa) {
      VoiceProblem("VOICE: libasound.so.2 not found");
      return false;
    }
    constexpr int kPlayback = 0, kS16Le = 2, kInterleaved = 3;
    int err = alsa->open(&sink.pcm, out.device.c_str(), kPlayback, 0);
    // ALSA converts the file's rate and channels where the card differs.
    if (err == 0)
      err = alsa->setParams(sink.pcm, kS16Le, kInterleaved, static_cast<unsigned>(clip.channels),
                            static_cast<unsigned>(clip.rate), 1, kAlsaLatencyUs * 3);
    if (err < 0) {
      if (sink.pcm) alsa->close(sink.pcm);
      sink.pcm = nullptr;
      VoiceProblem("VOICE: ALSA " + out.device + ": " + alsa->strerror(err));
      return false;
    }
  } else if (out.kind == SoundKind::Wav) {
    sink.fd = open(out.device.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (sink.fd < 0) {
      VoiceProblem("VOICE: " + out.device + ": " + strerror(errno));
      return false;
    }
    std::string h = WavHeader(clip.rate, clip.channels, 0);
    if (write(sink.fd, h.data(), h.size()) != static_cast<ssize_t>(h.size())) {
      VoiceProblem("VOICE: " + out.device + ": " + strerror(errno));
      return false;
    }
  }
  return true;
}

// False when the device failed for good.
bool SinkWrite(VoiceSink& sink, const int16_t* samples, size_t frames) {
  size_t count = frames * static_cast<size_t>(sink.channels);
  if (sink.kind == SoundKind::Alsa) {
    const Alsa& alsa = *SharedAlsa();
    while (frames > 0) {
      long written = alsa.writei(sink.pcm, samples, frames);
      if (written < 0) {
        if (alsa.recover(sink.pcm, static_cast<int>(written), 1) < 0) {
          VoiceProblem(std::string("VOICE: ALSA: ") + alsa.strerror(static_cast<int>(written)));
          return false;
        }
        continue;
      }
      frames -= static_cast<size_t>(written);
      samples += static_cast<size_t>(written) * static_cast<size_t>(sink.channels);
    }
  } else if (sink.kind == SoundKind::Wav) {
    std::string bytes(count * 2, '\0');
    for (size_t i = 0; i < count; ++i) PutLe(reinterpret_cast<uint8_t*>(bytes.data()) + 2 * i, static_cast<uint16_t>(samples[i]), 2);
    if (write(sink.fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      VoiceProblem(std::string("VOICE: WAV file: ") + strerror(errno));
      return false;
    }
    sink.bytes += bytes.size();
  } else if (sink.kind == SoundKind::Record) {
    std::lock_guard guard(voice.lock);
    voice.recorded.insert(voice.recorded.end(), samples, samples + count);
  }
  return true;
}

void CloseSink(VoiceSink& sink) {
  if (sink.pcm) {
    const Alsa& alsa = *SharedAlsa();
    alsa.drop(sink.pcm);  // at a stop: what is buffered goes at once
    alsa.close(sink.pcm);
    sink.pcm = nullptr;
  }
  if (sink.fd >= 0) {
    // The header with the sizes of what played, so that the file plays.
    std::string h = WavHeader(sink.rate, sink.channels, static_cast<uint32_t>(sink.bytes));
    ssize_t ignored = pwrite(sink.fd, h.data(), h.size(), 0);
    (void)ignored;
    close(sink.fd);
    sink.fd = -1;
  }
}

void SetVoiceKey(bool on) {
  if (VoiceKeyHook hook = voice.hook.load()) hook(on);
}

void PlayJob(const VoiceClip& clip, const SoundSetting& out) {
  {
    // Under the lock, so that a stop that came first keeps PTT down.
    std::lock_guard guard(voice.lock);
    if (voice.stop.load()) return;
    SetVoiceKey(true);
  }
  VoiceSink sink;
  bool open = clip.rate > 0 && clip.channels > 0 && OpenSink(sink, out, clip);
  auto start = Clock::now() + std::chrono::milliseconds(clip.leadMs);
  bool stopped = VoiceWaitUntil(start);
  // Buffers of 10 ms: a stop is seen within one. The device's own blocking
  // write paces ALSA a little ahead; the other outputs follow the clock.
  const size_t chunk = std::max<size_t>(1, static_cast<size_t>(clip.rate) / 100);
  const size_t channels = static_cast<size_t>(std::max(clip.channels, 1));
  const size_t frames = clip.samples.size() / channels;
  const auto ahead = out.kind == SoundKind::Alsa ? std::chrono::microseconds(kAlsaLatencyUs) : std::chrono::microseconds(0);
  auto due = [&](size_t frame) {
    return start + std::chrono::nanoseconds(static_cast<int64_t>(frame) * 1000000000 / std::max(clip.rate, 1));
  };
  size_t at = 0;
  while (!stopped && at < frames) {
    size_t n = std::min(chunk, frames - at);
    if (open && !SinkWrite(sink, clip.samples.data() + at * channels, n)) open = false;
    at += n;
    stopped = VoiceWaitUntil(due(at) - ahead);
  }
  if (!stopped) VoiceWaitUntil(due(frames) + std::chrono::milliseconds(clip.tailMs));
  CloseSink(sink);
  SetVoiceKey(false);
}

// The microphone: an ALSA capture device, or a WAV file played into the
// recording in real time (a dry run without a sound card).
Capture CaptureJob(const SoundSetting& in) {
  Capture c;
  voice.samplesRecorded.store(0);
  c.rate = kCaptureRate;
  const size_t limit = static_cast<size_t>(kCaptureRate) * kMaxCaptureSeconds;
  if (in.kind == SoundKind::Alsa) {
    const Alsa* alsa = SharedAlsa();
    if (!alsa) {
      c.problem = "libasound.so.2 not found";
      return c;
    }
    constexpr int kCapture = 1, kS16Le = 2, kInterleaved = 3;
    void* pcm = nullptr;
    int err = alsa->open(&pcm, in.device.c_str(), kCapture, 0);
    if (err == 0) err = alsa->setParams(pcm, kS16Le, kInterleaved, 1, kCaptureRate, 1, 100000);
    if (err < 0) {
      if (pcm) alsa->close(pcm);
      c.problem = "ALSA " + in.device + ": " + alsa->strerror(err);
      return c;
    }
    std::array<int16_t, kCaptureRate / 100> buffer{};
    while (!voice.stop.load() && c.samples.size() < limit) {
      long got = alsa->readi(pcm, buffer.data(), buffer.size());
      if (got < 0) {
        if (alsa->recover(pcm, static_cast<int>(got), 1) < 0) {
          c.problem = std::string("ALSA ") + in.device + ": " + alsa->strerror(static_cast<int>(got));
          break;
        }
        continue;
      }
      c.samples.insert(c.samples.end(), buffer.begin(), buffer.begin() + got);
      voice.samplesRecorded.store(c.samples.size());
    }
    alsa->drop(pcm);
    alsa->close(pcm);
    return c;
  }
  if (in.kind == SoundKind::Wav) {
    std::string bytes;
    int fd = open(in.device.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      c.problem = in.device + ": " + strerror(errno);
      return c;
    }
    char block[65536];
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0 && bytes.size() < limit * 4 + 4096) bytes.append(block, static_cast<size_t>(n));
    close(fd);
    std::string problem;
    std::optional<WavSound> source = ParseWav(bytes, problem);
    if (!source) {
      c.problem = in.device + ": " + problem;
      return c;
    }
    c.rate = source->rate;
    c.channels = source->channels;
    size_t chunk = static_cast<size_t>(source->rate / 100) * static_cast<size_t>(source->channels);
    auto start = Clock::now();
    size_t at = 0;
    while (at < source->samples.size()) {
      size_t n2 = std::min(chunk, source->samples.size() - at);
      c.samples.insert(c.samples.end(), source->samples.begin() + static_cast<ptrdiff_t>(at),
                       source->samples.begin() + static_cast<ptrdiff_t>(at + n2));
      at += n2;
      voice.samplesRecorded.store(c.samples.size());
      auto frames = static_cast<int64_t>(at / static_cast<size_t>(source->channels));
      if (VoiceWaitUntil(start + std::chrono::nanoseconds(frames * 1000000000 / source->rate))) return c;
    }
    // The microphone falls silent; the recording ends with Esc.
    while (!VoiceWaitUntil(Clock::now() + std::chrono::seconds(1))) {
    }
    return c;
  }
  c.problem = "no voice input";
  return c;
}

void VoiceThread() {
  for (;;) {
    VoiceJobKind kind;
    std::shared_ptr<const VoiceClip> clip;
    SoundSetting out, in;
    {
      std::unique_lock guard(voice.lock);
      voice.wake.wait(guard, [] { return voice.quit || voice.pending != VoiceJobKind::None; });
      if (voice.quit) return;
      kind = std::exchange(voice.pending, VoiceJobKind::None);
      clip = std::move(voice.pendingClip);
      voice.stop.store(false);
      voice.busy = true;
      voice.phase.store(kind == VoiceJobKind::Play ? VoicePhase::Playing : VoicePhase::Recording);
      out = VoiceOut();
      in = VoiceIn();
    }
    if (kind == VoiceJobKind::Play) {
      PlayJob(*clip, out);
      std::lock_guard guard(voice.lock);
      voice.clipsDone.fetch_add(1);
    } else {
      Capture c = CaptureJob(in);
      std::lock_guard guard(voice.lock);
      voice.capture = std::move(c);
    }
    std::lock_guard guard(voice.lock);
    voice.busy = false;
    if (voice.pending == VoiceJobKind::None) voice.phase.store(VoicePhase::Idle);
  }
}

// Hands the thread its next job, ending the one running; the thread is
// started on first use.
// A recording ended before the thread began it ends as an empty one; the
// caller holds the lock.
void DropPendingJob() {
  if (voice.pending == VoiceJobKind::Capture) voice.capture = Capture{"", kCaptureRate, 1, {}};
  voice.pending = VoiceJobKind::None;
  voice.pendingClip = nullptr;
  if (!voice.busy) voice.phase.store(VoicePhase::Idle);
}

void PostVoiceJob(VoiceJobKind kind, std::shared_ptr<const VoiceClip> clip) {
  LoadSettings();
  std::lock_guard guard(voice.lock);
  DropPendingJob();
  if (!voice.thread.joinable()) {
    voice.quit = false;
    voice.thread = std::thread(VoiceThread);
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(CloseSound); });
  }
  voice.pending = kind;
  voice.pendingClip = std::move(clip);
  if (kind != VoiceJobKind::None) voice.phase.store(kind == VoiceJobKind::Play ? VoicePhase::Playing : VoicePhase::Recording);
  voice.stop.store(true);
  voice.wake.notify_all();
}

void CloseVoice() {
  {
    std::lock_guard guard(voice.lock);
    voice.quit = true;
    voice.pending = VoiceJobKind::None;
    voice.stop.store(true);
    voice.wake.notify_all();
  }
  if (voice.thread.joinable()) voice.thread.join();
  voice.phase.store(VoicePhase::Idle);
}

}  // namespace

void Tone(int frequencyHz) { Change(frequencyHz > 0 ? frequencyHz : 0); }
void NoTone() { Change(0); }
int CurrentTone() { return sound.frequency.load(); }

static void CloseTone() {
  std::lock_guard guard(sound.lock);
  if (sound.wavRunning) sound.wavEndNs.store(TimelineNs(sound.manualTimeline));
  sound.stop.store(true, std::memory_order_release);
  WakeAlsa();
  WakeWav();
  if (sound.thread.joinable()) sound.thread.join();
  sound.wavRunning = false;
}

void CloseSound() {
  CloseTone();
  CloseVoice();
}

void ResetSoundDevice() {
  CloseSound();
  std::lock_guard guard(sound.lock);
  sound.bound = false;
  sound.frequency.store(0);
}

std::vector<ToneEvent> RecordedTones() {
  std::vector<ToneEvent> out;
  const RecordedTone* recorded = sound.recorded.load(std::memory_order_acquire);
  size_t n = recorded ? std::min(sound.recordedCount.load(), kMaxRecordedTones) : 0;
  for (size_t i = 0; i < n; ++i)
    out.push_back({recorded[i].tick, static_cast<double>(recorded[i].ns) / 1e6, recorded[i].frequency});
  return out;
}

void ClearRecordedTones() { sound.recordedCount.store(0); }

void SetWavWriteHook(void (*hook)()) { sound.wavHook.store(hook); }

void SetVoiceKeyHook(VoiceKeyHook hook) { voice.hook.store(hook); }

bool VoiceOutputConfigured() {
  LoadSettings();
  return VoiceOut().kind != SoundKind::Off;
}

bool VoiceInputConfigured() {
  LoadSettings();
  SoundKind kind = VoiceIn().kind;
  return kind == SoundKind::Alsa || kind == SoundKind::Wav;
}

void PlayVoice(std::shared_ptr<const VoiceClip> clip) { PostVoiceJob(VoiceJobKind::Play, std::move(clip)); }
void StartCapture() { PostVoiceJob(VoiceJobKind::Capture, nullptr); }

void StopVoice() {
  std::lock_guard guard(voice.lock);
  DropPendingJob();
  voice.stop.store(true);
  voice.wake.notify_all();
}

VoiceStatus CurrentVoiceStatus() {
  std::lock_guard guard(voice.lock);
  return {voice.phase.load(), voice.clipsDone.load(), voice.samplesRecorded.load()};
}

std::optional<Capture> TakeCapture() {
  std::lock_guard guard(voice.lock);
  return std::exchange(voice.capture, std::nullopt);
}

std::vector<std::string> TakeVoiceProblems() {
  std::lock_guard guard(voice.lock);
  return std::exchange(voice.problems, {});
}

std::vector<int16_t> RecordedVoice() {
  std::lock_guard guard(voice.lock);
  return voice.recorded;
}

void ClearRecordedVoice() {
  std::lock_guard guard(voice.lock);
  voice.recorded.clear();
}

}  // namespace console::platform
