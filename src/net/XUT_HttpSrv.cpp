#include "net/XUT_HttpSrv.h"

#include <cstring>

#include "devices/tim_timebase.h"
#include "base/common_text.h"
#include "net/XUT_HttpSrv_hash.h"
#include "net/XUT_HttpSrv_pages.h"
#include "net/XUT_HttpSrv_remote.h"
#include "net/bmp_encoder.h"
#include "platform/wsock.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"

uint16_t HttpSrv_Port = 80;
int32_t HttpSrv_PeriodicUpdate = 0;

const char HttpSrv_PageHead[] = "HTTP/1.0 200 OK\r\nContent-Type:text/html; charset=ISO-8859-1\r\n\r\n";
const char HttpSrv_IconHead[] = "HTTP/1.0 200 OK\r\nContent-Type:image/x-icon\r\n\r\n";
const char HttpSrv_PlainHead[] = "HTTP/1.0 200 OK\r\nContent-Type:text/plain\r\n\r\n";
const char HttpSrv_XmlHead[] = "HTTP/1.0 200 OK\r\nContent-Type:text/xml; charset=utf-8\r\n\r\n";
const char HttpSrv_JsonHead[] = "HTTP/1.0 200 OK\r\nContent-Type:application/json\r\n\r\n";

namespace {

constexpr const char* kStatusTexts[] = {
    "200 OK",           "201 Created",           "202 Accepted",
    "204 No Content",   "301 Moved Permanently", "302 Moved Temporarily",
    "304 Not Modified", "400 Bad Request",       "401 Unauthorized",
    "403 Forbidden",    "404 Not Found",         "500 Internal Server Error",
    "501 Not Implemented", "502 Bad Gateway",    "503 Service Unavailable",
    "504 Server Timeout",  "507 Insufficient Storage",
};
constexpr int kStatusCount = int(sizeof kStatusTexts / sizeof kStatusTexts[0]);
enum : int { ST_BAD_REQUEST = 7, ST_NOT_FOUND = 10, ST_SERVER_ERROR = 11, ST_NOT_IMPLEMENTED = 12 };

// Status answers end the connection; the head says so.
constexpr char kCloseLine[] = "Connection: close\r\n";

constexpr uint32_t kSlotAge = 80000;  // 2 s in 40 kHz ticks
constexpr int kInfoMessages = 20;
constexpr int kListenBacklog = 128;

struct Extension {
  const char* text;
  uint32_t type;
};
constexpr Extension kExtensions[] = {
    {"bmp", 0x20},    {"htm", 0x4},     {"html", 0x4},    {"ico", 0x40},    {"json", 0x2000},
    {"txt", 0x2},     {"wav", 0x200},   {"xml", 0x200000}, {"bin", 0x4000}, {"bi2", 0x4000},
    {"cld", 0x4000},  {"pcap", 0x4000}, {"xut", 0x4000},  {"qvr", 0x4000},
};

// Sockets whose connection has ended: sending is shut down, and what the
// client still sends is read and dropped until it closes its side or 2 s
// pass, so the answer is not cut off by a reset.
struct Lingering {
  int32_t sock;
  uint32_t since;
};
constexpr int kLingerSlots = HTTP_LINGER_SLOTS;

// A connection whose request is still arriving, with what came so far. Only a
// complete request (head, and a form behind it) takes one of the slots.
struct PendingHead {
  int32_t sock;  // -1 free
  uint32_t address;
  uint32_t arrival;  // accept count: a lower one is older
  int32_t complete;
  int32_t length;
  char bytes[HTTP_HEAD_SIZE + 2];  // one byte more than a head may have, and a zero
};

struct HeadPool {
  PendingHead heads[HTTP_HEAD_POOL];
  uint32_t arrivals = 0;
  HeadPool() {
    for (PendingHead& h : heads) h.sock = -1;
  }
};

struct Reservation {
  uint8_t* address;
  uint32_t size;
};

struct ServerHolder {
  HttpServer record;
  ServerHolder() { Clear(); }
  void Clear() {
    record = HttpServer{};
    record.listenSocket = -1;
    for (HttpConnection& c : record.connections) {
      c.sock = -1;
      c.server = &record;
    }
  }
};

ServerHolder g_holder;
HeadPool g_pool;
Lingering g_lingering[kLingerSlots] = {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}};
uint8_t* g_areaStart = nullptr;
uint32_t g_areaSize = 0, g_blockSize = 0;
int g_blockCount = 0;
Reservation g_slots[HTTP_CONNECTION_COUNT];
char g_scratch[8][513];
int g_scratchIndex = 0;
uint32_t g_injectedClient = 0;
void (*g_socketsHook)() = nullptr;
int g_polling = 0;  // a poll is under way (a page that yields must not start another)

// What one poll watches: each entry's owner is a connection slot (0..3), the
// listening socket, the wake-up socket of password checks, a lingering socket
// (kLingerOwner + its index) or a pending head (kHeadOwner + its index).
constexpr int kListenOwner = -1, kWakeOwner = -2, kLingerOwner = 100, kHeadOwner = 1000;
constexpr int kWatchMost = HTTP_WATCH_MOST;
struct WatchSet {
  WSockPollEntry entries[kWatchMost];
  int owners[kWatchMost];
  int count = 0;
  void Add(int sock, int events, int owner) {
    entries[count] = {sock, events, 0};
    owners[count++] = owner;
  }
};

uint32_t Now() {
  uint64_t ticks = 0;
  TIM_GetTicks64(&ticks);
  return uint32_t(ticks);
}

bool Older(uint32_t since, uint32_t limit) {
  int32_t age = int32_t(Now() - since);
  return age > int32_t(limit) || age < 0;
}

void CloseLingering(Lingering& l) {
  WSock_Close(l.sock);
  l.sock = -1;
}

void Linger(int sock) {
  Lingering* slot = nullptr;
  for (Lingering& l : g_lingering)
    if (l.sock < 0) {
      slot = &l;
      break;
    }
  if (!slot) {
    slot = &g_lingering[0];
    for (Lingering& l : g_lingering)
      if (int32_t(l.since - slot->since) < 0) slot = &l;
    CloseLingering(*slot);
  }
  *slot = {sock, Now()};
}

