// The duplicate check with its list of earlier and similar contacts, and the
// instant call and locator checks that list matches while the operator types.
// All of them write into the CheckWindow (columns 1..61, rows 19..25).
#pragma once
#include <string>

namespace korvant {

// Lists earlier QSOs with this call (or containing it) in the CheckWindow,
// marks a duplicate on the entry line and sounds the alarm; with
// `replyWanted` a duplicate also gets the reply to a CW sending
// (DuplicateReply). An empty call only clears the CheckWindow. Returns the
// DupeFlag.
bool DuplicateCheck(const std::string& call, bool replyWanted);

// While the instant check is on: the calls containing `text` / the calls
// whose locator begins with `text`, up to four columns of seven.
void InstantCallCheck(const std::string& text);
void InstantLocatorCheck(const std::string& text);

// Makes the CheckWindow current with background colour 1, cleared, colour 15.
// (OpenLogWindow of logwindow.h goes back.)
void OpenCheckWindow();

}  // namespace korvant
