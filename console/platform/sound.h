// The PC speaker: a tone at a frequency, and silence. Played through ALSA
// (loaded at run time, so nothing is needed to build) when the settings name
// a device that opens; silent otherwise. No ALSA text ever reaches the
// screen. A WAV file or an in-memory recording can take the speaker's place.
// Safe to call from the timer thread: neither the sound card nor the WAV file
// is written on the calling thread.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace console::platform {

// Starts (or changes to) a tone: a sine with 5 ms soft edges, so that keyed
// CW does not click; 0 or less is silence.
void Tone(int frequencyHz);
void NoTone();
// The frequency sounding now, 0 when silent.
int CurrentTone();
// Stops the sound thread and closes the device or WAV file (also at exit).
void CloseSound();

// Recording backend (SOUND kind Record): every change, in order.
struct ToneEvent {
  uint64_t tick = 0;     // fast ticks the timer had run (timer.h TimerTicks)
  double ms = 0;         // monotonic milliseconds
  int frequencyHz = 0;   // 0 = silence
};
std::vector<ToneEvent> RecordedTones();
void ClearRecordedTones();

// WAV backend, for tests: called on the thread that writes the file before
// each write to it; a hook that blocks stands for a stalled disk. Tone
// changes are handed to that thread without waiting for it; when it falls
// behind by more than kWavPendingChanges, the further ones are dropped and
// their number reported as a device problem.
inline constexpr uint32_t kWavPendingChanges = 4096;
void SetWavWriteHook(void (*hook)());

// ---- the voice keyer's sound: a recorded message played on the voice
// output (settings.voice), the microphone recorded from the voice input.
// One thing at a time, on a thread of its own; none of these waits for the
// device. Under the WAV output the clip is written to the file as it
// plays, in real time, so that PTT spans it as on the air.

struct VoiceClip {
  int rate = 0;
  int channels = 1;
  std::vector<int16_t> samples;  // interleaved
  int leadMs = 0;                // PTT on, then this silence before the first sample
  int tailMs = 0;                // PTT stays on this long after the last one
};
// Called on the voice thread: on before the lead, off after the tail or at
// a stop. Not called for a clip stopped before it began.
using VoiceKeyHook = void (*)(bool on);
void SetVoiceKeyHook(VoiceKeyHook hook);
// Whether the settings give the voice keyer somewhere to play / record.
bool VoiceOutputConfigured();
bool VoiceInputConfigured();
// Plays the clip, ending what plays or records now.
void PlayVoice(std::shared_ptr<const VoiceClip> clip);
// Records from the voice input until StopVoice (or kMaxCaptureSeconds),
// ending what plays now.
inline constexpr int kCaptureRate = 22050;  // ALSA input: mono, 16 bit
inline constexpr int kMaxCaptureSeconds = 120;
void StartCapture();
// Ends playing or recording within one buffer.
void StopVoice();

enum class VoicePhase : uint8_t { Idle, Playing, Recording };
struct VoiceStatus {
  VoicePhase phase = VoicePhase::Idle;
  uint64_t clipsDone = 0;  // clips finished (played out, stopped, failed)
  uint64_t samplesRecorded = 0;  // by the recording running or last ended
};
VoiceStatus CurrentVoiceStatus();
// A recording once it is over: the samples, or why there are none.
struct Capture {
  std::string problem;  // empty: it worked
  int rate = 0, channels = 1;
  std::vector<int16_t> samples;
};
std::optional<Capture> TakeCapture();
// What went wrong on the voice thread (a device refused), for the message line.
std::vector<std::string> TakeVoiceProblems();

// Recording backend (voice output kind Record): the samples of every clip
// played, as far as each got.
std::vector<int16_t> RecordedVoice();
void ClearRecordedVoice();

}  // namespace console::platform
