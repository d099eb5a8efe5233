/*
 * Turns a parsed request into the response fields of its connection. The GET and POST entry points
 * strip the leading slash and pass the name to one dispatcher, which tries the built-in page set
 * first and the generated pages after it. Page text is built in the connection's response buffer
 * through a moving write pointer and an end bound, and the body pointer and length are set once
 * the text is complete. Downloads refill the same buffer chunk by chunk, and they share the
 * connection's one file handle with directory listings, so a running download must end before a
 * listing starts.
 */
#include "net/XUT_HttpSrv_pages.h"

#include <cstring>

#include "devices/adc_beeper.h"
#include "devices/sys_services.h"
#include "devices/text_menu.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "base/common_path.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "net/XUT_HttpSrv.h"
#include "net/XUT_HttpSrv_remote.h"
#include "net/bmp_encoder.h"
#include "model/appl_run_state.h"
#include "base/trace.h"
#include "base/msg_log.h"

namespace {

constexpr uint32_t kPageBuffer = 64 * 1024;
constexpr uint32_t kTraceBuffer = 1024 * 1024;
// Upper limit of one download read. A read that returns less than was asked for is taken as the
// end of the file.
constexpr int32_t kFileChunk = 64 * 1024;

// Holds lock 10 for the life of a scope, so early returns release it too. StartDownload holds it
// while HttpSrv_SendNextFileChunk enters it again, so the lock must allow nested entry by the same
// thread.
struct FileLock {
  FileLock() { SYS_EnterLock(10); }
  ~FileLock() { SYS_LeaveLock(10); }
};

char* Buffer(HttpConnection* c) { return reinterpret_cast<char*>(c->responseBuffer); }

// Copies the page text as it stands: placeholders and includes inside it are not expanded here. A
// name that is not in the page set adds nothing.
void AppendIncluded(char** out, const char* end, const char* name, int variant) {
  if (const char* text = HttpSrv_FindPageText(name, variant)) HttpSrv_AppendString(out, end, text);
}

// The text HTML-escaped, then blanks up to width characters of the text.
void AppendEscapedPadded(char** out, const char* end, const char* text, int width) {
  HttpSrv_AppendHtmlEscaped(out, end, text);
  // The count is of source characters, not of escaped output, so columns line up in the browser:
  // "a&b" gets 17 blanks at width 20 although its escaped form is longer. A text of width
  // characters or more gets none.
  for (int n = int(std::strlen(text)); n < width; ++n) HttpSrv_AppendChar(out, end, ' ');
}

// A path for an href: every part URL-encoded, the separators kept.
void AppendUrlPath(char** out, const char* end, const char* path) {
  char part[96];
  while (*path) {
    int n = 0;
    while (path[n] && path[n] != '/' && path[n] != '\\') ++n;
    // The separator search runs over the full part while the copy is limited to 95 characters, so
    // the cursor still lands on the next separator after a longer part. "a b\c" gives the encoded
    // "a b", a slash, then "c".
    int keep = n < int(sizeof part) - 1 ? n : int(sizeof part) - 1;
    std::memcpy(part, path, size_t(keep));
    part[keep] = 0;
    HttpSrv_AppendUrlEncoded(out, end, part);
    path += n;
    if (*path) {
      HttpSrv_AppendChar(out, end, '/');
      ++path;
    }
  }
}

// The first number of the address is in the lowest byte: 0x0100007F is written as 127.0.0.1.
void AppendIpAddress(char** out, const char* end, uint32_t a) {
  HttpSrv_AppendFormatted(out, end, "%d.%d.%d.%d", int(a & 0xFF), int((a >> 8) & 0xFF), int((a >> 16) & 0xFF),
                          int(a >> 24));
}

void AppendTenths(char** out, const char* end, int32_t tenths) {
  // The sign is written apart from the digits because the whole part of -5 tenths is 0 and would
  // lose the minus. -5 gives "- 0.5" (the whole part is padded to two places) and 235 gives
  // "23.5".
  const char* sign = tenths < 0 ? "-" : "";
  const int32_t v = tenths < 0 ? -tenths : tenths;
  HttpSrv_AppendFormatted(out, end, "%s%2d.%01d", sign, int(v / 10), int(v % 10));
}

// The text of one placeholder at *cursor ("$TAG$" and what it takes); the
// characters written. A placeholder that writes nothing leaves the cursor.
int Placeholder(HttpConnection* c, const char** cursor, char** out, const char* end) {
  // HttpSrv_ExpandPage has already checked that three capitals and a second '$' follow, so the
  // cursor plus 5 is the first character behind the tag.
  const char* tag = *cursor + 1;
  const char* after = *cursor + 5;
  char* start = *out;
  if (std::strncmp(tag, "AIT", 3) == 0) {
    AppendTenths(out, end, ADC_BoardTemperature);
  } else if (std::strncmp(tag, "AIU", 3) == 0) {
    HttpSrv_AppendFormatted(out, end, "%1d.%02d", 0, 0);
  } else if (std::strncmp(tag, "AIV", 3) == 0) {
    AppendTenths(out, end, ADC_SupplyVoltage);
  } else if (std::strncmp(tag, "CFG", 3) == 0) {
    // The keyword goes with the placeholder, even when its value is empty.
    HttpSrv_AppendLoginBox(c, &after, out, end);
    *cursor = after;
    // A flag here, not a length: it is above 0 even for an empty value, so HttpSrv_ExpandPage does
    // not fall back to copying the tag into the page.
    return 1;
  } else if (std::strncmp(tag, "CUP", 3) == 0) {
    HttpSrv_AppendPeriodicUpdateBox(out, end);
  } else if (std::strncmp(tag, "DMP", 3) == 0) {
    HttpSrv_FormatVariableValue(out, end);
    if (*out == start) HttpSrv_AppendString(out, end, "\r\nThe Variable List is empty.\r\n");
  } else if (std::strncmp(tag, "FWA", 3) == 0) {
    HttpSrv_AppendFormatted(out, end, "%ld", long(APPL_FirmwareArticle));
  } else if (std::strncmp(tag, "FWN", 3) == 0) {
    HttpSrv_AppendHtmlEscaped(out, end, GetSimulatedDeviceName());
  } else if (std::strncmp(tag, "FWV", 3) == 0) {
    HttpSrv_AppendString(out, end, APPL_FirmwareDateText());
  } else if (std::strncmp(tag, "RTC", 3) == 0) {
    RTC_GetTime(1);
    RTC_GetDate(0);
    HttpSrv_AppendFormatted(out, end, "%04d-%02d-%02d %02d:%02d:%02d", int(RTC_Now.year), RTC_Now.month, RTC_Now.day,
                            RTC_Now.hour, RTC_Now.minute, RTC_Now.second);
  } else if (std::strncmp(tag, "SCH", 3) == 0) {
    HttpSrv_AppendFormatted(out, end, "%4d", LCD_GetHeight());
  } else if (std::strncmp(tag, "SCW", 3) == 0) {
    HttpSrv_AppendFormatted(out, end, "%4d", LCD_GetWidth());
  } else if (std::strncmp(tag, "SIP", 3) == 0) {
    AppendIpAddress(out, end, c->server ? c->server->ownAddress : 0);
  } else if (std::strncmp(tag, "SNR", 3) == 0) {
    HttpSrv_AppendFormatted(out, end, "%05d", 0);
  } else if (std::strncmp(tag, "SUP", 3) == 0) {
    int32_t ms = 500;
    // The period may follow the tag: "$SUP$=1000" sets 1000 ms and swallows the number. Without a
    // digit behind the '=' the default of 500 stays and the '=' remains page text.
    if (*after == '=' && after[1] >= '0' && after[1] <= '9') after += 1 + ParseDecimal(after + 1, &ms);
    HttpSrv_AppendPeriodicScript(out, end, ms);
  }
  // Covers unknown tags as well as empty values. The caller then copies the '$' as an ordinary
  // character, so the tag shows up literally in the page.
  if (*out == start) return 0;
  *cursor = after;
  return int(*out - start);
}

// The limit of 20 messages is counted on the server, so its connections share it. A connection
// without a server logs nothing.
void Log(HttpConnection* c) {
  HttpServer* s = c->server;
  if (!s || s->infoCount >= 20) return;
  const uint32_t a = c->clientAddress;
  LogPrintf(MSG_LEVEL_INFO, "HTTP-Server: %d.%d.%d.%d requested \"%s\" .", int(a & 0xFF), int((a >> 8) & 0xFF),
            int((a >> 16) & 0xFF), int(a >> 24), c->path);
  // The count rises with each logged request and stops at 20, so this closing notice appears once
  // per run of the counter.
  if (++s->infoCount == 20) LogPrintf(MSG_LEVEL_INFO, "HTTP-Server: Won't show more info-messages now.");
}

// On success rest points into name, behind the prefix: "files/a.txt" with "files" leaves "/a.txt".
// On failure rest is left untouched.
bool Prefixed(const char* name, const char* prefix, const char** rest) {
  const size_t n = std::strlen(prefix);
  if (std::strncmp(name, prefix, n) != 0) return false;
  *rest = name + n;
  return true;
}

// The screenshot of the display: 8 bits (RLE8) or 16 bits per pixel.
int Screenshot(HttpConnection* c, const char* name, int mode) {
  // Two bytes per pixel hold the 16-bit picture, and 64 KiB come on top; the 8-bit mode asks for
  // the same amount. A 480 x 272 display needs 261120 + 65536 = 326656 bytes.
  const uint32_t need = uint32_t(LCD_GetWidth()) * uint32_t(LCD_GetHeight()) * 2u + 64u * 1024u;
  if (!HttpSrv_FreshResponseBuffer(c, need)) return HttpSrv_AnswerUnavailable(c);
  int32_t length = 0;
  {
    // The lock covers the encoding alone and is released before the answer, good or bad, is
    // prepared.
    FileLock lock;
    length = Bmp_EncodeScreenCached(c->responseBuffer, uint32_t(c->responseBufferSize), mode);
  }
  if (length <= 0) return HttpSrv_SendStatusAndClose(c, HTTP_STATUS_SERVER_ERROR);
  c->responseHead = HttpSrv_BuildStatusLine(0, "Access-Control-Allow-Origin: *\r\nConnection: close\r\n",
                                            HttpSrv_MimeTypeOfFileName(name), length);
  HttpSrv_SetPageBody(c, length);
  return 1;
}

// The answers that GET and POST share: the page set and the generated pages.
int Answer(HttpConnection* c, const char* name, bool post) {
  // The page set comes first, so a row with a name such as "trace.htm" would win over the
  // generated page whose prefix it matches. On a POST the form has been applied by now, so the
  // expanded text shows the new values.
  if (const char* text = HttpSrv_FindPageText(name, c->pageVariant)) {
    HttpSrv_SetPageBody(c, int32_t(HttpSrv_ExpandPage(c, text, Buffer(c), uint32_t(c->responseBufferSize))));
    return 1;
  }
  const char* rest = nullptr;
  if (!post) {
    if (std::strcmp(name, "favicon.ico") == 0) {
      c->responseHead = HttpSrv_IconHead;
      HttpSrv_SetResponse(c, HttpSrv_IconHead, HttpSrv_FavIcon(), HTTP_FAVICON_SIZE);
      return 1;
    }
    if (std::strcmp(name, "screen1.bmp") == 0) return Screenshot(c, name, 1);
    if (std::strcmp(name, "screen16.bmp") == 0) return Screenshot(c, name, 2);
  }
  if (std::strcmp(name, "_remctrl.htm") == 0) {
    HttpSrv_OnRemoteControl(c);
    return 1;
  }
  if (Prefixed(name, "files", &rest)) {
    const int32_t n = HttpSrv_FilesPage(c, rest, Buffer(c), uint32_t(c->responseBufferSize));
    // A download has set up its own response and must not be replaced. A file shorter than one
    // chunk has already cleared downloadActive, so that flag alone does not tell it from a
    // listing, and the state is tested as well.
    if (!c->downloadActive && c->state != HTTP_HEAD_READY) HttpSrv_SetPageBody(c, n);
    return 1;
  }
  if (!post && Prefixed(name, "debug", &rest)) {
    HttpSrv_SetPageBody(c, HttpSrv_DebugPage(c, rest, Buffer(c), uint32_t(c->responseBufferSize)));
    return 1;
  }
  if (Prefixed(name, "script", &rest)) {
    UpdateAfterDebuggerCmd(c, rest);
    return 1;
  }
  if (Prefixed(name, "trace", &rest)) return HttpSrv_TracePage(c, rest);
  return 0;
}

// A login or logout answer carries the session cookie in its head.
void AddCookie(HttpConnection* c) {
  const char* line = HttpSrv_SessionCookieLine(c);
  if (line[0] && c->responseHead) c->responseHead = HttpSrv_HeadWithLine(c->responseHead, line);
}

const char* MediumName(int32_t volume) {
  switch (volume) {
    case 0: return "CPU-RAM";
    case 1: return "EEPROM";
    case VOL_DATA_FLASH: return "Data-Flash";
    case VOL_FONT_FLASH: return "simulated Font-Flash";
    case VOL_AUDIO_FLASH: return "simulated Audio-Flash";
    case VOL_RAMDISK: return "RAMDISK";
    case VOL_MEMORY_CARD: return "simulated memory card";
    case VOL_SERIAL1: return "COM1";
    case VOL_SERIAL2: return "COM2";
    default: return "UNKNOWN";
  }
}

// Leaves the BODY element open for the caller to close. The title is inserted as HTML, unescaped,
// so it has to be plain fixed text.
void AppendListingHead(char** out, const char* end, int variant, const char* title) {
  HttpSrv_AppendString(out, end, "<!DOCTYPE html>\r\n<HTML lang=\"en\">\r\n<HEAD><TITLE>");
  HttpSrv_AppendString(out, end, title);
  HttpSrv_AppendString(out, end, "</TITLE>\r\n<style>\r\n");
  AppendIncluded(out, end, "head_styles.css", variant);
  HttpSrv_AppendString(out, end, "</style>\r\n</HEAD>\r\n<BODY>\r\n");
  AppendIncluded(out, end, "top_menu.htm", variant);
}

void AppendListingEntry(char** out, const char* end, const char* prefix, const DirEntry& e) {
  HttpSrv_AppendString(out, end, "\r\n <a href=\"/files/");
  char target[128];
  StrCopyBounded(target, prefix, sizeof target);
  // A name with a leading dot links one level up: the last part of the folder is cut off, so "a/b"
  // becomes "a", and "a" becomes the empty path, which is the top listing. Other names are
  // appended to the folder: "a/b" and "x.txt" give "a/b/x.txt".
  if (e.name[0] == '.') {
    char* slash = std::strrchr(target, '/');
    if (slash) *slash = 0;
    else target[0] = 0;
  } else {
    // The bound of strncat is the room left, not the buffer size, and it excludes the terminator,
    // hence the -1.
    if (target[0]) std::strncat(target, "/", sizeof target - std::strlen(target) - 1);
    std::strncat(target, e.name, sizeof target - std::strlen(target) - 1);
  }
  AppendUrlPath(out, end, target);
  HttpSrv_AppendString(out, end, "\">");
  char name[sizeof e.name + 1];
  StrCopyBounded(name, e.name, sizeof name);
  AppendEscapedPadded(out, end, name, 20);
  HttpSrv_AppendString(out, end, "</a>");
  HttpSrv_AppendFormatted(out, end, "  %04d-%02d-%02d %02d:%02d:%02d", int(e.year), int(e.month), int(e.day),
                          int(e.hour), int(e.minute), int(e.second));
  if (!(e.attributes & 0x10)) HttpSrv_AppendFormatted(out, end, "    %ld", long(e.size));
}

// Starts sending the file of path; false when it does not open.
bool StartDownload(HttpConnection* c, const char* path) {
  // Held to the end of the function, so opening, measuring and the first read happen under one
  // lock.
  FileLock lock;
  if (FILE_Open(&c->file, path, 0) != 0) return false;
  c->downloadActive = 1;
  // Read before the first chunk is fetched, since a file that fits in one chunk is closed again by
  // that call.
  c->downloadSize = FILE_GetLength(&c->file);
  // HttpSrv_SendNextFileChunk does nothing while bytes are unsent or no download is active, so
  // both fields must be set before the call below.
  c->bodyRemaining = 0;
  HttpSrv_SendNextFileChunk(c);
  // Any site could read a download through a visitor's browser: no
  // Access-Control-Allow-Origin here.
  c->responseHead =
      HttpSrv_BuildStatusLine(0, "Connection: close\r\n", HttpSrv_MimeTypeOfFileName(path), c->downloadSize);
  // The head announces the size of the whole file, while the body given here is just the first
  // chunk; the rest follows through HttpSrv_SendNextFileChunk.
  HttpSrv_SetResponse(c, c->responseHead, c->responseBuffer, c->bodyRemaining);
  return true;
}

void AppendLinks(char** out, const char* end) {
  HttpSrv_AppendString(out, end,
                       "<p><a href=\"/links.htm\">Links</a> | <a href=\"/script.htm\">Script</a> | "
                       "<a href=\"/trace.htm\">Trace</a> | <a href=\"/debug/e\">Error History</a> | "
                       "<a href=\"/var_dump.htm\">Variables</a></p>\r\n");
}

void AppendCheckBoxWithId(char** out, const char* end, const char* id, const char* name, int checked,
                          const char* label) {
  // Browsers leave an unticked box out of a form, so this hidden field reports the 0. A ticked box
  // sends name=0 and then name=1, so the later value has to win when the form is applied.
  HttpSrv_AppendFormatted(out, end, "<input type=\"hidden\" name=\"%s\" value=\"0\">\r\n", name);
  // A change submits the form at once. The id is kept apart from the name because a page script
  // may look the box up under another word than the form field uses.
  HttpSrv_AppendFormatted(out, end, "<input type=\"checkbox\" id=\"%s\" name=\"%s\" onchange=\"submit();\" ", id, name);
  HttpSrv_AppendString(out, end, HttpSrv_CheckedAttribute(checked));
  HttpSrv_AppendFormatted(out, end, "> %s ", label);
}

}  // namespace

