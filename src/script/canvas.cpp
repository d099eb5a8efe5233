// The canvas record: initialisation and release, the type hook, the lazy pixel
// array, the drawing canvas built over it, the pixel and rectangle methods and
// the operations the display engine calls.
#include "script/canvas.h"

#include <cstring>

#include "devices/gui.h"
#include "display/lcd/gfx_canvas.h"
#include "display/lcd/lcd_driver.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"

namespace {
constexpr uint32_t kWordArray2 = STC_WORD | ST_ARRAY1 | ST_ARRAY2;  // 0x3005

// Rounds up to a multiple of four pixels: 10 gives 12, 12 stays 12. Row length and width can
// therefore differ, and pixel offsets must use the row length.
int32_t RowLength(int32_t width) { return (width + 3) & ~3; }

bool Valid(const CanvasRecord* c) { return c && c->marker == CANVAS_MARKER; }

// Canvas4FB is bounded by the frame buffer: at most the LCD's size, rows of the
// buffer's own length; word access only at 16 bits per pixel.
bool PrepareFrameBuffer(CanvasRecord* c) {
  const LcdScreen& s = LCD_Screen;
  if (!s.bufferA || s.width == 0 || s.height == 0) return false;
  // A missing size takes the whole LCD; the clipped size is written back to the record, so later
  // bounds tests use it.
  if (c->width <= 0 || c->height <= 0) c->width = s.width, c->height = s.height;
  if (c->width > s.width) c->width = s.width;
  if (c->height > s.height) c->height = s.height;
  const int32_t row = s.bitsPerPixel == 16 ? s.bytesPerLine / 2 : RowLength(c->width);
  ScriptArrayHeader& h = c->headerCopy;
  h = ScriptArrayHeader{};
  h.type = STC_WORD;
  h.size[0] = h.len[0] = c->height;
  h.size[1] = h.len[1] = row;
  // The array header lives inside the record itself, so data points into the record and not at a
  // heap block; Canvas_Release relies on this.
  h.externalData = s.bitsPerPixel == 16 ? TA_FromPtr(s.bufferA) : 0;
  // Without an addressable frame buffer there is no array view of it.
  c->data = h.externalData ? ScriptValue{kWordArray2, TA_FromPtr(&h)} : ScriptValue{0, 0};
  return true;
}

// The pixel array of a script canvas: kept while its sizes match, else made anew.
bool PrepareScriptCanvas(ScriptContext* ctx, CanvasRecord* c) {
  if (c->width <= 0 || c->height <= 0) return false;
  const int32_t r = RowLength(c->width);
  const int64_t bytes = int64_t(c->height) * r * 2;
  const ScriptArrayHeader* held = nullptr;
  // The type and the heap address are tested before the header is read, as data may hold something
  // other than an array made here.
  if ((c->data.type & ST_ATTR_CLEAR) == kWordArray2 && Script_IsHeapAddress(c->data.value))
    held = Script_Ptr<ScriptArrayHeader>(c->data.value);
  // The block must also hold the 64 header bytes and the pixels: width 10 and height 5 need 64 + 5
  // * 12 * 2 = 184 bytes.
  const bool keep = held && held->externalData == 0 && held->size[0] == c->height && held->size[1] == r &&
                    Script_HeapSizeAt(c->data.value) >= 64 + bytes;
  if (!keep) {
    // The old array goes before the new one is made, so a changed size loses the picture.
    if (c->data.value) Script_FreeValue(&c->data);
    const int32_t dims[3] = {c->height, r, 0};
    if (int err = Script_CreateArray(ctx, &c->data, STC_WORD, c->owner, 0, dims)) {
      Script_Error(ctx, err);
      // An empty surface makes Canvas_MakeDrawingCanvas refuse the canvas after a failed
      // allocation.
      c->surface = CanvasSurface{};
      return false;
    }
    // The pixels start directly behind the 64-byte array header.
    c->surface = CanvasSurface{c->width, c->height, r, 16, c->data.value + 64};
  } else if (c->surface.pixels != c->data.value + 64) {
    c->surface = CanvasSurface{c->width, c->height, r, 16, c->data.value + 64};
  }
  ScriptArrayHeader& h = c->headerCopy;
  h = ScriptArrayHeader{};
  h.type = STC_WORD;
  h.size[0] = h.len[0] = c->height;
  h.size[1] = h.len[1] = r;
  return c->data.value != 0;
}

// Sets the canvas up for drawing; false when it cannot be drawn on.
bool Prepare(ScriptContext* ctx, CanvasRecord* c) {
  // Covers null as well, so callers may pass the result of Canvas_FromValue unchecked.
  if (!Valid(c)) return false;
  return c->frameBuffer ? PrepareFrameBuffer(c) : PrepareScriptCanvas(ctx, c);
}

// In 16-bit words: a frame buffer line of 640 bytes gives 320.
int32_t WordRowOf(const CanvasRecord* c) {
  return c->frameBuffer ? LCD_Screen.bytesPerLine / 2 : c->surface.rowLength;
}
}  // namespace

