// The byte links of the external CW keyers: a UDP socket to a keying
// daemon on the network, and a serial line to a keyer on a USB port. Plain
// descriptors and the system's error numbers; what goes over them is the
// keyer engine's (korvant/engine/keyer/). The calls are made on the
// keyer's device thread, never on the main loop or the timer thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace console::platform {

// ---- UDP to host:port (a connected socket, so that a daemon that is not
// there shows as an error on the next send or receive)

// The descriptor, or -errno (-EINVAL for a host that does not resolve).
int UdpOpen(const std::string& host, int port);
// 0 when the datagram went out, else -errno.
int UdpSend(int fd, std::string_view datagram);
// One datagram within waitMs: its length (0..max), -EAGAIN when none came,
// else -errno (-ECONNREFUSED: nobody listens there).
int UdpReceive(int fd, char* buffer, size_t max, int waitMs);
void UdpClose(int fd);

// ---- a serial line, raw, 8 data bits, no parity, 2 stop bits

// The descriptor, or -errno.
int SerialOpen(const std::string& device, int baud);
// Writes all of `bytes` (a line that takes none within waitMs: -EAGAIN);
// 0, or -errno.
int SerialWrite(int fd, std::string_view bytes, int waitMs);
// What came within waitMs (0: nothing), or -errno; a line that hung up
// (a USB adapter pulled) reads as -EIO.
int SerialRead(int fd, char* buffer, size_t max, int waitMs);
// Drops what was written and has not left yet (Esc must not wait behind
// text still queued in the driver at 1200 baud).
void SerialDiscardOutput(int fd);
void SerialClose(int fd);

}  // namespace console::platform
