// Icons and their pictures: conversions between the terminal's icon pixel
// formats and a plain 32-bit pixel buffer, pixel editing, BMP files and the
// C-source export of an icon.
#pragma once
#include <cstdint>
#include <vector>

#include "devices/storage.h"

// A picture of 0x00RRGGBB pixels, rows from the top.
struct IconBitmap {
  int32_t width = 0, height = 0;
  bool monochrome = false;  // saved with 1 bit per pixel
  std::vector<uint32_t> pixels;

  void Resize(int32_t w, int32_t h) {
    width = w;
    height = h;
    pixels.assign(size_t(w > 0 && h > 0 ? w * h : 0), 0xFFFFFF);
  }
  uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  void Set(int32_t x, int32_t y, uint32_t rgb) { pixels[size_t(y) * size_t(width) + size_t(x)] = rgb; }
};

inline uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// The picture enlarged by zoom (1..5) as opaque 0xFFRRGGBB pixels, the view's image.
void IconBitmap_Zoom(const IconBitmap& bitmap, int32_t zoom, std::vector<uint32_t>* out);

// The conversion palettes: 0 the 1-bit pair (black, white), 1 the 8 colours of
// 4-bit icons, 2 the 256 colours of 8-bit icons.
void IconExport_SetPalette(int32_t kind);
// The first palette entry with the smallest |dr| + |dg| + |db|.
int32_t IconExport_NearestColour(int32_t red, int32_t green, int32_t blue);
void IconExport_PrepareBitmap(IconBitmap* bitmap);
// The colour a palette index of an icon type shows.
uint32_t IconPaletteColour(int32_t type, int32_t index);

// The picture into the icon's pixel rows (1/0); the icon keeps its size and type.
int BitmapToIcon(const IconBitmap& bitmap, IconHeader* icon);
// The icon's pixels into the picture, sized like the icon (1/0).
int IconToBitmap(const IconHeader* icon, IconBitmap* bitmap);
// Reads (operation -1), clears (0) or sets (1) a pixel of types 0..2; -1 for
// other types or outside the icon. Type 0 gives 0/1, type 1 the nibble, type 2
// 0x10000 + the byte.
int32_t IconPixel(IconHeader* icon, int32_t x, int32_t y, int32_t operation);
// The operation a press on a pixel starts: set a clear pixel, clear a set one.
int32_t IconPaintModeFor(int32_t pixelValue);

// A BMP file (uncompressed, 1, 4, 8, 24 or 32 bits per pixel) into the picture;
// 0 for a file that is truncated, compressed, of another depth or whose pixels
// index beyond its palette (the picture is then unchanged).
int Bmp_Read(const char* path, IconBitmap* bitmap);
// The picture as a BMP file: 1 bit per pixel when monochrome, else 24.
int Bmp_Write(const char* path, const IconBitmap& bitmap);

// Formats a piece of the C source into the export being made; 1 when taken, 0 outside one.
int IconExport_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The icon as C source (types 0..3; type 4 is refused with 0).
int ExportIconAsCSource(const IconBitmap* bitmap, int32_t iconType, const char* path);
// The array name of a path: the file name up to its first dot, "unnamed"
// without a dot or with one first; other characters than letters, digits and
// '_' (and a leading digit) become '_'.
void IconExport_ArrayName(const char* path, char* name, int size);
