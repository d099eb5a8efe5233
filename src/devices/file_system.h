// The simulated terminal's file system: volumes, file handles, the memory
// card and the file callback of the file-transfer engine.
#pragma once
#include <cstdint>
#include <cstdio>

// A file of the simulated terminal's file system.
struct FileHandle {
  uint32_t magic;          // 0x14142135
  int32_t open;
  int32_t volume;
  int32_t encoding;
  std::FILE* file;
};
void FILE_InitHandle(FileHandle* handle);
// Opens path below the storage root (STOR_SimRootDir); absolute paths and ".."
// are refused. 0 or a negative error (-11 not found).
int FILE_Open(FileHandle* handle, const char* path, int flags);
int FILE_Read(FileHandle* handle, void* buffer, int count);
int FILE_Seek(FileHandle* handle, int32_t offset, int origin);
int FILE_Close(FileHandle* handle);
// Opens a file of a simulated volume; negative on failure.
int32_t FILE_OpenOnVolume(int32_t* handle, const char* path, int32_t mode, int32_t volume);
// The file callback of the file-transfer engine.
int32_t FILE_TransferCallback(void* context, int32_t operation, void* data, int32_t length);
// Set by the file layer when a file was closed during a transfer.
extern int32_t FILE_ClosedDuringTransfer;

// PC folder that stands for the terminal's storage volumes.
extern char STOR_SimRootDir[512];
// Memory-card state (1 inserted).
extern int32_t APPL_CardState;