// Reads what lingering sockets got (only those marked ready, when ready is
// given), and closes the ones whose client is done or that waited too long.
void DrainLingering(const bool* ready) {
  char junk[2048];
  for (int i = 0; i < kLingerSlots; ++i) {
    Lingering& l = g_lingering[i];
    if (ready && !ready[i]) {
      if (l.sock >= 0 && Older(l.since, kSlotAge)) CloseLingering(l);
      continue;
    }
    for (int round = 0; l.sock >= 0 && round < 8; ++round) {
      int n = WSock_Recv(l.sock, junk, sizeof junk);
      if (n > 0) continue;
      if (n == 0 || WSock_GetLastError() != WSAEWOULDBLOCK) CloseLingering(l);
      break;
    }
    if (l.sock >= 0 && Older(l.since, kSlotAge)) CloseLingering(l);
  }
}

bool InsideArea(const uint8_t* address, uint32_t size) {
  return g_areaStart && address && size && address >= g_areaStart &&
         uint64_t(address - g_areaStart) + size <= uint64_t(g_blockCount) * g_blockSize;
}

void InitArea(uint8_t* area, uint32_t size) {
  g_areaStart = area;
  g_areaSize = area ? size : 0;
  g_blockSize = 0x80000;
  while (g_blockSize > 1024 && g_areaSize / g_blockSize < 16) g_blockSize /= 2;
  uint32_t blocks = g_areaSize / g_blockSize;
  g_blockCount = int(blocks < 32 ? blocks : 32);
  for (Reservation& r : g_slots) r = {};
}

// A new connection starts with no trace of the previous one in its slot.
void StartRequest(HttpConnection* c) {
  HttpSrv_CancelPasswordCheck(c);
  if (c->responseBuffer) HttpSrv_FreeResponseBuffer(c->responseBuffer);
  HttpServer* server = c->server;
  FileHandle file = c->file;
  *c = HttpConnection{};
  c->server = server;
  c->file = file;
  c->sock = -1;
}

// A fixed head ("HTTP/1.0 ...") gets the length of a body that is whole when
// the answer starts, so that the client can tell a complete answer from a cut one.
const char* WithLength(const char* head, int32_t length) {
  const size_t n = std::strlen(head);
  if (n < 4 || std::strncmp(head, "HTTP/1.0 ", 9) != 0 || std::strstr(head, "Content-Length:") || n + 32 > 512)
    return head;
  char line[32];
  char* out = line;
  HttpSrv_AppendContentLength(&out, line + sizeof line, length);
  return HttpSrv_HeadWithLine(head, line);
}

void BeginResponse(HttpConnection* c) {
  if (c->responseHead && !c->downloadActive) c->responseHead = WithLength(c->responseHead, c->bodyRemaining);
  c->state = HTTP_HEAD_READY;
  c->headRemaining = c->responseHead ? int32_t(std::strlen(c->responseHead)) : 0;
}

// The 404 text of a path without page, under its status line; the path is
// escaped and cut so that the text fits the scratch text.
void AnswerNotFound(HttpConnection* c, const char* kind) {
  static constexpr char kHead[] = "<body><h1>404 Page \"", kTail[] = "\" not found (%s)</h1></body>";
  char* out = c->scratch;
  const char* end = c->scratch + sizeof c->scratch;
  const int tail = int(sizeof kTail) - 3 + int(std::strlen(kind));
  HttpSrv_AppendString(&out, end, kHead);
  HttpSrv_AppendHtmlEscaped(&out, end - tail, c->path);
  HttpSrv_AppendFormatted(&out, end, kTail, kind);
  int length = int(out - c->scratch);
  HttpSrv_SetResponse(c, HttpSrv_BuildStatusLine(ST_NOT_FOUND, kCloseLine, HTTP_CT_HTML_LATIN1, length),
                      reinterpret_cast<const uint8_t*>(c->scratch), length);
}

void AnswerUpload(HttpConnection* c) {
  c->responseHead = HttpSrv_PageHead;
  c->bodyPtr = nullptr;
  c->bodyRemaining = 0;
  if (!HttpSrv_HandlePost(c)) AnswerNotFound(c, "POST multipart");
  // The results page, with its forms, under a status that says files were not stored.
  else if (c->responseHead == HttpSrv_PageHead && HttpSrv_UploadsNotStored(c))
    c->responseHead = HttpSrv_BuildStatusLine(HTTP_STATUS_INSUFFICIENT_STORAGE, kCloseLine, HTTP_CT_HTML_LATIN1,
                                              c->bodyRemaining);
  BeginResponse(c);
}

void Dispatch(HttpConnection* c) {
  if (c->method != HTTP_GET && c->method != HTTP_POST) {
    HttpSrv_SendStatusAndClose(c, ST_NOT_IMPLEMENTED);
    return;
  }
  c->contentComplete = 1;
  c->responseHead = HttpSrv_PageHead;
  c->bodyPtr = nullptr;
  c->bodyRemaining = 0;
  bool page = c->method == HTTP_GET ? HttpSrv_HandleGet(c) : HttpSrv_HandlePost(c);
  if (c->passwordCheck) {
    c->state = HTTP_CHECKING;  // answered when the check is done (FinishCheck)
    return;
  }
  if (!page) AnswerNotFound(c, c->method == HTTP_GET ? "GET" : "POST");
  BeginResponse(c);
}

// A connection whose posted password is checked: its answer once the check
// is done.
void FinishCheck(HttpConnection* c) {
  if (!HttpSrv_FinishPasswordCheck(c)) return;
  const bool page = HttpSrv_ResumePost(c);
  if (c->passwordCheck) return;  // another password in the same form
  if (!page) AnswerNotFound(c, "POST");
  BeginResponse(c);
  HttpSrv_SendPending(c);
}

const char* SkipLineBreaks(const char* p, const char* limit) {
  while (p < limit && (*p == '\r' || *p == '\n')) ++p;
  return p;
}

