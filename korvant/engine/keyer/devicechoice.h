// The KEYER and PTT lines of DEVICES.CFG applied: which keying device the
// engine uses, and whether the SSB PTT goes through the radio.
#pragma once
#include "console/platform/settings.h"

namespace korvant {

// Starts the device the settings name (the lines: none); a choice that
// cannot work (the radio without a RADIO line) is told on the message line.
void UseKeyerSettings(const console::platform::PlatformSettings& s);

}  // namespace korvant
