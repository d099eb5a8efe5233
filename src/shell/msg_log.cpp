// Minimal ring: stores messages so that callers and tests can read them back.
#include "shell/msg_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "model/common_text.h"

uint8_t CurrentMessageSource = 0;

namespace {
constexpr int kRing = 2048;
struct Entry {
  int32_t source, level;
  char text[260];
};
std::mutex g_lock;
Entry g_ring[kRing];
// Next slot to write and next slot to read. Equal indexes mean empty, so one slot stays free and
// the ring holds at most 2047 messages.
int g_head = 0, g_tail = 0;
}  // namespace

int MsgQueue_Put(int32_t source, int32_t level, int32_t maxlen, const char* text) {
  // A limit of 0 or 300 becomes 255, which stays below the 260 bytes of an entry.
  if (maxlen < 1 || maxlen > 254) maxlen = 255;
  std::lock_guard<std::mutex> guard(g_lock);
  int next = (g_head + 1) % kRing;
  // A full ring drops the new message and keeps the older ones.
  if (next == g_tail) return 0;
  g_ring[g_head].source = source;
  g_ring[g_head].level = level;
  StrCopyBounded(g_ring[g_head].text, text ? text : "", maxlen);
  g_head = next;
  return 1;
}

// Takes the oldest message. It is consumed even if the caller passes null for some outputs.
int MsgQueue_Get(int32_t* source, int32_t* level, char* text, int32_t textLen) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_head == g_tail) return 0;
  const Entry& e = g_ring[g_tail];
  if (source) *source = e.source;
  if (level) *level = e.level;
  if (text && textLen > 0) StrCopyBounded(text, e.text, textLen);
  g_tail = (g_tail + 1) % kRing;
  return 1;
}

void LogPrintf(int32_t level, const char* format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  MsgQueue_Put(CurrentMessageSource, level, 254, buf);
}

void LogPrintfWithTime(int32_t source, int32_t level, const char* format, ...) {
  char buf[1040];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  MsgQueue_Put(source, level, 254, buf);
}

void SimLogPrintf(int32_t flags, const char* format, ...) {
  char buf[256] = "SIM: ";
  va_list ap;
  va_start(ap, format);
  // Writing starts at offset 5, right after the prefix, and the size shrinks by the same 5.
  std::vsnprintf(buf + 5, sizeof buf - 5, format, ap);
  va_end(ap);
  // Bits 2 and 4 win over bit 1: flags 3 give level 3, flags 1 give level 2, flags 0 give level 0.
  int level = (flags & 6) ? 3 : (flags & 1) ? 2 : 0;
  MsgQueue_Put(4, level, 254, buf);
}
