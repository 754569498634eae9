// The version the programs show on their screens and print for --version.
// It comes from the project's version in CMakeLists.txt, the one place it is
// set, so the programs and the package cannot disagree.
#pragma once

#ifndef KORVANT_VERSION
#error "KORVANT_VERSION comes from the build (CMakeLists.txt)"
#endif

namespace korvant {

inline constexpr const char* kVersion = KORVANT_VERSION;

}  // namespace korvant
