#include "dbmerge/table.h"

#include <unordered_map>

#include "console/utility.h"
#include "korvant/data/dbline.h"

namespace dbmerge {

namespace {

// Call and locator as one hashable text; the call's length in front keeps
// "AB" + "C..." apart from "ABC" + "...".
std::string PairKey(const MergeEntry& e) {
  std::string key(1, static_cast<char>(e.call.size()));
  key += e.call;
  key += e.locator;
  return key;
}

void AppendLine(std::string& out, const MergeEntry& e, uint8_t bands) {
  out += korvant::calldb::FormatDbLine(e.call, e.locator, bands);
}

}  // namespace

void ClearTable(MergeTable& table) {
  table.slots.resize(kTableSlots);
  for (int k = 0; k < kTableSlots; ++k)
    table.slots[k] = MergeEntry{static_cast<uint16_t>(k + 1), {}, {}, 0};
  table.count = 0;
}

void ReadTable(std::string_view fileBytes, MergeTable& table) {
  if (table.slots.size() < static_cast<size_t>(kTableSlots)) ClearTable(table);
  const std::vector<std::string> lines = korvant::calldb::SplitDbLines(fileBytes, kMaxLines);
  int k = 0;
  for (const std::string& line : lines) {
    MergeEntry& e = table.slots[k];
    std::string_view text = line;
    e.slot = static_cast<uint16_t>(k + 1);
    // A line shorter than 15 bytes has no band byte and simply ends early:
    // what is missing of its call or locator stays missing.
    e.call = console::UpCaseText(console::RemoveChar(text.substr(0, kMaxCall), ' '));
    e.locator =
        text.size() > kMaxCall ? console::UpCaseText(text.substr(kMaxCall, kMaxLocator)) : "";
    e.bands = text.size() == korvant::calldb::kLineChars ? static_cast<uint8_t>(text[14]) : 0;
    ++k;
  }
  table.count = k;
}

std::string FormatTable(const MergeTable& table) {
  std::string out;
  out.reserve(static_cast<size_t>(table.count) * (korvant::calldb::kLineChars + 2));
  for (int k = 0; k < table.count; ++k) AppendLine(out, table.slots[k], table.slots[k].bands);
  return out;
}

void CompressTable(const MergeTable& input, MergeTable& folded, const ProgressSink& sink) {
  // Entry i survives exactly when no earlier entry has its call and locator;
  // every later one folds into it.
  std::unordered_map<std::string, int> firstOf;
  firstOf.reserve(static_cast<size_t>(input.count) * 2);
  if (folded.slots.size() < static_cast<size_t>(kTableSlots)) ClearTable(folded);
  folded.count = 0;
  for (int i = 0; i < input.count; ++i) {
    const MergeEntry& e = input.slots[i];
    auto [it, isNew] = firstOf.try_emplace(PairKey(e), folded.count);
    if (!isNew) {
      folded.slots[it->second].bands |= e.bands;
      continue;
    }
    sink.show(i + 1, input.count);
    MergeEntry& out = folded.slots[folded.count];
    out.call = e.call;
    out.locator = e.locator;
    out.bands = e.bands;
    out.slot = static_cast<uint16_t>(folded.count + 1);
    ++folded.count;
  }
}

bool MergeTables(const MergeTable& first, MergeTable& second, std::string& result,
                 MergeCounts& counts, const ProgressSink& sink) {
  // Second-table entries by call and locator, in table order. A compressed
  // file read back can still hold a pair twice (two locators that differed
  // only in trailing blanks), so a pair may have several partners.
  std::unordered_map<std::string, std::vector<int>> partners;
  partners.reserve(static_cast<size_t>(second.count) * 2);
  for (int j = 0; j < second.count; ++j) {
    if (second.slots[j].slot != 0) partners[PairKey(second.slots[j])].push_back(j);
  }

  const int total = first.count + second.count;
  for (int i = 0; i < first.count; ++i) {
    if (sink.stopRequested()) return false;
    const MergeEntry& e = first.slots[i];
    auto it = partners.find(PairKey(e));
    if (it != partners.end() && !it->second.empty()) {
      for (int j : it->second) {
        AppendLine(result, e, e.bands | second.slots[j].bands);
        second.slots[j].slot = 0;
        ++counts.merged;
        ++counts.written;
      }
      it->second.clear();
    } else {
      AppendLine(result, e, e.bands);
      ++counts.firstUnmatched;
      ++counts.written;
    }
    sink.show(i + 1, total);
  }
  for (int j = 0; j < second.count; ++j) {
    const MergeEntry& e = second.slots[j];
    if (e.slot != 0) {
      AppendLine(result, e, e.bands);
      ++counts.secondUnmatched;
      ++counts.written;
    }
    sink.show(first.count + j + 1, total);
  }
  return true;
}

}  // namespace dbmerge
