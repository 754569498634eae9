#include "korvant/output/quit.h"

#include <cstdlib>

namespace korvant {

// TODO: stubs until the quit path lands.
void QuitDialog() {}
void SaveEverything() {}
void OrderlyEnd() { std::exit(0); }

}  // namespace korvant
