// LCD frame-buffer driver of the simulated terminal: geometry and depth (1, 4, 8
// or 16 bits per pixel), palette, colours, draw modes, drawing window, the pixel
// writer, blinking with two buffers or two palettes, and the status-text ring.
#pragma once
#include <cstdint>
#include "display/lcd/lcd_fonts.h"

constexpr uint32_t LCD_FRAME_BYTES = 1280000;   // each buffer: 800 x 800 at 16 bits per pixel
constexpr int LCD_MAX_X = 799;                  // largest x any fill reaches
constexpr uint32_t LCD_NO_KEY = 0xF0000000u;    // transparent-colour key: none

struct DisplayRect {
  int16_t x1, y1, x2, y2;   // absolute pixels, borders inclusive
};

struct LcdPalette {
  uint8_t marker;        // 0xFE
  uint8_t bitsPerComponent;
  uint8_t count;
  uint8_t rgb[16][3];    // 4-bit components
};
static_assert(sizeof(LcdPalette) == 51, "palette block");

// Writes a group of 8 pixels at the write position: data bit 1 = foreground,
// mask bit 1 = write this pixel, bit 0x80 leftmost.
using LcdPixelWriter = void (*)(uint8_t data, uint8_t mask);

// Per buffer (A, B): foreground and background palette index in the high and low
// nibble, and whether the buffer is written; plus the keep masks of the nibbles.
struct LcdNibbleTable {
  uint8_t fgHi[2], fgLo[2], bgHi[2], bgLo[2], write[2];
  uint8_t keepHi, keepLo;
};
static_assert(sizeof(LcdNibbleTable) == 12, "nibble table");

// What LCD_BlitBitmap draws.
struct LcdBlitSource {
  const uint8_t* data;
  uint16_t width, height;
  uint8_t depth;               // 0 or 1, 4, 8, 16
  uint8_t transparent;         // stored from the icon, not used by the blits
  uint8_t transparentIndex;
  uint16_t paletteLength;
  const uint16_t* palette;     // 256 RGB565 words for 8-bit sources; null = standard table
};

// What changed in the simulator's view buffer since the simulator window last
// converted it.
struct LcdViewChange {
  int32_t x1, y1, x2, y2;   // view pixels, inclusive; none when x2 < x1
  uint8_t tracked;          // the view buffer has been filled by LCD_CopyToView
  uint8_t all;              // the whole picture is due (palette, inversion, geometry)
};

struct LcdScreen {
  // Geometry
  uint16_t width, height, bitsPerPixel;
  int32_t secondBuffer, initialised, bytesPerLine, pixelsPerLine, frameSize;
  // Buffers: replaceable references of LCD_FRAME_BYTES each (the page preview swaps them)
  uint8_t* bufferA;
  uint8_t* bufferB;
  uint8_t shownPhase;          // 0 = A shown, 1 = B shown
  uint32_t writePos;
  LcdPixelWriter writePixels;
  // Colours and modes
  uint16_t fg, bg;
  uint32_t transparentKey;
  uint8_t drawMode;
  LcdNibbleTable nibbles;
  uint16_t colorPairs[4];      // buffer A (1 bits, 0 bits), buffer B (1 bits, 0 bits)
  uint8_t inverseDisplay, displayChanged;
  DisplayRect window;
  // Text state
  uint8_t textFlags;           // bit 0 wrap, bit 1 TAB/CR/LF
  int16_t cursorX, cursorY;
  const LcdFont* font;
  uint8_t fontType, fontFormat, ascent, descent, cellWidth, cellHeight, firstCode, lastCode;
  const uint8_t* glyphData;
  uint16_t zoomedCellWidth, zoomedCellHeight;
  uint8_t requestedZoomX, requestedZoomY, zoomX, zoomY;
  uint8_t textScaleX, textScaleY;
  int32_t strokeWidth;
  uint8_t underline, bold, italic;
  // Palette and blink
  LcdPalette palette, paletteA, paletteB;
  uint8_t palettePhase;
  uint16_t blinkCountdown, blinkReload;
  // Backlight
  uint8_t backlightLevel;
  int32_t backlightPwm;
  // Simulator link
  int32_t viewWidth, viewHeight, simDisplayChanged;
  LcdViewChange viewChange;
  // Blit source
  LcdBlitSource blit;
};

extern LcdScreen LCD_Screen;

