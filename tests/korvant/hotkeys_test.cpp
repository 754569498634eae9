#include "korvant/app/hotkeys.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "korvant/app/editors.h"
#include "korvant/app/sending.h"

namespace korvant::testing {
namespace {

// The PC keyboard service's code for a key named as the tables name it,
// from its scan codes: F1..F10 3Bh.., Shift 54h.., Ctrl 5Eh.., Alt 68h..,
// Alt-1..9 78h.., Alt-0 81h, Alt-letters by their place on the keyboard,
// Ctrl-letters 1..26.
std::optional<uint16_t> PcKeyCode(const std::string& name) {
  auto scan = [](int s) { return static_cast<uint16_t>(s * 256); };
  auto number = [&](size_t from) { return std::stoi(name.substr(from)); };
  const std::string rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  const int rowStart[] = {0x10, 0x1E, 0x2C};
  if (name.size() == 1) return static_cast<uint16_t>(name[0]);
  if (name == "Enter") return 13;
  if (name == "Tab") return 9;
  if (name == "Esc") return 27;
  if (name == "Space") return ' ';
  if (name == "Ins") return scan(0x52);
  if (name == "Up") return scan(0x48);
  if (name == "Down") return scan(0x50);
  if (name == "PgUp") return scan(0x49);
  if (name == "PgDn") return scan(0x51);
  if (name == "Ctrl-Left") return scan(0x73);
  if (name == "Ctrl-Right") return scan(0x74);
  if (name == "Ctrl-End") return scan(0x75);
  if (name == "Ctrl-PgDn") return scan(0x76);
  if (name == "Ctrl-Home") return scan(0x77);
  if (name == "Ctrl-PgUp") return scan(0x84);
  if (name == "F11") return scan(0x85);
  if (name.rfind("Shift-F", 0) == 0) return scan(0x54 + number(7) - 1);
  if (name.rfind("Ctrl-F", 0) == 0) return scan(0x5E + number(6) - 1);
  if (name.rfind("Alt-F", 0) == 0 && name.size() > 5) return scan(0x68 + number(5) - 1);
  if (name[0] == 'F') return scan(0x3B + number(1) - 1);
  if (name.rfind("Alt-", 0) == 0 && name.size() == 5) {
    char c = name[4];
    if (c == '0') return scan(0x81);
    if (c >= '1' && c <= '9') return scan(0x78 + c - '1');
    for (int r = 0; r < 3; ++r)
      if (size_t at = rows[r].find(c); at != std::string::npos) return scan(rowStart[r] + static_cast<int>(at));
  }
  if (name.rfind("Ctrl-", 0) == 0 && name.size() == 6) return static_cast<uint16_t>(name[5] - 'A' + 1);
  return std::nullopt;
}

template <typename Row>
void CheckTable(const char* what, std::span<const Row> table, const std::vector<EditorKind>& kinds) {
  std::set<uint16_t> codes;
  std::set<std::string_view> names;
  for (const Row& row : table) {
    std::string name(row.text.name);
    SCOPED_TRACE(std::string(what) + " " + name);
    EXPECT_TRUE(codes.insert(row.code).second) << "a second row for the key";
    EXPECT_TRUE(names.insert(row.text.name).second) << "a second row of that name";
    EXPECT_FALSE(row.text.description.empty());
    EXPECT_EQ(PcKeyCode(name), std::optional<uint16_t>(row.code)) << "the name says another key";
    // Letters come to the tables upper-cased, text keys never.
    EXPECT_FALSE(row.code >= 'a' && row.code <= 'z');
    for (EditorKind kind : kinds) EXPECT_FALSE(IsTextKey(kind, row.code)) << "the editor types it";
    ASSERT_NE(row.action, nullptr);
  }
}

// Every row of a table is one the window reaches: one row per key, named
// as the key it holds, and no key the editor takes as text.
TEST(HotKeyTables, EachRowIsTheOneOfItsKeyAndIsReached) {
  CheckTable("call field", CallFieldKeys(), {EditorKind::Call});
  CheckTable("other fields", OtherFieldKeys(), {EditorKind::Report, EditorKind::Serial, EditorKind::Locator});
  CheckTable("keyboard sender", KeyboardSendingKeys(), {});
}

// The numbered keys carry their number: the buffer F-n sends and
// Shift-F-n edits, the band Alt-n changes to.
TEST(HotKeyTables, NumberedKeysCarryTheirNumber) {
  for (std::span<const EditorKey> table : {CallFieldKeys(), OtherFieldKeys()}) {
    int numbered = 0;
    for (const EditorKey& row : table) {
      std::string name(row.text.name);
      SCOPED_TRACE(name);
      for (const char* prefix : {"F", "Shift-F", "Alt-"}) {
        std::string p(prefix);
        if (name.size() <= p.size() || name.rfind(p, 0) != 0) continue;
        char digit = name[p.size()];
        if (digit < '1' || digit > '9' || name == "F11") continue;
        EXPECT_EQ(row.arg, std::stoi(name.substr(p.size())));
        ++numbered;
      }
    }
    EXPECT_GE(numbered, 10);
  }
}

}  // namespace
}  // namespace korvant::testing
