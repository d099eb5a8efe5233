// The canvas method drawImage: an icon, a bitmap or an IconImage byte array,
// optionally with a palette array, drawn at its size or scaled.
#include <cstring>

#include "devices/storage.h"
#include "display/lcd/color_tables.h"
#include "display/disp_bitmaps.h"
#include "display/lcd/gfx_canvas.h"
#include "display/lcd/lcd_driver.h"
#include "base/common_bytes.h"
#include "runtime/interp/interp_state.h"
#include "script/canvas.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"

namespace {
// The value an argument stands for: a pointer into script memory stands for its
// target, a pointer elsewhere for nothing.
const ScriptValue* Argument(ScriptContext* ctx, int index) {
  const ScriptValueSlot* e = Script_StackTop(ctx, index);
  if (!e) return nullptr;
  if ((e->v.type & ST_ATTR_CLEAR) != STC_PTR) return &e->v;
  return Script_MemoryKindOf(ctx, e->v.value) > 0 ? Script_Ptr<ScriptValue>(e->v.value) : nullptr;
}

const ScriptArrayHeader* ArrayOf(ScriptContext* ctx, const ScriptValue* v) {
  return v && Script_MemoryKindOf(ctx, v->value) > 0 ? Script_Ptr<ScriptArrayHeader>(v->value) : nullptr;
}

const uint8_t* ElementData(const ScriptArrayHeader* h, uint32_t bytes) {
  const TAddr data = h->externalData ? h->externalData : TA_FromPtr(h) + 64;
  return static_cast<const uint8_t*>(TA_ToPtr(data, bytes ? bytes : 1));
}

// Bytes an IconImage needs by its own header; 0 when the header is not one.
uint32_t IconImageBytes(const uint8_t* image, uint32_t available) {
  if (available < 3) return 0;
  if (image[0] == 0) return 3u + uint32_t((image[1] + 7) / 8) * image[2];
  if (image[0] != 1 || available < 10) return 0;
  const uint32_t depth = image[1], width = GetLE16(image + 2), height = GetLE16(image + 4);
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return 0;
  const uint32_t perByte = 8 / depth;
  return 10u + GetLE16(image + 8) + (width + perByte - 1) / perByte * height;
}

// The picture of an icon or bitmap header as a drawing canvas; the palette of a
// type 3 picture replaces the standard table.
bool CanvasOfIcon(const IconHeader* h, uint8_t* pixels, GfxCanvas* out, const uint16_t** palette) {
  const int w = h->width, height = h->height;
  switch (h->type) {
    case 0: GFX_InitCanvas(out, w, height, pixels, 1, uint32_t((w + 7) & ~7)); return pixels != nullptr;
    case 1: GFX_InitCanvas(out, w, height, pixels, 4, uint32_t((w + 1) & ~1)); return pixels != nullptr;
    case 2: GFX_InitCanvas(out, w, height, pixels, 8, uint32_t(w)); return pixels != nullptr;
    case 3: {
      if (!DISP_PrepareBitmapBlit(h, 1) || !LCD_Screen.blit.data) return false;
      GFX_InitCanvas(out, w, height, const_cast<uint8_t*>(LCD_Screen.blit.data), 8, uint32_t(w));
      if (LCD_Screen.blit.palette) *palette = LCD_Screen.blit.palette;
      return true;
    }
    case 4: GFX_InitCanvas(out, w, height, pixels, 16, uint32_t(w)); return pixels != nullptr;
    case 5: GFX_InitCanvas(out, w, height, pixels, 32, uint32_t(w)); return pixels != nullptr;
    default: return false;
  }
}

// The image argument as a drawing canvas; false when there is none.
bool ImageCanvas(ScriptContext* ctx, const ScriptValue* image, GfxCanvas* out, const uint16_t** palette) {
  if (!image) return false;
  const uint32_t t = image->type & ST_ATTR_CLEAR;
  if (t == STC_STRING) {
    const char* name = Script_TextOf(image);
    if (!name) return false;
    if (ICON_SelectByName(name)) return CanvasOfIcon(&CurrentIcon, ICON_Pixels(CurrentIconPtr), out, palette);
    uint8_t* pixels = nullptr;
    const IconHeader* h = LoadBitmapFromFile(name, &pixels);
    return h && CanvasOfIcon(h, pixels, out, palette);
  }
  if (t == (STC_BYTE | ST_ARRAY1)) {
    const ScriptArrayHeader* h = ArrayOf(ctx, image);
    if (!h || h->size[0] <= 0) return false;
    const uint32_t size = uint32_t(h->size[0]);
    const uint8_t* data = ElementData(h, size);
    // The image's own header must not reach beyond the array.
    const uint32_t needed = data ? IconImageBytes(data, size) : 0;
    if (needed == 0 || needed > size || !GFX_InitCanvasFromImage(out, data)) return false;
    *palette = out->palette;
    return true;
  }
  return false;
}

// A palette argument (tColor or int array) over the base palette; 1 when the
// argument is such an array.
int PaletteArgument(ScriptContext* ctx, const ScriptValue* arg, const uint16_t* base, uint16_t table[256]) {
  const uint32_t t = arg ? arg->type & ST_ATTR_CLEAR : 0;
  if (t != (STC_COLOR | ST_ARRAY1) && t != (STC_INT | ST_ARRAY1)) return 0;
  std::memcpy(table, base, 256 * sizeof(uint16_t));
  const ScriptArrayHeader* h = ArrayOf(ctx, arg);
  if (!h) return 1;
  int n = h->len[0] < h->size[0] ? h->len[0] : h->size[0];
  if (n > 256) n = 256;
  const uint8_t* data = n > 0 ? ElementData(h, uint32_t(n) * 4u) : nullptr;
  for (int i = 0; data && i < n; ++i) table[i] = uint16_t(GetLE32(data + 4 * i));
  return 1;
}

int32_t Peek(ScriptContext* ctx, int index) {
  int32_t v = 0;
  Script_PeekInt(ctx, index, &v);
  return v;
}
}  // namespace

