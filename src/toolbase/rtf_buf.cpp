/*
 * Builds RTF in a fixed buffer supplied by the caller and converts such RTF to HTML. The append
 * functions stop at the end of the storage instead of growing it, and keep the text terminated;
 * RtfBuf_Flush moves it to the stream and starts again at length 0. Only the document header
 * flushes by itself, so other writers depend on the caller to flush in time. Padding works from
 * two counters, the length and the part of it that takes no column. The converter is a separate
 * single pass that collects text, and writes it out with its style whenever a control word is
 * applied.
 */
#include "toolbase/rtf_buf.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/code_pages.h"
#include "net/XUT_HttpSrv_text.h"

namespace {
// RTF colour indexes 1..16.
constexpr uint8_t kStandardColours[16][3] = {
    {0, 0, 0},     {0, 0, 255},   {0, 255, 255}, {0, 255, 0},   {255, 0, 255}, {255, 0, 0},
    {255, 255, 0}, {255, 255, 255}, {0, 0, 128}, {0, 128, 128}, {0, 128, 0},   {128, 0, 128},
    {128, 0, 0},   {128, 128, 0}, {128, 128, 128}, {192, 192, 192}};

// The precondition of the writing functions: past it, length stays below capacity, which leaves
// one byte for the terminator.
bool Usable(const RtfBuf* buf) { return buf && buf->buffer && buf->capacity > 0; }

void Terminate(RtfBuf* buf) {
  if (buf->length < buf->capacity) buf->buffer[buf->length] = 0;
}

// Appends a header line, flushing first when it does not fit behind what is there.
void AppendLine(RtfBuf* buf, const char* text) {
  // A line longer than the whole storage is still cut after the flush, so the storage must hold
  // the longest header line. With no stream the flush drops what was buffered.
  if (!Usable(buf)) return;
  if (buf->length + int32_t(std::strlen(text)) >= buf->capacity) RtfBuf_Flush(buf);
  RtfBuf_Append(buf, text);
}

// The lone semicolon after \colortbl is entry 0, the automatic colour; that puts the first
// standard colour at index 1 and palette colour k at 17 + k.
void AppendColourTable(RtfBuf* buf, bool palette) {
  char entry[48];
  AppendLine(buf, "{\\colortbl;");
  for (const auto& c : kStandardColours) {
    std::snprintf(entry, sizeof entry, "\\red%d\\green%d\\blue%d;\r\n", c[0], c[1], c[2]);
    AppendLine(buf, entry);
  }
  if (palette) {
    // The index packs red into the low three bits, green into the next three and blue into the top
    // two, each scaled to 0..255. For k = 77 these are 5, 1 and 1, giving 182, 36 and 85 at colour
    // index 94.
    for (int k = 0; k < 256; ++k) {
      std::snprintf(entry, sizeof entry, "\\red%d\\green%d\\blue%d;\r\n", (k & 7) * 255 / 7, ((k >> 3) & 7) * 255 / 7,
                    ((k >> 6) & 3) * 255 / 3);
      AppendLine(buf, entry);
    }
  }
  AppendLine(buf, "}\r\n");
}

// Opens the outer RTF group and leaves it open: the closing brace has to come from the caller
// after the content. The font and colour tables close their own groups.
void BeginHeader(RtfBuf* buf, const char* fontName, int32_t pointSize, bool palette) {
  char line[320];
  std::snprintf(line, sizeof line, "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl{\\f0\\fnil\\fcharset0 %s;}}\r\n",
                fontName ? fontName : "");
  AppendLine(buf, line);
  AppendColourTable(buf, palette);
  // RTF takes the font size in half points and a negative line spacing as an exact height in
  // twips. A size of 10 gives \fs20 and \sl-240, which is 12 points per line; the palette form
  // uses 360 whatever the size.
  const int spacing = palette ? 360 : -24 * pointSize;
  std::snprintf(line, sizeof line, "\\viewkind4\\uc1\\pard\\sl%d\\f0\\fs%d ", spacing, 2 * pointSize);
  AppendLine(buf, line);
  std::snprintf(line, sizeof line, "\\deflang1033\\pard\\sl%d\\plain\\cf1\\f2\\fs%d %s", spacing, 2 * pointSize,
                palette ? "" : "\r\n");
  AppendLine(buf, line);
  if (buf) buf->spaceNeeded = 0;
}

void VPrintf(RtfBuf* buf, bool escaped, const char* format, va_list args) {
  if (!Usable(buf)) return;
  // With capacity 100 and length 70 there is room for 29 characters; at 20 or fewer the call
  // writes nothing at all.
  const int32_t room = buf->capacity - buf->length - 1;  // characters behind the text, terminator aside
  if (room <= 20) return;
  const int32_t start = buf->length;
  int n = std::vsnprintf(buf->buffer + start, size_t(room) + 1, format, args);
  if (n < 0) n = 0;
  // vsnprintf returns the length the full text would have had, so a cut text must be clamped or
  // length would run past the storage.
  if (n > room) n = room;
  buf->length = start + n;
  if (!escaped) return;
  // Escape in place, from the back, as far as the storage allows.
  std::string produced(buf->buffer + start, size_t(n));
  // The formatted text was copied out first, because escaping makes it longer and would overwrite
  // characters not yet read. The length is set back and the copy appended again; what no longer
  // fits is dropped from its end.
  buf->length = start;
  Terminate(buf);
  RtfBuf_AppendEscaped(buf, produced.c_str());
}

// ---- RTF to HTML ----

struct Rgb {
  int r, g, b;
};

// Colours are indexes into the colour table, with -1 for none set. Equality decides whether text
// can go on in the span that is already open.
struct Style {
  int fg = -1, bg = -1;
  bool bold = false, italic = false, underline = false;
  bool operator==(const Style& o) const {
    return fg == o.fg && bg == o.bg && bold == o.bold && italic == o.italic && underline == o.underline;
  }
};

std::string HtmlEscaped(const std::string& utf8) {
  // Six output bytes for each input byte leave room for an entity as long as the one for a double
  // quote. The helper moves p, so its distance from the start is the length written.
  std::vector<char> out(utf8.size() * 6 + 1);
  char* p = out.data();
  HttpSrv_AppendHtmlEscaped(&p, out.data() + out.size(), utf8.c_str());
  return std::string(out.data(), size_t(p - out.data()));
}

// One byte becomes at most one code point, and a code point takes at most four bytes in UTF-8,
// which sizes both vectors. Byte 0x80, the euro sign, becomes three bytes.
std::string Cp1252ToUtf8(const std::string& bytes) {
  std::vector<uint32_t> points(bytes.size() + 1);
  const int n = DecodeText(bytes.c_str(), ENC_CP1252, points.data(), nullptr, int(points.size()));
  std::vector<char> out(bytes.size() * 4 + 1);
  const int len = EncodeText(points.data(), n, ENC_UTF8, out.data(), int(out.size()));
  return std::string(out.data(), size_t(len));
}

// Holds a reference to the source, which must outlive the writer. The position and the output are
// not reset, so one object serves one conversion.
class RtfHtmlWriter {
 public:
  RtfHtmlWriter(const std::string& rtf, bool paragraphs) : rtf_(rtf), paragraphs_(paragraphs) {}

