/*
 * Passes the terminal backend's starter to RunKorvant and returns its result.
 */
#include "console/platform/backend.h"
#include "korvant/app/startup.h"

int main(int argc, char** argv) { return korvant::RunKorvant(argc, argv, console::platform::StartTerminal); }
