/*
 * Holds the shared editor state; each edit function reports Enter at once and leaves the caller's
 * string unchanged, and the other functions do nothing.
 */
#include "korvant/core/editors.h"

namespace korvant {

EditorState editor;

// TODO: stubs until the editors land.
ExitCode EditCall(int, int, int, std::string&) { return exitcode::Enter; }
ExitCode EditReport(int, int, int, std::string&) { return exitcode::Enter; }
ExitCode EditSerial(int, int, int, std::string&) { return exitcode::Enter; }
ExitCode EditLocator(int, int, int, std::string&) { return exitcode::Enter; }
void WipeQso(int) {}
void ChangeMode(int) {}
void CheckCallOnBands(const std::string&) {}
void ShowInsertModeCursor() {}

}  // namespace korvant
