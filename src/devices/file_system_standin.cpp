#include "devices/file_system.h"

#include <cstring>
#include <string>

#include "model/common_text.h"

char STOR_SimRootDir[512] = ".";
int32_t FILE_ClosedDuringTransfer = 0;
int32_t APPL_CardState = 0;

namespace {

bool InsideRoot(const char* path) {
  if (!path || !*path || path[0] == '/' || path[0] == '\\') return false;
  if (std::strchr(path, ':')) return false;
  const char* p = path;
  while (*p) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
    p = *end ? end + 1 : end;
  }
  return true;
}
}  // namespace

void FILE_InitHandle(FileHandle* h) {
  std::memset(h, 0, sizeof *h);
  h->magic = 0x14142135;
}

int FILE_Open(FileHandle* h, const char* path, int) {
  if (!h || !InsideRoot(path)) return -11;
  std::string full = std::string(STOR_SimRootDir) + "/" + path;
  for (char& c : full)
    if (c == '\\') c = '/';
  h->file = std::fopen(full.c_str(), "rb");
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
