// Firmware images: two sparse byte images (low 0x00000000-0x000FFFFF, high
// 0x80000000-0x803FFFFF, -1 = no data), read from a segmented binary ".bi2"
// file or from Intel HEX, the software identification record found in them,
// and the frames the firmware transfer sends.
//
// ".bi2" record: "SBF2", type ("DATA", " EOF", "FILL", "INFO", "DMMY"),
// length including the 20-byte header (LE32), load address (LE32), 4 bytes not
// read, data. The 8-bit sum of every byte of the file is 0.
//
// Frame: 'H', 'D', address (LE32), data count, check byte, data; the 8-bit sum
// of the frame is 0 and no frame crosses a 512-byte boundary.
#pragma once
#include <cstdint>

constexpr uint32_t FW_LOW_SIZE = 0x100000;
constexpr uint32_t FW_HIGH_BASE = 0x80000000u;
constexpr uint32_t FW_HIGH_SIZE = 0x400000;

// The software identification (256 bytes from FE FE FE 01 "SwId").
struct FirmwareSwId {
  int32_t found;  // 256 when a record was found
  uint8_t bytes[256];
  int32_t recordVersion, article, step, stepDate;
  char compDate[17];
  char profile[33];
  char title[81];
  int32_t version[4];
};
extern FirmwareSwId Firmware_SwId;
// The firmware file last chosen, or the terminal's own "art<number>.hex" that a
// transfer's identity query names; ToolModule_Init sets "*.bi2" again.
extern char LastFirmwareFileName[256];

// Bytes loaded (> 0); 0 on an error (the first error text in errorText), -1 when
// the image cannot be allocated ("out of memory"), -2 when a HEX file cannot be
// opened ("Open-Error").
int32_t Firmware_ReadBi2File(const char* path, char* errorText, int errorSize);
// Length of the next frame (8 + data), 0 when nothing is left.
int32_t Firmware_NextFrame(uint8_t* buffer, int32_t capacity);
// 1 when the address lies in one of the images.
int Firmware_PutByte(uint32_t address, uint8_t byte);
// image 0 low, 1 high: 1 when the record was found there (and copied).
int Firmware_FindSoftwareId(int image);
// Lowest and highest address loaded (the high image's when there is one);
// 0 when the image is empty.
int Firmware_Bounds(uint32_t* lowest, uint32_t* highest);
// Lowest and highest address of one part (0 the low image, 1 the high one);
// 0 when that part holds nothing.
int Firmware_PartBounds(int part, uint32_t* lowest, uint32_t* highest);
// The send position back to the start.
void Firmware_Rewind();

// Intel HEX reader.
struct HexRecord {
  uint32_t address;
  int32_t size;
  uint8_t data[255];
  int32_t wraps;        // segment mode: addresses wrap within the 64 KB segment
  uint32_t segmentBase;
};
// Handle or -1; a range is used only when minimum < maximum.
int Hex_Open(const char* path, uint32_t minimum, uint32_t maximum, uint32_t offset);
void Hex_Close(int handle);
// Length of the next line (at most maximum characters, up to 521 for the
// longest record), -1 at the end of the file.
int32_t Hex_ReadLine(int handle, char* buffer, int32_t maximum);
// 0 error, 1 data, 2 no data, 3 end of file, 4 a byte outside the range.
int Hex_ParseRecord(const char* line, HexRecord* record);
uint32_t Hex_ParseDigits(const char** text, int count);
// The HEX reader's first error text and its end flag.
const char* Hex_ErrorText();

// Images freed, state back to program start (tests).
void Firmware_ResetModule();