// A Content-Length value: decimal digits and nothing else on the line; -1 when
// it is not one (signs included) or has more than nine digits.
int32_t ContentLengthValue(const char* p, const char* eol) {
  while (p < eol && (*p == ' ' || *p == '\t')) ++p;
  int32_t value = 0;
  int digits = 0;
  for (; p < eol && *p >= '0' && *p <= '9'; ++p, ++digits) {
    if (digits == 9) return -1;
    value = value * 10 + (*p - '0');
  }
  while (p < eol && (*p == ' ' || *p == '\t')) ++p;
  return digits && p == eol ? value : -1;
}

// The decoded query pairs, cut at "#": "key=value" each zero-terminated, an
// empty entry at the end, at most 253 characters in all.
void ParseQuery(HttpConnection* c, const char* text) {
  char raw[512];
  int n = 0;
  while (text[n] && text[n] != '#' && n < int(sizeof raw) - 1) raw[n] = text[n], ++n;
  raw[n] = 0;
  char* out = c->queries;
  int room = 253;
  const char* p = raw;
  while (*p && room > 0) {
    if (*p == '&') {
      ++p;
      continue;
    }
    p += HttpSrv_CopyUntilDelimiter(p, out, room, '=', '&');
    int len = int(std::strlen(out));
    out += len, room -= len;
    if (*p == '=') {
      ++c->queryPairs;
      ++p;
      if (room > 0) *out++ = '=', --room;
      p += HttpSrv_CopyUntilDelimiter(p, out, room, '&', '&');
      len = int(std::strlen(out));
      out += len, room -= len;
    }
    *out++ = 0;
    --room;
  }
  *out = 0;
}

// Copies [from, to) into out (size bytes), cut to fit, trailing blanks dropped.
void CopySpan(const char* from, const char* to, char* out, int size) {
  while (to > from && (to[-1] == ' ' || to[-1] == '\t')) --to;
  int n = int(to - from) < size - 1 ? int(to - from) : size - 1;
  std::memcpy(out, from, size_t(n));
  out[n] = 0;
}

// The host (and port) an Origin or Referer names: behind "scheme://" up to the
// path; a value without a scheme ("null") is taken whole.
void HostOfUrl(const char* v, const char* eol, char* out, int size) {
  const char* scheme = HttpSrv_FindInSpan(v, eol, "://");
  if (scheme) {
    v = scheme + 3;
    const char* end = v;
    while (end < eol && *end != '/' && *end != '?' && *end != '#') ++end;
    eol = end;
  }
  CopySpan(v, eol, out, size);
}

// The value of the session cookie among the request's cookies.
void SessionCookieOf(const char* v, const char* eol, char* out, int size) {
  static constexpr char kName[] = "xutsid=";
  for (const char* p = v; p < eol; ++p) {
    if ((p == v || p[-1] == ' ' || p[-1] == ';') && eol - p >= int(sizeof kName) - 1 &&
        std::memcmp(p, kName, sizeof kName - 1) == 0) {
      const char* value = p + sizeof kName - 1;
      const char* end = value;
      while (end < eol && *end != ';') ++end;
      CopySpan(value, end, out, size);
      return;
    }
  }
}

// Calls take(code, value, end of its line) for each header line of the table
// from the request line's end (its CR LF) to the head's end (CR LF CR LF); the
// value starts behind the blanks after the colon.
template <typename Take>
void ForEachHeader(const char* lineEnd, const char* headEnd, Take take) {
  for (const char* h = lineEnd; h && h < headEnd; h = HttpSrv_FindInSpan(h + 2, headEnd + 2, "\r\n")) {
    const char* eol = HttpSrv_FindInSpan(h + 2, headEnd + 2, "\r\n");
    const char* v = h;
    uint32_t code = HttpSrv_ParseKeywordNoCase(&v, HttpSrv_HeaderTable);
    if (!code || !eol) continue;
    HttpSrv_SkipSpaces(&v);
    take(code, v, eol);
  }
}

// True when bytes hold a whole request head and, for a form, the form behind
// it; also when they hold more than a head may have, or a form that cannot
// fit (the slot then answers the error). An upload's content streams into the
// slot.
bool RequestComplete(const char* bytes, int length) {
  if (length > HTTP_HEAD_SIZE) return true;
  const char* limit = bytes + length;
  const char* start = SkipLineBreaks(bytes, limit);
  const char* headEnd = HttpSrv_FindInSpan(start, limit, "\r\n\r\n");
  if (!headEnd) return false;
  const char* q = start;
  if (HttpSrv_ParseKeyword(&q, HttpSrv_MethodTable) != HTTP_POST || q == start) return true;
  bool upload = false;
  int32_t formLength = 0;
  ForEachHeader(HttpSrv_FindInSpan(start, limit, "\r\n"), headEnd, [&](uint32_t code, const char* v, const char* eol) {
    if (code == HTTP_HDR_CONTENT_TYPE)
      upload = HttpSrv_ParseKeywordNoCase(&v, HttpSrv_ContentTypeTable) == HTTP_CT_MULTIPART_FORM;
    else if (code == HTTP_HDR_CONTENT_LENGTH)
      formLength = ContentLengthValue(v, eol);  // a bad one is answered 400 at once
  });
  const char* content = headEnd + 4;
  return upload || formLength <= limit - content || (content - bytes) + formLength > HTTP_HEAD_SIZE;
}

void ParseHeaderLines(HttpConnection* c, const char* lineEnd, const char* headEnd, bool* badLength) {
  bool originSeen = false, lengthSeen = false;
  ForEachHeader(lineEnd, headEnd, [&](uint32_t code, const char* v, const char* eol) {
    switch (code) {
      case HTTP_HDR_HOST: CopySpan(v, eol, c->host, sizeof c->host); break;
      case HTTP_HDR_USER_AGENT:
        if (HttpSrv_FindInSpan(v, eol, "Android") || HttpSrv_FindInSpan(v, eol, "BlackBerry") ||
            HttpSrv_FindInSpan(v, eol, "Mobile"))
          c->pageVariant = 1;
        break;
      case HTTP_HDR_REFERER:
        if (!originSeen) HostOfUrl(v, eol, c->origin, sizeof c->origin);
        break;
      case HTTP_HDR_CONTENT_TYPE: c->contentType = HttpSrv_ParseKeywordNoCase(&v, HttpSrv_ContentTypeTable); break;
      case HTTP_HDR_CONTENT_LENGTH:
        // A second length leaves the body's end in doubt (request smuggling): refused.
        c->contentLength = ContentLengthValue(v, eol);
        if (c->contentLength < 0 || lengthSeen) *badLength = true;
        lengthSeen = true;
        break;
      case HTTP_HDR_COOKIE: SessionCookieOf(v, eol, c->sessionCookie, sizeof c->sessionCookie); break;
      case HTTP_HDR_ORIGIN:
        HostOfUrl(v, eol, c->origin, sizeof c->origin);
        originSeen = true;
        break;
      case HTTP_HDR_OWN_PAGE: c->ownPage = 1; break;
      default: break;
    }
  });
}

