// The operator's clock correction outlives a restart in KORVANT.CLK: one
// line with the correction in milliseconds.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvant {

inline constexpr std::string_view kClockFileName = "KORVANT.CLK";
inline constexpr uint64_t kMaxClockFileBytes = 256;  // one number on one line
// Sets the clock's correction from the file. What the operator is told when
// the file holds no usable correction (the clock then runs uncorrected);
// nullopt when it is missing or usable.
std::optional<std::string> LoadClockCorrection();

}  // namespace korvant
