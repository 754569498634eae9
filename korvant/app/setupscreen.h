// The contest set-up form shown once for a new contest: own call, locator,
// operators, addresses, class and CW port. It writes the ParameterFile and,
// when missing, DEFAULT.SET.
#pragma once
#include <string_view>

namespace korvant {

// True when <contestName>.PAR has been written; the caller then marks the
// contest as new. Esc in the call field clears the screen and answers false,
// with nothing written: the operator asked for the end of the program.
bool RunContestSetup(std::string_view contestName);

}  // namespace korvant
