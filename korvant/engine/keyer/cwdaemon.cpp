#include "korvant/engine/keyer/cwdaemon.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "console/platform/keyerlink.h"

namespace korvant {

namespace {

namespace cp = console::platform;

constexpr char kEsc = '\x1b';
constexpr size_t kMaxText = kCwdaemonMaxRequest;  // it keys no more than 256 bytes of one request
constexpr int kAnswerMs = 150;        // a refusal comes back within this on a LAN
constexpr int64_t kProbeBusyMs = 300;  // while a message is out: is it still there?
constexpr int64_t kProbeIdleMs = 2000;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The device thread's own record.
struct CwdaemonLink {
  int fd = -1;
  uint32_t lastSeq = 0, doneSeq = 0;
  int weight = 0;  // as last set: the probe repeats it
  int64_t probeAtMs = 0;
};
CwdaemonLink link;

int Send(std::string_view datagram) {
  if (link.fd < 0) return -EBADF;
  return cp::UdpSend(link.fd, datagram);
}

std::string Esc(char code, std::string_view arg = {}) { return std::string{kEsc, code} + std::string(arg); }

void Close() {
  cp::UdpClose(link.fd);
  link = CwdaemonLink{};
}

int Open(const std::string& where) {
  Close();
  size_t colon = where.rfind(':');
  if (colon == std::string::npos) return -EINVAL;
  int fd = cp::UdpOpen(where.substr(0, colon), std::stoi(where.substr(colon + 1)));
  if (fd < 0) return fd;
  link.fd = fd;
  // Nothing left keying from before; a daemon that is not there refuses it.
  if (int rc = Send(Esc('4')); rc < 0) return Close(), rc;
  char buffer[64];
  if (int rc = cp::UdpReceive(fd, buffer, sizeof buffer, kAnswerMs); rc < 0 && rc != -EAGAIN) return Close(), rc;
  return 0;
}

int SendText(uint32_t seq, std::string_view text) {
  std::string keyed = CwdaemonText(text);
  if (keyed.empty()) return 0;
  // It keys at most 256 bytes of a request: longer texts go in pieces, the
  // reply asked for with the last (it comes once all is keyed).
  for (size_t at = 0; at < keyed.size(); at += kMaxText) {
    bool last = at + kMaxText >= keyed.size();
    if (last) {
      if (int rc = Send(Esc('h', std::to_string(seq))); rc < 0) return rc;
      link.lastSeq = seq;
    }
    if (int rc = Send(std::string_view(keyed).substr(at, kMaxText)); rc < 0) return rc;
  }
  link.probeAtMs = NowMs() + kProbeBusyMs;
  return 0;
}

int Stop() {
  link.doneSeq = link.lastSeq;
  if (int rc = Send(Esc('4')); rc < 0) return rc;
  return Send(Esc('a', "0"));
}

int SetSpeed(int wpm) { return Send(CwdaemonSpeed(wpm)); }

int SetWeight(int percent) {
  std::string request = CwdaemonWeight(percent);
  link.weight = std::stoi(request.substr(2));
  return Send(request);
}

int SetPtt(bool on) { return Send(Esc('a', on ? "1" : "0")); }

int Poll(KeyerReport& report) {
  char buffer[64];
  for (;;) {
    int n = cp::UdpReceive(link.fd, buffer, sizeof buffer, 0);
    if (n == -EAGAIN) break;
    if (n < 0) return n;
    if (uint32_t tag = CwdaemonReplyTag({buffer, static_cast<size_t>(n)})) link.doneSeq = tag;
  }
  // A daemon that stopped answers nothing: a request it gets no harm from
  // brings the refusal that tells.
  int64_t now = NowMs();
  if (now >= link.probeAtMs) {
    link.probeAtMs = now + (link.doneSeq == link.lastSeq ? kProbeIdleMs : kProbeBusyMs);
    if (int rc = Send(Esc('7', std::to_string(link.weight))); rc < 0) return rc;
  }
  report.doneSeq = link.doneSeq;
  return 0;
}

}  // namespace

std::string CwdaemonSpeed(int wpm) { return Esc('2', std::to_string(std::clamp(wpm, 4, 60))); }

std::string CwdaemonWeight(int percent) { return Esc('7', std::to_string(std::clamp(percent - 50, -50, 50))); }

std::string CwdaemonText(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    // Its own speed signs and half-space would change what the logger
    // times; an ESC would be taken as a request.
    if (u < 0x20 || u >= 0x7f || c == '+' || c == '-' || c == '~') continue;
    out.push_back(c);
  }
  return out;
}

uint32_t CwdaemonReplyTag(std::string_view d) {
  if (d.size() < 2 || d[0] != 'h') return 0;
  uint32_t tag = 0;
  size_t i = 1;
  for (; i < d.size() && d[i] >= '0' && d[i] <= '9'; ++i) tag = tag * 10 + static_cast<uint32_t>(d[i] - '0');
  if (i == 1) return 0;
  std::string_view rest = d.substr(i);
  return rest.empty() || rest == "\r\n" ? tag : 0;
}

const KeyingDevice& CwdaemonDevice() {
  static constexpr KeyingDevice kDevice{
      "CWDAEMON", Open, Close, SendText, SendText, Stop, SetSpeed, SetWeight, SetPtt, Poll, kLacksRatio};
  return kDevice;
}

}  // namespace korvant
