// The contest the logger runs: its parameters as read from <name>.PAR and
// changed by the operator while the program runs.
#pragma once
#include "korvant/data/parameters.h"

namespace korvant {

extern ContestParameters contest;
// Back to the values of a program that has read no contest yet.
void ResetContestParameters();

}  // namespace korvant
