// A fresh temporary directory made current for one test or benchmark and
// removed after it, so that the files of one never meet another's. It lies
// under TMPDIR (else /tmp). A death test's child that ends through exit()
// never runs its destructors: the directories a process made are also
// removed when it exits, each by the process that made it.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ScratchRegistry {
  std::vector<std::pair<pid_t, std::filesystem::path>> made;
  ~ScratchRegistry() {
    std::error_code ignored;
    for (const auto& [pid, path] : made)
      if (pid == getpid()) std::filesystem::remove_all(path, ignored);
  }
};
inline ScratchRegistry scratchRegistry;

struct ScratchDir {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::path path;
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvant-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
    scratchRegistry.made.emplace_back(getpid(), path);
    std::filesystem::current_path(path);
  }
  ~ScratchDir() {
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
};

}  // namespace testsupport
