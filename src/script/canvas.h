// The script canvas type tCanvas: an off-screen picture of RGB565 pixels in a
// lazily allocated script array, drawn by its methods and shown by display
// lines, diagrams and the interpreter's command; and Canvas4FB, whose pixels
// are the LCD's frame buffer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/cli_script_types.h"

struct GfxCanvas;
struct ScriptContext;
struct ScriptTypeComponent;

constexpr uint32_t CANVAS_MARKER = 0x12B9B0A1;

// What the drawing canvas is made of; a GfxCanvas is built from it per call.
struct CanvasSurface {
  int32_t width, height;  // 0: not set up
  int32_t rowLength;      // pixels
  int32_t bitsPerPixel;
  TAddr pixels;
};

// The data of a tCanvas value (752 bytes, the size its type descriptor gives).
struct CanvasRecord {
  int32_t width;                  // 0
  int32_t height;                 // 4
  uint32_t frameBuffer;           // 8: non-zero for Canvas4FB
  ScriptValue data;               // 12: the pixel array, word [height][row length]
  ScriptArrayHeader headerCopy;   // 24
  uint8_t font_nr;                // 88
  uint8_t spare1;
  uint16_t fg_color;              // 90
  uint16_t bg_color;              // 92
  uint16_t spare2;
  int32_t modified;               // 96
  uint32_t marker;                // 100: CANVAS_MARKER while initialised
  int32_t owner;                  // 104: owner of the pixel array's storage
  CanvasSurface surface;          // 108
  uint8_t reserved[752 - 108 - sizeof(CanvasSurface)];
};
static_assert(sizeof(CanvasRecord) == 752, "canvas record");
static_assert(offsetof(CanvasRecord, data) == 12 && offsetof(CanvasRecord, font_nr) == 88 &&
                  offsetof(CanvasRecord, fg_color) == 90 && offsetof(CanvasRecord, bg_color) == 92 &&
                  offsetof(CanvasRecord, modified) == 96,
              "offsets of the script-visible components");

// The frame-buffer canvas, directly behind the pointable area of script memory.
CanvasRecord* Canvas_FrameBufferCanvas();
// Resets Canvas4FB (the display engine's reset).
void Canvas_ResetFrameBufferCanvas();

void Canvas_Init(CanvasRecord* canvas, int frameBuffer);
void Canvas_Release(CanvasRecord* canvas);
// The type hook of tCanvas: 11 for another descriptor, else 0.
int Canvas_TypeHook(ScriptTypeDesc* desc, int code, int32_t owner, TAddr data);
// The pixel buffer, allocating or re-allocating the array when needed; null
// when the canvas has no size, no valid marker or no memory.
uint16_t* Canvas_GetBuffer(ScriptContext* ctx, CanvasRecord* canvas);
// The canvas a method was called on: kind 41 a ScriptValue, kind 0x425 the record itself.
CanvasRecord* Canvas_FromValue(TAddr value, uint32_t kind);
// Pops five integers, the first into a1; 0 at the first failure.
int Canvas_PopRect(ScriptContext* ctx, int32_t* a1, int32_t* a2, int32_t* a3, int32_t* a4, int32_t* a5);
void Canvas_SetVisibleSize(CanvasRecord* canvas, int width, int height);
// The canvas of the global script variable of that name, null when there is none.
CanvasRecord* Canvas_FindByName(const char* name);
// Copies the canvas into the desktop's drawing canvas at the rectangle; 0 when
// nothing was copied (callers then fill the rectangle with the background).
int Canvas_BlitToDisplay(CanvasRecord* canvas, int x1, int y1, int x2, int y2);

// Access functions of the components pixel, rect, vscroll, hscroll and drawImage
// (mode 0 read, 1 write, 2 call); 0 or an interpreter error code. drawImage takes
// the number of arguments its calling instruction carries.
int Canvas_AccessPixel(ScriptContext* ctx, ScriptTypeComponent* row, int mode, TAddr canvas, uint32_t type);
int Canvas_Rect(ScriptContext* ctx, ScriptTypeComponent* row, int mode, TAddr canvas, uint32_t type);
int Canvas_VScroll(ScriptContext* ctx, ScriptTypeComponent* row, int mode, TAddr canvas, uint32_t type);
int Canvas_HScroll(ScriptContext* ctx, ScriptTypeComponent* row, int mode, TAddr canvas, uint32_t type);
int Canvas_DrawImage(ScriptContext* ctx, ScriptTypeComponent* row, int mode, TAddr canvas, uint32_t type,
                     int argCount);

// The drawing canvas of a canvas whose buffer Canvas_GetBuffer gave (canvas.cpp).
bool Canvas_MakeDrawingCanvas(const CanvasRecord* canvas, GfxCanvas* out);
