// The openABK HTTP client connection: a pool of two, requests, sending within
// the socket's send budget, receiving and parsing the response.
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "devices/tim_timebase.h"
#include "base/common_text.h"
#include "net/XUT_HttpSrv.h"
#include "net/abk_client.h"
#include "platform/clock.h"
#include "platform/wsock.h"

namespace {

// Runs HTTP requests and their responses over a non-blocking socket, using connection records from
// a fixed pool of two. A caller takes a record with ABKcli_Create, connects with
// ABKcli_StartConnect and sends with ABKcli_SendRequest; ABKcli_Exchange then carries on with
// whatever the state field says is open. Progress is kept in the record (txSent, rxLength,
// responseState), so one request can spread over many calls, and a time-out of 0 makes a single
// pass for callers that poll. ABKcli_Destroy closes the socket and gives the record back.
constexpr uint32_t kValidMarker = 0x43424B41;  // "ABKC"
constexpr int kWaitSliceMs = 10;

AbkHttpConnection g_pool[2];
bool g_poolCleared = false;

// A time-out on the one clock that also ends after as much real time, so a
// clock that tests hold still never makes a wait endless.
class Deadline {
 public:
  explicit Deadline(int ms)
      : ms_(ms > 0 ? ms : 0),
        start_(Clock_Millis()),
        realEnd_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms_)) {}
  // The smaller of both remainders counts. For 50 ms with the one clock held still, byClock stays
  // 50 while real falls to 0, and the wait ends. The unsigned difference stays right when the
  // millisecond counter wraps.
  int Remaining() const {
    const int byClock = ms_ - int(Clock_Millis() - start_);
    const auto real =
        std::chrono::duration_cast<std::chrono::milliseconds>(realEnd_ - std::chrono::steady_clock::now()).count();
    const int left = byClock < real ? byClock : int(real);
    return left > 0 ? left : 0;
  }
  bool Passed() const { return Remaining() <= 0; }

 private:
  // ms_ must stay declared before realEnd_: members are initialised in this order, and realEnd_ is
  // computed from ms_.
  int ms_;
  uint32_t start_;
  std::chrono::steady_clock::time_point realEnd_;
};

