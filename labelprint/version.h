// The version labelprint's own screens show. --version prints the suite's
// (korvant/data/version.h) with this one behind it.
#pragma once

namespace labelprint {

inline constexpr const char* kVersion = "1.3";

}  // namespace labelprint
