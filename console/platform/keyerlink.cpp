/*
 * Opens and drives two kinds of link, a connected UDP socket and a raw serial line. The calls
 * share no state: the descriptor an open returns is handed to the calls that send, read and close.
 * Failures come back as negative errno values, so an open result of 0 or more is a descriptor. A
 * wait that passes with nothing received is -EAGAIN from UdpReceive but 0 from SerialRead.
 */
#include "console/platform/keyerlink.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace console::platform {

int UdpOpen(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return -EINVAL;
  int result = -EINVAL;
  for (addrinfo* a = found; a; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      result = -errno;
      continue;
    }
    // On a datagram socket this sends nothing; it fixes the peer, so that send needs no address
    // and recv takes datagrams from that peer only.
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      result = fd;
      break;
    }
    result = -errno;
    close(fd);
  }
  freeaddrinfo(found);
  return result;
}

int UdpSend(int fd, std::string_view datagram) {
  for (;;) {
    ssize_t n = send(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL);
    if (n >= 0) return 0;
    if (errno != EINTR) return -errno;
  }
}

int UdpReceive(int fd, char* buffer, size_t max, int waitMs) {
  pollfd p{fd, POLLIN, 0};
  int ready = poll(&p, 1, waitMs);
  if (ready < 0) return errno == EINTR ? -EAGAIN : -errno;
  if (ready == 0) return -EAGAIN;
  ssize_t n = recv(fd, buffer, max, MSG_DONTWAIT);
  if (n < 0) return errno == EWOULDBLOCK ? -EAGAIN : -errno;
  // 0 is an empty datagram, not an empty wait. What does not fit in max bytes of a datagram is
  // lost.
  return static_cast<int>(n);
}

void UdpClose(int fd) {
  if (fd >= 0) close(fd);
}

namespace {

speed_t BaudConstant(int baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    default: return B0;
  }
}

}  // namespace

int SerialOpen(const std::string& device, int baud) {
  speed_t speed = BaudConstant(baud);
  if (speed == B0) return -EINVAL;
  // O_NONBLOCK keeps the open from waiting for a carrier and makes later reads and writes return
  // EAGAIN instead of blocking.
  int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -errno;
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    // Saved first, since close may change errno.
    int e = errno;
    close(fd);
    return -e;
  }
  cfmakeraw(&t);
  // cfmakeraw has set 8 data bits; CSTOPB makes it two stop bits, and CLOCAL ignores the modem
  // control lines.
  t.c_cflag |= CLOCAL | CREAD | CSTOPB;
  t.c_cflag &= ~static_cast<tcflag_t>(PARENB | CRTSCTS);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    int e = errno;
    close(fd);
    return -e;
  }
  tcflush(fd, TCIOFLUSH);
  return fd;
}

int SerialWrite(int fd, std::string_view bytes, int waitMs) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return -errno;
    // waitMs bounds each wait for room, not the whole write, and -EAGAIN may come after part of
    // the bytes went out.
    pollfd p{fd, POLLOUT, 0};
    int ready = poll(&p, 1, waitMs);
    if (ready == 0) return -EAGAIN;
    if (ready < 0 && errno != EINTR) return -errno;
    if (p.revents & (POLLHUP | POLLERR)) return -EIO;
  }
  return 0;
}

int SerialRead(int fd, char* buffer, size_t max, int waitMs) {
  pollfd p{fd, POLLIN, 0};
  int ready = poll(&p, 1, waitMs);
  if (ready < 0) return errno == EINTR ? 0 : -errno;
  if (ready == 0) return 0;
  ssize_t n = read(fd, buffer, max);
  if (n > 0) return static_cast<int>(n);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  // A pty whose other side closed, a USB adapter pulled: POLLHUP and a read
  // of nothing (or EIO).
  return -EIO;
}

void SerialDiscardOutput(int fd) {
  // Drops bytes written but not yet sent; received ones stay.
  if (fd >= 0) tcflush(fd, TCOFLUSH);
}

void SerialClose(int fd) {
  if (fd >= 0) close(fd);
}

}  // namespace console::platform
