// Threads of the program's own beside the main one, and work for the exit:
// the engines start their helpers here and never hold a thread object or
// call the system themselves.
#pragma once
#include <atomic>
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

// The monotonic clock in ns (real time, never a test's fake clock).
int64_t MonotonicNowNs();

// A word other threads change to wake a waiter: the waiter returns once
// `word` is no longer `seen` (after NotifyChange), or at the monotonic time
// deadlineNs (WaitForChangeUntil), or now and then for no reason.
void WaitForChange(std::atomic<uint32_t>& word, uint32_t seen);
void WaitForChangeUntil(std::atomic<uint32_t>& word, uint32_t seen, int64_t deadlineNs);
// Changes the word and wakes its waiter.
void NotifyChange(std::atomic<uint32_t>& word);

// Any thread: the main thread's key wait looks at the screen again now (a
// value it draws has changed), through the exit guards' wake pipe; one byte
// at most waits in it.
void WakeMainLoop();
// The key wait, once it has emptied the pipe and before it presents: the
// next WakeMainLoop writes again.
void MainLoopAwake();

// Runs fn once at a normal exit (exit(), the end of main), however often it
// is asked for; the calls run in the reverse order of their first request.
void RunAtExitOnce(void (*fn)());

}  // namespace console::platform