// ---- dispatch ----

int HttpSrv_AnswerUnavailable(HttpConnection* c) {
  return HttpSrv_SendStatusAndClose(c, HTTP_STATUS_UNAVAILABLE);
}

void HttpSrv_SetPageBody(HttpConnection* c, int32_t length) {
  c->bodyPtr = c->responseBuffer;
  // A negative length or a missing buffer gives an empty body. The text must start at the
  // beginning of the response buffer; the head is not touched here.
  c->bodyRemaining = c->responseBuffer && length > 0 ? length : 0;
}

int HttpSrv_HandleGet(HttpConnection* c) {
  if (!c) return 0;
  Log(c);
  c->formPosted = 0;
  c->errorText[0] = 0;
  // A buffer of 4096 bytes or more is reused as it is, so page code must take its limit from
  // responseBufferSize and not assume kPageBuffer.
  if (!c->responseBuffer || c->responseBufferSize < 4096) HttpSrv_FreshResponseBuffer(c, kPageBuffer);
  if (!c->responseBuffer) return HttpSrv_AnswerUnavailable(c);
  const char* name = c->path[0] == '/' ? c->path + 1 : c->path;
  if (!name[0]) name = "index.htm";
  return Answer(c, name, false);
}

int HttpSrv_HandlePost(HttpConnection* c) {
  if (!c) return 0;
  Log(c);
  c->formPosted = 1;
  // An upload keeps what went wrong while its files arrived.
  if (c->contentType != HTTP_CT_MULTIPART_FORM) c->errorText[0] = 0;
  HttpSrv_FreshResponseBuffer(c, kPageBuffer);
  if (!c->responseBuffer) return HttpSrv_AnswerUnavailable(c);
  const uint32_t t = c->contentType;
  // These are the content types whose body HttpSrv_ResumePost applies as a form, so permission is
  // asked before any of it takes effect. A nonzero result is the reason for the refusal, and the
  // refusal is itself a finished answer, hence the 1.
  if (t == HTTP_CT_TEXT || t == HTTP_CT_PLAIN || t == HTTP_CT_APPLICATION || t == HTTP_CT_FORM) {
    if (int why = HttpSrv_ChangeAccess(c, 0)) {
      HttpSrv_AnswerForbidden(c, why);
      return 1;
    }
  }
  return HttpSrv_ResumePost(c);
}

