// An operator file <name>.USR edited by hand or damaged: reading gives each
// of the five values within its width, and what was read, saved as the
// USER DATA dialog saves it, reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/platform/files.h"
#include "labelprint/operator.h"

namespace {

void WritePlain(const std::string& name, std::string_view bytes) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace labelprint;
  namespace files = console::platform::files;
  OperatorData& o = operatorData;
  o = OperatorData{};
  o.fileName = "FUZZ.USR";
  WritePlain(o.fileName, std::string_view(reinterpret_cast<const char*>(data), size));
  ReadOperatorFile();
  if (o.call.size() > kCallWidth || o.tx.size() > kTxWidth || o.ant.size() > kAntWidth ||
      o.locator.size() > kLocatorWidth || o.name.size() > kNameWidth)
    std::abort();
  const OperatorData read = o;
  WritePlain(o.fileName, files::JoinLines({read.call, read.tx, read.ant, read.locator, read.name}));
  ReadOperatorFile();
  if (o.call != read.call || o.tx != read.tx || o.ant != read.ant || o.locator != read.locator || o.name != read.name)
    std::abort();
  return 0;
}
