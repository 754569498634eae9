// A fresh directory to run in, made current for the test and removed after.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

namespace dbmerge_test {

struct ScratchDir {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::path path;

  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dbmerge_test_XXXXXX").string();
    path = mkdtemp(pattern.data());
    std::filesystem::current_path(path);
  }
  ~ScratchDir() {
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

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