// Runs straight from HttpSrv_HandlePost and can be entered again for the same request after a
// password check. The access test is therefore in the caller and not repeated here.
int HttpSrv_ResumePost(HttpConnection* c) {
  const uint32_t t = c->contentType;
  if (t == HTTP_CT_TEXT || t == HTTP_CT_PLAIN || t == HTTP_CT_APPLICATION || t == HTTP_CT_FORM) {
    HttpSrv_ParseFormContent(c);
    // No page is built yet, because it would show the login state from before the check. The 1
    // keeps the request from being treated as an unknown page.
    if (c->passwordCheck) return 1;  // answered once the password is checked
  }
  const char* name = c->path[0] == '/' ? c->path + 1 : c->path;
  if (!name[0]) name = "index.htm";
  // The form has been applied before the page is made, so the answer shows the result of the post.
  const int answered = Answer(c, name, true);
  if (answered) AddCookie(c);
  return answered;
}

// ---- page set and expansion ----

int HttpSrv_IsPlaceholderTag(const char* text) {
  if (!text) return 0;
  // A terminator fails the range test, so a shorter text ends the loop before anything behind it
  // is read. "AIT$" passes; "ABCD" fails on its fourth capital.
  for (int i = 0; i < 3; ++i)
    if (text[i] < 'A' || text[i] > 'Z') return 0;
  return text[3] >= 'A' && text[3] <= 'Z' ? 0 : 1;
}

