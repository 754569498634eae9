// Every record of the logger's state back to its start value, in one place:
// start-up and the tests both begin from here, so that a record added to a
// module and to this list is reset in both.
#pragma once

namespace korvant {

// Each module's own reset, the dialog stack, and the log locks given up.
// The QSO table is left without capacity: its size comes from the memory
// left once the database is loaded (CreateRecordTable). Nothing is read,
// drawn or sent; the terminal, the timer and the devices are not touched.
void ResetLogger();

}  // namespace korvant
