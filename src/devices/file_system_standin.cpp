/*
 * Reads files below STOR_SimRootDir through stdio; FileHandle carries the stream from FILE_Open to
 * FILE_Close, and opening on a volume is refused with -1.
 */
#include "devices/file_system.h"

#include <cstring>

#include "model/common_path.h"
#include "model/common_text.h"

char STOR_SimRootDir[512] = ".";
int32_t FILE_ClosedDuringTransfer = 0;
int32_t APPL_CardState = 0;

// Read, seek and close test h->file, so a new handle has to be zeroed here or opened first.
void FILE_InitHandle(FileHandle* h) {
  std::memset(h, 0, sizeof *h);
  h->magic = 0x14142135;
}

int FILE_Open(FileHandle* h, const char* path, int) {
  char full[1024];
  if (!h || !JoinConfinedPath(full, sizeof full, STOR_SimRootDir, path)) return -11;
  h->file = std::fopen(full, "rb");
  if (!h->file) return -11;
  h->open = 1;
  return 0;
}

int FILE_Read(FileHandle* h, void* buffer, int count) {
  if (!h || !h->file || count < 0) return -1;
  return int(std::fread(buffer, 1, size_t(count), h->file));
}

int FILE_Seek(FileHandle* h, int32_t offset, int origin) {
  if (!h || !h->file) return -1;
  // Origin 1 counts from the current position, 2 from the end, other values from the start.
  if (std::fseek(h->file, offset, origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET) != 0) return -1;
  return int(std::ftell(h->file));
}

int FILE_Close(FileHandle* h) {
  if (!h || !h->file) return -1;
  std::fclose(h->file);
  h->file = nullptr;
  h->open = 0;
  return 0;
}

int32_t FILE_OpenOnVolume(int32_t* handle, const char*, int32_t, int32_t) {
  if (handle) *handle = -1;
  return -1;
}

int32_t FILE_TransferCallback(void*, int32_t, void*, int32_t) { return 0; }