CanvasRecord* Canvas_FrameBufferCanvas() { return Script_Ptr<CanvasRecord>(Script_Canvas4FBAddr()); }

void Canvas_ResetFrameBufferCanvas() { Canvas_Init(Canvas_FrameBufferCanvas(), 1); }

// Clears the record without freeing anything, so an array still held must be released first. The
// size is 0 afterwards, and a script canvas gets no pixels until it is set.
void Canvas_Init(CanvasRecord* c, int frameBuffer) {
  if (!c) return;
  std::memset(c, 0, sizeof *c);
  c->owner = frameBuffer ? SOWN_DISPLAY : SOWN_NONE;
  c->frameBuffer = frameBuffer ? 1 : 0;
  c->marker = CANVAS_MARKER;
}

void Canvas_Release(CanvasRecord* c) {
  if (!c) return;
  const bool valid = c->marker == CANVAS_MARKER;
  // Cleared first, so a second release finds no marker and frees nothing.
  c->marker = 0;
  if (!valid || !c->data.value) return;
  // Here data refers to headerCopy in this record, which must not be passed to Script_FreeValue.
  if (c->frameBuffer) c->data.value = 0;
  else Script_FreeValue(&c->data);
  c->surface = CanvasSurface{};
}

int Canvas_TypeHook(ScriptTypeDesc* desc, int code, int32_t owner, TAddr data) {
  if (!desc || desc->code != STC_CANVAS) return IE_TYPE_CONFLICT;
  CanvasRecord* c = static_cast<CanvasRecord*>(TA_ToPtr(data, sizeof(CanvasRecord)));
  if (code == SHOOK_CREATED && c) {
    Canvas_Init(c, 0);
    // Canvas_Init has just set SOWN_NONE; the owner stored here is the one the pixel array is
    // later created with.
    c->owner = owner;
  } else if (code == SHOOK_RELEASE) {
    Canvas_Release(c);
  }
  return 0;
}

// The array may be replaced in this call, so a pointer from an earlier call must not be kept
// across a size change.
uint16_t* Canvas_GetBuffer(ScriptContext* ctx, CanvasRecord* c) {
  if (!Prepare(ctx, c)) return nullptr;
  if (c->frameBuffer) return LCD_Screen.bitsPerPixel == 16 ? reinterpret_cast<uint16_t*>(LCD_Screen.bufferA) : nullptr;
  const uint32_t bytes = uint32_t(c->height) * uint32_t(c->surface.rowLength) * 2u;
  return static_cast<uint16_t*>(TA_ToPtr(c->surface.pixels, bytes));
}