void LogInfo(HttpServer& s, const char* text) {
  if (s.infoCount >= kInfoMessages) return;
  LogPrintf(MSG_LEVEL_WARNING, "%s", text);
  if (++s.infoCount == kInfoMessages) LogPrintf(MSG_LEVEL_INFO, "HTTP-Server: Won't show more info-messages now.");
}

void CloseHead(PendingHead& h) {
  WSock_Close(h.sock);
  h.sock = -1;
  h.length = 0;
}

// A pool entry for a new connection from address: a free one, unless the
// address has its most unfinished heads; then, or when none is free, the
// oldest unfinished head (of that address) is closed for it. Null when every
// entry holds a complete request.
PendingHead* RoomForHead(uint32_t address) {
  int ofAddress = 0;
  PendingHead *free = nullptr, *oldest = nullptr, *oldestOfAddress = nullptr;
  for (PendingHead& h : g_pool.heads) {
    if (h.sock < 0) {
      if (!free) free = &h;
      continue;
    }
    if (h.complete) continue;
    auto older = [&h](const PendingHead* than) { return !than || int32_t(h.arrival - than->arrival) < 0; };
    if (older(oldest)) oldest = &h;
    if (h.address != address) continue;
    ++ofAddress;
    if (older(oldestOfAddress)) oldestOfAddress = &h;
  }
  PendingHead* room = ofAddress >= HTTP_HEADS_PER_ADDRESS ? oldestOfAddress : free ? free : oldest;
  if (room && room->sock >= 0) CloseHead(*room);
  return room;
}

// True when a new connection finds room in the pool (maybe by closing an
// unfinished head). Without it, new connections wait in the kernel's queue.
bool HeadRoom() {
  for (const PendingHead& h : g_pool.heads)
    if (h.sock < 0 || !h.complete) return true;
  return false;
}

// Reads what a pending connection sent; a closed or failed one is dropped.
void ReadHead(PendingHead& h) {
  const int room = HTTP_HEAD_SIZE + 1 - h.length;
  const int n = WSock_Recv(h.sock, h.bytes + h.length, room);
  if (n == 0 || (n < 0 && WSock_GetLastError() != WSAEWOULDBLOCK)) {
    CloseHead(h);
    return;
  }
  if (n < 0) return;
  h.length += n;
  h.bytes[h.length] = 0;
  h.complete = RequestComplete(h.bytes, h.length);
}

// Accepts waiting connections into the pool while it has room, each read at
// once (its request may be there already); at most a pool's worth a poll.
void AcceptWaiting(HttpServer& s) {
  for (int n = 0; n < HTTP_HEAD_POOL && HeadRoom(); ++n) {
    uint8_t peer[4] = {0, 0, 0, 0};
    const int sock = WSock_AcceptNonBlocking(s.listenSocket, peer, nullptr);
    if (sock < 0) {
      if (WSock_GetLastError() != WSAEWOULDBLOCK) HttpSrv_LogError(&s, "accept", WSock_GetLastError());
      return;
    }
    uint32_t address = uint32_t(peer[0]) | uint32_t(peer[1]) << 8 | uint32_t(peer[2]) << 16 | uint32_t(peer[3]) << 24;
    if (g_injectedClient) address = g_injectedClient;
    PendingHead* h = RoomForHead(address);
    if (!h) {
      WSock_Close(sock);
      LogInfo(s, "HTTP-Server: Cannot accept new connection");
      return;
    }
    if (WSock_SetNoDelay(sock, 1) != 0) HttpSrv_LogError(&s, "so_NoDelay", WSock_GetLastError());
    h->sock = sock;
    h->address = address;
    h->arrival = ++g_pool.arrivals;
    h->complete = 0;
    h->length = 0;
    ReadHead(*h);
  }
}

// Complete requests, oldest first, into the slots that can take one: at most
// four a poll, so that a poll stays short. The slot answers at once.
void HandOverHeads(HttpServer& s) {
  for (int round = 0; round < HTTP_CONNECTION_COUNT; ++round) {
    PendingHead* next = nullptr;
    for (PendingHead& h : g_pool.heads)
      if (h.sock >= 0 && h.complete && (!next || int32_t(h.arrival - next->arrival) < 0)) next = &h;
    if (!next) return;
    HttpConnection* c = HttpSrv_GetFreeConnection(&s);
    if (!c) return;
    StartRequest(c);
    c->sock = next->sock;
    c->state = HTTP_RECEIVING;
    c->acceptTime = Now();
    c->clientAddress = next->address;
    c->loggedIn = 0;  // decided with the session cookie of the request head
    next->sock = -1;
    // In pieces of a head's size, as the slot would have read them.
    for (int at = 0; at < next->length && c->sock >= 0; at += HTTP_HEAD_SIZE)
      HttpSrv_HandleRequest(c, next->bytes + at, next->length - at < HTTP_HEAD_SIZE ? next->length - at : HTTP_HEAD_SIZE);
    next->length = 0;
    HttpSrv_SendPending(c);
  }
}

bool CompleteHeadWaits() {
  for (const PendingHead& h : g_pool.heads)
    if (h.sock >= 0 && h.complete) return true;
  return false;
}

// How a slot can take a complete request, in the order of preference: 1 it
// is free, 2 it was taken more than 2 s ago (a password check in it is never
// cut off: it ends, and only one runs at a time), 3 its answer is done; 0 not.
int SlotTakeable(const HttpConnection& c) {
  if (c.sock < 0 || c.state == HTTP_FREE) return 1;
  if (c.state != HTTP_CHECKING && Older(c.acceptTime, kSlotAge)) return 2;
  return c.state == HTTP_DONE ? 3 : 0;
}