uint32_t HttpSrv_ExpandPage(HttpConnection* c, const char* text, char* out, uint32_t size) {
  if (!out || size < 4 || !text) return 0;
  char* o = out;
  const char* end = out + size;
  const char* p = text;
  // Stops with 8 bytes or less left, so a template too long for the buffer is cut rather than
  // refused. A size from 4 to 8 passes the check above but yields an empty page.
  while (*p && uint32_t(o - out) + 8 < size) {
    const char* before = p;
    if (std::strncmp(p, "<!--#", 5) == 0) {
      // The included text goes straight to the output and is not scanned again, so includes do not
      // nest and placeholders inside them stay as text.
      int n = HttpSrv_DoServerSideInclude(c, &p, o, end);
      if (n <= 0) break;  // an include that writes nothing ends the page
      o += n;
    } else if (*p == '$' && HttpSrv_IsPlaceholderTag(p + 1) && p[4] == '$' && Placeholder(c, &p, &o, end) > 0) {
      // written
    } else {
      *o++ = *p++;
    }
    // Guards against an endless loop: a pass that did not move the cursor would repeat forever.
    if (p == before) break;
  }
  // The terminator is written when there is room for it and is not counted in the returned length.
  if (o < end) *o = 0;
  return uint32_t(o - out);
}

