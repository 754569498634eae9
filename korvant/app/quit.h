// The end of korvant: the quit question and the orderly end that stops the
// keyer and the timer and saves the parameters, the log and the database.
#pragma once

namespace korvant {

// Asks "Are you sure ?"; Y, y or Enter answer true: the operator asked for
// the end, which the caller hands up to RunKorvant (nothing is saved yet).
// Any other key answers false, with the call field blanked.
bool QuitDialog();

// Stops sending, removes the timer, clears the screen and writes the
// ParameterFile, the log of the current band and (when changed in mode AU)
// the database: what a run does last before RunKorvant gives the terminal
// back. Also what SIGHUP and SIGTERM run.
void SaveEverything();

}  // namespace korvant
