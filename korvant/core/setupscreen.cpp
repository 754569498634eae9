/*
 * RunContestSetup ignores its argument and returns at once, asking the operator nothing.
 */
#include "korvant/core/setupscreen.h"

namespace korvant {

void RunContestSetup(std::string_view) {}

}  // namespace korvant
