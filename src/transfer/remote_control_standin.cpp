/*
 * Defines the received-line buffers and answers any set-up text with 0, reply cleared.
 */
#include "transfer/remote_control.h"

RemoteRxLineBuffers RemoteRxLines;

int parse_remote_keyboard_setup(const char*, char* reply, int32_t replySize) {
  if (reply && replySize > 0) reply[0] = 0;
  return 0;
}
void RemoteKbd_RxChar(int32_t, uint8_t, uint8_t*) {}
void remote_control_loop() {}
