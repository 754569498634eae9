// Runs a piece of a test in a forked child that shares the directory, and
// gives its exit status and what it wrote to stderr. Unlike a death test the
// parent can look at the files the child left behind.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>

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

}  // namespace testsupport
