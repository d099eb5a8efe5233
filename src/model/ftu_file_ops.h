// The file callback of the file-transfer engines (the file shell of the
// transfer, CAN-via-UDP's FILE_TR): the operations they ask of the file system
// that serves them, the directory entry and the volume record they pass.
#pragma once
#include <cstdint>

#include "model/dir_entry.h"

// callback(user data, operation, number, pointer); operations FTU_OP_...
using FtuFileFn = int32_t (*)(void* userData, int32_t operation, int32_t number, void* pointer);

enum : int32_t {
  FTU_OP_CREATE = 1,     // number: expected size, pointer: name; >= 0 ok
  FTU_OP_WRITE = 2,      // number: count, pointer: data; bytes written or < 0
  FTU_OP_SET_TIME = 3,   // pointer: six int32 (year, month, day, hour, minute, second)
  FTU_OP_CLOSE = 4,      // number: 1 when the file is complete
  FTU_OP_OPEN = 5,       // pointer: name; file size (> 0), 0, or < 0
  FTU_OP_READ = 6,       // number: maximum count, pointer: buffer; bytes read or < 0
  FTU_OP_FIND_FIRST = 7, // pointer: name or mask; 0 ok
  FTU_OP_FIND_NEXT = 8,  // pointer: DirEntry; 0 when an entry was delivered
  FTU_OP_VOLUME = 9,     // pointer: FtuVolumeInfo; 0 ok
  FTU_OP_DELETE = 10,    // pointer: name or mask; 0 ok
  FTU_OP_FIND_CLOSE = 11, // ends the search FTU_OP_FIND_FIRST began; 0
};

struct FtuVolumeInfo {
  int32_t reserved;
  int32_t usedKByte;
  int32_t freeKByte;
};
