/*
 * Turns the keyer and PTT settings into a UseKeyingDevice call, whose two flags say whether text
 * and PTT go through the device. A call without a device also ends the one that ran before.
 */
#include "korvant/engine/keyer/devicechoice.h"

#include "korvant/engine/keyer/cwdaemon.h"
#include "korvant/engine/keyer/device.h"
#include "korvant/engine/keyer/engine.h"
#include "korvant/engine/keyer/radiokeyer.h"
#include "korvant/engine/keyer/winkeyer.h"

namespace korvant {

namespace cp = console::platform;

void UseKeyerSettings(const cp::PlatformSettings& s) {
  bool radioLine = s.radio.kind != cp::LinkKind::Off;
  bool wantsRadio = s.keyer.kind == cp::KeyerKind::Radio || s.radioPtt;
  if (wantsRadio && !radioLine) {
    PostKeyerMessage("KEYER/PTT=RADIO: NO RADIO LINE");
    UseKeyingDevice(nullptr, "", false, false);
    return;
  }
  switch (s.keyer.kind) {
    case cp::KeyerKind::Lines:
      if (s.radioPtt) {
        // The radio device gets an empty `where`: its link is handed over here, before
        // UseKeyingDevice starts the thread that opens it.
        SetRadioKeyerLink(s.radio);
        // Text stays on the logger's own lines; the device is started for PTT alone.
        UseKeyingDevice(&RadioKeyerDevice(), "", false, true);
      } else {
        UseKeyingDevice(nullptr, "", false, false);
      }
      return;
    case cp::KeyerKind::Radio:
      SetRadioKeyerLink(s.radio);
      UseKeyingDevice(&RadioKeyerDevice(), "", true, true);
      return;
    case cp::KeyerKind::Cwdaemon:
    case cp::KeyerKind::Winkeyer:
      // One device thread: the SSB PTT goes through the keyer then.
      if (s.radioPtt) PostKeyerMessage("PTT=RADIO: THE KEYER KEYS PTT");
      UseKeyingDevice(s.keyer.kind == cp::KeyerKind::Cwdaemon ? &CwdaemonDevice() : &WinkeyerDevice(), s.keyer.where,
                      true, true);
      return;
  }
}

}  // namespace korvant
