// Remote keyboard and remote control of a terminal: the set-up answer, the
// received bytes of the remote terminal with their line assembly and
// acknowledge codes, the 8 KB output ring the main window shows, the loop of a
// remote-control transfer, framed commands, and the terminal's translation of
// a remote keyboard's bytes into keys (XUT_Prot_Vt100ToKey, transfer/xut_prot.h).
#pragma once
#include <atomic>
#include <cstdint>

constexpr int REMOTE_LINE_SIZE = 3216;
constexpr int REMOTE_RING_SIZE = 8192;
constexpr int REMOTE_HELD_SIZE = 64;
constexpr uint32_t REMOTE_STEP_MS = 250;
constexpr uint32_t REMOTE_HOLD_MS = 100;

// Received lines A and B with their full flags (bit 0 A, bit 1 B); the UDP
// packet handler stores its lines here too.
struct RemoteRxLineBuffers {
  char a[REMOTE_LINE_SIZE];
  char b[REMOTE_LINE_SIZE];
  uint8_t flags;
};
extern RemoteRxLineBuffers RemoteRxLines;

struct RemoteControl {
  int32_t emulation;  // 1 VT52, 2 VT100, 3 ASCII, 4 ANSI
  int32_t keyboard;   // 5 the terminal's own key codes, 1 VT52, 2 VT100
  char line[REMOTE_LINE_SIZE];
  int32_t lineLength;
  uint8_t lastRx;
  int32_t transferErrors;
  uint8_t ring[REMOTE_RING_SIZE];
  std::atomic<uint16_t> ringWrite;  // 13-bit indexes; one writer, one reader
  std::atomic<uint16_t> ringRead;
  uint32_t lastRxMs;
  uint32_t pollMs;
  // The loop's own clock: the time the loop saw pass, each step between two
  // calls counted at most REMOTE_STEP_MS, so that a thread held up by a busy
  // machine does not find its time-outs expired before it could read.
  uint32_t loopMs;
  uint32_t lastCallMs;  // Clock_Millis of the last call
  uint32_t requestMs;      // loop clock of the last request
  uint32_t askingSinceMs;  // and of the first request of the set-up
  uint32_t lineRxMs;       // and of the last byte of a set-up line in assembly
  int32_t requests;        // set-up requests sent
  int32_t answers;         // set-up answers received
  // Output bytes that may begin a late answer to a repeated request; they
  // reach the ring once they do not (or after REMOTE_HOLD_MS).
  uint8_t held[REMOTE_HELD_SIZE];
  int32_t heldLength;
  uint32_t heldSinceMs;
  int32_t rxCount;
  // Terminal side.
  uint8_t lastKeyByte;
  uint32_t lastKeyTick;
};
extern RemoteControl RemoteCtl;

// 1 when text is a set-up answer ("!remote_keyboard!:..."); the reply (when
// given with a size above 0) is cleared.
int parse_remote_keyboard_setup(const char* text, char* reply, int32_t replySize);
// 1 when the line (leading CR, LF, blanks and tabs skipped) is a set-up answer.
int RemoteControl_IsSetupAnswer(const char* line);
// One received byte of the remote terminal (while the transfer is a remote control).
void RemoteKbd_RxChar(int32_t index, uint8_t byte, uint8_t* ackOut);
// Line assembly and acknowledge codes of a received byte.
void check_transfer_ack(int32_t index, uint8_t byte, uint8_t* ackOut);
// One step of a remote-control transfer.
void remote_control_loop();
// A command line, framed on serial and UDP media; 1 when sent.
int Transfer_SendFramedCommand(int32_t medium, const char* text);
// The main window's reading of the output ring: 1 and the next byte.
int RemoteOutput_Get(uint8_t* byte);
int RemoteOutput_Count();
// The byte n places after the next one without taking it; 0 when fewer wait.
uint8_t RemoteOutput_Peek(int n);
// Puts the last taken byte back (the reader's own index moves back one).
void RemoteOutput_PutBack();
void RemoteControl_ResetModule();
