// The operator's notebook of the running contest, read from and written to
// <name>.NOT by the notebook window.
#pragma once
#include "korvant/data/notebook.h"

namespace korvant {

extern NotebookTable notebook;
void ResetNotebook();  // ClearNotebook of the program's notebook

}  // namespace korvant
