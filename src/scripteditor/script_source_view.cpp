/*
 * Turns script source into coloured RTF, plain text or XHTML, and holds the text rules of the
 * editor for tabs, wheel, words and declarations. Both coloured forms take the same path: the
 * source is split into lines, a line is classified into token runs, and markup is written where
 * the class changes. Output collects in a small fixed buffer that is flushed to a string or file
 * before it overflows. The buffer also remembers the open link, emphasis or highlight, so it has
 * to be used in text order, with a flush at the end.
 */
#include "scripteditor/script_source_view.h"

#include <cerrno>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/buffered_file.h"
#include "base/code_pages.h"
#include "base/common_text.h"
#include "devices/storage.h"
#include "script/cli_script_context.h"
#include "script/cli_script_hints.h"
#include "script/cli_script_tokens.h"
#include "base/tool_state.h"
#include "platform/regular_file.h"
#include "base/msg_log.h"

namespace {
constexpr uint32_t kStandardRgb[16] = {0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000,
                                       0xFFFF00, 0xFFFFFF, 0x000080, 0x008080, 0x008000, 0x800080,
                                       0x800000, 0x808000, 0x808080, 0xC0C0C0};

// A zero byte counts as a delimiter too, because strchr also finds the terminator of its list.
bool IsDelimiter(char c) { return c == ' ' || std::strchr("()*+,-/:;<=>[]", c) != nullptr; }

// The cast is needed because isalnum is undefined for negative values, which a signed char gives
// from 0x80 up.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

uint32_t RunFlags(int32_t n) {
  // Lines beyond the line table have no flags, so longer sources can still be drawn.
  if (n < 0 || n >= SCRIPT_MAX_LINES) return 0;
  return Script_LineTableView()[n].flags;
}

// Help page of the script language by language number.
const char* HelpBase(int32_t language) {
  return language == LANGUAGE_GERMAN ? "https://help.panelwright.example/scripting_49.htm"
                        : "https://help.panelwright.example/scripting_01.htm";
}
}  // namespace

// The text passed to fn points into the source and is not terminated, so fn must use the length.
// "a\r\n\r\nb" gives "a", an empty line and "b". A line end at the very end starts no further
// line, and empty text gives no call at all.
void ScriptEd_ForEachLine(const char* text, int32_t size,
                          const std::function<void(int32_t, const char*, int32_t)>& fn) {
  if (!text) return;
  int32_t n = 0, start = 0;
  for (int32_t i = 0; i < size; ++i) {
    if (text[i] != '\n') continue;
    int32_t end = i;
    // The test against start keeps an empty line from looking at the byte before it. A CR
    // elsewhere in the line stays part of the text.
    if (end > start && text[end - 1] == '\r') --end;
    fn(n++, text + start, end - start);
    start = i + 1;
  }
  if (start < size) {
    int32_t end = size;
    if (text[end - 1] == '\r') --end;
    fn(n, text + start, end - start);
  }
}

// The runs cover the line from start to end without gaps or overlap, so callers can print them one
// after another and get the whole text back. Definition lines are asked for only with keepBlanks
// and are -1 otherwise.
void ScriptEd_ClassifyLine(int32_t n, const char* text, int32_t length, bool keepBlanks,
                           std::vector<ScriptTokenRun>* runs) {
  runs->clear();
  std::string line(text, size_t(length));  // terminated: the classifier reads to the line end
  const char* p = line.c_str();
  const char* end = p + length;
  ScriptHost* host = Script_Host();
  while (p < end) {
    int consumed = 0;
    int32_t definition = -1;
    int cls = Script_ClassifyToken(host, n, 0, keepBlanks ? &definition : nullptr, keepBlanks ? 1 : 0, &consumed, p,
                                   line.c_str());
    // Guarantees progress when the classifier takes nothing. The run then reaches through the next
    // delimiter: at "@@+1" it would be "@@+", 3 characters. At least one character is taken, since
    // p is before the end.
    if (consumed < 1) {
      cls = STK_UNKNOWN;
      const char* q = p;
      while (q < end && !IsDelimiter(*q)) ++q;
      if (q < end) ++q;
      consumed = int(q - p);
    }
    // Keeps a run inside the line, because callers index the original text with these lengths.
    if (p + consumed > end) consumed = int(end - p);
    runs->push_back({int32_t(p - line.c_str()), consumed, cls, definition});
    p += consumed;
  }
}

