// Remote keyboard and remote control of a terminal: the set-up answer, the
// received bytes of the remote terminal, the loop of a remote-control transfer
// and the two received-line buffers that serial and UDP lines fill.
#pragma once
#include <cstdint>

// Received lines A and B with their full flags (bit 0 A, bit 1 B).
struct RemoteRxLineBuffers {
  char a[3216];
  char b[3216];
  uint8_t flags;
};
extern RemoteRxLineBuffers RemoteRxLines;

// 1 when text is a set-up answer ("!remote_keyboard!:..."); the reply is cleared.
int parse_remote_keyboard_setup(const char* text, char* reply, int32_t replySize);
// One received byte of the remote terminal (kind 16 only).
void RemoteKbd_RxChar(int32_t index, uint8_t byte, uint8_t* ackOut);
// One step of a remote-control transfer (kind 16).
void remote_control_loop();
