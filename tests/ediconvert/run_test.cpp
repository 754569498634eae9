#include "ediconvert/run.h"

#include <gtest/gtest.h>

#include "console/platform/keyboard.h"
#include "ediconvert/edifile.h"
#include "tests/ediconvert/fixture.h"

namespace ediconvert_test {
namespace {

using namespace ediconvert;
namespace hl = console::platform::headless;
namespace key = console::platform::key;

std::string Log(int count) {
  std::string log;
  for (int n = 1; n <= count; ++n)
    log += Bytes(Record({.number = n, .call = "DL" + std::to_string(n) + "AA", .locator = "JO50AA", .points = 10}));
  return log;
}

struct RunTest : EdiTest {
  void SetUp() override {
    EdiTest::SetUp();
    WriteFile("EU_CTY.DAT", kCountryFile);
    WriteFile("MYLOG.144", Log(2));
  }
  void Names(std::string_view log, std::string_view edi) {
    hl::PushText(log);
    hl::PushKey(key::Enter);
    hl::PushText(edi);
    hl::PushKey(key::Enter);
  }
  // From field 1 up to the last remarks line, which Tab ends.
  void FinishForm() { hl::PushKeys({key::Up, key::Tab}); }
  std::string Row(int row) {
    std::string text = hl::RowText(row);
    return text.erase(text.find_last_not_of(' ') + 1);
  }
};

TEST_F(RunTest, ConvertsTheLogIntoTheNamedFile) {
  Names("mylog.144", "my.edi");
  hl::PushText("Test contest");
  FinishForm();
  EXPECT_EQ(RunConversion(), RunEnd::Saved);
  EdiHeader h;
  h[1] = "Test contest";
  // The run loaded EU_CTY.DAT for the conversion and freed it again.
  EXPECT_TRUE(ediconvert::countryTable.entries.empty());
  ediconvert::countryTable = korvant::ParseCountryTable(kCountryFile);
  SetUpStorage(kMaxQsoSlots);
  ConvertLog(Log(2));
  EXPECT_EQ(storage.totals.countryCount, 1);
  EXPECT_EQ(ReadFile("my.edi"), BuildEdiFile(h, storage));
  EXPECT_EQ(ReadFile("MYLOG.144"), Log(2));
  EXPECT_EQ(Row(1), "EDI-log saved in MY.EDI file...");
  EXPECT_EQ(run.endMessage, "EDI-log saved in MY.EDI file...");
  EXPECT_EQ(hl::AttrAt(1, 1), 0x07);
}

// Names typed past the 12 characters of their field keep their start.
TEST_F(RunTest, LongNamesKeepTheirFirstTwelveCharacters) {
  WriteFile("MYLOG.144.AB", Log(2));
  Names("MYLOG.144.ABCDEF", "converted.edi.x");
  FinishForm();
  EXPECT_EQ(RunConversion(), RunEnd::Saved);
  EXPECT_EQ(run.logName, "MYLOG.144.AB");
  EXPECT_EQ(run.ediName, "converted.ed");
  EXPECT_TRUE(ReadFile("converted.ed"));
}

TEST_F(RunTest, MissingFilesEndTheRun) {
  std::filesystem::remove("EU_CTY.DAT");
  EXPECT_EQ(RunConversion(), RunEnd::CountryFileMissing);
  EXPECT_EQ(Row(1), "File EU_CTY.DAT missing - program terminated!");

  WriteFile("EU_CTY.DAT", kCountryFile);
  auto before = DirectoryContents();
  Names("NOLOG.144", "");
  EXPECT_EQ(RunConversion(), RunEnd::LogMissing);
  EXPECT_EQ(Row(1), "File NOLOG.144 missing - program terminated!");
  EXPECT_EQ(DirectoryContents(), before);
}

// Every way of giving up before the file is written leaves the directory
// as it was.
TEST_F(RunTest, AbortsChangeNoFile) {
  WriteFile("OLD.EDI", "old");
  struct Case {
    const char* what;
    std::string ediName;
    std::vector<uint16_t> keys;
  };
  const Case cases[] = {
      {"N at the overwrite question", "old.edi", {'n'}},
      {"Enter at the overwrite question", "OLD.EDI", {key::Enter}},
      {"no name for the new file", "", {}},
      {"ESC in the form after Y", "old.edi", {'y', key::Enter, key::Enter, key::Esc}},
      {"ESC on the last field", "new.edi", {key::Up, key::Esc}},
  };
  for (const Case& c : cases) {
    auto before = DirectoryContents();
    hl::Start();
    Names("MYLOG.144", c.ediName);
    for (uint16_t k : c.keys) hl::PushKey(k);
    EXPECT_EQ(RunConversion(), RunEnd::Aborted) << c.what;
    EXPECT_EQ(Row(1), "Program aborted by user...") << c.what;
    EXPECT_EQ(DirectoryContents(), before) << c.what;
    EXPECT_EQ(hl::KeysLeft(), 0u) << c.what;
  }
}

TEST_F(RunTest, OverwriteQuestionAndYes) {
  WriteFile("OLD.EDI", "old");
  Names("MYLOG.144", "old.edi");
  hl::PushKey('Y');
  FinishForm();
  EXPECT_EQ(RunConversion(), RunEnd::Saved);
  EXPECT_NE(ReadFile("OLD.EDI")->find("[QSORecords;2]\r\n"), std::string::npos);
  EXPECT_FALSE(ReadFile("old.edi"));
}

// Each of these names is refused and asked for again; a refusal that let
// one through would reach the overwrite question, which takes the next
// name's first letter as its yes.
TEST_F(RunTest, TheLogDirectoriesAndOtherPlacesAreNeverOfferedForWriting) {
  std::filesystem::create_directory("SUB");
  std::filesystem::create_hard_link("MYLOG.144", "HARD.144");
  std::filesystem::create_symlink("MYLOG.144", "SOFT.144");
  const char* refused[] = {
      "mylog.144",       // the log in another case
      "./MYLOG.144",     // the log by a path
      "hard.144",        // the log through a hard link
      "SOFT.144",        // and a symbolic one
      "sub",             // a directory
      "../up.edi",       // out of the directory
      "/tmp/korvant.edi",  // a path from the root, cut to "/tmp/korvant"
      "..",                // the directory above
      "SUB/in.edi",        // another directory
  };
  Names("MYLOG.144", refused[0]);
  for (size_t i = 1; i < std::size(refused); ++i) {
    hl::PushText(refused[i]);
    hl::PushKey(key::Enter);
  }
  hl::PushText("out.edi");
  hl::PushKey(key::Enter);
  FinishForm();
  EXPECT_EQ(RunConversion(), RunEnd::Saved);
  EXPECT_EQ(run.ediName, "out.edi");
  EXPECT_EQ(ReadFile("MYLOG.144"), Log(2));
  EXPECT_TRUE(ReadFile("out.edi"));
  EXPECT_TRUE(std::filesystem::is_directory("SUB"));
  EXPECT_TRUE(std::filesystem::is_empty("SUB"));
  EXPECT_FALSE(std::filesystem::exists("../up.edi"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/korvant"));
  EXPECT_EQ(hl::KeysLeft(), 0u);
}

TEST_F(RunTest, LogBeyondTheStorageIsToldBeforeTheForm) {
  WriteFile("BIG.144", Log(kMaxQsoSlots + 1) + "xx");
  Names("BIG.144", "big.edi");
  hl::PushKey('Q');  // read by the notice, so it is not typed into the form
  FinishForm();
  EXPECT_EQ(RunConversion(), RunEnd::Saved);
  EXPECT_EQ(hl::KeysLeft(), 0u);
  const std::string edi = *ReadFile("big.edi");
  EXPECT_NE(edi.find("\r\nTName=\r\n"), std::string::npos);
  EXPECT_NE(edi.find("\r\nCQSOs=2500;1\r\n"), std::string::npos);
  EXPECT_NE(edi.find("\r\n[QSORecords;2500]\r\n"), std::string::npos);
  EXPECT_EQ(ConvertNotice(storage, "BIG.144"),
            " BIG.144: 2501 QSOs, 2500 converted, 2 stray bytes left out ");
}

}  // namespace
}  // namespace ediconvert_test
