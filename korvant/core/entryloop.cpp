#include "korvant/core/entryloop.h"

namespace korvant {

EntryState entry;

// TODO: stub until the entry loop lands.
Step NextStep(Field, bool, uint8_t) { return {}; }
void EntryLoop() {}
void ShowEntryLine() {}
bool CallCheck(uint8_t, bool* logged) {
  if (logged) *logged = false;
  return true;
}
CompleteResult CompleteQso() { return CompleteResult::NotStored; }

}  // namespace korvant
