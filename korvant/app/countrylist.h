// Countries worked on the current band (Alt-C), counted from the log with
// the country table of EU_CTY.DAT.
#pragma once

namespace korvant {

// Empties workedCountries and, when EU_CTY.DAT is there, counts the country
// of every QSO 1..NewNumber-1 that is not wiped, showing the progress at
// (column, row) of the current window. False without the file.
bool CountLogCountries(int column, int row);

// Alt-C: the countries with their QSO counts in the check window (columns
// 1..61, rows 19..25), six to a line; nothing without EU_CTY.DAT.
void ShowWorkedCountries();

}  // namespace korvant
