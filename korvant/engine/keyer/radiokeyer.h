// The radio as a keying device: the RADIO line's rig keys the CW itself
// from text sent over CAT (Hamlib's send_morse), speed through its KEYSPD
// level, PTT through its PTT call. Hamlib tells nothing of the radio's
// morse queue, so the engine times a message by its expected length.
#pragma once
#include <string>
#include <string_view>

#include "console/platform/radio.h"
#include "korvant/engine/keyer/device.h"

namespace korvant {

const KeyingDevice& RadioKeyerDevice();
// The rig the device opens (the RADIO line), before StartKeyingDevice; the
// calls default to Hamlib's.
void SetRadioKeyerLink(const console::platform::DeviceLinkSetting& link,
                       const console::platform::RadioDeviceCalls* calls = nullptr,
                       const console::platform::RadioKeyingCalls* keying = nullptr);
// What the radio is sent of a text: no line ends or backslashes (rigctld
// would run them as commands), at most 400 characters.
std::string RadioMorseText(std::string_view text);

}  // namespace korvant
