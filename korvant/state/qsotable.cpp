/*
 * Holds the records of the current band in a vector indexed by QSO number, sized once by
 * CreateRecordTable. Other code reaches the records through Qso and asks HasRoomForQso before it
 * logs.
 */
#include "korvant/state/qsotable.h"

#include <algorithm>

#include "console/platform/system.h"

namespace korvant {

QsoTableState qsoTable;
void ResetQsoTable() { qsoTable = QsoTableState{}; }

int ComputeQsoCapacity() {
  std::size_t block = console::platform::LargestFreeBlock();
  // The sizes are unsigned: without this test a small block would wrap to a huge capacity.
  if (block <= kMemoryReserve) return 0;
  // With 58-byte records, a free block of 108000 bytes leaves 58000 and gives 1000 QSOs.
  std::size_t n = (block - kMemoryReserve) / kQsoRecordBytes;
  return static_cast<int>(std::min<std::size_t>(n, kMaxQsoCapacity));
}

void CreateRecordTable() { CreateRecordTable(ComputeQsoCapacity()); }

void CreateRecordTable(int capacity) {
  capacity = std::clamp(capacity, 0, kMaxQsoCapacity);
  qsoTable.capacity = capacity;
  // Two extra records: the unused number 0 and the entry line's record behind a full band.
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

// With a capacity of 3, newNumber 3 still has room, and 4 stands on the spare record.
bool HasRoomForQso() { return qsoTable.newNumber <= qsoTable.capacity; }

std::string LogFullMessage() {
  return " Log full: " + std::to_string(qsoTable.capacity) + " QSOs on this band. Change band to go on ";
}

}  // namespace korvant