struct LcdDrawContext {
  uint16_t fg, bg;
  uint8_t drawMode;
  const LcdFont* font;
  uint8_t cellWidth, cellHeight, fontType, fontFormat, ascent, descent, firstCode, lastCode;
  DisplayRect window;
  uint8_t zoomX, zoomY;
  uint16_t zoomedCellWidth, zoomedCellHeight;
  uint8_t underline, bold, italic;
};

constexpr int SIM_STATUS_SLOTS = 1024;
struct SimStatusSlot {
  char text[256];
  uint8_t kind;
  int32_t pending;
};
extern SimStatusSlot SIM_StatusRing[SIM_STATUS_SLOTS];
extern int32_t SIM_StatusWriteIndex;

// Back to the state at process start (buffers stay allocated). For tests and resets.
void LCD_ResetModule();

// Geometry, state and colours
void LCD_Init();
void LCD_InitState();
int LCD_GetWidth();
int LCD_GetHeight();
int LCD_IsBusy();
int LCD_SetFgColor(uint16_t colour);
int LCD_SetBgColor(uint16_t colour);
uint8_t LCD_SetDrawMode(uint8_t mode);
uint8_t LCD_SetInverseDisplay(uint8_t flag);
void LCD_SetPalette(const uint8_t* data, uint8_t firstIndex);
void LCD_LoadDefaultPalette();
uint32_t LCD_ColorToPixel(uint16_t colour, int depth);
uint8_t LCD_NearestPaletteIndex(uint16_t colour);
void LCD_UpdateColorMasks();
int LCD_UpdateBacklight();

// Window
int LCD_SetClipWindow(const DisplayRect* rect, int flags);
int LCD_SetClipWindowXY(int x1, int y1, int x2, int y2);
void LCD_GetClipWindow(DisplayRect* rect);
int LCD_PointInRect(int x, int y, const DisplayRect* rect);

// Pixels and buffers
void LCD_SetPixel(int x, int y);
// Writes count whole groups of 8 pixels (mask 0xFF) from the write position, as
// that many calls of the pixel-write routine would; data[i * stride] is group i.
void LCD_WritePixelGroups(const uint8_t* data, int stride, int count);
uint8_t* LCD_GetPixelPtr(int x, int y);
uint16_t* LCD_GetPixelPtr16(int x, int y);
uint8_t* LCD_GetPixelPtrOther(int x, int y);
uint16_t* LCD_GetPixelPtr16Other(int x, int y);
uint8_t* LCD_ShownBuffer();
uint8_t* LCD_OtherBuffer();
void LCD_ClearScreen();
void LCD_SaveDrawContext(LcdDrawContext* context);
void LCD_RestoreDrawContext(const LcdDrawContext* context);

// Service and simulator link
int LCD_Service();
// Brings the shown screen up to date: the runtime's hook draws its overlays
// (status icons, boxes, the reboot countdown) and services the display;
// without it the display is only serviced.
void LCD_Update();
extern void (*LCD_UpdateHook)();
// The board's analog side, installed by the devices' owner at start: the
// converter's poll on each service pass and at start, the contrast table's
// load and the backlight's analog output at start. Unset: nothing is done.
extern void (*LCD_AdcPollHook)();
extern void (*LCD_ContrastLoadHook)();
extern void (*LCD_AnalogOutputHook)(uint8_t value);
// Frame buffer (as shown, in the current geometry) to 32-bit pixels 0xFFRRGGBB of
// view width x view height; a null frame buffer gives the test pattern.
void LCD_FrameBufferToRGB32(const uint8_t* frameBuffer, uint32_t* pixels);
// The same for the pixels of one rectangle (view coordinates, inclusive) only;
// the rest of the picture is left as it is.
void LCD_FrameBufferRectToRGB32(const uint8_t* frameBuffer, uint32_t* pixels, int x1, int y1, int x2, int y2);
void LCD_MarkResized();
// Copies the shown buffer into the simulator's view buffer (each row at its own
// offset, as far as size allows) and adds the pixels that differed to the view change.
void LCD_CopyToView(uint8_t* view, int32_t size);
// Adds a rectangle to the view change, or asks for the whole picture.
void LCD_MarkViewChanged(int x1, int y1, int x2, int y2);
void LCD_MarkViewRedraw();
void LCD_Shutdown();
// Puts a status text into the next slot of the ring (any thread).
void SIM_PostStatusMessage(uint8_t kind, const char* text);
// Takes the text of a pending slot (clearing its pending flag); 0 when the slot has none.
int SIM_TakeStatusMessage(int slot, char* text, int size);
// Clears every slot's pending flag.
void SIM_DropStatusMessages();
