#include "platform/sys_error.h"

#include <cstdio>
#include <cstring>

#include "platform/wsock.h"

const char* FormatSystemErrorText(int code) {
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  static thread_local char text[256];
  char scratch[256];
  const char* s = WSock_ErrorText(code);
  if (!s) s = strerror_r(code, scratch, sizeof scratch);
  // The system's answer for a code it does not know is no text either.
  const size_t n = s ? std::strlen(s) : 0;
  if (n == 0 || n > 254 || std::strncmp(s, "Unknown error", 13) == 0) {
    std::snprintf(text, sizeof text, "Strange error code (%d)", code);
    return text;
  }
  std::snprintf(text, sizeof text, "%s", s);
  size_t len = std::strlen(text);
  if (len && text[len - 1] == '\n') text[--len] = 0;
  if (len && text[len - 1] == '\r') text[--len] = 0;
  return text;
}
