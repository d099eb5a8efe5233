/*
 * Reads and writes the records of an application file, text lines made of "key=value" items.
 * Readers work at the interpreter's scan pointer: ReadItems fetches a two-character key, hands it
 * to the reader's switch and moves on at a comma. Writers append to one shared output line that
 * REC_SetOutput must set first, and REC_EndRecord takes off the last comma. Many writers leave out
 * a value that equals the default, so a default changed on one side must be changed on the other
 * as well. Numbers too large for a narrow field are limited with a warning instead of wrapping.
 */
#include "project/record_codec.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "devices/storage.h"
#include "model/appl_data.h"
#include "base/common_numbers.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/tool_module.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "base/msg_log.h"

namespace {

// File values are data: integers with prefixes and operators, never outside effects.
constexpr uint8_t kIntFlags = EF_INT_ONLY | EF_NO_OUTSIDE_EFFECT;
// Lacks EF_INT_ONLY, the one difference to kIntFlags.
constexpr uint8_t kLongFlags = EF_NO_OUTSIDE_EFFECT;

// The shared output line, with out_start <= out_cursor <= out_end. A null cursor means no output,
// and the append functions then do nothing.
char* out_start = nullptr;
char* out_cursor = nullptr;
char* out_end = nullptr;  // last byte, kept for the terminator

// A reference to the interpreter's own scan pointer: assigning to it moves the position for the
// evaluator too.
const char*& Cur() { return Intp->ScanPtr; }

// A value of at most nine decimal digits that ends at "," or the line's end:
// what nearly every item holds. Sets *value and the cursor behind the digits as
// the evaluator would (the readers use no other result of it), else returns
// false and leaves the value to the evaluator.
bool ReadPlainDecimal(int32_t* value) {
  const char* p = Cur();
  if (!p) return false;
  int32_t v = 0;
  int n = 0;
  while (n < 9 && p[n] >= '0' && p[n] <= '9') v = v * 10 + (p[n++] - '0');
  // Nine digits fit an int32_t without a check. A tenth digit, an operator as in "12+3" or a blank
  // fails here with the cursor unmoved, so the evaluator sees the whole value.
  if (n == 0 || (p[n] != ',' && p[n] != 0)) return false;
  Cur() = p + n;
  *value = v;
  return true;
}

int32_t ReadInt() {
  int32_t v;
  return ReadPlainDecimal(&v) ? v : CalcSum(kIntFlags);
}
int32_t ReadLong() {
  int32_t v;
  return ReadPlainDecimal(&v) ? v : CalcSum(kLongFlags);
}
uint32_t ReadColour() {
  int32_t v;
  return ReadPlainDecimal(&v) ? uint32_t(v) : CalcColour(kIntFlags);
}
void ReadText(char* field, int capacity) { Scan_ParseStringOrName(field, capacity); }

// The key at p (a lower-case letter, a lower-case letter or digit, "="), else 0.
uint16_t KeyAt(const char* p) {
  bool first = p[0] >= 'a' && p[0] <= 'z';
  bool second = (p[1] >= 'a' && p[1] <= 'z') || (p[1] >= '0' && p[1] <= '9');
  return first && second && p[2] == '=' ? REC_Key(p) : 0;
}

// The item loop every record reader shares: onKey returns 1 when it took the key.
template <typename F>
int ReadItems(F onKey) {
  // Returns 1 when a value ends the list or a ";" stands where a key is due, else 0: "si=5,nb=2"
  // gives 1, "si=5," gives 0 because no key follows the comma.
  if (!Cur()) return 0;
  for (;;) {
    uint16_t key = REC_ReadKey();
    if (key == 0) return *Cur() == ';' ? 1 : 0;
    // The value of an unknown key is evaluated and dropped, which brings the cursor to the next
    // comma, so the known items behind it are still read.
    if (!onKey(key)) CalcSum(kLongFlags);
    Cur() = SkipBlanks(Cur(), true);
    if (*Cur() != ',') return 1;
    Cur()++;
  }
}

// n bytes without a zero byte, as far as the line has room.
void AppendBytes(const char* bytes, size_t n) {
  // What does not fit is cut without a message. out_end is left out of the room, so the terminator
  // has its place even in a full line.
  if (!out_cursor) return;
  const size_t room = size_t(out_end - out_cursor);
  if (n > room) n = room;
  std::memcpy(out_cursor, bytes, n);
  out_cursor += n;
  *out_cursor = 0;
}

void WriteKey(const char* key) {
  const char k[3] = {key[0], key[1], '='};
  AppendBytes(k, key[0] && key[1] ? 3 : key[0] ? 1 : 0);
}

bool ColourDisplay() { return terminal_constants.display_type > 1; }

const char* g_warningLine = nullptr;

// A reader's numbers that do not fit their field take the nearer limit; the
// record then gets one warning with the limits it stored and its line.
class FieldLimits {
 public:
  // Must be created before the items are read, since it keeps the cursor as the start of the text
  // for the warning. The warning itself comes from the destructor, when the reader returns.
  explicit FieldLimits(const char* record) : record_(record), items_(Cur()) { notes_[0] = 0; }
  ~FieldLimits() {
    if (!notes_[0]) return;
    const char* line = g_warningLine ? g_warningLine : items_ ? items_ : "";
    LogPrintf(MSG_LEVEL_WARNING, "Warning: %s out of range, limited to %s; \"%s\"", record_, notes_, line);
  }
  FieldLimits(const FieldLimits&) = delete;
  FieldLimits& operator=(const FieldLimits&) = delete;
  // Values come in as 64 bits, so 65535 can be compared with a signed reading. For "sn" with
  // limits 0..255, a 300 returns 255 and leaves the note "sn=255"; further notes are joined by
  // commas and cut at the buffer's end.
  int64_t operator()(const char* key, int64_t value, int64_t low, int64_t high) {
    if (value >= low && value <= high) return value;
    const int64_t limit = value < low ? low : high;
    const size_t used = std::strlen(notes_);
    std::snprintf(notes_ + used, sizeof notes_ - used, "%s%s=%lld", used ? "," : "", key, static_cast<long long>(limit));
    return limit;
  }

