#include "korvant/app/help.h"
#include "korvant/app/tickcells.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/platform/keyboard.h"
#include "korvant/app/editors.h"
#include "korvant/app/sending.h"
#include "korvant/engine/keyer/ticks.h"
#include "runb_fixture.h"

namespace korvant::testing {
namespace {

namespace key = console::platform::key;

using HelpTest = RunBTest;

TEST_F(HelpTest, TextFitsItsSlotsAndKeepsItsMarkers) {
  for (std::string_view line : kHelpText) EXPECT_LE(line.size(), 70u) << line;
  EXPECT_EQ(kHelpText[0], "IMPORTANT!!! - be sure you have STACKS=8,256 in your CONFIG.SYS");
  EXPECT_EQ(kHelpText[1], "");
  EXPECT_EQ(kHelpText[2].substr(kHelpText[2].size() - 3), "\x18,\x19");
  EXPECT_EQ(kHelpText[20], "Command QRQnn sets CW-acceleriation speed for \"+\" marked parts");
  EXPECT_EQ(kHelpText[33], "(in LOC field)    -  scroll through LOC\xEFs  (if more than one in DB)");
  EXPECT_EQ(kHelpText[59], "+ (at line end)    -  write QSO + send F3");
  EXPECT_EQ(kHelpText[60], "");
  EXPECT_FALSE(kHelpText[61].empty());
}

// First and last help line shown on the viewer's rows 1 and 23 (screen rows
// 2 and 24, text from screen column 7).
std::string ShownLine(int row) {
  std::string s = hl::TextAt(7, 76, row + 1);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_F(HelpTest, PagesAndLinesMoveWithinTheText) {
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    int firstLine;  // 1-based line on row 1
  };
  using K = std::vector<uint16_t>;
  const Case cases[] = {
      {"first page", K{}, 1},
      {"PgDn", K{key::PgDn}, 24},
      {"PgDn twice reaches the end", K{key::PgDn, key::PgDn}, 40},
      {"Down stops with line 62 on the last row", K{key::PgDn, key::PgDn, key::Down}, 40},
      {"Up from the top stays", K{key::Up}, 1},
      {"Down twice", K{key::Down, key::Down}, 3},
      {"PgUp from line 24", K{key::PgDn, key::PgUp}, 1},
      {"PgUp from line 40", K{key::PgDn, key::PgDn, key::PgUp}, 17},
      {"other keys do nothing", K{'x', key::F1, key::Enter}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hl::Start();
    console::ResetDialogStack();
    for (uint16_t k : c.keys) hl::PushKey(k);
    // Without the closing Esc the viewer stops at the key wait, still open.
    EXPECT_THROW(ShowHelp(), hl::OutOfKeys);
    EXPECT_TRUE(tickCells.helpShown);
    EXPECT_EQ(ShownLine(1), kHelpText[c.firstLine - 1]);
    EXPECT_EQ(ShownLine(23), kHelpText[c.firstLine + 21]);
    console::CloseDialog();
  }
}

TEST_F(HelpTest, ColoursTitleAndRestoredScreen) {
  // Look at the open viewer: with no key it stops at its first key wait.
  EXPECT_THROW(ShowHelp(), hl::OutOfKeys);
  EXPECT_EQ(hl::TextAt(36, 44, 1), " H E L P ");
  EXPECT_EQ(hl::AttrAt(36, 1), 11);              // title attribute
  EXPECT_EQ(hl::AttrAt(1, 1), 12);               // frame attribute
  EXPECT_EQ(hl::AttrAt(7, 2) & 0x0F, 14);  // line 1 starts with a letter
  EXPECT_EQ(hl::AttrAt(9, 4) & 0x0F, 11);  // line 3 starts with a blank
  console::CloseDialog();

  // A whole visit gives the screen back and clears the flag.
  OpenLogWindow();
  cp::ClearWindow();
  cp::WriteText("under the help");
  std::string before = hl::RowText(10);
  hl::PushKeys({key::PgDn, key::Esc});
  ShowHelp();
  EXPECT_FALSE(tickCells.helpShown);
  EXPECT_EQ(hl::RowText(10), before);
  EXPECT_EQ(cp::TextAttr() >> 4, 2);
}

// The man page's key list names every key of the help's key page, and its
// commands section every command of the first page and of the call field.
std::string ManPageSection(const std::string& page, const std::string& from, const std::string& to) {
  size_t a = page.find(from), b = page.find(to, a == std::string::npos ? 0 : a);
  return a == std::string::npos || b == std::string::npos ? std::string() : page.substr(a, b - a);
}

TEST(HelpAndManPage, EveryKeyAndCommandOfTheHelpIsInTheManPage) {
  std::ifstream in(KORVANT_SHIPPED_DATA "/../../man/korvant.1", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string keys = ManPageSection(page, "KEY LIST: begin", "KEY LIST: end");
  const std::string commands = ManPageSection(page, ".SH CALL-FIELD COMMANDS", ".SH FILES");
  ASSERT_FALSE(keys.empty());
  ASSERT_FALSE(commands.empty());
  // the help's short names as the page spells them
  auto spelled = [](std::string k) {
    const std::pair<const char*, const char*> names[] = {
        {"Ctr-ArR", "Ctrl-Right"}, {"Ctr-ArL", "Ctrl-Left"}, {"Ctr-Ent", "Ctrl-Enter"}, {"Ctr-", "Ctrl-"},
        {"Sft-", "Shift-"},        {"INS", "Ins"},            {"SPACE", "Space"},       {"CapsLock", "Caps Lock"},
        {"F1..F10", "F1 .. F10"},  {"Alt-1..8", "Alt-1 .. Alt-8"}, {"Shift-F1..Shift-F10", "Shift-F1 .. Shift-F10"},
        {"Ctrl-F1..Ctrl-F4", "Ctrl-F1 .. Ctrl-F4"}};
    for (const auto& [from, to] : names)
      for (size_t at; (at = k.find(from)) != std::string::npos;) k.replace(at, std::string(from).size(), to);
    return k;
  };
  int keyLines = 0;
  for (int line = 28; line < 60; ++line) {
    std::string_view text = kHelpText[static_cast<size_t>(line)];
    size_t dash = text.find(" -  ");
    if (text.empty() || text[0] == '(' || text[0] == '+' || dash == std::string_view::npos) continue;
    std::string names(text.substr(0, dash));
    while (!names.empty() && names.back() == ' ') names.pop_back();
    ++keyLines;
    for (size_t start = 0; start <= names.size();) {
      size_t end = names.find_first_of(",/", start);
      if (end == std::string::npos) end = names.size();
      std::string name = names.substr(start, end - start);
      while (!name.empty() && name.front() == ' ') name.erase(0, 1);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      if (!name.empty()) {
        EXPECT_NE(keys.find(spelled(name)), std::string::npos) << name << " (help line " << line + 1 << ")";
      }
      start = end + 1;
    }
  }
  EXPECT_GE(keyLines, 30);
  for (const char* command : {"HELP", "QUIT", "PRINTLOG", "ADIF", "LOC", "QRB", "MEM", "CHK", "AURORA", "TIME",
                              "DBASEAU", "DBASEON", "DBASEOFF", "DBLEFT", "SOUND", "QRQ", "ABBREV", "CQCQ",
                              "COM1", "LPT1", "CAPSLOCK", "ROT", "ROTSTOP"})
    EXPECT_NE(commands.find(command), std::string::npos) << command;
  // ...and the files the logger reads and writes
  const std::string files = ManPageSection(page, ".SH FILES", ".SH DEVICES");
  for (const char* file : {"CALL_LOC.DAT", "EU_CTY.DAT", "DEFAULT.SET", "KORVANT.CLK", "DEVICES.CFG", ".PAR", ".NOT",
                           ".ADI", "share/korvant"})
    EXPECT_NE(files.find(file), std::string::npos) << file;
}

// The editors' key tables are where the keys are defined: each of their keys
// is in the manual's key list, by the name the table gives it. A range the
// page writes as "F1 .. F10" covers the keys between.
TEST(HelpAndManPage, EveryKeyOfTheEditorsTablesIsInTheManPage) {
  std::ifstream in(KORVANT_SHIPPED_DATA "/../../man/korvant.1", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string keys = ManPageSection(page, "KEY LIST: begin", "KEY LIST: end");
  ASSERT_FALSE(keys.empty());
  // "Shift-F7" -> prefix "Shift-F", number 7; "Alt-3" -> "Alt-", 3
  auto covered = [&keys](std::string_view name) {
    if (keys.find(std::string(name)) != std::string::npos) return true;
    size_t digits = name.find_last_not_of("0123456789");
    if (digits == std::string_view::npos || digits + 1 == name.size()) return false;
    std::string prefix(name.substr(0, digits + 1));
    int n = std::stoi(std::string(name.substr(digits + 1)));
    for (size_t at = 0; (at = keys.find(prefix, at)) != std::string::npos; ++at) {
      size_t p = at + prefix.size(), q = p;
      while (q < keys.size() && std::isdigit(static_cast<unsigned char>(keys[q]))) ++q;
      if (q == p || keys.compare(q, 4, " .. ") != 0) continue;
      int first = std::stoi(keys.substr(p, q - p));
      size_t r = q + 4;
      if (keys.compare(r, prefix.size(), prefix) == 0) r += prefix.size();
      size_t e = r;
      while (e < keys.size() && std::isdigit(static_cast<unsigned char>(keys[e]))) ++e;
      if (e == r) continue;
      int last = std::stoi(keys.substr(r, e - r));
      if (first <= n && n <= last) return true;
    }
    return false;
  };
  int rows = 0;
  auto check = [&](std::string_view table, auto span) {
    for (const auto& row : span) {
      ++rows;
      EXPECT_TRUE(covered(row.text.name)) << table << ": " << row.text.name << " (" << row.text.description << ")";
    }
  };
  check("call field", CallFieldKeys());
  check("other fields", OtherFieldKeys());
  check("sending from the keyboard", KeyboardSendingKeys());
  EXPECT_GE(rows, 100);
}

}  // namespace
}  // namespace korvant::testing