// Allocates nothing and takes the surface as it stands, so a script canvas has to be prepared
// beforehand.
bool Canvas_MakeDrawingCanvas(const CanvasRecord* c, GfxCanvas* out) {
  if (!Valid(c)) return false;
  if (c->frameBuffer) {
    GFX_InitScreenCanvas(out);
    // A Canvas4FB smaller than the screen is clipped to its own area: 100 by 50 allows x 0..99 and
    // y 0..49.
    if (c->width < out->width || c->height < out->height) GFX_SetClip(out, 0, 0, c->width - 1, c->height - 1);
    return out->pixels != nullptr;
  }
  const CanvasSurface& s = c->surface;
  if (s.width <= 0 || s.height <= 0) return false;
  uint8_t* pixels = static_cast<uint8_t*>(TA_ToPtr(s.pixels, uint32_t(s.height) * uint32_t(s.rowLength) * 2u));
  if (!pixels) return false;
  GFX_InitCanvas(out, s.width, s.height, pixels, 16, uint32_t(s.rowLength));
  return true;
}

CanvasRecord* Canvas_FromValue(TAddr value, uint32_t kind) {
  if (kind == (ST_REF | STC_CANVAS)) return static_cast<CanvasRecord*>(TA_ToPtr(value, sizeof(CanvasRecord)));
  if (kind != STC_VARIANT) return nullptr;
  const ScriptValue* v = Script_Ptr<ScriptValue>(value);
  if (!v) return nullptr;
  // A variant holding a pointer is followed one step; a pointer to a further pointer fails the
  // type test below.
  if ((v->type & ST_ATTR_CLEAR) == STC_PTR) {
    const ScriptValue* target = Script_Ptr<ScriptValue>(v->value);
    if (!target) return nullptr;
    v = target;
  }
  const uint32_t t = v->type & ST_ATTR_CLEAR;
  if (t != (ST_REF | STC_CANVAS) && t != STC_CANVAS) return nullptr;
  return static_cast<CanvasRecord*>(TA_ToPtr(v->value, sizeof(CanvasRecord)));
}

// The value on top of the stack lands in a1. On a failure the integers already popped stay popped.
int Canvas_PopRect(ScriptContext* ctx, int32_t* a1, int32_t* a2, int32_t* a3, int32_t* a4, int32_t* a5) {
  int32_t* out[5] = {a1, a2, a3, a4, a5};
  for (int32_t* p : out)
    if (!Script_PopInt(ctx, p)) return 0;
  return 1;
}

void Canvas_SetVisibleSize(CanvasRecord* c, int width, int height) {
  if (!c) return;
  c->width = width;
  c->height = height;
}

CanvasRecord* Canvas_FindByName(const char* name) {
  if (!name || !name[0]) return nullptr;
  ScriptVariable* v = Script_FindVariable(Script_HostContext(), 0, name);
  // The type is compared without masking attributes, so only a plain canvas scalar is accepted.
  if (!v || v->kind != SVK_SCALAR || v->value.type != STC_CANVAS) return nullptr;
  return static_cast<CanvasRecord*>(TA_ToPtr(v->value.value, sizeof(CanvasRecord)));
}

int Canvas_BlitToDisplay(CanvasRecord* c, int x1, int y1, int x2, int y2) {
  // Nothing is allocated here: a canvas whose pixel array was never made returns 0. Canvas4FB is
  // refused too, its pixels being the LCD's own.
  if (!Valid(c) || c->frameBuffer || c->width <= 0 || c->height <= 0 ||
      (c->data.type & ST_ATTR_CLEAR) != kWordArray2 || !c->data.value)
    return 0;
  GfxCanvas source;
  if (!Canvas_MakeDrawingCanvas(c, &source)) return 0;
  GfxCanvas* screen = GUI_GetWindowCanvas(GUI_ResetDesktopCanvas());
  return screen ? GFX_CopyRect(&source, screen, x1, y1, x2, y2) : 0;
}

// ---- methods ----------------------------------------------------------------------------