// A class may carry several bits and the first match wins, so the order of the tests is the
// priority. The result is a colour number counted from 1 and the bold flag.
ScriptTokenStyle ScriptEd_TokenStyle(int32_t cls) {
  if (cls & STK_PREPROCESSOR) return {12, 0};
  if (cls & STK_COMMENT_OR_STRING) return {9, 0};
  if (cls & STK_KEYWORD) return {1, 1};
  if (cls & STK_CONSTANT) return {11, 0};
  if (cls & (STK_UNKNOWN | STK_VARIABLE | 0x10)) return {1, 0};
  if (cls & (STK_CALLABLE | STK_TYPE)) return {14, 0};
  return {15, 0};
}

uint32_t ScriptEd_StandardColour(int32_t index) { return index >= 1 && index <= 16 ? kStandardRgb[index - 1] : 0; }

int32_t ScriptEd_LineHighlight(int32_t n, int32_t cls) {
  const uint32_t flags = RunFlags(n);
  // Bit 8 or an include token gives the line a background, and bit 16 only selects which one.
  // Flags 8 give 16, flags 24 give 7, and flags 16 alone give 0 unless the token is an include.
  if (!(flags & 8) && !(cls & STK_INCLUDE)) return 0;
  return (flags & 16) ? 7 : 16;
}

void ScriptEd_EmitLineBackground(RtfBuf* buf, int32_t n, int32_t cls) {
  const int32_t highlight = ScriptEd_LineHighlight(n, cls);
  // The highlight is written only when it changes, as RTF keeps it until the next control word.
  // Going back to 0 must be written as well, or the background would run on into the following
  // lines.
  if (highlight != buf->currentHighlight) {
    if (highlight || buf->currentHighlight == 7 || buf->currentHighlight == 16)
      RtfBuf_Printf(buf, "\\highlight%d", highlight);
    buf->currentHighlight = highlight;
  }
  const ScriptTokenStyle s = ScriptEd_TokenStyle(cls);
  // The blank at the end closes the last control word and is not shown. Without it, a digit at the
  // start of the token would be read as part of the number.
  RtfBuf_Printf(buf, "\\cf%d\\b%d\\i0 ", s.colour, s.bold);
}

std::string ScriptEd_RenderHighlightedSource(const char* source, const char* fontName, int32_t pointSize) {
  std::string rtf;
  char storage[1024];
  RtfBuf buf;
  RtfBuf_Init(&buf, storage, int32_t(sizeof storage), &rtf);
  RtfBuf_BeginDocument(&buf, fontName, pointSize);
  RtfBuf_Flush(&buf);
  std::vector<ScriptTokenRun> runs;
  const int32_t size = StrLenBounded(source, 1 << 26);
  ScriptEd_ForEachLine(source, size, [&](int32_t n, const char* text, int32_t length) {
    ScriptEd_ClassifyLine(n, text, length, false, &runs);
    // No class equals -1, so the first run of a line writes its format again, including the line's
    // own background.
    int32_t previous = -1;
    for (const ScriptTokenRun& r : runs) {
      if (r.cls != previous) {
        // The longest format, highlight and style together, takes 24 characters, so 48 free ones
        // are enough.
        if (buf.length + 48 >= buf.capacity) RtfBuf_Flush(&buf);
        ScriptEd_EmitLineBackground(&buf, n, r.cls);
      }
      previous = r.cls;
      for (int32_t i = 0; i < r.length; ++i) {
        const char c = text[r.start + i];
        // a long token flushes on the way instead of being cut at the capacity
        if (buf.length + 8 >= buf.capacity) RtfBuf_Flush(&buf);
        ScriptEd_AppendRtfChar(&buf, c);
      }
    }
    if (buf.length + 8 >= buf.capacity) RtfBuf_Flush(&buf);
    RtfBuf_Append(&buf, "\\par ");
    RtfBuf_Flush(&buf);
  });
  RtfBuf_Append(&buf, "\\par }");
  RtfBuf_Flush(&buf);
  return rtf;
}