  std::string Convert() {
    int depth = 0;
    int skipDepth = -1;  // a group left out (font table, colour table) while depth >= skipDepth
    while (pos_ < rtf_.size()) {
      const char c = rtf_[pos_];
      if (c == '{') {
        ++depth;
        ++pos_;
        continue;
      }
      if (c == '}') {
        // Compared before depth goes down, so that the brace closing the skipped group itself ends
        // the skipping. A \fonttbl met at depth 2 sets skipDepth to 2; the font entry inside
        // closes at 3 and changes nothing, the table closes at 2.
        if (depth == skipDepth) skipDepth = -1;
        --depth;
        ++pos_;
        continue;
      }
      // Line breaks in the source only lay out the RTF; breaks in the text come from \par and
      // \line.
      if (c == '\r' || c == '\n') {
        ++pos_;
        continue;
      }
      if (c == '\\') {
        ++pos_;
        if (pos_ >= rtf_.size()) break;
        const char e = rtf_[pos_];
        if (e == '\\' || e == '{' || e == '}') {
          ++pos_;
          if (skipDepth < 0) text_ += e;
          continue;
        }
        if (e == '\'') {
          // \'hh: one byte of the document's code page.
          int byte = 0, digits = 0;
          for (++pos_; digits < 2 && pos_ < rtf_.size() && std::isxdigit(static_cast<unsigned char>(rtf_[pos_]));
               ++digits, ++pos_) {
            const char h = rtf_[pos_];
            // Setting bit 0x20 lowers a letter, so both cases work: for e4 the digits are 14 and
            // 4, giving 228. A single digit is accepted, and with none nothing is added.
            byte = byte * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
          }
          if (skipDepth < 0 && digits > 0) AddByte(char(byte));
          continue;
        }
        std::string word;
        int value = 0;
        bool hasValue = false;
        ReadControlWord(&word, &value, &hasValue);
        if (word == "fonttbl") {
          skipDepth = depth;
        } else if (word == "colortbl") {
          ReadColourTable();
          --depth;  // the table's closing brace was read with it
        } else if (word == "u" && hasValue) {
          // \uN and the one replacement character behind it (\uc1).
          if (skipDepth < 0) AddCodePoint(uint32_t(value < 0 ? value + 65536 : value));
          // The replacement is either a \'hh escape of four characters or one plain character. A
          // brace or another control word is left for the main loop, since eating it would upset
          // the depth or lose a command. This happens in skipped groups too, where the character
          // itself is not added.
          if (pos_ < rtf_.size() && rtf_[pos_] == '\\' && pos_ + 1 < rtf_.size() && rtf_[pos_ + 1] == '\'')
            pos_ += 4;
          else if (pos_ < rtf_.size() && rtf_[pos_] != '\\' && rtf_[pos_] != '{' && rtf_[pos_] != '}')
            ++pos_;
        } else if (skipDepth < 0) {
          Apply(word, value, hasValue);
        }
        continue;
      }
      ++pos_;
      if (skipDepth < 0) AddByte(c);
    }
    FlushText();
    if (open_) html_ += "</span>";
    // The outer element carries the base style, because text in that style is written without a
    // span. It can only be built now, as the base style is unknown before the first text.
    if (paragraphs_)
      html_ = "<div style=\"white-space:pre;" + StyleCss(baseStyle_) + "\"><p>" + html_ + "</p></div>";
    return html_;
  }

