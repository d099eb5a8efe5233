// Values of the text-menu items: reading and writing variables by value type and
// bit flag, formatting a row with the item's one conversion, the choice lists,
// the item format's digit-editing data and the editing of a value.
#include <cstdio>
#include <cstring>

#include "devices/text_menu.h"
#include "base/common_numbers.h"
#include "base/common_text.h"

namespace {

constexpr int kComboMax = 255;
constexpr int kFieldMax = 99;  // width and precision of a conversion are kept below this

// The value a row shows, in the form its type gives.
struct MenuArg {
  // Tells which of the three fields below holds the value; the other two keep their defaults.
  enum Kind { Integer, Real, Text } kind = Integer;
  int64_t integer = 0;
  double real = 0;
  const char* text = "";
};

// One printf conversion of an item text: flags, width, precision and the letter.
struct Conversion {
  char flags[6] = {};
  int32_t width = -1, precision = -1;
  char letter = 0;
  const char* end = nullptr;  // behind the letter
};

// Reads on to the last digit but holds the result at 99, so "250" gives 99 and the pointer still
// ends behind the number. Without digits the result is 0, so "%.f" gets precision 0, as in printf.
int32_t ReadNumber(const char** p) {
  int32_t v = 0;
  while (**p >= '0' && **p <= '9') {
    if (v < kFieldMax) v = v * 10 + (**p - '0');
    if (v > kFieldMax) v = kFieldMax;
    ++*p;
  }
  return v;
}

// Reads a conversion that starts behind "%"; false when it is not one we format.
bool ReadConversion(const char* p, Conversion* c) {
  // At most five flags are taken, so the sixth byte of the array stays 0 and ends the string.
  int n = 0;
  while (*p && std::strchr("-+ #0", *p) && n < 5) c->flags[n++] = *p++;
  if (*p >= '0' && *p <= '9') c->width = ReadNumber(&p);
  if (*p == '.') {
    ++p;
    c->precision = ReadNumber(&p);
  }
  // Length letters are passed over and not kept, because FormatConversion puts in the length that
  // fits the argument it really passes.
  for (int i = 0; i < 3 && *p && std::strchr("hlLqjztFN", *p); ++i) ++p;
  // A "*" width ends up here and is refused, so no conversion can ask for an argument that is not
  // passed. The test for the end comes first because strchr also finds the terminating 0.
  if (!*p || !std::strchr("diouxXcseEfFgG", *p)) return false;
  c->letter = *p;
  c->end = p + 1;
  return true;
}

// The printf format of a conversion, built only from what ReadConversion accepted.
void BuildFormat(char* f, int size, const Conversion& c, const char* lengthAndLetter) {
  // Width and precision have two digits at most, so the longest result is 1 + 5 + 2 + 3 + 3 = 14
  // characters, which fits the caller's 32 bytes.
  char width[16] = "", precision[16] = "";
  if (c.width >= 0) std::snprintf(width, sizeof width, "%d", int(c.width));
  if (c.precision >= 0) std::snprintf(precision, sizeof precision, ".%d", int(c.precision));
  std::snprintf(f, size_t(size), "%%%s%s%s%s", c.flags, width, precision, lengthAndLetter);
}

// Writes one conversion of a value; the argument type follows the letter, never the text.
int FormatConversion(char* out, int size, const Conversion& c, const MenuArg& a) {
  char f[32];
  const char letter = c.letter;
  char number[32];
  const char* text = a.text;
  // A number shown with "%s" is turned into text first; passing it directly would make printf take
  // it for a pointer.
  if (a.kind != MenuArg::Text && letter == 's') {
    if (a.kind == MenuArg::Real) std::snprintf(number, sizeof number, "%g", a.real);
    else std::snprintf(number, sizeof number, "%lld", static_cast<long long>(a.integer));
    text = number;
  }
  if (a.kind == MenuArg::Text || letter == 's') {
    // Text is written with "s" whatever the letter is, so "%d" on a text value cannot misread the
    // pointer. For "c" the precision 1 keeps just the first character.
    Conversion s = c;
    if (letter == 'c') s.precision = 1;
    BuildFormat(f, sizeof f, s, "s");
    return std::snprintf(out, size_t(size), f, text);
  }
  // From here the value is a number; for the integer letters a real value loses its fraction.
  const int64_t integer = a.kind == MenuArg::Real ? DoubleToInt64(a.real) : a.integer;
  switch (letter) {
    case 'd':
    case 'i': {
      char ll[4] = {'l', 'l', letter, 0};
      BuildFormat(f, sizeof f, c, ll);
      return std::snprintf(out, size_t(size), f, static_cast<long long>(integer));
    }
    case 'o':
    case 'u':
    case 'x':
    case 'X': {
      char ll[4] = {'l', 'l', letter, 0};
      BuildFormat(f, sizeof f, c, ll);
      // The cut to 32 bits makes -1 show as ffffffff with "%x"; the 64-bit argument alone would
      // give sixteen digits.
      return std::snprintf(out, size_t(size), f, static_cast<unsigned long long>(uint32_t(integer)));
    }
    case 'c':
      BuildFormat(f, sizeof f, c, "c");
      return std::snprintf(out, size_t(size), f, int(uint8_t(integer)));
    default: {
      const double real = a.kind == MenuArg::Real ? a.real : double(a.integer);
      const char one[2] = {letter, 0};
      BuildFormat(f, sizeof f, c, one);
      return std::snprintf(out, size_t(size), f, real);
    }
  }
}

// The format with its first conversion replaced by the value; "%%" gives "%".
void Render(char* out, int32_t size, const char* format, const MenuArg& a) {
  if (!out || size <= 0) return;
  int32_t o = 0;
  bool converted = false;
  const char* p = format ? format : "";
  // One byte is held back for the terminating 0.
  while (*p && o < size - 1) {
    if (*p != '%') {
      out[o++] = *p++;
      continue;
    }
    if (p[1] == '%') {
      out[o++] = '%';
      p += 2;
      continue;
    }
    Conversion c;
    // A second conversion, or one ReadConversion refuses, falls through to the copy below, and its
    // "%" appears as plain text.
    if (!converted && ReadConversion(p + 1, &c)) {
      const int n = FormatConversion(out + o, size - o, c, a);
      // snprintf returns the length it needed, not the length it wrote. With 10 bytes left and a
      // result of 15, 9 characters were written, so the position moves by 9 and stays on the
      // terminator.
      if (n > 0) o += n < size - o ? n : size - o - 1;
      converted = true;
      p = c.end;
      continue;
    }
    out[o++] = *p++;
  }
  out[o] = 0;
}

const char* BoolWord(int32_t value, int32_t aux) {
  if (aux == 1) return value ? "ON" : "OFF";
  if (aux == 2) return value ? "YES" : "NO";
  return value ? "TRUE" : "FALSE";
}

// Positions count from 0 at the right: 255 has three digits, so 8-bit types end at 2, and 65535
// has five, so 16-bit types end at 4.
int32_t LargestDigitPosition(uint16_t type) {
  switch (type & 0x0F) {
    case MENU_U8:
    case MENU_I8: return 2;
    case MENU_U16:
    case MENU_I16: return 4;
    case MENU_U32:
    case MENU_I32: return 8;
    default: return 0;
  }
}

// Changes the one character at the digit position, counted from the right: in "ABC" position 0 is
// C and position 2 is A. A digit key replaces the character; otherwise the direction steps its
// code.
void EditString(char* s, int32_t size, int32_t direction, int32_t digit) {
  if (!s || size <= 0) return;
  const int32_t length = StrLenBounded(s, size);
  if (length >= size) return;  // not terminated within its buffer
  // An empty string has no character to step, so it starts as "A" if the buffer also has room for
  // the terminator.
  if (length == 0) {
    if (size > 1) s[0] = 'A', s[1] = 0;
    return;
  }
  int32_t position = MENU_State.digitPosition;
  // The position may lie beyond a short string, since its limit is the buffer size, so it is
  // brought back onto an existing character.
  if (position > length - 1) position = length - 1;
  if (position < 0) position = 0;
  char& c = s[length - position - 1];
  if (digit >= '0' && digit <= '9') {
    c = char(digit);
    return;
  }
  int32_t n = uint8_t(c) + direction;
  // The codes run in a ring from space to "z": one step up from "z" gives a space, one step down
  // from a space gives "z".
  if (n < ' ') n = 'z';
  if (n > 'z') n = ' ';
  c = char(n);
}

// Moves to the neighbouring entry and stores its value. The list does not wrap: forward on the
// last entry changes nothing, and back on the first stays there. A value that is not in the list
// goes to the first entry.
void EditChoice(const MenuItem* item, int32_t direction) {
  const MenuCombo* combo = static_cast<const MenuCombo*>(item->value);
  if (!combo || !combo->entries || !combo->entries[0].text[0]) return;
  const int32_t index = MENU_FindComboEntry(combo, 1, MENU_GetItemValue(item));
  int32_t target = 0;
  if (index >= 0 && direction > 0) {
    const int32_t next = index + 1;
    // The index is tested before the entry is read, so the search limit of 255 entries holds here
    // too.
    if (next >= kComboMax || !combo->entries[next].text[0]) return;
    target = next;
  } else if (index > 0 && direction < 0) {
    target = index - 1;
  }
  MENU_SetItemValue(item, combo->entries[target].value);
}

}  // namespace

