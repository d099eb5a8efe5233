// The PC's file operations of the file-transfer engine. Every name is confined
// to the record's folder: a path inside it is taken as it is, any other name is
// read as relative to it and refused when it would leave it.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/common_path.h"
#include "base/common_text.h"
#include "transfer/ftu.h"
#include "transfer/ftu_client.h"
#include "base/msg_log.h"

namespace {

constexpr int32_t kBadName = -17;
constexpr int kMaxListedName = 14;  // no short names here: longer names stay out

// The PC path of name inside pc->root; false when the name would leave it.
bool ConfinedPath(const FtuPcFile* pc, const char* name, char* out, int size) {
  if (!name) return false;
  // The root is cut off only when a separator follows it: with root "/data", "/data/a.txt" becomes
  // "a.txt", while "/database/a.txt" does not count as inside and is joined to the root as a
  // relative name.
  const int rootLength = StrLenBounded(pc->root, sizeof pc->root);
  const char* relative = name;
  if (rootLength > 0 && std::strncmp(name, pc->root, size_t(rootLength)) == 0 &&
      (name[rootLength] == '/' || name[rootLength] == '\\'))
    relative = name + rootLength + 1;
  return JoinConfinedPath(out, size, pc->root, relative) > 0;
}

// The flag makes a second call harmless, so every path that may leave a search open can call this
// first.
void EndSearch(FtuPcFile* pc) {
  if (pc->searching) DIR_FindClose(&pc->search);
  pc->searching = 0;
}

// Does nothing when no file is open. The time is set by path after the close, because a write
// still to come would replace it; files opened for reading keep theirs.
void CloseFile(FtuPcFile* pc) {
  if (pc->mode == 0) return;
  BFILE_Close(&pc->file);
  if (pc->mode == 2 && pc->dateSet) {
    // The file's time (UTC) after its last write.
    struct tm t {};
    // struct tm counts years from 1900 and months from 0, so a date of 2024, 3, 5 is stored as
    // 124, 2, 5.
    t.tm_year = pc->date[0] - 1900;
    t.tm_mon = pc->date[1] - 1;
    t.tm_mday = pc->date[2];
    t.tm_hour = pc->date[3];
    t.tm_min = pc->date[4];
    t.tm_sec = pc->date[5];
    const time_t seconds = timegm(&t);
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, pc->name, times, 0);
  }
  pc->mode = 0;
  pc->dateSet = 0;
}

// The next entry of the search whose name fits a directory entry.
int32_t NextEntry(FtuPcFile* pc, DirEntry* entry) {
  *entry = DirEntry{};
  // Gives the entry a valid date even when -1 is returned.
  DirEntry_SetTime(entry, 1970, 1, 1, 0, 0, 0);
  if (!pc->searching) return -1;
  while (DIR_FindNext(&pc->search)) {
    const DirSearch& s = pc->search;
    // The length is counted to at most 15, enough to tell a name of 14 characters, which is
    // listed, from a longer one, which is skipped.
    if (StrLenBounded(s.name, kMaxListedName + 1) > kMaxListedName) continue;
    StrCopyBounded(entry->name, s.name, sizeof entry->name);
    entry->attributes = s.attributes & (DIR_ATTR_DIRECTORY | DIR_ATTR_SYSTEM | DIR_ATTR_HIDDEN | DIR_ATTR_READONLY);
    entry->size = s.size;
    DirEntry_SetTime(entry, s.year, s.month, s.day, s.hour, s.minute, s.second);
    return 0;
  }
  // An exhausted search closes itself; further calls return -1 and a later FTU_OP_FIND_CLOSE finds
  // nothing to do.
  EndSearch(pc);
  return -1;
}

}  // namespace

// The record must be zeroed or already in use, since its mode and search flag are read before they
// are set.
void FTU_PcFileInit(FtuPcFile* pc, const char* root) {
  CloseFile(pc);
  EndSearch(pc);
  pc->file.handle = -1;
  pc->file.open = 0;
  pc->name[0] = 0;
  pc->mode = 0;
  pc->dateSet = 0;
  StrCopyBounded(pc->root, root ? root : "", sizeof pc->root);
  // Trailing separators go because ConfinedPath expects the separator right after the root; a lone
  // "/" stays.
  int length = StrLenBounded(pc->root, sizeof pc->root);
  while (length > 1 && (pc->root[length - 1] == '/' || pc->root[length - 1] == '\\')) pc->root[--length] = 0;
}

void (*FTU_PcFileMessageHook)(const char* text) = nullptr;

// Negative results are failures. Opening returns the file size, writing the count asked for, and
// an unknown operation 0.
int32_t FTU_PcFileCallback(void* userData, int32_t operation, int32_t number, void* pointer) {
  FtuPcFile* pc = static_cast<FtuPcFile*>(userData);
  if (!pc) return -1;
  char path[512];
  switch (operation) {
    case FTU_OP_CREATE:
      // The record holds one file, so a file still open is finished first, with its pending date,
      // even if the new name is then refused.
      CloseFile(pc);
      if (!ConfinedPath(pc, static_cast<const char*>(pointer), path, sizeof path)) return kBadName;
      if (!BFILE_Create(&pc->file, path, BFILE_CREATE_SHARED | BFILE_CREATE_REPLACE)) {
        if (FTU_PcFileMessageHook) {
          char text[sizeof path + 32];
          std::snprintf(text, sizeof text, "\r\nError: Could not create %s !\r\n", path);
          FTU_PcFileMessageHook(text);
        }
        return -3;
      }
      // The path is kept because CloseFile needs it to set the file's time.
      StrCopyBounded(pc->name, path, sizeof pc->name);
      pc->mode = 2;
      return 0;
    case FTU_OP_WRITE:
      if (pc->mode != 2 || !BFILE_Write(&pc->file, pointer, number)) return -3;
      return number;
    case FTU_OP_SET_TIME:
      // Copies six 32-bit values, year to second; they wait in the record until CloseFile.
      std::memcpy(pc->date, pointer, sizeof pc->date);
      pc->dateSet = 1;
      return 0;
    case FTU_OP_CLOSE:
      CloseFile(pc);
      EndSearch(pc);
      return 0;
    case FTU_OP_OPEN:
      CloseFile(pc);
      if (!ConfinedPath(pc, static_cast<const char*>(pointer), path, sizeof path)) return kBadName;
      if (!BFILE_Open(&pc->file, path, BFILE_O_RDONLY)) {
        LogOpenError(path, int(pc->file.last_error));
        return -1;
      }
      StrCopyBounded(pc->name, path, sizeof pc->name);
      pc->mode = 1;
      return BFILE_GetSize(&pc->file);
    case FTU_OP_READ: {
      if (pc->mode != 1) return -3;
      return BFILE_Read(&pc->file, pointer, number);
    }
    case FTU_OP_FIND_FIRST:
      EndSearch(pc);
      if (!ConfinedPath(pc, static_cast<const char*>(pointer), path, sizeof path)) return kBadName;
      // Only starts the search; the entries, including the first, are delivered by
      // FTU_OP_FIND_NEXT.
      if (!DIR_FindFirst(&pc->search, path, 0)) return -1;
      pc->searching = 1;
      return 0;
    case FTU_OP_FIND_NEXT:
      return NextEntry(pc, static_cast<DirEntry*>(pointer));
    case FTU_OP_FIND_CLOSE:
      EndSearch(pc);
      return 0;
    default:
      return 0;
  }
}
