#include "console/platform/clock.h"

#include <atomic>
#include <chrono>

namespace console::platform {

namespace {

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kMsPerDay = 86'400'000;
constexpr int64_t kMsPerHour = 3'600'000;
// The PC's clock took 1980 to 2099.
constexpr int kFirstYear = 1980, kLastYear = 2099;

// Shared with the timer thread, which reads the time to draw the clock:
// every field is an atomic of its own and no two are read as a pair where a
// torn read would matter (a clock drawn 1 ms off is harmless).
struct ClockState {
  std::atomic<int64_t> correctionMs{0};  // program clock - system clock, ms
  std::atomic<bool> fake{false};         // headless: the fake clock is in use
  std::atomic<int64_t> fakeSystemMs{0};  // fake system clock, ms since 1970 UTC
  std::atomic<uint64_t> fakeMonotonicMs{0};  // fake monotonic clock, ms
};
ClockState clockState;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (the usual
// era arithmetic, valid far beyond any contest date).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

int64_t SystemMs() {
  if (clockState.fake.load()) return clockState.fakeSystemMs.load();
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t ProgramMs() { return SystemMs() + clockState.correctionMs.load(); }

int64_t ToMs(const DateTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * kMsPerDay +
         ((t.hour * 60 + t.minute) * 60 + t.second) * kMsPerSecond + t.millisecond;
}

DateTime FromMs(int64_t ms) {
  DateTime t;
  int64_t days = FloorDiv(ms, kMsPerDay);
  int64_t inDay = ms - days * kMsPerDay;
  CivilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(inDay / kMsPerHour);
  t.minute = static_cast<int>(inDay / 60'000 % 60);
  t.second = static_cast<int>(inDay / kMsPerSecond % 60);
  t.millisecond = static_cast<int>(inDay % kMsPerSecond);
  return t;
}

// Moves the program clock so that it reads `target` now.
void MoveProgramClockTo(int64_t targetMs, int64_t nowMs) {
  clockState.correctionMs.fetch_add(targetMs - nowMs);
}

}  // namespace

DateTime NowUtc() { return FromMs(ProgramMs()); }

uint32_t TickCount() {
  int64_t ms = ProgramMs();
  int64_t inDay = ms - FloorDiv(ms, kMsPerDay) * kMsPerDay;
  return static_cast<uint32_t>(inDay * int64_t{kTicksPerHour} / kMsPerHour);
}

int64_t MsUntilTickCount(uint32_t tickCount) {
  int64_t ms = ProgramMs();
  int64_t inDay = ms - FloorDiv(ms, kMsPerDay) * kMsPerDay;
  // the first millisecond whose count reaches it
  int64_t at = (int64_t{tickCount} * kMsPerHour + kTicksPerHour - 1) / kTicksPerHour;
  if (at < inDay) at += kMsPerDay;
  return at - inDay;
}

bool SetTimeOfDay(int hour, int minute, int second) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
  int64_t now = ProgramMs();
  int64_t midnight = FloorDiv(now, kMsPerDay) * kMsPerDay;
  MoveProgramClockTo(midnight + ((hour * 60 + minute) * 60 + second) * kMsPerSecond, now);
  return true;
}

bool SetDate(int day, int month, int year) {
  if (year >= 0 && year <= 99) year += 2000;
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12) return false;
  if (day < 1 || day > DaysInMonth(year, month)) return false;
  int64_t now = ProgramMs();
  int64_t inDay = now - FloorDiv(now, kMsPerDay) * kMsPerDay;
  MoveProgramClockTo(DaysFromCivil(year, month, day) * kMsPerDay + inDay, now);
  return true;
}

int64_t ClockCorrectionMs() { return clockState.correctionMs.load(); }

bool ClockCorrectionUsable(int64_t ms) {
  static const int64_t kFirstMs = DaysFromCivil(kFirstYear, 1, 1) * kMsPerDay;
  static const int64_t kEndMs = DaysFromCivil(kLastYear + 1, 1, 1) * kMsPerDay;
  // Checked before the sum, which could overflow: no system clock of this
  // era lies further than that from either end.
  if (ms < -kEndMs || ms > kEndMs) return false;
  int64_t corrected = SystemMs() + ms;
  return corrected >= kFirstMs && corrected < kEndMs;
}
void SetClockCorrectionMs(int64_t ms) { clockState.correctionMs.store(ms); }

uint64_t MonotonicMs() {
  if (clockState.fake.load()) return clockState.fakeMonotonicMs.load();
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetFakeSystemTime(const DateTime& t) {
  clockState.fakeSystemMs.store(ToMs(t));
  clockState.fake.store(true);
}

void AdvanceClockMs(uint64_t ms) {
  if (!clockState.fake.load()) return;
  clockState.fakeSystemMs.fetch_add(static_cast<int64_t>(ms));
  clockState.fakeMonotonicMs.fetch_add(ms);
}

void UseSystemClock() { clockState.fake.store(false); }

bool FakeClockInUse() { return clockState.fake.load(); }

}  // namespace console::platform
