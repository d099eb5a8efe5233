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
constexpr RateCode kRates[] = {
    {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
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
  int fd = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios t{};
  if (::tcgetattr(fd, &t) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &t);
  SerialPort_SetBitRate(fd, bitRate);
  return fd;
}

int SerialPort_SetBitRate(int fd, int32_t bitRate) {
  speed_t code;
  termios t{};
  if (fd < 0 || !RateCodeOf(bitRate, &code) || ::tcgetattr(fd, &t) != 0) return 0;
  ::cfsetispeed(&t, code);
  ::cfsetospeed(&t, code);
  return ::tcsetattr(fd, TCSANOW, &t) == 0 ? 1 : 0;
}

int32_t SerialPort_Read(int fd, uint8_t* buffer, int32_t size) {
  if (fd < 0 || !buffer || size <= 0) return -1;
  ssize_t n = ::read(fd, buffer, size_t(size));
  if (n >= 0) return int32_t(n);
  return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

int32_t SerialPort_Write(int fd, const uint8_t* bytes, int32_t count, int timeoutMs) {
  if (fd < 0 || !bytes || count < 0) return -1;
  int32_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, bytes + done, size_t(count - done));
    if (n > 0) {
      done += int32_t(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return done ? done : -1;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) break;  // no room within the time
  }
  return done;
}

int32_t SerialPort_OutputPending(int fd) {
  int pending = 0;
  if (fd < 0 || ::ioctl(fd, TIOCOUTQ, &pending) != 0) return 0;
  return pending;
}

void SerialPort_Close(int fd) {
  if (fd >= 0) ::close(fd);
}