 private:
  // Text is kept as UTF-8; bytes are of the document's code page (Windows-1252).
  void AddByte(char c) {
    // Below 0x80 the code page and UTF-8 agree, so the byte is taken as it is.
    if (uint8_t(c) < 0x80) text_ += c;
    else text_ += Cp1252ToUtf8(std::string(1, c));
  }
  void AddCodePoint(uint32_t point) {
    char out[8];
    const int n = EncodeText(&point, 1, ENC_UTF8, out, int(sizeof out));
    text_.append(out, size_t(n > 0 ? n : 0));
  }

  // Reads letters, an optional minus sign and digits, then one delimiting blank, which belongs to
  // the word and not to the text. The results are added to, so callers pass an empty word, 0 and
  // false. For \sl-240 the word is sl and the value -240; for \b there is no value and hasValue
  // stays false.
  void ReadControlWord(std::string* word, int* value, bool* hasValue) {
    while (pos_ < rtf_.size() && ((rtf_[pos_] >= 'a' && rtf_[pos_] <= 'z') || (rtf_[pos_] >= 'A' && rtf_[pos_] <= 'Z')))
      *word += rtf_[pos_++];
    bool negative = false;
    if (pos_ < rtf_.size() && rtf_[pos_] == '-') negative = true, ++pos_;
    while (pos_ < rtf_.size() && rtf_[pos_] >= '0' && rtf_[pos_] <= '9') {
      *value = *value * 10 + (rtf_[pos_++] - '0');
      *hasValue = true;
    }
    if (negative) *value = -*value;
    if (pos_ < rtf_.size() && rtf_[pos_] == ' ') ++pos_;
  }

  // "\colortbl;" then "\redR\greenG\blueB;" entries up to the closing brace.
  void ReadColourTable() {
    Rgb current{0, 0, 0};
    bool first = true;
    while (pos_ < rtf_.size() && rtf_[pos_] != '}') {
      const char c = rtf_[pos_];
      if (c == ';') {
        // A semicolon ends an entry, so colours missing from it stay 0. Negative parts mark the
        // automatic colour, which ColourCss turns into no colour at all.
        colours_.push_back(first ? Rgb{-1, -1, -1} : current);  // the empty first entry: automatic
        current = {0, 0, 0};
        first = false;
        ++pos_;
      } else if (c == '\\') {
        ++pos_;
        std::string word;
        int value = 0;
        bool hasValue = false;
        ReadControlWord(&word, &value, &hasValue);
        first = false;
        if (word == "red") current.r = value;
        else if (word == "green") current.g = value;
        else if (word == "blue") current.b = value;
      } else {
        ++pos_;
      }
    }
    // Steps over the closing brace; Convert lowers its depth to match.
    if (pos_ < rtf_.size()) ++pos_;
  }

