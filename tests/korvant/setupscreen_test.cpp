#include "korvant/app/setupscreen.h"
#include "korvant/state/contest.h"

#include "console/platform/keyboard.h"
#include "runb_fixture.h"

namespace korvant::testing {
namespace {

namespace key = console::platform::key;
namespace files = console::platform::files;

class SetupScreenTest : public RunBTest {
 protected:
  static void Type(std::string_view text) {
    hl::PushText(text);
    hl::PushKey(key::Enter);
  }
  // The form as an operator fills it, up to the CATEGORY menu.
  static void FillFields() {
    Type("qx9zz");
    Type("JO59JX");
    Type("QX9ZZ QX9YY");
    Type("STREET 1");
    Type("HILL");
  }
};

TEST_F(SetupScreenTest, FormWritesTheParametersAndTheStartSetup) {
  UsePorts(2, 1);
  FillFields();
  hl::PushKey(key::Enter);  // CATEGORY: SINGLE-OP
  hl::PushKey(key::Enter);  // CW PORT: the proposed second entry, COM2
  hl::PushKey(key::Enter);  // accept
  RunContestSetup("T1");
  EXPECT_EQ(hl::KeysLeft(), 0u);
  EXPECT_EQ(ReadFile("T1.PAR"),
            "QX9ZZ\r\nJO59JX\r\nQX9ZZ QX9YY\r\nSTREET 1\r\nHILL\r\nSINGLE-OP\r\n764\r\n0\r\nAU\r\n2\r\n\r\n");
  EXPECT_EQ(contest.cwPortAddress, 0x2F8 + 4);
  EXPECT_EQ(keyerSettings.keyingPortName, "COM2");
  EXPECT_TRUE(entry.newContestFlag);
  EXPECT_EQ(CwMessage(1), "CQ TEST %5 %5");
  EXPECT_EQ(files::SplitLines(ReadFile("DEFAULT.SET")).size(), 21u);
}

TEST_F(SetupScreenTest, AnExistingStartSetupIsKept) {
  files::Replace("DEFAULT.SET", "30\r\n");
  FillFields();
  hl::PushKeys({key::Enter, key::Enter});  // no ports: no CW PORT menu
  RunContestSetup("T2");
  EXPECT_EQ(ReadFile("DEFAULT.SET"), "30\r\n");
  EXPECT_EQ(contest.cwPortAddress, kDefaultCwPortAddress);  // nothing to choose
  EXPECT_TRUE(files::Exists("T2.PAR"));
}

TEST_F(SetupScreenTest, FormLayout) {
  UsePorts(2, 1);
  FillFields();
  // Stop at the CW PORT menu, which waits for its key.
  hl::PushKey(key::Enter);
  EXPECT_THROW(RunContestSetup("T3"), hl::OutOfKeys);
  EXPECT_EQ(hl::TextAt(26, 42, 2), "KORVANT ver. 5.45");
  EXPECT_EQ(hl::AttrAt(26, 2), 11);
  EXPECT_EQ(hl::TextAt(1, 1, 2), "\xC9");
  EXPECT_EQ(hl::TextAt(79, 79, 22), "\xBC");
  EXPECT_EQ(hl::TextAt(79, 79, 11), "\xBA");  // mended after the long address fields
  EXPECT_EQ(hl::TextAt(79, 79, 13), "\xBA");
  EXPECT_EQ(hl::TextAt(5, 21, 5), "C  A  L  L      :");
  EXPECT_EQ(hl::TextAt(5, 21, 13), "PORTABLE ADRESS :");
  EXPECT_EQ(hl::AttrAt(5, 15), 15);
  EXPECT_EQ(hl::TextAt(5, 35, 20), "FILE NAME  :  T3.144  &  T3.PAR");
  EXPECT_EQ(hl::AttrAt(5, 20), 12);
  EXPECT_EQ(hl::TextAt(26, 30, 5), "QX9ZZ");  // upper-cased as typed
  EXPECT_EQ(hl::TextAt(26, 34, 15), "SINGLE-OP");
  // CW PORT menu from (57, 10): rows at screen column 61.
  EXPECT_EQ(hl::TextAt(61, 67, 11), "1. COM1");
  EXPECT_EQ(hl::TextAt(61, 67, 12), "2. COM2");
  EXPECT_EQ(hl::TextAt(61, 67, 13), "3. LPT1");
  EXPECT_EQ(hl::TextAt(57, 57, 14), "\xC8");
  EXPECT_EQ(hl::TextAt(61, 69, 10), " CW PORT ");
}

TEST_F(SetupScreenTest, FieldRules) {
  hl::PushKey(key::Enter);  // empty call: asked again
  Type("QX9ZZ");
  Type("XX12");  // not a locator: emptied and asked again
  hl::PushKey(key::Esc);  // Esc does not leave the locator either
  Type("JO59JX");
  hl::PushKey(key::Tab);  // operator: only Enter or Down leave it
  hl::PushKey(key::Down);
  hl::PushKey(key::Up);   // home address: the same
  Type("");
  hl::PushKey(key::Tab);  // portable address: any key
  hl::PushKeys({'2', key::Enter});  // MULTI-OP
  hl::PushKey(key::Enter);
  RunContestSetup("T4");
  EXPECT_EQ(hl::KeysLeft(), 0u);
  EXPECT_EQ(contest.ownLocator, "JO59JX");
  EXPECT_EQ(contest.category, "MULTI-OP");
}

TEST_F(SetupScreenTest, TabLeavesAnEmptyCallAndEscInTheMenuIsSingleOp) {
  hl::PushKey(key::Tab);
  Type("JO59JX");
  Type("");
  Type("");
  Type("");
  hl::PushKeys({'2', key::Esc});  // Esc goes back to the first row
  hl::PushKey(key::Enter);
  RunContestSetup("T5");
  EXPECT_EQ(contest.ownCall, "");
  EXPECT_EQ(contest.category, "SINGLE-OP");
}

TEST_F(SetupScreenTest, AnyOtherKeyShowsTheFormAgainWithTheValues) {
  FillFields();
  hl::PushKeys({'2', key::Enter});
  hl::PushKey('N');  // not accepted
  EXPECT_THROW(RunContestSetup("T6"), hl::OutOfKeys);
  EXPECT_EQ(hl::TextAt(26, 30, 5), "QX9ZZ");
  EXPECT_EQ(hl::TextAt(26, 31, 7), "JO59JX");
  EXPECT_EQ(hl::TextAt(26, 33, 11), "STREET 1");
  EXPECT_EQ(hl::TextAt(26, 50, 15), std::string(25, ' '));  // the class comes from the menu again
  EXPECT_FALSE(files::Exists("T6.PAR"));

  // Going through again keeps every value.
  hl::Start();
  console::ResetDialogStack();
  FillFields();
  hl::PushKeys({'2', key::Enter, 'N'});
  for (int i = 0; i < 5; ++i) hl::PushKey(key::Enter);
  hl::PushKeys({key::Enter, key::Enter});
  RunContestSetup("T6");
  EXPECT_EQ(contest.homeAddress, "STREET 1");
  EXPECT_EQ(contest.operators, "QX9ZZ QX9YY");
}

// Esc is the end of the program, handed back to the caller: a clear
// screen and nothing written.
TEST_F(SetupScreenTest, EscInTheCallEndsTheProgramQuietly) {
  hl::PushKey(key::Esc);
  EXPECT_FALSE(RunContestSetup("T7"));
  EXPECT_EQ(hl::KeysLeft(), 0u);
  EXPECT_FALSE(files::Exists("T7.PAR"));
  EXPECT_FALSE(files::Exists("DEFAULT.SET"));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(hl::RowText(row), std::string(80, ' ')) << row;
}

TEST_F(SetupScreenTest, SinglePortIsProposedAndAGapInThePortsIsNoPort) {
  UsePorts(0, 1);
  FillFields();
  hl::PushKeys({key::Enter, key::Enter, key::Enter});
  RunContestSetup("T8");
  EXPECT_EQ(contest.cwPortAddress, 0x378 + 2);
  EXPECT_EQ(keyerSettings.keyingPortName, "LPT1");
}

}  // namespace
}  // namespace korvant::testing
