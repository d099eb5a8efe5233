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