int HttpSrv_DoServerSideInclude(HttpConnection* c, const char** cursor, char* out, const char* end) {
  static const HttpKeyword kCommands[] = {{"include", 1}, {"exec", 2}, {"echo", 3}, {nullptr, 0}};
  static const HttpKeyword kParameters[] = {{"file", 1}, {"virtual", 2}, {"cgi", 3}, {"cmd", 4}, {nullptr, 0}};
  const char* p = *cursor;
  if (!HttpSrv_SkipLiteral(&p, "<!--#")) return 0;
  const uint32_t command = HttpSrv_ParseKeyword(&p, kCommands);
  HttpSrv_SkipSpaces(&p);
  const uint32_t parameter = HttpSrv_ParseKeyword(&p, kParameters);
  if (!HttpSrv_SkipLiteral(&p, "=")) return 0;
  char name[81];
  HttpSrv_ParseWord(&p, name, 80);
  HttpSrv_SkipSpaces(&p);
  if (!HttpSrv_SkipLiteral(&p, "-->")) return 0;
  // The other commands and parameters are recognised but produce nothing. Like a malformed tag or
  // an unknown name they return 0, which makes HttpSrv_ExpandPage end the page at this point.
  if (command != 1 || (parameter != 1 && parameter != 2)) return 0;
  const char* text = HttpSrv_FindPageText(name, c ? c->pageVariant : 0);
  if (!text) return 0;
  char* o = out;
  const int n = HttpSrv_AppendString(&o, end, text);
  if (n > 0) *cursor = p;
  return n;
}

void HttpSrv_FormatVariableValue(char** out, const char* end) {
  const EEP_VarDef* defs = APPL_VarDefs();
  const VarVals* vals = APPL_VarValues();
  // Rows follow the order of the name index. A plain row takes 15 + 33 + 8 + 8 padded characters,
  // "INVALID" and a line end, 73 together, so 84 free bytes hold it. Long strings and escaped
  // characters can need more, which is why the appends are given end too.
  for (int i = 0; i < var_name_index_count && i < MAX_NR_OF_VARIABLES && end - *out >= 84; ++i) {
    const int v = var_name_index[i].var_nr;
    // Index entries that are out of range or point to an unused slot are skipped without a row.
    if (v < 0 || v >= MAX_NR_OF_VARIABLES || !VarSlotInUse(defs[v])) continue;
    const EEP_VarDef& d = defs[v];
    const VarVals& r = vals[v];
    char name[21], value[200], channel[16], counter[16];
    StrCopyBounded(name, d.Name, sizeof name);
    switch (d.SDO_Data_Type) {
      case 1: std::snprintf(value, sizeof value, "BOOL   %s", r.scaled_int ? "TRUE" : "FALSE"); break;
      case 2: std::snprintf(value, sizeof value, "INT8   %ld", long(r.scaled_int)); break;
      case 3: std::snprintf(value, sizeof value, "INT16  %ld", long(r.scaled_int)); break;
      case 4: std::snprintf(value, sizeof value, "INT32  %ld", long(r.scaled_int)); break;
      case 5: std::snprintf(value, sizeof value, "UNS8   %lu", static_cast<unsigned long>(uint32_t(r.scaled_int))); break;
      case 6: std::snprintf(value, sizeof value, "UNS16  %lu", static_cast<unsigned long>(uint32_t(r.scaled_int))); break;
      // Going through uint32_t first keeps a negative scaled_int from being widened with its sign
      // where long has 64 bits: -1 prints as 4294967295.
      case 7: std::snprintf(value, sizeof value, "UNS32  %lu", static_cast<unsigned long>(uint32_t(r.scaled_int))); break;
      case 8: std::snprintf(value, sizeof value, "FLOAT  %f", r.scaled_double); break;
      case 9: {
        // String texts are kept apart from the values and are found by variable number; a variable
        // without a slot shows an empty string.
        const char* text = "";
        for (const VarTextSlot& s : var_text_slots)
          if (s.var_nr == v) {
            text = s.text;
            break;
          }
        // At most 160 characters are taken, so with the word and the quotes the text needs 170
        // bytes including its terminator and is not cut by the buffer.
        std::snprintf(value, sizeof value, "STRING \"%.160s\"", text);
        break;
      }
      case 10: StrCopyBounded(value, "OCTET_STRING", sizeof value); break;
      default: std::snprintf(value, sizeof value, "UNKNOWN (%d)", int(r.value_type)); break;
    }
    const int ch = d.CommChannel;
    // One number encodes both the kind of channel and its index: the start of the range is
    // subtracted, so 7 gives SDOS[2], 12 gives PDO[2] and 203 gives TPDO[3]. The first tests check
    // upper limits alone and rely on the order of the chain. Numbers in the gaps are printed bare.
    if (ch <= 4) std::snprintf(channel, sizeof channel, "SDOC[%d]", ch);
    else if (ch <= 9) std::snprintf(channel, sizeof channel, "SDOS[%d]", ch - 5);
    else if (ch <= 19) std::snprintf(channel, sizeof channel, "PDO[%d]", ch - 10);
    else if (ch == 30) StrCopyBounded(channel, "CAN_DB", sizeof channel);
    else if (ch >= 100 && ch <= 149) std::snprintf(channel, sizeof channel, "SDOC[%d]", ch - 100);
    else if (ch >= 150 && ch <= 199) std::snprintf(channel, sizeof channel, "RPDO[%d]", ch - 150);
    else if (ch >= 200 && ch <= 249) std::snprintf(channel, sizeof channel, "TPDO[%d]", ch - 200);
    else if (ch == 255) StrCopyBounded(channel, "intern", sizeof channel);
    else std::snprintf(channel, sizeof channel, "%d", ch);
    // Shown modulo 65536, so the text has at most five digits and fits its column of 8.
    std::snprintf(counter, sizeof counter, "%d", int(uint16_t(r.read_counter)));
    // Padding comes before escaping so that the widths count visible characters. The widths are
    // smaller than the arrays, which leaves room for the added blanks.
    HttpSrv_PadWithSpaces(name, 15);
    HttpSrv_PadWithSpaces(value, 33);
    HttpSrv_PadWithSpaces(channel, 8);
    HttpSrv_PadWithSpaces(counter, 8);
    HttpSrv_AppendHtmlEscaped(out, end, name);
    HttpSrv_AppendHtmlEscaped(out, end, value);
    HttpSrv_AppendString(out, end, channel);
    HttpSrv_AppendString(out, end, counter);
    if (!r.valid) HttpSrv_AppendString(out, end, "INVALID");
    HttpSrv_AppendCRLF(out, end);
  }
}

