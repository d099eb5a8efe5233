// Texts of the Windows Sockets error codes, as the web server logs them.
#include <cstdio>

#include "net/XUT_HttpSrv.h"
#include "platform/wsock.h"

const char* HttpSrv_WinsockErrorText(int code) {
  if (const char* text = WSock_ErrorText(code)) return text;
  if (code == 11998) return "Winsock-select() screwed up ? Please report to the developer !";
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  static thread_local char unknown[48];
  std::snprintf(unknown, sizeof unknown, "unknown WSA-error-code (%d)", code);
  return unknown;
}