bool SlotAvailable(const HttpServer& s) {
  for (const HttpConnection& c : s.connections)
    if (SlotTakeable(c)) return true;
  return false;
}

// The sockets a poll looks at and what for: the listening socket while the
// pool can take a connection, each unfinished head, a slot's socket for its
// request or, while its answer goes out, for room to send, the wake-up socket
// while a password is checked or complete requests wait, and the lingering
// sockets.
void BuildWatch(const HttpServer& s, WatchSet& w) {
  w.count = 0;
  if (s.listenSocket >= 0 && HeadRoom()) w.Add(s.listenSocket, WSOCK_READABLE, kListenOwner);
  bool checking = false;
  for (int i = 0; i < HTTP_CONNECTION_COUNT; ++i) {
    const HttpConnection& c = s.connections[i];
    if (c.sock < 0) continue;
    if (c.state == HTTP_CHECKING) {
      checking = true;  // nothing more is read before the answer
      continue;
    }
    const bool answering = c.state == HTTP_HEAD_READY || c.state == HTTP_SENDING || c.state == HTTP_DONE;
    w.Add(c.sock, answering ? WSOCK_WRITABLE : WSOCK_READABLE, i);
  }
  if (checking || CompleteHeadWaits()) {
    const int wake = HttpHash_WakeSocket();
    if (wake >= 0) w.Add(wake, WSOCK_READABLE, kWakeOwner);
  }
  for (int i = 0; i < kLingerSlots; ++i)
    if (g_lingering[i].sock >= 0) w.Add(g_lingering[i].sock, WSOCK_READABLE, kLingerOwner + i);
  for (int i = 0; i < HTTP_HEAD_POOL; ++i)
    if (g_pool.heads[i].sock >= 0 && !g_pool.heads[i].complete) w.Add(g_pool.heads[i].sock, WSOCK_READABLE, kHeadOwner + i);
}

void SocketsChanged() {
  if (g_socketsHook) g_socketsHook();
}

// Ends a connection that gets no (further) answer: open files closed, the
// socket closed at once, the response buffer given back, the slot free.
void Drop(HttpConnection* c) {
  HttpSrv_CancelPasswordCheck(c);
  HttpSrv_AbandonUploadFile(c);
  if (c->downloadActive) HttpSrv_EndDownload(c);
  WSock_Close(c->sock);
  c->sock = -1;
  c->bodyRemaining = 0;
  c->bodyPtr = nullptr;
  if (c->responseBuffer) HttpSrv_FreeResponseBuffer(c->responseBuffer);
  c->responseBuffer = nullptr;
  c->responseBufferSize = 0;
  c->state = HTTP_FREE;
}

// After a failed call: false when it would have blocked; otherwise the failure
// is logged and the connection dropped.
bool SocketFailed(HttpConnection* c, const char* call) {
  int err = WSock_GetLastError();
  if (err == WSAEWOULDBLOCK) return false;
  HttpSrv_LogError(c->server, call, err);
  Drop(c);
  return true;
}

// Bytes of both pieces the socket took now (0 when it takes none), or -1 when
// it failed and was closed.
int SendPair(HttpConnection* c, const char* head, int headLength, const uint8_t* body, int bodyLength) {
  if (c->sock < 0) return -1;
  const int n = WSock_SendPair(c->sock, head, headLength, body, bodyLength);
  if (n >= 0) return n;
  return SocketFailed(c, "send") ? -1 : 0;
}

void ReceiveAll(HttpConnection* c) {
  char buffer[HTTP_HEAD_SIZE];
  // Bounded, so a client that keeps sending cannot hold the poll.
  for (int round = 0; round < 8 && c->sock >= 0; ++round) {
    int n = WSock_Recv(c->sock, buffer, sizeof buffer);
    if (n < 0) {
      SocketFailed(c, "recv");
      break;
    }
    if (n == 0) {
      // The client closed before its request was complete: nothing to answer.
      if (c->state < HTTP_HEAD_READY) Drop(c);
      break;
    }
    HttpSrv_HandleRequest(c, buffer, n);
    if (c->sock >= 0) HttpSrv_SendPending(c);
    // A short read emptied the socket; what comes later wakes a later poll.
    if (n < int(sizeof buffer)) break;
  }
}

}  // namespace

// ---- server ----

HttpServer* HttpSrv_ClearState() {
  HttpServer& s = g_holder.record;
  for (HttpConnection& c : s.connections) {
    WSock_Close(c.sock);
    if (c.responseBuffer) HttpSrv_FreeResponseBuffer(c.responseBuffer);
    HttpSrv_CancelPasswordCheck(&c);
  }
  WSock_Close(s.listenSocket);
  Bmp_ResetScreenCache();
  for (Lingering& l : g_lingering)
    if (l.sock >= 0) CloseLingering(l);
  for (PendingHead& h : g_pool.heads)
    if (h.sock >= 0) CloseHead(h);
  HttpHash_ResetModule();
  g_holder.Clear();
  SocketsChanged();
  return ToolSet.EmulateHttpServer ? &s : nullptr;
}

int HttpSrv_Init(HttpServer* server, uint8_t* area, uint32_t areaSize) {
  if (!server) return 0;
  InitArea(area, areaSize);
  for (HttpConnection& c : server->connections) {
    c.state = HTTP_FREE;
    c.server = server;
    c.contentComplete = 0;
    c.responseBuffer = nullptr;
    c.responseBufferSize = 0;
    FILE_InitHandle(&c.file);
    HttpSrv_ResetMultipart(&c.multipart);
  }
  HttpSrv_ClearLoginTable();
  HttpSrv_ResetRemoteControl();
  server->ownAddress = uint32_t(WSock_GetOwnIpAddress(-1));
  if (server->listenSocket >= 0) return 1;
  if (server->bindFailed) return 0;
  int sock = WSock_Socket(WSOCK_TCP);
  if (sock < 0) {
    HttpSrv_LogError(server, "socket", WSock_GetLastError());
    return 0;
  }
  WSock_SetReuseAddress(sock, 1);
  const uint8_t any[4] = {0, 0, 0, 0};
  if (WSock_Bind(sock, any, HttpSrv_Port) != 0) {
    HttpSrv_LogError(server, "bind", WSock_GetLastError());
    WSock_Close(sock);
    server->bindFailed = 1;
    return 0;
  }
  if (WSock_SetNonBlocking(sock, 1) != 0) HttpSrv_LogError(server, "ioctl,FIONBIO", WSock_GetLastError());
  // The head pool takes connections; the kernel's queue holds those that wait for room.
  if (WSock_Listen(sock, kListenBacklog) != 0) {
    HttpSrv_LogError(server, "listen", WSock_GetLastError());
    WSock_Close(sock);
    return 0;
  }
  server->listenSocket = sock;
  SocketsChanged();
  return 1;
}

