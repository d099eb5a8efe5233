/*
 * Formats trace text and queues it line by line, cutting it at 1023 characters and skipping empty
 * lines.
 */
#include "runtime/ph_w13.h"

#include <cstdarg>
#include <cstdio>

#include "shell/msg_log.h"

void APPL_CvUdpRxHook(CvUdpContext*, const CvUdpCanRecord*) {}

void trace(const char* format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  // One message per line, at most 254 characters each.
  char* line = buf;
  while (*line) {
    char* end = line;
    while (*end && *end != '\n') ++end;
    // Remembers whether a line break or the text's end stood here.
    char keep = *end;
    *end = 0;
    if (*line) MsgQueue_Put(CurrentMessageSource, 0, 254, line);
    if (!keep) break;
    line = end + 1;
  }
}
