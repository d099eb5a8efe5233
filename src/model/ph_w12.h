// Stand-ins for the buffered text-file reader, the LED colour and the view
// buffer that the simulator window uses.
#pragma once
#include <cstdint>
#include <cstdio>

// PC-side buffered file (the stand-in reads through stdio).
struct BufferedFile {
  std::FILE* file;
};
// 1 when the file was opened for reading (flags 0).
int BFILE_Open(BufferedFile* bf, const char* path, int flags);
// Length of the next line copied into buffer (CR, LF or CR LF end a line), negative at the end.
int BFILE_ReadLine(BufferedFile* bf, char* buffer, int maxLength);
void BFILE_Close(BufferedFile* bf);

// Windows colour 0x00BBGGRR of LED 0..15 now; the default outside 0..15.
uint32_t GetLedColour(int led, uint32_t defaultColour);

// The frame buffer the simulator window shows (the stand-in: the LCD buffer shown
// now, not a copy taken at the end of a display update).
uint8_t* GetLcdViewBuffer();
