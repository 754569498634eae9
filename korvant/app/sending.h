// What the operator sends: the function keys and INS of the entry fields,
// the duplicate reply, F3 after logging with "+", the keyboard sender
// (Alt-K), the speed and ratio keys, and the COM/LPT commands. Everything
// ends as text queued on the keying engine's transmit buffer.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "korvant/app/hotkeys.h"

namespace korvant {

// Hands the keying engine what its ticks read of the main loop's state:
// the mode, sidetone, speeds, ABBREV, the QSO of CurrentNumber with the call
// as typed so far, the own call and locator, the F1 text. The editors call
// it before every key wait, so a macro sends the QSO as it stands.
void ShareWithKeyer();

// INS as SendFunctionKey's key number (F1..F10 are 1..10).
inline constexpr int kInsKey = 11;

// The serial sent as the macros send it: the QSO number without blanks,
// cut to 4, with leading zeros to 3 characters ("   7" -> "007").
std::string SentSerialText(std::string_view number);

// F1..F10 (1..10) or INS in an entry field.
void SendFunctionKey(int key);
// The call field was left with a call already logged while CW goes out:
// the rest of the sending gives way to two blanks and the F9 text.
void DuplicateReply();
// After a contact logged with "+" in CW: F3, with the logged call first when
// it was corrected after INS.
void SendF3AfterLogging(std::string_view loggedCall, bool callCorrected);

// Ctrl-Left/Right/PgUp/PgDn and Ctrl-F1..F4 (key codes as ReadKeyCode
// gives them); `show` writes the new value to the panel or a window. False
// for any other key.
bool SpeedKey(uint16_t code, bool show);

// Alt-K: the keyboard sender, until Alt-K, Alt-X or an Esc with nothing
// queued. The letters, digits and signs it can send go out as typed; the
// other keys it knows are these, an action returning true to end it.
void KeyboardSending();
struct KeyboardKeyContext {
  uint16_t code;
};
using KeyboardKey = KeyRow<KeyboardKeyContext, bool>;
std::span<const KeyboardKey> KeyboardSendingKeys();

// COM1..COM4 and LPT1..LPT4 typed in the call field (the text starts with
// "COM" or "LPT").
void KeyingPortCommand(std::string_view text);

}  // namespace korvant