// Writes up to four characters for one, so the caller keeps that much room free. Byte 0xE4 becomes
// \'e4, and braces and backslashes get a backslash because RTF would take them as its own syntax.
void ScriptEd_AppendRtfChar(RtfBuf* buf, char c) {
  if (c == '{' || c == '}' || c == '\\') {
    RtfBuf_PutChar(buf, '\\');
    RtfBuf_PutChar(buf, c);
  } else if (uint8_t(c) >= 0x80) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\'%02x", uint8_t(c));  // 7-bit RTF: the code page's byte
    RtfBuf_Append(buf, hex);
  } else {
    RtfBuf_PutChar(buf, c);
  }
}

// Returns 0 if the file can't be created, otherwise the result of closing it.
int ScriptEd_WriteFile(const char* path, const std::string& bytes) {
  auto file = std::make_unique<BufferedFile>();
  if (!BFILE_Create(file.get(), path, BFILE_CREATE_REPLACE)) return 0;
  if (!bytes.empty()) BFILE_Write(file.get(), bytes.data(), int32_t(bytes.size()));
  return BFILE_Close(file.get());
}

// Brings mixed line ends to CR LF and also ends the last line: "a\nb" with 3 bytes becomes 6. The
// reserve only saves reallocations, as the string grows when there are more lines.
int ScriptEd_ExportText(const char* path, const char* source, int32_t size) {
  std::string out;
  out.reserve(size_t(size) + 1024);
  ScriptEd_ForEachLine(source, size, [&](int32_t, const char* text, int32_t length) {
    out.append(text, size_t(length));
    out += "\r\n";
  });
  return ScriptEd_WriteFile(path, out);
}

// A source of exactly STOR_SCRIPT_MAX bytes does not fit.
int ScriptEd_SourceFits(int32_t size) { return size < STOR_SCRIPT_MAX ? 1 : 0; }

// Returns 0 when the file was read, -1 when it can't be opened or read in full, and -2 when it is
// too large. An empty file is a success with no bytes.
int ScriptEd_ReadImportFile(const char* path, std::string* bytes) {
  bytes->clear();
  std::FILE* f = OpenRegularFileStream(path);
  if (!f) {
    LogOpenError(path, errno);
    return -1;
  }
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  if (size < 0) {
    std::fclose(f);
    return -1;
  }
  if (size >= STOR_SCRIPT_MAX * 2L) {  // even with every line end LF alone it cannot fit
    std::fclose(f);
    return -2;
  }
  bytes->resize(size_t(size));
  const size_t got = size ? std::fread(bytes->data(), 1, size_t(size), f) : 0;
  std::fclose(f);
  // After a short read the string still has the full size with zeros at its end, so callers must
  // not use it unless the result is 0.
  if (got != size_t(size)) return -1;
  return 0;
}

// ---- XHTML ----

void HtmlOut_Init(HtmlOut* out, char* buffer, int32_t capacity, int32_t mode, int32_t language) {
  // Clearing the whole struct also means no file, no sink, no open link and no open em. The caller
  // sets a target afterwards, and the buffer has to outlive the struct's use.
  std::memset(out, 0, sizeof *out);
  out->buffer = buffer;
  out->capacity = capacity;
  out->mode = mode;
  out->definitionLine = -1;
  StrCopyBounded(out->helpBase, HelpBase(language), int(sizeof out->helpBase));
}

// The text goes to the file, the sink or both, and with neither set it is dropped. The length is
// reset either way, so a flush can be repeated at no cost.
void HtmlOut_Flush(HtmlOut* out) {
  if (!out->buffer || out->length <= 0) return;
  if (out->file) BFILE_Write(static_cast<BufferedFile*>(out->file), out->buffer, out->length);
  if (out->sink) out->sink->append(out->buffer, size_t(out->length));
  out->length = 0;
}

void HtmlOut_PutChar(HtmlOut* out, char c) {
  if (!out->buffer || out->capacity <= 1) return;
  // One byte stays reserved for the terminator, so a buffer of 4096 holds 4095 characters before
  // it is flushed.
  if (out->length + 1 >= out->capacity) HtmlOut_Flush(out);  // a full buffer is written, nothing dropped
  out->buffer[out->length++] = c;
  out->buffer[out->length] = 0;
}

void HtmlOut_Append(HtmlOut* out, const char* text) {
  for (; text && *text; ++text) HtmlOut_PutChar(out, *text);
}

