// The 3964R link: one protocol line per frame on the serial port.
//
// Frame: the sender's STX is answered with DLE; then the data with every DLE
// doubled, DLE, ETX and the block check character (the exclusive-or of every
// byte sent, DLE and ETX included); the receiver answers DLE (good) or NAK
// (bad check). The high-priority end wins when both send STX at once. Timers
// count 10 ms system ticks: acknowledge delay 400, character delay 222. After
// an acknowledge time-out STX is repeated once the line has been quiet for 5
// ticks; a late DLE first lets the partner's character delay run out.
#pragma once
#include <cstdint>

enum : uint8_t { T3964R_STX = 0x02, T3964R_ETX = 0x03, T3964R_DLE = 0x10, T3964R_NAK = 0x15, T3964R_ETB = 0x17 };

constexpr int T3964R_TX_SIZE = 3216;
constexpr int T3964R_RX_SIZE = 3218;

struct T3964RLink {
  // 0 idle, 1 send STX, 2 wait for DLE, 3 send data, 4 send DLE, 5 send ETX,
  // 6 send BCC, 7 wait for the final DLE, 8 start receiving, 9 receive data,
  // 10 receive BCC, 11 after an acknowledge time-out (quiet before STX again).
  int32_t state;
  int32_t priority;  // 1 high (this end sends), 0 low
  int32_t noAck;     // the receiver sends neither DLE nor NAK
  uint8_t bcc;
  int32_t unexpected;  // first unexpected byte while sending, -1 none
  int32_t dleSeen;
  int32_t index;
  int32_t stxRetries, endRetries;
  // bit 0 receive time-out, 1 retry, 3 receive overflow, 4 too many retries, 5 lost characters
  uint32_t errorFlags;
  uint16_t errors, framesSent, framesReceived;
  uint16_t framesDelivered;  // received frames handed to the line handler
  uint16_t qvz, charDelay, postWait;
  uint16_t quiet;  // state 11: ticks of silence still wanted before STX
  uint16_t postWaitReload;
  uint8_t tx[T3964R_TX_SIZE];
  int32_t txLength;
  int32_t txReady;  // 0 none, 2 a line waits to be sent
  uint8_t rx[T3964R_RX_SIZE + 2];
  int32_t rxLength;
  int32_t rxState;  // 0 free, 1 receiving, 2 full
  uint16_t errorsReported;
};
extern T3964RLink T3964R;
// The protocol's reply line, sent before the driver's next line.
extern char T3964R_ReplyLine[3220];

void T3964R_Init(int32_t priority);
void T3964R_SetPriority(int32_t priority);
// Counts the three timers down (the 10 ms system tick).
void T3964R_Tick();
// c: a received byte, or -1; 1 while the link has work.
int T3964R_StateMachine(int c);
void T3964R_Poll();
// The terminal's serial port 1 that the poll reads (devices/ser_port.h; the
// runtime installs them at start): its receive mode, and the next byte from the
// COM-port driver after the port looked at it (trace request, framed commands)
// and filed it by its mode (1 with the byte, 0 none). Without them the poll
// finds mode 0 and no byte.
extern int32_t (*T3964R_RxModeHook)();
extern int (*T3964R_ReceiveHook)(uint8_t* byte);
// Length of the next line to send, -1 when there is none (a line may be empty).
int32_t T3964R_GetTxLine(uint8_t* buffer, int32_t capacity);
void T3964R_TxDone(const uint8_t* buffer, int32_t length);
void T3964R_RxLine(uint8_t* buffer, int32_t length);
// "STX", "ETX", "DLE", "NAK", "ETB" or "chr #%d" (into buffer).
const char* T3964R_CharName(int c, char* buffer, int size);
void T3964R_LogError(const char* text, int number);
