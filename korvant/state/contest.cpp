#include "korvant/state/contest.h"

namespace korvant {

ContestParameters contest;

}  // namespace korvant