// Reads a variable as a 32-bit integer; null and types without a number give 0. An unsigned 32-bit
// value from 0x80000000 up comes back negative, with its bits unchanged.
int32_t MENU_GetValue(const void* variable, uint16_t type) {
  if (!variable) return 0;
  int32_t v = 0;
  switch (type & 0x0F) {
    case MENU_U8: v = *static_cast<const uint8_t*>(variable); break;
    case MENU_I8: v = *static_cast<const int8_t*>(variable); break;
    case MENU_U16: v = *static_cast<const uint16_t*>(variable); break;
    case MENU_I16: v = *static_cast<const int16_t*>(variable); break;
    case MENU_U32:
    case MENU_I32:
    case MENU_BOOL: std::memcpy(&v, variable, sizeof v); break;
    case MENU_FLOAT: v = DoubleToInt32(*static_cast<const float*>(variable)); break;
    case MENU_DOUBLE: v = DoubleToInt32(*static_cast<const double*>(variable)); break;
    default: break;
  }
  // For bit 5 of a 16-bit word the type is 0x153: a word of 0x0020 shifted right by 5 gives 1.
  if (type & MENU_BITFLAG) v = (uint32_t(v) >> ((type >> 4) & 15)) & 1;
  return v;
}

void MENU_SetValue(void* variable, uint16_t type, int32_t value) {
  if (!variable) return;
  // A bit flag is set by reading the whole word, changing one bit and writing the word back, so
  // its neighbours survive: 0x05 with bit 1 set becomes 0x07.
  if (type & MENU_BITFLAG) {
    const uint32_t bit = 1u << ((type >> 4) & 15);
    // The mask leaves just the plain type; with the flag still in it, the read would return the
    // single bit instead of the word.
    uint32_t word = uint32_t(MENU_GetValue(variable, uint16_t(type & ~MENU_BITFLAG & 0x0F)));
    word = value ? word | bit : word & ~bit;
    value = int32_t(word);
  }
  switch (type & 0x0F) {
    case MENU_U8:
    // Values above 255 are held at 255, while negative ones keep their low byte, so -1 is stored
    // as 0xFF.
    case MENU_I8: *static_cast<uint8_t*>(variable) = uint8_t(value > 255 ? 255 : value); break;
    case MENU_U16:
    case MENU_I16: *static_cast<uint16_t*>(variable) = uint16_t(value); break;
    case MENU_U32:
    case MENU_I32:
    case MENU_BOOL: std::memcpy(variable, &value, sizeof value); break;
    case MENU_FLOAT: *static_cast<float*>(variable) = float(value); break;
    case MENU_DOUBLE: *static_cast<double*>(variable) = double(value); break;
    default: break;
  }
}

