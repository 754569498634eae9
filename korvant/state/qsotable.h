// The logger's QSO table of the current band: the records being logged,
// where the next QSO goes, and how many the band can hold.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "korvant/data/qso.h"

namespace korvant {

inline constexpr int kMaxQsoCapacity = 2000;
inline constexpr std::size_t kMemoryReserve = 50000;  // bytes kept for the rest

struct QsoTableState {
  // records[n] is QSO n; records[0] is unused. There is one record beyond
  // the capacity so that the entry line has something to edit when the band
  // is full; it is never logged (see HasRoomForQso).
  std::vector<QsoRecord> records = std::vector<QsoRecord>(2);
  int capacity = 0;       // QsoCapacity: QSOs the band can hold
  int newNumber = 1;      // NewNumber: the first unused record
  int currentNumber = 1;  // CurrentNumber: the record on the entry line
  int modeIndex = kSsb;   // ModeIndex of the QSO being typed
};
extern QsoTableState qsoTable;
// The table of a program that has created none (no capacity), mode SSB.
void ResetQsoTable();

// QsoCapacity from the memory left: (largest free block - 50000) div 58,
// at most 2000.
int ComputeQsoCapacity();
// Allocates the table for the capacity (computed, or given: tests) with
// every record zero and numbered; NewNumber and CurrentNumber become 1.
void CreateRecordTable();
void CreateRecordTable(int capacity);
// Record n, 1 <= n <= capacity + 1.
QsoRecord& Qso(int n);
// False once the band holds QsoCapacity QSOs: the new QSO must not be logged.
bool HasRoomForQso();
// What the operator is told when HasRoomForQso is false.
std::string LogFullMessage();

}  // namespace korvant
