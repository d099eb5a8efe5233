// The web server's forms: the setting keywords with the value each shows in a
// page and the effect of a posted value, the login table with its sessions and
// the access rules of requests that act on the terminal, and the parser of
// multipart uploads into the RAM disk.
#pragma once
#include <cstdint>

#include "net/XUT_HttpSrv_text.h"

struct HttpConnection;

// Upload parser state, one per connection.
struct MultipartState {
  uint8_t state;  // 0 off, 1 request header lines, 2 part data, 3 part header lines
  char window[1024 + 3];
  int32_t windowFill;
  char boundary[84];  // CR LF, "--" and the boundary text
  int32_t boundaryLength;
  uint32_t requestContentType;
  uint32_t partContentType;
  uint8_t partDisposition;  // 1 form-data, 2 attachment
  int32_t contentLength;
  int64_t received;   // bytes handed to the parser
  int64_t bodyStart;  // where the content began in that count, -1 before
};

// ---- setting keywords ----
enum : uint32_t {
  CFG_TOP_MENU = 1,
  CFG_PASSWORD1 = 2,
  CFG_PASSWORD2 = 3,
  CFG_PASSWORD1_BGC = 4,
  CFG_LOGIN_BOX = 6,
  CFG_LOGIN = 7,
  CFG_ERROR_MESSAGE = 8,
  CFG_SETUP = 9,
  CFG_TRACE = 10,
  CFG_UPLOADED_FILES = 11,
  CFG_PERIODIC_UPDATE = 12,
  CFG_LCD_BRIGHTNESS = 14,
  CFG_LOW_BRIGHTNESS = 15,
  CFG_BOOTUP_DISPLAY = 16,
  CFG_VISIBLE_GESTURES = 17,
  CFG_CLICK_VOL = 18,
  CFG_SPKR_VOL = 19,
  CFG_WARN_VOL = 20,
  CFG_MIC_GAIN = 21,
  CFG_RTC_DATE = 22,
  CFG_RTC_TIME = 23,
  CFG_MAC_ADDR = 24,
  CFG_HOSTNAME = 25,
  CFG_IP_ADDR = 26,
  CFG_DHCP_ENABLE = 27,
  CFG_IP_SUBNET = 28,
  CFG_IP_GATEWAY = 29,
  CFG_LOCAL_HTTP_PORT = 30,
  CFG_LOCAL_TELNET_PORT = 31,
  CFG_LOCAL_FTP_PORT = 32,
  CFG_CAN_VIA_UDP_OPT = 33,
  CFG_CVUDP_REMOTE_IP = 34,
  CFG_CVUDP_LOCAL_PORT = 35,
  CFG_CVUDP_REMOTE_PORT = 36,
  CFG_FR_UDP_OPTIONS = 37,
  CFG_FR_UDP_REMOTE_IP = 38,
  CFG_FR_UDP_LOCAL_PORT = 39,
  CFG_FR_UDP_REMOTE_PORT = 40,
  CFG_CAN1_BAUD = 41,
  CFG_CAN2_BAUD = 42,
  CFG_CAN1_NODE_ID = 43,
  CFG_TRC_CAN1 = 45,
  CFG_TRC_CAN2 = 46,
  CFG_TRC_STOPF = 47,
};
extern const HttpKeyword HttpSrv_SettingTable[];

// Applies one posted value (cursor at the value, behind "="); returns the code.
// password1 is a login attempt: after each wrong password the address waits
// (1 s, doubling up to 30 s) before its next attempt is checked, and the
// server checks at most two passwords a second, one at a time; attempts in a
// wait only get
// the error text that says how long. A checked attempt leaves the connection's
// passwordCheck set while the hash runs off the terminal's thread.
int HttpSrv_SetConfigValueFromString(HttpConnection* connection, int code, const char** cursor);
// 0 while the connection's password check runs; else 1, with its result taken
// (logged in, or the wrong-password answer) when there was one.
int HttpSrv_FinishPasswordCheck(HttpConnection* connection);
// Drops the connection's running check (its request ended).
void HttpSrv_CancelPasswordCheck(HttpConnection* connection);
// Reads a setting keyword at the cursor and appends its value text; returns the
// code (0 for an unknown keyword, which writes "not found:" and is not consumed).
int HttpSrv_AppendLoginBox(HttpConnection* connection, const char** cursor, char** out, const char* end);
// The form content of a POST (text/plain lines or url-encoded pairs) applied
// as settings; the keys a client that is not logged in may post are password1
// and periodic_update. A password check stops it behind the password; called
// again once the check is finished, it goes on there.
void HttpSrv_ParseFormContent(HttpConnection* connection);
// The connection's first error of the request (later ones are dropped).
void HttpSrv_SetErrorText(HttpConnection* connection, const char* text);

