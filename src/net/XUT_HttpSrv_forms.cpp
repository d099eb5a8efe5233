/*
 * Turns what a browser posts into settings, logins and files on the RAM disk, and decides which
 * requests may change anything. A form is cut into entries, each looked up in the keyword table
 * and applied; the same table serves the value texts that pages show. A posted password interrupts
 * the form: its hash runs on a worker, HttpSrv_FinishPasswordCheck takes the result, and parsing
 * can then go on at formOffset. Logins are kept per client address with a random session id, which
 * a request must bring back as its cookie. Uploads run through a sliding window that a state
 * machine reads as head lines or as file data.
 */
#include "net/XUT_HttpSrv_forms.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstring>

#include "devices/flash_drive.h"
#include "devices/storage.h"
#include "display/disp_boxes.h"
#include "model/appl_data.h"
#include "base/common_path.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "net/XUT_HttpSrv.h"
#include "net/XUT_HttpSrv_hash.h"
#include "net/XUT_HttpSrv_pages.h"
#include "base/web_passwords.h"
#include "platform/clock.h"
#include "platform/wsock.h"
#include "model/appl_loop_state.h"
#include "model/appl_run_state.h"
#include "base/trace.h"

// Longer keywords stand before the ones they start with (password1_bgc before password1, login_box
// before login), the order a lookup by first matching beginning needs; keep it when adding
// entries. No entry may have code 0: callers read 0 as an unknown keyword, and the null entry ends
// the table.
const HttpKeyword HttpSrv_SettingTable[] = {
    {"top_menu", CFG_TOP_MENU},
    {"password1_bgc", CFG_PASSWORD1_BGC},
    {"password1", CFG_PASSWORD1},
    {"password2", CFG_PASSWORD2},
    {"login_box", CFG_LOGIN_BOX},
    {"login", CFG_LOGIN},
    {"error_message", CFG_ERROR_MESSAGE},
    {"lcd_brightness", CFG_LCD_BRIGHTNESS},
    {"low_brightness", CFG_LOW_BRIGHTNESS},
    {"bootup_display", CFG_BOOTUP_DISPLAY},
    {"visible_gestures", CFG_VISIBLE_GESTURES},
    {"click_vol", CFG_CLICK_VOL},
    {"spkr_vol", CFG_SPKR_VOL},
    {"warn_vol", CFG_WARN_VOL},
    {"mic_gain", CFG_MIC_GAIN},
    {"rtc_date", CFG_RTC_DATE},
    {"rtc_time", CFG_RTC_TIME},
    {"mac_addr", CFG_MAC_ADDR},
    {"hostname", CFG_HOSTNAME},
    {"dhcp_enable", CFG_DHCP_ENABLE},
    {"ip_addr", CFG_IP_ADDR},
    {"ip_subnet", CFG_IP_SUBNET},
    {"ip_gateway", CFG_IP_GATEWAY},
    {"local_http_port", CFG_LOCAL_HTTP_PORT},
    {"local_telnet_port", CFG_LOCAL_TELNET_PORT},
    {"local_ftp_port", CFG_LOCAL_FTP_PORT},
    {"can_via_udp_opt", CFG_CAN_VIA_UDP_OPT},
    {"cvudp_remote_ip", CFG_CVUDP_REMOTE_IP},
    {"cvudp_local_port", CFG_CVUDP_LOCAL_PORT},
    {"cvudp_remote_port", CFG_CVUDP_REMOTE_PORT},
    {"fr_udp_options", CFG_FR_UDP_OPTIONS},
    {"fr_udp_remote_ip", CFG_FR_UDP_REMOTE_IP},
    {"fr_udp_local_port", CFG_FR_UDP_LOCAL_PORT},
    {"fr_udp_remote_port", CFG_FR_UDP_REMOTE_PORT},
    {"can1_baud", CFG_CAN1_BAUD},
    {"can2_baud", CFG_CAN2_BAUD},
    {"can1_node_id", CFG_CAN1_NODE_ID},
    {"setup", CFG_SETUP},
    {"trace", CFG_TRACE},
    {"uploaded_files", CFG_UPLOADED_FILES},
    {"periodic_update", CFG_PERIODIC_UPDATE},
    {"trcCAN1", CFG_TRC_CAN1},
    {"trcCAN2", CFG_TRC_CAN2},
    {"trcStopF", CFG_TRC_STOPF},
    {"capEth0", 48},
    {"capCAN1", 49},
    {"capCAN2", 50},
    {"capAnyID", 51},
    {"capStOnB", 52},
    {"capStopF", 53},
    {"capStopE", 54},
    {nullptr, 0},
};

