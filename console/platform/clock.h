// The program clock: UTC from the system clock plus a correction that the
// operator sets (the system clock itself is never changed). The PC-style
// views of it: the tick count since midnight and the date as day, month and
// two-digit year.
#pragma once
#include <cstdint>

namespace console::platform {

struct DateTime {
  int year = 2000, month = 1, day = 1;    // full year, 1-12, 1-31
  int hour = 0, minute = 0, second = 0;  // UTC
  int millisecond = 0;
};

// The PC's tick rates, which the stored activity time and the clock's
// arithmetic keep: the BIOS counts 65535 ticks an hour (18.21 a second);
// the on-screen clock takes 1092 of them as a minute, the statistics panel's
// activity time 1094.
inline constexpr uint32_t kTicksPerHour = 65535;
inline constexpr uint32_t kClockTicksPerMinute = 1092;
inline constexpr uint32_t kActivityTicksPerMinute = 1094;
inline constexpr double kTicksPerSecond = 18.21;

DateTime NowUtc();  // system clock + correction
// Ticks since midnight of the program clock at kTicksPerHour.
uint32_t TickCount();
// Milliseconds from now until the tick count since midnight first reads
// `tickCount` (today, or tomorrow when today's has passed).
int64_t MsUntilTickCount(uint32_t tickCount);
// Moves the program clock to this time of day (seconds 0 as the PC sets
// it) or this date, by changing the correction. An impossible value is
// refused silently: false, nothing changed. Two-digit years are 20yy.
bool SetTimeOfDay(int hour, int minute, int second);
bool SetDate(int day, int month, int year);

// The correction in milliseconds, for the programs to keep across runs.
int64_t ClockCorrectionMs();
void SetClockCorrectionMs(int64_t ms);
// Whether the correction, added to the system clock now, gives a date the
// clock can be set to (1980..2099): any correction the operator can make
// is, and one read back from a damaged file (which would overflow the
// arithmetic) is not.
bool ClockCorrectionUsable(int64_t ms);

// Milliseconds on a monotonic clock (headless: the fake clock).
uint64_t MonotonicMs();

// Headless only: the system clock reads this from now on (correction kept),
// and AdvanceClockMs moves it on.
void SetFakeSystemTime(const DateTime& t);
void AdvanceClockMs(uint64_t ms);
void UseSystemClock();
// True while the fake clock is in use (waits then only move it on).
bool FakeClockInUse();

}  // namespace console::platform
