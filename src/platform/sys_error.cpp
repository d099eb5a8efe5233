#include "platform/sys_error.h"

#include <cstdio>
#include <cstring>

const char* FormatSystemErrorText(int code) {
  static thread_local char text[256];
  const char* s = strerror_r(code, text, sizeof text);
  if (s != text) std::snprintf(text, sizeof text, "%s", s ? s : "");
  if (!text[0]) std::snprintf(text, sizeof text, "Strange error code (%d)", code);
  return text;
}
