/*
 * Keeps system messages in a ring and turns those the windows leave over into keys or a menu
 * redraw. MSG_Post writes at the one shared write index, while a reader follows with its own index
 * through MSG_Get; equal indexes mean that nothing is left. MSG_DefaultHandler asks the window
 * system first and passes the rest to MSG_DefaultHandlerAfterWindows.
 */
#include "devices/msg_queue.h"

#include <atomic>

#include "devices/gui.h"
#include "devices/key_matrix.h"
#include "devices/text_menu.h"
#include "devices/tim_timebase.h"

namespace {
SysMessage g_queue[MSG_QUEUE_SIZE];
std::atomic<int32_t> g_writeIndex{0};
int32_t g_defaultReader = 0;
}  // namespace

void MSG_ResetModule() {
  for (SysMessage& m : g_queue) m = SysMessage{};
  g_writeIndex.store(0, std::memory_order_release);
  g_defaultReader = 0;
}

int32_t MSG_GetWriteIndex() { return g_writeIndex.load(std::memory_order_acquire); }

int MSG_Post(uint32_t, int32_t type, int32_t param1, int32_t param2) {
  // Relaxed is enough for a single posting thread, which reads back its own last store.
  int32_t w = g_writeIndex.load(std::memory_order_relaxed);
  SysMessage& m = g_queue[w];
  m.type = type;
  m.flags = 0;
  m.time_stamp = TIM_UptimeTicks;
  m.reserved = 0;
  m.param1 = param1;
  m.param2 = param2;
  g_writeIndex.store((w + 1) % MSG_QUEUE_SIZE, std::memory_order_release);
  return 1;
}

// The result points into the ring and is no copy, so a later post that comes round to the entry
// overwrites it.
SysMessage* MSG_Get(int32_t* readerIndex, uint32_t firstType, uint32_t lastType) {
  int32_t* r = readerIndex ? readerIndex : &g_defaultReader;
  // The unsigned remainder keeps any stored index in range: -1 becomes 63.
  int32_t i = int32_t(uint32_t(*r) % MSG_QUEUE_SIZE);
  bool anyType = firstType == 0 && lastType == 0;
  while (i != g_writeIndex.load(std::memory_order_acquire)) {
    SysMessage* m = &g_queue[i];
    i = (i + 1) % MSG_QUEUE_SIZE;
    uint32_t t = uint32_t(m->type);
    if (anyType || (t >= firstType && t <= lastType)) {
      *r = i;
      return m;
    }
  }
  *r = i;
  return nullptr;
}

int MSG_DefaultHandler(const SysMessage* entry) {
  if (!entry) return 0;
  if (GUI_HandleMessage(entry)) return 1;
  return MSG_DefaultHandlerAfterWindows(entry);
}

int MSG_DefaultHandlerAfterWindows(const SysMessage* entry) {
  if (!entry) return 0;
  switch (entry->type) {
    case MSG_REDRAW_ALL:
      MENU_RedrawRequest = 1;
      break;
    case MSG_KEY_DOWN:
      KEY_PutKey(uint8_t(entry->param1));
      break;
    case MSG_ENCODER_TURN:
      switch (KEY_GetEncoderMode()) {
        case 1: KEY_PutKey(entry->param1 <= 0 ? 'K' : 'M'); break;
        case 2: KEY_PutKey(entry->param1 < 0 ? 'H' : 'P'); break;
        case 3: KEY_PutKey(entry->param1 < 0 ? 'P' : 'H'); break;
        default: break;
      }
      break;
    case MSG_ENCODER_PUSH:
      KEY_PutKey(13);
      break;
    default:
      break;
  }
  // 0 also after a key was put, since 1 is kept for the window system.
  return 0;
}
