// The simulated terminal's serial port 1: receive modes, the buffers of the
// display interpreter's "ser" function, a receive ring for the serial volumes,
// the framed shell commands and the trace-history output that "***trace***"
// and CR start. Its bytes come from and go to the tool's COM-port driver.
#pragma once
#include <cstdint>

// Receive modes.
enum : uint8_t {
  SER_MODE_OFF = 0,
  SER_MODE_CHARS = 1,
  SER_MODE_LINES = 2,
  SER_MODE_3964R_LP = 3,
  SER_MODE_3964R_HP = 4,
  SER_MODE_XMODEM = 5,
};

constexpr int SER_BLOCK_SIZE = 256;
constexpr int SER_TEXT_MAX = 255;
constexpr int SER_RX_RING_SIZE = 1024;

struct SerialByteBlock {
  uint8_t data[SER_BLOCK_SIZE];
  uint16_t count;  // 0..256
  int32_t time;    // 10 ms tick of the last byte received (rbin) or of the last copy from tbin
};

struct SerialPortRecord {
  char txText[SER_TEXT_MAX + 3];    // the text of the last "tx" command
  char rxString[SER_TEXT_MAX + 3];  // characters received (CHARS) or the last complete line (LINES)
  uint16_t rxCount;
  int32_t received;  // 1 when characters or a line arrived since the last clear
  char lineBuffer[SER_TEXT_MAX + 3];  // the line being received (LINES)
  uint16_t lineCount;
  SerialByteBlock rbin;  // every received byte, up to 256
  SerialByteBlock tbin;  // bytes prepared for sending
  int32_t ringWrite, ringRead;
  uint8_t ring[SER_RX_RING_SIZE];  // full when the write index is one place behind the read index
  uint8_t terminator;              // line end of LINES, 13 after SER_Init
  uint8_t protocol;                // receive mode
  int32_t portNumber;
  int32_t framedState, framedCount;
  uint32_t framedValue;
  uint32_t marker;  // set by the first SER_Init after program start
};
extern SerialPortRecord SER_Port;

// The serial command line that the terminal's main loop carries out as a shell command.
struct SerialShellLine {
  char text[81];
  int32_t complete;  // a line has ended
  int32_t framed;    // the text comes from the framed-command receiver
  int32_t source;    // 16 for the serial line
  int32_t port;
  int32_t length;
};
extern SerialShellLine SER_ShellLine;
// Empties the text, sets the length to 0 and clears both flags.
void SER_ClearShellLine();

void SER_Init();
void SER_SetRxMode(int32_t port, int32_t mode);
int32_t SER_GetRxMode(int32_t port);
const char* SER_ModeName(int32_t mode);
// Takes a byte from the COM-port driver (0 when none) and looks for the trace
// request and framed commands in it; 1 with the byte stored.
int SER_PollTraceRequest(int32_t port, int32_t source, uint8_t* byte);
// Files one received byte by the receive mode.
void SER_ReceiveChar(int32_t port, int32_t source, uint8_t byte);
void SER_FramedCommandReceiver(SerialPortRecord* port, int32_t source, uint8_t byte);
// 1 while the trace output is active and sending.
int SER_TraceOutputOn();
// Up to 20 entries of the trace history while the driver has room.
void SER_SendTraceHistory();
// In run mode 1: the bytes written to the COM port; otherwise 0.
int SER_SendBytes(int32_t port, const uint8_t* bytes, int32_t length);
// Places bytes into the receive ring as if received; the number placed.
int32_t SER_InjectRxData(int32_t port, const uint8_t* data, int32_t count);
// Takes up to count bytes from the receive ring.
int32_t SER_ReadRxRing(int32_t port, uint8_t* buffer, int32_t count);
int SER_IsPortOpen(int32_t port);
// The display interpreter's "ser" function at the scan cursor.
int32_t SER_EvalFunction(uint8_t flags);
int32_t SER_EvalBufferFunction(uint8_t flags, SerialByteBlock* block, SerialPortRecord* port);

// Program start: the record forgotten (tests).
void SER_ResetModule();
