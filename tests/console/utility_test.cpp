#include "console/utility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/platform/clock.h"
#include "console/platform/headless.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"

namespace console {
namespace {

namespace pf = platform;
namespace hl = platform::headless;

class UtilityTest : public testing::Test {
 protected:
  void SetUp() override { hl::Start(); }
};

TEST_F(UtilityTest, CallKey) {
  const std::pair<std::string, std::string> cases[] = {
      {"QX1AB/P", "QX1AB"},
      {"QY/QX1AB", "QYQX1AB"},
      {"QY7/QX1AB/P", "QY7QX1AB"},
      {"QYZ/QX1AB", "QYZQX1AB"},          // slash in position 4 still joins
      {"QYZW/QX1AB", "QYZW"},             // slash in position 5 cuts
      {"/P", "/P"},
      {"QX1AB", "QX1AB"},
      {"", ""},
      {"QX1AB/MM/P", "QX1AB"},
      {"QX1ABCDEFGHIJ/P", "QX1ABCDEFGHIJ"},  // cut to 14 first: the slash is at 14
      {"QX1ABCDEFGHIJKLM", "QX1ABCDEFGHIJK"},
      {"QY/", "QY"},
      {"Q//", "Q"},
  };
  for (const auto& [call, key] : cases) EXPECT_EQ(CallKey(call), key) << call;
}

TEST_F(UtilityTest, TextCleanUp) {
  EXPECT_EQ(RemoveChar("QX1AB", '/'), "QX1AB");
  EXPECT_EQ(RemoveChar("////", '/'), "");
  EXPECT_EQ(RemoveChar(" a b ", ' '), "ab");
  EXPECT_EQ(RemoveChar("\x8E\x99\x8E", '\x8E'), "\x99");
  EXPECT_EQ(UpCaseText("qx1ab/p"), "QX1AB/P");
  EXPECT_EQ(UpCaseText("az{`@09/ \x84\x94\x81"), "AZ{`@09/ \x84\x94\x81");
}

TEST_F(UtilityTest, BitsAndHex) {
  EXPECT_EQ(kBitMasks[0], 1u);
  EXPECT_EQ(kBitMasks[31], 0x80000000u);
  EXPECT_TRUE(BitIsSet(0x80000000u, 31));
  EXPECT_FALSE(BitIsSet(0x7FFFFFFFu, 31));
  EXPECT_EQ(BitValue(0x80000000u, 31), 1u);
  EXPECT_EQ(BitValue(0x80000000u, 30), 0u);
  EXPECT_EQ(BitValue(0x10u, 4), 1u);
  EXPECT_EQ(ClearBit(0xFFFFFFFFu, 0), 0xFFFFFFFEu);
  EXPECT_EQ(ClearBit(0u, 5), 0u);
  EXPECT_EQ(SetBit(0u, 31), 0x80000000u);
  EXPECT_EQ(SetBit(0x1u, 0), 0x1u);

  const std::pair<uint32_t, const char*> hex[] = {
      {0, ""}, {1, "1"}, {15, "F"}, {16, "10"}, {255, "FF"}, {4096, "1000"},
      {0x80000000u, "80000000"}, {0xFFFFFFFFu, "FFFFFFFF"}, {0xABCDEF, "ABCDEF"},
  };
  for (auto [value, text] : hex) EXPECT_EQ(ToHex(value), text) << value;
}

TEST_F(UtilityTest, WaitMillisecondsMovesTheClockAndShowsTheScreen) {
  uint64_t start = pf::MonotonicMs();
  int presents = hl::PresentCount();
  WaitMilliseconds(50);
  EXPECT_EQ(pf::MonotonicMs() - start, 50u);
  EXPECT_GT(hl::PresentCount(), presents);
  WaitMilliseconds(0);
  EXPECT_EQ(pf::MonotonicMs() - start, 50u);
}

TEST_F(UtilityTest, WriteFieldBlanksWidthPlusOneAndEndsBehindTheText) {
  pf::SetWindow(11, 6, 40, 10);
  pf::SetTextAttr(0x1E);
  pf::GotoXY(1, 2);
  pf::WriteText(std::string(30, 'x'));
  WriteField(5, 2, 6, "AB");
  EXPECT_EQ(hl::TextAt(11, 24, 7), "xxxxAB     xxx");  // 7 cells cleared from column 5
  EXPECT_EQ(hl::AttrAt(17, 7), 0x1E);
  EXPECT_EQ(pf::WhereX(), 7);
  EXPECT_EQ(pf::WhereY(), 2);
}

TEST_F(UtilityTest, SaveAndRestoreScreen) {
  pf::WriteText("before");
  SaveScreen();
  pf::ClearWindow();
  pf::WriteText("changed");
  RestoreScreen();
  EXPECT_EQ(hl::TextAt(1, 7, 1), "before ");
  RestoreScreen();  // without a saved copy: nothing happens
  EXPECT_EQ(hl::TextAt(1, 7, 1), "before ");
}

TEST_F(UtilityTest, ScreenSaverLeavesTheKeyAndPutsTheScreenBack) {
  for (int i = 0; i < 25; ++i) {
    pf::SetTextAttr(static_cast<uint8_t>(i + 1));
    pf::WriteText("line " + std::to_string(i) + "\r\n");
  }
  pf::SetTextAttr(0x1F);
  std::vector<pf::Cell> before(pf::screen.cells.begin(), pf::screen.cells.end());

  // Three looks find no key, the fourth finds it: four frames.
  for (int i = 0; i < 3; ++i) hl::PushPause();
  hl::PushKey('q');
  uint64_t start = pf::MonotonicMs();
  RunScreenSaver("KORVANT 1.0 - QX1AB");
  EXPECT_GE(pf::MonotonicMs() - start, 4u * 140);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), pf::screen.cells.begin()));
  EXPECT_EQ(pf::TextAttr(), 0x1F);
  EXPECT_TRUE(pf::KeyPressed());
  EXPECT_EQ(pf::ReadKey(), 'q');
}

TEST_F(UtilityTest, ScreenSaverLineStartsWhereThe30CharacterTextFitsTheTopRow) {
  // The first frame waits 2500 div P + 140 ms, so its length tells the start
  // P: 1 to 49 means 191 to 2640 ms. With the key already waiting the saver
  // shows exactly one frame.
  const std::string text(30, 'S');
  uint64_t shortest = UINT64_MAX, longest = 0;
  for (int run = 0; run < 300; ++run) {
    hl::PushKey(' ');
    uint64_t start = pf::MonotonicMs();
    RunScreenSaver(text);
    uint64_t waited = pf::MonotonicMs() - start;
    shortest = std::min(shortest, waited);
    longest = std::max(longest, waited);
    pf::ReadKey();
  }
  EXPECT_GE(shortest, 2500u / 49 + 140);
  EXPECT_LE(longest, 2500u / 1 + 140);
  EXPECT_LT(shortest, 2500u / 10 + 140);  // the starts spread over the row
}

}  // namespace
}  // namespace console