void SetError(AbkHttpConnection* c, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SetError(AbkHttpConnection* c, const char* format, ...) {
  if (c->errorText[0]) return;  // the first error since the connect wins
  va_list args;
  va_start(args, format);
  std::vsnprintf(c->errorText, sizeof c->errorText, format, args);
  va_end(args);
}

void SetSocketError(AbkHttpConnection* c, int code) { SetError(c, "%s", HttpSrv_WinsockErrorText(code)); }

void CloseSocket(AbkHttpConnection* c) {
  if (c->sock >= 0) WSock_Close(c->sock);
  c->sock = -1;
  c->eventMask = 0;
}

// Readiness of the socket for the events within ms (in slices, so the one
// clock's time-out holds); 0 when it ran out, -1 when polling failed.
int WaitFor(int sock, int events, int ms) {
  Deadline d(ms);
  for (;;) {
    const int left = d.Remaining();
    const int r = WSock_Poll(sock, events, left < kWaitSliceMs ? left : kWaitSliceMs);
    if (r != 0 || left <= 0) return r;
  }
}

constexpr HttpKeyword kConnectionKinds[] = {{"keep-alive", 1}, {"close", 2}, {"upgrade", 3}, {nullptr, 0}};

void ParseHead(AbkHttpConnection* c, const char* headEnd) {
  // Each header name is matched together with the CR LF in front of it.
  for (const char* h = HttpSrv_FindInSpan(c->rx, headEnd, "\r\n"); h && h < headEnd;
       h = HttpSrv_FindInSpan(h + 2, headEnd + 2, "\r\n")) {
    const char* v = h;
    const uint32_t code = HttpSrv_ParseKeywordNoCase(&v, HttpSrv_HeaderTable);
    HttpSrv_SkipSpaces(&v);
    switch (code) {
      case 3: c->acceptTypes = HttpSrv_ParseMimeTypeList(v); break;
      case 7: c->connectionKind = int32_t(HttpSrv_ParseKeywordNoCase(&v, kConnectionKinds)); break;
      case 9: c->contentType = HttpSrv_ParseKeywordNoCase(&v, HttpSrv_ContentTypeTable); break;
      case 10: {
        int32_t length = 0;
        // A length that cannot be read counts as 0, which ParseResponse takes as a response
        // without content.
        c->contentLength = ParseDecimalSaturated(v, &length) ? length : 0;
        break;
      }
      default: break;
    }
  }
}

void ParseResponse(AbkHttpConnection* c) {
  if (c->responseState == 0) {
    const char* end = HttpSrv_FindInSpan(c->rx, c->rx + c->rxLength, "\r\n\r\n");
    if (!end) return;
    c->contentStart = int32_t(end + 4 - c->rx);
    c->contentLength = 0;
    ParseHead(c, end);
    // Summed in 64 bits because a saturated length near the int32_t limit would overflow. With a
    // head of 200 bytes, content of up to 16183 bytes is accepted.
    if (int64_t(c->contentStart) + c->contentLength > ABK_BUFFER_SIZE - 1) {
      SetError(c, "Header (%d byte) + Content (%d byte) won't fit in buffer (%d byte) !", c->contentStart,
               c->contentLength, ABK_BUFFER_SIZE);
      c->oversized = 1;
    }
    if (c->contentLength <= 0) {
      c->rx[c->contentStart] = 0;  // no content, whatever else arrived
      c->responseState = 2;
      c->state = ABK_CONN_COMPLETE;
      return;
    }
    c->responseState = 1;
    c->state = ABK_CONN_CONTENT_PENDING;
  }
  // Also reached in the call that found the head, since head and content may come in one receive.
  // The zero cuts off whatever arrived behind the content.
  if (c->responseState == 1 && !c->oversized && c->rxLength >= c->contentStart + c->contentLength) {
    c->rx[c->contentStart + c->contentLength] = 0;
    c->responseState = 2;
    c->state = ABK_CONN_COMPLETE;
  }
}

void SendQueued(AbkHttpConnection* c) {
  int budget = WSock_SendBufferSize(c->sock);
  // A negative size from the socket layer, or one above the buffer, becomes the whole buffer; a
  // size of 0 sends nothing in this call.
  if (budget < 0 || budget > ABK_BUFFER_SIZE) budget = ABK_BUFFER_SIZE;
  c->eventMask = ABK_FD_WRITE;
  while (budget > 0 && c->txSent < c->txLength) {
    int n = c->txLength - c->txSent;
    const int sent = WSock_Send(c->sock, c->tx + c->txSent, n < budget ? n : budget);
    if (sent < 0) {
      // Would-block is no error: txSent keeps the place and the state stays ABK_CONN_SENDING, so
      // the next pass of ABKcli_Exchange sends the rest.
      if (WSock_GetLastError() != WSAEWOULDBLOCK) SetSocketError(c, WSock_GetLastError());
      return;
    }
    c->txSent += sent;
    budget -= sent;
  }
  if (c->txSent >= c->txLength && c->state == ABK_CONN_SENDING) c->state = ABK_CONN_SENT;
}

// One receive: 1 a complete response, 0 a failure or the closed connection,
// 2 nothing more can come in, -1 go on.
int ReceiveOnce(AbkHttpConnection* c, int timeoutMs, const Deadline& d) {
  c->eventMask = ABK_FD_READ;
  // rx has one byte more than this limit, so the zero written at rx[rxLength] fits even after
  // 16384 bytes.
  const int room = ABK_BUFFER_SIZE - c->rxLength;
  if (room <= 0) return 2;
  const int n = WSock_Recv(c->sock, c->rx + c->rxLength, room);
  if (n > 0) {
    c->wouldBlock = 0;
    c->rxLength += n;
    c->rx[c->rxLength] = 0;
    ParseResponse(c);
    return c->responseState == 2 ? 1 : -1;
  }
  if (n == 0) {
    SetError(c, "The server closed the connection");
    CloseSocket(c);
    return 0;
  }
  const int err = WSock_GetLastError();
  if (err != WSAEWOULDBLOCK) {
    SetSocketError(c, err);
    return 0;
  }
  c->wouldBlock = 1;
  if (timeoutMs <= 0) return -1;
  const int r = ABKcli_Connect(c, d.Remaining(), ABK_FD_READ);
  return r == 2 ? -1 : r;
}

}  // namespace