// Bytes from 0x80 up are written as numeric references, such as &#8364; for the euro sign 0x80, so
// the page stays plain ASCII and does not depend on the charset it is read with.
void HtmlOut_AppendEscapedChar(HtmlOut* out, char c) {
  const uint8_t b = uint8_t(c);
  if (c == '&') {
    HtmlOut_Append(out, "&amp;");
  } else if (c == '<') {
    HtmlOut_Append(out, "&lt;");
  } else if (c == '>') {
    HtmlOut_Append(out, "&gt;");
  } else if (c == '"') {
    HtmlOut_Append(out, "&quot;");
  } else if (b >= 0x80) {
    const char one[2] = {c, 0};
    uint32_t cp = 0;
    DecodeText(one, ENC_CP1252, &cp, nullptr, 1);
    if (cp >= 0x8000 && cp < 0x8100) cp = 0xFFFD;  // undefined Windows-1252 byte
    char ref[16];
    std::snprintf(ref, sizeof ref, "&#%u;", cp);
    HtmlOut_Append(out, ref);
  } else if (b < 0x20 && c != '\t' && c != '\r' && c != '\n') {
    HtmlOut_Append(out, "&#xFFFD;");  // not allowed in XML
  } else {
    HtmlOut_PutChar(out, c);
  }
}

// Meant for short markup: text beyond 511 characters is cut. Nothing is escaped here, so source
// text has to go through HtmlOut_AppendEscapedChar.
void HtmlOut_Printf(HtmlOut* out, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  HtmlOut_Append(out, text);
}

void HtmlOut_CloseLink(HtmlOut* out) {
  if (!out->linkOpen) return;
  HtmlOut_Append(out, "</a>");
  out->linkOpen = 0;
}

void HtmlOut_OpenLink(HtmlOut* out, int32_t type, const char* address, int32_t addressLength, const char* anchor) {
  // Links can't nest in HTML, so an open one ends first.
  HtmlOut_CloseLink(out);
  HtmlOut_Append(out, "<a href=\"");
  // An address without a scheme would be taken as relative to the page.
  if (CompareNoCaseN(address, "www.", 4) == 0) HtmlOut_Append(out, "http://");
  // The length allows the address to be the start of a longer text, as with web addresses found
  // inside a comment.
  for (int32_t i = 0; i < addressLength && address[i]; ++i) HtmlOut_AppendEscapedChar(out, address[i]);
  if (anchor && anchor[0]) {
    if (anchor[0] != '#') HtmlOut_PutChar(out, '#');
    for (const char* a = anchor; *a; ++a) HtmlOut_AppendEscapedChar(out, *a);
  }
  HtmlOut_PutChar(out, '"');
  // Types 1 to 5 select k, c, t, v and f, and the blank only fills index 0. Type 0, used for web
  // addresses, gets no class.
  static const char kClasses[] = " kctvf";
  if (type >= 1 && type <= 5) HtmlOut_Printf(out, " class=\"%c\"", kClasses[type]);
  HtmlOut_PutChar(out, '>');
  out->linkOpen = 1;
}

void HtmlOut_CloseEm(HtmlOut* out) {
  if (!out->emClass) return;
  HtmlOut_CloseLink(out);  // links nest inside the em
  HtmlOut_Append(out, "</em>");
  out->emClass = 0;
}

namespace {
void OpenEm(HtmlOut* out, char cls) {
  // Without mode bit 1 no em is written, so emClass stays 0 and the closing calls do nothing.
  if (!(out->mode & 1)) return;
  if (out->emClass == cls) return;
  HtmlOut_CloseEm(out);
  // Needed besides HtmlOut_CloseEm, which returns early when no em is open and would leave a link
  // open.
  HtmlOut_CloseLink(out);  // an em never opens inside a link
  HtmlOut_Printf(out, "<em class=\"%c\">", cls);
  out->emClass = cls;
}

void LineLink(HtmlOut* out, int32_t type) {
  char target[16];
  std::snprintf(target, sizeof target, "#%d", out->definitionLine);
  HtmlOut_OpenLink(out, type, target, int32_t(std::strlen(target)), nullptr);
}
}  // namespace

