// The PC speaker: a tone at a frequency, and silence. Played through ALSA
// (loaded at run time, so nothing is needed to build) when the settings name
// a device that opens; silent otherwise. No ALSA text ever reaches the
// screen. A WAV file or an in-memory recording can take the speaker's place.
// Safe to call from the timer thread: neither the sound card nor the WAV file
// is written on the calling thread.
#pragma once
#include <cstdint>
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

}  // namespace console::platform