int32_t MENU_GetItemValue(const MenuItem* item) {
  if (!item) return 0;
  // The value pointer of a choice leads to a MenuCombo, and the real variable and its type are
  // found there.
  if ((item->type & 0x0F) == MENU_COMBO) {
    const MenuCombo* combo = static_cast<const MenuCombo*>(item->value);
    return combo ? MENU_GetValue(combo->variable, combo->variableType) : 0;
  }
  return MENU_GetValue(item->value, item->type);
}

void MENU_SetItemValue(const MenuItem* item, int32_t value) {
  if (!item) return;
  if ((item->type & 0x0F) == MENU_COMBO) {
    const MenuCombo* combo = static_cast<const MenuCombo*>(item->value);
    if (combo) MENU_SetValue(combo->variable, combo->variableType, value);
    return;
  }
  MENU_SetValue(item->value, item->type, value);
}

int32_t MENU_FormatItemValue(char* out, int32_t size, const char* format, const void* value, int32_t aux,
                             uint16_t type) {
  if (!out || size <= 0) return 0;
  MenuArg a;
  // Must live until Render has run, because the argument only points into it.
  char text[MENU_ROW_MAX + 1] = "";
  switch (type & 0x0F) {
    case MENU_NONE:
    case MENU_U8:
    case MENU_I8:
    case MENU_U32:
    case MENU_I32: a.integer = MENU_GetValue(value, type); break;
    case MENU_U16: a.integer = uint16_t(MENU_GetValue(value, type)); break;
    case MENU_I16: a.integer = int16_t(MENU_GetValue(value, type)); break;
    case MENU_BOOL:
      a.kind = MenuArg::Text;
      a.text = BoolWord(MENU_GetValue(value, MENU_I32), aux);
      break;
    case MENU_STRING: {
      a.kind = MenuArg::Text;
      // The item's buffer size limits the read, so a string without a terminator is not followed
      // past its buffer. A size that is missing or above 255 is replaced by 255, which leaves room
      // for the 0.
      const int32_t room = aux > 0 && aux < int32_t(sizeof text) ? aux : int32_t(sizeof text) - 1;
      if (value) {
        const int32_t n = StrLenBounded(static_cast<const char*>(value), room);
        MemCopy(text, value, n);
        text[n] = 0;
      }
      a.text = text;
      break;
    }
    case MENU_FLOAT:
      a.kind = MenuArg::Real;
      // Read directly and not through MENU_GetValue, which would drop the fraction.
      a.real = value ? *static_cast<const float*>(value) : 0.0;
      break;
    case MENU_DOUBLE:
      a.kind = MenuArg::Real;
      a.real = value ? *static_cast<const double*>(value) : 0.0;
      break;
    case MENU_COMBO: {
      a.kind = MenuArg::Text;
      const MenuCombo* combo = static_cast<const MenuCombo*>(value);
      if (!combo || !combo->variable) {
        a.text = "no_combo_ptr";
        break;
      }
      const int32_t v = MENU_GetValue(combo->variable, combo->variableType);
      const int32_t index = MENU_FindComboEntry(combo, 1, v);
      // An entry text may fill all 32 bytes, and the extra one is for the terminator. A value that
      // no entry has is shown with a question mark, for example "?7".
      if (index >= 0) StrCopyBounded(text, combo->entries[index].text, int32_t(sizeof combo->entries[index].text) + 1);
      else std::snprintf(text, sizeof text, "?%ld", long(v));
      a.text = text;
      break;
    }
    // The remaining types, such as sub-menus, have no value to show, so their text is copied
    // unchanged, percent signs included.
    default: StrCopyBounded(out, format ? format : "", size); return 1;
  }
  Render(out, size, format, a);
  return 1;
}