// Switches the markup to the class of the next token. It reads definitionLine and anchor, so both
// have to be set before the call. As with the token styles, the first matching bit decides.
void HtmlOut_SetTokenClass(HtmlOut* out, int32_t cls) {
  if (!(cls & STK_KEYWORD)) HtmlOut_CloseLink(out);
  // Comment markup ends here because the branches below that open a link do not close an em, and
  // the link would otherwise land inside the comment's.
  if (out->emClass == 'r' && !(cls & STK_COMMENT_OR_STRING)) HtmlOut_CloseEm(out);
  const bool defined = out->definitionLine > 0;
  if (cls & STK_PREPROCESSOR) {
    OpenEm(out, 'p');
  } else if (cls & STK_COMMENT_OR_STRING) {
    OpenEm(out, 'r');
  } else if (cls & STK_KEYWORD) {
    if (out->mode & 2)
      HtmlOut_OpenLink(out, 1, out->helpBase, int32_t(std::strlen(out->helpBase)), out->anchor);
    else
      OpenEm(out, 'k');
  } else if (cls & STK_CONSTANT) {
    if (defined) LineLink(out, 2);
    else OpenEm(out, 'c');
  } else if (cls & STK_TYPE) {
    if (defined) LineLink(out, 3);
    else HtmlOut_OpenLink(out, 3, out->helpBase, int32_t(std::strlen(out->helpBase)), out->anchor);
  } else if (cls & (STK_VARIABLE | 0x10)) {
    if (defined) LineLink(out, 4);
    else OpenEm(out, 'v');
  } else if (cls & STK_CALLABLE) {
    if (defined) LineLink(out, 5);
    else OpenEm(out, 'f');
  } else {
    // A class with none of these bits is plain text, so the open em and any link in it end.
    HtmlOut_CloseEm(out);
  }
}

void HtmlOut_WriteHeader(HtmlOut* out) {
  static const char* const kLines[] = {
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">",
      "<html>",
      "<head>",
      "  <META http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\" />",
      " <title>Script sourcecode</title>",
      "<style type=\"text/css\">",
  };
  for (const char* line : kLines) {
    HtmlOut_Append(out, line);
    HtmlOut_Append(out, "\r\n");
  }
  static const char* const kStates[] = {"link", "visited", "hover", "active"};
  HtmlOut_Append(out, " a:link { color:blue; text-decoration:underline}\r\n");
  HtmlOut_Append(out, " a:visited { color:purple; text-decoration:underline}\r\n");
  HtmlOut_Append(out, " a:hover { color:navy; text-decoration:underline}\r\n");
  HtmlOut_Append(out, " a:active { color:blue; text-decoration:underline}\r\n");
  static const struct {
    char cls;
    const char* colour;
    bool boldLink;
  } kLinks[] = {{'k', "black", true}, {'c', "green", true}, {'t', "navy", true}, {'v', "teal", false},
                {'f', "maroon", false}};
  // Writes four rules for a class letter, one per link state. For k the first is " a.k:link {
  // color:black; font-weight:bold; text-decoration:none}", and only hover underlines. The letters
  // must stay those of HtmlOut_OpenLink.
  for (const auto& l : kLinks) {
    const char* decorations[4] = {"text-decoration:none", "text-decoration:none", "text-decoration:underline",
                                  "text-decoration:none"};
    for (int s = 0; s < 4; ++s) {
      HtmlOut_Printf(out, " a.%c:%s { color:%s; %s%s}\r\n", l.cls, kStates[s], l.colour,
                     s == 0 && l.boldLink ? "font-weight:bold; " : "", decorations[s]);
    }
  }
  HtmlOut_Append(out, " em.r { color:blue; font-style:normal; text-decoration:none}\r\n");
  HtmlOut_Append(out, " em.k { color:black; font-style:normal; font-weight:bold; text-decoration:none}\r\n");
  HtmlOut_Append(out, " em.c { color:green; font-style:normal; text-decoration:none}\r\n");
  HtmlOut_Append(out, " em.t { color:navy; font-style:normal; font-weight:bold; text-decoration:none}\r\n");
  HtmlOut_Append(out, " em.v { color:teal; font-style:normal; text-decoration:none}\r\n");
  HtmlOut_Append(out, " em.f { color:maroon; font-style:normal; text-decoration:none}\r\n");
  HtmlOut_Append(out, "</style>\r\n</head>\r\n<body><pre>\r\n");
}

