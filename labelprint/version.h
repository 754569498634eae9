// The version labelprint shows on its screens and prints for --version.
#pragma once

namespace labelprint {

inline constexpr const char* kVersion = "1.3";

}  // namespace labelprint
