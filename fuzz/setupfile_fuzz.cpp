// Set-up files are exchanged between operators and edited by hand. A file
// with a bad number line must change nothing; any other file must survive a
// write and a read unchanged. (Reading a bad file by name ends the program
// by design; ParseSetupFile is the step before that exit.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "korvant/app/setupfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string before = korvant::FormatSetupFile();
  if (!korvant::ParseSetupFile(bytes)) {
    if (korvant::FormatSetupFile() != before) std::abort();
    return 0;
  }
  std::string written = korvant::FormatSetupFile();
  if (!korvant::ParseSetupFile(written)) std::abort();
  if (korvant::FormatSetupFile() != written) std::abort();
  return 0;
}
