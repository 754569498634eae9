// Hamlib's daemons (rotctld, rigctld from libhamlib-utils) with their dummy
// models on a localhost port, for the tests and benchmarks that talk to
// them as the logger does in a station.
#pragma once
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

inline bool HaveHamlibDaemons() {
  return std::system("command -v rotctld >/dev/null && command -v rigctld >/dev/null") == 0;
}

inline sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A port nobody listens on now (the kernel's pick for port 0).
inline int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(0);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

inline bool Listening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(port);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// A host that swallows connection attempts, as one switched off behind a
// router: a listener whose queue is full, so that the kernel drops the SYNs
// and a blocking connect waits for minutes.
struct SwallowingListener {
  int fd = -1;
  int port = 0;
  std::vector<int> queued;
  SwallowingListener() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    for (int i = 0; i < 4; ++i) {
      int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      queued.push_back(c);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the handshakes settle
  }
  ~SwallowingListener() {
    for (int c : queued) close(c);
    close(fd);
  }
  SwallowingListener(const SwallowingListener&) = delete;
  SwallowingListener& operator=(const SwallowingListener&) = delete;
};

// "rotctld" or "rigctld" -m 1 on 127.0.0.1:port, up until destroyed; the
// constructor waits (2 s at most) until it listens.
struct HamlibDaemon {
  pid_t pid = -1;
  HamlibDaemon(const char* program, int port) {
    std::string p = std::to_string(port);
    pid = fork();
    if (pid == 0) {
      execlp(program, program, "-m", "1", "-T", "127.0.0.1", "-t", p.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100 && !Listening(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~HamlibDaemon() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  HamlibDaemon(const HamlibDaemon&) = delete;
  HamlibDaemon& operator=(const HamlibDaemon&) = delete;
};

}  // namespace testsupport