// ---- files ----

int HttpSrv_FilesPage(HttpConnection* c, const char* path, char* out, uint32_t size) {
  if (!c || !out || size < 512) return 0;
  if (*path == '/' || *path == '\\') ++path;
  // The listing below uses the same file handle, so a download still open on it has to be closed
  // first.
  HttpSrv_EndDownload(c);
  // The empty path is the top folder. A path that is not confined is not handed to the file
  // system; it still gets a page, with an error text in place of the entries.
  const bool confined = !path[0] || IsConfinedName(path);
  // The path is tried as a file first. When it does not open, it is read as a folder or a search
  // pattern instead.
  if (confined && path[0] && StartDownload(c, path)) return c->bodyRemaining;

  char pattern[96];
  // Taking at most 80 characters leaves room in the 96 bytes for the slash and "*.*" that may be
  // added below.
  StrCopyBounded(pattern, path, 81);
  // "folder/." names the folder itself.
  const size_t length = std::strlen(pattern);
  // The dot goes together with the separator in front of it: "ramdisk/." becomes "ramdisk", and a
  // lone "." becomes the empty pattern.
  if (length >= 1 && pattern[length - 1] == '.' && (length == 1 || pattern[length - 2] == '/' || pattern[length - 2] == '\\'))
    pattern[length >= 2 ? length - 2 : 0] = 0;
  if (!pattern[0]) {
    StrCopyBounded(pattern, "*.*", sizeof pattern);
  } else if (!std::strchr(pattern, '.')) {
    const size_t n = std::strlen(pattern);
    if (pattern[n - 1] != '/' && pattern[n - 1] != '\\') std::strcat(pattern, "/");
    std::strcat(pattern, "*.*");
  }
  // Links lead below the folder of the pattern.
  char prefix[96];
  StrCopyBounded(prefix, pattern, sizeof prefix);
  for (char& ch : prefix)
    if (ch == '\\') ch = '/';
  char* lastSlash = std::strrchr(prefix, '/');
  if (lastSlash) *lastSlash = 0;
  else prefix[0] = 0;

  char* o = out;
  // The last 256 bytes are held back, so a long listing cannot crowd out the closing tags, which
  // are written against the full size.
  const char* end = out + size - 256;
  AppendListingHead(&o, end, c->pageVariant, "Embedded File Directory");
  HttpSrv_AppendString(&o, end, "<P><br>\r\n<FONT size=5><PRE>Index of files/");
  HttpSrv_AppendHtmlEscaped(&o, end, pattern);
  HttpSrv_AppendString(&o, end, "\r\n\r\n Filename          YYYY-MM-DD hh:mm:ss    Size [byte]\r\n");
  for (int i = 0; i < 53; ++i) HttpSrv_AppendChar(&o, end, '-');
  {
    // One lock spans the search from its start to FILE_FindClose and the query of free space,
    // which all work on the connection's file handle.
    FileLock lock;
    const int32_t found = confined ? FILE_FindFirst(&c->file, pattern) : -17;
    if (found != 0) {
      HttpSrv_AppendString(&o, end, "\r\nERROR: ");
      HttpSrv_AppendString(&o, end, FileErrorText(found));
    } else {
      DirEntry e;
      // The listing ends early when 256 bytes or less remain before end, which leaves room for the
      // lines below it. The search is closed in either case, but not after a failed
      // FILE_FindFirst.
      while (end - o > 256 && FILE_FindNext(&c->file, &e) == 0) {
        if (e.attributes & 0x40) continue;
        AppendListingEntry(&o, end, prefix, e);
      }
      FILE_FindClose(&c->file);
    }
    int32_t space[3] = {0, 0, 0};
    if (confined && FILE_GetFreeSpace(&c->file, space) == 0)
      HttpSrv_AppendFormatted(&o, end, "\r\n\r\n  %ld kByte used;  %ld kByte free.", long(space[1]), long(space[2]));
    else
      HttpSrv_AppendString(&o, end, "\r\n\r\n No drive space info available.");
  }
  const int32_t volume = c->file.volume;
  HttpSrv_AppendFormatted(&o, end, "\r\n  Storage medium: %s\r\n", MediumName(volume));
  HttpSrv_AppendString(&o, end, "   </PRE>\r\n  </FONT>\r\n<br>\r\n");
  // The button is offered to a logged-in user on these four media. The form has no action, so it
  // posts to the address of the listing, and the path there tells which folder is meant.
  if (c->loggedIn && (volume == VOL_RAMDISK || volume == VOL_FONT_FLASH || volume == VOL_AUDIO_FLASH ||
                      volume == VOL_MEMORY_CARD))
    HttpSrv_AppendString(&o, end,
                         "<form name=\"directory\" method=\"POST\" enctype=\"text/plain\">\r\n"
                         "<input type=\"submit\" name=\"setup\" value=\"Delete\">\r\n</form>\r\n");
  HttpSrv_AppendString(&o, out + size, "\r\n </BODY></HTML>");
  return int32_t(o - out);
}

