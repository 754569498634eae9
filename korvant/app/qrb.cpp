/*
 * Shows distance and bearing from the own position to a locator, either as a one-line status or in
 * a dialog that asks for one locator after another. Both check the locator before
 * QrbFromOwnPosition is called, and both put the log window's green background back when they
 * finish.
 */
#include "korvant/app/qrb.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "console/dialog.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "korvant/app/editfield.h"
#include "korvant/data/locator.h"
#include "korvant/data/parameters.h"
#include "korvant/state/contest.h"
#include "korvant/state/points.h"

namespace korvant {

namespace {

namespace cp = console::platform;

constexpr char kDegree = '\xF8';

std::string Fixed(double value, int width, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
  return buf;
}

// The low four bits of the attribute are the text colour and stay: 0x1E with background 5 becomes
// 0x5E.
void WithBackground(uint8_t background) {
  cp::SetTextAttr(static_cast<uint8_t>((cp::TextAttr() & 0x0F) | (background << 4)));
}

// Back to the log window, where the entry editors work.
void RestoreLogWindow(int cursorX, int cursorY) {
  WithBackground(2);
  cp::SetWindow(2, 10, 60, 17);
  cp::GotoXY(cursorX, cursorY);
}

// The sign becomes a letter: a latitude of -33.9 is written as 33.9 with S. The blanks behind each
// value wipe out the rest of a longer earlier one.
void ShowResult(const DistanceBearing& r, const Position& p) {
  cp::GotoXY(17, 2);
  cp::WriteText(std::to_string(r.distance) + "    ");
  cp::GotoXY(17, 3);
  cp::WriteText(Fixed(r.bearing, 2, 0) + kDegree + "   ");
  cp::GotoXY(17, 4);
  cp::WriteText(Fixed(std::fabs(p.latitude), 2, 1) + kDegree + (p.latitude < 0 ? " S  " : " N  "));
  cp::GotoXY(17, 5);
  cp::WriteText(Fixed(std::fabs(p.longitude), 2, 1) + kDegree + (p.longitude < 0 ? " W  " : " E  "));
}

}  // namespace

void ShowQrbStatus(std::string_view locator) {
  // Read before SetWindow moves the cursor. The position is given back inside the log window, so
  // that window has to be the current one on entry.
  int x = cp::WhereX(), y = cp::WhereY();
  cp::SetWindow(2, 25, 35, 25);
  cp::SetTextAttr(0x6F);
  cp::ClearWindow();
  if (!IsValidLocator(locator)) {
    cp::WriteText(" ERROR IN LOC");
  } else {
    DistanceBearing r = QrbFromOwnPosition(locator);
    cp::WriteText(" QRB = " + std::to_string(r.distance) + " km     AZIM = " + Fixed(r.bearing, 5, 1) + kDegree);
  }
  RestoreLogWindow(x, y);
}

void QrbTool() {
  WithBackground(5);
  console::OpenDialog(48, 2, 77, 8, " from " + contest.ownLocator.substr(0, 6) + " ", 11, 12);
  cp::ClearWindow();
  static constexpr const char* kLabels[] = {"To LOC    -", "QRB (km)  -", "Azimuth   -", "Latitude  -",
                                            "Longitude -"};
  for (int row = 1; row <= 5; ++row) {
    cp::GotoXY(4, row);
    cp::WriteText(kLabels[row - 1]);
  }
  for (;;) {
    std::string locator;
    ExitCode code = exitcode::None;
    do {
      EditField(17, 1, 7, locator, code);
    } while (code != exitcode::FieldEsc && !IsValidLocator(locator));
    // Esc leaves even with a wrong or empty locator in the field, so it is tested before the text
    // is used.
    if (code == exitcode::FieldEsc) break;
    DistanceBearing r = QrbFromOwnPosition(locator);
    // The position comes from lastQrb, so the distance has to be computed first.
    ShowResult(r, lastQrb.other);
    // The key is left for the next locator.
    cp::WaitForKey(-1);
  }
  console::CloseDialog();
  WithBackground(2);
}

}  // namespace korvant