void HttpSrv_Poll() {
  if (g_polling) return;
  g_polling = 1;
  HttpServer& s = g_holder.record;
  // One system call finds the sockets that have something; the others are
  // left alone.
  WatchSet w;
  BuildWatch(s, w);
  bool all = w.count > 0 && WSock_PollMany(w.entries, w.count, 0) < 0;  // a failed poll: try every socket
  bool listenReady = false, slotReady[HTTP_CONNECTION_COUNT] = {}, lingerReady[kLingerSlots] = {};
  for (int i = 0; i < w.count; ++i) {
    if (!all && w.entries[i].ready == 0) continue;
    const int owner = w.owners[i];
    if (owner == kListenOwner) listenReady = true;
    else if (owner == kWakeOwner) HttpHash_Drain();
    else if (owner >= kHeadOwner) ReadHead(g_pool.heads[owner - kHeadOwner]);
    else if (owner >= kLingerOwner) lingerReady[owner - kLingerOwner] = true;
    else slotReady[owner] = true;
  }
  DrainLingering(lingerReady);
  if (listenReady) AcceptWaiting(s);
  HandOverHeads(s);
  for (int i = 0; i < HTTP_CONNECTION_COUNT; ++i) {
    HttpConnection& c = s.connections[i];
    if (slotReady[i]) {
      ReceiveAll(&c);
      HttpSrv_SendPending(&c);
    }
    if (c.state == HTTP_CHECKING) FinishCheck(&c);
    if (c.state == HTTP_DONE && c.sock >= 0) HttpSrv_CloseConnection(&c);
  }
  // Complete requests left for a free slot: the next poll comes at once.
  if (CompleteHeadWaits() && SlotAvailable(s)) HttpHash_Wake();
  g_polling = 0;
  SocketsChanged();
}

int HttpSrv_WatchList(WSockPollEntry* out, int max) {
  WatchSet w;
  BuildWatch(g_holder.record, w);
  const int n = w.count < max ? w.count : max;
  for (int i = 0; i < n; ++i) out[i] = w.entries[i];
  return n;
}

void HttpSrv_SetSocketsHook(void (*hook)()) { g_socketsHook = hook; }

uint16_t HttpSrv_ListeningPort() {
  int sock = g_holder.record.listenSocket;
  return sock >= 0 ? WSock_LocalPort(sock) : 0;
}

void HttpSrv_LogError(HttpServer* server, const char* call, int wsaError) {
  if (server) {
    if (server->lastError == wsaError) return;
    server->lastError = wsaError;
  }
  LogPrintf(MSG_LEVEL_WARNING, "HTTP-Server, %s: '%s'", call, HttpSrv_WinsockErrorText(wsaError));
}

// ---- connections ----

int HttpSrv_PendingHeads(int unfinished) {
  int n = 0;
  for (const PendingHead& h : g_pool.heads) n += h.sock >= 0 && !(unfinished && h.complete);
  return n;
}

HttpConnection* HttpSrv_GetFreeConnection(HttpServer* server) {
  if (!server) return nullptr;
  for (int rank = 1; rank <= 3; ++rank)
    for (HttpConnection& c : server->connections)
      if (SlotTakeable(c) == rank) {
        HttpSrv_CloseConnection(&c);
        return &c;
      }
  return nullptr;
}

void HttpSrv_HandleRequest(HttpConnection* c, const char* data, int length) {
  if (!c || length <= 0) return;
  if (c->headLength < 0) c->headLength = 0;
  switch (c->state) {
    case HTTP_UPLOADING:
      if (!HttpSrv_ReceiveMultipart(c, &c->multipart, data, length)) {
        HttpSrv_SendStatusAndClose(c, ST_BAD_REQUEST);
      } else if (c->contentComplete) {
        AnswerUpload(c);
      }
      return;
    case HTTP_CHECKING:
    case HTTP_HEAD_READY:
    case HTTP_SENDING:
    case HTTP_DONE:
      return;  // an answer is on its way; later bytes are no new request
    case HTTP_FREE:
      c->headLength = 0;
      c->state = HTTP_RECEIVING;
      c->contentComplete = 0;
      c->headParsed = 0;
      break;
    case HTTP_RECEIVING:
      break;
    default:
      HttpSrv_SendStatusAndClose(c, ST_BAD_REQUEST);
      return;
  }
  if (length > HTTP_HEAD_SIZE - c->headLength) {
    HttpSrv_SendStatusAndClose(c, ST_SERVER_ERROR);
    return;
  }
  std::memcpy(c->head + c->headLength, data, size_t(length));
  c->headLength += length;
  c->head[c->headLength] = 0;
  if (!c->headParsed) {
    // The head ends at CR LF CR LF; header lines may come in later segments.
    const char* start = SkipLineBreaks(c->head, c->head + c->headLength);
    if (!HttpSrv_FindInSpan(start, c->head + c->headLength, "\r\n\r\n")) return;
    c->state = HTTP_PARSING;
    if (!HttpSrv_ParseRequestHead(c, c->head, c->headLength)) return;
    if (c->state == HTTP_UPLOADING) {
      if (c->contentComplete) AnswerUpload(c);
      return;
    }
    c->headParsed = 1;
  }
  // A form arrives behind the head, maybe in later segments.
  if (c->method == HTTP_POST && c->content && c->headLength - int32_t(c->content - c->head) < c->contentLength) {
    c->state = HTTP_RECEIVING;
    return;
  }
  Dispatch(c);
}

