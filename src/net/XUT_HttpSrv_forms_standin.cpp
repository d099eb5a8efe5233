/*
 * Grants no logins and stores no uploads; only the parser reset changes anything.
 */
#include "net/XUT_HttpSrv_forms.h"

#include <cstring>

int HttpSrv_GetClientLevel(uint32_t) { return 0; }
void HttpSrv_ClearLoginTable() {}

void HttpSrv_ResetMultipart(MultipartState* state) {
  if (!state) return;
  std::memset(state, 0, sizeof *state);
  state->state = 1;
}

// Always 0, the failure result; the state stays untouched.
int HttpSrv_ReceiveMultipart(HttpConnection*, MultipartState*, const char*, int) { return 0; }
void HttpSrv_CloseUploadFile(HttpConnection*) {}