void HtmlOut_WriteFooter(HtmlOut* out) { HtmlOut_Append(out, "\r\n</pre></body></html>\r\n"); }

namespace {
void WriteHtmlBody(HtmlOut* out, const char* source) {
  std::vector<ScriptTokenRun> runs;
  const int32_t size = StrLenBounded(source, 1 << 26);
  ScriptEd_ForEachLine(source, size, [&](int32_t n, const char* text, int32_t length) {
    // Jump targets for links to definitions, numbered from 0 like the definition lines.
    if (out->mode & 2) HtmlOut_Printf(out, "<a name=\"%d\"></a>", n);
    ScriptEd_ClassifyLine(n, text, length, true, &runs);
    int32_t previous = -1;
    for (const ScriptTokenRun& r : runs) {
      const char* token = text + r.start;
      // Set before HtmlOut_SetTokenClass, which decides by it between a link and an em.
      out->definitionLine = r.definitionLine;
      // The anchor is the token without blanks and with dots as underscores, so "ab.cd " gives
      // "ab_cd". At 79 characters it takes 80 bytes with the terminator.
      if ((r.cls & (STK_KEYWORD | STK_TYPE)) && r.length >= 1 && r.length <= 79) {
        int32_t a = 0;
        for (int32_t i = 0; i < r.length; ++i)
          if (token[i] != ' ' && token[i] != '\t') out->anchor[a++] = token[i] == '.' ? '_' : token[i];
        out->anchor[a] = 0;
      }
      if (r.cls != previous) HtmlOut_SetTokenClass(out, r.cls);
      previous = r.cls;
      int32_t linkEnd = -1;  // end of the web address link in this token
      for (int32_t i = 0; i < r.length; ++i) {
        // A web address is looked for only in comments and strings, after a blank and with at
        // least 5 characters left. The test against linkEnd keeps a second link from starting
        // inside the first.
        if ((r.cls & STK_COMMENT_OR_STRING) && i > 0 && i >= linkEnd && token[i] != ' ' && token[i - 1] == ' ' &&
            r.length - i >= 5) {
          std::string rest(token + i, size_t(r.length - i));
          int urlLength = 0;
          if (UrlPrefixLength(rest.c_str(), &urlLength) && urlLength > 0) {
            HtmlOut_OpenLink(out, 0, rest.c_str(), urlLength, nullptr);
            linkEnd = i + urlLength;
          }
        }
        HtmlOut_AppendEscapedChar(out, token[i]);
        // linkEnd is the index after the address: one of 15 characters found at 7 gives 22, and
        // the link closes after character 21.
        if (i + 1 == linkEnd) HtmlOut_CloseLink(out);
      }
    }
    HtmlOut_CloseLink(out);
    // No link or em runs over a line end. The next line starts with previous at -1 and opens its
    // own.
    HtmlOut_SetTokenClass(out, STK_UNKNOWN);
    HtmlOut_Append(out, "\r\n");
    HtmlOut_Flush(out);
  });
  HtmlOut_CloseLink(out);
  HtmlOut_CloseEm(out);
}
}  // namespace

// Returns 0 if the file can't be created, otherwise the result of closing it. A null source gives
// a page with an empty body.
int ScriptEd_ExportHtml(const char* path, const char* source, int32_t mode) {
  char storage[4096];
  HtmlOut out;
  HtmlOut_Init(&out, storage, int32_t(sizeof storage), mode, Language);
  auto file = std::make_unique<BufferedFile>();
  if (!BFILE_Create(file.get(), path, BFILE_CREATE_REPLACE)) return 0;
  out.file = file.get();
  HtmlOut_WriteHeader(&out);
  WriteHtmlBody(&out, source ? source : "");
  HtmlOut_WriteFooter(&out);
  // Writes what is still in the buffer, at least the end of the footer, and has to come before the
  // close.
  HtmlOut_Flush(&out);
  return BFILE_Close(file.get());
}

// Builds the same page as ScriptEd_ExportHtml for the same source and mode, but collects it in a
// string.
std::string ScriptEd_HtmlPage(const char* source, int32_t mode) {
  char storage[4096];
  std::string page;
  HtmlOut out;
  HtmlOut_Init(&out, storage, int32_t(sizeof storage), mode, Language);
  out.sink = &page;
  HtmlOut_WriteHeader(&out);
  WriteHtmlBody(&out, source ? source : "");
  HtmlOut_WriteFooter(&out);
  HtmlOut_Flush(&out);
  return page;
}

