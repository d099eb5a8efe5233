// Key tables of the on-screen keyboard, its key symbols, its shift map and its
// keyboard image.
#include "devices/vkbd.h"

namespace {

// Short names for the command codes in the tables below. Keys with these codes have empty labels
// and are drawn from the symbol list or the capitals shapes.
constexpr int32_t C0 = VKBD_CMD_HIDE, C1 = VKBD_CMD_MOVE, C2 = VKBD_CMD_NEXT_LAYOUT, C4 = VKBD_CMD_CAPITALS,
                  C5 = VKBD_CMD_REQUEST1, C6 = VKBD_CMD_REQUEST2;
// Arrow glyphs of the terminal font, and code page 850 letters.
#define UP "\x1E"
#define DOWN "\x1F"
#define RIGHT "\x10"
#define LEFT "\x11"

// Stored row by row, so row 1, column 1 is index 1 * 11 + 1 = 12, the Q key. Letter labels are
// capitals while the codes are lower case, and VKBD_ShiftChar turns either into the character for
// the capitals state. The order is QWERTZ.
const VkbdKey kLettersLandscape[11 * 5] = {
    {"", C0}, {"1", 49}, {"2", 50}, {"3", 51}, {"4", 52}, {"5", 53}, {"6", 54}, {"7", 55}, {"8", 56}, {"9", 57}, {"0", 48},
    {" ", 32}, {"Q", 113}, {"W", 119}, {"E", 101}, {"R", 114}, {"T", 116}, {"Z", 122}, {"U", 117}, {"I", 105}, {"O", 111}, {"P", 112},
    {"", C4}, {"A", 97}, {"S", 115}, {"D", 100}, {"F", 102}, {"G", 103}, {"H", 104}, {"J", 106}, {"K", 107}, {"L", 108}, {"", 8},
    {" ", 32}, {"Y", 121}, {"X", 120}, {"C", 99}, {"V", 118}, {"B", 98}, {"N", 110}, {"M", 109}, {".", 46}, {UP, 72}, {"", 13},
    {"", C1}, {"", C2}, {"", C5}, {"", C6}, {"F1", 59}, {"F2", 60}, {"F3", 61}, {" ", 32}, {LEFT, 75}, {DOWN, 80}, {RIGHT, 77},
};

// The question mark has code 12, which VKBD_PressKey turns into the character; its ASCII value 63
// is already the code of F5 here.
const VkbdKey kSymbolsLandscape[11 * 5] = {
    {"", C0}, {"F1", 59}, {"F2", 60}, {"F3", 61}, {"F4", 62}, {"F5", 63}, {"F6", 64}, {"F7", 65}, {"F8", 66}, {"F9", 67}, {" ", 32},
    {"0", 48}, {"1", 49}, {"2", 50}, {"3", 51}, {"4", 52}, {"5", 53}, {"6", 54}, {"7", 55}, {"8", 56}, {"9", 57}, {" ", 32},
    {" ", 32}, {".", 46}, {",", 44}, {"!", 33}, {"?", 12}, {" ", 32}, {"+", 43}, {"-", 45}, {"*", 42}, {"/", 47}, {"", 8},
    {"\x8E", 124}, {"\x99", 123}, {"\x9A", 125}, {"\xE1", 126}, {"&", 38}, {" ", 32}, {" ", 32}, {" ", 32}, {" ", 32}, {UP, 72}, {"", 13},
    {"", C1}, {"", C2}, {"", C5}, {"", C6}, {"F1", 59}, {"F2", 60}, {"F3", 61}, {"F4", 62}, {LEFT, 75}, {DOWN, 80}, {RIGHT, 77},
};

// Letters run alphabetically in this narrow grid. It also has F4, comma and minus, which the
// landscape letters lack.
const VkbdKey kLettersPortrait[5 * 11] = {
    {"", C0}, {"0", 48}, {"1", 49}, {"2", 50}, {"3", 51},
    {"F1", 59}, {"F2", 60}, {"4", 52}, {"5", 53}, {"6", 54},
    {"F3", 61}, {"F4", 62}, {"7", 55}, {"8", 56}, {"9", 57},
    {"A", 97}, {"B", 98}, {"C", 99}, {"D", 100}, {"E", 101},
    {"F", 102}, {"G", 103}, {"H", 104}, {"I", 105}, {"J", 106},
    {"K", 107}, {"L", 108}, {"M", 109}, {"N", 110}, {"O", 111},
    {"P", 112}, {"Q", 113}, {"R", 114}, {"S", 115}, {"T", 116},
    {"U", 117}, {"V", 118}, {"W", 119}, {"X", 120}, {"Y", 121},
    {"Z", 122}, {" ", 32}, {".", 46}, {",", 44}, {"-", 45},
    {"", C1}, {"", C5}, {"", 8}, {UP, 72}, {"", 13},
    {"", C6}, {"", C2}, {LEFT, 75}, {DOWN, 80}, {RIGHT, 77},
};

// The entry with code 0 is an unused cell: it has no label and no symbol, so only its fill is
// drawn, and it is never queued for the terminal, which takes codes from 1.
const VkbdKey kSymbolsPortrait[5 * 11] = {
    {"", C0}, {"F1", 59}, {"F2", 60}, {"F3", 61}, {"F4", 62},
    {"F5", 63}, {"F6", 64}, {"F7", 65}, {"F8", 66}, {"F9", 67},
    {"0", 48}, {"1", 49}, {"2", 50}, {"3", 51}, {"4", 52},
    {"5", 53}, {"6", 54}, {"7", 55}, {"8", 56}, {"9", 57},
    {".", 46}, {",", 44}, {"!", 33}, {"?", 12}, {"", 0},
    {"+", 43}, {"-", 45}, {"*", 42}, {"/", 47}, {"&", 38},
    {"\x8E", 124}, {"\x99", 123}, {"\x9A", 125}, {"\xE1", 126}, {" ", 32},
    {" ", 32}, {" ", 32}, {" ", 32}, {" ", 32}, {" ", 32},
    {" ", 32}, {" ", 32}, {" ", 32}, {" ", 32}, {" ", 32},
    {"", C1}, {"", C5}, {"", 8}, {UP, 72}, {"", 13},
    {"", C6}, {"", C2}, {LEFT, 75}, {DOWN, 80}, {RIGHT, 77},
};

// Serves both orientations, because its grid is 5 x 5 either way.
const VkbdKey kNumeric[5 * 5] = {
    {"", C0}, {"7", 55}, {"8", 56}, {"9", 57}, {"", 8},
    {"+", 43}, {"4", 52}, {"5", 53}, {"6", 54}, {"", 27},
    {"-", 45}, {"1", 49}, {"2", 50}, {"3", 51}, {" ", 32},
    {"*", 42}, {"0", 48}, {".", 46}, {UP, 72}, {"", 13},
    {"", C1}, {"", C2}, {LEFT, 75}, {DOWN, 80}, {RIGHT, 77},
};

// The centre key has code 13 but carries a label, so it shows OK instead of the symbol the other
// layouts draw for 13.
const VkbdKey kCursorPad[3 * 3] = {
    {"", C0}, {UP, 72}, {"", 27},
    {LEFT, 75}, {"OK", 13}, {RIGHT, 77},
    {"", C2}, {DOWN, 80}, {" ", 32},
};

// One key wide and seven high, with all labels empty, so the arrows here come from the symbol list
// and not from font glyphs. There is no key for the next layout.
const VkbdKey kCursorColumn[1 * 7] = {
    {"", C0}, {"", 72}, {"", 75}, {"", 77}, {"", 80}, {"", 27}, {"", 13},
};

#undef UP
#undef DOWN
#undef RIGHT
#undef LEFT

struct KeySymbol {
  int32_t code;
  const char* shape;
};
// Searched in order by VKBD_KeySymbol. The capitals key is absent because its shape depends on
// state. A key with an empty label needs an entry here or it appears blank.
constexpr KeySymbol kSymbols[] = {
    {8, "/c/w2 341536 1585"},
    {13, "/c/w2 61662645 2647"},
    {27, "/c/w1 31111737 1434 634345656747 83737787"},
    {72, "/c/w2 41771741"},
    {75, "/c/w2 71771471"},
    {77, "/c/w2 11741711"},
    {80, "/c/w2 11714711"},
    {C0, "/w2/c 2277 2772"},
    {C1, "/c/w1 51726264848395878666687859384846262715232444423251"},
    {C2, "/c/w2 234527 638567"},
    {C5, "/c/w2 6171626373828374644647382837362617162535535261"},
    {C6, "/c/w2 4224264868868462 5154"},
};
// The capitals key switches between these two shapes, so its face shows the current state.
constexpr const char* kCapitalsOn = "/c/w1 153155 2343 639382 9384 89866657586999";
constexpr const char* kCapitalsOff = "/w1 45422213142555 639382 9384 496789 5878";

// Digits with the capitals off.
constexpr char kShiftedDigits[11] = "=!\"?,%&/()";

}  // namespace