// With duplicate values the first entry wins. The limit is tested before the entry is read, so a
// list without an end mark is searched no further than 255 entries.
int32_t MENU_FindComboEntry(const MenuCombo* combo, int32_t byValue, int32_t number) {
  if (!combo || !combo->entries) return -2;
  for (int32_t i = 0;; ++i) {
    if (i >= kComboMax) return -1;
    const MenuComboEntry& e = combo->entries[i];
    if (!e.text[0]) return -2;
    if (byValue ? e.value == number : i == number) return i;
  }
}

// Prepares digit editing for one item. For "U=%5.3d mV" the width 5 is cut to the precision 3, the
// base is 10 and the tail " mV" has length 3. Without a conversion, base and width keep their
// previous values.
void MENU_ParseItemFormat(const char* text) {
  MenuState& m = MENU_State;
  m.valueKind = 0;
  m.tailLength = 0;
  if (!text) return;
  const char* p = text;
  while ((p = std::strchr(p, '%')) && p[1] == '%') p += 2;
  if (!p) return;
  ++p;
  int32_t precision = -1;
  // Looks at no more than five characters behind the "%"; if no conversion letter is among them,
  // the base and the tail length stay as they are.
  for (int i = 0; i < 5 && *p; ++i, ++p) {
    const char c = *p;
    if (i < 2 && c >= '0' && c <= '9') {
      // A 0 is not taken as a width, so "%05d" gives 5.
      if (c >= '1') m.fieldWidth = c - '0';
      continue;
    }
    if (c == '.') {
      if (p[1] >= '0' && p[1] <= '9') precision = *++p - '0', ++i;
      continue;
    }
    if (std::strchr("FLNhl", c)) continue;
    switch (c) {
      case 'E': case 'G': case 'e': case 'f': case 'g': m.base = 10; break;
      case 'X': case 'x': m.base = 16; break;
      case 'o': m.base = 8; break;
      case 'd':
      case 'i':
        m.base = 10;
        if (precision >= 0 && precision < m.fieldWidth) m.fieldWidth = precision;
        break;
      case 'u': m.base = 10; break;
      case 'c': m.base = 127, m.fieldWidth = 1; break;
      case 's': m.base = 10, m.valueKind = 1; break;
      default: continue;
    }
    m.tailLength = StrLenBounded(p + 1, MENU_ROW_MAX);
    return;
  }
}

