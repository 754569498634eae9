/*
 * Holds the one set of contest parameters in use and resets it by assigning a default-built one.
 */
#include "korvant/state/contest.h"

namespace korvant {

ContestParameters contest;
void ResetContestParameters() { contest = ContestParameters{}; }

}  // namespace korvant
