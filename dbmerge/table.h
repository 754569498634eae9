// The merge tables and the two passes over them: folding the duplicate
// lines of one database file ("compressing") and merging two compressed
// files. Both passes give exactly what comparing every pair of entries in
// file order gives (first occurrence keeps its place, masks ORed), but find
// the equal pairs through a hash so that two full tables take milliseconds.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dbmerge {

inline constexpr int kTableSlots = 7900;
inline constexpr int kMaxLines = 7899;  // lines read from one file
inline constexpr size_t kMaxCall = 8;
inline constexpr size_t kMaxLocator = 6;

struct MergeEntry {
  uint16_t slot = 0;    // its own 1-based number while live, 0 once folded away
  std::string call;     // blanks removed, upper case, at most 8 characters
  std::string locator;  // upper case, at most 6 characters
  uint8_t bands = 0;    // band mask, bit b-1 = band b
};

struct MergeTable {
  std::vector<MergeEntry> slots;  // kTableSlots entries once allocated
  int count = 0;                  // entries in use, slots[0 .. count-1]
};

// Records written by a merge, by where they came from.
struct MergeCounts {
  uint16_t written = 0;          // all records of the result
  uint16_t merged = 0;           // pairs found in both files
  uint16_t firstUnmatched = 0;   // first-file records written alone
  uint16_t secondUnmatched = 0;  // second-file records written alone
};

// What the passes report while they run: the progress as done of total,
// and (merge only, before each first-file entry) whether to stop.
struct ProgressSink {
  void (*show)(int done, int total);
  bool (*stopRequested)();
};

// Takes the table to its full size; every slot its own number, empty texts.
void ClearTable(MergeTable& table);
// Reads a database file's bytes into a cleared table: at most 7899 lines;
// call = characters 1-8 without blanks, upper-cased; locator = characters
// 9-14 upper-cased; band mask = the 15th byte, 0 for a shorter line.
void ReadTable(std::string_view fileBytes, MergeTable& table);
// The file form of entries 1..count, one database line each.
std::string FormatTable(const MergeTable& table);

// Folds every entry into the first entry with the same call and locator
// and copies the survivors, in order, into the cleared table `folded`.
// Shows the progress at each surviving entry.
void CompressTable(const MergeTable& input, MergeTable& folded, const ProgressSink& sink);

// Appends to `result` each first-table entry, merged with every
// second-table entry of the same call and locator (each written as its own
// merged record and removed from the second table), or alone; then the
// second-table entries left. False when the sink asked to stop before the
// first table was done; `result` then holds what was merged so far.
bool MergeTables(const MergeTable& first, MergeTable& second, std::string& result,
                 MergeCounts& counts, const ProgressSink& sink);

}  // namespace dbmerge
