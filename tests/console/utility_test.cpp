#include "console/utility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/platform/backend.h"
#include "console/platform/clock.h"
#include "console/platform/headless.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"

namespace console {
namespace {

namespace cp = platform;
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
  EXPECT_EQ(BlankControlBytes(std::string("\x00\x01\x1B\x1F !~\x7F\x80\xFE", 10)), "     !~\x7F\x80\xFE");
  EXPECT_EQ(BlankControlBytes("QX\r\n1AB\f"), "QX  1AB ");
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
  uint64_t start = cp::MonotonicMs();
  int presents = hl::PresentCount();
  WaitMilliseconds(50);
  EXPECT_EQ(cp::MonotonicMs() - start, 50u);
  EXPECT_GT(hl::PresentCount(), presents);
  WaitMilliseconds(0);
  EXPECT_EQ(cp::MonotonicMs() - start, 50u);
}

TEST_F(UtilityTest, WriteFieldBlanksWidthPlusOneAndEndsBehindTheText) {
  cp::SetWindow(11, 6, 40, 10);
  cp::SetTextAttr(0x1E);
  cp::GotoXY(1, 2);
  cp::WriteText(std::string(30, 'x'));
  WriteField(5, 2, 6, "AB");
  EXPECT_EQ(hl::TextAt(11, 24, 7), "xxxxAB     xxx");  // 7 cells cleared from column 5
  EXPECT_EQ(hl::AttrAt(17, 7), 0x1E);
  EXPECT_EQ(cp::WhereX(), 7);
  EXPECT_EQ(cp::WhereY(), 2);
}

TEST_F(UtilityTest, SaveAndRestoreScreen) {
  cp::WriteText("before");
  SaveScreen();
  cp::ClearWindow();
  cp::WriteText("changed");
  RestoreScreen();
  EXPECT_EQ(hl::TextAt(1, 7, 1), "before ");
  RestoreScreen();  // without a saved copy: nothing happens
  EXPECT_EQ(hl::TextAt(1, 7, 1), "before ");
}

TEST_F(UtilityTest, ScreenSaverLeavesTheKeyAndPutsTheScreenBack) {
  for (int i = 0; i < 25; ++i) {
    cp::SetTextAttr(static_cast<uint8_t>(i + 1));
    cp::WriteText("line " + std::to_string(i) + "\r\n");
  }
  cp::SetTextAttr(0x1F);
  std::vector<cp::Cell> before(cp::screen.cells.begin(), cp::screen.cells.end());

  // Three looks find no key, the fourth finds it: four frames.
  for (int i = 0; i < 3; ++i) hl::PushPause();
  hl::PushKey('q');
  uint64_t start = cp::MonotonicMs();
  RunScreenSaver("KORVANT 1.0 - QX1AB");
  EXPECT_GE(cp::MonotonicMs() - start, 4u * 140);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), cp::screen.cells.begin()));
  EXPECT_EQ(cp::TextAttr(), 0x1F);
  EXPECT_TRUE(cp::KeyPressed());
  EXPECT_EQ(cp::ReadKey(), 'q');
}

TEST_F(UtilityTest, ScreenSaverLineStartsWhereThe30CharacterTextFitsTheTopRow) {
  // The first frame waits 2500 div P + 140 ms, so its length tells the start
  // P: 1 to 49 means 191 to 2640 ms. With the key already waiting the saver
  // shows exactly one frame.
  const std::string text(30, 'S');
  uint64_t shortest = UINT64_MAX, longest = 0;
  for (int run = 0; run < 300; ++run) {
    hl::PushKey(' ');
    uint64_t start = cp::MonotonicMs();
    RunScreenSaver(text);
    uint64_t waited = cp::MonotonicMs() - start;
    shortest = std::min(shortest, waited);
    longest = std::max(longest, waited);
    cp::ReadKey();
  }
  EXPECT_GE(shortest, 2500u / 49 + 140);
  EXPECT_LE(longest, 2500u / 1 + 140);
  EXPECT_LT(shortest, 2500u / 10 + 140);  // the starts spread over the row
}

// Every frame the saver shows, caught where its wait presents the screen.
struct SaverFrame {
  decltype(cp::ScreenState::cells) cells;
  uint64_t atMs;
};
struct SaverCapture {
  std::vector<SaverFrame> frames;
  cp::Backend backend{};
  void (*present)() = nullptr;  // the headless one behind it
};
SaverCapture capture;

void CapturePresent() {
  capture.frames.push_back({cp::screen.cells, cp::MonotonicMs()});
  capture.present();
}

TEST_F(UtilityTest, ScreenSaverFramesDropTheLineARowAtATimeBehindBlackCells) {
  for (int i = 0; i < cp::kColumns * cp::kRows; ++i)
    cp::screen.cells[i] = cp::Cell{static_cast<uint8_t>('!' + i % 90), static_cast<uint8_t>(1 + i % 126)};
  const auto before = cp::screen.cells;
  capture = SaverCapture{};
  const cp::Backend& headlessBackend = cp::ActiveBackend();
  capture.backend = headlessBackend;
  capture.present = capture.backend.present;
  capture.backend.present = CapturePresent;
  cp::BindBackend(&capture.backend);

  // 25 frames take the line down the screen (P + 24 x 80 <= 1969 for a
  // 30-character text); after the 25th P passes 2000 and the 26th frame
  // starts again on the top row.
  const std::string text = "KORVANT 1.0 - QX1AB - 30 chars";
  ASSERT_EQ(text.size(), 30u);
  for (int i = 0; i < 25; ++i) hl::PushPause();
  hl::PushKey('q');
  RunScreenSaver(text);
  cp::BindBackend(&headlessBackend);
  ASSERT_EQ(capture.frames.size(), 26u);

  std::vector<int> starts;
  uint8_t colour = 0;
  for (size_t f = 0; f < capture.frames.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const auto& cells = capture.frames[f].cells;
    int p = 0;
    while (p < 2000 && cells[p].attr == 0) ++p;
    --p;  // cells 0 .. P are black, the text starts at P + 1
    ASSERT_GE(p, 1);
    starts.push_back(p);
    if (f == 0) colour = cells[p + 1].attr;
    if (f < 25) {
      EXPECT_EQ(cells[p + 1].attr, colour) << "one colour until the line starts again";
    }
    EXPECT_GE(cells[p + 1].attr, 1);
    EXPECT_LE(cells[p + 1].attr, 14);
    // Only attributes are blacked out: the characters stay (those of
    // earlier frames included), unseen.
    for (int i = 0; i < 2000; ++i) {
      bool inText = i > p && i <= p + 30;
      if (inText) {
        EXPECT_EQ(cells[i].ch, static_cast<uint8_t>(text[i - p - 1])) << i;
      }
      EXPECT_EQ(cells[i].attr, inText ? cells[p + 1].attr : 0) << i;
    }
    if (f > 0 && f < 25) {
      EXPECT_EQ(p, starts[f - 1] + 80) << "one row down";
    }
    if (f > 0) {
      uint64_t waited = capture.frames[f].atMs - capture.frames[f - 1].atMs;
      EXPECT_EQ(waited, 2500u / starts[f - 1] + 140) << "2500 div P + 140 ms";
    }
  }
  EXPECT_LE(starts[0], 49);
  EXPECT_LE(starts[25], 49) << "a new start on the top row";
  EXPECT_TRUE(cp::screen.cells == before);
}

}  // namespace
}  // namespace console
