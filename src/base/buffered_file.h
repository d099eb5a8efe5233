// The tool's PC file object with one 64 KB buffer for reading and writing, the
// directory search over PC folders with DOS-style wildcards, and three small
// text scanners.
#pragma once
#include <cstdint>
#include <dirent.h>

#include "platform/atomic_file.h"

constexpr int BFILE_BUFFER_SIZE = 65536;

// Low-level open flags that callers pass to BFILE_Open.
enum : int32_t {
  BFILE_O_RDONLY = 0x0000,
  BFILE_O_WRONLY = 0x0001,
  BFILE_O_RDWR = 0x0002,
  BFILE_O_APPEND = 0x0008,
  BFILE_O_CREAT = 0x0100,
  BFILE_O_TRUNC = 0x0200,
};
// BFILE_Create mode: create (truncate) for writing in shared mode.
constexpr int32_t BFILE_CREATE_SHARED = 0x8000;
// BFILE_Create mode: the bytes go to a temporary file beside the path, which
// BFILE_Close renames over it only when every byte was written; until then, and
// after any failure, the file at the path keeps its old bytes.
constexpr int32_t BFILE_CREATE_REPLACE = 0x4000;

struct BufferedFile {
  int32_t handle;        // negative when not open
  char path[512];
  uint8_t buffer[BFILE_BUFFER_SIZE];
  uint8_t last_char;     // last character BFILE_ReadLine took
  int32_t dirty;
  uint32_t buffer_pos;   // file position of buffer[0]
  uint32_t file_pos;     // position of the underlying file
  uint32_t index;        // read or write position inside the buffer
  uint32_t fill;         // valid bytes in the buffer
  uint32_t last_error;   // errno of the last failed open, create or write
  int32_t open;
  int32_t write_failed;  // a write was refused since the file was opened
  AtomicFile replace;    // the temporary file of BFILE_CREATE_REPLACE
};

int BFILE_Open(BufferedFile* file, const char* path, int32_t flags);
int BFILE_Create(BufferedFile* file, const char* path, int32_t mode);
int32_t BFILE_Read(BufferedFile* file, void* destination, int32_t count);
// text holds maximum + 1 bytes. Characters in the text, or -1 at the end of the file.
int32_t BFILE_ReadLine(BufferedFile* file, char* text, int32_t maximum);
int BFILE_Write(BufferedFile* file, const void* bytes, int32_t count);
int BFILE_Flush(BufferedFile* file);
int32_t BFILE_Seek(BufferedFile* file, int32_t offset, int origin);
int32_t BFILE_GetSize(BufferedFile* file);
int BFILE_GetTime(BufferedFile* file, uint16_t* date, uint16_t* time);
// 1 when every byte written reached the file (a replacing file is then renamed
// over its path), else 0 (a replacing file is then removed).
int BFILE_Close(BufferedFile* file);
// Closes a replacing file without putting it in place (others as BFILE_Close).
void BFILE_Discard(BufferedFile* file);
int BFILE_Delete(const char* path);

// Attribute bits of a directory entry.
enum : int32_t {
  DIR_ATTR_READONLY = 0x01,
  DIR_ATTR_HIDDEN = 0x02,
  DIR_ATTR_SYSTEM = 0x04,
  DIR_ATTR_DIRECTORY = 0x10,
  DIR_ATTR_ARCHIVE = 0x20,
  DIR_ATTR_DEVICE = 0x40,
};

struct DirSearch {
  int32_t flags;  // bit 0: short 8.3 name (there is none here: the long name is reported)
  char name[256];
  int32_t attributes;
  int32_t year, month, day, hour, minute, second;  // last change, UTC
  int32_t size;
  char pattern[511];
  int32_t entries_returned;
  char folder[512];        // folder part of the pattern ("." when none)
  const char* name_pattern;  // wildcard part inside pattern
  int32_t pending;         // the entry found by DIR_FindFirst is not handed out yet
  DIR* find_handle;        // null when closed
};

int DIR_FindFirst(DirSearch* search, const char* pattern, int32_t flags);
int DIR_FindNext(DirSearch* search);
void DIR_FindClose(DirSearch* search);
// DOS-style match without case: "*" any run, "?" one character; "*.*" also
// matches names without a dot.
int DIR_WildcardMatch(const char* name, const char* pattern);

int SkipSpacesAndExpect(const char** cursor, char character);
int SkipSpacesAndMatch(const char** cursor, const char* text);
int32_t ParseIntegerAt(const char** cursor, int maxDigits, int radix, int32_t defaultValue);
