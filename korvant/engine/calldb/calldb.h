// The call/locator database CALL_LOC.DAT held in memory: loaded by mode,
// looked up when a call is left, learnt from every logged QSO in mode AU,
// searched and written back. Its windows are in korvant/app/lookup.h.
// A record is one line of the file (dbline.h): call in 8, locator in 6,
// one band byte whose bit b-1 marks band b of the BandTable.
#pragma once
#include <optional>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korvant/data/parameters.h"

namespace korvant {

inline constexpr std::string_view kDatabaseFileName = "CALL_LOC.DAT";
inline constexpr int kMaxDbRecords = 9000;
inline constexpr int kMaxLookupEntries = 7;
inline constexpr int kMaxSearchHits = 150;

// One line of the file without its line end: at most 15 bytes.
struct CallLocRecord {
  uint8_t length = 0;
  std::array<char, 15> text{};
};
std::string_view RecordText(const CallLocRecord& r);
void SetRecordText(CallLocRecord& r, std::string_view text);

struct CallLocDbState {
  std::vector<CallLocRecord> records;  // `capacity` of them while allocated
  bool allocated = false;
  int capacity = 0;   // records the memory takes, at most 9000
  int count = 0;      // records in use (mode OFF: lines of the file)
  bool changed = false;
  // The file's bytes behind the last record that fitted, kept as they were
  // and written back behind the records.
  std::string unloaded;
  // The file as last read or written: lines of it found there at a save
  // and not here came from another station sharing the directory.
  std::string onDisk;
};
extern CallLocDbState callLocDb;

struct LookupListState {
  // locator followed by the band byte of a matching record
  std::array<std::string, kMaxLookupEntries> entries;
  int count = 0;
  bool found = false;   // the last look-up matched at least one record
  int scrollIndex = 0;  // 1-based once cursor-down has been used; never reset
  std::string call;     // the call the list belongs to
  std::string proposed; // the locator proposed to the entry line
};
extern LookupListState lookupList;

// Start of the program: the capacity from the memory left, the file loaded
// whole (mode AU), the look-up list empty. The records that did not fit
// stay in `unloaded`; UnloadedNotice says so.
void OpenDatabase();
std::string UnloadedNotice();
// Modes AU and ON read the file into the records (comment lines skipped),
// mode OFF only counts its lines. A missing file is created empty.
void LoadDatabase(DbaseMode mode);
// Writes the records and the unloaded rest of the file through a synced
// replace; clears the changed flag. 0 or the errno value of the failure
// (the old file is then whole and the changed flag stays). From the read-back
// of what other stations saved to the rename, the save holds the lock beside
// the file (filelock.h), which dbmerge takes too; a lock still held by
// another after kDatabaseLockWaitMs does not stop the save.
inline constexpr int kDatabaseLockWaitMs = 10000;
int SaveDatabase();
// Tests: runs inside the save, after the read-back and before the replace.
struct DatabaseSaveHooks {
  void (*afterReadBack)() = nullptr;
};
extern DatabaseSaveHooks databaseSaveHooks;
// No database, an empty look-up list and no save hook: the three records
// as at start (StartDatabase then loads the file).
void ResetCallLocDbState();
// The last step of the orderly end: when changed in mode AU, saves.
// nullopt when saved or nothing to save, else what failed (the old file
// is then whole).
std::optional<std::string> SaveDatabaseAtQuit();

struct LookupMatch {
  std::string locator;  // as the record has it, at most six characters
  uint8_t bands = 0;    // the record's band byte
};
// Every record of the call, in database order; the look-up list holds the
// first seven and proposes the locator of the last one.
std::vector<LookupMatch> LookUpCallLocators(std::string_view call);
// Cursor-down: the next listed locator (six characters) becomes the
// proposal; none when the list is empty.
std::optional<std::string> StepLookupLocator();
// Empties the look-up list (the scroll index stays).
void ClearLookupList();
// The locator the database proposes for the call on the entry line now
// (the last look-up's, or the one cursor-down moved to); empty when none.
std::string_view ProposedLocator();
// The same for the call given: empty unless the last look-up was of it, so
// that a call changed since never gets the station before's locator.
std::string_view ProposedLocatorFor(std::string_view call);

// Learns a logged QSO: a new call/locator pair is appended (unless the
// database is full), a known one gets the band's bit.
void AutoUpdate(std::string_view call, std::string_view locator, int band);
// CompleteQso's part: AutoUpdate in mode AU for a real locator, then the
// look-up list is forgotten.
void LearnLoggedQso(std::string_view call, std::string_view locator, int band);

// The records (in database order, at most 150) whose call or locator
// begins with the text: its first occurrence is at position 1 or 9.
std::vector<std::string> FindDatabaseHits(std::string_view text);
// Takes the last record back (Ctrl-X), marked ";" behind the count.
void RemoveLastRecord();
// The records again as the mode wants them: dropped and only counted for
// OFF, read anew for AU and ON.
void ReloadDatabase(DbaseMode mode);

// "0" or "1" for each of the eight bands, 50 MHz first.
std::string BandBits(uint8_t bands);

}  // namespace korvant