void HttpSrv_SendNextFileChunk(HttpConnection* c) {
  // Refilling while bytes are unsent would overwrite them in the buffer, so the call does nothing
  // until the body has gone out.
  if (!c || !c->downloadActive || c->bodyRemaining > 0 || !c->responseBuffer) return;
  const int32_t want = c->responseBufferSize < kFileChunk ? c->responseBufferSize : kFileChunk;
  int32_t n = 0;
  {
    FileLock lock;
    n = FILE_Read(&c->file, c->responseBuffer, want);
  }
  // A failed read counts as no data, so it ends the download through the test below.
  if (n < 0) n = 0;
  c->bodyPtr = c->responseBuffer;
  c->bodyRemaining = n;
  // Closes the file but leaves the last bytes in the body to be sent. A file of exactly 131072
  // bytes read in 65536-byte chunks needs a third call, which reads 0 and closes it.
  if (n < want) HttpSrv_EndDownload(c);
}

void HttpSrv_EndDownload(HttpConnection* c) {
  // The flag makes repeated calls harmless: the file is closed once, and callers need not know
  // whether a download runs.
  if (!c || !c->downloadActive) return;
  FileLock lock;
  FILE_Close(&c->file);
  c->downloadActive = 0;
}

// ---- debug and trace pages ----

int HttpSrv_DebugPage(HttpConnection* c, const char* path, char* out, uint32_t size) {
  if (!c || !out || size < 512) return 0;
  if (std::strncmp(path, ".htm", 4) == 0) path += 4;
  char what = 'a';
  // Just the letter behind the separator is looked at: "/e" selects the error history alone.
  // Anything else keeps 'a', which shows all sections.
  if ((path[0] == '/' || path[0] == '\\') && (path[1] == 'g' || path[1] == 'e' || path[1] == 's')) what = path[1];
  HttpSrv_EndDownload(c);
  char* o = out;
  const char* end = out + size - 80;
  AppendListingHead(&o, end, c->pageVariant, "Embedded Debug Utilities");
  HttpSrv_AppendString(&o, end, "<p><h2>Debug utilities for developers. Reload manually (F5) to update.</h2>\r\n");
  AppendLinks(&o, end);
  HttpSrv_AppendString(&o, end, "<P><br>\r\n<FONT size=5><PRE>");
  if (what == 'g' || what == 'a') {
    HttpSrv_AppendString(&o, end, "\r\n<u>General info (debug/g)</u>\r\n");
    HttpSrv_AppendString(&o, end, "Firmw: ");
    HttpSrv_AppendHtmlEscaped(&o, end, GetSimulatedDeviceName());
    HttpSrv_AppendFormatted(&o, end, ", V%d.%d.%d-%d, %s\r\n", APPL_FirmwareVersion[0], APPL_FirmwareVersion[1],
                            APPL_FirmwareVersion[2], APPL_FirmwareVersion[3], APPL_FirmwareDateText());
    HttpSrv_AppendString(&o, end, "Appl.: ");
    HttpSrv_AppendHtmlEscaped(&o, end, PathFileName(general_settings.filename));
    const int page = DISP_GetCurrentPage();
    HttpSrv_AppendFormatted(&o, end, "\r\nPage : %d (\"", page);
    HttpSrv_AppendHtmlEscaped(&o, end, APPL_GetPageName(page));
    HttpSrv_AppendFormatted(&o, end, "\")\r\nFlags: %d\r\nIntvl: %d\r\n", int(display_page.hdr.fl),
                            int(display_page.hdr.ut));
  }
  // Read once, so the number printed and the loop agree. In the full view an empty history is left
  // out, while debug/e shows its heading even with no entries.
  const int entries = ErrList_Count();
  if (what == 'e' || (what == 'a' && entries > 0)) {
    HttpSrv_AppendString(&o, end, "\r\n<u>Error History (debug/e)</u>\r\n");
    HttpSrv_AppendFormatted(&o, end, "   Number of entries = %d, maximum = %d\r\n", entries, 50);
    for (int i = 0; i < entries && i < 50; ++i) {
      HttpSrv_AppendFormatted(&o, end, "[%03d] ", i + 1);
      HttpSrv_AppendHtmlEscaped(&o, end, ErrList_GetText(i));
      HttpSrv_AppendCRLF(&o, end);
    }
  }
  if (what == 's' || what == 'a') {
    HttpSrv_AppendString(&o, end, "\r\n<u>Speed test results (debug/s)</u>\r\n");
    HttpSrv_AppendString(&o, end, " Not available (re-compile with SWI_EXECUTION_PROFILING).\r\n");
  }
  HttpSrv_AppendString(&o, end, "   </PRE>\r\n  </FONT>\r\n<br>\r\n\r\n </BODY></HTML>");
  return int32_t(o - out);
}

