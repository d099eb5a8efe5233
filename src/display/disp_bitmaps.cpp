/*
 * Keeps a fixed table of window records and a store of bitmaps decoded from BMP files. A load
 * first searches the store's chain by name; on a miss the file is converted to the driver's row
 * formats and appended at the chain's end. When a new bitmap does not fit, the whole store is
 * wiped, so an IconHeader pointer holds only until a later load or an explicit clear. Drawing goes
 * through DISP_PrepareBitmapBlit, which fills the LCD's shared blit source before the blit call.
 * The palette and row buffers are shared by all loads, so two loads must not overlap.
 */
#include "display/disp_bitmaps.h"

#include <cstring>

#include "devices/file_system.h"
#include "devices/gui.h"
#include "devices/storage.h"
#include "devices/sys_services.h"
#include "display/lcd/color_tables.h"
#include "display/disp_coords.h"
#include "display/lcd/gfx_canvas.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "base/common_bytes.h"
#include "base/common_path.h"
#include "base/common_text.h"
#include "model/pixel_rows.h"
#include "model/terminal_memory.h"
#include "base/msg_log.h"

int32_t DISP_BitmapFileOpens = 0;

namespace {

// One entry of the store: 48-byte head, then the palette (type 3) and the rows.
struct BitmapRecord {
  char name[16];
  TAddr next;
  IconHeader icon;
};
static_assert(sizeof(BitmapRecord) == 48, "bitmap entry head is 48 bytes");

constexpr uint32_t kPaletteBytes = 1024;
// Bounds one row of the file: at 24 bits, 341 pixels take 1024 bytes and pass, 342 take 1028 and
// are refused.
constexpr int kMaxRowBytes = 1024;

GuiWindow g_windowSlots[DISP_WINDOW_SLOTS];
IconHeader* g_splash = nullptr;
uint8_t g_palette[kPaletteBytes];
uint8_t g_row[kMaxRowBytes];
// The blit source points at this table rather than owning a copy, so preparing another palette
// bitmap changes it.
uint16_t g_blitPalette565[256];
char g_refused[8][80];   // names already reported, most recent in a ring
int g_refusedNext = 0;

uint8_t* Store() {
  // Address of a named region of the arena: fixed for the process, kept over resets.
  static uint8_t* base = static_cast<uint8_t*>(TA_ToPtr(TA_Region("DISP_BitmapStore", DISP_BITMAP_STORE_SIZE),
                                                        DISP_BITMAP_STORE_SIZE));
  return base;
}

bool InStore(const uint8_t* p, uint32_t len) {
  const uint8_t* s = Store();
  return s && p >= s && p + len <= s + DISP_BITMAP_STORE_SIZE;
}

// Logs a refusal once while the name stays among the last eight; after that its slot is reused and
// the name would be reported again.
void RefuseOnce(const char* name, const char* why) {
  for (const char* seen : g_refused)
    if (std::strncmp(seen, name, sizeof g_refused[0] - 1) == 0) return;
  StrCopyBounded(g_refused[g_refusedNext], name, sizeof g_refused[0]);
  g_refusedNext = (g_refusedNext + 1) % 8;
  LogPrintf(MSG_LEVEL_ERROR, "LoadBitmapFromFile: \"%s\" refused: %s", name, why);
}

// Finds name in the chain; else sets *end to the chain's end entry.
BitmapRecord* Lookup(const char* name, uint8_t** end) {
  uint8_t* p = Store();
  // An entry that filled the store to its edge leads p outside, which ends the walk; Load then
  // finds no room at that address and clears the store.
  while (p && InStore(p, sizeof(BitmapRecord))) {
    auto* e = reinterpret_cast<BitmapRecord*>(p);
    const uint8_t first = uint8_t(e->name[0]);
    if (first >= 1 && first <= 127 && std::strcmp(e->name, name) == 0) return e;
    uint8_t* next = static_cast<uint8_t*>(TA_ToPtr(e->next, 1));
    // Links must point forward. A zeroed end entry stops here, and a damaged link cannot make the
    // walk loop.
    if (!next || next <= p) break;
    p = next;
  }
  *end = p ? p : Store();
  return nullptr;
}

// Reads icon.type to decide whether a palette lies in between, so the type must be set before the
// call.
uint8_t* PixelsOf(BitmapRecord* e) {
  return reinterpret_cast<uint8_t*>(e) + sizeof(BitmapRecord) + (e->icon.type == 3 ? kPaletteBytes : 0);
}

struct BmpInfo {
  int width, height, depth, colours;
  bool core;
  uint32_t headerSize, pixelOffset;
};

bool ReadExact(FileHandle* f, void* buf, int n) { return FILE_Read(f, buf, n) == n; }

// Takes both header kinds: the 12-byte one with 16-bit sizes, and the longer one with 32-bit
// sizes. At least 36 bytes are required of the longer kind because the colour count sits at offset
// 32. Negative heights, and so top-down files, are refused.
bool ReadHeaders(FileHandle* f, BmpInfo* info) {
  uint8_t fh[14];
  if (!ReadExact(f, fh, 14) || fh[0] != 0x42 || fh[1] != 0x4D) return false;
  info->pixelOffset = GetLE32(fh + 10);
  uint8_t ih[12 + 1052];
  if (!ReadExact(f, ih, 12)) return false;
  info->headerSize = GetLE32(ih);
  if (info->headerSize == 12) {
    info->core = true;
    info->width = GetLE16(ih + 4), info->height = GetLE16(ih + 6), info->depth = GetLE16(ih + 10);
    info->colours = 0;
  } else {
    info->core = false;
    info->width = GetLEInt32(ih + 4), info->height = GetLEInt32(ih + 8);
    if (info->headerSize < 36 || info->width < 1 || info->width > 1023 || info->height < 1 || info->height > 2047)
      return false;
    const uint32_t rest = info->headerSize - 12 > 1052 ? 1052 : info->headerSize - 12;
    if (!ReadExact(f, ih + 12, int(rest))) return false;
    // Set to the bytes really read, since the caller derives its file position from it; any
    // remainder is skipped on the way to the pixel offset.
    info->headerSize = 12 + rest;
    info->depth = GetLE16(ih + 14);
    // Compressed pixel data is refused; the row loop expects rows of fixed length.
    if (GetLEInt32(ih + 16) != 0) return false;
    info->colours = GetLEInt32(ih + 32);
  }
  return info->width >= 1 && info->height >= 1;
}

int StoredType(int depth) {
  switch (depth) {
    case 1: return 0;
    case 4: return 1;
    case 8: return 3;
    case 16: case 24: case 32: return 4;
    default: return -1;
  }
}

// Stored rows are packed to whole bytes without the file's 4-byte padding: 5 pixels at 4 bits take
// (20 + 7) / 8 = 3 bytes.
int StoredRowBytes(int type, int width) {
  switch (type) {
    case 0: return (width + 7) / 8;
    case 1: return (width * 4 + 7) / 8;
    case 3: return width;
    default: return width * 2;
  }
}

void ConvertRow(const BmpInfo& info, int type, bool invertMono, uint8_t* dst, int bytes) {
  if (type == 4 && info.depth != 16) {
    const int step = info.depth / 8;
    auto* out = reinterpret_cast<uint16_t*>(dst);
    for (int x = 0; x < info.width; ++x) {
      const uint8_t* p = g_row + x * step;
      // File pixels come as blue, green, red: bytes 10 80 FF (hex) become F800 | 0400 | 0002 =
      // FC02.
      out[x] = uint16_t((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | (p[0] >> 3));
    }
  } else if (type == 4) {
    auto* out = reinterpret_cast<uint16_t*>(dst);
    for (int x = 0; x < info.width; ++x) {
      const uint16_t v = GetLE16(g_row + 2 * x);
      // 5-5-5 becomes 5-6-5 with green's lowest bit left 0, so 7FFF (hex) turns into FFDF.
      out[x] = uint16_t(((v >> 10) & 31) << 11 | ((v >> 5) & 31) << 6 | (v & 31));
    }
  } else {
    for (int i = 0; i < bytes; ++i) dst[i] = invertMono ? uint8_t(~g_row[i]) : g_row[i];
  }
}

// Reads the palette and skips to the pixel data; false on a short read or too many colours.
bool ReadPalette(FileHandle* f, const BmpInfo& info, uint32_t* position) {
  std::memset(g_palette, 0, sizeof g_palette);
  if (info.depth <= 8) {
    // A count of 0 means the full table for the depth, such as 16 entries at 4 bits. With a
    // smaller count the remaining entries stay black from the memset.
    const int count = info.colours ? info.colours : 1 << info.depth;
    if (count < 0 || count > 256) return false;
    // The short header's entries have 3 bytes but are still stored 4 apart, with the fourth byte
    // zeroed.
    const int entry = info.core ? 3 : 4;
    for (int i = 0; i < count; ++i) {
      if (!ReadExact(f, g_palette + 4 * i, entry)) return false;
      g_palette[4 * i + 3] = info.core ? 0 : g_palette[4 * i + 3];
    }
    *position += uint32_t(count * entry);
  }
  // The gap is read and dropped, with g_row as scratch space; no row has been read into it yet.
  while (*position < info.pixelOffset) {
    const uint32_t n = info.pixelOffset - *position > kMaxRowBytes ? kMaxRowBytes : info.pixelOffset - *position;
    if (!ReadExact(f, g_row, int(n))) return false;
    *position += n;
  }
  return true;
}

// Checks everything that can be known from the headers before touching the store, so a bad header
// costs no cached bitmap. Returns null on any failure and sets *out only on success.
IconHeader* Load(FileHandle* f, const char* name, uint8_t* end, uint8_t** out) {
  BmpInfo info{};
  if (!ReadHeaders(f, &info)) return nullptr;
  const int type = StoredType(info.depth);
  if (type < 0) return nullptr;
  uint32_t position = 14 + info.headerSize;
  if (!ReadPalette(f, info, &position)) return nullptr;
  const int rowBytes = StoredRowBytes(type, info.width);
  // Rounding up to 4 keeps the next entry's head aligned.
  const uint32_t pixelBytes = (uint32_t(rowBytes) * uint32_t(info.height) + 3) & ~3u;
  const uint32_t size = sizeof(BitmapRecord) + (type == 3 ? kPaletteBytes : 0) + pixelBytes;
  if (size >= DISP_BITMAP_STORE_SIZE) return nullptr;
  // File rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, or 30 bytes, and take 32.
  const int fileRow = ((info.width * info.depth + 31) / 32) * 4;
  if (fileRow < 1 || fileRow > kMaxRowBytes) return nullptr;
  if (!InStore(end, size)) {
    // Drops every cached bitmap, and the splash pointer with them.
    DISP_ClearBitmapStore();
    end = Store();
  }
  auto* e = reinterpret_cast<BitmapRecord*>(end);
  std::memset(e, 0, sizeof *e);
  e->icon.type = uint8_t(type);
  StrCopyBounded(e->name, name, sizeof e->name);
  if (type == 3) std::memcpy(end + sizeof(BitmapRecord), g_palette, kPaletteBytes);
  e->icon.width = int16_t(info.width);
  e->icon.height = int16_t(info.height);
  StrCopyBounded(e->icon.name, name, sizeof e->icon.name);
  uint8_t* pixels = PixelsOf(e);
  // For type 3 the icon's data starts at the palette, while *out gets the pixels 1024 bytes
  // further on.
  e->icon.data = TA_FromPtr(type == 3 ? end + sizeof(BitmapRecord) : pixels);
  // Makes set bits stand for the darker colour. With black as entry 0 and white as entry 1 the
  // sums are 0 < 765, so the bits are flipped.
  const bool invertMono = type == 0 && (g_palette[0] + g_palette[1] + g_palette[2] < g_palette[4] + g_palette[5] + g_palette[6]);
  for (int i = 0; i < info.height; ++i) {
    if (!ReadExact(f, g_row, fileRow)) {
      // Half-read bitmaps are never served: the chain ends here again.
      std::memset(e, 0, sizeof *e);
      return nullptr;
    }
    // The file holds the bottom row first: with 3 rows, file row 0 goes to stored row 2.
    ConvertRow(info, type, invertMono, pixels + size_t(info.height - 1 - i) * rowBytes, rowBytes);
  }
  // Linked only after all rows are in. The head behind it is zeroed as the new end of the chain,
  // if there is room for one.
  e->next = TA_FromPtr(end + size);
  if (end + size + sizeof(BitmapRecord) <= Store() + DISP_BITMAP_STORE_SIZE)
    std::memset(end + size, 0, sizeof(BitmapRecord));
  if (out) *out = pixels;
  return &e->icon;
}

}  // namespace

// A marker of 0 means free. Writing 1 reserves the slot at once, so the next call cannot hand it
// out again.
GuiWindow* DISP_AllocWindowSlot() {
  for (GuiWindow& w : g_windowSlots) {
    if (w.canvas.endMarker == 0) {
      w.canvas.endMarker = 1;
      return &w;
    }
  }
  return nullptr;
}

GuiWindow* DISP_WindowSlot(int index) {
  return index >= 0 && index < DISP_WINDOW_SLOTS ? &g_windowSlots[index] : nullptr;
}

int DISP_WindowSlotIndex(const GuiWindow* window) {
  for (int i = 0; i < DISP_WINDOW_SLOTS; ++i)
    if (&g_windowSlots[i] == window) return i;
  return -1;
}

// Destroys windows whose marker shows a finished canvas; a slot with another nonzero marker is
// only logged. Both kinds end up free.
void DISP_CloseOrphanWindows() {
  for (int i = 0; i < DISP_WINDOW_SLOTS; ++i) {
    GuiWindow& w = g_windowSlots[i];
    if (w.canvas.endMarker == 0) continue;
    if (w.canvas.endMarker == GFX_CANVAS_MARKER) {
      GUI_ShowWindow(&w, 0);
      GUI_DestroyWindow(&w);
    } else {
      LogPrintf(MSG_LEVEL_ERROR, "Orphaned window[%d] on display page ?", i);
    }
    w.canvas.endMarker = 0;
  }
}

// A zeroed first entry is an empty chain. The splash pointer has to go too, because it points into
// the store.
void DISP_ClearBitmapStore() {
  if (uint8_t* s = Store()) std::memset(s, 0, DISP_BITMAP_STORE_SIZE);
  g_splash = nullptr;
}

// The cache key is the name as given, before ".bmp" is added, so "logo" and "logo.bmp" make two
// entries. Failures are not cached: a missing file is tried again on each call.
IconHeader* LoadBitmapFromFile(const char* name, uint8_t** out) {
  if (!name || !Store()) return nullptr;
  if (StrLenBounded(name, 80) > DISP_BITMAP_NAME_MAX) {
    RefuseOnce(name, "names are limited to 15 characters");
    return nullptr;
  }
  uint8_t* end = nullptr;
  if (BitmapRecord* hit = Lookup(name, &end)) {
    if (out) *out = PixelsOf(hit);
    return &hit->icon;
  }
  char file[80];
  // At most 76 bytes here leave room for ".bmp" and its terminator in the 80.
  StrCopyBounded(file, name, 76);
  if (!std::strchr(file, '.')) StrCopyBounded(file + std::strlen(file), ".bmp", 5);
  if (!IsConfinedName(file)) {
    RefuseOnce(name, "only names inside the terminal's storage are allowed");
    return nullptr;
  }
  FileHandle f{};
  FILE_InitHandle(&f);
  if (FILE_Open(&f, file, 0) != 0) return nullptr;
  ++DISP_BitmapFileOpens;
  IconHeader* h = Load(&f, name, end, out);
  FILE_Close(&f);
  return h;
}

// Returns 0 when the screen's depth cannot show the type: 4-bit icons need at least 4 bits, 8-bit
// ones at least 8, and type 4 exactly 16. With withData 0 the blit's data pointer keeps its
// earlier value.
int DISP_PrepareBitmapBlit(const IconHeader* h, int withData) {
  if (!h) return 0;
  LcdBlitSource& b = LCD_Screen.blit;
  const int d = LCD_Screen.bitsPerPixel;
  b.width = uint16_t(h->width);
  b.height = uint16_t(h->height);
  b.transparent = 0;
  b.transparentIndex = 0;
  b.palette = nullptr;
  switch (h->type) {
    case 0: b.depth = 1; break;
    case 1:
      if (d < 4) return 0;
      b.depth = 4;
      break;
    case 2:
    case 3:
      if (d < 8) return 0;
      b.depth = 8;
      if (h->type == 3) {
        Rgb888ToRgb565Row(static_cast<const uint8_t*>(TA_ToPtr(h->data, kPaletteBytes)), 256, g_blitPalette565);
        b.palette = g_blitPalette565;
      }
      break;
    case 4:
      if (d != 16) return 0;
      b.depth = 16;
      break;
    default: return 0;
  }
  if (withData) {
    const uint8_t* data = static_cast<const uint8_t*>(TA_ToPtr(h->data, 1));
    b.data = h->type == 3 && data ? data + kPaletteBytes : data;
  }
  return 1;
}

IconHeader* DISP_LoadSplashBitmap() {
  g_splash = LoadBitmapFromFile("bootscrn", nullptr);
  return g_splash;
}

void DISP_ForgetSplashBitmap() { g_splash = nullptr; }

int DISP_DrawSplashBitmap() {
  if (!g_splash) return 0;
  // A picture this screen cannot show is forgotten, so later calls return at once.
  if (!DISP_PrepareBitmapBlit(g_splash, 1)) {
    g_splash = nullptr;
    return 0;
  }
  // A 200-pixel picture on a 320-pixel screen starts at 60; one wider than the screen would start
  // below 0 and is clamped to 0.
  int32_t x = (LCD_GetWidth() - g_splash->width) / 2, y = (LCD_GetHeight() - g_splash->height) / 2;
  DISP_ClampInt(&x, 0, LCD_GetWidth() - 1);
  DISP_ClampInt(&y, 0, LCD_GetHeight() - 1);
  LCD_Screen.transparentKey = LCD_NO_KEY;
  LCD_BlitBitmap(x, y);
  return 1;
}

void DISP_ResetBitmapModule() {
  // Slots are only marked free here; no window is destroyed, unlike in DISP_CloseOrphanWindows.
  for (GuiWindow& w : g_windowSlots) w.canvas.endMarker = 0;
  DISP_ClearBitmapStore();
  std::memset(g_refused, 0, sizeof g_refused);
  g_refusedNext = 0;
  DISP_BitmapFileOpens = 0;
}
