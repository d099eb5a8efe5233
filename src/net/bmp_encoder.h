// The simulated display as a Windows bitmap file for the web server's
// screenshots: 8 bits per pixel with a 256-colour palette (RLE8 compressed when
// that is smaller), or 16 bits per pixel RGB565 with bit-field masks.
//
// An 8-bit display pixel is BBGGGRRR; a 16-bit one is RGB565.
#pragma once
#include <cstdint>

// Encodes the rectangle (x0, y0, width, height) of the shown frame buffer into
// buffer. mode & 3 == 2 writes 16 bits per pixel, anything else 8; mode bit 0
// asks for RLE8 (8 bits only). Returns the file length; 0 when the display has
// neither 8 nor 16 bits per pixel or the rectangle leaves the frame buffer; the
// negative length of the uncompressed file when the buffer is too small for it.
int32_t Bmp_EncodeScreen(uint8_t* buffer, uint32_t bufferSize, int x0, int mode, int height, int width, int y0);
// One row in RLE8, ended by 0,0 (or 0,1 for the last row). Bytes written, or -1
// when room does not suffice.
int Bmp_EncodeRle8Row(const uint8_t* pixels, int width, uint8_t* out, int lastRow, int room);
// RGB565 pixels to BBGGGRRR: the top two blue, three green and three red bits.
void Bmp_Rgb565To8Bit(const uint16_t* pixels, int count, uint8_t* out);
// BBGGGRRR to RGB565 through the palette's colours.
uint16_t Bmp_8BitToRgb565(uint8_t pixel);

// The whole shown display as Bmp_EncodeScreen encodes it (x0 = y0 = 0), from a
// cache per mode & 3: the file is encoded again only when the shown pixels or
// the display's geometry differ from those of the last encoded frame.
int32_t Bmp_EncodeScreenCached(uint8_t* buffer, uint32_t bufferSize, int mode);
// Files the cached call encoded so far.
uint32_t Bmp_CachedEncodes();
// Forgets the cached frame and files.
void Bmp_ResetScreenCache();
