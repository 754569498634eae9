// The one way out of a program that cannot go on, and the guards that give
// the terminal back and release the keying lines on every exit path:
// normal end, fatal error, uncaught exception, SIGTERM, SIGHUP, SIGINT,
// SIGQUIT and crash signals.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace console::platform {

using Hook = void (*)();

// Ends the program: release hooks, terminal restored, the message on
// stderr, exit status 1.
[[noreturn]] void Fatal(std::string_view message);
// "I/O error <code> (<os text>) in <operation> of <file>", through Fatal.
[[noreturn]] void FatalIo(std::string_view operation, std::string_view file, int err);
// That message, for an error the program survives.
std::string IoErrorMessage(std::string_view operation, std::string_view file, int err);

// Release hooks run on every exit path before the terminal is restored,
// signal handlers included: they must be async-signal-safe (ioctl, write).
// The keying lines are released this way. At most 8.
void AddReleaseHook(Hook hook);
void RunReleaseHooks();
// The release hooks, then the backend's restore: what every exit path does,
// and what a program that ends normally calls itself before main returns
// (the exit guards then find nothing left to do).
void ReleaseAndRestore();

// With an orderly-end hook set, SIGHUP and SIGTERM do not end the program at
// once: the request is noted and the hook runs on the main thread at the next
// key wait (it is expected to save and exit). Without one they end it. So
// that a main thread stuck elsewhere (a write that hangs) cannot make the
// program deaf to them, a second SIGHUP/SIGTERM ends it at once, and so does
// an alarm when the key wait has not taken the request within
// kOrderlyEndWaitSeconds or the hook has not ended the program within
// kOrderlyEndSaveSeconds (the QSOs are stored one by one as they are logged,
// so what is lost then is only what the orderly end would have added).
inline constexpr unsigned kOrderlyEndWaitSeconds = 5;
inline constexpr unsigned kOrderlyEndSaveSeconds = 30;
void SetOrderlyEndHook(Hook hook);
// True once when SIGHUP/SIGTERM asked for an orderly end (clears it).
bool TakeOrderlyEndRequest();
Hook OrderlyEndHook();
// The write end of the pipe that wakes a key wait when a signal comes;
// -1 until the guards are installed. The key wait polls the read end.
int WakeFd();
int WakeReadFd();

// Writes all the bytes, going on after EINTR; async-signal-safe, for the
// restore and the messages of the exit paths.
void WriteFully(int fd, const char* bytes, size_t n);

// atexit, std::set_terminate and the signal handlers; idempotent.
void InstallExitGuards();

}  // namespace console::platform
