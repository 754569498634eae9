// The one-screen header form: its labels and hints, the line editor of its
// fields, the section and band menus, and the moves from field to field
// with HEADER.DAT loaded by F1 on the first field and saved by F2 on the
// last.
#pragma once
#include <cstdint>
#include <string>

#include "ediconvert/header.h"

namespace ediconvert {

// How HeaderFieldEditor was left; the numbers are its exit codes.
enum class FieldExit : uint8_t { Enter = 0, Tab = 1, Up = 3, Down = 4, Esc = 5, F1 = 6, F2 = 7 };

struct FormState {
  bool insert = false;  // the editor's insert flag: kept from field to field for the run
};
extern FormState formState;

// Edits text in place at (x, y), at most maxLength characters, with the
// insert position starting at its first character.
FieldExit HeaderFieldEditor(int x, int y, int maxLength, std::string& text);

// The cleared green screen with the frame, the key hints (the F1 hint only
// when HEADER.DAT exists) and the labels; values are then written in blue.
void DrawHeaderForm(bool headerFileExists);

enum class FormEnd { Finished, Aborted };
// Draws the form and edits it from field 1 until it is finished (the EDI
// file is then written with the header as it stands) or ESC aborts.
FormEnd RunHeaderForm(EdiHeader& header);

}  // namespace ediconvert
