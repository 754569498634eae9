// Runs a piece of a test in a forked child that shares the directory, and
// gives its exit status and what it wrote to stderr. Unlike a death test the
// parent can look at the files the child left behind.
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <utility>

#include "console/platform/files.h"

namespace testsupport {

template <typename Fn>
std::pair<int, std::string> RunInChild(Fn fn) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {-1, ""};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    fn();
    _exit(0);
  }
  close(pipeFds[1]);
  std::string err;
  char buf[256];
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

// A child killed half-way through a Replace of the file, as kill -9 or a
// power cut would stop it: its temporary stays behind. The child's number,
// or -1 when it was not killed.
inline pid_t KillInReplace(const std::string& name) {
  pid_t pid = fork();
  if (pid == 0) {
    rlimit noCore{0, 0}, limit{16, 16};
    setrlimit(RLIMIT_CORE, &noCore);
    std::signal(SIGXFSZ, SIG_DFL);  // the file-size limit's signal ends it
    setrlimit(RLIMIT_FSIZE, &limit);
    console::platform::files::Replace(name, std::string(4096, 'x'));
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? pid : -1;
}

}  // namespace testsupport
