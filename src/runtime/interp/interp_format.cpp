/*
 * Writes values as text, either into a buffer given directly or at Intp->OutPtr, the output cursor
 * shared with the interpreter. Fmt_ApplyDisplayFormat ties the pieces together: it copies the
 * literal prefix, has Fmt_ParseDisplayFormat measure the number picture, formats the value and
 * adds the suffix. Fmt_SetOutput records the buffer that bounds the cursor, and text written there
 * is cut at its end.
 */
#include "runtime/interp/interp_format.h"

#include <cstdio>
#include <cstring>

#include "base/common_text.h"
#include "runtime/interp/interp_state.h"

namespace {
char* g_outBase = nullptr;
char* g_outEnd = nullptr;

// End of the buffer the output cursor writes into (room for the terminator included).
char* OutputEnd() {
  char* out = Intp->OutPtr;
  // The recorded buffer comes first, then StringBuf; for any other cursor a length is assumed, so
  // the caller must have FMT_OUTPUT_DEFAULT bytes there.
  if (g_outBase && out >= g_outBase && out < g_outEnd) return g_outEnd;
  char* sb = Intp->StringBuf;
  if (out >= sb && out < sb + sizeof Intp->StringBuf) return sb + sizeof Intp->StringBuf;
  return out + FMT_OUTPUT_DEFAULT;
}

// Appends text at the output cursor within its buffer and terminates it.
void PutText(const char* text) {
  char* end = OutputEnd();
  char* out = Intp->OutPtr;
  while (*text && out + 1 < end) *out++ = *text++;
  if (out < end) *out = 0;
  Intp->OutPtr = out;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsPictureDigit(char c) { return c == '#' || c == '*' || c == '0'; }
}  // namespace

void Fmt_SetOutput(char* output, int capacity) {
  g_outBase = output;
  g_outEnd = output + (capacity > 0 ? capacity : 0);
  Intp->OutPtr = output;
}

// Writes a fixed number of digits, with leading zeros and without the high digits that do not fit:
// -5 with count 3 gives -005, 1234 with count 2 gives 34. No capacity is passed; sign, prefix, 32
// binary digits and terminator need up to 35 bytes.
void Fmt_Integer(char* output, int32_t value, uint8_t count, int flags) {
  if (!output) return;
  int n = 0;
  if (count == 0) count = 1;
  if (value < 0 && !(flags & (FMT_NO_NEG_SIGN | FMT_BIN))) flags |= FMT_SIGN;
  uint32_t u = uint32_t(value);
  if (flags & FMT_SIGN) {
    if (value < 0) {
      output[n++] = '-';
      u = 0u - u;  // the magnitude of -2147483648 is 2147483648
    } else {
      output[n++] = '+';
    }
  }
  int radix, maxCount;
  char prefix;
  if (flags & FMT_HEX)
    radix = 16, maxCount = 8, prefix = '$';
  else if (flags & FMT_BIN)
    radix = 2, maxCount = 32, prefix = '%';
  else
    radix = 10, maxCount = 11, prefix = '#';
  if (flags & FMT_PREFIX) output[n++] = prefix;
  int digits = count > maxCount ? maxCount : count;
  for (int i = digits - 1; i >= 0; --i) {
    output[n + i] = "0123456789ABCDEF"[u % uint32_t(radix)];
    u /= uint32_t(radix);
  }
  output[n + digits] = 0;
}

// The sign is put out separately and is not part of width, so zero fill lands behind it: -3.5 with
// width 6 and one decimal gives -0003.5.
void Fmt_Float(int width, int decimals, int flags, double value) {
  char sign[2] = {0, 0};
  if ((flags & FMT_SIGN) || value < 0) {
    sign[0] = value < 0 ? '-' : '+';
    if (value < 0) value = -value;
  }
  // With these limits even the largest double, 309 digits before the point and 100 after, fits
  // into text.
  if (decimals < 0) decimals = 0;
  if (decimals > 100) decimals = 100;
  if (width > 511) width = 511;
  if (width < 0) width = 0;
  char text[640];
  std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
  if (flags & FMT_ZERO_FILL)
    for (char* p = text; *p == ' '; ++p) *p = '0';
  PutText(sign);
  PutText(text);
}

// Moves over text already written, at most n characters, and cuts it there, so that text must be
// terminated.
void Fmt_AdvanceOutput(int n) {
  char* end = OutputEnd();
  char* out = Intp->OutPtr;
  for (int i = 0; i < n && *out && out + 1 < end; ++i) ++out;
  *out = 0;
  Intp->OutPtr = out;
}

// For ###.## the result is Width 6 with the point counted, Digits 5 and Decimals 2; Decimals stays
// -1 without a point.
void Fmt_ParseDisplayFormat(const char* picture, int stopAtSpace, FmtPicture* result) {
  FmtPicture r{0, 0, 0, 0, 0, -1, '.', 1};
  const char* pic = picture ? picture : "";
  if (pic[0] == '\\' && (pic[1] == 'b' || pic[1] == 'd' || pic[1] == 'p')) r.Numeric = 0;
  if (std::strstr(pic, "\\meter")) r.Numeric = 0;
  bool stringMode = false;
  char prev = 0;
  int i = 0;
  for (; pic[i]; ++i) {
    char c = pic[i];
    bool escaped = prev == '\\';
    bool beforeNumber = r.Digits == 0 && r.Decimals < 0;
    switch (c) {
      case '#':
      case '*':
        if (!escaped) {
          ++r.Digits, ++r.Width;
          if (r.Decimals >= 0) ++r.Decimals;
        }
        break;
      case '0':
        // A zero opens a number only at the start or after a blank, = or :, so the 0 in "Pump10"
        // is not counted.
        if (!escaped && !(stringMode && pic[i + 1] == '"') &&
            !(beforeNumber && !(prev == ' ' || prev == '=' || prev == ':' || prev == 0))) {
          ++r.Digits, ++r.Width;
          if (r.Decimals >= 0)
            ++r.Decimals;
          else
            ++r.LeadingZeros;
        }
        break;
      case '.':
      case ',':
        // A point counts only before a picture digit and not after a letter, so "No.#" has no
        // decimals.
        if (!escaped && !IsLetter(prev) && IsPictureDigit(pic[i + 1])) {
          r.Decimals = 0;
          r.PointChar = c;
          ++r.Width;
        }
        break;
      case '+':
      case '-':
        if (!escaped) r.Sign = 1;
        break;
      case '\\':
        if (pic[i + 1] == 's') stringMode = true;
        break;
      case ' ':
        if (stopAtSpace && r.Digits > 0) goto done;
        break;
      default: break;
    }
    // a backslash escapes only the next character
    prev = escaped && c == '\\' ? 0 : c;
  }
done:
  r.ScannedLength = i;
  if (result) *result = r;
}

int Fmt_ApplyDisplayFormat(int32_t type, int32_t value, const char* picture, char* output, int capacity) {
  if (!output || capacity <= 0) return 1;
  // The output state is shared, so all three values are saved and put back for a caller in the
  // middle of its own output.
  char* savedOut = Intp->OutPtr;
  char* savedBase = g_outBase;
  char* savedEnd = g_outEnd;
  Fmt_SetOutput(output, capacity);
  output[0] = 0;
  const char* pic = picture ? picture : "";
  // literal prefix
  char prefix[512];
  int n = 0;
  while (pic[0] && pic[1] && !IsPictureDigit(pic[0]) && n < int(sizeof prefix) - 1) prefix[n++] = *pic++;
  prefix[n] = 0;
  PutText(prefix);
  FmtPicture fp;
  Fmt_ParseDisplayFormat(pic, 0, &fp);
  int flags = (fp.Sign ? FMT_SIGN : 0) | (fp.LeadingZeros > 0 ? FMT_ZERO_FILL : 0);
  const char* rest = pic;
  // a picture with "," as its decimal point skips it like "." and shows the number with ","
  const char point = fp.Decimals >= 0 ? char(fp.PointChar) : '.';
  while (*rest == '*' || *rest == '#' || *rest == '0' || *rest == '.' || (point == ',' && *rest == ',')) ++rest;
  // Keeps up to ten characters of the rest: "T=###.# C" with the float 21.56 gives "T= 21.6 C".
  char suffix[11];
  StrCopyBounded(suffix, rest, sizeof suffix);
  if (type == VT_INT) {
    char text[48];
    int count = fp.Width > 255 ? 255 : fp.Width;
    Fmt_Integer(text, value, uint8_t(count), flags);
    char* at = Intp->OutPtr;
    PutText(text);
    Intp->OutPtr = at;
    Fmt_AdvanceOutput(12);  // a sign and the eleven digits of the widest decimal field: nothing is cut
  } else if (type == VT_FLOAT) {
    float f;
    std::memcpy(&f, &value, 4);
    char* at = Intp->OutPtr;
    Fmt_Float(fp.Width, fp.Decimals, flags, f);
    // Starts at the number, so points in the prefix stay.
    if (point == ',')
      for (char* q = at; q < Intp->OutPtr; ++q)
        if (*q == '.') *q = ',';
    Intp->OutPtr = at;
    Fmt_AdvanceOutput(20);
  } else {
    char* at = Intp->OutPtr;
    PutText("?typ?");
    Intp->OutPtr = at;
    Fmt_AdvanceOutput(10);
  }
  PutText(suffix);
  g_outBase = savedBase;
  g_outEnd = savedEnd;
  Intp->OutPtr = savedOut;
  return 1;
}

void Fmt_BytesToHex(const uint8_t* bytes, int length, char* output, int capacity) {
  if (!output || capacity <= 0) return;
  int n = 0;
  for (int i = 0; bytes && i < length; ++i) {
    int need = (i > 0 ? 1 : 0) + 2;
    // Stops before a byte that would not fit whole with its blank and the terminator: capacity 8
    // holds two bytes, as in "AB CD".
    if (n + need + 1 > capacity) break;
    if (i > 0) output[n++] = ' ';
    output[n++] = "0123456789ABCDEF"[bytes[i] >> 4];
    output[n++] = "0123456789ABCDEF"[bytes[i] & 15];
  }
  output[n] = 0;
}
