/*
 * Formats an interpreter message, cut to 511 characters, and logs it at the given level behind
 * "INTP: ".
 */
#include "model/ph_w04.h"

#include <cstdarg>
#include <cstdio>

#include "shell/msg_log.h"

void ReportInterpreterError(int32_t level, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  LogPrintf(level, "INTP: %s", text);
}
