// The frame of labelprint: start-up, the main screen, the key loop and its
// commands, the print confirmation, and the three ways the program ends.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "labelprint/version.h"

namespace labelprint {

// The end of the program. The ending operations put their last words on
// the screen and throw this; RunLabelprint gives the terminal back and
// prints the words below the command line, where they stay in sight.
struct ProgramEnd {
  std::string text;  // lines ended by "\n"
};

// The whole program: returns the exit status for main().
int RunLabelprint(int argc, char** argv);
// Start-up and the main loop, until the program ends (throws ProgramEnd).
[[noreturn]] void RunSession();
// Every start-up step up to the main loop (the benchmark's entry point too).
void StartUp();
[[noreturn]] void MainLoop();

// The seven boxes with their fixed contents.
void DrawMainScreen();
void ShowOperatorPanel();

// Commands of the key loop.
namespace command {
inline constexpr uint8_t Print = 0, Size = 1, Device = 2, Moved = 3, Search = 4, RepeatSearch = 5,
                         PreviewDone = 6, OperatorFile = 7, MovedPage = 8, Band = 9, Nothing = 254,
                         Quit = 255;
}
uint8_t KeyLoop();
// Enter: preview, "Print this label ? (Y/N)", the printer checks, the label.
void ConfirmPrint();
// Esc: the EXIT question; Y or Enter end the program.
void ConfirmQuit();
// Ends the program with the message and the banner line.
[[noreturn]] void StopWithMessage(std::string_view message);

// The text attribute when the program started, which its last words use.
extern uint8_t startAttr;

}  // namespace labelprint
