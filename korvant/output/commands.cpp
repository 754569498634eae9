/*
 * Returns true for empty text and false for any other.
 */
#include "korvant/output/commands.h"

namespace korvant {

bool RunCallFieldCommand(std::string_view text) { return text.empty(); }

}  // namespace korvant
