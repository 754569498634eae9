// What a label holds, on paper, in the label file and on screen. A label is
// plain text; its height comes only from the line ends written, its width
// from the font the printer set-up bytes choose.
#pragma once
#include <string>
#include <string_view>

#include "korvant/data/qso.h"
#include "labelprint/settings.h"

namespace labelprint {

// The values a label is made of.
struct LabelValues {
  std::string call, mode, date, time, band, rst;  // of the QSO
  std::string tx, ant, locator, name, own;        // of the operator
};
LabelValues ValuesOf(const korvant::QsoRecord& r, std::string_view bandLabel);

// DDMMYY as DD-MM-YY; empty stays empty; a damaged date of 1-5 characters
// prints as eight blanks.
std::string FormatQsoDate(std::string_view date);

// The bytes of a label as it is printed, every line ended by CR LF.
std::string LabelText(const LabelValues& v, LabelSize size, int rows);
// The text of its preview, line ends as CR LF.
std::string PreviewText(const LabelValues& v, LabelSize size, int rows);
struct PreviewBox {
  int x1, y1, x2, y2;
  std::string_view title;
};
PreviewBox PreviewBoxFor(LabelSize size, int rows, LabelFont font);

// Opens the preview of the current QSO in the current size; with wait,
// waits for a key and closes it, else leaves it open.
void PreviewLabel(bool wait);
// The current QSO's label to the printer or appended to the label file.
void PrintLabel();
// The set-up bytes to the current printer by number.
void SendPrinterSetup();

}  // namespace labelprint
