// The two-page help viewer and its text.
#pragma once
#include <array>
#include <string_view>

namespace korvant {

inline constexpr int kHelpLineCount = 62;
// Line k of the help is kHelpText[k - 1]; CP437 bytes, at most 70 characters.
extern const std::array<std::string_view, kHelpLineCount> kHelpText;

// Full-screen viewer: Up, Down, PgUp, PgDn move, Esc returns.
void ShowHelp();

}  // namespace korvant
