// The keying daemons the device tests talk to, started on 127.0.0.1 and a
// free port, stopped by their pid: cwdaemon with its null keying device,
// rigctld with the dummy radio. Their logs go to a file the test reads.
#pragma once
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

inline std::string ReadLog(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool WaitForLog(const std::string& path, const std::string& text, int ms = 10000) {
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (ReadLog(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A UDP port nobody has bound now.
inline int FreeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// A program with its stdout and stderr to `log`, until Stop or the end.
struct LoggedDaemon {
  pid_t pid = -1;
  std::string log;
  LoggedDaemon(std::vector<std::string> argv, std::string logPath) : log(std::move(logPath)) {
    pid = fork();
    if (pid == 0) {
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  void Stop() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~LoggedDaemon() { Stop(); }
  LoggedDaemon(const LoggedDaemon&) = delete;
  LoggedDaemon& operator=(const LoggedDaemon&) = delete;
};

inline bool HaveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null").c_str()) == 0;
}

// cwdaemon on `port` (it binds every address; the test talks to 127.0.0.1).
inline std::vector<std::string> CwdaemonArgs(int port) {
  return {"cwdaemon", "-n", "-d", "null", "-x", "n", "-p", std::to_string(port), "-y", "d"};
}

}  // namespace testsupport
