/*
 * Turns the query of a remote-control request into pen messages, key messages, interpreter
 * commands and expression results. The handler walks the entries twice: first to see whether one
 * of them acts on the terminal and needs permission, then to carry them out in the order given.
 * The mouse state is kept in one static variable, not per connection, so a press, a move and a
 * release are told apart by comparing with what the previous request left. The interpreter is
 * called with lock 10 held.
 */
#include "net/XUT_HttpSrv_remote.h"

#include <cstdlib>
#include <cstring>

#include "devices/msg_queue.h"
#include "devices/vkbd.h"
#include "model/terminal_memory.h"
#include "net/XUT_HttpSrv.h"
#include "net/XUT_HttpSrv_pages.h"
#include "model/appl_run_state.h"
#include "runtime/interp/interp_callin.h"
#include "runtime/interp/interp_state.h"
#include "base/trace.h"

namespace {

constexpr uint32_t kTouchFlags = 0x1000800;
constexpr uint32_t kKeyFlags = 0x1000010;
constexpr int32_t kKeyDown = 0x105, kKeyUp = 0x106;
constexpr int32_t kPenDown = 0x110, kPenUp = 0x120, kPenMove = 0x130;

// The mouse as the last request left it.
struct RemoteMouse {
  int32_t button;  // bit 0 pressed
  int32_t x, y;
};
RemoteMouse g_mouse;

struct KeyRow {
  int from, to;  // browser codes
  int code;      // terminal code, -1: unchanged, -2: the letter's lower case, -3: F-key rule
};
// In order: the first row that holds the browser code decides.
constexpr KeyRow kKeys[] = {
    {8, 9, -1},    {13, 13, -1},  {27, 27, -1},  {33, 33, 24},   {34, 34, 25},    {35, 35, 23},
    {36, 36, 22},  {37, 37, 75},  {38, 38, 72},  {39, 39, 77},   {40, 40, 80},    {45, 45, 20},
    {46, 46, 21},  {91, 91, 73},  {224, 224, 73}, {92, 92, 518}, {93, 93, 517},   {32, 64, -1},
    {65, 90, -2},  {97, 111, -1}, {112, 123, -3},
};

struct InterpLock {
  InterpLock() { SYS_EnterLock(10); }
  ~InterpLock() { SYS_LeaveLock(10); }
};

// The query entry's key and value ("key=value").
bool Entry(const char* entry, char* key, int keySize, const char** value) {
  const char* eq = std::strchr(entry, '=');
  if (!eq) return false;
  // A key too long for the buffer is cut to keySize - 1 characters. The value is not copied: it
  // points into the entry and lives only as long as the query does.
  const int n = int(eq - entry) < keySize - 1 ? int(eq - entry) : keySize - 1;
  std::memcpy(key, entry, size_t(n));
  key[n] = 0;
  *value = eq + 1;
  return true;
}

int32_t Decimal(const char* text) { return int32_t(std::strtol(text, nullptr, 10)); }

// Keys whose requests act on the terminal.
bool Acts(const char* key, const char* value) {
  static const char* const kActing[] = {"mx", "my", "mb", "kd", "ku", "dc", "df"};
  for (const char* k : kActing)
    if (std::strcmp(key, k) == 0) return true;
  return std::strcmp(key, "trace") == 0 && std::strncmp(value, "Clear", 5) == 0;
}

void PostKey(int32_t type, int code) {
  // Request codes bypass the message queue: key down stores the code in a single slot, where a
  // later request replaces it, and key up is dropped.
  if (code == VKBD_CMD_REQUEST1 || code == VKBD_CMD_REQUEST2) {
    if (type == kKeyDown) VKBD_PendingRequest = code;  // the terminal's main loop takes it
    return;
  }
  if (code) MSG_Post(kKeyFlags, type, code, 0);
}

void DisplayFunction(const char* text, char** out, const char* end) {
  HttpSrv_AppendString(out, end, "df:");
  const char* p = text;
  for (int n = 0; end - *out >= 40; ++n) {
    if (n) HttpSrv_AppendChar(out, end, ',');
    uint32_t value = 0;
    int32_t type = 0;
    const char* next = p;
    const int error = Interp_EvalExpressionText(INTERP_CALLIN_VERSION, p, &value, &next, &type);
    if (error) {
      HttpSrv_AppendString(out, end, "ERROR: ");
      HttpSrv_AppendHtmlEscaped(out, end, Interp_ErrorText(uint8_t(error)));
      return;
    }
    switch (type) {
      case 1: HttpSrv_AppendFormatted(out, end, " %ld", long(int32_t(value))); break;
      case 2: {
        float f = 0;
        std::memcpy(&f, &value, sizeof f);
        HttpSrv_AppendFormatted(out, end, " %g", double(f));
        break;
      }
      case 3: {
        const char* s = static_cast<const char*>(TA_ToPtr(value));
        HttpSrv_AppendString(out, end, " \"");
        HttpSrv_AppendHtmlEscaped(out, end, s ? s : "");
        HttpSrv_AppendChar(out, end, '"');
        break;
      }
      default: HttpSrv_AppendFormatted(out, end, "TYPE_CONFLICT(%d)", int(type)); break;
    }
    // Only a comma at the place where the evaluator stopped leads to another expression; for "pn,
    // ti" the second round starts right after the comma.
    if (!next || *next != ',') return;
    p = next + 1;
  }
}

}  // namespace

