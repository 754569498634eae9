/*
 * Plays and records one WAV file per function key, with PTT following the sound. InstallVoiceKeyer
 * gives the sound thread its PTT hook; PlayVoiceKey and StartVoiceRecording then only start work,
 * and ServiceVoiceKeyer has to be called repeatedly to collect finished captures, problems and due
 * CQ repeats. recordingKey ties a capture to the file it belongs in. keyingState is shared with
 * the timer, so it is touched here under a TimerGuard.
 */
#include "korvant/engine/voice/voice.h"

#include <cstring>
#include <memory>
#include <utility>

#include "console/platform/files.h"
#include "console/platform/settings.h"
#include "console/platform/sound.h"
#include "console/platform/timer.h"
#include "console/platform/wavfile.h"
#include "korvant/engine/keyer/engine.h"

namespace korvant {

VoiceKeyerState voiceKeyer;
void ResetVoiceKeyer() { voiceKeyer = VoiceKeyerState{}; }

namespace {

namespace cp = console::platform;
namespace files = console::platform::files;

constexpr int kSsb = 1;
// Bounds what one key reads: ten minutes of 48 kHz stereo.
constexpr uint64_t kMaxVoiceFileBytes = uint64_t{128} << 20;

void VoicePtt(bool on) { SetVoicePtt(on); }

// An err of 0 carries no system error text, hence the fixed wording.
std::string Reason(const files::IoFailure& f) { return f.err ? std::strerror(f.err) : "cannot be read"; }

}  // namespace

void InstallVoiceKeyer() {
  cp::SetVoiceKeyHook(VoicePtt);
  bool on = cp::VoiceOutputConfigured();
  cp::TimerGuard guard;
  keyingState.voiceKeyer = on;
}

bool VoiceKeyerOn() { return cp::VoiceOutputConfigured(); }

std::string VoiceFileName(int key) { return "F" + std::to_string(key) + ".WAV"; }

std::string FindVoiceFile(int key) {
  std::string name = VoiceFileName(key);
  if (files::Exists(name)) return name;
  const std::string& directory = cp::settings.voice.directory;
  if (directory.empty()) return "";
  std::string there = directory + (directory.back() == '/' ? "" : "/") + name;
  return files::Exists(there) ? there : "";
}

// The file is read and parsed whole before the CQ loop or the sound is touched, so a Failed result
// leaves both as they were.
VoiceResult PlayVoiceKey(int key) {
  if (key < 1 || key > kVoiceKeys || !VoiceKeyerOn()) return {};
  std::string path = FindVoiceFile(key);
  if (path.empty()) return {};
  std::string name = VoiceFileName(key);
  files::IoFailure failure;
  std::optional<std::string> bytes = files::TryReadAll(path, failure, kMaxVoiceFileBytes);
  if (!bytes) return {VoiceStart::Failed, name + ": " + Reason(failure)};
  std::string problem;
  std::optional<cp::WavSound> sound = cp::ParseWav(*bytes, problem);
  if (!sound) return {VoiceStart::Failed, name + ": " + problem};
  if (sound->samples.empty()) return {VoiceStart::Failed, name + ": no sound in it"};
  auto clip = std::make_shared<cp::VoiceClip>();
  clip->rate = sound->rate;
  clip->channels = sound->channels;
  clip->samples = std::move(sound->samples);
  clip->leadMs = kVoiceLeadMs;
  clip->tailMs = kVoiceTailMs;
  if (key == 1) RestartSuspendedCqLoop();
  cp::PlayVoice(std::move(clip));
  return {VoiceStart::Playing, ""};
}

bool StartVoiceRecording(int key, std::string& message) {
  if (key < 1 || key > kVoiceKeys || !cp::VoiceInputConfigured()) return false;
  // PTT is dropped before the capture starts, so that recording does not begin with the
  // transmitter keyed by voice.
  SetVoicePtt(false);
  cp::StartCapture();
  voiceKeyer.recordingKey = key;
  message = "RECORDING " + VoiceFileName(key) + " - ESC ENDS";
  return true;
}

// recordingKey stays set: ServiceVoiceKeyer still needs it to name the file of the capture that
// ends here. Clearing voiceCqDue keeps a repeat that already fell due from playing after the stop.
void StopVoiceKeyer() {
  cp::StopVoice();
  SetVoicePtt(false);
  cp::TimerGuard guard;
  keyingState.voiceCqDue = false;
}

std::vector<std::string> ServiceVoiceKeyer() {
  std::vector<std::string> messages = cp::TakeVoiceProblems();
  if (std::optional<cp::Capture> capture = cp::TakeCapture()) {
    // Taken and cleared in one step, so one capture is filed once and the next needs a new
    // StartVoiceRecording.
    int key = std::exchange(voiceKeyer.recordingKey, 0);
    std::string name = VoiceFileName(key);
    if (key == 0) {
      // a recording nobody asked for any more: dropped
    } else if (!capture->problem.empty()) {
      messages.push_back(name + " NOT RECORDED: " + capture->problem);
    } else if (capture->samples.empty()) {
      messages.push_back(name + ": NOTHING RECORDED, OLD KEPT");
    } else {
      // The length reported below is in whole seconds, rounded down: 283200 frames at 48000 a
      // second are 5.9 s and read 5 S.
      cp::WavSound sound{capture->rate, capture->channels, 16, std::move(capture->samples)};
      if (files::IoFailure f = files::TryReplace(name, cp::WavBytes(sound)))
        messages.push_back(name + " NOT WRITTEN: " + Reason(f));
      else
        messages.push_back(name + " RECORDED " + std::to_string(sound.frames() / static_cast<size_t>(sound.rate)) + " S");
    }
  }
  // The flag and the CQ text are copied under the guard and used after it, so the timer is not
  // held up while a file is read. Outside SSB a due repeat is dropped, not kept for later.
  bool due = false;
  std::string cqText;
  {
    cp::TimerGuard guard;
    due = std::exchange(keyingState.voiceCqDue, false);
    cqText = std::string(keyingState.cqText.view());
    if (keyingState.modeIndex != kSsb) due = false;
  }
  // This comes after the recording is written, so a new F1 message is already used. Without a file
  // the CQ text is queued instead; a file that fails only gives a message.
  if (due) {
    VoiceResult r = PlayVoiceKey(1);
    if (r.start == VoiceStart::NoFile) QueueText(cqText + kCqEndMark);
    if (r.start == VoiceStart::Failed) messages.push_back(r.message);
  }
  return messages;
}

}  // namespace korvant
