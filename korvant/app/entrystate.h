// The state of the entry line that outlives one field's editor: the flags
// of the contact being entered, which the commands, the status panel and the
// keyer's macros read and set as well.
#pragma once
#include <cstdint>
#include <string>

namespace korvant {

struct EntryState {
  // the line (its row is logWindow.entryRow of logwindow.h)
  uint8_t exitCode = 0;          // the last editor's exit code
  bool dupeFlag = false;         // the call being edited is a duplicate
  std::string numberText;        // CurrentNumber right-aligned in 4 characters
  // flags of one contact (the keyer's message macros read and set them)
  bool logWithF3 = false;        // "+" in the locator field: log, then send F3
  bool exchangeSent = false;     // the exchange went out: a changed call is a correction
  bool callCorrected = false;    // the call changed after the exchange was sent
  bool insertCapture = false;    // call characters also go to the keyer's PendingInsert
  // settings of the run
  bool aurora = false;           // AURORA: new QSOs get the aurora reports
  // start-up
  bool newContestFlag = false;   // the contest set-up ran in this start
  bool editorsEnabled = false;   // false until the loop starts: the call editor is inert
  // the end
  bool endRequested = false;     // the quit was confirmed: the entry loop returns to RunKorvant
  // capacity
  bool tableFull = false;        // the last CompleteQso was refused for want of room
};
extern EntryState entry;
// The entry line's state (and the text of the last failed store) as at start.
void ResetEntryState();

}  // namespace korvant