// 16 x 16 keyboard: index 0 transparent, 9 near black, 146 grey, 255 white.
#define T 0
#define K 9
#define G 146
#define W 255
const uint8_t VKBD_KeyboardIcon[10 + 16 * 16] = {
    1, 8, 16, 0, 16, 0, 1, 0, 0, 0,
    T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T,
    T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T,
    T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T,
    K, K, K, K, K, K, K, K, K, K, K, K, K, K, K, K,
    K, G, G, G, G, G, G, G, G, G, G, G, G, G, G, K,
    K, G, W, G, W, G, W, G, W, G, W, G, W, G, G, K,
    K, G, G, G, G, G, G, G, G, G, G, G, G, G, G, K,
    K, G, G, W, G, W, G, W, G, W, G, W, G, W, G, K,
    K, G, G, G, G, G, G, G, G, G, G, G, G, G, G, K,
    K, G, W, G, W, G, W, G, W, G, W, G, W, G, G, K,
    K, G, G, G, G, G, G, G, G, G, G, G, G, G, G, K,
    K, G, G, G, W, W, W, W, W, W, W, W, G, G, G, K,
    K, G, G, G, G, G, G, G, G, G, G, G, G, G, G, K,
    K, K, K, K, K, K, K, K, K, K, K, K, K, K, K, K,
    T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T,
    T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T,
};
#undef T
#undef K
#undef G
#undef W

