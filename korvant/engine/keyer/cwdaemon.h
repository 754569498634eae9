// cwdaemon as a keying device: its UDP requests, one to a datagram (text,
// and ESC-coded speed, weight, abort, PTT), and its reply ("h" + tag) once
// what was queued has been keyed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "korvant/engine/keyer/device.h"

namespace korvant {

const KeyingDevice& CwdaemonDevice();

// The requests, as they go over the wire.
std::string CwdaemonSpeed(int wpm);        // ESC 2, kept within 4..60
std::string CwdaemonWeight(int percent);   // ESC 7, 50 -> 0, within -50..50
std::string CwdaemonText(std::string_view text);  // only what it keys
inline constexpr size_t kCwdaemonMaxRequest = 250;  // text bytes in one request
// The tag of a reply "h<tag>\r\n"; 0 for anything else.
uint32_t CwdaemonReplyTag(std::string_view datagram);

}  // namespace korvant