 private:
  const char* record_;
  const char* items_;
  char notes_[200];
};

constexpr int64_t kU8 = 0xFF, kU16 = 0xFFFF;

}  // namespace

// Keeps the pointer, not the text, so the line must live as long as records are read. Null goes
// back to quoting from the record's first item.
void REC_SetWarningLine(const char* line) { g_warningLine = line; }

// ---- output ----

void REC_SetOutput(char* line, int size) {
  out_start = out_cursor = line;
  out_end = size > 0 ? line + size - 1 : line;
  if (size > 0) line[0] = 0;
}

// Saving this state and handing it to REC_RestoreOutput lets a caller write another line in
// between and then go on with its own.
RecOutputState REC_GetOutput() { return {out_start, out_cursor, out_end}; }

void REC_RestoreOutput(const RecOutputState& state) {
  out_start = state.start;
  out_cursor = state.cursor;
  out_end = state.end;
}

void REC_Append(const char* text) {
  if (!out_cursor) return;
  // Counts no further than the room left, so a long text is cut and the terminator still fits.
  const size_t n = strnlen(text, size_t(out_end - out_cursor));
  std::memcpy(out_cursor, text, n);
  out_cursor += n;
  *out_cursor = 0;
}

void REC_Appendf(const char* format, ...) {
  // A formatted text longer than REC_MAX_LINE is cut here, before the room in the output line is
  // looked at.
  char text[REC_MAX_LINE + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  REC_Append(text);
}

namespace {
// key=value, as "%d," writes the value.
void WriteKeyAndInt(const char* key, int32_t value) {
  // Filled from the back, since the digits come out lowest first. The longest item, a
  // two-character key with -2147483648, needs 15 characters; "xp" with -12 ends as "xp=-12,".
  char text[24];
  char* const end = text + sizeof text;
  char* p = end;
  *--p = ',';
  // In 64 bits the smallest int32_t can be negated as well.
  int64_t v = value;
  const bool negative = v < 0;
  if (negative) v = -v;
  do {
    *--p = char('0' + v % 10);
    v /= 10;
  } while (v);
  if (negative) *--p = '-';
  // The key in front, as WriteKey writes it: one copy for the whole item.
  const int keyLength = key[0] && key[1] ? 3 : key[0] ? 1 : 0;
  if (keyLength == 3) *--p = '=', *--p = key[1];
  if (keyLength) *--p = key[0];
  AppendBytes(p, size_t(end - p));
}
}  // namespace

void REC_WriteInt(const char* key, int32_t value) { WriteKeyAndInt(key, value); }

void REC_WriteLong(const char* key, int32_t value) { WriteKeyAndInt(key, value); }

void REC_WriteFloat(const char* key, float value) {
  WriteKey(key);
  // "%g" keeps six significant digits, so 0.1234567 is written as 0.123457 and reads back slightly
  // changed.
  REC_Appendf("%g,", double(value));
}

namespace {
// The length of the text's first run (at most n bytes) that needs no escape: no
// control byte (the terminator included), quote or backslash.
size_t PlainRun(const char* text, size_t n) {
  static constexpr auto kSpecial = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[size_t(c)] = true;
    t['"'] = t['\\'] = true;
    return t;
  }();
  size_t k = 0;
  // Tests four bytes per round but in order: a byte is looked at only when the one before it was
  // plain. As the terminator counts as special, nothing behind the end of the text is read.
  for (; k + 4 <= n; k += 4) {
    if (kSpecial[uint8_t(text[k])]) return k;
    if (kSpecial[uint8_t(text[k + 1])]) return k + 1;
    if (kSpecial[uint8_t(text[k + 2])]) return k + 2;
    if (kSpecial[uint8_t(text[k + 3])]) return k + 3;
  }
  while (k < n && !kSpecial[uint8_t(text[k])]) ++k;
  return k;
}
}  // namespace

