// The file-transfer client of the tool: the PC side of the file-transfer
// utility, with the PC's file callback for the engine.
#pragma once
#include <cstdint>

#include "model/buffered_file.h"

// The PC file record behind FTU_PcFileCallback: one open file and one directory
// search, both inside root (the folder the user chose).
struct FtuPcFile {
  BufferedFile file;
  char name[512];      // PC path of the open file
  int32_t mode;        // 0 none, 1 reading, 2 writing
  DirSearch search;
  int32_t searching;
  char root[512];
  int32_t date[6];     // set by operation 3, applied when the file is closed
  int32_t dateSet;
};

// Empties the record and sets the folder that names are confined to.
void FTU_PcFileInit(FtuPcFile* pc, const char* root);
// The engine's file callback on the PC's file system (user data: FtuPcFile).
int32_t FTU_PcFileCallback(void* userData, int32_t operation, int32_t number, void* pointer);

// Closes the file-transfer client.
void FTU_ClientClose();
// 1 while the client uses the serial port.
int SER_TransferOwnsPort();

// One file of the two lists the window shows.
struct FileListEntry {
  char name[256];
  char path[256];   // directory and mask the name belongs to
  int32_t size;
  int32_t selected;
  int32_t spare;
  int32_t flags;    // bit 0 directory, 0x40 device
  int32_t date[6];
};
constexpr int FTU_LIST_ENTRIES = 4096;

// Directory and name into out (at most 255 characters): a mask or the name at
// the end of the directory is dropped, a name beginning with ".." goes one part
// up. 1, or 0 when it does not fit.
int FTU_CombinePath(const char* directory, const char* name, char* out, int size);
// The byte log's text: prefix, printable runs in quotes, control bytes by name,
// others in hex, cut at 79 characters, then " [n byte]".
void FTU_FormatBytes(const char* prefix, const uint8_t* bytes, int32_t count, char* out, int size);
// The text of a list item: name, device mark, size and date.
void FTU_ListItemText(const FileListEntry* entry, char* out, int size);
// "%d file%c / %ld kByte selected" with the volume's use when known, and ".".
void FTU_SelectionSummary(const FileListEntry* list, int count, int volumeKnown, int32_t usedKByte,
                          int32_t freeKByte, char* out, int size);
