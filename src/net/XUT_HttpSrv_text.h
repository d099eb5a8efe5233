// Bounded text, keyword and address helpers of the web server, used by its
// pages and by other modules that build texts: appending to an output buffer
// that never overflows, reading words, lines, keywords and numbers at a text
// cursor, searching, HTML and URL escaping; the IPv4 addresses of
// base/ip_address.h come with it. No state.
//
// Output: *out points into a buffer that ends at end (one past its last byte).
// Characters are written only before end - 2, the terminating zero at most at
// end - 2; the last byte before end is never written. Every append leaves the
// output terminated and returns the characters it appended.
//
// A cursor is a pointer to a text pointer; readers move it over what they read
// and leave it where it was when they fail.
#pragma once
#include <cstdint>

#include "base/ip_address.h"  // the IPv4 address helpers

// A keyword table: rows of text and code, ended by a row with a null text.
// Lookups take the first row whose text the input starts with, so a longer
// text stands before its prefix.
struct HttpKeyword {
  const char* text;
  uint32_t code;
};

// The protocol's tables: methods (GET 0, POST 1, PUT 2, DELETE 4, OPTIONS 5),
// header lines (matched at the CR LF before the line), content types (flags)
// and Content-Disposition values.
enum : uint32_t {
  HTTP_HDR_HOST = 1,
  HTTP_HDR_USER_AGENT = 2,
  HTTP_HDR_REFERER = 8,
  HTTP_HDR_CONTENT_TYPE = 9,
  HTTP_HDR_CONTENT_LENGTH = 10,
  HTTP_HDR_CONTENT_DISPOSITION = 11,
  HTTP_HDR_COOKIE = 13,
  HTTP_HDR_ORIGIN = 14,
  HTTP_HDR_OWN_PAGE = 15,  // X-Xut-Page, sent by the scripts of the server's own pages
};
extern const HttpKeyword HttpSrv_MethodTable[];
extern const HttpKeyword HttpSrv_HeaderTable[];
extern const HttpKeyword HttpSrv_ContentTypeTable[];
extern const HttpKeyword HttpSrv_DispositionTable[];

enum : uint32_t {
  HTTP_CT_TEXT = 0x1,
  HTTP_CT_HTML_LATIN1 = 0x4,
  HTTP_CT_PLAIN = 0x2,
  HTTP_CT_ICON = 0x40,
  HTTP_CT_BMP = 0x20,
  HTTP_CT_WAV = 0x200,
  HTTP_CT_APPLICATION = 0x800,
  HTTP_CT_FORM = 0x1000,
  HTTP_CT_JSON = 0x2000,
  HTTP_CT_OCTETS = 0x4000,
  HTTP_CT_MULTIPART_FORM = 0x10000,
  HTTP_CT_MULTIPART = 0x20000,
  HTTP_CT_XML_UTF8 = 0x200000,
  HTTP_CT_ANY = 0xFFFFFF,
};

// ---- appending ----
int HttpSrv_AppendChar(char** out, const char* end, char c);
int HttpSrv_AppendString(char** out, const char* end, const char* text);
int HttpSrv_AppendCRLF(char** out, const char* end);
// Decimal, "-" for negative values, at most 15 digits; width > 0 right-aligns in
// a field of blanks (the sign counts). Nothing, and 0, when it does not fit.
int HttpSrv_AppendInt(char** out, const char* end, int64_t value, int width);
// printf-style text of at most 512 characters, appended as a string.
int HttpSrv_AppendFormatted(char** out, const char* end, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int HttpSrv_AppendContentLength(char** out, const char* end, int64_t length);
// "Content-Type:%s\r\n" with the first table text of the flag ("" when none).
int HttpSrv_AppendContentType(char** out, const char* end, uint32_t type);
// The text with & < > " ' as character references; an entity is never cut.
int HttpSrv_AppendHtmlEscaped(char** out, const char* end, const char* text);
// The text with every byte but A-Z a-z 0-9 - . _ ~ as %XX; an escape is never cut.
int HttpSrv_AppendUrlEncoded(char** out, const char* end, const char* text);
// Blanks up to exactly width characters; a longer text is cut to width and its
// last kept character blanked (width > 1). The text needs width + 1 bytes.
// Returns its end.
char* HttpSrv_PadWithSpaces(char* text, int width);

// ---- reading at a cursor ----
// Skips blanks; a quoted word runs to the closing quote (the cursor ends behind
// it), CR, LF or the end, another word to a blank, CR, LF or the end. Stores at
// most max characters and a zero (buffer: max + 1 bytes); the rest of the word
// is skipped. Returns the characters stored.
int HttpSrv_ParseWord(const char** cursor, char* buffer, int max);
// Up to CR, LF or the end, at most max characters (buffer: max + 1 bytes).
int HttpSrv_CopyRestOfLine(const char** cursor, char* buffer, int max);
// Up to delimiter1, delimiter2 or the end, decoding "%" and two hexadecimal
// digits and "+" as a blank; an escape of value 0 or with a bad digit stores
// nothing. At most max characters are stored (buffer: max + 1 bytes); what does
// not fit is passed over. Returns the source characters consumed, the delimiter
// not included.
int HttpSrv_CopyUntilDelimiter(const char* text, char* buffer, int max, char delimiter1, char delimiter2);
// The same for a request path: "+" stays a "+".
int HttpSrv_DecodePath(const char* text, char* buffer, int max, char delimiter1, char delimiter2);
// Value of exactly n hexadecimal digits, or -1 with the cursor unchanged.
int32_t HttpSrv_ParseHexDigits(int n, const char** cursor);
int HttpSrv_SkipLiteral(const char** cursor, const char* text);
int HttpSrv_SkipLiteralNoCase(const char** cursor, const char* text);
// Skips blanks and tabs; returns the next character.
char HttpSrv_SkipSpaces(const char** cursor);
void HttpSrv_SkipToEnd(const char** cursor);
// Code of the first row the input starts with, or of the row equal to a quoted
// text (the cursor behind the closing quote); else 0.
uint32_t HttpSrv_ParseKeyword(const char** cursor, const HttpKeyword* table);
uint32_t HttpSrv_ParseKeywordNoCase(const char** cursor, const HttpKeyword* table);
const char* HttpSrv_KeywordText(uint32_t code, const HttpKeyword* table);
// OR of the content-type flags of a comma-separated list up to the line end; "*" is 0xFFFFFF.
uint32_t HttpSrv_ParseMimeTypeList(const char* text);

// ---- searching ----
enum : int { HTTP_FIND_NOCASE = 1, HTTP_FIND_TEXT_LENGTH = 2 };
// First occurrence of pattern lying wholly within the first n characters.
// HTTP_FIND_TEXT_LENGTH limits n to the text's length (n <= 0: 255 at most);
// without it n <= 0 finds nothing.
const char* HttpSrv_FindString(const char* text, const char* pattern, int n, int flags);
// Case-sensitive; the position behind the match.
const char* HttpSrv_FindStringEnd(const char* text, const char* pattern, int n);
// First occurrence of text lying wholly within [from, limit), or null; the
// span may hold zero bytes.
const char* HttpSrv_FindInSpan(const char* from, const char* limit, const char* text);
