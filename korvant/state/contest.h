// The contest the logger runs: its parameters as read from <name>.PAR and
// changed by the operator while the program runs.
#pragma once
#include "korvant/data/parameters.h"

namespace korvant {

extern ContestParameters contest;

}  // namespace korvant
