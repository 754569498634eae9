/*
 * Checks how notebook entries are laid out in memory, written to disk and read back into a table.
 * Entry builds a numbered sample and Bytes gives its raw memory image, which the tests compare
 * with file contents and table slots. Entries start at index 1, and count is the number of the
 * free line behind the last one, so an empty table has count 1.
 */
#include "korvant/data/notebook.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "console/platform/files.h"
#include "tests/scratch_dir.h"

namespace korvant {
namespace {

namespace files = console::platform::files;
using testsupport::ScratchDir;

NotebookEntry Entry(int i) {
  // Value-initialized so that bytes the texts leave unfilled match between entries built alike,
  // since Bytes compares those too.
  NotebookEntry e{};
  SetText(e.call, "QX" + std::to_string(i));
  SetText(e.locator, "JO59JX");
  e.qrb = static_cast<int16_t>(i);
  SetText(e.remarks, "sked 432 at 2200");
  return e;
}

std::string Bytes(const NotebookEntry& e) { return std::string(reinterpret_cast<const char*>(&e), sizeof e); }

TEST(Notebook, EntryLayout) {
  NotebookEntry e = Entry(258);
  std::string b = Bytes(e);
  EXPECT_EQ(b.substr(0, 6), std::string("\x05QX258", 6));
  EXPECT_EQ(b.substr(15, 7), std::string("\x06JO59JX", 7));
  // The distance is stored low byte first: 258 is 0x0102, so 02 comes before 01.
  EXPECT_EQ(b.substr(22, 2), std::string("\x02\x01", 2));
  EXPECT_EQ(b[24], 16);
}

TEST(Notebook, WriteAndReadBack) {
  ScratchDir dir;
  NotebookTable t;
  EXPECT_FALSE(ReadNotebook("MYLOG", t)) << "a missing notebook starts empty";
  EXPECT_EQ(t.count, 1);
  for (int i = 1; i <= 3; ++i) t.entries[static_cast<std::size_t>(i)] = Entry(i);
  t.count = 4;
  EXPECT_EQ(TryWriteNotebook("MYLOG", t), std::nullopt);
  std::string disk = files::ReadAll("MYLOG.NOT").value_or("");
  // The file has no header and leaves out slot 0: entries 1 to 3 stand back to back.
  EXPECT_EQ(disk, Bytes(Entry(1)) + Bytes(Entry(2)) + Bytes(Entry(3)));

  NotebookTable u;
  ASSERT_TRUE(ReadNotebook("MYLOG", u));
  EXPECT_EQ(u.count, 4);
  EXPECT_EQ(Bytes(u.entries[3]), Bytes(Entry(3)));
  EXPECT_TRUE(IsEmpty(u.entries[4].call));
}

TEST(Notebook, ReadingStopsAt999Entries) {
  ScratchDir dir;
  std::string bytes;
  for (int i = 1; i <= 1005; ++i) bytes += Bytes(Entry(i));
  files::Replace("MYLOG.NOT", bytes);
  NotebookTable t;
  ASSERT_TRUE(ReadNotebook("MYLOG", t));
  EXPECT_EQ(t.count, 1000);
  EXPECT_EQ(Bytes(t.entries[999]), Bytes(Entry(999)));
  EXPECT_TRUE(IsEmpty(t.entries[1000].call));
}

// Read at start, before anything can be lost, an unreadable notebook ends
// the program; a write during the contest returns its failure instead.
TEST(NotebookDeathTest, FileErrorsEndTheProgramAtTheReadOnly) {
  ScratchDir dir;
  // A directory under the file's name makes both the read and the write fail.
  std::filesystem::create_directory("MYLOG.NOT");
  NotebookTable t;
  EXPECT_DEATH(ReadNotebook("MYLOG", t), "I/O error.*MYLOG\\.NOT");
  std::optional<std::string> failure = TryWriteNotebook("MYLOG", t);
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->find("I/O error"), std::string::npos) << *failure;
  EXPECT_NE(failure->find("MYLOG.NOT"), std::string::npos) << *failure;
  EXPECT_TRUE(std::filesystem::is_directory("MYLOG.NOT"));
}

}  // namespace
}  // namespace korvant
