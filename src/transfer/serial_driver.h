// The PC's COM port. SerWin owns the port: 8 data bits, no parity, one stop
// bit, DTR and RTS on, a worker thread that reads whatever arrives into the
// receive ring, one write at a time, bit-rate changes. Above it, the serial
// front end of the simulated terminal's firmware: the 2048-byte receive ring,
// the character counters, open, bit rate, transmit and receive.
#pragma once
#include <atomic>
#include <cstdint>

// The device of the configured COM port (for example "/dev/ttyS0"); empty = none.
extern char SerialDeviceName[256];
// The bit rate the driver has set (the one asked for while no port is open),
// and whether the port is open.
extern int32_t ComPortBitRate;
extern std::atomic<int32_t> ComPortOpen;
// Protocol-mode byte (set by SER_Open: 1 and 2 mask received bytes to 7 bits)
// and a second mode byte.
extern uint8_t SerialModeFlags[2];
// Characters sent: by SER_Transmit and by the serial port's SER_PutByte.
extern std::atomic<int32_t> SentCharCount;
// "Problem with \"%s\" : %s" of the last open failure.
extern char SerialLastError[400];

constexpr int SER_RING_SIZE = 2048;

// ---- SerWin ----
void SerWin_Init();
void SerWin_Exit();
// 1 when the port is open (the mode argument is not used).
int SerWin_OpenPort(const char* name, int32_t bitRate, int32_t mode);
void SerWin_ClosePort();
int SerWin_SetBaudrate(int32_t rate);
// The rate set on the port, -1 without a port (56000 reads back as 57600).
int32_t SerWin_GetBaudrate();
// Bytes written or accepted for sending (up to 500 ms), -1 on a failure.
int32_t SerWin_Transmit(const uint8_t* bytes, int32_t length);
// 1 = start the worker thread, 0 = stop it; 1 on success.
int LaunchSerialThread(int start);
// The system's text of an error code (80 characters, no trailing CR LF).
const char* SerWin_FormatError(int code, char* out, int size);
// The last error text of SerWin (80 characters).
extern char SerWin_LastError[81];

// ---- front end ----
struct SerialCounters {
  std::atomic<int32_t> rxChars;        // taken from the receive ring by the 3964R poll
  std::atomic<int32_t> rxWorkerChars;  // put into it by the worker thread
  std::atomic<int32_t> frames;
};
extern SerialCounters SerCounters;

// Status bits: 0x02 receive overflow, 0x08 transmit time-out, 0x20 open failed.
extern std::atomic<int32_t> SER_Status;

// 1 when the configured port is open (a leading port argument is not used);
// the mode becomes the protocol-mode byte.
int SER_Open(int32_t port, int32_t bitRate, int32_t mode);
// 1 when the port took the bit rate; ComPortBitRate follows the port.
int SER_SetBaudrate(int32_t rate);
int32_t SER_GetBaudrate(int32_t port);
// 1 when every byte was handed to the driver; length -1 = a zero-terminated text.
int SER_Transmit(int32_t port, const uint8_t* bytes, int32_t length);
// Driver result, 0 on a transmit time-out.
int SER_SendByte(uint8_t byte);
// The terminal's serial port sends a byte (the port and source are not used):
// SER_SendByte, and the byte counted in SentCharCount when sent.
int SER_PutByte(int32_t port, int32_t source, uint8_t byte);
// 1 and the next byte of the receive ring (7 bits in receive modes 1 and 2).
int SER_ReceiveByte(uint8_t* out);
// Bytes waiting in the receive ring.
int32_t SER_RxWaiting();
// Free room of the transmit ring (2047: sending goes straight to the driver).
int32_t SER_GetTxFree(int32_t port);
// The worker thread's bytes into the receive ring (once the front end is open).
void SER_PutRxBytes(const uint8_t* bytes, int32_t length);
// 1200, 2400, 4800, 9600, 19200, 38400 and 115200.
int SER_IsValidBaudrate(int32_t rate);
void SER_ResetCounters();
void SER_ReportCounters();
// 1 while a remote keyboard on the serial channel is active.
int SER_RemoteControlActive();

// Everything back to program start (tests); stops the worker thread.
void SerWin_ResetModule();

// The framed commands of the terminal's serial port (devices/ser_port.h) and
// of the file-transfer client.
// One step of the 32-bit feedback shift register the framed commands prove
// themselves with; the top 8 bits of the new state.
uint8_t SER_NextPrnByte(uint32_t* state);
// Letters of a framed command are 'a' plus the generator's byte modulo this.
constexpr int SER_FRAMED_LETTERS = 23;
constexpr int SER_FRAMED_PROOF = 240;