  void Apply(const std::string& word, int value, bool hasValue) {
    // Pending text belongs to the style before this word, so it must be written before the style
    // changes.
    FlushText();
    // A span may not reach across a paragraph end, so it is closed here; the next text opens a new
    // one if its style needs it.
    if (word == "par" && paragraphs_) {
      // Qt lays out a paragraph at a time: one per line keeps long views quick.
      if (open_) html_ += "</span>";
      open_ = false;
      html_ += "</p><p>";
    } else if (word == "par" || word == "line") {
      html_ += "<br>";
    } else if (word == "tab") {
      text_ += ' ';
    } else if (word == "plain") {
      style_ = Style{};
    } else if (word == "cf") {
      style_.fg = value;
    } else if (word == "highlight" || word == "cb") {
      style_.bg = value;
    } else if (word == "b") {
      // A bare \b switches bold on and \b0 switches it off; italic and underline work alike.
      style_.bold = !hasValue || value != 0;
    } else if (word == "i") {
      style_.italic = !hasValue || value != 0;
    } else if (word == "ul") {
      style_.underline = !hasValue || value != 0;
    } else if (word == "ulnone") {
      style_.underline = false;
    }
  }

  std::string ColourCss(int index) const {
    // Index 0, an index outside the table and the automatic entry give an empty string, so the
    // text inherits its colour.
    if (index <= 0 || index >= int(colours_.size()) || colours_[size_t(index)].r < 0) return {};
    const Rgb& c = colours_[size_t(index)];
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r & 255, c.g & 255, c.b & 255);
    return text;
  }

  std::string StyleCss(const Style& style) const {
    std::string css;
    if (std::string fg = ColourCss(style.fg); !fg.empty()) css += "color:" + fg + ";";
    if (std::string bg = ColourCss(style.bg); !bg.empty()) css += "background-color:" + bg + ";";
    if (style.bold) css += "font-weight:bold;";
    if (style.italic) css += "font-style:italic;";
    if (style.underline) css += "text-decoration:underline;";
    return css;
  }

  // Writes the collected text, changing spans only when the style differs from the open one. Style
  // words with no text between them therefore leave no empty spans behind.
  void FlushText() {
    if (text_.empty()) return;
    if (paragraphs_ && !baseSet_) {
      baseStyle_ = style_;
      baseSet_ = true;
    }
    if (paragraphs_ && style_ == baseStyle_) {
      // The text of the document's first style needs no span of its own.
      if (open_) html_ += "</span>";
      open_ = false;
    } else if (!open_ || !(shown_ == style_)) {
      if (open_) html_ += "</span>";
      html_ += "<span style=\"" + StyleCss(style_) + "\">";
      open_ = true;
      shown_ = style_;
    }
    std::string escaped = HtmlEscaped(text_);
    text_.clear();
    if (paragraphs_) {  // blanks are kept by the document's white-space rule
      html_ += escaped;
      return;
    }
    // Runs of blanks keep their width.
    std::string kept;
    // HTML folds runs of blanks into one, and may drop those at the ends, so these become hard
    // blanks. In "a  b " the first blank stays ordinary, while the second and the last become
    // hard. The test looks at the source text, so a converted blank still counts as a blank before
    // the next one.
    for (size_t i = 0; i < escaped.size(); ++i) {
      if (escaped[i] == ' ' && (i == 0 || escaped[i - 1] == ' ' || i + 1 == escaped.size())) kept += "&nbsp;";
      else kept += escaped[i];
    }
    html_ += kept;
  }

  Style baseStyle_;
  bool baseSet_ = false;
  const std::string& rtf_;
  const bool paragraphs_;
  size_t pos_ = 0;
  std::vector<Rgb> colours_;
  // style_ is what the control words have set so far; shown_ is the style of the open span and has
  // a meaning only while open_ is true.
  Style style_, shown_;
  bool open_ = false;
  std::string text_, html_;
};
}  // namespace

void RtfBuf_Init(RtfBuf* buf, char* buffer, int32_t capacity, std::string* stream, int32_t wrapWidth) {
  if (!buf) return;
  buf->buffer = buffer;
  // Null storage gets capacity 0 whatever the caller passed.
  buf->capacity = buffer ? capacity : 0;
  buf->length = 0;
  buf->invisibleCount = 0;
  buf->spaceNeeded = 0;
  buf->wrapWidth = wrapWidth;
  buf->currentHighlight = 0;
  buf->stream = stream;
  if (Usable(buf)) Terminate(buf);
}

// Writes the character unescaped; when only the terminator's byte is left, it is dropped.
void RtfBuf_PutChar(RtfBuf* buf, char c) {
  if (!Usable(buf) || buf->length + 1 >= buf->capacity) return;
  buf->buffer[buf->length++] = c;
  Terminate(buf);
}

