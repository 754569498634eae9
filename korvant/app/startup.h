// The start of korvant: the command line, the contest name, the contest's
// files, the main screen with its areas, and the hand-over to the entry loop.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvant/data/version.h"

namespace korvant {

// The whole program: returns the exit status for main(), every end but a
// fatal error or a signal coming back here. startScreen binds the backend
// it runs on (the terminal's StartTerminal; a test's bound headless one).
int RunKorvant(int argc, char** argv, void (*startScreen)());

// The contest name a command-line argument gives: upper-cased, cut to eight
// characters; nothing when it is not a valid base name.
std::optional<std::string> ContestNameFromArgument(std::string_view argument);

// Clears the screen and draws the log frame with its header line, then
// opens the LogWindow (background 2, text colour 15).
void DrawLogFrame();
// Draws the main screen areas that start-up step 14 draws (status panel,
// statistics) and the "X" of the TX/RX indicator.
void DrawMainScreen();

struct LoadResult;
// Tells the operator, in a message box that waits for a key, when a loaded
// log did not fit the table or ended in a cut-short record.
void ShowLoadNotice(const LoadResult& loaded);

// Every start-up step up to the entry loop, after the contest name is known
// (also the benchmark's entry point); the notices join the problems the
// start tells before the first QSO. Returns false when the operator left
// the set-up of a new contest with Esc (nothing written, nothing started):
// the caller ends the program.
bool StartContest(const std::string& name, const std::vector<std::string>& notices = {});

}  // namespace korvant