void REC_WriteString(const char* key, const char* text, int maxLength) {
  WriteKey(key);
  if (!out_cursor) return;
  // Quoted and escaped straight into the line, as far as it has room and the
  // quoted text stays within its bound.
  constexpr int kQuotedRoom = 2 * (MAX_FORMAT_STRING_LEN + 1) + 4 - 4;
  char* out = out_cursor;
  char* const limit = out_end;
  // Counts the characters of the quoted text, also those the line had no room for, so that
  // kQuotedRoom bounds the loop whatever the line's size.
  int n = 0;
  // Once the line is full, characters are dropped, closing quote and comma included. The cursor
  // thus never passes out_end, where the terminator goes.
  auto put = [&](char c) {
    if (out < limit) *out++ = c;
  };
  put('"');
  n = 1;
  for (int i = 0; i < maxLength && text[i] && n < kQuotedRoom; i++) {
    // A run of characters that need no escape is one copy.
    const int runEnd = maxLength - i < kQuotedRoom - n ? maxLength : i + kQuotedRoom - n;
    const int j = i + PlainRun(text + i, size_t(runEnd - i));
    if (j > i) {
      const size_t count = size_t(j - i) < size_t(limit - out) ? size_t(j - i) : size_t(limit - out);
      std::memcpy(out, text + i, count);
      out += count;
      n += j - i;
      // The loop's own increment then lands on j, the character that ended the run.
      i = j - 1;
      continue;
    }
    uint8_t c = uint8_t(text[i]);
    // A control character ends the text; the closing quote still follows.
    if (c < 0x20) break;
    if (c == '"') put('\\'), ++n;
    if (c == '\\') {
      // A backslash before a letter starts a format command and stays single, so "\li(" is written
      // as it is. Before anything else it is doubled, as in "\1", and also at the end of the text,
      // where it would otherwise escape the closing quote.
      uint8_t next = uint8_t(i + 1 < maxLength ? text[i + 1] : 0);
      bool letter = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
      if (!letter) put('\\'), ++n;
    }
    put(char(c));
    ++n;
  }
  put('"');
  put(',');
  out_cursor = out;
  *out_cursor = 0;
}

void REC_WriteColour(const char* key, uint32_t colour) {
  WriteKey(key);
  REC_Append(Fmt_ColourValue(colour));
  REC_Append(",");
}

void REC_EndRecord() {
  if (!out_cursor) return;
  // The line starts somewhere before the cursor; a trailing comma is removed.
  if (out_cursor > out_start && out_cursor[-1] == ',') *--out_cursor = 0;
}

// Writes "$" and two digits per byte, and returns the length without terminator. A byte is taken
// only while three places are left, for its digits and the terminator: with an outputSize of 8,
// three bytes fit and the result is 7.
int REC_BytesToHexLine(const uint8_t* bytes, int count, char* output, int outputSize) {
  if (!output || outputSize <= 0) return 0;
  int n = 0;
  output[0] = 0;
  if (count <= 0 || outputSize < 4) return 0;
  output[n++] = '$';
  for (int i = 0; i < count && outputSize - n >= 3; i++) {
    output[n++] = HexDigitChar(bytes[i] >> 4);
    output[n++] = HexDigitChar(bytes[i]);
  }
  output[n] = 0;
  return n;
}

void REC_WriteIconPixelLine(const IconHeader* icon, int row, int outputSize) {
  // Written before the checks, so a missing pixel buffer or a row outside the icon leaves a line
  // with "$" alone.
  REC_Append("$");
  const uint8_t* pixels = ICON_Pixels(icon);
  if (!pixels || row < 0 || row >= icon->height) return;
  int perRow = ICON_GetBytesPerLine(icon);
  // Rows of up to 16 bytes get commas and need three characters per byte, wider ones two. With an
  // outputSize of 83 a wide row is cut after 80 / 2 = 40 bytes.
  bool separators = perRow <= 16;
  int fit = separators ? (outputSize - 3) / 3 : (outputSize - 3) / 2;
  int count = perRow;
  if (count > fit) {
    count = fit;
    // Reported for row 0 only, so that an icon gives one warning and not one per row.
    if (row == 0) LogPrintf(MSG_LEVEL_WARNING, "Warning: Icon width had to be truncated from %d to %d bytes.", perRow, fit);
  }
  const uint8_t* bytes = pixels + size_t(row) * size_t(perRow);
  char text[4];
  for (int i = 0; i < count; i++) {
    text[0] = HexDigitChar(bytes[i] >> 4);
    text[1] = HexDigitChar(bytes[i]);
    text[2] = (separators && i + 1 < count) ? ',' : 0;
    text[3] = 0;
    REC_Append(text);
  }
}

// ---- input ----

uint16_t REC_ReadKey() {
  // Without a key the cursor still moves past the blanks and then stands on the text that is none;
  // the callers look there for ";".
  Cur() = SkipBlanks(Cur(), true);
  const char* p = Cur();
  uint16_t key = p ? KeyAt(p) : 0;
  if (!key) return 0;
  Cur() = p + 3;
  Cur() = SkipBlanks(Cur(), true);
  return key;
}

// The "$" is optional. Reading stops at the first pair that is not hexadecimal and leaves a single
// digit unread: "$12A" gives one byte, 0x12, with the cursor on "A". The second digit is examined
// only after a valid first one, so the end of the line is not passed.
int REC_ReadHexBytes(uint8_t* buffer, int maximum) {
  Cur() = SkipBlanks(Cur(), true);
  if (*Cur() == '$') Cur()++;
  int n = 0;
  while (n < maximum) {
    int hi = HexDigitValue(uint8_t(Cur()[0]));
    int lo = hi < 0 ? -1 : HexDigitValue(uint8_t(Cur()[1]));
    if (lo < 0) break;
    buffer[n++] = uint8_t(hi << 4 | lo);
    Cur() += 2;
  }
  return n;
}

// ---- CANopen configuration ----

