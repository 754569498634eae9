/*
 * These tests cover the keyer's message texts, from the pure text rules to the editor that stores
 * them. The editor tests queue their keys before the call, because EditCwBuffer reads them in one
 * go and a drained queue throws OutOfKeys. Messages live in shared slots numbered 1 to 10, which
 * the tests set and read back by number.
 */
#include "korvant/engine/keyer/cwbuffer.h"

#include "console/platform/keyboard.h"
#include "korvant/app/cwbufferedit.h"
#include "runb_fixture.h"

namespace korvant::testing {
namespace {

namespace key = console::platform::key;

using CwBufferTest = RunBTest;

TEST_F(CwBufferTest, F10GetsItsInsertMarkersAfterTheCall) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  // Typed # signs are dropped first, then four are put in after the first %1, or after the first
  // character if there is no %1. So "#%1 #5NN#" becomes "%1 5NN" and then "%1#### 5NN", while a
  // lone # leaves nothing to mark.
  const Case cases[] = {
      {"%1 %2%3", "%1#### %2%3"},
      {"QRL", "Q####RL"},
      {"%1#X", "%1####X"},
      {"#%1 #5NN#", "%1#### 5NN"},
      {"%2 %1 %1", "%2 %1#### %1"},  // only after the first call marker
      {"#", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PrepareF10Text(c.typed), c.stored) << c.typed;
}

TEST_F(CwBufferTest, AbbreviationTouchesOnlyNineAndZero) {
  EXPECT_EQ(CutNumbers("599007"), "5NNTT7");
  EXPECT_EQ(CutNumbers("1234567890"), "12345678NT");
  EXPECT_EQ(CutNumbers("CQ"), "CQ");
}

// F3 is set as well to show that the other slots are overwritten, so F5 is kept by exception.
TEST_F(CwBufferTest, DefaultsLeaveF5AsItIs) {
  SetCwMessage(5, "MY F5");
  SetCwMessage(3, "OLD");
  SetDefaultCwMessages();
  const char* expected[] = {"CQ TEST %5 %5", "%2%3", "TU %5", "%5", "MY F5",
                            "%4", "QRZ? %5", "CL?", "SRI QSO B4", "%1 %2%3 %4"};
  for (int n = 1; n <= 10; ++n) EXPECT_EQ(CwMessage(n), expected[n - 1]) << "F" << n;
}

class EditCwBufferTest : public CwBufferTest {
 protected:
  void Edit(int n, std::string_view typed) {
    hl::PushText(typed);
    hl::PushKey(key::Enter);
    EditCwBuffer(n);
  }
};

TEST_F(EditCwBufferTest, TypedTextBecomesTheMessageInCapitals) {
  SetDefaultCwMessages();
  Edit(3, "tu 73 %5");
  EXPECT_EQ(CwMessage(3), "TU 73 %5");
  // F10 goes through the marker step on its way in; F3 above is stored without markers.
  Edit(10, "%1 %2%3");
  EXPECT_EQ(CwMessage(10), "%1#### %2%3");
  Edit(2, "");  // empty input keeps the text
  EXPECT_EQ(CwMessage(2), "%2%3");
  hl::PushText("XYZ");
  hl::PushKey(key::Esc);  // Esc empties the line: kept as well
  EditCwBuffer(2);
  EXPECT_EQ(CwMessage(2), "%2%3");
  Edit(4, std::string(60, 'K'));  // the line keeps its last 50
  EXPECT_EQ(CwMessage(4), std::string(50, 'K'));
}

TEST_F(EditCwBufferTest, WindowsShowTheMacrosAndTheCurrentText) {
  OpenLogWindow();
  cp::ClearWindow();
  cp::WriteText("log line");
  std::string before = hl::RowText(10);
  SetCwMessage(7, "QRZ? %5");
  // No key: the editor stops at its first key wait with both windows open.
  EXPECT_THROW(EditCwBuffer(7), hl::OutOfKeys);
  EXPECT_EQ(hl::TextAt(61, 72, 12), " MACRO HELP ");
  EXPECT_EQ(hl::TextAt(55, 74, 13), "  %1  =  his_call   ");
  EXPECT_EQ(hl::TextAt(55, 74, 19), "  -   =  acceler OFF");
  EXPECT_EQ(hl::TextAt(32, 45, 21), " CW BUFFER F7 ");
  EXPECT_EQ(hl::TextAt(4, 29, 22), "Current F7 text -  QRZ? %5");
  EXPECT_EQ(hl::TextAt(4, 20, 23), "New F7 text     -");
  EXPECT_EQ(hl::AttrAt(32, 21), 10);
  EXPECT_EQ(hl::AttrAt(1, 21), 12);
  // The exception left both windows open, so they are closed here before the second run starts.
  console::CloseDialog();
  console::CloseDialog();

  // This run ends normally, so the editor itself must bring back the log line in row 10 and the
  // blank rows.
  hl::PushText("QRZ?");
  hl::PushKey(key::Enter);
  EditCwBuffer(7);
  EXPECT_EQ(hl::RowText(10), before);
  EXPECT_EQ(hl::RowText(13), std::string(80, ' '));
  EXPECT_EQ(hl::RowText(22), std::string(80, ' '));
}

}  // namespace
}  // namespace korvant::testing