AbkHttpConnection* ABKcli_Create() {
  if (!g_poolCleared) {
    ABKcli_ResetPool();
    g_poolCleared = true;
  }
  for (AbkHttpConnection& c : g_pool) {
    if (c.inUse) continue;
    std::memset(&c, 0, sizeof c);
    c.inUse = 1;
    c.valid = kValidMarker;
    c.contentType = HTTP_CT_JSON;
    c.sock = -1;
    return &c;
  }
  return nullptr;
}

void ABKcli_Destroy(AbkHttpConnection** holder) {
  if (!holder || !*holder) return;
  AbkHttpConnection* c = *holder;
  if (c->valid == kValidMarker) {
    // Disconnecting comes first: once inUse is 0, ABKcli_Create may hand out and clear the record,
    // and a socket still open would be lost.
    ABKcli_Disconnect(c, 0);
    c->valid = 0;
    c->inUse = 0;
  }
  *holder = nullptr;
}

void ABKcli_ResetPool() {
  for (AbkHttpConnection& c : g_pool) {
    // Only a record with the marker owns its socket number. Before the first reset sock is 0
    // without a marker, and closing that would hit a descriptor that belongs to something else.
    if (c.valid == kValidMarker) CloseSocket(&c);
    std::memset(&c, 0, sizeof c);
    c.sock = -1;
  }
}

int ABKcli_StartConnect(AbkHttpConnection* c, const uint8_t address[4], uint16_t port, int timeoutMs) {
  if (!c || c->valid != kValidMarker || !address) return 0;
  c->state = ABK_CONN_CONNECTING;
  c->errorText[0] = 0;
  c->rxLength = c->txLength = c->txSent = 0;
  c->responseState = 0;
  CloseSocket(c);
  std::memcpy(c->serverAddress, address, 4);
  c->serverPort = port;
  if (!WSock_GetOwnAddress(c->ownAddress)) std::memset(c->ownAddress, 0, 4);
  c->sock = WSock_Socket(WSOCK_TCP);
  if (c->sock < 0 || WSock_SetNonBlocking(c->sock, 1) != 0) {
    SetSocketError(c, WSock_GetLastError());
    CloseSocket(c);
    return 0;
  }
  c->eventMask = ABK_FD_CONNECT;
  TIM_StopwatchStart(&c->stopwatch);
  if (WSock_Connect(c->sock, address, port) == 0) {
    c->state = ABK_CONN_IDLE;
    return 1;
  }
  // Would-block means that the connect is under way on a non-blocking socket; any other code is a
  // failure at once.
  if (WSock_GetLastError() != WSAEWOULDBLOCK) {
    SetSocketError(c, WSock_GetLastError());
    CloseSocket(c);
    return 0;
  }
  return ABKcli_Connect(c, timeoutMs, ABK_FD_CONNECT);
}

int ABKcli_Connect(AbkHttpConnection* c, int timeoutMs, uint32_t eventMask) {
  if (!c || c->sock < 0) return 0;
  if (eventMask != c->eventMask) c->eventMask = eventMask;
  const int events = ((eventMask & ABK_FD_READ) ? WSOCK_READABLE : 0) |
                     ((eventMask & (ABK_FD_WRITE | ABK_FD_CONNECT)) ? WSOCK_WRITABLE : 0);
  const int r = WaitFor(c->sock, events, timeoutMs);
  if (r < 0) return 2;
  if (r == 0) {
    if (!(eventMask & ABK_FD_CONNECT)) return 2;
    // The socket stays open after a time-out and the state stays ABK_CONN_CONNECTING, so a later
    // ABKcli_Exchange can still finish the connect.
    SetError(c, "Connect() timed out after %d ms.", int(TIM_StopwatchElapsed(&c->stopwatch)));
    return 0;
  }
  // A socket also turns writable when its connect failed, so the pending error decides between
  // success and failure.
  if (const int err = WSock_PendingError(c->sock)) {
    SetSocketError(c, err);
    if (eventMask & ABK_FD_CONNECT) CloseSocket(c);
    return 0;
  }
  if ((eventMask & ABK_FD_CONNECT) && c->state == ABK_CONN_CONNECTING) c->state = ABK_CONN_IDLE;
  return 1;
}

