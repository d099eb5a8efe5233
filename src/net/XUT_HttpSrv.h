// The simulated terminal's web server: the listening socket, a pool of
// connections whose request is still arriving, four connection slots that
// serve complete requests, request heads, dispatch by method, responses sent in
// pieces, and the block allocator of large response buffers in one fixed
// memory area.
//
// HttpSrv_Poll runs from the terminal's background poll, so also inside its
// wait loops. Sockets are non-blocking and nothing waits: what a socket does
// not take now goes out on a later poll. The only other thread computes the
// login's password hashes (net/XUT_HttpSrv_hash.h).
#pragma once
#include <cstdint>

#include "devices/file_system.h"
#include "net/XUT_HttpSrv_forms.h"
#include "net/XUT_HttpSrv_text.h"
#include "platform/wsock.h"

constexpr int HTTP_CONNECTION_COUNT = 4;
constexpr int HTTP_HEAD_SIZE = 2048;
constexpr int HTTP_UPLOAD_ENTRIES = 20;
// Connections whose request is still arriving; at most HTTP_HEADS_PER_ADDRESS
// of them from one client address.
constexpr int HTTP_HEAD_POOL = 96;
constexpr int HTTP_HEADS_PER_ADDRESS = 8;
constexpr int HTTP_LINGER_SLOTS = 8;
// Most entries of HttpSrv_WatchList: the listening socket, the slots, the
// lingering sockets, the head pool and the wake-up socket of password checks.
constexpr int HTTP_WATCH_MOST = 1 + HTTP_CONNECTION_COUNT + HTTP_LINGER_SLOTS + HTTP_HEAD_POOL + 1;
static_assert(HTTP_WATCH_MOST <= WSOCK_POLL_MOST, "one poll call watches every socket");

// Connection states.
enum : uint8_t {
  HTTP_FREE = 0,        // free, or finished
  HTTP_RECEIVING = 1,   // request head (or a form behind it) arriving
  HTTP_PARSING = 2,     // head being parsed and answered
  HTTP_UPLOADING = 3,   // upload content arriving
  HTTP_CHECKING = 4,    // a posted password being checked; answered after it
  HTTP_HEAD_READY = 5,  // response head to send
  HTTP_SENDING = 6,     // body being sent
  HTTP_DONE = 9,        // response done; the poll ends the connection
};

// Indexes of status texts (HttpSrv_StatusText, HttpSrv_SendStatusAndClose).
enum : int { HTTP_STATUS_SERVER_ERROR = 11, HTTP_STATUS_UNAVAILABLE = 14, HTTP_STATUS_INSUFFICIENT_STORAGE = 16 };

// Methods of the method table.
enum : int32_t { HTTP_GET = 0, HTTP_POST = 1, HTTP_PUT = 2, HTTP_DELETE = 4, HTTP_OPTIONS = 5 };

struct HttpServer;

struct HttpConnection {
  char path[512];     // decoded request path without the query
  char queries[256];  // "key=value" pairs, each zero-terminated, ended by an empty one
  int32_t queryPairs;
  int32_t method;
  const char* responseHead;  // head text still to send in state 5
  int32_t bodyRemaining;
  const uint8_t* bodyPtr;
  HttpServer* server;
  uint8_t state;
  int32_t downloadActive;
  int32_t downloadSize;
  char enteredPassword[16];
  uint32_t clientAddress;  // first byte lowest
  int32_t loggedIn;
  char errorText[84];
  int32_t contentComplete;
  int32_t formPosted;
  char uploadNames[HTTP_UPLOAD_ENTRIES][512];
  int32_t uploadSizes[HTTP_UPLOAD_ENTRIES];
  int32_t uploadCount;
  int32_t uploadNameValid;
  int32_t uploadFileOpen;
  int32_t uploadTotal;
  int32_t uploadNoRoom;  // the current part's file did not fit the RAM disk
  char head[HTTP_HEAD_SIZE + 1];  // the request as received so far, zero-terminated
  int32_t headLength;
  const char* content;  // first byte behind CR LF CR LF, or null
  uint32_t contentType;
  int32_t contentLength;
  int32_t pageVariant;  // 0 desktop, 1 mobile
  char scratch[512];    // body of short answers
  uint8_t* responseBuffer;
  int32_t responseBufferSize;
  MultipartState multipart;
  FileHandle file;
  uint32_t acceptTime;  // low 32 bits of the 40 kHz tick count
  int32_t sock;
  int32_t headParsed;     // the head is parsed; a form behind it is still arriving
  int32_t headRemaining;  // bytes of responseHead not sent yet
  char host[80];          // Host header
  char origin[80];        // host named by the Origin header, else by the Referer
  int32_t ownPage;        // the request carries the header of the server's own pages
  char sessionCookie[40];  // the session cookie the request carries
  int32_t cookieAction;   // 1 the answer sets the session cookie, 2 it clears it
  uint32_t passwordCheck;  // ticket of the running password check, 0 none
  int32_t formOffset;      // where the form goes on after that check
};

