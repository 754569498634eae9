#include "korvant/state/notebook.h"

namespace korvant {

NotebookTable notebook;

}  // namespace korvant