int HttpSrv_TracePage(HttpConnection* c, const char*) {
  // The trace needs more room than a normal page. The write pointers are taken after this call
  // because it can change the connection's buffer and its size.
  if (!HttpSrv_FreshResponseBuffer(c, kTraceBuffer)) return HttpSrv_AnswerUnavailable(c);
  char* out = Buffer(c);
  char* o = out;
  const char* end = out + c->responseBufferSize;
  static constexpr char kTitle[] = "Trace History Display";
  HttpSrv_AppendPageHead(kTitle, &o, end, HttpSrv_LoginLevel(c));
  // The closing form tag belongs to the login form that HttpSrv_AppendPageHead leaves open;
  // without it the options form below would be nested, which HTML does not allow.
  HttpSrv_AppendFormatted(&o, end, "<h2>%s</h2>\r\n</form>\r\n", kTitle);
  HttpSrv_AppendString(&o, end, "<form name=\"CapCfg\" method=\"POST\" enctype=\"text/plain\">\r\nOptions: ");
  // Loaded once, so both CAN boxes show the same state even if the mask changes meanwhile.
  const uint32_t mask = Trace_EnableMask.load();
  HttpSrv_AppendCheckBox(&o, end, "trcCAN1", (mask & TRACE_CAN1) != 0, "CAN1 ");
  HttpSrv_AppendCheckBox(&o, end, "trcCAN2", (mask & TRACE_CAN2) != 0, "CAN2 ");
  HttpSrv_AppendCheckBox(&o, end, "trcStopF", Trace_StopWhenFull.load() != 0, "Stop when full ");
  HttpSrv_AppendString(&o, end, "</form>\r\n");
  AppendLinks(&o, end);
  HttpSrv_AppendString(&o, end, "<P>\r\n<pre>\r\n");
  char line[TRACE_TEXT_SIZE + 4];
  Trace_EntryToText(-1, line, sizeof line);
  HttpSrv_AppendHtmlEscaped(&o, end, line);
  HttpSrv_AppendString(&o, end, "\r\n<hr>\r\n");
  // Taken once as the end mark, so entries recorded while the page is being built do not prolong
  // the loop.
  const int head = Trace_GetHeadIndex();
  int shown = 0;
  // Runs from the oldest entry up to, but not including, the head and wraps at the end of the
  // ring; equal indices mean an empty trace. It stops with 4096 bytes or less left, so when space
  // runs out the newest entries are the ones missing.
  for (int i = Trace_GetOldestIndex(); i != head && end - o > 4096; i = (i + 1) % TRACE_RING_SIZE, ++shown) {
    Trace_EntryToText(i, line, sizeof line);
    HttpSrv_AppendHtmlEscaped(&o, end, line);
    const size_t n = std::strlen(line);
    // Some lines may already end in CR LF; testing for it avoids blank lines between entries. The
    // length test keeps the two index accesses inside the text.
    if (n < 2 || line[n - 2] != '\r' || line[n - 1] != '\n') HttpSrv_AppendCRLF(&o, end);
  }
  if (!shown) HttpSrv_AppendString(&o, end, "TRACE-buffer is empty");
  HttpSrv_AppendString(&o, end, "</pre></body></html>");
  HttpSrv_SetPageBody(c, int32_t(o - out));
  return 1;
}

// ---- pieces of generated pages ----

void HttpSrv_AppendPageHead(const char* title, char** out, const char* end, int loginLevel) {
  HttpSrv_AppendString(out, end, "<!DOCTYPE html>\r\n<HTML lang=\"en\">\r\n<HEAD><TITLE>");
  HttpSrv_AppendString(out, end, title);
  HttpSrv_AppendString(out, end, "</TITLE>\r\n<style>\r\n");
  AppendIncluded(out, end, "head_styles.css", 0);
  HttpSrv_AppendString(out, end, "</style>\r\n");
  AppendIncluded(out, end, "javascr1.htm", 0);
  HttpSrv_AppendString(out, end, "</head>\r\n<body>\r\n");
  AppendIncluded(out, end, "top_menu.htm", 0);
  HttpSrv_AppendString(out, end, "<form name=\"Login\" method=\"POST\" enctype=\"text/plain\">\r\n");
  HttpSrv_AppendInfoTableStart(out, end, loginLevel);
}

void HttpSrv_AppendInfoTableStart(char** out, const char* end, int loginLevel) {
  // Level 1 offers Logout. Otherwise the password row is shown, and the table colour sets a failed
  // login (-1) apart from no login. The button and password fields work only inside a form, which
  // the caller has to open.
  if (loginLevel == 1) {
    HttpSrv_AppendString(out, end,
                         "<table class=\"info\" bgcolor=\"#99ffcc\"><tr><td>(logged in)</td>"
                         "<td><input type=\"submit\" name=\"login\" value=\"Logout\"></td></tr></table>\r\n");
    return;
  }
  HttpSrv_AppendString(out, end, loginLevel == -1 ? "<table class=\"info\" bgcolor=\"#ffcccc\">"
                                                  : "<table class=\"info\" bgcolor=\"#99ccff\">");
  HttpSrv_AppendString(out, end,
                       "<tr><td>Enter Password</td><td><input type=\"password\" name=\"password1\" size=\"15\" "
                       "maxlength=\"15\"></td><td><input type=\"submit\" name=\"login\" value=\"Login\"></td></tr>"
                       "</table>\r\n");
}

const char* HttpSrv_CheckedAttribute(int checked) {
  // Both cases carry value 1, since a browser sends the value just for a ticked box; the hidden
  // field in front of the box supplies the 0.
  return checked ? "value=\"1\" checked=\"checked\"" : "value=\"1\"";
}

void HttpSrv_AppendCheckBox(char** out, const char* end, const char* name, int checked, const char* label) {
  AppendCheckBoxWithId(out, end, name, name, checked, label);
}

void HttpSrv_AppendPeriodicUpdateBox(char** out, const char* end) {
  // The id must stay equal to the one that the script of HttpSrv_AppendPeriodicScript looks up, or
  // the page would no longer reload itself.
  AppendCheckBoxWithId(out, end, "PeriodicUpdate", "periodic_update", HttpSrv_PeriodicUpdate, "Periodic Update");
}

void HttpSrv_AppendPeriodicScript(char** out, const char* end, int ms) {
  // The period goes in three times: into the script's comment, the repeat and the first start. The
  // timer sets itself again even when the box is missing or unticked, so a later tick is noticed
  // within one period.
  HttpSrv_AppendFormatted(out, end,
                          "<script>\r\nfunction Periodic() // approximately called every %dms\r\n{\r\n"
                          "  var box = document.getElementById(\"PeriodicUpdate\");\r\n"
                          "  if (box && box.checked) window.location.reload(true);\r\n"
                          "  setTimeout(Periodic, %d);\r\n}\r\nsetTimeout(Periodic, %d);\r\n</script>\r\n",
                          ms, ms, ms);
}