// ---- login table and sessions ----
// Access level of a client address: 1 logged in, -1 last login failed, 0 otherwise.
int HttpSrv_GetClientLevel(uint32_t address);
// 1 when stored: in the entry of that address, else in the first free one,
// else in the entry not logged in that was set longest ago; 0 when all four
// are logged in.
int HttpSrv_SetClientLevel(uint32_t address, int level);
// Empties the login table and forgets the addresses' wrong passwords.
void HttpSrv_ClearLoginTable();
// 1 when the request comes from a logged-in address and carries that login's session cookie.
int HttpSrv_SessionLoggedIn(const HttpConnection* connection);
// The Set-Cookie line a login or logout answer carries, "" when none.
const char* HttpSrv_SessionCookieLine(const HttpConnection* connection);
// The connection's page level for the login box: 1, -1 or 0.
int HttpSrv_LoginLevel(const HttpConnection* connection);

// ---- access to requests that act on the terminal ----
enum : int {
  HTTP_ACCESS_OK = 0,
  HTTP_ACCESS_CROSS_SITE = 1,     // Origin or Referer names another host
  HTTP_ACCESS_LOGIN_NEEDED = 2,   // a password is set and the client is not logged in
  HTTP_ACCESS_NO_PASSWORD = 3,    // no password is set and the client is not on this machine
  HTTP_ACCESS_FOREIGN_HOST = 4,   // Host does not name this machine (a rebound name)
  HTTP_ACCESS_NOT_OWN_PAGE = 5,   // neither Origin, Referer nor the pages' own header
};
// 1 when the Origin (or, without one, the Referer) names another host than Host.
int HttpSrv_IsCrossSite(const HttpConnection* connection);
// 1 when Host (its port aside) names this machine: localhost, an address
// literal or the PC's host name (also with ".local"). A name that a foreign
// DNS server could point here is none of them.
int HttpSrv_HostIsLocal(const char* host);
// Remote control, upload and the script inspector: Host must name this
// machine; with a password set the client must be logged in, without one only
// this machine may use them.
int HttpSrv_ControlAccess(const HttpConnection* connection);
// A request that changes something: refused across sites; with control set
// also as ControlAccess, and unless it carries a same-host Origin or Referer
// or the header "X-Xut-Page" that the scripts of the server's own pages send
// (a page of another site cannot send it without a preflight request, which
// this server does not grant).
int HttpSrv_ChangeAccess(const HttpConnection* connection, int control);
// Answers 403 with a page that says why; the connection ends after it.
void HttpSrv_AnswerForbidden(HttpConnection* connection, int reason);

// ---- upload ----
// All zero, state 1.
void HttpSrv_ResetMultipart(MultipartState* state);
// Drops n processed bytes from the front of the window.
void HttpSrv_ConsumeMultipart(MultipartState* state, int n);
// Position of the boundary marker in the window, -1 when none is there or known.
int HttpSrv_FindBoundary(const MultipartState* state);
// Takes upload bytes; 0 when the state was off or the body is malformed (the
// request is then answered 400 and no file stays open), else 1.
int HttpSrv_ReceiveMultipart(HttpConnection* connection, MultipartState* state, const char* data, int length);
// A file that finds no room, or overruns the room it got, is not stored: it
// stays in the upload list with the size -1 (HttpSrv_UploadsNotStored). A file
// of the same name stays until the upload's part is complete (closed), and
// stays for good when the part is not stored or abandoned.
int HttpSrv_OpenUploadFile(HttpConnection* connection, const char* name, int expectedSize);
void HttpSrv_WriteUploadData(HttpConnection* connection, const char* data, int length);
void HttpSrv_CloseUploadFile(HttpConnection* connection);
// A part that ends before its boundary (malformed body, dropped connection):
// what was written of it is removed.
void HttpSrv_AbandonUploadFile(HttpConnection* connection);
void HttpSrv_CompactUploadList(HttpConnection* connection);
// Files of the upload list that did not fit the RAM disk (size -1; not stored).
int HttpSrv_UploadsNotStored(const HttpConnection* connection);
// The 8.3 short name of an uploaded file's name, in place.
void HttpSrv_MakeShortFileName(char* name);