int REC_ReadCanopenConfig(CanopenCfg* cfg) {
  // Nothing is reset here, unlike in the channel readers: a field without an item keeps the value
  // it had.
  FieldLimits limited("CANopen configuration");
  return ReadItems([&](uint16_t key) {
    switch (key) {
      case REC_Key("si"): cfg->si = uint16_t(limited("si", ReadInt(), 0, kU16)); return 1;
      case REC_Key("sf"): cfg->sf = uint8_t(limited("sf", ReadInt(), 0, kU8)); return 1;
      case REC_Key("st"): cfg->st = uint16_t(limited("st", ReadInt(), 0, kU16)); return 1;
      case REC_Key("nb"): cfg->nb = uint16_t(limited("nb", ReadInt(), 0, kU16)); return 1;
      case REC_Key("nf"): cfg->nf = uint8_t(limited("nf", ReadInt(), 0, kU8)); return 1;
      default: return 0;
    }
  });
}

void REC_WriteCanopenConfig(const CanopenCfg* cfg) {
  REC_WriteInt("si", cfg->si);
  REC_WriteInt("sf", cfg->sf);
  REC_WriteInt("st", cfg->st);
  REC_WriteInt("nb", cfg->nb);
  REC_WriteInt("nf", cfg->nf);
  REC_EndRecord();
}

// ---- SDO and PDO channels ----

int REC_SdoChannelRecordNumber(int k) { return k < 5 ? k : 100 + k; }

// Looks ahead without moving the cursor. The record counts as an SDO channel while its keys are
// "sc", "cs" or "sn"; another key gives 0, an empty record 1.
int REC_IsSdoChannelRecord() {
  // Keys are read as text (a value up to the next "," outside parentheses) so
  // that nothing is evaluated twice.
  const char* p = Cur();
  if (!p) return 1;
  for (;;) {
    while (*p == ' ') ++p;
    uint16_t key = KeyAt(p);
    if (!key) return 1;
    if (key != REC_Key("sc") && key != REC_Key("cs") && key != REC_Key("sn")) return 0;
    // A comma inside parentheses belongs to the value. In "sc=f(1,2),cs=3" the search for the next
    // key must not start at "2)".
    int depth = 0;
    for (p += 3; *p && (depth > 0 || *p != ','); ++p) {
      if (*p == '(') ++depth;
      if (*p == ')' && depth > 0) --depth;
    }
    if (*p != ',') return 1;
    ++p;
  }
}

int REC_ReadSdoChannel(EEP_SdoChnl* channel) {
  *channel = EEP_SdoChnl{};
  bool pdo = false;
  FieldLimits limited("SDO channel");
  int result = ReadItems([&](uint16_t key) {
    switch (key) {
      case REC_Key("sc"): channel->sc = ReadInt(); return 1;
      case REC_Key("cs"): channel->cs = ReadInt(); return 1;
      case REC_Key("sn"): channel->sn = uint8_t(limited("sn", ReadInt(), 0, kU8)); return 1;
      // This key belongs to a PDO channel. Its value is left unread, which ends the item loop, and
      // the flag turns the result into 0.
      case REC_Key("pr"): pdo = true; return 1;
      default: return 0;
    }
  });
  return pdo ? 0 : result;
}

void REC_WriteSdoChannel(const EEP_SdoChnl* channel) {
  REC_WriteInt("sc", channel->sc);
  REC_WriteInt("cs", channel->cs);
  REC_WriteInt("sn", channel->sn);
  REC_EndRecord();
}

int REC_ReadPdoChannel(EEP_PdoChnl* channel) {
  *channel = EEP_PdoChnl{};
  FieldLimits limited("PDO channel");
  return ReadItems([&](uint16_t key) {
    switch (key) {
      // The cast carries the upper half of the 32-bit range through the signed reader; the writer
      // casts back the same way.
      case REC_Key("pr"): channel->pr = uint32_t(ReadInt()); return 1;
      case REC_Key("fl"): channel->fl = uint8_t(limited("fl", ReadInt(), 0, kU8)); return 1;
      case REC_Key("tt"): channel->tt = uint8_t(limited("tt", ReadInt(), 0, kU8)); return 1;
      case REC_Key("cy"): channel->cy = uint16_t(limited("cy", ReadInt(), 0, kU16)); return 1;
      case REC_Key("it"): channel->it = uint16_t(limited("it", ReadInt(), 0, kU16)); return 1;
      case REC_Key("ma"):
        // The list uses the item separator itself, so with fewer than eight entries the text
        // behind a comma is taken as another entry. "ma" therefore has to be the last item, as the
        // writer puts it. After the eighth entry the comma is left to the item loop.
        for (int i = 0; i < 8; i++) {
          channel->ma[i] = Scan_ParseUnsigned(16);
          Cur() = SkipBlanks(Cur(), true);
          if (i == 7 || *Cur() != ',') break;
          Cur()++;
        }
        return 1;
      default: return 0;
    }
  });
}

void REC_WritePdoChannel(const EEP_PdoChnl* channel) {
  REC_WriteInt("pr", int32_t(channel->pr));
  REC_WriteInt("fl", channel->fl);
  REC_WriteInt("tt", channel->tt);
  REC_WriteInt("cy", channel->cy);
  if (channel->it) REC_WriteInt("it", channel->it);
  // One behind the last entry with something in its upper 16 bits. Entries after it are left out,
  // while gaps before it are written, because an entry is known by its place: with 0 and 2 in use,
  // three values go out.
  int used = 0;
  for (int i = 0; i < 8; i++)
    if (channel->ma[i] >> 16) used = i + 1;
  if (used) {
    WriteKey("ma");
    for (int i = 0; i < used; i++) REC_Appendf("%06lX,", static_cast<unsigned long>(channel->ma[i]));
  }
  REC_EndRecord();
}

// ---- text array line ----