int Canvas_AccessPixel(ScriptContext* ctx, ScriptTypeComponent* row, int mode, TAddr canvas, uint32_t) {
  if (!row || row->dim[0] != 2) return Script_Error(ctx, IE_INTERNAL_ERROR);
  int32_t y = 0, x = 0, value = 0;
  // The arguments come off the stack before the canvas is looked at, so the stack stays balanced
  // even for an invalid canvas or a pixel outside.
  if (!Script_PopInt(ctx, &y) || !Script_PopInt(ctx, &x)) return IE_STACK_UNDERFLOW;
  if (mode == 1 && !Script_PopInt(ctx, &value)) return IE_STACK_UNDERFLOW;
  CanvasRecord* c = Canvas_FromValue(canvas, ST_REF | STC_CANVAS);
  uint16_t* buffer = Valid(c) ? Canvas_GetBuffer(ctx, c) : nullptr;
  // Tested after Canvas_GetBuffer, which may have reduced the size of Canvas4FB.
  const bool inside = buffer && x >= 0 && x < c->width && y >= 0 && y < c->height;
  // With width 10 the row length is 12, so x 5, y 2 is word 2 * 12 + 5 = 29.
  const int64_t at = inside ? int64_t(y) * WordRowOf(c) + x : 0;
  if (mode == 0) {
    // The depth tells whether the push took place; an unchanged depth is reported as IE_NESTING. A
    // pixel outside reads as 0.
    const uint32_t depth = ctx->depth;
    Script_PushInt(ctx, inside ? buffer[at] : 0);
    return ctx->depth > depth ? 0 : IE_NESTING;
  }
  if (mode == 1 && inside) buffer[at] = uint16_t(value);
  return 0;
}

namespace {
using RectOp = void (*)(GfxCanvas* g, const int32_t a[5]);

// Shared frame of the three methods below: pops the five arguments, prepares the canvas, then runs
// op. A canvas that cannot be drawn on skips op and still returns 0, so only a stack underflow is
// an error to the script.
int RectMethod(ScriptContext* ctx, TAddr canvas, uint32_t kind, RectOp op) {
  CanvasRecord* c = Canvas_FromValue(canvas, kind);
  int32_t a[5] = {};
  if (!Canvas_PopRect(ctx, &a[0], &a[1], &a[2], &a[3], &a[4])) return IE_STACK_UNDERFLOW;
  GfxCanvas g;
  // The order matters: Prepare sets up the surface that Canvas_MakeDrawingCanvas reads.
  if (Prepare(ctx, c) && Canvas_MakeDrawingCanvas(c, &g)) op(&g, a);
  return 0;
}
}  // namespace

int Canvas_Rect(ScriptContext* ctx, ScriptTypeComponent*, int, TAddr canvas, uint32_t type) {
  return RectMethod(ctx, canvas, type, [](GfxCanvas* g, const int32_t a[5]) {
    // The colour is cut to 16 bits: 0x12345 draws as 0x2345.
    GFX_FillRect(g, a[0], a[1], a[2], a[3], uint32_t(a[4]) & 0xFFFF);
  });
}

int Canvas_VScroll(ScriptContext* ctx, ScriptTypeComponent*, int, TAddr canvas, uint32_t type) {
  // The fifth argument is passed on as a signed number, without the 16-bit mask of the rectangle's
  // colour.
  return RectMethod(ctx, canvas, type,
                    [](GfxCanvas* g, const int32_t a[5]) { GFX_ScrollVertical(g, a[0], a[1], a[2], a[3], a[4]); });
}

int Canvas_HScroll(ScriptContext* ctx, ScriptTypeComponent*, int, TAddr canvas, uint32_t type) {
  return RectMethod(ctx, canvas, type,
                    [](GfxCanvas* g, const int32_t a[5]) { GFX_ScrollHorizontal(g, a[0], a[1], a[2], a[3], a[4]); });
}