int Canvas_DrawImage(ScriptContext* ctx, ScriptTypeComponent*, int, TAddr canvas, uint32_t type, int n) {
  CanvasRecord* c = Canvas_FromValue(canvas, type);
  if (n < 0 || ctx->depth < uint32_t(n)) return Script_Error(ctx, IE_MISSING_ARG);
  if (n == 0) return 0;
  GfxCanvas image;
  std::memset(&image, 0, sizeof image);
  const uint16_t* palette = DISP_ColorTable256.data();
  const bool found = ImageCanvas(ctx, Argument(ctx, 0), &image, &palette);
  uint16_t table[256];
  int e = 0;
  if (n >= 2 && (e = PaletteArgument(ctx, Argument(ctx, 1), palette, table))) palette = table;
  int sx = 0, sy = 0, sw = 0, sh = 0, dx = 0, dy = 0, dw = image.width, dh = image.height;
  if (n >= e + 9) {
    sx = Peek(ctx, e + 1), sy = Peek(ctx, e + 2), sw = Peek(ctx, e + 3), sh = Peek(ctx, e + 4);
    dx = Peek(ctx, e + 5), dy = Peek(ctx, e + 6), dw = Peek(ctx, e + 7), dh = Peek(ctx, e + 8);
  } else {
    if (n > e + 1) dx = Peek(ctx, e + 1);
    if (n > e + 2) dy = Peek(ctx, e + 2);
    if (n > e + 3) dw = Peek(ctx, e + 3);
    if (n > e + 4) dh = Peek(ctx, e + 4);
  }
  GfxCanvas target;
  if (found && image.width > 0 && Canvas_GetBuffer(ctx, c) && Canvas_MakeDrawingCanvas(c, &target))
    GFX_BlitScaledImage(&image, &target, palette, sx, sy, sx + sw - 1, sy + sh - 1, dx, dy, dx + dw - 1, dy + dh - 1);
  Script_PopN(ctx, n);
  GFX_UnlockCanvas(&image);
  return 0;
}
