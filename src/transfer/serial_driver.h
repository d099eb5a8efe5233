// The PC's serial port driver: the tool's one COM port, chosen in the settings,
// with a 2048-byte receive ring and the sending functions the simulated
// terminal's serial port uses.
#pragma once
#include <cstdint>

// Device of the configured COM port (empty: none).
extern char SerialDeviceName[64];
// The bit rate the driver has set, and whether the port is open.
extern int32_t ComPortBitRate;
extern int32_t ComPortOpen;
// Protocol-mode byte (set by SER_Open from its flags) and a second mode byte.
extern uint8_t SerialModeFlags[2];
// Characters sent by SER_PutByte (the transfer statistics).
extern int32_t SentCharCount;
// Kept when the port could not be opened: "Problem with \"%s\" : %s".
extern char SerialLastError[160];

constexpr int SER_RING_SIZE = 2048;

void SerWin_Init();
void SerWin_Exit();
// Opens the configured port at the bit rate (the port argument is not used);
// 1 when it is open. The rings are emptied; the bit rate is set last.
int SER_Open(int32_t port, int32_t baudrate, int32_t flags);
int32_t SER_GetBaudrate(int32_t port);
// 1 when the port took the bit rate; ComPortBitRate follows the port.
int SER_SetBaudrate(int32_t baudrate);
// 1 and the next received byte, 0 when none is waiting.
int SER_ReceiveByte(uint8_t* byte);
// Non-zero when the byte was handed to the port.
int SER_SendByte(uint8_t byte);
// Writes the bytes (up to 500 ms); the number written.
int32_t SerWin_Transmit(const uint8_t* bytes, int32_t count, int32_t flag);
// 1 when all bytes were handed over; length -1 sends a zero-terminated text.
int SER_Transmit(int32_t port, const uint8_t* bytes, int32_t length);
// Free bytes of the 2048-byte transmit ring.
int32_t SER_GetTxFree(int32_t port);
int SER_RemoteControlActive();
void SER_ReportCounters();
