// The PC's serial ports through termios: a port opened raw (8 data bits, no
// parity, one stop bit, no flow control, no echo) and without blocking.
#pragma once
#include <cstdint>

// The descriptor of the opened port, or -1 with errno kept.
int SerialPort_Open(const char* device, int32_t bitRate);
// 1 when the port took the bit rate; rates without a termios constant fail.
int SerialPort_SetBitRate(int fd, int32_t bitRate);
// Bytes read (0 when none are waiting), -1 on an error.
int32_t SerialPort_Read(int fd, uint8_t* buffer, int32_t size);
// Bytes written, waiting up to timeoutMs for room; -1 on an error.
int32_t SerialPort_Write(int fd, const uint8_t* bytes, int32_t count, int timeoutMs);
// Bytes still waiting in the output queue.
int32_t SerialPort_OutputPending(int fd);
void SerialPort_Close(int fd);
