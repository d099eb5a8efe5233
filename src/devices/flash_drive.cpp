/*
 * Keeps files in a byte image as a chain of 32-byte entries, each followed by its data and left by
 * adding its step. FLASH_Init or FLASH_CheckRamdisk must first mount the RAM disk in g_drives,
 * which the drive and file calls consult. FLASH_OpenFile finds an entry or appends one with a
 * reserved stretch, and copies it into the caller's FlashFile. Data writes go straight into the
 * image, while size and time wait in that copy until FLASH_CloseFile stores them. Many failures
 * leave a negative code in g_error, which stays until it is replaced, cleared or a new open
 * begins.
 */
#include "devices/flash_drive.h"

#include <cstring>

#include "devices/sys_services.h"
#include "base/common_text.h"

namespace {
constexpr uint32_t kMarker = 0x27182818;
constexpr uint16_t kMagic1 = 0xBBA6, kMagic2 = 0xB7B9;
constexpr char kDriveText[] = "FlashMan DriveInfo";
constexpr uint32_t kEntrySize = sizeof(FlashDirEntry);
constexpr uint32_t kMaxStep = 0x400000;

uint8_t g_flashImage[FLASH_IMAGE_SIZE];
uint8_t g_ramdiskImage[FLASH_IMAGE_SIZE];
uint8_t* g_drives[FLASH_DRIVES];
// Equals kMarker once a RAM disk has been set up, which tells a repeated FLASH_Init from the first
// one after start or FLASH_ResetModule.
uint32_t g_marker = 0;
int32_t g_error = 0;

// Keeps the more exact code: a -13 from the slot search is not covered by the caller's general -8.
void SetErrorUnlessSet(int32_t code) {
  if (!g_error) g_error = code;
}

// The count is compared with the room left instead of forming p + count, so a huge count cannot
// wrap around. A pointer just past the image passes with count 0.
bool InImage(const uint8_t* image, const uint8_t* p, uint32_t count) {
  return p >= image && p <= image + FLASH_IMAGE_SIZE && count <= uint32_t(image + FLASH_IMAGE_SIZE - p);
}
const uint8_t* ImageOf(const uint8_t* p) {
  if (InImage(g_ramdiskImage, p, 0)) return g_ramdiskImage;
  if (InImage(g_flashImage, p, 0)) return g_flashImage;
  return nullptr;
}

FlashDriveInfo ReadHeader(const uint8_t* drive) {
  FlashDriveInfo h;
  std::memcpy(&h, drive, sizeof h);
  return h;
}

bool ValidRamdiskHeader() {
  FlashDriveInfo h = ReadHeader(g_ramdiskImage);
  return h.magic1 == kMagic1 && h.magic2 == kMagic2 && h.sectorSize == FLASH_SECTOR_SIZE &&
         h.sectorCount == FLASH_RAMDISK_SECTORS && std::strncmp(h.text, kDriveText, sizeof h.text) == 0;
}

// End of the usable part of a drive: its sectors, and never beyond its image.
const uint8_t* DriveEnd(int drive) {
  const uint8_t* start = g_drives[drive];
  FlashDriveInfo h = ReadHeader(start);
  // For the RAM disk 15 sectors of 0x10000 give 0xF0000, less than the 0x100000 image, so the
  // sectors decide. The 64-bit product keeps large header values from overflowing.
  uint64_t length = uint64_t(h.sectorCount) * h.sectorSize;
  const uint8_t* image = ImageOf(start);
  uint64_t room = uint64_t(image + FLASH_IMAGE_SIZE - start);
  return start + (length < room ? length : room);
}

bool IsRamDrive(int drive) { return drive >= 0 && drive < FLASH_DRIVES && g_drives[drive] && (ReadHeader(g_drives[drive]).flags & 1); }

// A step that leads to a further entry: even, at least one entry long, not huge.
bool StepUsable(uint32_t step) { return (step & 1) == 0 && (step >> 16) <= 0x40 && step >= kEntrySize; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// Pattern against a fixed field of n characters ('*' matches the rest).
bool FieldMatches(const char* field, const char* pattern, int n) {
  for (int i = 0; i < n; ++i) {
    char p = Upper(pattern[i]);
    char f = Upper(field[i]);
    if (p == '*') return true;
    // The pattern ends here, so the field must end too, with a zero or a padding space: "AB"
    // matches "ab" but not "ABC".
    if (p == 0) return f == 0 || f == ' ';
    if (p != f) return false;
  }
  // Pattern characters past n are not compared: "LONGFILENAME" matches the 8-character field
  // "LONGFILE".
  return true;
}

// Zeros pad a short text; one of n or more characters fills the field and leaves no terminator, so
// readers must stop at n.
void CopyField(char* field, const char* text, int n) {
  std::memset(field, 0, size_t(n));
  for (int i = 0; i < n && text[i]; ++i) field[i] = text[i];
}

// No checks here: callers need FileUsable first, which also makes sure that stepping back 32 bytes
// to the entry stays inside the drive.
uint8_t* DataOf(const FlashFile* file) { return g_drives[file->drive] + file->data; }
uint8_t* EntryOf(const FlashFile* file) { return DataOf(file) - kEntrySize; }
bool FileUsable(const FlashFile* file) {
  return file && file->drive >= 0 && file->drive < FLASH_DRIVES && g_drives[file->drive] && file->data >= kEntrySize;
}
}  // namespace

void FLASH_SplitName(const char* name, int maxLength, char* base, char* ext) {
  StrCopyBounded(base, name ? name : "", maxLength + 1);
  char* dot = std::strrchr(base, '.');
  ext[0] = 0;
  if (dot) {
    StrCopyBounded(ext, dot + 1, maxLength + 1);
    *dot = 0;
  }
}

int FLASH_Init(int32_t flags) {
  for (uint8_t*& d : g_drives) d = nullptr;
  if (g_marker != kMarker) std::memset(g_flashImage, 0xFF, sizeof g_flashImage);
  // On a repeated call a RAM disk with a good header is mounted again with its files. Otherwise
  // flag value 2 lets an image already there be taken over; without it, or when the header fails,
  // the disk is formatted and its files are gone.
  if (g_marker == kMarker && ValidRamdiskHeader()) g_drives[FLASH_RAMDISK] = g_ramdiskImage;
  else if (!((flags & 2) && FLASH_CheckRamdisk())) FLASH_FormatDrive(FLASH_RAMDISK, "ramdisk", 3, 0, 0);
  g_marker = kMarker;
  return 1;
}

int FLASH_CheckRamdisk() {
  if (!ValidRamdiskHeader()) return 0;
  g_drives[FLASH_RAMDISK] = g_ramdiskImage;
  g_marker = kMarker;
  return 1;
}

int FLASH_FormatDrive(int drive, const char* name, int medium, int, int) {
  // Medium 3 is the one accepted kind; a call that passes formats the RAM disk image and mounts it
  // at FLASH_RAMDISK.
  if (medium != 3 || drive < 0 || drive >= FLASH_DRIVES) {
    g_error = -9;
    return 0;
  }
  FLASH_FormatRamdiskImage(name);
  return 1;
}

void FLASH_FormatRamdiskImage(const char* name) {
  // The 0xFF fill also makes the empty chain: the status byte at firstEntry (0x74) reads as
  // FLASH_ENTRY_FREE, so no end entry has to be written. The 84-byte header ends before it, at
  // 0x54.
  std::memset(g_ramdiskImage, 0xFF, sizeof g_ramdiskImage);
  FlashDriveInfo h{};
  h.magic1 = kMagic1;
  h.flags = 1;
  StrCopyBounded(h.text, kDriveText, sizeof h.text);
  h.sectorSize = FLASH_SECTOR_SIZE;
  h.sectorCount = FLASH_RAMDISK_SECTORS;
  StrCopyBounded(h.name, name ? name : "ramdisk", sizeof h.name);
  h.firstEntry = FLASH_FIRST_ENTRY;
  h.magic2 = kMagic2;
  std::memcpy(g_ramdiskImage, &h, sizeof h);
  g_drives[FLASH_RAMDISK] = g_ramdiskImage;
}

uint8_t* FLASH_GetDrive(int drive) {
  if (drive < 0 || drive >= FLASH_DRIVES) {
    g_error = -9;
    return nullptr;
  }
  if (!g_drives[drive]) g_error = -10;
  return g_drives[drive];
}

int FLASH_GetDriveInfo(int drive, FlashDriveInfo* out) {
  uint8_t* d = FLASH_GetDrive(drive);
  if (!d) {
    // Replaces the -10 that FLASH_GetDrive sets for an unmounted drive, so callers see -9 in both
    // cases.
    g_error = -9;
    return 0;
  }
  if (out) *out = ReadHeader(d);
  return 1;
}

// Compares with case, unlike the file search. The lowest matching index wins, and a miss sets no
// error code.
int FLASH_FindDrive(const char* name, FlashDriveInfo* out, int* indexOut) {
  if (!name) return 0;
  for (int i = 0; i < FLASH_DRIVES; ++i) {
    if (!g_drives[i]) continue;
    FlashDriveInfo h = ReadHeader(g_drives[i]);
    if (std::strncmp(h.name, name, sizeof h.name) != 0) continue;
    if (out) *out = h;
    if (indexOut) *indexOut = i;
    return 1;
  }
  return 0;
}

FlashEntry FLASH_FirstEntry(int drive) {
  uint8_t* d = FLASH_GetDrive(drive);
  if (!d) return nullptr;
  uint32_t offset = ReadHeader(d).firstEntry;
  // No code is set for these two values here; FLASH_FindEntry turns the null into -13.
  if (offset == 0 || offset == 0xFFFFFFFFu) return nullptr;
  if (d + offset + kEntrySize > DriveEnd(drive)) {
    g_error = -13;
    return nullptr;
  }
  return d + offset;
}

FlashDirEntry FLASH_ReadEntry(const uint8_t* entry) {
  FlashDirEntry e{};
  if (entry) std::memcpy(&e, entry, sizeof e);
  return e;
}

// One walk serves two searches: with a name it returns the next valid match, or null at the free
// entry that ends the chain; without a name it returns that free entry. The cursor is an earlier
// result, and the walk goes on behind it. A plain miss sets no code, so a caller that cleared
// g_error before can tell it from a broken chain (-13).
FlashEntry FLASH_FindEntry(int drive, const char* name, const char* extension, FlashEntry cursor) {
  char base[16], ext[16];
  // "DATA.*" becomes "DATA" and "*", which matches whatever the extension is; "DATA" alone gets an
  // empty extension and matches only files without one.
  if (name && !extension) {
    FLASH_SplitName(name, 15, base, ext);
    name = base;
    extension = ext;
  }
  if (drive < 0 || drive >= FLASH_DRIVES) {
    g_error = -9;
    return nullptr;
  }
  if (!FLASH_GetDrive(drive)) return nullptr;
  const uint8_t* end = DriveEnd(drive);
  FlashEntry e;
  if (cursor) {
    // The step is read from the image. Deletion normally leaves it in place, so a caller may
    // delete an entry and still continue from it.
    uint32_t step = FLASH_ReadEntry(cursor).step;
    if (step >= kMaxStep || !StepUsable(step)) {
      g_error = -13;
      return nullptr;
    }
    e = cursor + step;
  } else {
    e = FLASH_FirstEntry(drive);
  }
  for (;;) {
    if (!e) {
      g_error = -13;
      return nullptr;
    }
    if (e + kEntrySize > end) return nullptr;  // the chain fills the drive: no free entry
    FlashDirEntry d = FLASH_ReadEntry(e);
    if (d.status == FLASH_ENTRY_FREE) return name ? nullptr : e;
    if (d.status == FLASH_ENTRY_VALID && name && FieldMatches(d.name, name, 8) &&
        (!extension || FieldMatches(d.ext, extension, 3)))
      return e;
    // A step of 0 would hold the walk on the same entry for ever.
    if (!StepUsable(d.step)) {
      g_error = -13;
      return nullptr;
    }
    e += d.step;
  }
}

int FLASH_DeleteEntry(int drive, FlashEntry entry) {
  if (drive < 0 || drive >= FLASH_DRIVES || !entry || !g_drives[drive]) {
    g_error = -9;
    return 0;
  }
  FlashDirEntry d = FLASH_ReadEntry(entry);
  if (d.status == FLASH_ENTRY_FREE) {
    g_error = -11;
    return 0;
  }
  const uint8_t* image = ImageOf(entry);
  if (!image) {
    g_error = -9;
    return 0;
  }
  if (IsRamDrive(drive)) {
    uint32_t left = uint32_t(image + FLASH_IMAGE_SIZE - entry);
    // The next entry's 32 bytes must lie inside the image as well. If they cannot, everything from
    // here to the image end becomes 0xFF and the chain ends at this entry.
    if (left >= kEntrySize && d.step >= kEntrySize && d.step <= left - kEntrySize) {
      // Only the status changes: the step still leads onward, and the space stays taken, because
      // the slot search accepts nothing but a free entry.
      entry[0] = FLASH_ENTRY_DELETED;
    } else {
      std::memset(entry, 0xFF, left);  // a broken last entry
    }
    return 1;
  }
  const uint8_t deleted = FLASH_ENTRY_DELETED;
  return FLASH_WriteBytes(&deleted, entry, 1);
}

int FLASH_DiscardFile(FlashFile* file) {
  if (!FileUsable(file)) return 0;
  // Closed before the checks, so that a refusal below also ends the use of the handle.
  file->state = 0;
  uint8_t* entry = EntryOf(file);
  const FlashDirEntry d = FLASH_ReadEntry(entry);
  // The place may have been deleted or filled anew since the open, so the stored entry must still
  // be valid and carry the same name and extension.
  if (d.status != FLASH_ENTRY_VALID || std::memcmp(d.name, file->entry.name, sizeof d.name) != 0 ||
      std::memcmp(d.ext, file->entry.ext, sizeof d.ext) != 0) {
    g_error = -11;
    return 0;
  }
  const uint8_t* image = ImageOf(entry);
  // A free status right behind means this is the last entry, so wiping its step bytes turns its
  // own place into the free end. With a file behind it, wiping would cut the chain, so it is only
  // marked deleted.
  if (IsRamDrive(file->drive) && StepUsable(d.step) && InImage(image, entry, d.step + kEntrySize) &&
      entry[d.step] == FLASH_ENTRY_FREE) {
    std::memset(entry, 0xFF, d.step);  // the chain ends here again, as before the file
    return 1;
  }
  return FLASH_DeleteEntry(file->drive, entry);
}

int FLASH_OpenFile(int drive, const char* name, const char* extension, int32_t flags, FlashFile* file, int32_t size) {
  g_error = 0;
  char base[16], ext[16];
  if (name && !extension) {
    FLASH_SplitName(name, 15, base, ext);
    name = base;
    extension = ext;
  }
  if (!file) {
    g_error = -16;
    return 0;
  }
  file->state = 0;
  if (drive < 0 || drive >= FLASH_DRIVES || !g_drives[drive]) {
    g_error = -10;
    return 0;
  }
  std::memset(file, 0, sizeof *file);
  file->drive = -1;
  FlashEntry found = name ? FLASH_FindEntry(drive, name, extension, nullptr) : nullptr;
  if (found) {
    FlashDirEntry d = FLASH_ReadEntry(found);
    // Size -1 marks a file created but not closed yet; its length is not settled, so it can be
    // neither opened nor replaced.
    if (d.size == -1) {
      g_error = -16;
      return 0;
    }
    if ((flags & FLASH_CREATE) && (flags & FLASH_KEEP_OLD)) {
      // created behind it; the old file goes when the new one is closed
    } else if (flags & (FLASH_CREATE | FLASH_REPLACE)) {
      FLASH_DeleteEntry(drive, found);
    } else if (flags & FLASH_FAIL_IF_EXISTS) {
      g_error = -12;
      return 0;
    } else {
      file->entry = d;
      file->data = uint32_t(found - g_drives[drive]) + kEntrySize;
      file->drive = drive;
      file->state = 1;
      return 1;
    }
  } else if (!(flags & FLASH_CREATE)) {
    return 0;
  }
  if (!(flags & FLASH_WRITE_ACCESS)) {
    g_error = -11;
    return 0;
  }
  // The steps above may have left a code. With it cleared, SetErrorUnlessSet reports the slot
  // search's own -13, or -8 when the chain simply fills the drive.
  g_error = 0;
  FlashEntry slot = FLASH_FindEntry(drive, nullptr, nullptr, nullptr);
  if (!slot) {
    SetErrorUnlessSet(-8);
    return 0;
  }
  int64_t reserve = size;
  // Without a size, a RAM drive reserves the free space less about 64 KB. On an empty RAM disk 960
  // KB are free: 960 * 1024 - 65535 = 917505, rounded up below to 917508, which makes a step of
  // 917540. FLASH_CloseFile can give the unused part back.
  if (reserve <= 0) {
    reserve = 0;
    if (IsRamDrive(drive)) {
      reserve = int64_t(FLASH_GetFreeSpace(drive, nullptr)) * 1024 - 65535;
      if (reserve < 0x4000) return 0;
    }
  }
  reserve = (reserve + 3) & ~int64_t(3);
  const uint8_t* end = DriveEnd(drive);
  // The first test keeps an oversized reserve out of the pointer sum in the second.
  if (reserve > end - slot || slot + kEntrySize + reserve > end) {
    g_error = -8;
    return 0;
  }
  FlashDirEntry& e = file->entry;
  e.status = FLASH_ENTRY_VALID;
  CopyField(e.name, name ? name : "", 8);
  CopyField(e.ext, extension ? extension : "", 3);
  e.ones[0] = e.ones[1] = 0xFF;
  e.time = e.date = 0xFFFF;
  // The entry goes into the image at once with size -1 and its full step, so the next slot search
  // lands behind the reservation, and an open that finds this entry is refused until it is closed.
  e.size = -1;
  e.step = uint32_t(reserve) + kEntrySize;
  file->position = 0;
  file->data = uint32_t(slot - g_drives[drive]) + kEntrySize;
  file->drive = drive;
  if (!FLASH_WriteBytes(&e, slot, kEntrySize)) {
    SetErrorUnlessSet(-15);
    return 0;
  }
  file->state = 1;
  return 1;
}

int32_t FLASH_WriteFile(FlashFile* file, const void* buffer, int32_t count) {
  if (!buffer || count <= 0 || !FileUsable(file) || file->state == 0) return 0;
  if (!StepUsable(file->entry.step)) {
    g_error = -13;
    return 0;
  }
  // Never beyond the reservation, which also keeps the next entry and the drive's end.
  int64_t room = int64_t(file->entry.step) - kEntrySize - file->position;
  int64_t toEnd = DriveEnd(file->drive) - (DataOf(file) + file->position);
  if (toEnd < room) room = toEnd;
  int32_t n = count;
  // With a step of 40 and position 6 the room is 40 - 32 - 6 = 2, so a count of 10 writes 2 bytes
  // and leaves -8.
  if (room < n) {
    n = room > 0 ? int32_t(room) : 0;
    g_error = -8;
  }
  if (n == 0 || !FLASH_WriteBytes(buffer, DataOf(file) + file->position, n)) return 0;
  file->state = 2;
  file->position += n;
  // Only the copy grows. Rewriting earlier bytes after a seek back does not shrink the size.
  if (file->entry.size == -1 || file->entry.size < file->position) file->entry.size = file->position;
  return n;
}

int32_t FLASH_ReadFile(FlashFile* file, void* buffer, int32_t count) {
  if (!buffer || count <= 0 || !FileUsable(file) || file->state == 0) return 0;
  // In a new file without data the size is still -1, so left is negative and nothing is read.
  int64_t left = int64_t(file->entry.size) - file->position;
  int64_t toEnd = DriveEnd(file->drive) - (DataOf(file) + file->position);
  if (toEnd < left) left = toEnd;
  if (left <= 0) return 0;
  if (count > left) count = int32_t(left);
  std::memcpy(buffer, DataOf(file) + file->position, size_t(count));
  file->position += count;
  return count;
}

int32_t FLASH_GetSize(const FlashFile* file) { return file ? file->entry.size : 0; }
int32_t FLASH_Tell(const FlashFile* file) { return file ? file->position : 0; }

// Returns the position actually reached, which may differ from the one asked for. Moving back is
// refused once a file on a drive without the RAM flag has been written. Moving forward stops at
// the size, except in a new file whose size is still -1.
int32_t FLASH_Seek(FlashFile* file, int32_t position) {
  if (!file) return 0;
  if (position < 0) position = 0;
  if (position < file->position) {
    if (file->state == 1 || (file->state == 2 && IsRamDrive(file->drive))) file->position = position;
  } else if (file->state == 1 || file->state == 2) {
    if (file->entry.size == -1) file->position = position;
    else file->position = position < file->entry.size ? position : file->entry.size;
  }
  return file->position;
}

// Changes the open copy only. FLASH_CloseFile then skips the clock, and stores these words only if
// the file was written since it was opened.
int FLASH_SetTime(FlashFile* file, uint16_t date, uint16_t time) {
  if (!file || (file->state != 1 && file->state != 2)) return 0;
  file->entry.date = date;
  file->entry.time = time;
  return 1;
}

// The year takes 7 bits from 1980: 15 March 2024 gives 44 << 9 | 3 << 5 | 15 = 0x586F.
uint16_t FLASH_FatDate(int year, int month, int day) {
  return uint16_t(((year - 1980) & 0x7F) << 9 | (month & 15) << 5 | (day & 31));
}
// Seconds are kept in steps of two: 13:45:30 and 13:45:31 both give 0x6DAF.
uint16_t FLASH_FatTime(int hour, int minute, int second) {
  return uint16_t((hour & 31) << 11 | (minute & 63) << 5 | ((second / 2) & 31));
}

int FLASH_CloseFile(FlashFile* file) {
  if (!file || (file->state != 1 && file->state != 2) || !FileUsable(file)) return 0;
  FlashDirEntry& e = file->entry;
  if (e.time == 0xFFFF && e.date == 0xFFFF) {
    RTC_GetTime(1);
    RTC_GetDate(0);
    e.time = FLASH_FatTime(RTC_Now.hour, RTC_Now.minute, RTC_Now.second);
    e.date = FLASH_FatDate(RTC_Now.year, RTC_Now.month, RTC_Now.day);
  }
  uint8_t* entry = EntryOf(file);
  // The write-back starts from the entry in the image rather than the copy, so name, status and
  // step stay as stored unless changed below.
  FlashDirEntry stored = FLASH_ReadEntry(entry);
  const bool ram = IsRamDrive(file->drive);
  const bool written = file->state == 2;
  file->state = 0;
  if (e.size == -1 || e.size < file->position) e.size = file->position;
  // Without the RAM flag, time and size are filled in only while they still hold their all-ones
  // start value; a RAM drive takes the new values.
  if (written && (ram || (stored.time == 0xFFFF && stored.date == 0xFFFF))) {
    stored.time = e.time;
    stored.date = e.date;
  }
  if (ram) {
    const uint8_t* image = ImageOf(entry);
    // For 10 bytes of data needed is 12 + 32 = 44. The step shrinks to that only if the next entry
    // is free, so that no file behind is cut off, and at least 0x10000 bytes come back. The
    // released bytes were not written and still hold 0xFF, so the chain ends right behind the
    // shortened file.
    uint32_t needed = ((uint32_t(e.size) + 3) & ~3u) + kEntrySize;
    uint8_t* next = entry + stored.step;
    if (image && StepUsable(stored.step) && InImage(image, next, kEntrySize) && next[0] == FLASH_ENTRY_FREE &&
        stored.step >= needed + 0x10000)
      stored.step = e.step = needed;  // the reservation is given back
  }
  if (ram || stored.size == -1) stored.size = e.size;
  if (!FLASH_WriteBytes(&stored, entry, kEntrySize)) return 0;
  return 1;
}

int FLASH_CloseReplacing(FlashFile* file) {
  if (!FileUsable(file)) return 0;
  const uint8_t* own = EntryOf(file);
  const int drive = file->drive;
  char name[9], ext[4];
  // The 8 and 3 character fields may lack a terminator, which these larger buffers provide for the
  // search below.
  StrCopyBounded(name, file->entry.name, sizeof name);
  StrCopyBounded(ext, file->entry.ext, sizeof ext);
  if (!FLASH_CloseFile(file)) return 0;
  // The close comes first, so a failure there leaves the old files alone. The new entry itself and
  // files still being written (size -1) are passed over.
  for (FlashEntry e = nullptr; (e = FLASH_FindEntry(drive, name, ext, e));)
    if (e != own && FLASH_ReadEntry(e).size != -1) FLASH_DeleteEntry(drive, e);
  return 1;
}

// Answers in whole kilobytes, rounded down, or -1 for a drive not mounted. Deleted entries count
// as used. A single entry with step 40 on the RAM disk leaves 983000 bytes, reported as 959 free
// and 0 used.
int32_t FLASH_GetFreeSpace(int drive, int32_t* usedOut) {
  if (drive < 0 || drive >= FLASH_DRIVES || !g_drives[drive]) return -1;
  const uint8_t* start = g_drives[drive];
  const uint8_t* end = DriveEnd(drive);
  uint64_t total = uint64_t(end - start);
  uint64_t used = 0;
  uint32_t first = ReadHeader(start).firstEntry;
  const uint8_t* e = first && first != 0xFFFFFFFFu && first < total ? start + first : nullptr;
  while (e && e + kEntrySize <= end) {
    FlashDirEntry d = FLASH_ReadEntry(e);
    if (d.status != FLASH_ENTRY_VALID && d.status != FLASH_ENTRY_DELETED) break;
    if (!StepUsable(d.step) || d.step > uint64_t(end - e)) break;
    used += d.step;
    e += d.step;
  }
  if (used > total) used = total;
  if (usedOut) *usedOut = int32_t(used / 1024);
  return int32_t((total - used) / 1024);
}

void FLASH_SetError(int32_t code) { g_error = code; }
int32_t FLASH_GetError() { return g_error; }
void FLASH_ClearError() { g_error = 0; }

// The whole range must lie in one of the two images, otherwise nothing is written. No code is set,
// so callers choose their own. Source and target may overlap.
int FLASH_WriteBytes(const void* source, uint8_t* target, int32_t count) {
  if (!source || !target || count < 0) return 0;
  if (!InImage(g_ramdiskImage, target, uint32_t(count)) && !InImage(g_flashImage, target, uint32_t(count))) return 0;
  std::memmove(target, source, size_t(count));
  return 1;
}

const uint8_t* FLASH_RamdiskImage() { return g_ramdiskImage; }

// The zeroed RAM disk fails the header check, and the cleared marker makes the next FLASH_Init
// refill the flash image.
void FLASH_ResetModule() {
  for (uint8_t*& d : g_drives) d = nullptr;
  g_marker = 0;
  g_error = 0;
  std::memset(g_ramdiskImage, 0, sizeof g_ramdiskImage);
}
