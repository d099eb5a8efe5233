// A serial device on termios: opened by name, raw 8N1 with DTR and RTS on (where
// the device has modem lines), bit rates from a table, non-blocking reads and
// writes, a wait for input that a wake-up descriptor can end, error texts.
#pragma once
#include <cstdint>

// The descriptor, or -1 with the errno in *error.
int SerialPort_Open(const char* name, int32_t bitRate, int* error);
void SerialPort_Close(int fd);
// 1 when the device took the rate; 0 with errno set (no such rate: EINVAL).
int SerialPort_SetBitRate(int fd, int32_t bitRate);
// The rate the device is set to, -1 when it cannot be read. 56000 is set as
// 57600 and reads back so.
int32_t SerialPort_GetBitRate(int fd);
// Bytes read (0 when none is waiting), -1 on an error.
int32_t SerialPort_Read(int fd, uint8_t* buffer, int32_t size);
// Bytes written within timeoutMs (all of them unless the device stays full),
// -1 on an error.
int32_t SerialPort_Write(int fd, const uint8_t* bytes, int32_t length, int timeoutMs);
// Waits up to timeoutMs for input on fd or a byte on wakeFd (which is drained):
// 1 input waiting, 0 time-out or woken, -1 an error of fd.
int SerialPort_WaitInput(int fd, int wakeFd, int timeoutMs);

// A wake-up pipe: [0] is waited on, [1] written by Wake.
struct SerialWaker {
  int fds[2] = {-1, -1};
};
int SerialWaker_Create(SerialWaker* waker);
void SerialWaker_Wake(SerialWaker* waker);
void SerialWaker_Close(SerialWaker* waker);
