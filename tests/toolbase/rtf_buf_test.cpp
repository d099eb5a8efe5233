/*
 * Checks the builder that assembles RTF in a block of fixed size and the reader that turns this
 * RTF into HTML. Appended text collects in the caller's storage, and a flush moves it to the end
 * of a string stream and empties the storage. The tests therefore look at the storage for text
 * still pending and flush before they read the stream. Escaping, the limits of the capacity and
 * padding by visible characters are checked on small buffers, whole documents on larger ones.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "toolbase/rtf_buf.h"

namespace {
// The buffer works on the storage and stream beside it, so a copied Builder would still write into
// the first one. The capacity may be set below 64 to reach the limit early, but not above it.
struct Builder {
  char storage[64];
  std::string stream;
  RtfBuf buf;
  explicit Builder(int capacity = 64) { RtfBuf_Init(&buf, storage, capacity, &stream); }
  std::string Text() const { return std::string(storage, size_t(buf.length)); }
};
}  // namespace

TEST(RtfBuf, EscapesBracesAndBackslashesAndStopsAtItsCapacity) {
  Builder b;
  RtfBuf_AppendEscaped(&b.buf, "a{b}c\\d");
  EXPECT_EQ(b.Text(), "a\\{b\\}c\\\\d");
  Builder small(4);
  RtfBuf_AppendEscaped(&small.buf, "ab{c");  // "ab" fits, "\{" would reach the terminator
  EXPECT_EQ(small.Text(), "ab");
  // A plain append is cut at the limit, while an escape pair is left out whole: one place is free
  // before the terminator, so only "x" is stored.
  RtfBuf_Append(&small.buf, "xyzzy");
  EXPECT_EQ(small.Text(), "abx");
  EXPECT_EQ(small.storage[3], 0);
  RtfBuf null{};
  RtfBuf_Init(&null, nullptr, 10, nullptr);
  RtfBuf_Append(&null, "nothing");  // no storage: a no-op
  EXPECT_EQ(null.length, 0);
}

TEST(RtfBuf, PrintfNeedsMoreThanTwentyFreeCharacters) {
  Builder b(41);
  RtfBuf_Append(&b.buf, "12345678901234567890");  // 20 characters free beside the terminator
  RtfBuf_Printf(&b.buf, "%d", 7);
  EXPECT_EQ(b.buf.length, 20);
  // One more byte of capacity makes the difference: 42 - 20 - 1 leaves 21 free characters, and the
  // text is written.
  Builder c(42);
  RtfBuf_Append(&c.buf, "12345678901234567890");
  RtfBuf_PrintfEscaped(&c.buf, "{%d}", 7);
  EXPECT_EQ(c.Text(), "12345678901234567890\\{7\\}");
}

TEST(RtfBuf, LinksAreInvisibleForThePaddingAndFlushEmptiesIntoTheStream) {
  Builder b;
  RtfBuf_BeginLink(&b.buf);
  RtfBuf_Append(&b.buf, "go");
  RtfBuf_EndLink(&b.buf);
  RtfBuf_PadToColumn(&b.buf, 5);
  EXPECT_EQ(b.Text(), "\\cf9\\ul go\\cf0\\ul0    ");
  RtfBuf_Flush(&b.buf);
  EXPECT_EQ(b.buf.length, 0);
  EXPECT_EQ(b.buf.invisibleCount, 0);
  EXPECT_EQ(b.stream, "\\cf9\\ul go\\cf0\\ul0    ");
}

TEST(RtfBuf, DocumentHeaderFlushesItsLinesIntoTheStream) {
  char storage[1024];
  std::string stream;
  RtfBuf buf;
  RtfBuf_Init(&buf, storage, sizeof storage, &stream);
  RtfBuf_BeginDocument(&buf, "Courier New", 10);
  RtfBuf_Flush(&buf);
  // Searching backwards from position 0 can match only at the start, so 0 means that the stream
  // begins with this header.
  EXPECT_EQ(stream.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl{\\f0\\fnil\\fcharset0 Courier New;}}\r\n"
                         "{\\colortbl;\\red0\\green0\\blue0;\r\n\\red0\\green0\\blue255;\r\n",
                         0),
            0u);
  // RTF gives font sizes in half points, so size 10 appears as \fs20.
  EXPECT_NE(stream.find("\\red192\\green192\\blue192;\r\n}\r\n\\viewkind4\\uc1\\pard\\sl-240\\f0\\fs20 "
                        "\\deflang1033\\pard\\sl-240\\plain\\cf1\\f2\\fs20 \r\n"),
            std::string::npos);
  // The palette version holds 16 + 256 colours; it does not fit 1024 characters at once.
  stream.clear();
  RtfBuf_BeginPaletteDocument(&buf, "Arial", 9);
  RtfBuf_Flush(&buf);
  size_t entries = 0;
  for (size_t at = stream.find("\\blue"); at != std::string::npos; at = stream.find("\\blue", at + 1)) ++entries;
  EXPECT_EQ(entries, 272u);
  EXPECT_NE(stream.find("\\red255\\green255\\blue255;\r\n}\r\n"), std::string::npos);  // k = 255
}

TEST(RtfBuf, ItsSubsetBecomesHtml) {
  char storage[1024];
  std::string stream;
  RtfBuf buf;
  RtfBuf_Init(&buf, storage, sizeof storage, &stream);
  RtfBuf_BeginDocument(&buf, "Courier New", 10);
  // The space after a control word ends it and is not text, so of the two spaces before "x" one
  // remains. Unescaped braces only group and vanish, while the escaped ones of the next call stay
  // visible.
  RtfBuf_Append(&buf, "\\cf6\\b1 red<b>\\b0\\cf1  x  {y}\\par ");
  // 0xE4 is a character of code page 1252, which the header names, and comes out as the UTF-8 pair
  // C3 A4.
  RtfBuf_AppendEscaped(&buf, "a{b}\\c \xE4");
  RtfBuf_Append(&buf, "\\par }");
  RtfBuf_Flush(&buf);
  const std::string html = RtfToHtml(stream);
  EXPECT_EQ(html,
            "<span style=\"color:#ff0000;font-weight:bold;\">red&lt;b&gt;</span>"
            "<span style=\"color:#000000;\">&nbsp;x &nbsp;y<br>a{b}\\c \xC3\xA4<br></span>");
}

// Bytes above 0x7F leave the builder as \'hh: an independent reader (unrtf)
// and our own reader both see the character; the padding counts it once.
TEST(RtfBuf, EightBitTextIsWrittenAsHexEscapes) {
  char storage[1024];
  std::string stream;
  RtfBuf buf;
  RtfBuf_Init(&buf, storage, sizeof storage, &stream);
  RtfBuf_BeginDocument(&buf, "Courier New", 10);
  // Moves the header out, so that the storage compared below holds this one line only.
  RtfBuf_Flush(&buf);
  RtfBuf_AppendEscaped(&buf, "caf\xE9");
  // Four visible characters leave 2 spaces up to column 6, though the escape itself takes four
  // bytes.
  RtfBuf_PadToColumn(&buf, 6);
  RtfBuf_Append(&buf, "|\\par }");
  EXPECT_EQ(std::string(storage, size_t(buf.length)), "caf\\'e9  |\\par }");
  RtfBuf_Flush(&buf);
  for (unsigned char c : stream) ASSERT_LT(c, 0x80);
  EXPECT_NE(RtfToHtml(stream).find("caf\xC3\xA9"), std::string::npos) << RtfToHtml(stream);
  // mkstemp writes the final name over the X's, so this must be a writable array.
  char path[] = "/tmp/rtf8bitXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, stream.data(), stream.size()), ssize_t(stream.size()));
  close(fd);
  FILE* pipe = popen((std::string("unrtf --html ") + path + " 2>/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string html;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) html += line;
  pclose(pipe);
  unlink(path);
  EXPECT_NE(html.find("caf&eacute;"), std::string::npos) << html;
}
