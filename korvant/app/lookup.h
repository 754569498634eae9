// The database's windows: the look-up over the CheckWindow when a call is
// left, cursor-down through its locators, the search (Alt-D) and delete
// (Ctrl-X) dialogs, the DBASE and DBLEFT commands and the notice at start.
#pragma once
#include <string_view>

namespace korvant {

// Start of the program: the database opened; when the file holds more
// records than fit, the operator is told so (a key closes the message).
void StartDatabase();

// The known locators of the call shown over the CheckWindow, the list
// filled, and on the QSO being typed: with `proposeLocator` the proposal
// put into an empty locator, without it the locator emptied.
void LookUpCall(std::string_view call, int band, bool proposeLocator);
// The call check's part: look the call up when the mode uses the database
// and the call is no dupe, otherwise forget the last look-up.
void OfferDatabaseLocators(std::string_view call, bool dupe, bool proposeLocator);
// Cursor-down in the locator field of the new QSO: the next listed locator
// into the record and onto the entry line.
void NextLookupLocator();

// Alt-D (modes AU and ON): asks for the text and lists the hits.
void SearchDatabase();
// Ctrl-X (mode AU): asks and deletes the last record. False when the key
// does not apply in this mode.
bool DeleteLastRecord();

// The DBASE command with the text after "DBASE", and DBLEFT.
void RunDbaseCommand(std::string_view modeText);
void ShowDatabaseRoom();

}  // namespace korvant
