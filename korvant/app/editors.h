// The four editors of the entry line (call, report, serial, locator) and the
// hot keys they dispatch. Each edits its text and returns an ExitCode
// (editfield.h) that tells the entry loop what to do next.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "korvant/app/editfield.h"
#include "korvant/app/entryloop.h"
#include "korvant/app/hotkeys.h"
#include "korvant/data/qso.h"

namespace korvant {

struct EditorState {
  int cursorIndex = 1;          // 1-based position where the next character goes
  bool insertMode = false;      // false: overwrite (underline cursor)
  bool textChanged = false;     // set by every key that changed the text
  bool locatorChanged = false;  // a character was typed into the locator field
  // The record field being edited, so that a hot key that redraws the log
  // or moves to another QSO sees the text typed so far (number 0: none).
  int number = 0;
  Field field = Field::Call;
  // While an editor waits for a key: the text of its field so far, which the
  // record only gets when the field is left.
  bool waitingForKey = false;
  std::string typed;
  // The operator has typed or edited over the database's locator proposal
  // for the call on the line (cleared when the call field is entered and
  // when cursor-down brings the next proposal).
  bool proposalHandled = false;
};
extern EditorState editor;
void ResetEditorState();

// Column and row are inside the logWindow; `text` is the field's text.
ExitCode EditCall(int column, int row, int maximum, std::string& text);
ExitCode EditReport(int column, int row, int maximum, std::string& text);
ExitCode EditSerial(int column, int row, int maximum, std::string& text);
ExitCode EditLocator(int column, int row, int maximum, std::string& text);

enum class EditorKind : uint8_t { Call, Report, Serial, Locator };

// What a hot key's action works on: the editor, the key and the field's text.
struct EditorKeyContext {
  EditorKind kind;
  uint16_t code;
  std::string& text;
};
using EditorKey = KeyRow<EditorKeyContext, ExitCode>;

// The hot keys of the call field, and of the report, serial and locator
// fields: every key that is no text key of its editor and does something.
// One row per key; a row's action returns the editor's exit code.
std::span<const EditorKey> CallFieldKeys();
std::span<const EditorKey> OtherFieldKeys();
// The keys an editor takes as editing of its text (cursor keys, Del,
// Backspace, the characters it accepts, upper case): they never reach a
// hot key.
bool IsTextKey(EditorKind kind, uint16_t code);

// Empties the QSO being typed, or marks an older QSO as wiped.
void WipeQso(int number);

enum class Mode : uint8_t { Ssb = kSsb, Cw = kCw };
// Alt-F3 / Alt-F4 and the radio's mode: the new QSO gets the mode and its
// default reports, an older one the mode's label and reports.
void ChangeMode(Mode mode);
// Alt-1..8 and the radio's band (1..8): the log of that band is loaded and
// shown, a call typed on the new QSO goes along. A band another station
// holds is refused with a box.
void ChangeBand(int band);
// Ctrl-B: a " --- " under every band whose log holds the call, blocks where
// the band has no log.
void CheckCallOnBands(const std::string& call);

// Puts the text of the field being typed into its record, as leaving the
// field would (a serial padded), so that an orderly end that comes in the
// middle of a correction saves it too. Nothing when no editor waits.
void CommitTypedField();

// The insert-mode cursor shape (block when inserting, underline otherwise).
void ShowInsertModeCursor();

}  // namespace korvant
