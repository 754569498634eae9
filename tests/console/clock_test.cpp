/*
 * Checks the console clock on a fake system time that starts at noon on 6 June 2026, which the
 * expected values build on. Setting the time or date changes only a correction added to the system
 * clock, so the tests read both the resulting time and the correction. The last two tests leave
 * that pattern: one switches to the real clock, the other reads the clock from a second thread
 * while it is being set.
 */
#include "console/platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "console/platform/headless.h"

namespace console::platform {
namespace {

class ClockTest : public testing::Test {
 protected:
  void SetUp() override { headless::Start(); }
  // Starting afresh here too keeps a correction, or the real clock chosen by one test, from
  // reaching the next.
  void TearDown() override { headless::Start(); }
};

void ExpectDateTime(const DateTime& t, int y, int mo, int d, int h, int mi, int s) {
  EXPECT_EQ(t.year, y);
  EXPECT_EQ(t.month, mo);
  EXPECT_EQ(t.day, d);
  EXPECT_EQ(t.hour, h);
  EXPECT_EQ(t.minute, mi);
  EXPECT_EQ(t.second, s);
}

TEST_F(ClockTest, TickCountRunsAt65535AnHourFromMidnight) {
  struct Case {
    int h, m, s, ms;
    uint32_t ticks;
  };
  // The count is the milliseconds since midnight times 65535 / 3,600,000, rounded down: 55 ms
  // gives 1.001 and so 1, half an hour gives 32767.5 and so 32767.
  const Case cases[] = {
      {0, 0, 0, 0, 0},           {0, 0, 0, 55, 1},           {1, 0, 0, 0, 65535},
      {12, 0, 0, 0, 786420},     {0, 30, 0, 0, 32767},       {23, 59, 59, 999, 1572839},
      {0, 0, 1, 0, 18},  // 18.2 ticks a second
  };
  for (const Case& c : cases) {
    SetFakeSystemTime(DateTime{2026, 6, 6, c.h, c.m, c.s, c.ms});
    EXPECT_EQ(TickCount(), c.ticks) << c.h << ":" << c.m << ":" << c.s << "." << c.ms;
  }
}

TEST_F(ClockTest, TimeOfDaySetsOnlyTheCorrection) {
  ASSERT_TRUE(SetTimeOfDay(8, 15, 0));
  ExpectDateTime(NowUtc(), 2026, 6, 6, 8, 15, 0);
  EXPECT_EQ(NowUtc().millisecond, 0);
  // From 12:00 back to 8:15 is 3 hours 45 minutes, so the correction is -13,500,000 ms.
  EXPECT_EQ(ClockCorrectionMs(), -(3 * 3600 + 45 * 60) * 1000LL);
  EXPECT_EQ(TickCount(), 8u * 65535 + 65535 / 4);

  // The correction stays while the (fake) system clock runs on.
  AdvanceClockMs(90'000);
  ExpectDateTime(NowUtc(), 2026, 6, 6, 8, 16, 30);

  // Midnight moves the date on.
  SetTimeOfDay(23, 59, 59);
  AdvanceClockMs(1000);
  ExpectDateTime(NowUtc(), 2026, 6, 7, 0, 0, 0);
  EXPECT_EQ(TickCount(), 0u);
}

TEST_F(ClockTest, DateKeepsTheTimeOfDay) {
  // Makes the time 12:00:01.234, so that a date change which dropped the seconds or the
  // milliseconds would show.
  AdvanceClockMs(1234);
  ASSERT_TRUE(SetDate(31, 12, 26));  // two-digit years are 20yy
  ExpectDateTime(NowUtc(), 2026, 12, 31, 12, 0, 1);
  EXPECT_EQ(NowUtc().millisecond, 234);
  ASSERT_TRUE(SetDate(29, 2, 2024));
  ExpectDateTime(NowUtc(), 2024, 2, 29, 12, 0, 1);
  ASSERT_TRUE(SetDate(1, 1, 0));
  ExpectDateTime(NowUtc(), 2000, 1, 1, 12, 0, 1);
}

TEST_F(ClockTest, ImpossibleValuesAreRefusedSilently) {
  const int times[][3] = {{24, 0, 0}, {-1, 0, 0}, {0, 60, 0}, {0, -1, 0}, {0, 0, 60}, {0, 0, -1}};
  for (auto& t : times) {
    EXPECT_FALSE(SetTimeOfDay(t[0], t[1], t[2])) << t[0] << ":" << t[1] << ":" << t[2];
    // Read after each refusal, so a call that returns false but has already changed something is
    // caught.
    EXPECT_EQ(ClockCorrectionMs(), 0);
  }
  // 29 February fails in 2025, which is no leap year. The year 2100 fails even for 1 January, so
  // it is past the accepted range, as 1979 is before it.
  const int dates[][3] = {{29, 2, 25}, {29, 2, 2100}, {31, 4, 26}, {0, 1, 26}, {32, 1, 26},
                          {1, 0, 26},  {1, 13, 26},   {1, 1, 1979}, {1, 1, 2100}, {1, 1, -1}};
  for (auto& d : dates) {
    EXPECT_FALSE(SetDate(d[0], d[1], d[2])) << d[0] << "." << d[1] << "." << d[2];
    EXPECT_EQ(ClockCorrectionMs(), 0);
  }
  ExpectDateTime(NowUtc(), 2026, 6, 6, 12, 0, 0);
}

TEST_F(ClockTest, CorrectionAndMonotonicClock) {
  // 365 days back is 6 June 2025 and one more makes it the 5th. Whole days leave the time of day,
  // and so the tick count, at noon.
  SetClockCorrectionMs(-86'400'000LL * 366);  // 366 days back
  ExpectDateTime(NowUtc(), 2025, 6, 5, 12, 0, 0);
  EXPECT_EQ(TickCount(), 786420u);
  SetClockCorrectionMs(0);

  uint64_t start = MonotonicMs();
  AdvanceClockMs(2500);
  EXPECT_EQ(MonotonicMs() - start, 2500u);
  // Setting the fake system time does not move the monotonic clock.
  SetFakeSystemTime(DateTime{2030, 1, 1, 0, 0, 0, 0});
  EXPECT_EQ(MonotonicMs() - start, 2500u);
  ExpectDateTime(NowUtc(), 2030, 1, 1, 0, 0, 0);
}

TEST_F(ClockTest, SystemClockIsTheRealOne) {
  UseSystemClock();
  EXPECT_FALSE(FakeClockInUse());
  DateTime now = NowUtc();
  EXPECT_GE(now.year, 2024);
  AdvanceClockMs(3'600'000);  // no effect on the real clock
  EXPECT_EQ(NowUtc().year, now.year);
  uint64_t a = MonotonicMs();
  EXPECT_GE(MonotonicMs(), a);
}

TEST_F(ClockTest, AnotherThreadReadsWhileTheCorrectionChanges) {
  // The timer thread draws the clock while the operator sets it.
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      DateTime t = NowUtc();
      // A failed ASSERT only returns from this lambda and ends the reader; the test still gets to
      // the join.
      ASSERT_TRUE(t.hour >= 0 && t.hour < 24);
      // 24 hours of 65535 ticks make 1,572,840, the first count that can't occur.
      ASSERT_LT(TickCount(), 1'572'840u);
    }
  });
  for (int i = 0; i < 2000; ++i) SetTimeOfDay(i % 24, i % 60, 0);
  // Must come before the join, which otherwise waits for ever on the reader's loop.
  stop.store(true);
  reader.join();
}

}  // namespace
}  // namespace console::platform
