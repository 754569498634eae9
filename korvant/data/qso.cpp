#include "korvant/data/qso.h"

#include <algorithm>
#include <cstdio>

#include "console/platform/system.h"

namespace korvant {

QsoTableState qsoTable;
void ResetQsoTable() { qsoTable = QsoTableState{}; }

const std::string LogHeaderLine =
    "UTC\xCD\xCD\xCD\xCD" "CALL\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD" "RS\xCD" "NRS\xCD\xCD"
    "RR\xCD\xCD" "NRR\xCD\xCD\xCD" "LOC\xCD\xCD\xCD" "MODE\xCD\xCD\xCD" "KM\xCD";

namespace {

std::string TwoDigits(int v) {
  char buf[8];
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
  if (serial.empty() || serial.size() >= 3) return std::string(serial);
  return std::string(3 - serial.size(), '0') + std::string(serial);
}

bool IsComplete(const QsoRecord& r) {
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

int ComputeQsoCapacity() {
  std::size_t block = console::platform::LargestFreeBlock();
  if (block <= kMemoryReserve) return 0;
  std::size_t n = (block - kMemoryReserve) / kQsoRecordBytes;
  return static_cast<int>(std::min<std::size_t>(n, kMaxQsoCapacity));
}

void CreateRecordTable() { CreateRecordTable(ComputeQsoCapacity()); }

void CreateRecordTable(int capacity) {
  capacity = std::clamp(capacity, 0, kMaxQsoCapacity);
  qsoTable.capacity = capacity;
  qsoTable.records.assign(static_cast<std::size_t>(capacity) + 2, QsoRecord{});
  for (int i = 1; i <= capacity + 1; ++i) SetText(qsoTable.records[static_cast<std::size_t>(i)].number, NumberText(i));
  qsoTable.newNumber = 1;
  qsoTable.currentNumber = 1;
}

QsoRecord& Qso(int n) {
  // Callers keep to 1..capacity + 1; clamping keeps a slip from reaching
  // outside the table.
  int last = static_cast<int>(qsoTable.records.size()) - 1;
  return qsoTable.records[static_cast<std::size_t>(std::clamp(n, 0, std::max(last, 0)))];
}

bool HasRoomForQso() { return qsoTable.newNumber <= qsoTable.capacity; }

std::string LogFullMessage() {
  return " Log full: " + std::to_string(qsoTable.capacity) + " QSOs on this band. Change band to go on ";
}

}  // namespace korvant
