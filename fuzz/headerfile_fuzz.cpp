// HEADER.DAT is kept from contest to contest and edited by hand. Whatever
// it holds, reading takes each field within its limit, and what is read
// survives a write and a read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ediconvert/header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ediconvert;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  EdiHeader read;
  ParseHeaderFile(bytes, read);
  for (int n = 1; n <= kKeptFields; ++n)
    if (read[n].size() > static_cast<size_t>(FieldAt(n).readMax)) std::abort();
  EdiHeader again;
  ParseHeaderFile(FormatHeaderFile(read), again);
  if (again.values != read.values) std::abort();
  return 0;
}
