/*
 * Holds the notebook as one global that is emptied in place.
 */
#include "korvant/state/notebook.h"

namespace korvant {

NotebookTable notebook;
void ResetNotebook() { ClearNotebook(notebook); }

}  // namespace korvant
