#include "console/platform/backend.h"

#include <cstdlib>

namespace console::platform {

namespace {

// Before any backend is bound (a program's very first lines, or a test that
// only works on cells) the screen goes nowhere and no key ever comes.
void PresentNothing() {}
bool NoKey(int, uint16_t*) { return false; }
void RestoreNothing() {}

constexpr Backend kUnbound{"unbound", PresentNothing, NoKey, RestoreNothing, false, true};
const Backend* active = &kUnbound;

}  // namespace

void BindBackend(const Backend* backend) { active = backend ? backend : &kUnbound; }
const Backend& ActiveBackend() { return *active; }

}  // namespace console::platform