int HttpSrv_ParseRequestHead(HttpConnection* c, const char* head, int length) {
  const char* limit = head + length;
  const char* p = SkipLineBreaks(head, limit);
  const char* lineEnd = HttpSrv_FindInSpan(p, limit, "\r\n");
  if (!lineEnd) lineEnd = limit;
  const char* headEnd = HttpSrv_FindInSpan(p, limit, "\r\n\r\n");
  c->content = nullptr;
  c->contentType = 0;
  c->contentLength = 0;
  c->pageVariant = 0;
  c->host[0] = c->origin[0] = c->sessionCookie[0] = 0;
  c->ownPage = 0;
  c->loggedIn = 0;

  const char* q = p;
  c->method = int32_t(HttpSrv_ParseKeyword(&q, HttpSrv_MethodTable));
  if (q == p) {
    // An unknown method reads as GET: its word is passed over.
    while (q < lineEnd && *q != ' ') ++q;
  }
  if (HttpSrv_FindString(q, "..", int(lineEnd - q), 0)) return HttpSrv_SendStatusAndClose(c, ST_BAD_REQUEST), 0;
  char raw[512];
  HttpSrv_ParseWord(&q, raw, 511);
  // The path is decoded once; ".." is refused in what it names.
  int used = HttpSrv_DecodePath(raw, c->path, 511, '?', '#');
  if (std::strstr(c->path, "..")) return HttpSrv_SendStatusAndClose(c, ST_BAD_REQUEST), 0;
  c->queries[0] = c->queries[1] = 0;
  c->queryPairs = 0;
  if (raw[used] == '?') ParseQuery(c, raw + used + 1);
  if (!headEnd) return 1;

  c->content = headEnd + 4;
  bool badLength = false;
  ParseHeaderLines(c, lineEnd, headEnd, &badLength);
  c->loggedIn = HttpSrv_SessionLoggedIn(c);
  const bool multipart = c->contentType == HTTP_CT_MULTIPART_FORM;
  if (badLength || (c->method == HTTP_POST && !multipart && int32_t(c->content - head) + c->contentLength > HTTP_HEAD_SIZE))
    return HttpSrv_SendStatusAndClose(c, ST_BAD_REQUEST), 0;
  if (multipart) {
    // An upload writes into the terminal: refused before any file is made.
    if (int why = HttpSrv_ChangeAccess(c, 1)) return HttpSrv_AnswerForbidden(c, why), 0;
    HttpSrv_ResetMultipart(&c->multipart);
    if (!HttpSrv_ReceiveMultipart(c, &c->multipart, head, length)) return HttpSrv_SendStatusAndClose(c, ST_BAD_REQUEST), 0;
  }
  return 1;
}

void HttpSrv_SendPending(HttpConnection* c) {
  if (!c || c->state == HTTP_FREE || c->state == HTTP_DONE) return;
  // The socket takes what it has room for; the rest goes on a later round or poll.
  constexpr int chunk = 1 << 20;
  for (int round = 0; round < 20 && c->sock >= 0; ++round) {
    if (c->state == HTTP_HEAD_READY && !c->downloadActive && c->bodyPtr && c->bodyRemaining > 0 && c->headRemaining > 0) {
      // Head and body in one call: one segment for a short answer.
      const int body = c->bodyRemaining < chunk ? c->bodyRemaining : chunk;
      const int sent = SendPair(c, c->responseHead, c->headRemaining, c->bodyPtr, body);
      if (sent <= 0) return;
      const int ofHead = sent < c->headRemaining ? sent : c->headRemaining;
      c->responseHead += ofHead;
      c->headRemaining -= ofHead;
      if (c->headRemaining > 0) return;
      c->state = HTTP_SENDING;
      c->bodyPtr += sent - ofHead;
      c->bodyRemaining -= sent - ofHead;
      if (c->bodyRemaining > 0) {
        if (sent - ofHead < body) return;  // the socket is full
        continue;
      }
      c->state = HTTP_DONE;
      return;
    }
    if (c->state == HTTP_HEAD_READY) {
      int sent = HttpSrv_Send(c, c->responseHead, c->headRemaining);
      if (sent <= 0 && c->headRemaining > 0) return;
      c->responseHead += sent;
      c->headRemaining -= sent;
      if (c->headRemaining > 0) return;
      c->state = HTTP_SENDING;
      continue;
    }
    if (c->state != HTTP_SENDING) return;
    if (c->downloadActive && c->bodyRemaining <= 0) HttpSrv_SendNextFileChunk(c);
    int n = c->bodyRemaining < chunk ? c->bodyRemaining : chunk;
    if (n <= 0 || !c->bodyPtr) {
      c->state = HTTP_DONE;
      return;
    }
    int sent = HttpSrv_Send(c, reinterpret_cast<const char*>(c->bodyPtr), n);
    if (sent <= 0) return;
    c->bodyPtr += sent;
    c->bodyRemaining -= sent;
    if (c->bodyRemaining > 0) {
      if (sent < n) return;  // the socket is full: the rest goes on a later poll
      continue;
    }
    if (!c->downloadActive) c->state = HTTP_DONE;
    return;
  }
}

int HttpSrv_Send(HttpConnection* c, const char* data, int length) {
  if (!c || c->sock < 0) return -1;
  int total = 0;
  while (total < length) {
    int n = WSock_Send(c->sock, data + total, length - total);
    if (n < 0) {
      if (SocketFailed(c, "send")) return -1;
      break;
    }
    if (n == 0) break;
    total += n;
  }
  return total;
}

int HttpSrv_SendStatusAndClose(HttpConnection* c, int statusIndex) {
  if (statusIndex < 0 || statusIndex >= kStatusCount) statusIndex = ST_SERVER_ERROR;
  char* out = c->scratch;
  HttpSrv_AppendFormatted(&out, c->scratch + sizeof c->scratch, "<body><h1>%s</h1></body>", kStatusTexts[statusIndex]);
  int length = int(out - c->scratch);
  HttpSrv_SetResponse(c, HttpSrv_BuildStatusLine(statusIndex, kCloseLine, HTTP_CT_HTML_LATIN1, length),
                      reinterpret_cast<const uint8_t*>(c->scratch), length);
  return 1;
}

