/*
 * Puts the logger back to its start state by calling one reset for each module: first the data,
 * then the engines, then the application with its editors, windows and links, and last the dialog
 * stack. No result is looked at, and a caller gets nothing back.
 */
#include "korvant/app/resetlogger.h"

#include "console/dialog.h"
#include "korvant/app/editfield.h"
#include "korvant/app/editors.h"
#include "korvant/app/entrystate.h"
#include "korvant/app/filefaults.h"
#include "korvant/app/logwindow.h"
#include "korvant/app/netlink.h"
#include "korvant/app/radiolink.h"
#include "korvant/app/setupfile.h"
#include "korvant/app/tickcells.h"
#include "korvant/engine/calldb/calldb.h"
#include "korvant/engine/keyer/cwbuffer.h"
#include "korvant/engine/keyer/keyersettings.h"
#include "korvant/engine/keyer/ticks.h"
#include "korvant/engine/output/printlog.h"
#include "korvant/engine/voice/voice.h"
#include "korvant/state/bandlog.h"
#include "korvant/state/contest.h"
#include "korvant/state/countries.h"
#include "korvant/state/loglock.h"
#include "korvant/state/notebook.h"
#include "korvant/state/points.h"
#include "korvant/state/qsotable.h"
#include "korvant/state/statistics.h"

namespace korvant {

void ResetLogger() {
  // data
  ResetContestParameters();  // database mode AU, band 144 MHz
  ResetQsoTable();
  ResetStatisticsState();
  ResetLastQrb();
  ResetNotebook();
  ResetCountryState();
  ResetLogFileState();
  ReleaseLogLocks();
  // engines
  ResetCallLocDbState();
  ResetKeyerSettings();  // the keying engine's state with it
  ResetCwBuffer();
  ResetTickState();
  ResetPrintInputs();
  ResetVoiceKeyer();
  // application
  ResetEntryState();
  ResetEditorState();
  ResetEditFieldState();
  ResetLogWindow();
  ResetFileFaults();
  ResetSetupFiles();
  // Puts a fresh RadioLinkState in place, so pending band and mode changes and queued reports are
  // dropped. It does not stop the rotator or the radio.
  ResetRadioLink();
  ResetNetLink();
  ResetTickCells();
  console::ResetDialogStack();
}

}  // namespace korvant
