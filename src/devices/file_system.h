// The simulated terminal's file system: named volumes over PC folders (fonts,
// audio, memory card), the RAM disk, the application itself ("data_flash", a
// file that is imported while it is written) and the serial port. Operations
// work on a caller-owned FileHandle and return 0 or a count for success and a
// negative code for failure (texts: FileErrorText).
#pragma once
#include <cstdint>

#include "devices/flash_drive.h"
#include "model/dir_entry.h"
#include "model/appl_file_state.h"
#include "base/buffered_file.h"

// Volume types.
enum : int32_t {
  VOL_DATA_FLASH = 2,
  VOL_FONT_FLASH = 3,
  VOL_AUDIO_FLASH = 4,
  VOL_RAMDISK = 5,
  VOL_MEMORY_CARD = 6,
  VOL_SERIAL1 = 8,
  VOL_SERIAL2 = 9,
};
// Volume flags.
constexpr int32_t VOL_STORAGE = 0x100;
constexpr int32_t VOL_DEVICE = 0x200;

struct VolumeEntry {
  char name[16];
  int32_t type;
  int32_t flags;
};

// Open mode bit: a text file, whose byte-order mark is looked for.
constexpr int32_t FILE_MODE_TEXT = 0x4000;

// Encodings a byte-order mark gives.
enum : int32_t {
  FILE_ENC_NONE = 0,
  FILE_ENC_UTF8 = 3,
  FILE_ENC_UTF16LE = 4,
  FILE_ENC_UTF16BE = 5,
  FILE_ENC_UTF32LE = 6,
  FILE_ENC_UTF32BE = 7,
};

// Lines written to data_flash are collected here: room for the longest line of
// an application file.
constexpr int FILE_IMPORT_BLOCK = PROGRAM_LINE_MAX + 8;

constexpr uint32_t FILE_HANDLE_MAGIC = 0x14142135;

struct FileHandle {
  char name[84];     // file-name part of the path last opened or created
  char pattern[84];  // pattern of the directory listing
  int32_t volume;
  int32_t mode;
  int32_t open;
  int32_t listing;   // a PC directory search runs
  int32_t encoding;  // FILE_ENC_...
  int32_t length;    // bytes; for a created file the expected size
  char block[FILE_IMPORT_BLOCK];
  int32_t blockFill;
  int32_t skipLine;  // the rest of an over-long data_flash line is dropped
  BufferedFile pcFile;
  DirSearch pcSearch;
  int32_t listingState;  // 0x100 ".." still to come; low 4 bits 1 + next volume of the volume list
  FlashDriveInfo driveInfo;
  FlashFile flashFile;
  FlashEntry flashCursor;  // RAM-disk entry last listed
  uint32_t magic;
};

struct FileDateTime {
  int32_t year, month, day, hour, minute, second;
};

// A clean handle; one initialised before first closes the search and the file
// it holds.
void FILE_InitHandle(FileHandle* handle);
int32_t FILE_Open(FileHandle* handle, const char* path, int32_t mode);
int32_t FILE_OpenOnVolume(FileHandle* handle, const char* path, int32_t mode, int32_t volume);
int32_t FILE_Create(FileHandle* handle, const char* path, int32_t size);
int32_t FILE_CreateOnVolume(FileHandle* handle, const char* path, int32_t size, int32_t volume);
// As FILE_Create, but on the RAM disk a file of the same name stays, and is
// the one opened and listed first, until FILE_CloseReplacement completes the
// new one and deletes it; FILE_Discard (also after a failed write) gives the
// new one up and keeps it.
int32_t FILE_CreateReplacement(FileHandle* handle, const char* path, int32_t size);
void FILE_CloseReplacement(FileHandle* handle);
int32_t FILE_Read(FileHandle* handle, void* buffer, int32_t count);
int32_t FILE_Write(FileHandle* handle, const void* buffer, int32_t count);
int32_t FILE_Seek(FileHandle* handle, int32_t offset, int origin);
int32_t FILE_GetLength(FileHandle* handle);
int32_t FILE_SetTime(FileHandle* handle, const FileDateTime* time);
void FILE_Close(FileHandle* handle);
// Gives up a RAM-disk file just created (open, or closed by a failed write):
// it is removed, and its room is free again when no file was made behind it.
// 0, or a negative code (other volumes: -1).
int32_t FILE_Discard(FileHandle* handle);
int FILE_IsSerialDevice(const FileHandle* handle);
int32_t FILE_FindFirst(FileHandle* handle, const char* pattern);
int32_t FILE_FindNext(FileHandle* handle, DirEntry* entry);
void FILE_FindClose(FileHandle* handle);
// out: 0, the used and the free kilobytes of the handle's volume.
int32_t FILE_GetFreeSpace(FileHandle* handle, int32_t out[3]);
// Formats a volume (name part "*.*") or deletes one file.
int32_t FILE_FormatVolume(const char* path, int32_t volume);
int FILE_FormatRamdisk();
int FILE_FormatFontsDrive();
// The file-transfer engine's file operations (1 create .. 10 delete or format,
// 11 end of a directory search).
int32_t FILE_TransferCallback(FileHandle* handle, int32_t operation, int32_t count, void* pointer, int32_t unused);
// The same as an engine's file callback; user data: the FileHandle.
int32_t FILE_TransferOperation(void* handle, int32_t operation, int32_t count, void* pointer);
// A CAN-via-UDP link's FILE_TR requests go to the terminal's storage: one handle
// that the link keeps for the process's life, started afresh at each call.
struct CvUdpContext;
void FILE_ServeCvUdpLink(CvUdpContext* link);

int32_t FILE_ClassifyPath(const char* path, int32_t* flagsOut);
const VolumeEntry* FILE_FindVolume(const char* path);
const VolumeEntry* FILE_VolumeByIndex(int n);
// The PC path of a file of a PC-folder volume, confined to the volume's folder
// and found there without regard to case; 0 and an empty output otherwise.
int FILE_VolumeToPcPath(const char* path, int32_t volume, char* out, int size);
int FILE_FlashDriveOfVolume(int32_t volume);
int32_t FILE_LastFlashError();

// Raised when a data_flash file is closed: the imported application is to be
// loaded again (the main loop restarts the terminal with it).
extern int32_t FILE_ClosedDuringTransfer;
// The simulated memory card: 1 inserted (at program start), 0 removed.
extern int32_t APPL_CardState;
