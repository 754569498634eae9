/*
 * Formats the numbers, dates and times of a contact record and tests its state. A wiped QSO has no
 * flag of its own: MarkWiped overwrites the locator with the marker and IsWiped compares against
 * it, so the former locator is lost.
 */
#include "korvant/data/qso.h"

#include <cstdio>

#include "console/platform/clock.h"

namespace korvant {

namespace {

std::string TwoDigits(int v) {
  char buf[8];
  // The remainder cuts a year to its last two digits: 2024 gives "24", 7 gives "07".
  std::snprintf(buf, sizeof buf, "%02d", v % 100);
  return buf;
}

}  // namespace

std::string_view BandLabel(int bandIndex) {
  return IsBandIndex(bandIndex) ? BandAt(bandIndex).bandLabel : std::string_view{};
}

int ModeIndexOf(const QsoRecord& r) { return Text(r.mode) == "SSB" ? kSsb : kCw; }

std::string NumberText(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%4d", n);
  return buf;
}

std::string SerialSentText(std::string_view number) {
  std::string s(number);
  for (std::size_t i = 1; i <= 2 && i < s.size(); ++i)
    if (s[i] == ' ') s[i] = '0';
  return s;
}

std::string PadSerial(std::string_view serial) {
  // An empty serial stays empty; as "000" it would count as filled in for IsComplete.
  if (serial.empty() || serial.size() >= 3) return std::string(serial);
  return std::string(3 - serial.size(), '0') + std::string(serial);
}

bool IsComplete(const QsoRecord& r) {
  // The marker is a non-empty locator, so a wiped QSO can still pass here; only IsWiped tells it
  // apart.
  return !IsEmpty(r.call) && !IsEmpty(r.rstSent) && !IsEmpty(r.rstRcvd) && !IsEmpty(r.serialRcvd) &&
         !IsEmpty(r.locator);
}

bool IsWiped(const QsoRecord& r) { return Text(r.locator) == WipeMarker; }

void MarkWiped(QsoRecord& r) {
  SetText(r.locator, WipeMarker);
  r.points = 0;
}

std::string DateStamp(const console::platform::DateTime& t) {
  return TwoDigits(t.day) + TwoDigits(t.month) + TwoDigits(t.year);
}

std::string TimeStamp(const console::platform::DateTime& t) { return TwoDigits(t.hour) + TwoDigits(t.minute); }

void StampNow(QsoRecord& r) {
  // One reading for both, so that a QSO logged at midnight does not get the
  // old date with the new time.
  console::platform::DateTime now = console::platform::NowUtc();
  SetText(r.date, DateStamp(now));
  SetText(r.time, TimeStamp(now));
}

}  // namespace korvant
