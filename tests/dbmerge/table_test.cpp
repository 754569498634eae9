/*
 * Exercises the table passes of the merge on byte strings in memory: reading lines into a
 * MergeTable, folding repeated pairs within one table, and merging two tables into a result. The
 * helpers build a cleared table, reset the global recorder and run a pass with a sink that notes
 * progress in that recorder and can ask for a stop, so a test must look at the recorder before the
 * next pass wipes it. Hand-made cases pin down single rules. A seeded random test then compares
 * both passes with plain nested loops, including the order of the progress steps.
 */
#include "dbmerge/table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "korvant/data/dbline.h"

namespace {

using namespace dbmerge;
using korvant::calldb::FormatDbLine;
using namespace std::string_literals;

// Global because the sink's callbacks take no context argument. Assign a fresh Recorder before a
// pass, or the steps and questions of the previous one are counted too.
struct Recorder {
  std::vector<std::pair<int, int>> shown;
  int stopAfter = -1;  // stop before this many first-table entries are merged; -1 never
  int asked = 0;
};
Recorder recorder;
void Record(int done, int total) { recorder.shown.emplace_back(done, total); }
// With stopAfter 2 the first two questions (asked 0 and 1) get no and the third gets yes; with 0
// the first one already gets yes. At -1 the left side fails and asked is not counted.
bool StopWhenTold() { return recorder.stopAfter >= 0 && recorder.asked++ >= recorder.stopAfter; }
constexpr ProgressSink kRecordingSink{Record, StopWhenTold};

std::string Line(std::string_view call, std::string_view locator, uint8_t bands) {
  return FormatDbLine(call, locator, bands);
}

// The table is cleared before reading, so slots past the last line are blank as well; the
// 7899-line test looks at one of those.
MergeTable TableOf(const std::string& bytes) {
  MergeTable t;
  ClearTable(t);
  ReadTable(bytes, t);
  return t;
}

std::string Compressed(const std::string& bytes) {
  MergeTable in = TableOf(bytes), out;
  ClearTable(out);
  recorder = Recorder{};
  CompressTable(in, out, kRecordingSink);
  return FormatTable(out);
}

// The pairwise passes exactly as the operator's manual describes them, as
// the yardstick for the hashed ones.
struct ReferenceRun {
  std::string result;
  MergeCounts counts;
  std::vector<std::pair<int, int>> shown;
};

// Takes the table by value, since folded entries are struck out by setting their slot to 0. For
// A/1, A/2, B/1, A/4 in one locator, entry 0 gathers 1|2|4 = 7 and strikes out entries 1 and 3, so
// the output is A/7, B/1 and the steps shown are 1 and 3 of 4.
std::string ReferenceCompress(MergeTable t, std::vector<std::pair<int, int>>& shown) {
  std::string out;
  for (int i = 0; i < t.count; ++i) {
    if (t.slots[i].slot == 0) continue;
    shown.emplace_back(i + 1, t.count);
    for (int j = i + 1; j < t.count; ++j) {
      if (t.slots[j].slot == 0) continue;
      // Exact comparison is enough here: case and blanks were already folded when the table was
      // read.
      if (t.slots[j].call == t.slots[i].call && t.slots[j].locator == t.slots[i].locator) {
        t.slots[i].bands |= t.slots[j].bands;
        t.slots[j].slot = 0;
      }
    }
    out += FormatDbLine(t.slots[i].call, t.slots[i].locator, t.slots[i].bands);
  }
  return out;
}

// The second table is a copy because matched entries are struck out in it, which is also how the
// closing loop knows what is left over.
ReferenceRun ReferenceMerge(const MergeTable& first, MergeTable second) {
  ReferenceRun r;
  const int total = first.count + second.count;
  for (int i = 0; i < first.count; ++i) {
    const MergeEntry& e = first.slots[i];
    bool matched = false;
    for (int j = 0; j < second.count; ++j) {
      MergeEntry& s = second.slots[j];
      // There is no break after a match, so a pair held twice by the second table gives two lines:
      // A/1 against A/2 and A/4 writes A/3 and A/5 and counts two merged. A repeat of A later in
      // the first table then finds nothing and is written as unmatched.
      if (s.slot == 0 || s.call != e.call || s.locator != e.locator) continue;
      r.result += FormatDbLine(e.call, e.locator, e.bands | s.bands);
      ++r.counts.merged;
      ++r.counts.written;
      s.slot = 0;
      matched = true;
    }
    if (!matched) {
      r.result += FormatDbLine(e.call, e.locator, e.bands);
      ++r.counts.firstUnmatched;
      ++r.counts.written;
    }
    r.shown.emplace_back(i + 1, total);
  }
  for (int j = 0; j < second.count; ++j) {
    const MergeEntry& s = second.slots[j];
    if (s.slot != 0) {
      r.result += FormatDbLine(s.call, s.locator, s.bands);
      ++r.counts.secondUnmatched;
      ++r.counts.written;
    }
    // Struck-out entries are stepped over in the result but still counted as progress, so the last
    // step reads total of total.
    r.shown.emplace_back(first.count + j + 1, total);
  }
  return r;
}

TEST(ReadTable, FoldsCaseAndBlanksOfTheCallAndKeepsTheBandByte) {
  struct Case {
    const char* what;
    std::string line;
    std::string call, locator;
    uint8_t bands;
  };
  const std::vector<Case> cases = {
      {"plain record", "QX1AB   KP20LE\x02", "QX1AB", "KP20LE", 2},
      {"lower case", "qx1ab   kp20le\x04", "QX1AB", "KP20LE", 4},
      {"blanks inside the call", " QX 1AB KP20LE\x01", "QX1AB", "KP20LE", 1},
      {"14 characters: mask 0", "QX1AB   KP20LE", "QX1AB", "KP20LE", 0},
      {"band byte 26", "QX1AB   KP20LE\x1a", "QX1AB", "KP20LE", 26},
      {"band byte above 127 untouched", "QX1AB   KP20LE\xe0", "QX1AB", "KP20LE", 0xE0},
      {"short locator", "QX1AB   JO2", "QX1AB", "JO2", 0},
      {"call only", "qx1ab", "QX1AB", "", 0},
      {"empty line", "", "", "", 0},
      {"code page 437 letters not upper-cased", "\x84qx     jo20aa\x02", "\x84QX", "JO20AA", 2},
  };
  for (const Case& c : cases) {
    MergeTable t = TableOf(c.line + "\r\n");
    ASSERT_EQ(t.count, 1) << c.what;
    EXPECT_EQ(t.slots[0].call, c.call) << c.what;
    EXPECT_EQ(t.slots[0].locator, c.locator) << c.what;
    EXPECT_EQ(t.slots[0].bands, c.bands) << c.what;
    // Slots are numbered from 1, which leaves 0 free to mark an entry as used up.
    EXPECT_EQ(t.slots[0].slot, 1) << c.what;
  }
}

TEST(ReadTable, ReadsAtMost7899Lines) {
  std::string file;
  for (int k = 1; k <= 8000; ++k) file += Line("Q" + std::to_string(k), "JO20AA", 1);
  MergeTable t = TableOf(file);
  EXPECT_EQ(t.count, 7899);
  EXPECT_EQ(t.slots[7898].call, "Q7899");
  EXPECT_EQ(t.slots[7899].call, "");  // slot 7900 stays clear
}

TEST(CompressTable, FoldsEachPairIntoItsFirstLine) {
  struct Case {
    const char* what;
    std::string input, output;
  };
  // Outputs are worked out by hand: B with 2 and 16 gives 18 and stays second, where it first
  // stood. The comment line splits by column like a record, "; my cal" becoming the call ;MYCAL
  // and "ls" the locator LS.
  const std::vector<Case> cases = {
      {"same pair, masks ORed", Line("QX1AB", "KP20LE", 2) + Line("QX1AB", "KP20LE", 4),
       Line("QX1AB", "KP20LE", 6)},
      {"other locator kept apart", Line("QX1AB", "KP20LE", 2) + Line("QX1AB", "KP20LF", 4),
       Line("QX1AB", "KP20LE", 2) + Line("QX1AB", "KP20LF", 4)},
      {"case of call and locator", "qx1ab   kp20le\x02\r\n" + Line("QX1AB", "KP20LE", 1),
       Line("QX1AB", "KP20LE", 3)},
      {"first occurrence keeps its place",
       Line("A", "JO20AA", 1) + Line("B", "JO20AA", 2) + Line("A", "JO20AA", 4) +
           Line("C", "JO20AA", 8) + Line("B", "JO20AA", 16),
       Line("A", "JO20AA", 5) + Line("B", "JO20AA", 18) + Line("C", "JO20AA", 8)},
      {"14-character line folds with mask 0", "QX1AB   KP20LE\r\n" + Line("QX1AB", "KP20LE", 32),
       Line("QX1AB", "KP20LE", 32)},
      {"band bytes 10, 13 and 26 kept",
       Line("A", "JO20AA", 10) + Line("B", "JO20AA", 13) + Line("C", "JO20AA", 26) +
           Line("A", "JO20AA", 10),
       Line("A", "JO20AA", 10) + Line("B", "JO20AA", 13) + Line("C", "JO20AA", 26)},
      {"comment lines are ordinary lines", "; my calls\r\n; my calls\r\n", Line(";MYCAL", "LS", 0)},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Compressed(c.input), c.output) << c.what;
}

TEST(CompressTable, ShowsProgressAtEachSurvivingLine) {
  Compressed(Line("A", "JO20AA", 1) + Line("A", "JO20AA", 2) + Line("B", "JO20AA", 1) +
             Line("A", "JO20AA", 4));
  EXPECT_EQ(recorder.shown, (std::vector<std::pair<int, int>>{{1, 4}, {3, 4}}));
}

struct MergeOutcome {
  bool complete;
  std::string result;
  MergeCounts counts;
};

MergeOutcome Merge(const std::string& first, const std::string& second, int stopAfter = -1) {
  MergeTable a = TableOf(first), b = TableOf(second);
  recorder = Recorder{};
  // Must follow the reset, which puts stopAfter back to -1.
  recorder.stopAfter = stopAfter;
  MergeOutcome m{};
  m.complete = MergeTables(a, b, m.result, m.counts, kRecordingSink);
  return m;
}

TEST(MergeTables, WritesSharedPairsOnceAtTheFirstFilesPosition) {
  std::string first = Line("A", "JO20AA", 1) + Line("B", "JO20AA", 2) + Line("C", "JO20AA", 4);
  std::string second = Line("D", "JO20AA", 8) + Line("B", "JO20AA", 16) + Line("A", "JO20AB", 32);
  // B is shared and gets 2|16 = 18; A stays apart because its locators differ. That makes 1 merged
  // + 2 + 2 unmatched = 5 lines, while progress runs over all 3 + 3 = 6 entries.
  MergeOutcome m = Merge(first, second);
  EXPECT_TRUE(m.complete);
  EXPECT_EQ(m.result, Line("A", "JO20AA", 1) + Line("B", "JO20AA", 18) + Line("C", "JO20AA", 4) +
                          Line("D", "JO20AA", 8) + Line("A", "JO20AB", 32));
  EXPECT_EQ(m.counts.written, 5);
  EXPECT_EQ(m.counts.merged, 1);
  EXPECT_EQ(m.counts.firstUnmatched, 2);
  EXPECT_EQ(m.counts.secondUnmatched, 2);
  EXPECT_EQ(recorder.shown.back(), std::make_pair(6, 6));
}

TEST(MergeTables, EmptyTablesGiveAnEmptyResult) {
  MergeOutcome m = Merge("", "");
  EXPECT_TRUE(m.complete);
  EXPECT_EQ(m.result, "");
  EXPECT_EQ(m.counts.written, 0);
  EXPECT_TRUE(recorder.shown.empty());
  EXPECT_EQ(Merge("", Line("A", "JO20AA", 1)).result, Line("A", "JO20AA", 1));
}

TEST(MergeTables, StopKeepsWhatWasMergedSoFar) {
  std::string first = Line("A", "JO20AA", 1) + Line("B", "JO20AA", 2) + Line("C", "JO20AA", 4);
  std::string second = Line("B", "JO20AA", 16) + Line("E", "JO20AA", 32);
  // The stop comes before C: A and B are already in the result, B with its partner's 16, and the
  // unmatched E of the second table is not added.
  MergeOutcome m = Merge(first, second, 2);
  EXPECT_FALSE(m.complete);
  EXPECT_EQ(m.result, Line("A", "JO20AA", 1) + Line("B", "JO20AA", 18));
  EXPECT_EQ(Merge(first, second, 0).result, "");
}

// Random tables full of repeats, with the oddities a compressed file can
// still hold when read back (the same pair twice), checked against the
// pairwise passes record for record, count for count, step for step.
TEST(HashedPasses, GiveExactlyWhatThePairwisePassesGive) {
  // A fixed seed repeats the same tables on every run, so the round number in a failure message is
  // enough to find the case again.
  std::mt19937 rng(4711);
  for (int round = 0; round < 40; ++round) {
    auto randomFile = [&](int lines) {
      std::string file;
      for (int k = 0; k < lines; ++k) {
        // Few distinct pairs make repeats frequent: 40 calls, and after case folding four locators
        // (JO2, JO20, JO21, JO22), for up to 199 full lines.
        std::string call = "Q" + std::to_string(rng() % 40);
        // Lower case and a trailing blank must fold back to the same call on reading.
        if (rng() % 5 == 0) call = "q" + call.substr(1) + " ";
        std::string locator = rng() % 7 == 0 ? "jo2" : "JO2" + std::to_string(rng() % 3);
        file += FormatDbLine(call, locator, static_cast<uint8_t>(rng()));
        if (rng() % 9 == 0) file += call + "\r\n";  // a short line
      }
      return file;
    };
    const int n = static_cast<int>(rng() % 200);
    MergeTable first = TableOf(randomFile(n)),
               second = TableOf(randomFile(static_cast<int>(rng() % 200)));

    std::vector<std::pair<int, int>> referenceShown;
    // The pairwise pass goes first and works on a copy, so both passes start from the same table.
    std::string referenceFolded = ReferenceCompress(first, referenceShown);
    MergeTable folded;
    ClearTable(folded);
    recorder = Recorder{};
    CompressTable(first, folded, kRecordingSink);
    ASSERT_EQ(FormatTable(folded), referenceFolded) << "round " << round;
    ASSERT_EQ(recorder.shown, referenceShown) << "round " << round;

    // The unfolded tables are merged, not the folded one, so repeats occur on both sides and the
    // several-matches case is covered.
    ReferenceRun reference = ReferenceMerge(first, second);
    recorder = Recorder{};
    std::string result;
    MergeCounts counts;
    ASSERT_TRUE(MergeTables(first, second, result, counts, kRecordingSink));
    ASSERT_EQ(result, reference.result) << "round " << round;
    EXPECT_EQ(counts.written, reference.counts.written);
    EXPECT_EQ(counts.merged, reference.counts.merged);
    EXPECT_EQ(counts.firstUnmatched, reference.counts.firstUnmatched);
    EXPECT_EQ(counts.secondUnmatched, reference.counts.secondUnmatched);
    EXPECT_EQ(recorder.shown, reference.shown);
  }
}

}  // namespace
