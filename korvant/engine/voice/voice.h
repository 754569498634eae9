// The voice keyer: in SSB the function keys play the operator's recorded
// messages (F1.WAV..F10.WAV of the contest directory, else of the VOICE
// directory of DEVICES.CFG) with PTT on for the message and a short tail,
// the CQ loop repeats F1's, Esc stops, and Shift-F1..F10 record a message
// from the microphone. The sound itself is the platform's (sound.h); PTT
// goes through the keying engine's line like Caps Lock's. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace korvant {

inline constexpr int kVoiceLeadMs = 50;   // PTT before the first sample: the relays switch
inline constexpr int kVoiceTailMs = 200;  // and after the last one
inline constexpr int kVoiceKeys = 10;

struct VoiceKeyerState {
  int recordingKey = 0;  // 1..10 while a recording runs, else 0
};
extern VoiceKeyerState voiceKeyer;
void ResetVoiceKeyer();

// Ties the keyer's PTT to the sound thread and tells the keying engine
// whether the voice keyer runs (it does when the settings give it an
// output); start-up, once the settings are read.
void InstallVoiceKeyer();
bool VoiceKeyerOn();

// "F3.WAV"; the file a key plays: the contest directory's, else the VOICE
// directory's, else "" (none).
std::string VoiceFileName(int key);
std::string FindVoiceFile(int key);

enum class VoiceStart : uint8_t { NoFile, Playing, Failed };
struct VoiceResult {
  VoiceStart start = VoiceStart::NoFile;
  std::string message;  // for the message line when it Failed
};
// F1..F10 in SSB: plays the key's file. NoFile (no voice keyer or no file):
// the key does what it does without one.
VoiceResult PlayVoiceKey(int key);
// Shift-F1..F10 in SSB: records into the contest directory's file of the
// key until Esc; false when there is no voice input. The text says so.
bool StartVoiceRecording(int key, std::string& message);
// Esc: the sound stops, PTT drops at once, a recording ends (and is kept).
void StopVoiceKeyer();
// The key wait's look: a finished recording is written (through a
// temporary file and a rename: a failed one keeps the old message), a due
// CQ repeat plays, the sound thread's problems are taken. Returns the texts
// for the message line.
std::vector<std::string> ServiceVoiceKeyer();

}  // namespace korvant
