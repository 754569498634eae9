// The editor of the CW messages of cwbuffer.h (Shift-F1..F10).
#pragma once

namespace korvant {

// Shift-Fn: macro help window and the one-line editor for message n (1..10).
void EditCwBuffer(int n);

}  // namespace korvant