const char* MENU_ItemCaption(const char* text) {
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  static char caption[31];
  int32_t n = 0;
  for (const char* p = text ? text : ""; *p && *p != '=' && *p != '%' && n < 30; ++p) caption[n++] = *p;
  caption[n] = 0;
  return caption;
}

// The amount one step changes the value: the base raised to the digit position, so base 10 at
// position 2 gives 100. Positions beyond the limit give 1. For base 16 the limit 7 gives
// 268435456, and one place more would no longer fit 32 bits.
int32_t MENU_DigitStep() {
  const int32_t base = MENU_State.base, position = MENU_State.digitPosition;
  const int32_t largest = base == 2 || base == 8 ? 4 : base == 16 ? 7 : 6;
  if (position < 1 || position > largest) return 1;
  int32_t step = 1;
  for (int32_t i = 0; i < position; ++i) step *= base;
  return step;
}

// Changes an item's variable by one step or one typed digit. Number types rely on the base and
// digit position in MENU_State, so MENU_ParseItemFormat has to run for the item first.
void MENU_EditItem(const MenuItem* item, int32_t direction, int32_t digit) {
  if (!item || !item->value || (item->flags & MENU_READ_ONLY)) return;
  switch (item->type & 0x0F) {
    case MENU_STRING: EditString(static_cast<char*>(item->value), item->aux, direction, digit); return;
    case MENU_COMBO: EditChoice(item, direction); return;
    case MENU_BOOL:
      // Up switches on, down toggles.
      if (direction > 0) MENU_SetItemValue(item, 1);
      else if (direction < 0) MENU_SetItemValue(item, MENU_GetItemValue(item) == 1 ? 0 : 1);
      return;
    case MENU_U8: case MENU_I8: case MENU_U16: case MENU_I16: case MENU_U32: case MENU_I32: break;
    default: return;
  }
  const int32_t base = MENU_State.base, step = MENU_DigitStep();
  // A base of 0, as before any format was read, would divide by zero below.
  if (base < 2 || step < 1) return;
  // 64 bits let the smallest 32-bit number be negated and the sums below run without overflow.
  int64_t v = MENU_GetItemValue(item);
  if (digit >= '0' && digit <= '9') {
    const bool negative = v < 0;
    int64_t magnitude = negative ? -v : v;
    // Replaces one digit and keeps the sign: with -345, step 10 and key 7, the current digit is 4,
    // so 345 + (7 - 4) * 10 = 375 and the result is -375.
    const int64_t current = (magnitude / step) % base;
    magnitude += (int64_t(digit - '0') - current) * step;
    v = negative ? -magnitude : magnitude;
  } else {
    // For a bit flag at step 1, down toggles: 1 becomes 0, and 0 becomes -1, which counts as set
    // because it is not zero.
    v += int64_t(direction) * step;
  }
  MENU_SetItemValue(item, int32_t(v));
}

// The item must not be null. A bit flag has a single digit, so its position stays at 0.
int32_t MENU_LargestDigitPosition(const MenuItem* item) {
  if ((item->type & 0x0F) == MENU_STRING) return item->aux;
  if (item->type & MENU_BITFLAG) return 0;
  return LargestDigitPosition(item->type);
}
