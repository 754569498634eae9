// The end of korvant: the quit question and the orderly end that stops the
// keyer and the timer and saves the parameters, the log and the database.
#pragma once

namespace korvant {

// Asks "Are you sure ?"; Y, y or Enter end the program through OrderlyEnd.
// Any other key returns with the call field blanked.
void QuitDialog();

// Stops sending, removes the timer, clears the screen, writes the
// ParameterFile, the log of the current band and (when changed in mode AU)
// the database, and exits with status 0. Also what SIGHUP and SIGTERM run.
[[noreturn]] void OrderlyEnd();

// The saving part of OrderlyEnd, without the exit (tests call it).
void SaveEverything();

}  // namespace korvant