int REC_ReadMessageString(TextLine* line) {
  // A text that starts with byte 255 counts as empty, as EstimateTextArrayMemory tests it, so a
  // record without "ms" leaves an unused line.
  std::memset(line, 255, sizeof *line);
  return ReadItems([&](uint16_t key) {
    switch (key) {
      case REC_Key("ur"): line->ur = ReadInt(); return 1;
      case REC_Key("ms"): ReadText(line->text, MAX_TEXT_ARRAY_LINE_L); return 1;
      default: return 0;
    }
  });
}

void REC_WriteMessageString(const TextLine* line) {
  REC_WriteInt("ur", line->ur);
  REC_WriteString("ms", line->text, MAX_TEXT_ARRAY_LINE_L);
  REC_EndRecord();
}

// ---- page header ----

int REC_ReadPageHeader(Page_Header* header, int pageNumber) {
  // A page number outside 0..255 is refused before the header is touched.
  if (pageNumber < 0 || pageNumber > 255) return 0;
  std::memset(header, 0, sizeof *header);
  header->page_nr = pageNumber;
  // Defaults for items the file leaves out: 0 on 7, the inverse for the second pair, and the
  // terminal's own display size.
  header->fc = 0;
  header->fn = 7;
  header->bc = 7;
  header->bn = 0;
  header->dw = int16_t(terminal_constants.display_width);
  header->dh = int16_t(terminal_constants.display_height);
  FieldLimits limited("page header");
  return ReadItems([&](uint16_t key) {
    switch (key) {
      case REC_Key("pn"): ReadText(header->pn, MAX_PAGE_NAME_LENGTH); return 1;
      case REC_Key("gr"): header->gr = uint8_t(limited("gr", ReadInt(), 0, kU8)); return 1;
      case REC_Key("gs"): header->gs = uint8_t(limited("gs", ReadInt(), 0, kU8)); return 1;
      case REC_Key("fl"): header->fl = int16_t(limited("fl", ReadInt(), INT16_MIN, INT16_MAX)); return 1;
      case REC_Key("ut"): header->ut = int16_t(limited("ut", ReadInt(), INT16_MIN, INT16_MAX)); return 1;
      case REC_Key("dw"): header->dw = int16_t(limited("dw", ReadInt(), INT16_MIN, INT16_MAX)); return 1;
      case REC_Key("dh"): header->dh = int16_t(limited("dh", ReadInt(), INT16_MIN, INT16_MAX)); return 1;
      case REC_Key("fc"): header->fc = ReadColour(); return 1;
      case REC_Key("bc"): header->bc = ReadColour(); return 1;
      case REC_Key("fn"): header->fn = ReadColour(); return 1;
      case REC_Key("bn"): header->bn = ReadColour(); return 1;
      case REC_Key("bf"): ReadText(header->bf, 43); return 1;
      default: return 0;
    }
  });
}

void REC_WritePageHeader(const Page_Header* header) {
  REC_WriteString("pn", header->pn, MAX_PAGE_NAME_LENGTH);
  // Zero values may be left out, since the reader starts from a cleared header.
  if (header->gr) REC_WriteInt("gr", header->gr);
  if (header->gs) REC_WriteInt("gs", header->gs);
  REC_WriteInt("fl", header->fl);
  if (header->ut) REC_WriteInt("ut", header->ut);
  if (terminal_constants.firmware_comp_date > 20070101 || terminal_constants.display_type > 1) {
    if (header->dw > 0) REC_WriteInt("dw", header->dw);
    if (header->dh > 0) REC_WriteInt("dh", header->dh);
  }
  // Without these items the reader falls back on its colours 0 and 7.
  if (ColourDisplay()) {
    REC_WriteColour("fc", header->fc);
    REC_WriteColour("bc", header->bc);
    REC_WriteColour("fn", header->fn);
    REC_WriteColour("bn", header->bn);
    if (header->bf[0]) REC_WriteString("bf", header->bf, 43);
  }
  REC_EndRecord();
}

// ---- display, command and event lines ----

void REC_InitDisplayLine(EEP_Command* line) {
  std::memset(line, 0, sizeof *line);
  line->kind = CMD_DISPLAY_LINE;
  line->def.displ.active = 1;
  // The reader presets the same 10 and the writer omits it, so the three places must agree.
  line->def.displ.ba = 10;
  line->def.displ.fc = line->def.displ.bc = line->def.displ.b2 = DISPLAY_COLOR_DEFAULT;
}

