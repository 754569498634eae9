// The version the programs show on their screens and print for --version.
#pragma once

namespace korvant {

inline constexpr const char* kVersion = "5.45";

}  // namespace korvant
