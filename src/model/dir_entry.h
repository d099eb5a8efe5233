// One entry of a directory listing of the terminal's file system, as the
// volumes list it and the file-transfer engines (the file shell, CAN-via-UDP's
// FILE_TR) pass it on.
#pragma once
#include <cstdint>

struct DirEntry {
  char name[16];
  int32_t attributes;  // 0x10 directory or volume, 0x40 device
  int32_t year, month, day, hour, minute, second;
  int32_t size;
  int32_t volume;
  uint8_t reserved[12];
};
static_assert(sizeof(DirEntry) == 64, "DirEntry is 64 bytes");
void DirEntry_SetTime(DirEntry* e, int year, int month, int day, int hour, int minute, int second);
