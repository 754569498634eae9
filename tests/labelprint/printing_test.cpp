// Labels on their way out: into the label file with its set-up line, to a
// printer by number and by name, the printer checks with their tones and
// error boxes, and the answers to "Print this label ?".
#include <gtest/gtest.h>

#include "fixture.h"

namespace labelprint::testing {
namespace {

constexpr std::string_view kCondensed("\x1b\x40\x0f", 3);
constexpr std::string_view kStandard("\x1b\x40\x12", 3);

class Printing : public LabelprintTest {
 protected:
  void SetUp() override {
    LabelprintTest::SetUp();
    WriteLog("CONTEST.144", 12);
    StartOn144();
  }
  // The size A label of QSO n of the log, as the layout gives it.
  static std::string LabelA(int n) {
    return "To radio :      QX" + std::to_string(n) +
           "AB\r\n"
           "Confirming 2-way CW  contact\r\n"
           "05-06-93 at 1807Z on 144 Mc  RST 599\r\n"
           "RIG :  FT817\r\n"
           "ANT :  YAGI\r\n"
           "LOCATOR :  JO60AA\r\n"
           "Vy 73 & GL de Joe - OK1XYZ\r\n"
           "\r\n";
  }
  static std::vector<int> Tones() {
    std::vector<int> f;
    for (const cp::ToneEvent& e : cp::RecordedTones())
      if (e.frequencyHz != 0) f.push_back(e.frequencyHz);
    return f;
  }
  static void Quit() { hl::PushKeys({key::Esc, 'Y'}); }
};

TEST_F(Printing, LabelsAreAppendedToTheLabelFileEachAfterItsSetUpLine) {
  files::Replace("CONTEST.QSL", "earlier run\r\n");
  hl::PushKeys({key::Enter, 'Y', key::Up, key::Enter, key::Enter});
  Quit();
  EXPECT_EQ(RunToEnd(), " LABELPRINT ver 1.3\n");
  EXPECT_EQ(*files::ReadAll("CONTEST.QSL"), "earlier run\r\n" + std::string(kCondensed) + "\r\n" + LabelA(12) +
                                                std::string(kCondensed) + "\r\n" + LabelA(11));
  EXPECT_EQ(Tones(), (std::vector<int>{400, 400})) << "no printer check, no 200 Hz tone";
  EXPECT_EQ(cp::RecordedPrinterBytes(0), "");
  // The marks live in memory only; the log is never written.
  EXPECT_TRUE(IsPrinted(labelLog.records[11]) && IsPrinted(labelLog.records[10]));
  EXPECT_EQ(*files::ReadAll("CONTEST.144"), LogBytes(Contacts(12)));
}

TEST_F(Printing, APrinterGetsTheSetUpBytesByNumberThenTheLabelByName) {
  // PRINTER, LPT1 kept in the PORT menu; then LPT2 for the next label.
  hl::PushKeys({F(3), 'A', key::Enter, key::Enter, key::Enter, 'y'});
  hl::PushKeys({F(3), 'A', key::Enter, 'B', key::Enter, key::Up, key::Enter, key::Enter});
  RunUntilKeysRunOut();
  EXPECT_EQ(cp::RecordedPrinterBytes(0), std::string(kCondensed) + LabelA(12));
  EXPECT_EQ(cp::RecordedPrinterBytes(1), std::string(kCondensed) + LabelA(11));
  EXPECT_EQ(Tones(), (std::vector<int>{200, 200})) << "one check and its tone before each label";
  EXPECT_EQ(*files::ReadAll("CONTEST.QSL"), "");
  EXPECT_EQ(hl::TextAt(3, 24, 22), "TARGET: PRINTER (LPT2)");
}

// Control bytes of a damaged log or operator file reach the printer as
// blanks; the set-up bytes before the label are the only commands it gets.
TEST_F(LabelprintTest, ControlBytesOfTheValuesReachThePrinterAsBlanks) {
  files::Replace("CONTEST.144", LogBytes({Contact(1, "QX\x1B@1AB", "C\x1B ", "05\r693", "18\x0C" "7", "5\n9")}));
  files::Replace("JOE.USR", "OK1\x07XYZ\r\nFT\x1B" "817\r\nYAGI\x0F\r\nJO60AA\r\nJoe\r\n");
  StartOn144();
  hl::PushKeys({F(3), 'A', key::Enter, key::Enter, key::Enter, 'y'});
  RunUntilKeysRunOut();
  EXPECT_EQ(cp::RecordedPrinterBytes(0), std::string(kCondensed) +
                                             "To radio :      QX @1AB\r\n"
                                             "Confirming 2-way C   contact\r\n"
                                             "05- 6-93 at 18 7Z on 144 Mc  RST 5 9\r\n"
                                             "RIG :  FT 817\r\n"
                                             "ANT :  YAGI \r\n"
                                             "LOCATOR :  JO60AA\r\n"
                                             "Vy 73 & GL de Joe - OK1 XYZ\r\n"
                                             "\r\n");
}

TEST_F(Printing, WithOnePrinterThePortIsNotOffered) {
  cp::PlatformSettings s = cp::RecordingSettings(0, 1);
  cp::ApplySettings(s);
  labelSettings.printerCount = CountPrinters();
  EXPECT_EQ(labelSettings.printerCount, 1);
  hl::PushKeys({F(3), 'A', key::Enter, key::Enter, 'Y'});
  Quit();
  RunToEnd();
  EXPECT_EQ(cp::RecordedPrinterBytes(0), std::string(kCondensed) + LabelA(12));
}

TEST_F(Printing, APrinterThatStaysNotReadyEndsTheProgramAfterThreeErrorBoxes) {
  cp::SetRecordedPrinterStatus(0, cp::kPrinterSelected);  // busy
  hl::PushKeys({F(3), 'A', key::Enter, key::Enter, key::Enter, 'Y'});
  // Each error box waits for Esc; other keys do not close it.
  hl::PushKeys({'x', key::Esc, key::Esc, key::Enter, key::Esc});
  EXPECT_EQ(RunToEnd(), "Program terminated - printer error !\n");
  EXPECT_EQ(hl::KeysLeft(), 0u);
  EXPECT_EQ(Tones(), (std::vector<int>{200, 200, 200}));
  EXPECT_EQ(cp::RecordedPrinterBytes(0), "") << "nothing printed";
  EXPECT_TRUE(IsPrinted(CurrentRecord())) << "the mark stays in memory";
  EXPECT_EQ(hl::RowText(1).substr(0, 36), "Program terminated - printer error !");
}

TEST_F(Printing, EveryStatusButExactlyReadyIsNotReady) {
  labelSettings.target = OutputTarget::Printer;
  for (uint8_t status : {uint8_t{0x90}, uint8_t{0x80}, uint8_t{0x10}, uint8_t{0xB0}, uint8_t{0x98}, uint8_t{0x91}}) {
    cp::SetRecordedPrinterStatus(0, status);
    hl::PushKey(key::Esc);  // for the error box
    bool notReady = CheckPrinterReady();
    EXPECT_EQ(notReady, status != 0x90) << int{status};
    EXPECT_EQ(hl::KeysLeft(), status == 0x90 ? 1u : 0u) << int{status};
    console::FlushKeyboard();
  }
}

TEST_F(Printing, AnswersOtherThanYesPrintNothing) {
  // N, an extended key (whose second code, 27, must not reach the key loop
  // as an Esc), and Esc.
  hl::PushKeys({key::Enter, 'N', key::Enter, 0x1B00, key::Enter, key::Esc});
  RunUntilKeysRunOut();
  EXPECT_EQ(*files::ReadAll("CONTEST.QSL"), "");
  EXPECT_FALSE(IsPrinted(CurrentRecord()));
  EXPECT_EQ(LogRow(9).substr(68, 7), "       ");
}

TEST_F(Printing, APrintedQsoIsMarkedInTheWindow) {
  hl::PushKeys({key::Enter, 'y', key::Up, key::Up});
  RunUntilKeysRunOut();
  EXPECT_EQ(LogRow(9).substr(68, 7), "<-- QSL");
  EXPECT_EQ(korvant::Text(labelLog.records[11].number), "0");
}

TEST_F(Printing, SizeFAndTheFontChooseTheSetUpBytesForLaterSizesToo) {
  // F, 16 rows, CONDENSED; then C keeps printing condensed.
  hl::PushKeys({F(2), 'F', key::Enter, 'L', key::Enter, 'B', key::Enter});
  EXPECT_EQ(KeyLoop(), command::Size);
  ChooseLabelSize();
  ShowSelectedPanel();
  EXPECT_EQ(labelSettings.rows, 16);
  EXPECT_EQ(hl::TextAt(3, 25, 23), "LABEL : 16 ROW`s       ");
  EXPECT_EQ(hl::TextAt(2, 25, 24), " FONT  : CONDENSED      ");
  EXPECT_EQ(labelSettings.printerSetup, kCondensed);
  hl::PushKeys({'C', key::Enter});
  ChooseLabelSize();
  ShowSelectedPanel();
  EXPECT_EQ(hl::TextAt(3, 25, 23), "LABEL : 1 \" x 4 \"      ");
  EXPECT_EQ(labelSettings.printerSetup, kCondensed);
  // Esc keeps the size; STANDARD for F then makes C standard.
  hl::PushKeys({'A', key::Esc});
  ChooseLabelSize();
  EXPECT_EQ(labelSettings.size, LabelSize::C);
  hl::PushKeys({'F', key::Enter, key::Esc, 'A', key::Enter});
  ChooseLabelSize();
  EXPECT_EQ(labelSettings.rows, 16) << "Esc in the rows menu keeps the rows";
  hl::PushKeys({'C', key::Enter});
  ChooseLabelSize();
  ShowSelectedPanel();
  EXPECT_EQ(labelSettings.printerSetup, kStandard);
  // Esc in the FONT menu keeps the font.
  hl::PushKeys({'F', key::Enter, key::Enter, 'B', key::Esc});
  ChooseLabelSize();
  EXPECT_EQ(labelSettings.font, LabelFont::Standard);
}

TEST_F(Printing, TheFileTargetCreatesTheLabelFileAndEscKeepsTheTarget) {
  files::Remove("CONTEST.QSL");
  hl::PushKeys({'A', key::Esc});
  ChooseDevice();
  EXPECT_EQ(labelSettings.target, OutputTarget::File);
  EXPECT_EQ(files::ReadAll("CONTEST.QSL"), "") << "made to exist again";
  hl::PushKeys({'A', key::Enter, 'B', key::Esc});
  ChooseDevice();
  EXPECT_EQ(labelSettings.target, OutputTarget::Printer);
  EXPECT_EQ(labelSettings.device, "LPT1") << "Esc in the PORT menu keeps the port";
}

}  // namespace
}  // namespace labelprint::testing