struct HttpServer {
  HttpConnection connections[HTTP_CONNECTION_COUNT];
  uint32_t ownAddress;  // first byte lowest
  int32_t listenSocket;
  int32_t bindFailed;
  int32_t infoCount;  // informational messages logged; they stop at 20
  int32_t lastError;  // last Windows Sockets code logged
};

// The listening port (set by the web settings; a change takes effect with the
// next start of the server) and the server-wide periodic-update flag.
extern uint16_t HttpSrv_Port;
extern int32_t HttpSrv_PeriodicUpdate;

// ---- server ----
// Closes every socket and clears the record. Returns it while the web server's
// switch (EmulateHttpServer) is on, else null.
HttpServer* HttpSrv_ClearState();
// Response area, connections, login and remote-control state, the own address,
// then the listening socket unless one is open or a bind failed before.
// 1 when the server listens.
int HttpSrv_Init(HttpServer* server, uint8_t* area, uint32_t areaSize);
// One service round. Only sockets that have something are touched, so a poll
// with nothing to do is one system call. A poll started from inside a poll
// (a page that lets the window system run) returns at once.
void HttpSrv_Poll();
// The server's sockets and what each waits for (WSOCK_READABLE or
// WSOCK_WRITABLE), at most max entries (HTTP_WATCH_MOST hold all); their
// number. A caller that sleeps until one of them is ready and then polls
// serves every request as it comes.
int HttpSrv_WatchList(WSockPollEntry* out, int max);
// Called after every poll, start and clear of the server, when the watch list
// may have changed (the tool's socket watch follows it); null: none.
void HttpSrv_SetSocketsHook(void (*hook)());
// The port the listening socket is bound to, 0 when none.
uint16_t HttpSrv_ListeningPort();
void HttpSrv_LogError(HttpServer* server, const char* call, int wsaError);
const char* HttpSrv_WinsockErrorText(int code);

// ---- connections ----
// Connections in the head pool: all of them, or (unfinished) those whose
// request is not complete yet.
int HttpSrv_PendingHeads(int unfinished);
// A slot for a complete request: a free one, else one taken more than 2 s ago
// (unless a password is checked in it), else one whose answer is done; the
// connection in it is ended. Null when none.
HttpConnection* HttpSrv_GetFreeConnection(HttpServer* server);
void HttpSrv_HandleRequest(HttpConnection* connection, const char* data, int length);
int HttpSrv_ParseRequestHead(HttpConnection* connection, const char* head, int length);
void HttpSrv_SendPending(HttpConnection* connection);
// Bytes the socket took now (0 when it takes none), or -1 when it failed and was closed.
int HttpSrv_Send(HttpConnection* connection, const char* data, int length);
// "<body><h1>status</h1></body>" under its status line, then the end of the connection.
int HttpSrv_SendStatusAndClose(HttpConnection* connection, int statusIndex);
void HttpSrv_CloseConnection(HttpConnection* connection);

// ---- response area ----
uint8_t* HttpSrv_AllocResponseBuffer(uint32_t size);
uint32_t HttpSrv_ResponseBufferSize(const uint8_t* address);
void HttpSrv_FreeResponseBuffer(const uint8_t* address);
// A buffer of at least size bytes for the connection; the old contents are
// kept. 1 on success, 0 when the area has no room (the old buffer stays).
int HttpSrv_EnsureResponseBuffer(HttpConnection* connection, uint32_t size);
// The same for a response that is written anew: the old buffer is given back
// first. 0 when the area has no room (the connection then has no buffer).
int HttpSrv_FreshResponseBuffer(HttpConnection* connection, uint32_t size);

// ---- response heads ----
extern const char HttpSrv_PageHead[];
extern const char HttpSrv_IconHead[];
extern const char HttpSrv_PlainHead[];
extern const char HttpSrv_XmlHead[];
extern const char HttpSrv_JsonHead[];
const char* HttpSrv_StatusText(int statusIndex);
char* HttpSrv_NextScratchBuffer();
// The head with one more header line (ending in CR LF) before the blank line
// that ends it, in a scratch buffer; the head itself when that does not fit.
const char* HttpSrv_HeadWithLine(const char* head, const char* line);
const char* HttpSrv_BuildStatusLine(int statusIndex, const char* extraLines, uint32_t contentType, int length);
uint32_t HttpSrv_MimeTypeOfFileName(const char* name);
// Sets the response of a connection: head, body, state 5.
void HttpSrv_SetResponse(HttpConnection* connection, const char* head, const uint8_t* body, int32_t bodyLength);

// The server record (tests), and back to the state at program start.
HttpServer* HttpSrv_Server();
void HttpSrv_ResetModule();
// Tests: accepted connections take this client address (first byte lowest)
// instead of the peer's; 0 gives the peer's again.
void HttpSrv_InjectClientAddress(uint32_t address);