// The sizes must agree with the tables VKBD_GetLayout returns for the same arguments, since
// callers index those by row * columns + column without knowing their length. Either output may be
// null.
void VKBD_GetLayoutDims(int32_t portrait, int32_t mode, int32_t* columns, int32_t* rows) {
  int32_t c = 5, r = 5;
  switch (mode) {
    case VKBD_MODE_CURSOR_PAD: c = 3, r = 3; break;
    case VKBD_MODE_CURSOR_COLUMN: c = 1, r = 7; break;
    case VKBD_MODE_NUMERIC: break;
    // Letters and symbols share these sizes, and an unknown mode gets them too, matching the
    // default table in VKBD_GetLayout.
    default:
      if (portrait) c = 5, r = 11;
      else c = 11, r = 5;
      break;
  }
  if (columns) *columns = c;
  if (rows) *rows = r;
}

// Orientation matters only for letters and symbols. The returned table is static, so callers never
// free it.
const VkbdKey* VKBD_GetLayout(int32_t portrait, int32_t mode) {
  switch (mode) {
    case VKBD_MODE_CURSOR_PAD: return kCursorPad;
    case VKBD_MODE_CURSOR_COLUMN: return kCursorColumn;
    case VKBD_MODE_NUMERIC: return kNumeric;
    case VKBD_MODE_LETTERS: return portrait ? kLettersPortrait : kLettersLandscape;
    default: return portrait ? kSymbolsPortrait : kSymbolsLandscape;
  }
}

// Returns null when a code has no symbol, which DrawKey takes as nothing to draw. Capitals matter
// only for the capitals key.
const char* VKBD_KeySymbol(int32_t code, int32_t capitals) {
  if (code == C4) return capitals ? kCapitalsOn : kCapitalsOff;
  for (const KeySymbol& s : kSymbols)
    if (s.code == code) return s.shape;
  return nullptr;
}

// With capitals on, q (113) becomes Q (81) and digits stay digits. With capitals off, letters
// become lower case and a digit picks its sign by value, so 7 gives a slash. Other characters pass
// unchanged in both states.
int32_t VKBD_ShiftChar(int32_t capitals, int32_t c) {
  if (capitals) return c >= 'a' && c <= 'z' ? c - 32 : c;
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= '0' && c <= '9') return uint8_t(kShiftedDigits[c - '0']);
  return c;
}
