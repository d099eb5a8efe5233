// The terminal's flash manager: drives of 64 KB sectors, each a header and a
// chain of directory entries with the file data behind each entry. The
// simulated terminal has two 1 MB images (flash and RAM disk); only the RAM
// disk is ever made a drive (drive 3). It lives as long as the process.
// All fields are little-endian, as the terminal stores them.
#pragma once
#include <cstdint>

constexpr int FLASH_IMAGE_SIZE = 0x100000;
constexpr int FLASH_DRIVES = 4;
constexpr int FLASH_RAMDISK = 3;
constexpr uint32_t FLASH_SECTOR_SIZE = 0x10000;
constexpr uint16_t FLASH_RAMDISK_SECTORS = 15;
constexpr uint32_t FLASH_FIRST_ENTRY = 0x74;

// The drive header at the start of a drive.
struct FlashDriveInfo {
  uint16_t magic1;  // 0xBBA6
  uint16_t flags;   // bit 0 RAM drive
  char text[32];    // "FlashMan DriveInfo"
  uint32_t sectorSize;
  uint16_t sectorCount;
  uint16_t zero1;
  char name[32];
  uint32_t firstEntry;  // offset of the first directory entry from the drive start
  uint16_t magic2;      // 0xB7B9
  uint16_t zero2;
};
static_assert(sizeof(FlashDriveInfo) == 84, "FlashDriveInfo is 84 bytes");

// A directory entry; the file's data follow it directly.
struct FlashDirEntry {
  uint8_t status;  // 0xFF free (end of the chain), 0x00 deleted, 0x01 valid
  char name[8];
  uint8_t zero1;
  char ext[3];
  uint8_t zero2;
  uint8_t attributes;
  uint8_t ones[2];  // 0xFF, 0xFF
  uint8_t zero3[3];
  uint16_t time;  // FAT time, 0xFFFF while not set
  uint16_t date;  // FAT date, 0xFFFF while not set
  int32_t size;   // -1 while the file is being written
  uint32_t step;  // bytes to the next entry: 32 + the reserved data, a multiple of 4
};
static_assert(sizeof(FlashDirEntry) == 32, "FlashDirEntry is 32 bytes");

constexpr uint8_t FLASH_ENTRY_FREE = 0xFF;
constexpr uint8_t FLASH_ENTRY_DELETED = 0x00;
constexpr uint8_t FLASH_ENTRY_VALID = 0x01;

// An open file, owned by the caller: the entry copy is worked on until closing.
struct FlashFile {
  FlashDirEntry entry;
  int32_t position;
  int32_t state;  // 0 closed, 1 open, 2 written since opened
  int32_t drive;  // -1 before a successful open
  uint32_t data;  // offset of the file's data from the drive start
};
static_assert(sizeof(FlashFile) == 48, "FlashFile is 48 bytes");

// Open flags.
enum : int32_t {
  FLASH_WRITE_ACCESS = 0x003,
  FLASH_CREATE = 0x100,
  FLASH_REPLACE = 0x200,
  // With FLASH_CREATE: an existing file stays (and is the one found) until the
  // new one is closed with FLASH_CloseReplacing.
  FLASH_KEEP_OLD = 0x400,
  FLASH_FAIL_IF_EXISTS = 0x800,
};

// A directory entry inside an image; null for none.
using FlashEntry = uint8_t*;

// Name and extension of the first maxLength characters of name, split at the
// last dot (no dot: an empty extension); both buffers hold maxLength + 1.
void FLASH_SplitName(const char* name, int maxLength, char* base, char* ext);
int FLASH_Init(int32_t flags);
int FLASH_CheckRamdisk();
int FLASH_FormatDrive(int drive, const char* name, int medium, int lastSector, int firstSector);
void FLASH_FormatRamdiskImage(const char* name);
uint8_t* FLASH_GetDrive(int drive);
int FLASH_GetDriveInfo(int drive, FlashDriveInfo* out);
int FLASH_FindDrive(const char* name, FlashDriveInfo* out, int* indexOut);
FlashEntry FLASH_FirstEntry(int drive);
FlashEntry FLASH_FindEntry(int drive, const char* name, const char* extension, FlashEntry cursor);
int FLASH_DeleteEntry(int drive, FlashEntry entry);
// A copy of an entry's 32 bytes (zeros for null).
FlashDirEntry FLASH_ReadEntry(const uint8_t* entry);
int FLASH_OpenFile(int drive, const char* name, const char* extension, int32_t flags, FlashFile* file, int32_t size);
// Bytes written: fewer than count when the reservation (step - 32) or the drive
// ends first, with -8; nothing and -13 for a broken step.
int32_t FLASH_WriteFile(FlashFile* file, const void* buffer, int32_t count);
int32_t FLASH_ReadFile(FlashFile* file, void* buffer, int32_t count);
int32_t FLASH_GetSize(const FlashFile* file);
int32_t FLASH_Tell(const FlashFile* file);
int32_t FLASH_Seek(FlashFile* file, int32_t position);
int FLASH_SetTime(FlashFile* file, uint16_t date, uint16_t time);
int FLASH_CloseFile(FlashFile* file);
// Closes a file made with FLASH_KEEP_OLD; once it is complete the other
// complete files of its name are deleted. 1/0 (0 keeps them).
int FLASH_CloseReplacing(FlashFile* file);
// Gives up a file just created (open or closed): on a RAM drive, where it is
// the last entry of the chain, the entry and its data are free again, room
// for the next file; otherwise it is deleted. 1/0 (-11 when its entry is gone).
int FLASH_DiscardFile(FlashFile* file);
int32_t FLASH_GetFreeSpace(int drive, int32_t* usedOut);
void FLASH_SetError(int32_t code);
int32_t FLASH_GetError();
void FLASH_ClearError();
int FLASH_WriteBytes(const void* source, uint8_t* target, int32_t count);

// FAT date and time words.
uint16_t FLASH_FatDate(int year, int month, int day);
uint16_t FLASH_FatTime(int hour, int minute, int second);

// The RAM disk image (FLASH_IMAGE_SIZE bytes), read-only for viewers and tests.
const uint8_t* FLASH_RamdiskImage();
// Program start: both images forgotten (tests).
void FLASH_ResetModule();