void HttpSrv_ResetRemoteControl() {
  g_mouse = RemoteMouse{};
  HttpSrv_WebDebuggerAttached = 0;
}

int HttpSrv_KeyNameToCode(int browserCode) {
  // The single-code rows must stay ahead of the range 32 to 64: code 38 becomes 72 through its own
  // row, while the range would return 38 unchanged.
  for (const KeyRow& row : kKeys) {
    if (browserCode < row.from || browserCode > row.to) continue;
    switch (row.code) {
      case -1: return browserCode;
      case -2: return browserCode + 32;
      case -3: return browserCode - 53;  // F1..F12 to 59..70
      default: return row.code;
    }
  }
  return 0;
}

void HttpSrv_OnRemoteControl(HttpConnection* c) {
  char* const body = reinterpret_cast<char*>(c->responseBuffer);
  char* out = body;
  const char* end = body ? body + c->responseBufferSize : nullptr;
  if (out) *out = 0;
  char key[16];
  const char* value = nullptr;
  // Permission is settled before any entry is carried out, so a refused request has no partial
  // effect. The queries are terminated strings in a row, closed by an empty one.
  for (const char* e = c->queries; *e; e += std::strlen(e) + 1)
    if (Entry(e, key, sizeof key, &value) && Acts(key, value)) {
      if (int why = HttpSrv_ChangeAccess(c, 1)) {
        HttpSrv_AnswerForbidden(c, why);
        return;
      }
      break;
    }

  // mx and my only change these locals, and mb posts them, so the order of entries matters. With
  // the button released, mx=10, my=20, mb=1 posts kPenDown at (10, 20); with mb first, the old
  // position would be posted.
  int32_t x = g_mouse.x, y = g_mouse.y, button = g_mouse.button;
  for (const char* e = c->queries; *e; e += std::strlen(e) + 1) {
    if (!Entry(e, key, sizeof key, &value)) continue;
    if (std::strcmp(key, "mb") == 0) {
      const int32_t pressed = Decimal(value) & 1;
      if (pressed && !button) MSG_Post(kTouchFlags, kPenDown, x, y);
      else if (pressed && (x != g_mouse.x || y != g_mouse.y)) MSG_Post(kTouchFlags, kPenMove, x, y);
      else if (!pressed && button) MSG_Post(kTouchFlags, kPenUp, x, y);
      button = pressed;
      g_mouse.x = x, g_mouse.y = y;
    } else if (std::strcmp(key, "mx") == 0) {
      x = Decimal(value);
    } else if (std::strcmp(key, "my") == 0) {
      y = Decimal(value);
    } else if (std::strcmp(key, "kd") == 0) {
      PostKey(kKeyDown, HttpSrv_KeyNameToCode(Decimal(value)));
    } else if (std::strcmp(key, "ku") == 0) {
      PostKey(kKeyUp, HttpSrv_KeyNameToCode(Decimal(value)));
    } else if (std::strcmp(key, "dc") == 0 && out) {
      int error = 0;
      {
        // This inner block lets go of the lock before the answer is formatted.
        InterpLock lock;
        error = Interp_ExecCommandText(INTERP_CALLIN_VERSION, value);
      }
      HttpSrv_AppendString(&out, end, "dc: ");
      HttpSrv_AppendHtmlEscaped(&out, end, Interp_ErrorText(uint8_t(error)));
    } else if (std::strcmp(key, "df") == 0 && out) {
      InterpLock lock;
      DisplayFunction(value, &out, end);
    } else if (std::strcmp(key, "trace") == 0) {
      if (std::strncmp(value, "Clear", 5) == 0) Trace_Clear();
    }
  }
  g_mouse = RemoteMouse{button, x, y};
  c->responseHead = HttpSrv_PageHead;
  HttpSrv_SetPageBody(c, body ? int32_t(out - body) : 0);
}