int REC_ReadDisplayLine(EEP_Command* line) {
  // Apart from kind, ba and the zoom, a field without an item keeps its old contents. A line that
  // may hold earlier data needs REC_InitDisplayLine first.
  line->kind = CMD_DISPLAY_LINE;
  EEP_DisplDef& d = line->def.displ;
  d.ba = 10;
  FieldLimits limited("display line");
  // The writer gives positions as unsigned 16-bit values: both forms read back.
  auto position = [&](const char* key) { return int16_t(uint16_t(limited(key, ReadInt(), INT16_MIN, kU16))); };
  auto byte = [&](const char* key) { return uint8_t(limited(key, ReadInt(), 0, kU8)); };
  int result = ReadItems([&](uint16_t key) {
    switch (key) {
      case REC_Key("na"): ReadText(line->na, 20); return 1;
      // The file may hold -5 or its unsigned form 65531; both end as -5 in the field.
      case REC_Key("xp"): d.xp = position("xp"); return 1;
      case REC_Key("yp"): d.yp = position("yp"); return 1;
      case REC_Key("wp"): d.wp = int16_t(limited("wp", ReadInt(), INT16_MIN, INT16_MAX)); return 1;
      case REC_Key("hp"): d.hp = int16_t(limited("hp", ReadInt(), INT16_MIN, INT16_MAX)); return 1;
      case REC_Key("fn"): d.fn = byte("fn"); return 1;
      case REC_Key("dm"): d.dm = byte("dm"); return 1;
      // Sets b2 as well, so a "b2" item must come after "bc" to last. The writer keeps this order
      // and gives b2 only when it differs.
      case REC_Key("bc"): d.bc = d.b2 = ReadColour(); return 1;
      case REC_Key("b2"): d.b2 = ReadColour(); return 1;
      case REC_Key("fc"): d.fc = ReadColour(); return 1;
      case REC_Key("zx"): d.zx = byte("zx"); return 1;
      case REC_Key("zy"): d.zy = byte("zy"); return 1;
      // Both zooms in one number, x in the low four bits and y in the next four, stored in
      // sixteenths. A missing half counts as 1: zo=3 becomes 0x13, which gives zx = 48 and zy =
      // 16.
      case REC_Key("zo"): {
        uint32_t zo = byte("zo");
        if ((zo & 0x0F) == 0) zo |= 0x01;
        if (zo < 16) zo |= 0x10;
        d.zx = uint8_t((zo & 0x0F) * 16);
        d.zy = uint8_t(((zo >> 4) & 0x0F) * 16);
        return 1;
      }
      case REC_Key("ba"): d.ba = byte("ba"); return 1;
      case REC_Key("vn"): ReadText(d.vn, MAX_DISPL_EXPR_LENGTH); return 1;
      case REC_Key("ar"): d.ar = byte("ar"); return 1;
      case REC_Key("fl"): d.fl = byte("fl"); return 1;
      case REC_Key("fs"): ReadText(d.fs, MAX_FORMAT_STRING_LEN); return 1;
      case REC_Key("id"): ReadText(d.id, 20); return 1;
      // Both colours in one number, the foreground in the low four bits: co=23 gives fc = 7 and bc
      // = b2 = 1.
      case REC_Key("co"): {
        uint32_t co = uint32_t(ReadInt());
        d.fc = co & 15;
        d.bc = d.b2 = co >> 4;
        return 1;
      }
      default: return 0;
    }
  });
  // 16 sixteenths is the normal size, so a line without zoom items is drawn at factor 1.
  if (d.zx == 0) d.zx = 16;
  if (d.zy == 0) d.zy = 16;
  return result;
}

void REC_WriteDisplayLine(const EEP_Command* line) {
  const EEP_DisplDef& d = line->def.displ;
  if (uint8_t(line->na[0]) > ' ') REC_WriteString("na", line->na, 20);
  if (d.xp) REC_WriteInt("xp", uint16_t(d.xp));
  if (d.yp) REC_WriteInt("yp", uint16_t(d.yp));
  if (ColourDisplay() || FirmwareSupports(0)) {
    if (d.wp > 0) REC_WriteInt("wp", d.wp);
    if (d.hp > 0) REC_WriteInt("hp", d.hp);
  }
  if (d.fn) REC_WriteInt("fn", d.fn);
  if (d.dm) REC_WriteInt("dm", d.dm);
  if (ColourDisplay()) {
    if (d.bc != DISPLAY_COLOR_DEFAULT) REC_WriteColour("bc", d.bc);
    if (d.b2 != d.bc) REC_WriteColour("b2", d.b2);
    if (d.fc != DISPLAY_COLOR_DEFAULT) REC_WriteColour("fc", d.fc);
  }
  // A zoom that is no multiple of 16, such as 24, does not fit the short form and goes out as "zx"
  // and "zy". Otherwise zx = 32 and zy = 16 make zo = 16 | 2 = 18, which the reader takes apart
  // again.
  if ((d.zx & 0x0F) || (d.zy & 0x0F)) {
    REC_WriteInt("zx", d.zx);
    REC_WriteInt("zy", d.zy);
  } else {
    REC_WriteInt("zo", (d.zy & 0xF0) | (d.zx >> 4));
  }
  if (d.ba != 10) REC_WriteInt("ba", d.ba);
  REC_WriteString("vn", d.vn, MAX_DISPL_EXPR_LENGTH);
  if (d.ar) REC_WriteInt("ar", d.ar);
  if (d.fl) REC_WriteInt("fl", d.fl);
  REC_WriteString("fs", d.fs, MAX_FORMAT_STRING_LEN);
  if (d.id[0]) REC_WriteString("id", d.id, 20);
  REC_EndRecord();
}

int REC_ReadCommandLine(EEP_Command* line) {
  line->kind = CMD_COMMAND_LINE;
  return ReadItems([&](uint16_t key) {
    if (key != REC_Key("cm")) return 0;
    ReadText(line->def.cmdline.cm, MAX_COMMAND_LINE_LEN);
    return 1;
  });
}

void REC_WriteCommandLine(const EEP_Command* line) {
  REC_WriteString("cm", line->def.cmdline.cm, MAX_COMMAND_LINE_LEN);
  REC_EndRecord();
}

void REC_InitEventDef(EEP_Command* line) {
  std::memset(line, 0, sizeof *line);
  line->kind = CMD_EVENT_DEF;
}

