#include "korvant/engine/keyer/radiokeyer.h"

#include <chrono>

namespace korvant {

namespace {

namespace cp = console::platform;

constexpr size_t kMaxMorse = 400;  // rigctld keeps some 500 characters of one command
// Hamlib's codes for a radio that does not answer (timeout, I/O error);
// any other error is a refusal of that one call.
constexpr int kTimeout = -5, kIo = -6;
constexpr int64_t kAliveMs = 1000;  // a radio that went away is noticed this soon

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct RadioKeyer {
  cp::DeviceLinkSetting link;
  const cp::RadioDeviceCalls* calls = nullptr;
  const cp::RadioKeyingCalls* keying = nullptr;
  void* rig = nullptr;
  bool toldStop = false, toldSpeed = false, toldPtt = false;
  int64_t aliveAtMs = 0;
};
RadioKeyer radio;

const cp::RadioDeviceCalls& Calls() { return radio.calls ? *radio.calls : cp::HamlibDevices(); }
const cp::RadioKeyingCalls& Keying() { return radio.keying ? *radio.keying : cp::HamlibKeying(); }

// A refusal is told once per kind and sending goes on; a radio that does
// not answer is a loss.
int Checked(int rc, bool& told, const char* what) {
  if (rc >= 0) return 0;
  if (rc == kTimeout || rc == kIo) return rc;
  if (!told) PostKeyerMessage(std::string("RADIO: ") + what);
  told = true;
  return 0;
}

void Close() {
  if (radio.rig) Calls().closeRig(radio.rig);
  radio.rig = nullptr;
}

int Open(const std::string&) {
  Close();
  const cp::RadioDeviceCalls& c = Calls();
  if (radio.link.kind == cp::LinkKind::Off) return -1;
  c.prepare();
  if (radio.link.kind == cp::LinkKind::Daemon && !c.answers(radio.link.path)) return kIo;
  int rc = c.openRig(radio.link, &radio.rig);
  if (rc != 0) radio.rig = nullptr;
  radio.aliveAtMs = NowMs() + kAliveMs;
  return rc;
}

int SendText(uint32_t, std::string_view text) {
  std::string morse = RadioMorseText(text);
  if (morse.empty()) return 0;
  bool told = false;
  return Checked(Keying().sendMorse(radio.rig, morse), told, "NO CW TEXT");
}

int Stop() {
  // Many radios have no stop for their keyer: PTT off still ends the
  // transmission.
  int rc = Checked(Keying().stopMorse(radio.rig), radio.toldStop, "NO KEYER STOP, PTT DROPPED");
  if (rc < 0) return rc;
  return Checked(Keying().setPtt(radio.rig, false), radio.toldPtt, "NO PTT");
}

int SetSpeed(int wpm) { return Checked(Keying().setKeySpeed(radio.rig, wpm), radio.toldSpeed, "NO KEYER SPEED"); }

int SetPtt(bool on) { return Checked(Keying().setPtt(radio.rig, on), radio.toldPtt, "NO PTT"); }

// Hamlib says nothing of the radio's keyer: a reading now and then only
// shows that the radio is still there.
int Poll(KeyerReport&) {
  int64_t now = NowMs();
  if (now < radio.aliveAtMs) return 0;
  radio.aliveAtMs = now + kAliveMs;
  int64_t hz = 0;
  std::string mode;
  int rc = Calls().readRig(radio.rig, &hz, &mode);
  return rc == kTimeout || rc == kIo ? rc : 0;
}

}  // namespace

std::string RadioMorseText(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f || c == '\\') continue;
    if (out.size() >= kMaxMorse) break;
    out.push_back(c);
  }
  return out;
}

void SetRadioKeyerLink(const cp::DeviceLinkSetting& link, const cp::RadioDeviceCalls* calls,
                       const cp::RadioKeyingCalls* keying) {
  radio.link = link;
  radio.calls = calls;
  radio.keying = keying;
  radio.toldStop = radio.toldSpeed = radio.toldPtt = false;
}

const KeyingDevice& RadioKeyerDevice() {
  static constexpr KeyingDevice kDevice{"RADIO", Open, Close,   SendText, SendText, Stop, SetSpeed, nullptr,
                                        SetPtt,  Poll, kLacksWeight | kLacksRatio | kLacksDone | kLacksInTextSpeed};
  return kDevice;
}

}  // namespace korvant