// ---- editor rules ----

int32_t ScriptEd_TabWidth(int32_t setting) { return setting < 3 ? 3 : setting > 8 ? 8 : setting; }

// Returns the new column and the number of blanks to insert. With width 4, Tab at column 5 goes to
// 8 with 3 blanks, and at column 4 to 8 with 4. In the overwrite case the caret moves the same way
// but nothing is inserted.
TabMove ScriptEd_TabMove(int32_t column, int32_t width, bool shift, bool overwriteLikeBorland) {
  width = ScriptEd_TabWidth(width);
  if (shift) {
    int32_t c = column;
    // Steps at least once, so from a tab stop it goes to the one before: with width 4, column 5
    // gives 4 and column 4 gives 0. From column 0 it reaches -1, which the return sets back to 0.
    do {
      --c;
    } while (c > 0 && c % width != 0);
    return {c < 0 ? 0 : c, 0};
  }
  const int32_t next = (column / width + 1) * width;
  if (overwriteLikeBorland) return {next, 0};
  return {next, next - column};
}

// A usual wheel notch of 120 gives -3, three lines up, and -120 gives 3. Movements below 40 give
// 0.
int32_t ScriptEd_WheelLines(int32_t delta) { return -(delta / 40); }

// Finds the word around a column, or the one ending just before it. In "x:=app.count+1" column 8
// gives "app.count", while column 4 gives only "app", because dots to the right are taken only
// after one was crossed to the left.
std::string ScriptEd_WordAt(const std::string& line, int32_t column) {
  const int32_t n = int32_t(line.size());
  if (column < 0 || column >= n) return "";
  int32_t start = column;
  bool dot = false;
  while (start > 0) {
    const char c = line[size_t(start - 1)];
    if (IsWordChar(c)) {
      // A dot is crossed only from column 2 on: in "a.b" column 2 gives "b".
      --start;
    } else if (c == '.' && start - 1 >= 2) {
      dot = true;
      --start;
    } else {
      break;
    }
  }
  int32_t end = column;
  while (end < n && (IsWordChar(line[size_t(end)]) || (dot && line[size_t(end)] == '.'))) ++end;
  // A type suffix directly after the word belongs to it, but never forms a word alone.
  if (end < n && end > start && Script_TypeSuffixToType(line.c_str() + end, nullptr)) ++end;
  std::string word = line.substr(size_t(start), size_t(end - start));
  if (word.size() > 255) word.resize(255);
  return word;
}

// Tries the lines in order and returns the first match, so a later declaration of the same name is
// not found. Keywords compare without case but the name exactly, and blanks before the keyword
// rule a line out.
int32_t ScriptEd_FindDeclarationIn(int32_t count, const std::function<std::string(int32_t)>& lineAt,
                                   const char* name, const char* keyword) {
  if (!name) return -1;
  if (std::strncmp(name, "script.", 7) == 0) name += 7;
  // Checked after the prefix is removed, so "script." alone finds nothing.
  if (!name[0]) return -1;
  for (int32_t n = 0; n < count; ++n) {
    std::string text = lineAt(n);
    if (text.size() > 1023) text.resize(1023);
    const char* p = text.c_str();
    if (keyword && keyword[0]) {
      const int k = int(std::strlen(keyword));
      if (CompareNoCaseN(p, keyword, k) != 0) continue;
      p += k;
    } else if (CompareNoCaseN(p, "proc ", 5) == 0 || CompareNoCaseN(p, "func ", 5) == 0) {
      p += 5;
    } else {
      continue;
    }
    while (*p == ' ' || *p == '\t') ++p;
    const char* q = name;
    bool match = true;
    // The name may bring its parameter list along, as it is compared only up to "(" or a blank:
    // "Init(x)" looks for "Init".
    for (; *q && *q != '(' && *q != ' '; ++q, ++p) {
      if (!std::isalnum(static_cast<unsigned char>(*q)) || *q != *p) {
        match = false;
        break;
      }
    }
    if (!match) continue;
    // The name has to end here too, so "Init" does not find "proc InitAll".
    if (std::isalnum(static_cast<unsigned char>(*p))) continue;
    return n;
  }
  return -1;
}
