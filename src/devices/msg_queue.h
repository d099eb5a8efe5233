// The simulated terminal's system message queue: 64 entries in a ring that never
// refuses a post; a reader 64 entries behind loses what it had not read.
// The tick may post on the transfer thread while the graphical thread reads: an
// entry is complete before the write index (release/acquire) moves past it.
#pragma once
#include <cstdint>

struct SysMessage {
  int32_t type;
  int32_t flags;
  uint32_t time_stamp;  // TIM_UptimeTicks at posting
  int32_t reserved;
  int32_t param1;
  int32_t param2;
};
static_assert(sizeof(SysMessage) == 24, "SysMessage is 24 bytes");

enum : int32_t {
  MSG_REDRAW_ALL = 16,
  MSG_KEY_DOWN = 261,
  MSG_KEY_UP = 262,
  MSG_KEY_MATRIX = 263,
  MSG_ENCODER_TURN = 264,
  MSG_ENCODER_PUSH = 265,
  MSG_ENCODER_RELEASE = 266,
  MSG_PEN_DOWN = 272,
  MSG_PEN_UP = 288,
  MSG_PEN_MOVE = 304,
  MSG_GESTURE = 336,
};

constexpr int MSG_QUEUE_SIZE = 64;

// Origin codes of the posting modules (not stored).
enum : uint32_t {
  MSG_ORIGIN_KEYS = 1,
  MSG_ORIGIN_FIRMWARE = 0x10,
  MSG_ORIGIN_ENCODER = 0x200,
  MSG_ORIGIN_GUI = 0x400,
  MSG_ORIGIN_WEB = 0x1000000,
};

int MSG_Post(uint32_t origin, int32_t type, int32_t param1, int32_t param2);
// Next entry for the reader (null: the default reader) with a type in first..last
// (0, 0: any); entries passed over are consumed. Null when nothing is left.
SysMessage* MSG_Get(int32_t* readerIndex, uint32_t firstType, uint32_t lastType);
// Last stage of message processing; 1 when the window system took the message.
int MSG_DefaultHandler(const SysMessage* entry);
// The same for a message the windows were offered already: keys, encoder.
int MSG_DefaultHandlerAfterWindows(const SysMessage* entry);

// Current write index (readers that start now take it as their index).
int32_t MSG_GetWriteIndex();
// Empties the queue and both indexes (tests; the terminal keeps the queue across restarts).
void MSG_ResetModule();
