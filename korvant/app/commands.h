// Commands typed into the call field in place of a call sign.
#pragma once
#include <string_view>

namespace korvant {

// True when the text was a command (or empty) and has been carried out; the
// entry loop then empties the call field. False: the text is a call sign.
bool RunCallFieldCommand(std::string_view text);

}  // namespace korvant
