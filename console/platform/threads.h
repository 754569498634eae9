// Threads of the program's own beside the main one, and work for the exit:
// the engines start their helpers here and never hold a thread object or
// call the system themselves.
#pragma once
#include <cstdint>

namespace console::platform {

// A started thread; empty (running false) once joined or let go.
struct ThreadHandle {
  void* impl = nullptr;
  bool running() const { return impl != nullptr; }
};

// Runs body on a thread of its own.
ThreadHandle StartThread(void (*body)());
// Waits for the thread to return.
void JoinThread(ThreadHandle& thread);
// Lets the thread run on alone (it must not touch anything the exit
// destroys once it is let go).
void DetachThread(ThreadHandle& thread);
// True when called on that thread.
bool IsCurrentThread(const ThreadHandle& thread);

// Puts the calling thread to sleep for real time (no screen, no fake clock:
// for helper threads and bounded waits on them).
void PauseThreadMs(uint32_t ms);

// Runs fn once at a normal exit (exit(), the end of main), however often it
// is asked for; the calls run in the reverse order of their first request.
void RunAtExitOnce(void (*fn)());

}  // namespace console::platform
