// The PC's serial ports through termios: a port opened raw (8 data bits, no
// parity, one stop bit, no flow control, no echo) and without blocking, for
// this program alone, with DTR and RTS on where the device has modem lines;
// a wait for input that a wake-up descriptor can end.
#pragma once
#include <cstdint>

// The descriptor of the opened port, or -1 with errno kept (ENOTTY for a
// device that is no terminal).
int SerialPort_Open(const char* device, int32_t bitRate);
// 1 when the port took the bit rate; rates without a termios constant fail
// (errno EINVAL). 56000 is set as 57600.
int SerialPort_SetBitRate(int fd, int32_t bitRate);
// The rate the port is set to, -1 when it cannot be read.
int32_t SerialPort_GetBitRate(int fd);
// Bytes read (0 when none are waiting), -1 on an error.
int32_t SerialPort_Read(int fd, uint8_t* buffer, int32_t size);
// Bytes written, waiting up to timeoutMs for room; -1 on an error.
int32_t SerialPort_Write(int fd, const uint8_t* bytes, int32_t count, int timeoutMs);
// Bytes still waiting in the output queue.
int32_t SerialPort_OutputPending(int fd);
void SerialPort_Close(int fd);
// Waits up to timeoutMs for input on fd or a byte on wakeFd (which is drained):
// 1 input waiting (or the other end hung up), 0 time-out or woken, -1 an error of fd.
int SerialPort_WaitInput(int fd, int wakeFd, int timeoutMs);

// A wake-up pipe: fds[0] is waited on, Wake writes fds[1].
struct SerialWaker {
  int fds[2] = {-1, -1};
};
int SerialWaker_Create(SerialWaker* waker);
void SerialWaker_Wake(SerialWaker* waker);
void SerialWaker_Close(SerialWaker* waker);
