// A small bounded builder of rich text (RTF) that flushes into a memory stream,
// and the conversion of the subset it writes into HTML for the tool's text views.
#pragma once
#include <cstdint>
#include <string>

struct RtfBuf {
  char* buffer;              // caller's storage; null makes every append a no-op
  int32_t capacity;          // size of the storage including the terminator
  int32_t length;            // characters in the storage
  int32_t invisibleCount;    // characters of the current content that are control words
  int32_t spaceNeeded;       // a control word was written last
  int32_t wrapWidth;         // characters per line of continued values, 0 unused
  int32_t currentHighlight;  // background colour index last written
  std::string* stream;       // where RtfBuf_Flush writes, may be null
};

void RtfBuf_Init(RtfBuf* buf, char* buffer, int32_t capacity, std::string* stream, int32_t wrapWidth = 0);
void RtfBuf_PutChar(RtfBuf* buf, char c);
void RtfBuf_Append(RtfBuf* buf, const char* text);
void RtfBuf_AppendN(RtfBuf* buf, const char* text, int32_t n);
// A backslash before every '\\', '{' and '}'.
void RtfBuf_AppendEscaped(RtfBuf* buf, const char* text);
// Formats into the free space only when more than 20 characters are free.
void RtfBuf_Printf(RtfBuf* buf, const char* format, ...) __attribute__((format(printf, 2, 3)));
void RtfBuf_PrintfEscaped(RtfBuf* buf, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Blanks while the visible length of the line is below column.
void RtfBuf_PadToColumn(RtfBuf* buf, int32_t column);
void RtfBuf_BeginLink(RtfBuf* buf);
void RtfBuf_EndLink(RtfBuf* buf);
// Writes the buffered characters into the stream and empties the buffer.
void RtfBuf_Flush(RtfBuf* buf);
// The document header with one font and the colour table of the 16 standard
// colours (RTF colour indexes 1..16); flushes on the way when the storage fills.
void RtfBuf_BeginDocument(RtfBuf* buf, const char* fontName, int32_t pointSize);
// The same with the 256 8-bit colours behind the standard ones (indexes 17..272).
void RtfBuf_BeginPaletteDocument(RtfBuf* buf, const char* fontName, int32_t pointSize);

// The rich text that RtfBuf writes (font and colour tables, \cf, \highlight,
// \b, \i, \ul, \plain, \par, escapes) as an HTML fragment; other control words
// and groups are left out. Text outside ASCII is taken as Windows-1252, \uN
// as its code point. \par ends a line (<br>), or with paragraphs a paragraph
// (<p>, inside one <div> with the first text's style and blanks kept), which
// Qt lays out far quicker in long texts; the reader gives <p> no margins.
std::string RtfToHtml(const std::string& rtf, bool paragraphs = false);