void RtfBuf_Append(RtfBuf* buf, const char* text) { RtfBuf_AppendN(buf, text, INT32_MAX); }

// RTF is 7-bit: a byte above 0x7F goes out as \'hh, which takes one column.
static bool PutHexEscape(RtfBuf* buf, uint8_t byte) {
  // Needs four characters and the terminator. An escape goes in whole or not at all, as half of
  // one would corrupt the RTF. Callers terminate the text afterwards.
  if (buf->length + 4 >= buf->capacity) return false;
  static const char kHex[] = "0123456789abcdef";
  buf->buffer[buf->length++] = '\\';
  buf->buffer[buf->length++] = '\'';
  buf->buffer[buf->length++] = kHex[byte >> 4];
  buf->buffer[buf->length++] = kHex[byte & 15];
  // Four characters show as one, so three of them take no column.
  buf->invisibleCount += 3;
  return true;
}

// n counts characters of the input, not of the output, where a high byte takes four. Braces and
// backslashes pass unchanged, which lets control words through; text for display belongs in
// RtfBuf_AppendEscaped.
void RtfBuf_AppendN(RtfBuf* buf, const char* text, int32_t n) {
  if (!Usable(buf) || !text) return;
  for (int32_t i = 0; i < n && text[i] && buf->length + 1 < buf->capacity; ++i) {
    if (uint8_t(text[i]) > 0x7F) {
      if (!PutHexEscape(buf, uint8_t(text[i]))) break;
      continue;
    }
    buf->buffer[buf->length++] = text[i];
  }
  Terminate(buf);
}

void RtfBuf_AppendEscaped(RtfBuf* buf, const char* text) {
  if (!Usable(buf) || !text) return;
  for (; *text; ++text) {
    if (uint8_t(*text) > 0x7F) {
      if (!PutHexEscape(buf, uint8_t(*text))) break;
      continue;
    }
    const bool escape = *text == '\\' || *text == '{' || *text == '}';
    // The backslash and its character are checked together, so the text never ends between them.
    if (buf->length + (escape ? 2 : 1) >= buf->capacity) break;
    if (escape) buf->buffer[buf->length++] = '\\';
    buf->buffer[buf->length++] = *text;
  }
  Terminate(buf);
}

void RtfBuf_Printf(RtfBuf* buf, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintf(buf, false, format, args);
  va_end(args);
}

void RtfBuf_PrintfEscaped(RtfBuf* buf, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintf(buf, true, format, args);
  va_end(args);
}

// Columns count from the last flush, which resets both counters. With length 30 and 9 invisible
// characters the text is 21 wide, so column 24 adds 3 blanks; text already at or past the column
// gets none.
void RtfBuf_PadToColumn(RtfBuf* buf, int32_t column) {
  if (!Usable(buf)) return;
  while (buf->length - buf->invisibleCount < column && buf->length + 1 < buf->capacity) RtfBuf_PutChar(buf, ' ');
}

// Control words take no column: the padding does not count them.
static void AppendInvisible(RtfBuf* buf, const char* controls) {
  if (!Usable(buf)) return;
  const int32_t before = buf->length;
  RtfBuf_Append(buf, controls);
  // Counts what was really added, which is less than the whole when the storage ends first.
  buf->invisibleCount += buf->length - before;
}

// Colour index 9 is the dark blue of the standard table. RtfBuf_EndLink goes back to automatic
// colour 0 without underline, not to the colour before the link.
void RtfBuf_BeginLink(RtfBuf* buf) { AppendInvisible(buf, "\\cf9\\ul "); }

void RtfBuf_EndLink(RtfBuf* buf) { AppendInvisible(buf, "\\cf0\\ul0 "); }

void RtfBuf_Flush(RtfBuf* buf) {
  if (!buf) return;
  if (Usable(buf) && buf->length > 0 && buf->stream) buf->stream->append(buf->buffer, size_t(buf->length));
  buf->length = 0;
  buf->invisibleCount = 0;
  if (Usable(buf)) Terminate(buf);
}

void RtfBuf_BeginDocument(RtfBuf* buf, const char* fontName, int32_t pointSize) {
  BeginHeader(buf, fontName, pointSize, false);
}

void RtfBuf_BeginPaletteDocument(RtfBuf* buf, const char* fontName, int32_t pointSize) {
  BeginHeader(buf, fontName, pointSize, true);
}

std::string RtfToHtml(const std::string& rtf, bool paragraphs) { return RtfHtmlWriter(rtf, paragraphs).Convert(); }
