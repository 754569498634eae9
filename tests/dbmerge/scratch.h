// A fresh directory to run in, and small file helpers for the checks.
#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "tests/scratch_dir.h"

namespace dbmerge_test {

using testsupport::ScratchDir;

inline void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

inline std::optional<std::string> ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry of the current directory with its contents ("<dir>" for a
// directory), to show that a run changed nothing.
inline std::map<std::string, std::string> DirectoryContents() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    files[name] = entry.is_directory() ? "<dir>" : ReadFile(name).value_or("?");
  }
  return files;
}

}  // namespace dbmerge_test