namespace {

// While four addresses are logged in, a fifth gets no entry: HttpSrv_SetClientLevel then returns
// 0.
constexpr int kLogins = 4;
// Each byte becomes two hex digits, so an id has 32 characters; the sessionCookie field of the
// connection must hold those and a zero.
constexpr int kSessionBytes = 16;
constexpr int kSessionText = 2 * kSessionBytes;
// HttpSrv_SessionCookieLine spells this name out again in the line that deletes the cookie; change
// both together, or a logout leaves the cookie in the browser.
constexpr char kCookieName[] = "xutsid";

// One client address and what is known of its login. The level is 1 after a right password, -1
// after a wrong one and 0 after a logout; a session id is kept with level 1 alone.
struct LoginEntry {
  uint32_t address;  // 0 free
  int32_t level;
  char session[kSessionText + 1];  // the login's session id, "" when none
  uint32_t stamp;                  // when the level was last set, as a running count
};
LoginEntry g_logins[kLogins];
uint32_t g_loginStamp = 0;

LoginEntry* FindLogin(uint32_t address) {
  // Address 0 marks a free entry, so looking it up would find an empty place rather than a client.
  if (!address) return nullptr;
  for (LoginEntry& e : g_logins)
    if (e.address == address) return &e;
  return nullptr;
}

// After each wrong password an address waits before its next try is checked:
// 1 s, doubling with every further failure up to 30 s; a login ends the count.
// Tries during the wait are answered without running the password hash.
constexpr int kThrottles = 16;
constexpr uint64_t kFirstWaitMs = 1000, kLongestWaitMs = 30000;

// The count of wrong passwords of one address and the wait that follows from it. It is kept apart
// from the login table, so giving up a login entry does not shorten a wait.
struct LoginThrottle {
  uint32_t address;  // 0 free
  int32_t failures;
  uint64_t until;        // milliseconds of the clock before which tries wait
  uint64_t lastFailure;  // milliseconds of the clock at the last wrong password
};
LoginThrottle g_throttles[kThrottles];

// However many addresses try, the whole server starts at most this many
// password hashes in any second, one at a time; further tries get the wait
// answer unhashed.
constexpr int kChecksPerSecond = 2;
// The flag tells a place not yet used from a start at clock value 0, which would otherwise make
// the first second after program start wait.
struct CheckStart {
  bool used;
  uint64_t at;  // milliseconds of the clock
};
CheckStart g_checkStarts[kChecksPerSecond];  // a ring, the oldest at g_nextCheck
int g_nextCheck = 0;

uint64_t NowMs() { return Clock_Micros() / 1000; }

// Milliseconds until the server may start another check, 0 at once.
uint64_t CheckWait() {
  // With two places in the ring, the oldest start decides: once it is a second old, at most one
  // start lies within the last second. Starts at 5000 and 5400 make a try at 5600 wait 5000 + 1000
  // - 5600 = 400 ms.
  const CheckStart& oldest = g_checkStarts[g_nextCheck];
  const uint64_t now = NowMs();
  return oldest.used && now < oldest.at + 1000 ? oldest.at + 1000 - now : 0;
}

// Overwrites the oldest start and moves on to the next oldest. It is called after a worker has
// really taken the password, so refused tries use up no place.
void NoteCheckStarted() {
  g_checkStarts[g_nextCheck] = {true, NowMs()};
  g_nextCheck = (g_nextCheck + 1) % kChecksPerSecond;
}

LoginThrottle* FindThrottle(uint32_t address) {
  for (LoginThrottle& t : g_throttles)
    if (t.address && t.address == address) return &t;
  return nullptr;
}

// Milliseconds the address still waits, 0 when its next try is checked.
uint64_t LoginWait(uint32_t address) {
  // An address without an entry has no failures and does not wait.
  const LoginThrottle* t = FindThrottle(address);
  const uint64_t now = NowMs();
  return t && t->until > now ? t->until - now : 0;
}

void NoteWrongPassword(uint32_t address) {
  LoginThrottle* t = FindThrottle(address);
  if (!t) {
    // A full table gives up the entry with the oldest wrong password.
    t = &g_throttles[0];
    // A free place ends the search at once; without one, the loop ends with the smallest
    // lastFailure of the table.
    for (LoginThrottle& f : g_throttles) {
      if (!f.address) {
        t = &f;
        break;
      }
      if (f.lastFailure < t->lastFailure) t = &f;
    }
    *t = LoginThrottle{address, 0, 0, 0};
  }
  // The cap keeps the shift below at 15 or less. The waits run 1, 2, 4, 8 and 16 s; the sixth
  // failure would give 32 s and is cut to 30 s.
  if (t->failures < 16) ++t->failures;
  const uint64_t wait = kFirstWaitMs << (t->failures - 1);
  t->lastFailure = NowMs();
  t->until = t->lastFailure + (wait < kLongestWaitMs ? wait : kLongestWaitMs);
}

void ForgetWrongPasswords(uint32_t address) {
  // Clearing the whole entry also sets its address to 0, which frees the place.
  if (LoginThrottle* t = FindThrottle(address)) *t = LoginThrottle{};
}

void NewSession(LoginEntry* e) {
  static const char digits[] = "0123456789abcdef";
  unsigned char bytes[kSessionBytes];
  // The id must not be guessable, so it comes from the library's random generator; when that fails
  // there is no fallback. The empty id left here is refused by HttpSrv_SessionLoggedIn.
  if (RAND_bytes(bytes, kSessionBytes) != 1) {
    e->session[0] = 0;  // no session, so nobody is logged in by it
    return;
  }
  // High half first: byte 0xA7 becomes "a7".
  for (int i = 0; i < kSessionBytes; ++i) {
    e->session[2 * i] = digits[bytes[i] >> 4];
    e->session[2 * i + 1] = digits[bytes[i] & 15];
  }
  e->session[kSessionText] = 0;
  OPENSSL_cleanse(bytes, sizeof bytes);
}

// Holds lock 10 for the life of a scope, early returns included. Scopes nest:
// HttpSrv_ParseFormContent holds it while a Delete entry reaches DeleteVolumeContents, which takes
// it again, so the code relies on one thread being able to enter the lock twice.
struct FileLock {
  FileLock() { SYS_EnterLock(10); }
  ~FileLock() { SYS_LeaveLock(10); }
};

// An empty field (blanks at most).
bool Blank(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return *p == 0;
}

// A signed decimal number at the value (an empty field reads as 0); false
// for any other text.
bool ReadNumber(const char** cursor, int32_t* value) {
  // The cursor stays where it is for an empty field.
  if (Blank(*cursor)) {
    *value = 0;
    return true;
  }
  const char* p = *cursor;
  while (*p == ' ' || *p == '\t') ++p;
  // One digit must follow the blanks and the sign, so "-5" is a number while "-" and "abc" are
  // not. What stands behind the digits is left to the caller, with the cursor on it.
  if (*p == '+' || *p == '-') ++p;
  if (*p < '0' || *p > '9') return false;
  *cursor += ParseDecimal(*cursor, value);
  return true;
}

// The date and time fields as the pages show them when nothing is set.
bool UnsetDateOrTime(const char* p) {
  return Blank(p) || std::strcmp(p, "0000-00-00") == 0 || std::strcmp(p, "00:00:00") == 0;
}

// An empty field counts as 0 here, so it passes wherever the range includes 0, as for the port
// numbers, and fails for a month or a day.
bool InRange(const char** cursor, int32_t low, int32_t high, int32_t* value) {
  return ReadNumber(cursor, value) && *value >= low && *value <= high;
}

// Up to three numbers, each in its range, every later one behind separator
// (year-month-day, hour:minute:second).
bool ValidFields(const char* p, char separator, const int32_t (&ranges)[3][2]) {
  int32_t v = 0;
  for (int i = 0; i < 3; ++i) {
    if (i) {
      // The text may end early: "2024-05" passes with two fields. "2024-13-01" fails in the second
      // round, because 13 lies outside 1 to 12.
      if (*p != separator) return true;
      ++p;
    }
    if (!InRange(&p, ranges[i][0], ranges[i][1], &v)) return false;
  }
  return true;
}
constexpr int32_t kDateRanges[3][2] = {{2012, 2524}, {1, 12}, {1, 31}};
constexpr int32_t kTimeRanges[3][2] = {{0, 23}, {0, 59}, {0, 59}};

// Changes one bit in a single atomic step, so a change of another bit made at the same moment is
// not lost.
void SetTraceBit(uint32_t bit, bool on) {
  if (on) Trace_EnableMask.fetch_or(bit);
  else Trace_EnableMask.fetch_and(~bit);
}

// The volume whose files a Delete in this request's page empties: the listed
// one for a files page, the RAM disk for the upload results; -1 for none.
int32_t VolumeOfRequest(const HttpConnection* c) {
  const char* path = c->path[0] == '/' ? c->path + 1 : c->path;
  if (std::strcmp(path, "filetrn.htm") == 0) return VOL_RAMDISK;
  if (std::strncmp(path, "files", 5) != 0) return -1;
  // What follows "files" and one optional separator names the volume: the path "/files/ramdisk"
  // leads to a lookup of "ramdisk".
  path += 5;
  if (*path == '/' || *path == '\\') ++path;
  const VolumeEntry* v = FILE_FindVolume(path);
  return v ? v->type : -1;
}

void DeleteVolumeContents(HttpConnection* c) {
  // An upload still open is given up before its volume is emptied, since its file would otherwise
  // be written on after its storage is gone. The result list is emptied too, so the page does not
  // list files that no longer exist.
  HttpSrv_AbandonUploadFile(c);
  c->uploadCount = 0;
  for (auto& name : c->uploadNames) name[0] = 0;
  FileLock lock;
  switch (VolumeOfRequest(c)) {
    case VOL_RAMDISK: FILE_FormatRamdisk(); break;
    case VOL_FONT_FLASH: STOR_ClearUserFonts(); break;
    default: break;  // other volumes keep their files
  }
}

void AnswerWait(HttpConnection* c, uint64_t waitMs) {
  char text[sizeof c->errorText];
  // Rounded up, so the page does not say 0 s while a wait still runs: 1 ms shows as 1 s, 1001 ms
  // as 2 s.
  std::snprintf(text, sizeof text, "Too many wrong passwords. Try again in %d s.", int((waitMs + 999) / 1000));
  HttpSrv_SetErrorText(c, text);
}

// The result of a password check: logged in, or the wrong-password answer.
void TakeCheckResult(HttpConnection* c, bool ok) {
  if (!ok) {
    NoteWrongPassword(c->clientAddress);
  } else if (HttpSrv_SetClientLevel(c->clientAddress, 1)) {
    ForgetWrongPasswords(c->clientAddress);
    // Not null: HttpSrv_SetClientLevel has just returned 1, so the address has an entry.
    LoginEntry* e = FindLogin(c->clientAddress);
    NewSession(e);
    // The browser has not seen the new id yet, so it is put in as if this request had carried it.
    // The test below then holds for the current answer too, and fails if no id could be made.
    StrCopyBounded(c->sessionCookie, e->session, sizeof c->sessionCookie);
    c->loggedIn = HttpSrv_SessionLoggedIn(c);
    // The answer has to carry the cookie, or the browser's next request would not be logged in.
    c->cookieAction = 1;
    return;
  }
  // Besides recording the failure for the login form, this ends a login the address had before,
  // because a level other than 1 wipes the session id.
  HttpSrv_SetClientLevel(c->clientAddress, -1);
  HttpSrv_SetErrorText(c, "Wrong password. Read The Friendly Manual.");
}

// A try is checked unless its address or the server waits; the hash runs on
// the worker, and the request is answered when HttpSrv_FinishPasswordCheck
// has its result.
void EnterPassword(HttpConnection* c, const char* value) {
  // A new try drops the login of this request until its result is in, so entries behind the
  // password are not applied on the strength of an earlier login.
  c->loggedIn = 0;
  if (const uint64_t wait = LoginWait(c->clientAddress)) return AnswerWait(c, wait);
  const size_t length = std::strlen(value);
  // A longer text is a wrong password, not one cut to its first characters;
  // without a password set no text is one.
  if (length == 0 || length > size_t(WEB_PWD_MAX_LENGTH) || !WebPwd_AnySet()) return TakeCheckResult(c, false);
  // Reached by tries that really need a hash; wrong ones recognised above cost none and are
  // counted as failures at once.
  if (const uint64_t wait = CheckWait()) return AnswerWait(c, wait);
  if (HttpHash_Busy()) return AnswerWait(c, 1000);
  StrCopyBounded(c->enteredPassword, value, sizeof c->enteredPassword);
  // A nonzero ticket is what stops HttpSrv_ParseFormContent behind this entry and lets
  // HttpSrv_FinishPasswordCheck find the result.
  c->passwordCheck = HttpHash_Start(c->enteredPassword, WebPwd_Hashes);
  OPENSSL_cleanse(c->enteredPassword, sizeof c->enteredPassword);
  if (!c->passwordCheck) return AnswerWait(c, 1000);  // no worker
  NoteCheckStarted();
}

// Compares beginnings, so a button's text may go on behind the word. HttpSrv_ParseFormContent
// passes on no setup entry without a login; the tests in here also cover direct calls of
// HttpSrv_SetConfigValueFromString.
void ApplySetup(HttpConnection* c, const char* value) {
  if (std::strncmp(value, "Reboot", 6) == 0) {
    if (c->loggedIn) ApplLoop.reboot_countdown = 99;
  } else if (std::strncmp(value, "Process", 7) == 0) {
    HttpSrv_CompactUploadList(c);
  } else if (std::strncmp(value, "Delete", 6) == 0) {
    if (c->loggedIn) DeleteVolumeContents(c);
  }
}

void AppendPaddedEscaped(char** out, const char* end, const char* text, int width) {
  HttpSrv_AppendHtmlEscaped(out, end, text);
  // The padding counts the characters of the plain text, not of its escapes, since the browser
  // shows an escape as one character. "A&B.TXT" has 7 and gets 9 blanks for a width of 16.
  for (int n = int(std::strlen(text)); n < width; ++n) HttpSrv_AppendChar(out, end, ' ');
}

void AppendCvUdpOptions(char** out, const char* end) {
  // Option values and stored bits are crossed: option 1 (Server) is mode 2, option 2 (Client) is
  // mode 1. The CFG_CAN_VIA_UDP_OPT case of HttpSrv_SetConfigValueFromString makes the same swap
  // on the way in, so change both together.
  const int mode = user_settings.cvudp_mode & 3;
  const char* sel = "selected=\"selected\"";
  HttpSrv_AppendFormatted(out, end, " <option value=\"0\" %s>Disabled</option>", mode == 0 ? sel : "");
  HttpSrv_AppendFormatted(out, end, "\r\n <option value=\"1\" %s>Server</option>", mode == 2 ? sel : "");
  HttpSrv_AppendFormatted(out, end, "\r\n <option value=\"2\" %s>Client</option>", mode == 1 ? sel : "");
}

void AppendLoginForm(HttpConnection* c, char** out, const char* end) {
  const int level = HttpSrv_LoginLevel(c);
  // With enctype text/plain the browser sends one name=value pair per line, which is why
  // HttpSrv_ParseFormContent splits such content at line ends instead of at "&".
  HttpSrv_AppendString(out, end,
                       level == 1 ? "<form name=\"Login\" method=\"POST\" enctype=\"text/plain\">\r\n"
                                  : "<form name=\"Login\" method=\"POST\" enctype=\"text/plain\" accept-charset=\"utf-8\">\r\n");
  HttpSrv_AppendInfoTableStart(out, end, level);
  HttpSrv_AppendString(out, end, "&nbsp; &nbsp; ");
  HttpSrv_AppendHtmlEscaped(out, end, GetSimulatedDeviceName());
  HttpSrv_AppendString(out, end, "\r\n</form>\r\n");
}

bool IsAllDigits(const char* p) {
  // Empty text is no number, so a host ending in a bare ":" is refused.
  if (!*p) return false;
  for (; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

// Four decimal numbers 0..255 with dots between them.
bool IsIpv4Literal(const char* p) {
  for (int part = 0; part < 4; ++part) {
    if (part && *p++ != '.') return false;
    int value = 0, digits = 0;
    for (; *p >= '0' && *p <= '9' && digits < 4; ++p, ++digits) value = value * 10 + (*p - '0');
    if (digits == 0 || digits > 3 || value > 255) return false;
  }
  return *p == 0;
}

// ---- multipart ----

constexpr int kWindow = 1024;
// The one file result answered with the no-room text; the part is then listed as not stored.
constexpr int32_t kDiskFull = -8;

// Offset of the pattern in the window at or behind from, or -1.
int FindInWindow(const MultipartState* m, const char* pattern, int from) {
  const char* p = HttpSrv_FindInSpan(m->window + from, m->window + m->windowFill, pattern);
  return p ? int(p - m->window) : -1;
}

int64_t RamdiskSize() {
  FlashDriveInfo info;
  // Without drive information the fixed geometry of the RAM disk is used, so the limit on
  // Content-Length holds in either case.
  if (!FLASH_GetDriveInfo(FLASH_RAMDISK, &info)) return int64_t(FLASH_RAMDISK_SECTORS) * FLASH_SECTOR_SIZE;
  return int64_t(info.sectorSize) * info.sectorCount;
}

// " boundary=" on a Content-Type line: the marker CR LF "--" text; false for
// a missing or over-long boundary.
bool TakeBoundary(MultipartState* m, const char* line) {
  const char* p = HttpSrv_FindString(line, "boundary=", int(std::strlen(line)), HTTP_FIND_NOCASE);
  if (!p) return false;
  p += 9;
  char text[81];
  int n = 0;
  const bool quoted = *p == '"';
  if (quoted) ++p;
  // A quoted boundary runs to its closing quote and may contain ";" and blanks; an unquoted one
  // ends at either.
  while (*p && *p != '\r' && *p != '\n' && (quoted ? *p != '"' : (*p != ';' && *p != ' '))) {
    // At most 79 characters are taken. With the four bytes put before them the marker is 83 bytes
    // long, plus a zero, and the boundary field must hold that.
    if (n >= 79) return false;
    text[n++] = *p++;
  }
  if (n == 0) return false;
  text[n] = 0;
  // The line end belongs to the marker, so it is not written to the file as data. "boundary=abc"
  // gives CR LF "--abc", 7 bytes.
  m->boundary[0] = '\r';
  m->boundary[1] = '\n';
  m->boundary[2] = m->boundary[3] = '-';
  std::memcpy(m->boundary + 4, text, size_t(n) + 1);
  m->boundaryLength = n + 4;
  return true;
}

bool UsableShortName(const char* name) {
  // The first test also catches an empty name. The cast keeps bytes from 128 up from counting as
  // negative and being refused.
  if (uint8_t(name[0]) <= ' ' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  if (std::strpbrk(name, "*?\"<>|")) return false;
  return IsConfinedName(name) == 1;
}

// " filename=" on a Content-Disposition line: the next upload entry's name.
void TakeFileName(HttpConnection* c, const char* line) {
  const char* p = HttpSrv_FindString(line, "filename=", int(std::strlen(line)), HTTP_FIND_NOCASE);
  // With the list full the name is passed over, so the part opens no file and its data is dropped.
  if (!p || c->uploadCount >= HTTP_UPLOAD_ENTRIES) return;
  p += 9;
  // The name goes straight into the next entry, which does not count as listed until DataStep
  // raises uploadCount at the end of the part.
  char* name = c->uploadNames[c->uploadCount];
  HttpSrv_ParseWord(&p, name, 511);
  // An unquoted name ends at ";" as well.
  if (char* semi = std::strchr(name, ';')) *semi = 0;
  HttpSrv_MakeShortFileName(name);
  c->uploadNameValid = UsableShortName(name);
  if (!c->uploadNameValid) name[0] = 0;
}

// Results of one step: wait for more bytes, go round again, or give up the whole upload.
enum { kNeedInput = 0, kProgress = 1, kFailed = -1 };

// Handles one line of the request head (state 1) or of a part's head (state 3). The text still
// begins with the CR LF that ended the line before it, and ends at a zero that HeadStep put in
// place of the next CR.
int HeaderLine(HttpConnection* c, MultipartState* m, char* line) {
  const char* p = line;
  const uint32_t code = HttpSrv_ParseKeywordNoCase(&p, HttpSrv_HeaderTable);
  HttpSrv_SkipSpaces(&p);
  if (m->state == 1) {
    if (code == HTTP_HDR_CONTENT_TYPE) {
      const uint32_t type = HttpSrv_ParseKeywordNoCase(&p, HttpSrv_ContentTypeTable);
      // An upload without a multipart type and a usable boundary could not be split into parts, so
      // it ends here.
      if (!(type & (HTTP_CT_MULTIPART_FORM | HTTP_CT_MULTIPART)) || !TakeBoundary(m, p)) return kFailed;
      m->requestContentType = type;
      c->state = HTTP_UPLOADING;
    } else if (code == HTTP_HDR_CONTENT_LENGTH) {
      int32_t length = -1;
      // The length must be a positive number no larger than the RAM disk. This also keeps later
      // sums on it within range.
      if (!ReadNumber(&p, &length) || length <= 0 || length > RamdiskSize()) return kFailed;
      m->contentLength = length;
    }
    return kProgress;
  }
  if (code == HTTP_HDR_CONTENT_TYPE) {
    m->partContentType = HttpSrv_ParseKeywordNoCase(&p, HttpSrv_ContentTypeTable);
  } else if (code == HTTP_HDR_CONTENT_DISPOSITION) {
    m->partDisposition = uint8_t(HttpSrv_ParseKeywordNoCase(&p, HttpSrv_DispositionTable));
    if (*p == ';') TakeFileName(c, p);
  }
  return kProgress;
}

// The room a part's file is given: no more than the content still to come,
// and no more than the RAM disk has free; a file that then overruns it did
// not fit.
int32_t UploadReservation(const MultipartState* m) {
  // received - windowFill is the stream position of the window's first byte. With a content length
  // of 10000, 2000 bytes received, 900 in the window and the content starting at 300, 800 content
  // bytes are used up and 9200 are left.
  int64_t rest = m->contentLength - (m->received - m->windowFill - m->bodyStart);
  const int64_t free = int64_t(FLASH_GetFreeSpace(FLASH_RAMDISK, nullptr)) * 1024 - int64_t(sizeof(FlashDirEntry));
  if (free < rest) rest = free;
  // The lower limit also catches a negative result, which arises when the disk has less free than
  // one directory entry takes.
  return rest > 4 ? int32_t(rest) : 4;
}

int EndOfHead(HttpConnection* c, MultipartState* m) {
  if (m->state == 1) {
    // Both header lines are needed: the boundary to find the parts, the length to notice content
    // that ends early.
    if (!m->boundaryLength || !m->contentLength) return kFailed;
    // The window starts with CR LF CR LF here, so the content begins four bytes on. With 700 bytes
    // received and 250 in the window that is 700 - 250 + 4 = 454.
    m->bodyStart = m->received - m->windowFill + 4;
    // The first boundary stands at the start of the content; with the CR LF
    // kept before it, it is found like every later one.
    HttpSrv_ConsumeMultipart(m, 2);
    m->state = 2;
    return kProgress;
  }
  // File data starts right behind the blank line, so unlike above both line ends are dropped.
  HttpSrv_ConsumeMultipart(m, 4);
  m->state = 2;
  // Without a usable name no file is opened; DataStep then reads the part to its boundary and
  // stores nothing.
  if (c->uploadNameValid && c->uploadCount < HTTP_UPLOAD_ENTRIES) {
    char path[96] = "/ramdisk/";
    std::strncat(path, c->uploadNames[c->uploadCount], 80);
    HttpSrv_OpenUploadFile(c, path, UploadReservation(m));
  }
  return kProgress;
}

// Takes one step through the request head or a part's head. A line is handled once the CR LF
// before it and the one behind it are both in the window; the second stays there as the start of
// the next line.
int HeadStep(HttpConnection* c, MultipartState* m) {
  if (m->state == 3) {
    // Two bytes are needed to tell the last boundary, which is followed by "--", from one that
    // starts another part.
    if (m->windowFill < 2) return kNeedInput;
    if (m->window[0] == '-' && m->window[1] == '-') {  // behind the last boundary
      c->contentComplete = 1;
      HttpSrv_ConsumeMultipart(m, m->windowFill);
      return kProgress;
    }
  }
  const int first = FindInWindow(m, "\r\n", 0);
  if (first != 0) {
    // Bytes before a line's CR LF: the request line, or blanks behind a boundary.
    if (first > 0) {
      HttpSrv_ConsumeMultipart(m, first);
      return kProgress;
    }
    // While the window has room, the line end may still arrive.
    if (m->windowFill < kWindow) return kNeedInput;
    if (m->state == 3) return kFailed;
    // The last byte is kept because it may be the CR of a CR LF whose LF has not arrived.
    HttpSrv_ConsumeMultipart(m, m->windowFill - 1);  // an over-long line of the request head is passed over
    return kProgress;
  }
  const int next = FindInWindow(m, "\r\n", 2);
  if (next < 0) {
    if (m->windowFill < kWindow) return kNeedInput;
    if (m->state == 3) return kFailed;  // a part head line over the window
    // The start of the line goes unread; what follows of it is then dropped as bytes before a CR
    // LF, so one long header such as a cookie does not end the upload.
    HttpSrv_ConsumeMultipart(m, m->windowFill - 1);
    return kProgress;
  }
  // Two line ends in a row are the blank line that closes a head.
  if (next == 2) return EndOfHead(c, m);
  // The line functions need a terminated string, so the CR is replaced for the call and put back:
  // it begins the next line.
  const char saved = m->window[next];
  m->window[next] = 0;
  const int result = HeaderLine(c, m, m->window);
  m->window[next] = saved;
  if (result == kFailed) return kFailed;
  HttpSrv_ConsumeMultipart(m, next);
  return kProgress;
}

int DataStep(HttpConnection* c, MultipartState* m) {
  const int at = HttpSrv_FindBoundary(m);
  if (at < 0) {
    // The last bytes may be the start of a marker cut off by the window's end, so one byte less
    // than a marker is held back. With a 7-byte marker and a full window, 1018 bytes are written
    // and 6 stay.
    const int safe = m->windowFill - (m->boundaryLength - 1);
    if (safe <= 0) return kNeedInput;
    if (c->uploadFileOpen) HttpSrv_WriteUploadData(c, m->window, safe);
    HttpSrv_ConsumeMultipart(m, safe);
    return kNeedInput;
  }
  if (c->uploadFileOpen) HttpSrv_WriteUploadData(c, m->window, at);
  // Asked again, because a failed write in the line before closes the file.
  if (c->uploadFileOpen) {
    HttpSrv_CloseUploadFile(c);
    ++c->uploadCount;
  } else if (c->uploadNoRoom && c->uploadCount < HTTP_UPLOAD_ENTRIES) {
    // The name stays in the entry, and -1 in place of a size makes the results page name the file
    // as not stored.
    c->uploadSizes[c->uploadCount++] = -1;  // listed as not stored
  } else if (c->uploadCount < HTTP_UPLOAD_ENTRIES) {
    c->uploadNames[c->uploadCount][0] = 0;  // a part without a file takes no entry
  }
  // These belong to the part just ended; left set, a later part without a file would open one or
  // be listed as not stored.
  c->uploadNoRoom = 0;
  c->uploadNameValid = 0;
  m->partContentType = 0;
  m->partDisposition = 0;
  HttpSrv_ConsumeMultipart(m, at + m->boundaryLength);
  m->state = 3;
  return kProgress;
}

int Process(HttpConnection* c, MultipartState* m) {
  // Each step that returns kProgress takes bytes out of the window, so the loop ends when the
  // bytes no longer suffice or the content is complete.
  for (;;) {
    if (c->contentComplete) return kProgress;
    const int r = m->state == 2 ? DataStep(c, m) : HeadStep(c, m);
    if (r != kProgress) return r;
    if (m->state == 0) return kFailed;
  }
}

}  // namespace

// ---- settings ----

void HttpSrv_SetErrorText(HttpConnection* c, const char* text) {
  // The first text stays, so the page shows the original cause and not an error that followed from
  // it.
  if (c && !c->errorText[0]) StrCopyBounded(c->errorText, text, sizeof c->errorText);
}

// Applies one posted value, already decoded. Several cases check the text and store nothing, such
// as date, time and the Telnet and FTP ports. A refused value leaves its setting alone and puts a
// text on the page; the form goes on.
int HttpSrv_SetConfigValueFromString(HttpConnection* c, int code, const char** cursor) {
  const char* p = *cursor;
  int32_t v = 0;
  switch (code) {
    case CFG_PASSWORD1: EnterPassword(c, p); break;
    case CFG_LOGIN:
      if (std::strncmp(p, "Logout", 6) == 0) {
        // Level 0 wipes the session id on the server, so the old cookie is worthless even if the
        // browser keeps it. The cookie action below has the browser delete it as well.
        HttpSrv_SetClientLevel(c->clientAddress, 0);
        c->loggedIn = 0;
        c->cookieAction = 2;
      }
      break;
    case CFG_SETUP: ApplySetup(c, p); break;
    case CFG_PERIODIC_UPDATE:
      // Text that is no number leaves v at 0, which switches the updates off.
      ReadNumber(&p, &v);
      HttpSrv_PeriodicUpdate = v != 0;
      break;
    case CFG_RTC_DATE:
      if (!UnsetDateOrTime(p) && !ValidFields(p, '-', kDateRanges)) HttpSrv_SetErrorText(c, "Illegal DATE format - use ISO8601 !");
      break;
    case CFG_RTC_TIME:
      if (!UnsetDateOrTime(p) && !ValidFields(p, ':', kTimeRanges)) HttpSrv_SetErrorText(c, "Illegal TIME format - use ISO8601 !");
      break;
    case CFG_LOCAL_HTTP_PORT:
      if (Blank(p)) break;  // an empty field keeps the port (0 would make it any free one)
      if (InRange(&p, 0, 65535, &v)) HttpSrv_Port = uint16_t(v);
      else HttpSrv_SetErrorText(c, "Illegal HTTP port number.");
      break;
    case CFG_LOCAL_TELNET_PORT:
      if (!InRange(&p, 0, 65535, &v)) HttpSrv_SetErrorText(c, "Illegal TELNET port number.");
      break;
    case CFG_LOCAL_FTP_PORT:
      if (!InRange(&p, 0, 65535, &v)) HttpSrv_SetErrorText(c, "Illegal FTP port number.");
      break;
    case CFG_CAN_VIA_UDP_OPT:
      // Replaces the low two bits and keeps the rest; options 1 and 2 are stored as 2 and 1, as
      // AppendCvUdpOptions expects.
      if (ReadNumber(&p, &v) && v >= 0 && v <= 2) user_settings.cvudp_mode = (user_settings.cvudp_mode & ~3) | (v == 1 ? 2 : v == 2 ? 1 : 0);
      break;
    case CFG_CVUDP_REMOTE_IP: NET_ParseIpAddressAt(&p, user_settings.ip_addr1); break;
    case CFG_CVUDP_LOCAL_PORT:
      if (ReadNumber(&p, &v)) user_settings.udp_port2 = uint16_t(v);
      break;
    case CFG_CVUDP_REMOTE_PORT:
      if (ReadNumber(&p, &v)) user_settings.udp_port1 = uint16_t(v);
      break;
    case CFG_CAN1_BAUD:
    case CFG_CAN2_BAUD:
      // 0 is allowed beside 10 to 1000, so an emptied field is stored as 0 and not refused.
      if (ReadNumber(&p, &v) && (v == 0 || (v >= 10 && v <= 1000)))
        (code == CFG_CAN1_BAUD ? user_settings.can_bd0 : user_settings.can_bd1) = uint16_t(v);
      else
        HttpSrv_SetErrorText(c, code == CFG_CAN1_BAUD ? "Illegal baudrate for CAN1." : "Illegal baudrate for CAN2.");
      break;
    case CFG_TRC_CAN1:
    case CFG_TRC_CAN2:
      ReadNumber(&p, &v);
      SetTraceBit(code == CFG_TRC_CAN1 ? TRACE_CAN1 : TRACE_CAN2, v != 0);
      break;
    case CFG_TRC_STOPF:
      ReadNumber(&p, &v);
      Trace_StopWhenFull = v != 0;
      break;
    default: break;  // shown, but with no place in the simulated terminal
  }
  *cursor = p;
  return code;
}

// Writes the current value of the setting whose keyword stands at the cursor and moves the cursor
// behind the keyword. For an unknown keyword the cursor stays, and the caller gets 0.
int HttpSrv_AppendLoginBox(HttpConnection* c, const char** cursor, char** out, const char* end) {
  const char* p = *cursor;
  const int code = int(HttpSrv_ParseKeyword(&p, HttpSrv_SettingTable));
  if (!code) {
    HttpSrv_AppendString(out, end, "not found:");
    return 0;
  }
  *cursor = p;
  char ip[16];
  switch (code) {
    case CFG_TOP_MENU:
      if (const char* menu = HttpSrv_FindPageText("top_menu.htm", c->pageVariant)) HttpSrv_AppendString(out, end, menu);
      break;
    case CFG_PASSWORD1_BGC:
      // The password field's background has three cases: no form posted yet, posted and logged in,
      // posted without a login.
      HttpSrv_AppendString(out, end, !c->formPosted ? "#99ccff" : c->loggedIn ? "#99ffcc" : "#ffcccc");
      break;
    case CFG_LOGIN_BOX: AppendLoginForm(c, out, end); break;
    case CFG_ERROR_MESSAGE: HttpSrv_AppendHtmlEscaped(out, end, c->errorText); break;
    case CFG_LCD_BRIGHTNESS:
    case CFG_LOW_BRIGHTNESS: HttpSrv_AppendString(out, end, "127"); break;
    case CFG_BOOTUP_DISPLAY:
    case CFG_DHCP_ENABLE: HttpSrv_AppendString(out, end, HttpSrv_CheckedAttribute(0)); break;
    case CFG_VISIBLE_GESTURES: HttpSrv_AppendString(out, end, HttpSrv_CheckedAttribute(DISP_PenTrace.enabled)); break;
    case CFG_CLICK_VOL:
    case CFG_SPKR_VOL:
    case CFG_WARN_VOL:
    case CFG_MIC_GAIN: HttpSrv_AppendString(out, end, "0"); break;
    case CFG_RTC_DATE: HttpSrv_AppendFormatted(out, end, "%04d-%02d-%02d", 0, 0, 0); break;
    case CFG_RTC_TIME: HttpSrv_AppendFormatted(out, end, "%02d:%02d:%02d", 0, 0, 0); break;
    case CFG_MAC_ADDR: HttpSrv_AppendString(out, end, "00-00-00-00-00-00"); break;
    case CFG_HOSTNAME: HttpSrv_AppendString(out, end, "KorvoViewDummy"); break;
    case CFG_IP_ADDR: {
      const uint32_t a = c->server ? c->server->ownAddress : 0;
      // The address holds its first byte lowest, so 0x0100007F is taken apart to 127, 0, 0, 1.
      const uint8_t bytes[4] = {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24)};
      HttpSrv_AppendString(out, end, NET_FormatIpAddress(ip, bytes));
      break;
    }
    case CFG_LOCAL_HTTP_PORT: HttpSrv_AppendFormatted(out, end, "%d", HttpSrv_Port); break;
    case CFG_CAN_VIA_UDP_OPT: AppendCvUdpOptions(out, end); break;
    case CFG_CVUDP_REMOTE_IP: HttpSrv_AppendString(out, end, NET_FormatIpAddress(ip, user_settings.ip_addr1)); break;
    case CFG_CVUDP_LOCAL_PORT: HttpSrv_AppendFormatted(out, end, "%05d", user_settings.udp_port2); break;
    case CFG_CVUDP_REMOTE_PORT: HttpSrv_AppendFormatted(out, end, "%05d", user_settings.udp_port1); break;
    case CFG_FR_UDP_OPTIONS: HttpSrv_AppendString(out, end, " <option value=\"0\">Not Supported</option>"); break;
    case CFG_FR_UDP_REMOTE_IP:
    case CFG_FR_UDP_LOCAL_PORT:
    case CFG_FR_UDP_REMOTE_PORT: HttpSrv_AppendString(out, end, "Not Supported"); break;
    case CFG_CAN1_BAUD: HttpSrv_AppendFormatted(out, end, "%d", user_settings.can_bd0); break;
    case CFG_CAN2_BAUD: HttpSrv_AppendFormatted(out, end, "%d", user_settings.can_bd1); break;
    case CFG_UPLOADED_FILES:
      for (int i = 0; i < c->uploadCount && i < HTTP_UPLOAD_ENTRIES; ++i) {
        // Entries with no name are holes in the list and are not shown; HttpSrv_CompactUploadList
        // closes them.
        if (!c->uploadNames[i][0]) continue;
        AppendPaddedEscaped(out, end, c->uploadNames[i], 16);
        if (c->uploadSizes[i] < 0) HttpSrv_AppendString(out, end, " : not stored, not enough room\r\n");
        else HttpSrv_AppendFormatted(out, end, " : %ld Bytes\r\n", long(c->uploadSizes[i]));
      }
      break;
    case CFG_PERIODIC_UPDATE: HttpSrv_AppendFormatted(out, end, "%d", HttpSrv_PeriodicUpdate); break;
    case CFG_LOGIN:
    case CFG_SETUP:
    case CFG_TRACE:
    case CFG_TRC_CAN1:
    case CFG_TRC_CAN2:
    case CFG_TRC_STOPF: HttpSrv_AppendString(out, end, "not found:"); break;
    default:
      if (code >= 48) HttpSrv_AppendString(out, end, "not found:");
      break;  // the rest has no value text
  }
  return code;
}

// Goes through the entries from formOffset on and stops at the end of the content, at an unknown
// keyword or behind a password that is being checked. Entries before the stop stay applied.
// Calling it again after the check has finished continues with the next entry.
void HttpSrv_ParseFormContent(HttpConnection* c) {
  if (!c || !c->content || c->passwordCheck) return;
  const bool urlEncoded = c->contentType == HTTP_CT_FORM;
  // The content lies in the connection's own head buffer, so it may be written to; that is needed
  // to wipe the password.
  char* content = const_cast<char*>(c->content);
  const char* limit = content + c->contentLength;
  // The declared length may exceed what has arrived; nothing behind the received bytes is read.
  if (limit > c->head + c->headLength) limit = c->head + c->headLength;
  char value[HTTP_HEAD_SIZE + 1];
  FileLock lock;
  const char* p = content + (c->formOffset > 0 && content + c->formOffset <= limit ? c->formOffset : 0);
  while (p < limit && uint8_t(*p) > ' ') {
    const char* entryEnd = p;
    while (entryEnd < limit && (urlEncoded ? *entryEnd != '&' : (*entryEnd != '\r' && *entryEnd != '\n'))) ++entryEnd;
    const char* k = p;
    const int code = int(HttpSrv_ParseKeyword(&k, HttpSrv_SettingTable));
    // A keyword reaching past the end of its entry does not count as found.
    if (!code || k > entryEnd) {
      char rest[41];
      int n = 0;
      while (p + n < limit && n < 40 && p[n] != '\r' && p[n] != '\n') rest[n] = p[n], ++n;
      rest[n] = 0;
      char text[sizeof c->errorText];
      StrCopyBounded(text, "Unknown token: ", sizeof text);
      std::strncat(text, rest, sizeof text - std::strlen(text) - 1);
      HttpSrv_SetErrorText(c, text);
      break;
    }
    if (k < entryEnd && *k == '=') {
      const int raw = int(entryEnd - (k + 1));
      // Fits, since an entry lies within the head buffer and value is as large as that buffer.
      std::memcpy(value, k + 1, size_t(raw));
      value[raw] = 0;
      if (urlEncoded) {
        char decoded[HTTP_HEAD_SIZE + 1];
        HttpSrv_CopyUntilDelimiter(value, decoded, HTTP_HEAD_SIZE, '&', '&');
        std::memcpy(value, decoded, sizeof decoded);
        OPENSSL_cleanse(decoded, sizeof decoded);
      }
      // Without a login just the password and the periodic-update flag are taken; other entries
      // are skipped without a message. Because parsing waits for the check, entries behind a right
      // password are judged with the new login.
      if (code == CFG_PASSWORD1 || code == CFG_PERIODIC_UPDATE || c->loggedIn) {
        const char* v = value;
        HttpSrv_SetConfigValueFromString(c, code, &v);
      }
      // The posted password is of no further use: it does not stay in the head buffer.
      if (code == CFG_PASSWORD1) OPENSSL_cleanse(content + (k + 1 - content), size_t(raw));
    }
    p = entryEnd;
    // Steps over one separator: "&", or a line end as CR LF, CR or LF alone.
    if (p < limit && *p == (urlEncoded ? '&' : '\r')) ++p;
    if (!urlEncoded && p < limit && *p == '\n') ++p;
    if (c->passwordCheck) break;  // the rest follows the check's result
  }
  c->formOffset = int32_t(p - content);
  // The buffer may still hold the password, so it is wiped before the stack space is used again.
  OPENSSL_cleanse(value, sizeof value);
}

// Returns 0 while the worker still computes, so the caller has to ask again later. 1 means that no
// check is open any more, either because there was none or because its result has just been
// applied.
int HttpSrv_FinishPasswordCheck(HttpConnection* c) {
  if (!c || !c->passwordCheck) return 1;
  const int result = HttpHash_Result(c->passwordCheck);
  if (result < 0) return 0;
  // Cleared here, since HttpSrv_ParseFormContent does nothing while a ticket is set and the rest
  // of the form has to follow.
  c->passwordCheck = 0;
  TakeCheckResult(c, result == 1);
  return 1;
}

void HttpSrv_CancelPasswordCheck(HttpConnection* c) {
  if (!c || !c->passwordCheck) return;
  HttpHash_Cancel(c->passwordCheck);
  // With the ticket gone, a second call does nothing, and a result that comes later is not applied
  // to whatever request uses the connection next.
  c->passwordCheck = 0;
}

// ---- login table and sessions ----

int HttpSrv_GetClientLevel(uint32_t address) {
  const LoginEntry* e = FindLogin(address);
  // An unknown address reads the same as one that has logged out.
  return e ? e->level : 0;
}

int HttpSrv_SetClientLevel(uint32_t address, int level) {
  LoginEntry* e = FindLogin(address);
  if (!e) {
    for (LoginEntry& f : g_logins)
      if (!f.address) {
        e = &f;
        break;
      }
    // A full table gives up the entry not logged in that was set longest ago.
    if (!e)
      for (LoginEntry& f : g_logins)
        if (f.level != 1 && (!e || int32_t(f.stamp - e->stamp) < 0)) e = &f;
    // All entries are logged in: none of them is pushed out for a new address, and the caller sees
    // the failure.
    if (!e) return 0;
    OPENSSL_cleanse(e->session, sizeof e->session);
    *e = LoginEntry{};
    e->address = address;
  }
  e->level = level;
  // The search above compares stamps by their signed difference, so the order survives the
  // counter's wrap: 0xFFFFFFFF counts as older than 1, the difference being -2.
  e->stamp = ++g_loginStamp;
  if (level != 1) OPENSSL_cleanse(e->session, sizeof e->session);
  return 1;
}

void HttpSrv_ClearLoginTable() {
  // With the ids gone, cookies that browsers still hold log nobody in.
  for (LoginEntry& e : g_logins) e = LoginEntry{};
  for (LoginThrottle& t : g_throttles) t = LoginThrottle{};
  for (CheckStart& s : g_checkStarts) s = CheckStart{};
  g_nextCheck = 0;
  g_loginStamp = 0;
}

int HttpSrv_SessionLoggedIn(const HttpConnection* c) {
  const LoginEntry* e = c ? FindLogin(c->clientAddress) : nullptr;
  // The address alone is not enough, and an entry without an id admits no cookie at all.
  if (!e || e->level != 1 || !e->session[0]) return 0;
  // The length is tested first so that the comparison below covers 32 real characters on both
  // sides.
  if (std::strlen(c->sessionCookie) != size_t(kSessionText)) return 0;
  // This comparison takes the same time wherever the texts differ, so the time of an answer tells
  // nothing about the id.
  return CRYPTO_memcmp(c->sessionCookie, e->session, kSessionText) == 0;
}

const char* HttpSrv_SessionCookieLine(const HttpConnection* c) {
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  static char line[128];
  if (c->cookieAction == 1 && c->loggedIn) {
    std::snprintf(line, sizeof line, "Set-Cookie: %s=%.*s; Path=/; HttpOnly; SameSite=Strict\r\n", kCookieName,
                  int(kSessionText), c->sessionCookie);
    return line;
  }
  // Max-Age=0 makes the browser delete the cookie; the path has to equal the one it was set with,
  // or the browser treats it as a different cookie.
  if (c->cookieAction == 2) return "Set-Cookie: xutsid=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict\r\n";
  return "";
}

int HttpSrv_LoginLevel(const HttpConnection* c) {
  // This goes by the request's session, not by the table: a request without the cookie gets 0 even
  // when its address has level 1.
  if (c->loggedIn) return 1;
  return HttpSrv_GetClientLevel(c->clientAddress) == -1 ? -1 : 0;
}

// ---- access ----

int HttpSrv_IsCrossSite(const HttpConnection* c) {
  // A request with neither Origin nor Referer does not count as cross-site; HttpSrv_ChangeAccess
  // asks for more proof where control is needed.
  return c->origin[0] && CompareNoCase(c->origin, c->host) != 0;
}

int HttpSrv_HostIsLocal(const char* host) {
  if (!host) return 0;
  const char* end = nullptr;
  // In brackets stands an IPv6 address, whose own colons must not be taken for the start of a
  // port. The brackets stay part of the name copied below.
  if (host[0] == '[') {
    end = std::strchr(host, ']');
    if (!end || end == host + 1) return 0;
    ++end;
  } else {
    end = std::strchr(host, ':');
    if (!end) end = host + std::strlen(host);
  }
  // Behind the name may stand nothing or a port: "localhost:8080" goes on, "localhost:" and
  // "localhost:80a" are refused.
  if (*end && (*end != ':' || !IsAllDigits(end + 1))) return 0;
  char name[81];
  const size_t n = size_t(end - host);
  if (n == 0 || n >= sizeof name) return 0;
  std::memcpy(name, host, n);
  name[n] = 0;
  // A literal address is accepted whatever it is, as no name lookup led to it; a name has to be
  // localhost or this computer's own.
  if (name[0] == '[' || IsIpv4Literal(name) || CompareNoCase(name, "localhost") == 0) return 1;
  const char* own = WSock_GetHostName();
  const size_t ownLength = std::strlen(own);
  if (!ownLength || CompareNoCaseN(name, own, int(ownLength)) != 0) return 0;
  // The own name must end here or go on with ".local": for a computer called "desk", "desk.local"
  // passes and "desktop" does not.
  return name[ownLength] == 0 || CompareNoCase(name + ownLength, ".local") == 0;
}

int HttpSrv_ControlAccess(const HttpConnection* c) {
  if (!HttpSrv_HostIsLocal(c->host)) return HTTP_ACCESS_FOREIGN_HOST;
  if (WebPwd_AnySet()) return c->loggedIn ? HTTP_ACCESS_OK : HTTP_ACCESS_LOGIN_NEEDED;
  // The first byte of the address is the lowest, so this covers all of 127.x.x.x. Without a
  // password set, control is left to browsers on this computer.
  const bool loopback = (c->clientAddress & 0xFF) == 127;
  return loopback ? HTTP_ACCESS_OK : HTTP_ACCESS_NO_PASSWORD;
}

int HttpSrv_ChangeAccess(const HttpConnection* c, int control) {
  if (HttpSrv_IsCrossSite(c)) return HTTP_ACCESS_CROSS_SITE;
  if (!control) return HTTP_ACCESS_OK;
  // Relies on HTTP_ACCESS_OK being 0: any other result is the reason for refusing and is passed
  // on.
  if (int why = HttpSrv_ControlAccess(c)) return why;
  // A same-host Origin or Referer is there (IsCrossSite), or the pages' header.
  return c->origin[0] || c->ownPage ? HTTP_ACCESS_OK : HTTP_ACCESS_NOT_OWN_PAGE;
}

void HttpSrv_AnswerForbidden(HttpConnection* c, int reason) {
  const char* why = reason == HTTP_ACCESS_CROSS_SITE ? "This request came from a page of another site."
                    : reason == HTTP_ACCESS_NO_PASSWORD
                        ? "No password is set for this web server. Set one first (options menu of the simulator "
                          "window); until then only a browser on this computer may use this function."
                    : reason == HTTP_ACCESS_FOREIGN_HOST
                        ? "This request names the web server by a name that is not this computer's. Open the "
                          "pages by the computer's address or as localhost."
                    : reason == HTTP_ACCESS_NOT_OWN_PAGE ? "This request did not come from a page of this web server."
                                                         : "Please log in with a password first.";
  // The body is built in the connection's own buffer because it is sent by later polls, when a
  // local buffer would be gone. The appends are bounded by its 512 bytes, so a longer reason text
  // needs checking against that.
  char* out = c->scratch;
  const char* end = c->scratch + sizeof c->scratch;
  HttpSrv_AppendString(&out, end, "<!DOCTYPE html>\r\n<HTML lang=\"en\">\r\n<HEAD><TITLE>403 Forbidden</TITLE></HEAD>\r\n");
  HttpSrv_AppendString(&out, end, "<body><h1>403 Forbidden</h1>\r\n<p>");
  HttpSrv_AppendString(&out, end, why);
  HttpSrv_AppendString(&out, end, "</p>\r\n<p><a href=\"/index.htm\">Main page</a></p></body></HTML>\r\n");
  const int length = int(out - c->scratch);
  HttpSrv_SetResponse(c, HttpSrv_BuildStatusLine(9, "Connection: close\r\n", HTTP_CT_HTML_LATIN1, length),
                      reinterpret_cast<const uint8_t*>(c->scratch), length);
}

// ---- upload ----

void HttpSrv_ResetMultipart(MultipartState* m) {
  if (!m) return;
  std::memset(m, 0, sizeof *m);
  // State 1 reads the request head, 2 part data and 3 a part's head; 0 refuses further data. A
  // bodyStart of -1 means the content has not begun, so its length is not yet compared.
  m->state = 1;
  m->bodyStart = -1;
}

void HttpSrv_ConsumeMultipart(MultipartState* m, int n) {
  if (n <= 0) return;
  if (n > m->windowFill) n = m->windowFill;
  // The ranges overlap, which memmove allows.
  std::memmove(m->window, m->window + n, size_t(m->windowFill - n));
  m->windowFill -= n;
  // The text in the window is kept zero-terminated, so the window needs one byte more than
  // kWindow.
  m->window[m->windowFill] = 0;
}

int HttpSrv_FindBoundary(const MultipartState* m) {
  // Until the request head has named a boundary there is nothing to search for.
  if (!m || m->boundaryLength <= 0) return -1;
  return FindInWindow(m, m->boundary, 0);
}

// Takes any amount of data, cut anywhere, and feeds it through the window. 1 means that the upload
// goes on or is complete, 0 that it has failed; after a failure further data is refused.
int HttpSrv_ReceiveMultipart(HttpConnection* c, MultipartState* m, const char* data, int length) {
  if (!c || !m || m->state == 0) return 0;
  for (;;) {
    // Fills what room the window has: 3000 bytes arriving at an empty window go in as 1024 first,
    // the rest in later rounds. A full window is never left full by Process unless it fails, so
    // each further round finds room.
    const int take = length < kWindow - m->windowFill ? length : kWindow - m->windowFill;
    if (take > 0) {
      std::memcpy(m->window + m->windowFill, data, size_t(take));
      m->windowFill += take;
      m->window[m->windowFill] = 0;
      m->received += take;
      data += take;
      length -= take;
    }
    const int r = Process(c, m);
    if (r == kFailed) break;
    if (c->contentComplete) return 1;
    if (length == 0) {
      // Content that ends without its last boundary is malformed.
      if (m->bodyStart >= 0 && m->received - m->bodyStart >= m->contentLength) break;
      return 1;
    }
  }
  HttpSrv_AbandonUploadFile(c);
  m->state = 0;
  return 0;
}

// A file that does not fit the RAM disk is not stored, and the page says so.
void NoRoomFor(HttpConnection* c) {
  // DataStep reads this at the part's boundary and enters the file with size -1.
  c->uploadNoRoom = 1;
  HttpSrv_SetErrorText(c, "Not enough room on the RAM disk: not every file was stored.");
}

int HttpSrv_OpenUploadFile(HttpConnection* c, const char* name, int expectedSize) {
  FileLock lock;
  c->uploadTotal = 0;
  // An older file of the name stays until this one is complete.
  const int32_t result = FILE_CreateReplacement(&c->file, name, expectedSize);
  c->uploadFileOpen = result == 0;
  if (result == kDiskFull) NoRoomFor(c);
  return c->uploadFileOpen;
}

void HttpSrv_WriteUploadData(HttpConnection* c, const char* data, int length) {
  if (!c->uploadFileOpen || length <= 0) return;
  FileLock lock;
  // The result is the number of bytes stored, or negative for an error; uploadTotal counts what
  // was stored, not what arrived.
  const int32_t written = FILE_Write(&c->file, data, length);
  if (written < 0) {
    // Its part stays in the RAM disk no longer than the request.
    FILE_Discard(&c->file);
    c->uploadFileOpen = 0;
    if (written == kDiskFull) NoRoomFor(c);
    else HttpSrv_SetErrorText(c, "PFS_Write failed.");
    return;
  }
  c->uploadTotal += written;
  if (written < length) HttpSrv_SetErrorText(c, "PFS_Write failed.");
}

void HttpSrv_CloseUploadFile(HttpConnection* c) {
  if (!c->uploadFileOpen) return;
  FileLock lock;
  FILE_CloseReplacement(&c->file);
  // The size goes into the entry at uploadCount, so the count may be raised after this call but
  // not before it.
  if (c->uploadCount >= 0 && c->uploadCount < HTTP_UPLOAD_ENTRIES) c->uploadSizes[c->uploadCount] = c->uploadTotal;
  c->uploadFileOpen = 0;
}

void HttpSrv_AbandonUploadFile(HttpConnection* c) {
  if (!c->uploadFileOpen) return;
  FileLock lock;
  // Nothing of the unfinished file is kept, and an older file of the same name stays as it was.
  FILE_Discard(&c->file);
  c->uploadFileOpen = 0;
}

int HttpSrv_UploadsNotStored(const HttpConnection* c) {
  int n = 0;
  // Each listed name with a negative size adds 1; the bounds match those of the results page.
  for (int i = 0; i < c->uploadCount && i < HTTP_UPLOAD_ENTRIES; ++i) n += c->uploadNames[i][0] && c->uploadSizes[i] < 0;
  return n;
}

void HttpSrv_CompactUploadList(HttpConnection* c) {
  if (c->uploadCount > HTTP_UPLOAD_ENTRIES) c->uploadCount = HTTP_UPLOAD_ENTRIES;
  int kept = 0;
  // Moves named entries forward over the holes, names and sizes together and in order: "A", "",
  // "B" becomes "A", "B" with a count of 2.
  for (int i = 0; i < c->uploadCount; ++i) {
    if (!c->uploadNames[i][0]) continue;
    if (kept != i) {
      std::memcpy(c->uploadNames[kept], c->uploadNames[i], sizeof c->uploadNames[i]);
      c->uploadSizes[kept] = c->uploadSizes[i];
    }
    ++kept;
  }
  // The moved names would otherwise still stand behind the new end of the list.
  for (int i = kept; i < c->uploadCount; ++i) c->uploadNames[i][0] = 0;
  c->uploadCount = kept;
}

// Shortens a file name in place to at most eight characters, a dot and three more. "C:\docs\my
// long name.html" becomes "my_long_.htm". The extension starts at the first dot, so "a.tar.gz"
// becomes "a.tar".
void HttpSrv_MakeShortFileName(char* name) {
  if (!name) return;
  // A browser may send a whole path; what stands before the last separator is dropped.
  const char* from = std::strrchr(name, '\\');
  if (!from) from = std::strrchr(name, '/');
  from = from ? from + 1 : name;
  char result[13];
  int n = 0;
  const char* p = from;
  while (*p && *p != '.' && n < 8) result[n++] = *p++;
  while (*p && *p != '.') ++p;
  if (*p == '.') {
    result[n++] = *p++;
    for (int i = 0; i < 3 && *p; ++i) result[n++] = *p++;
  }
  result[n] = 0;
  for (char& ch : result)
    if (ch == ' ') ch = '_';
  // The result is no longer than the name it came from, so it fits where that stood.
  std::memcpy(name, result, size_t(n) + 1);
}