int ABKcli_SendRequest(AbkHttpConnection* c, int32_t method, const char* path, int timeoutMs, const char* body) {
  if (!c || c->valid != kValidMarker || !path) return 0;
  const int bodyLength = body ? StrLenBounded(body, ABK_BUFFER_SIZE) : 0;
  if (bodyLength + ABK_HEAD_ROOM > ABK_BUFFER_SIZE) return -1;
  char head[512];
  char* out = head;
  const char* end = head + sizeof head;
  char host[16];
  HttpSrv_AppendString(&out, end, HttpSrv_KeywordText(uint32_t(method), HttpSrv_MethodTable));
  // A path cut by the head buffer would ask for something else, so the request is given up before
  // anything in the record changes.
  if (HttpSrv_AppendString(&out, end, path) != int(std::strlen(path))) return -1;
  HttpSrv_AppendString(&out, end, " HTTP/1.1\r\nHost: ");
  HttpSrv_AppendString(&out, end, NET_FormatIpAddress(host, c->serverAddress));
  HttpSrv_AppendFormatted(&out, end, ":%d\r\n", int(c->serverPort));
  if (bodyLength > 0) {
    // A JSON body is sent as JSON, whatever the last response was.
    const uint32_t type = body[0] == '{' || c->contentType == 0 ? HTTP_CT_JSON : c->contentType;
    HttpSrv_AppendContentType(&out, end, type);
    HttpSrv_AppendContentLength(&out, end, bodyLength);
  }
  const int headLength = HttpSrv_AppendCRLF(&out, end) ? int(out - head) : -1;
  if (headLength < 0) return -1;
  // A body already in the transmit buffer moves up behind the head.
  std::memmove(c->tx + headLength, body ? body : "", size_t(bodyLength));
  // Must follow the memmove: a body built at the start of tx would otherwise be overwritten by the
  // head before it moved.
  std::memcpy(c->tx, head, size_t(headLength));
  c->txLength = headLength + bodyLength;
  c->txSent = 0;
  c->method = method;
  // Every request starts with an empty receive buffer.
  c->rxLength = 0;
  c->rx[0] = 0;
  c->contentStart = c->contentLength = 0;
  c->oversized = 0;
  // Cleared after the body's type was taken from it, so that a response without a content type is
  // not accepted on the strength of an earlier one.
  c->contentType = 0;
  c->state = ABK_CONN_SENDING;
  c->responseState = 0;
  return ABKcli_Exchange(c, timeoutMs);
}

int ABKcli_Exchange(AbkHttpConnection* c, int timeoutMs) {
  if (!c || c->valid != kValidMarker) return 0;
  Deadline d(timeoutMs);
  for (;;) {
    if (c->sock < 0) return 0;
    // Each pass sends what it can and then tries to receive, so an answer that comes early is read
    // while data is still queued.
    if (c->state == ABK_CONN_SENDING) SendQueued(c);
    if (c->state == ABK_CONN_CONNECTING) {
      const int r = ABKcli_Connect(c, d.Remaining(), ABK_FD_CONNECT);
      if (r != 2) return r;
    } else {
      const int r = ReceiveOnce(c, timeoutMs, d);
      if (r >= 0) return r;
    }
    if (timeoutMs <= 0 || d.Passed()) return 2;
  }
}

int ABKcli_Disconnect(AbkHttpConnection* c, int lingerMs) {
  if (!c) return 0;
  const bool busy = c->state != ABK_CONN_IDLE;
  if (busy) c->state = ABK_CONN_CLOSING;
  int closed = 0;
  if (c->sock >= 0) {
    // With a linger time the sending side is shut first, and a busy connection sleeps before the
    // close, which gives the peer time to take the last data; 0 closes at once.
    if (lingerMs > 0) {
      WSock_ShutdownSend(c->sock);
      if (busy) Clock_SleepMs(uint32_t(lingerMs));
    }
    CloseSocket(c);
    closed = 1;
  }
  c->state = ABK_CONN_IDLE;
  return closed;
}

// Length and type are both needed: a response without content, or with content of another type,
// also reaches responseState 2.
int ABKcli_ReplyAccepted(const AbkHttpConnection* c) {
  return c && c->responseState == 2 && c->contentLength > 0 && c->contentType == HTTP_CT_JSON;
}