int REC_ReadEventDef(EEP_Command* line) {
  // Only the kind is set; a text without an item keeps its old contents, so a fresh line goes
  // through REC_InitEventDef first.
  line->kind = CMD_EVENT_DEF;
  return ReadItems([&](uint16_t key) {
    switch (key) {
      case REC_Key("ev"): ReadText(line->def.event.ev, MAX_EVENT_STRING_LEN); return 1;
      case REC_Key("re"): ReadText(line->def.event.re, MAX_REACTION_STR_LEN); return 1;
      default: return 0;
    }
  });
}

void REC_WriteEventDef(const EEP_Command* line) {
  REC_WriteString("ev", line->def.event.ev, MAX_EVENT_STRING_LEN);
  REC_WriteString("re", line->def.event.re, MAX_REACTION_STR_LEN);
  REC_EndRecord();
}

void REC_WritePageLine(const EEP_Command* line, char* out, int size) {
  // Redirects the shared output to the caller's buffer and leaves it there; a caller in the middle
  // of another line saves it with REC_GetOutput. For a kind other than 1, 2 or 3 the buffer holds
  // an empty string.
  REC_SetOutput(out, size);
  if (line->kind == 1) REC_WriteDisplayLine(line);
  else if (line->kind == 2) REC_WriteCommandLine(line);
  else if (line->kind == 3) REC_WriteEventDef(line);
}

// ---- icons ----

int REC_ReadIconHeader(IconHeader* icon) {
  FieldLimits limited("icon header");
  return ReadItems([&](uint16_t key) {
    switch (key) {
      case REC_Key("na"): ReadText(icon->name, MAX_ICON_NAME_LENGTH); return 1;
      case REC_Key("ty"): icon->type = uint8_t(limited("ty", ReadInt(), 0, kU8)); return 1;
      case REC_Key("wi"): icon->width = int16_t(limited("wi", ReadInt(), INT16_MIN, INT16_MAX)); return 1;
      case REC_Key("he"): icon->height = int16_t(limited("he", ReadInt(), INT16_MIN, INT16_MAX)); return 1;
      default: return 0;
    }
  });
}

void REC_WriteIconHeader(const IconHeader* icon) {
  REC_WriteString("na", icon->name, MAX_ICON_NAME_LENGTH);
  REC_WriteInt("ty", icon->type);
  REC_WriteInt("wi", icon->width);
  REC_WriteInt("he", icon->height);
  REC_EndRecord();
}

int REC_ReadIconPixelLine(IconHeader* icon, int row) {
  Cur() = SkipBlanks(Cur(), true);
  if (*Cur() == '$') Cur()++;
  uint8_t* pixels = ICON_Pixels(icon);
  // Row length and count come from the icon, so its header must be read and its pixel buffer
  // present before the first pixel line.
  if (!pixels || row < 0 || row >= icon->height) return 0;
  int perRow = ICON_GetBytesPerLine(icon);
  uint8_t* bytes = pixels + size_t(row) * size_t(perRow);
  for (int i = 0; i < perRow; i++) {
    int hi = HexDigitValue(uint8_t(Cur()[0]));
    int lo = hi < 0 ? -1 : HexDigitValue(uint8_t(Cur()[1]));
    // A short line ends the row early and still returns 1; the bytes not given keep their old
    // contents.
    if (lo < 0) break;
    bytes[i] = uint8_t(hi << 4 | lo);
    Cur() += 2;
    // Accepts both forms of REC_WriteIconPixelLine, with commas for narrow rows and without for
    // wide ones.
    if (*Cur() == ',') Cur()++;
  }
  return 1;
}

// ---- variables ----

