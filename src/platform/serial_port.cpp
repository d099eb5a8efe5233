/*
 * Sets up serial ports through termios and moves bytes over non-blocking descriptors, so any
 * waiting happens in poll. SerialPort_Open prepares the port, SerialPort_WaitInput waits for data
 * and SerialPort_Read fetches what is there. To make a wait end early, pass fds[0] of a created
 * SerialWaker as wakeFd and call SerialWaker_Wake.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace {
struct RateCode {
  int32_t rate;
  speed_t code;
};
// 56000 has no termios constant: the port runs at 57600 and reads back so.
constexpr RateCode kRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {56000, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
    {500000, B500000}, {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

bool RateCodeOf(int32_t rate, speed_t* code) {
  for (const RateCode& r : kRates)
    if (r.rate == rate) {
      *code = r.code;
      return true;
    }
  return false;
}
}  // namespace

int SerialPort_Open(const char* device, int32_t bitRate) {
  if (!device || !device[0]) return -1;
  // O_NONBLOCK also keeps the open from waiting for a carrier signal.
  int fd = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios t{};
  if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) {
    int e = ::isatty(fd) ? errno : ENOTTY;
    ::close(fd);
    // Restored because close may change errno.
    errno = e;
    return -1;
  }
  ::ioctl(fd, TIOCEXCL);  // no second opener
  ::cfmakeraw(&t);
  // CLOCAL ignores the modem's carrier line and CREAD turns the receiver on.
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &t);
  // A rate that is not in kRates does not fail the open; the port then keeps the rate it had.
  SerialPort_SetBitRate(fd, bitRate);
  int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd, TIOCMBIS, &lines);  // a pseudo-terminal has no modem lines: nothing to do there
  ::tcflush(fd, TCIOFLUSH);
  return fd;
}

int SerialPort_SetBitRate(int fd, int32_t bitRate) {
  speed_t code;
  termios t{};
  if (!RateCodeOf(bitRate, &code)) {
    errno = EINVAL;
    return 0;
  }
  // The current settings are read first, so only the speeds change.
  if (fd < 0 || ::tcgetattr(fd, &t) != 0) return 0;
  ::cfsetispeed(&t, code);
  ::cfsetospeed(&t, code);
  return ::tcsetattr(fd, TCSANOW, &t) == 0 ? 1 : 0;
}

int32_t SerialPort_Read(int fd, uint8_t* buffer, int32_t size) {
  if (fd < 0 || !buffer || size <= 0) return -1;
  ssize_t n = ::read(fd, buffer, size_t(size));
  if (n >= 0) return int32_t(n);
  // Nothing waiting and an interrupted call both count as 0 bytes, so the caller just tries again.
  return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

// The time limit applies to each wait for room, not to the whole call. If 60 of 100 bytes fit, it
// polls and goes on at offset 60; when no room comes in time, it returns 60.
int32_t SerialPort_Write(int fd, const uint8_t* bytes, int32_t count, int timeoutMs) {
  if (fd < 0 || !bytes || count < 0) return -1;
  int32_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, bytes + done, size_t(count - done));
    if (n > 0) {
      done += int32_t(n);
      continue;
    }
    // An error after some bytes went out reports their count; -1 means that none were written.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return done ? done : -1;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) break;  // no room within the time
  }
  return done;
}

int32_t SerialPort_OutputPending(int fd) {
  int pending = 0;
  // A failed query also gives 0, the same as an empty queue.
  if (fd < 0 || ::ioctl(fd, TIOCOUTQ, &pending) != 0) return 0;
  return pending;
}

void SerialPort_Close(int fd) {
  if (fd >= 0) ::close(fd);
}

int32_t SerialPort_GetBitRate(int fd) {
  termios t{};
  if (fd < 0 || ::tcgetattr(fd, &t) != 0) return -1;
  const speed_t code = ::cfgetospeed(&t);
  // The first match wins: 57600 stands before 56000 in kRates, so their shared code reads back as
  // 57600.
  for (const RateCode& r : kRates)
    if (r.code == code) return r.rate;
  return -1;
}

int SerialPort_WaitInput(int fd, int wakeFd, int timeoutMs) {
  pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  // With a negative wakeFd only the port's entry is polled.
  const int r = ::poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs);
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (wakeFd >= 0 && (p[1].revents & POLLIN)) {
    char drain[16];
    // Reads until the pipe is empty, so several wakes end one wait. This needs a non-blocking
    // wakeFd, as SerialWaker_Create makes it; a blocking one would hang here.
    while (::read(wakeFd, drain, sizeof drain) > 0) {
    }
  }
  if (p[0].revents & (POLLERR | POLLNVAL)) return -1;
  return (p[0].revents & (POLLIN | POLLHUP)) ? 1 : 0;
}

int SerialWaker_Create(SerialWaker* waker) {
  if (!waker) return 0;
  // An existing pipe is kept, so a second call leaks no descriptors.
  if (waker->fds[0] >= 0) return 1;
  return ::pipe2(waker->fds, O_NONBLOCK | O_CLOEXEC) == 0 ? 1 : 0;
}

// The byte stays in the pipe until it is drained, so a wake sent before the wait begins is not
// lost.
void SerialWaker_Wake(SerialWaker* waker) {
  if (!waker || waker->fds[1] < 0) return;
  const char one = 1;
  if (::write(waker->fds[1], &one, 1) < 0) return;  // a full pipe wakes anyway
}

void SerialWaker_Close(SerialWaker* waker) {
  if (!waker) return;
  for (int& fd : waker->fds) {
    if (fd >= 0) ::close(fd);
    // Marks the end as closed, so a second close does nothing and SerialWaker_Create can be used
    // again.
    fd = -1;
  }
}
