#include "console/platform/directories.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace console::platform {

int MakeDirectory(std::string_view path) {
  std::string p(path);
  if (mkdir(p.c_str(), 0777) == 0) return 0;
  if (errno != EEXIST) return errno;
  struct stat st{};
  // lstat: a link planted in place of the folder is not followed.
  if (lstat(p.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace console::platform