void HttpSrv_CloseConnection(HttpConnection* c) {
  if (!c) return;
  HttpSrv_CancelPasswordCheck(c);
  HttpSrv_AbandonUploadFile(c);
  if (c->downloadActive) HttpSrv_EndDownload(c);
  c->bodyRemaining = 0;
  if (c->sock >= 0) {
    WSock_ShutdownSend(c->sock);
    Linger(c->sock);
    c->sock = -1;
  }
  if (c->responseBuffer) HttpSrv_FreeResponseBuffer(c->responseBuffer);
  c->responseBuffer = nullptr;
  c->responseBufferSize = 0;
}

// ---- response area ----

uint8_t* HttpSrv_AllocResponseBuffer(uint32_t size) {
  if (!g_areaStart || g_blockCount == 0) return nullptr;
  bool used[32] = {};
  int freeSlot = -1;
  for (int i = 0; i < HTTP_CONNECTION_COUNT; ++i) {
    Reservation& r = g_slots[i];
    if (!InsideArea(r.address, r.size)) {
      r = {};
      if (freeSlot < 0) freeSlot = i;
      continue;
    }
    uint32_t first = uint32_t(r.address - g_areaStart) / g_blockSize;
    uint32_t last = uint32_t(r.address - g_areaStart + r.size - 1) / g_blockSize;
    for (uint32_t b = first; b <= last && b < 32; ++b) used[b] = true;
  }
  if (freeSlot < 0 || size == 0) return nullptr;
  uint32_t need = (size + g_blockSize - 1) / g_blockSize;
  if (need >= 32) return nullptr;
  for (int first = 0; first + int(need) <= g_blockCount; ++first) {
    bool free = true;
    for (uint32_t b = 0; b < need && free; ++b) free = !used[first + int(b)];
    if (!free) continue;
    g_slots[freeSlot] = {g_areaStart + uint32_t(first) * g_blockSize, need * g_blockSize};
    return g_slots[freeSlot].address;
  }
  return nullptr;
}

uint32_t HttpSrv_ResponseBufferSize(const uint8_t* address) {
  for (const Reservation& r : g_slots)
    if (r.address == address && InsideArea(r.address, r.size)) return r.size;
  return 0;
}

void HttpSrv_FreeResponseBuffer(const uint8_t* address) {
  if (!address) return;
  for (Reservation& r : g_slots)
    if (r.address == address) r = {};
}

int HttpSrv_FreshResponseBuffer(HttpConnection* c, uint32_t size) {
  if (!c) return 0;
  if (c->responseBuffer && uint32_t(c->responseBufferSize) >= size) return 1;
  // The old one goes first, so that its blocks can be part of the new one.
  if (c->responseBuffer) HttpSrv_FreeResponseBuffer(c->responseBuffer);
  c->responseBuffer = nullptr;
  c->responseBufferSize = 0;
  return HttpSrv_EnsureResponseBuffer(c, size);
}

int HttpSrv_EnsureResponseBuffer(HttpConnection* c, uint32_t size) {
  if (!c) return 0;
  if (c->responseBuffer && uint32_t(c->responseBufferSize) >= size) return 1;
  uint8_t* fresh = HttpSrv_AllocResponseBuffer(size);
  if (!fresh) return 0;
  if (c->responseBuffer) {
    std::memcpy(fresh, c->responseBuffer, size_t(c->responseBufferSize));
    HttpSrv_FreeResponseBuffer(c->responseBuffer);
  }
  c->responseBuffer = fresh;
  c->responseBufferSize = int32_t(HttpSrv_ResponseBufferSize(fresh));
  return 1;
}

// ---- response heads ----

const char* HttpSrv_StatusText(int statusIndex) {
  return kStatusTexts[statusIndex >= 0 && statusIndex < kStatusCount ? statusIndex : ST_SERVER_ERROR];
}

char* HttpSrv_NextScratchBuffer() {
  g_scratchIndex = (g_scratchIndex + 1) % 8;
  g_scratch[g_scratchIndex][0] = 0;
  return g_scratch[g_scratchIndex];
}

const char* HttpSrv_HeadWithLine(const char* head, const char* line) {
  const size_t n = std::strlen(head), m = std::strlen(line);
  if (n < 2 || n + m >= sizeof g_scratch[0] - 1) return head;
  char* text = HttpSrv_NextScratchBuffer();
  std::memcpy(text, head, n - 2);  // without the CR LF that ends the head
  std::memcpy(text + n - 2, line, m);
  std::memcpy(text + n - 2 + m, "\r\n", 3);
  return text;
}

const char* HttpSrv_BuildStatusLine(int statusIndex, const char* extraLines, uint32_t contentType, int length) {
  char* text = HttpSrv_NextScratchBuffer();
  char* out = text;
  const char* end = text + sizeof g_scratch[0];
  HttpSrv_AppendFormatted(&out, end, "HTTP/1.1 %s\r\n", HttpSrv_StatusText(statusIndex));
  HttpSrv_AppendString(&out, end, extraLines);
  if (contentType) HttpSrv_AppendContentType(&out, end, contentType);
  if (length > 0 || contentType) HttpSrv_AppendContentLength(&out, end, length);
  HttpSrv_AppendCRLF(&out, end);
  return text;
}

uint32_t HttpSrv_MimeTypeOfFileName(const char* name) {
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  if (!dot) return 0;
  for (const Extension& e : kExtensions)
    if (CompareNoCase(dot + 1, e.text) == 0) return e.type;
  return 0;
}

void HttpSrv_SetResponse(HttpConnection* c, const char* head, const uint8_t* body, int32_t bodyLength) {
  c->responseHead = head;
  c->bodyPtr = body;
  c->bodyRemaining = body ? bodyLength : 0;
  BeginResponse(c);
}

HttpServer* HttpSrv_Server() { return &g_holder.record; }

void HttpSrv_InjectClientAddress(uint32_t address) { g_injectedClient = address; }

void HttpSrv_ResetModule() {
  HttpSrv_ClearState();
  InitArea(nullptr, 0);
  HttpSrv_Port = 80;
  HttpSrv_PeriodicUpdate = 0;
  g_scratchIndex = 0;
  g_injectedClient = 0;
  g_polling = 0;
}