int ImportParser(EEP_VarDef* var, const char* wholeLine) {
  // Used only to quote the line in the warning; parsing starts at the cursor whether or not
  // wholeLine is given.
  const char* line = wholeLine ? wholeLine : Cur();
  std::memset(var, 0, sizeof *var);
  // These defaults match what WriteVariableDecl omits: a scale factor of 1 and a negative DAQ
  // channel.
  var->ScaleFactor = 1;
  var->CommChannel = 255;
  var->DAQ_Channel = -1;
  // A value outside its field takes the field's limit and gets the record a warning.
  bool outOfRange = false;
  auto limited = [&](int64_t value, int64_t low, int64_t high) {
    if (value < low || value > high) outOfRange = true;
    return value < low ? low : value > high ? high : value;
  };
  auto single = [&](double value) {
    if (!DoubleFitsFloat(value)) outOfRange = true;
    return DoubleToFloatSaturated(value);
  };
  bool ended = false;
  int result = 1;
  for (;;) {
    Cur() = SkipBlanks(Cur(), true);
    // A quoted text where a key is due is taken as the variable's name, so the name may stand
    // without "vn=".
    if (*Cur() == '"') {
      ReadText(var->Name, MAX_VAR_NAME_LENGTH);
    } else {
      uint16_t key = REC_ReadKey();
      if (key == 0) {
        result = *Cur() == ';' ? 1 : 0;
        break;
      }
      switch (key) {
        case REC_Key("vn"): ReadText(var->Name, MAX_VAR_NAME_LENGTH); break;
        case REC_Key("un"): ReadText(var->Unit, 8); break;
        case REC_Key("ci"): {
          // Hexadecimal index and an optional subindex behind a dot: "ci=6000.01" gives 0x6000 and
          // 1, "ci=6000" subindex 0.
          var->CopIndex = uint16_t(limited(Scan_ParseUnsigned(16), 0, 0xFFFF));
          var->CopSubindex = 0;
          if (*Cur() == '.') {
            Cur()++;
            var->CopSubindex = uint8_t(limited(Scan_ParseUnsigned(16), 0, 0xFF));
          }
          break;
        }
        case REC_Key("ch"): var->CommChannel = uint8_t(limited(ReadInt(), 0, 255)); break;
        // The file counts in units of 100 ms. The product is formed in 64 bits, so that a large
        // value meets the limit instead of wrapping.
        case REC_Key("ut"): var->UpdateTime_ms = int32_t(limited(int64_t(ReadInt()) * 100, INT32_MIN, INT32_MAX)); break;
        case REC_Key("ti"): var->UpdateTime_ms = ReadInt(); break;
        case REC_Key("dv"): var->DefaultValue = single(CalcSumAsFloat(EF_NO_OUTSIDE_EFFECT)); break;
        case REC_Key("mi"): var->MinValue = single(Scan_ParseFloat()); break;
        case REC_Key("ma"): var->MaxValue = single(Scan_ParseFloat()); break;
        case REC_Key("sf"): var->ScaleFactor = ReadLong(); break;
        case REC_Key("sd"): var->ScaleDivisor = ReadLong(); break;
        case REC_Key("so"): var->ScaleOffset = ReadLong(); break;
        case REC_Key("fl"): var->OptionFlags = uint8_t(limited(ReadInt(), 0, 255)); break;
        case REC_Key("dt"): var->SDO_Data_Type = uint8_t(limited(ReadInt(), 0, 255)); break;
        case REC_Key("ar"): var->AccessRights = uint8_t(limited(ReadInt(), 0, 255)); break;
        case REC_Key("in"): var->SdoIndex = uint16_t(limited(ReadInt(), 0, 0xFFFF)); break;
        case REC_Key("su"): var->SdoSubindex = ReadInt(); break;
        case REC_Key("dc"): var->DAQ_Channel = ReadInt(); break;
        // Known keys without a field here. Their values must still be consumed, or the cursor
        // would not reach the next comma.
        case REC_Key("bn"):
        case REC_Key("cy"):
        case REC_Key("ex"):
        case REC_Key("fb"):
        case REC_Key("id"):
        case REC_Key("nb"): CalcSum(kLongFlags); break;
        case REC_Key("bo"):
        case REC_Key("ty"):
          if (*Cur()) Cur()++;
          break;
        case REC_Key("vt"): Scan_ParseStringOrName(nullptr, 2047); break;
        // Unlike in ReadItems, an unknown key ends the record. The flag is needed because a break
        // in the switch does not leave the loop; the text left unread then causes the warning
        // below.
        default: ended = true; break;
      }
      if (ended) break;
    }
    Cur() = SkipBlanks(Cur(), true);
    if (*Cur() != ',') break;
    Cur()++;
  }
  Cur() = SkipBlanks(Cur(), true);
  // One warning covers both a limited value and text left over behind the last item.
  if (outOfRange || (*Cur() && *Cur() != ';')) LogPrintf(MSG_LEVEL_WARNING, "ImportParser: Problem in var-def; \"%s\"", line);
  if (var->SDO_Data_Type == 0) LogPrintf(MSG_LEVEL_WARNING, "ImportParser: Couldn't GUESS the data type for variable \"%s\" !", var->Name);
  return result;
}

void WriteVariableDecl(const EEP_VarDef* var) {
  REC_WriteString("vn", var->Name, MAX_VAR_NAME_LENGTH);
  REC_WriteString("un", var->Unit, 8);
  if (var->CopIndex || var->CopSubindex) REC_Appendf("ci=%04X.%02X,", var->CopIndex, var->CopSubindex);
  REC_WriteInt("ch", var->CommChannel);
  // Variables on channel 30 go out without times, limits, scaling and option flags; reading them
  // back gives the defaults of ImportParser.
  bool signal = var->CommChannel == 30;
  if (!signal) {
    // "ut" holds only whole units of 100 ms, so a remainder calls for "ti" as well: 250 ms goes
    // out as ut=2 and ti=250. "ti" must come second, since the reader lets the later item win.
    REC_WriteInt("ut", var->UpdateTime_ms / 100);
    if (var->UpdateTime_ms % 100) REC_WriteInt("ti", var->UpdateTime_ms);
    if (var->DefaultValue != 0.0f) REC_WriteFloat("dv", var->DefaultValue);
    if (var->MinValue != 0.0f) REC_WriteFloat("mi", var->MinValue);
    if (var->MaxValue != 0.0f) REC_WriteFloat("ma", var->MaxValue);
    if (var->ScaleFactor != 1) REC_WriteLong("sf", var->ScaleFactor);
    if (var->ScaleDivisor) REC_WriteLong("sd", var->ScaleDivisor);
    if (var->ScaleOffset) REC_WriteLong("so", var->ScaleOffset);
    REC_WriteInt("fl", var->OptionFlags);
  }
  REC_WriteInt("dt", var->SDO_Data_Type);
  REC_WriteInt("ar", var->AccessRights);
  // Every SDO channel (0..9) keeps its object index and subindex.
  if (var->CommChannel <= 9) {
    REC_WriteInt("in", var->SdoIndex);
    REC_WriteInt("su", var->SdoSubindex);
  }
  if (var->DAQ_Channel >= 0) REC_WriteInt("dc", var->DAQ_Channel);
  REC_EndRecord();
}
