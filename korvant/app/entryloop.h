// The entry line and the loop that runs it: each field of the line is handed
// to its editor (editors.h), whose exit code picks the next field through a
// fixed transition table; a finished contact is scored, stamped, counted and
// stored by CompleteQso, and the line moves on.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvant/app/entrystate.h"

namespace korvant {

// The fields of the entry line, in the order they are edited.
enum class Field : uint8_t { Call, ReportSent, ReportRcvd, SerialRcvd, Locator };

// Columns inside the LogWindow of what the entry line shows.
namespace column {
inline constexpr int Time = 2, Call = 8, RstSent = 23, SerialSent = 26, RstRcvd = 32;
inline constexpr int SerialRcvd = 36, Locator = 41, Mode = 49, Points = 53;
}  // namespace column

// What the loop does after a field's editor returned.
enum class StepKind : uint8_t {
  Edit,           // edit `field` next (the same one: "again")
  LineTop,        // redraw the line and edit the call
  Complete,       // when the QSO is new and complete, CompleteQso; else edit `field`
  Log,            // CompleteQso whatever the fields hold (Enter in the locator field)
  NextDbLocator,  // the next database locator, then the locator again
};
struct Step {
  StepKind kind = StepKind::LineTop;
  Field field = Field::Call;
  bool quitFirst = false;  // the quit dialog comes first (Alt-X)
  bool operator==(const Step&) const = default;
};
// The transition table: the step after `field` returned `code`.
// `callEmpty` tells the two rows of the call field apart.
Step NextStep(Field field, bool callEmpty, uint8_t code);

struct QsoRecord;
// The text of a record's field and its setter (cut to the field's size).
std::string FieldText(const QsoRecord& r, Field field);
void SetFieldText(QsoRecord& r, Field field, std::string_view text);


// Runs the entry line until the operator confirms the quit (by Alt-X or the
// QUIT command: entry.endRequested), then returns with nothing saved yet
// (a headless test's key script may end it first with OutOfKeys).
void EntryLoop();

// Draws the line of record CurrentNumber at EntryRow (resetting the mode and
// reports of a new QSO first), the top of the loop.
void ShowEntryLine();

// Scores, stamps, counts and stores record CurrentNumber and moves the line
// on (Logged). Not stored: no call (NotStored: back to the line top), no
// serial received (NeedSerial: the serial field next), or no room for a
// further QSO (TableFull: the message is on the entry line, nothing typed is
// lost, the line stays), or the log could not be written (StoreFailed: the
// QSO stays on the line as typed and nothing is counted; Enter tries again).
enum class CompleteResult : uint8_t { Logged, NotStored, NeedSerial, TableFull, StoreFailed };
CompleteResult CompleteQso();

// What leaving the call field with `code` asks of the checks: the reply to
// a CW sending for a duplicate only when the field was left (Enter, Tab,
// Space; not a band change, Alt-P or INS, which queues F9 itself), the
// database's locator proposal except after a band change or Alt-P.
bool WantsDuplicateReply(uint8_t code);
bool WantsLocatorProposal(uint8_t code);

// The call check when the call field is left with 0, 1, 2 or 6. Returns
// false when the text was a command (the call is emptied; go to the line
// top). When Enter completed the new QSO at once, `completed` holds what
// CompleteQso gave.
bool CallCheck(uint8_t code, std::optional<CompleteResult>* completed);

}  // namespace korvant
