#include "korvant/core/startup.h"

namespace korvant {

// TODO: stubs until start-up lands.
int RunKorvant(int, char**) { return 0; }
std::optional<std::string> ContestNameFromArgument(std::string_view) { return std::nullopt; }
void DrawLogFrame() {}
void DrawMainScreen() {}
bool StartContest(const std::string&) { return false; }

}  // namespace korvant
