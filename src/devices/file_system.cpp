/*
 * Runs one set of file operations on a caller-owned handle over different stores: PC files, the
 * RAM disk, the serial ports and the application importer. A path is first classified into a
 * volume, then Begin resets the handle and records that volume, and read, write, seek and close
 * switch on the recorded value. Read, write and seek need both the handle's magic value and its
 * open flag. A directory listing is a small state machine in listingState, which gives either the
 * list of volumes or ".." followed by the volume's own entries. The transfer callback at the end
 * maps operation numbers onto these same functions.
 */
#include "devices/file_system.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "can/cvudp.h"
#include "devices/device_setup.h"
#include "model/appl_file_link.h"
#include "devices/ser_port.h"
#include "devices/text_menu.h"
#include "devices/sys_services.h"
#include "display/lcd/lcd_driver.h"
#include "base/common_path.h"
#include "base/common_text.h"
#include "model/appl_run_state.h"
#include "model/appl_calls.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "transfer/serial_driver.h"

int32_t FILE_ClosedDuringTransfer = 0;
int32_t APPL_CardState = 1;

namespace {
constexpr int kNameMax = 80;
constexpr int kPcNameMax = 14;  // longer PC names are not listed
constexpr int32_t kFlashPiece = 32768;

// The order here is the order in which the volume list is shown. The entry with the empty name
// must stay last: it ends the loop in MatchVolume, and FILE_VolumeByIndex leaves it out of its
// count.
const VolumeEntry kVolumes[] = {
    {"data_flash", VOL_DATA_FLASH, VOL_STORAGE}, {"font_flash", VOL_FONT_FLASH, VOL_STORAGE},
    {"audio_flash", VOL_AUDIO_FLASH, VOL_STORAGE}, {"memory_card", VOL_MEMORY_CARD, VOL_STORAGE},
    {"ramdisk", VOL_RAMDISK, VOL_STORAGE},        {"serial1", VOL_SERIAL1, VOL_DEVICE},
    {"serial2", VOL_SERIAL2, VOL_DEVICE},         {"", 0, 0},
};

bool Usable(const FileHandle* h) { return h && h->magic == FILE_HANDLE_MAGIC; }

const char* PcFolder(int32_t volume) {
  switch (volume) {
    case VOL_FONT_FLASH: return ToolDirs.Fonts;
    case VOL_AUDIO_FLASH: return ToolDirs.AudioFiles;
    case VOL_MEMORY_CARD: return ToolDirs.SimulatedMC;
    default: return nullptr;
  }
}

// The rest of a path behind one leading "/" and one leading backslash.
const char* SkipRoot(const char* path) {
  if (*path == '/') ++path;
  if (*path == '\\') ++path;
  return path;
}

// Compares only as many characters as the volume's name has, so whatever follows the name in the
// path plays no part. The first match in table order wins, so a new name that begins with an
// earlier one would not be found.
const VolumeEntry* MatchVolume(const char* path) {
  if (!path) return nullptr;
  const char* rest = SkipRoot(path);
  for (const VolumeEntry* v = kVolumes; v->name[0]; ++v)
    if (CompareNoCaseN(rest, v->name, int(std::strlen(v->name))) == 0) return v;
  return nullptr;
}

bool HasWildcard(const char* name) { return std::strpbrk(name, "*?") != nullptr; }

// The name as it is in folder without regard to case; false when none is.
bool FindNameNoCase(const char* folder, const char* name, char* found, int size) {
  DIR* d = ::opendir(folder && folder[0] ? folder : ".");
  if (!d) return false;
  bool hit = false;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name) == 0) {
      StrCopyBounded(found, e->d_name, size);
      hit = true;
      break;
    }
  }
  ::closedir(d);
  return hit;
}

void SetName(FileHandle* h, const char* path) { StrCopyBounded(h->name, PathFileName(path), kNameMax + 1); }

// Starts a handle for an open or create: a handle that is open is closed first.
void Begin(FileHandle* h, const char* path, int32_t volume, int32_t length) {
  // The close has to come before the volume is overwritten, because FILE_Close chooses what to
  // finish by the volume the handle was opened on.
  if (h->magic == FILE_HANDLE_MAGIC && h->open) FILE_Close(h);
  h->magic = FILE_HANDLE_MAGIC;
  h->volume = volume;
  h->length = length;
  h->blockFill = 0;
  h->skipLine = 0;
  h->open = 0;
  SetName(h, path);
}

// Unlike a create, this does not format a RAM disk that has no drive info; it returns the flash
// error. After the open, length is the file's real size instead of the 0 that Begin stored.
int32_t OpenRamdiskFile(FileHandle* h, int32_t mode) {
  char base[17], ext[17];
  FLASH_SplitName(h->name, 16, base, ext);
  if (!FLASH_GetDriveInfo(FLASH_RAMDISK, &h->driveInfo)) return FILE_LastFlashError();
  // Keeping the old file is for replacements only (their close deletes it).
  if (!FLASH_OpenFile(FLASH_RAMDISK, base, ext, mode & ~FLASH_KEEP_OLD, &h->flashFile, h->length))
    return FILE_LastFlashError();
  h->open = 1;
  h->length = FLASH_GetSize(&h->flashFile);
  return 0;
}

int32_t CreateRamdiskFile(FileHandle* h, int32_t flags = 0) {
  char base[17], ext[17];
  FLASH_SplitName(h->name, 16, base, ext);
  // Missing drive info is taken as a RAM disk not yet formatted, so the first create prepares the
  // disk itself.
  if (!FLASH_GetDriveInfo(FLASH_RAMDISK, &h->driveInfo)) {
    FILE_FormatRamdisk();
    LCD_Update();
  }
  if (!FLASH_OpenFile(FLASH_RAMDISK, base, ext, FLASH_CREATE | 1 | flags, &h->flashFile, h->length))
    return FILE_LastFlashError();
  h->open = 1;
  return 0;
}

// Reads up to four bytes and then seeks to just behind the mark, or back to the start when there
// is none. For EF BB BF 41 the encoding becomes UTF-8, skip is 3, and the next read begins with
// 41. A failed read gives a negative n, so no test matches and the encoding stays as it was.
void DetectByteOrderMark(FileHandle* h) {
  uint8_t b[4] = {0, 0, 0, 0};
  int32_t n = FILE_Read(h, b, 4);
  int skip = 0;
  // The UTF-32 marks are tested before the UTF-16 ones because FF FE 00 00 begins with FF FE; in
  // the other order a UTF-32LE file would be taken for UTF-16LE.
  if (n == 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) {
    h->encoding = FILE_ENC_UTF32BE;
    skip = 4;
  } else if (n == 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) {
    h->encoding = FILE_ENC_UTF32LE;
    skip = 4;
  } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    h->encoding = FILE_ENC_UTF16BE;
    skip = 2;
  } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    h->encoding = FILE_ENC_UTF16LE;
    skip = 2;
  } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    h->encoding = FILE_ENC_UTF8;
    skip = 3;
  }
  FILE_Seek(h, skip, 0);
}

// Collects the bytes written to data_flash into lines for the importer, as a
// direct load reads a file: a line feed ends a line, other bytes below 32 are
// dropped. A line longer than the importer takes is reported and dropped whole.
int32_t WriteDataFlash(FileHandle* h, const uint8_t* bytes, int32_t count) {
  // The partial line and the skip flag live in the handle, so a line may be split over several
  // writes. For "AB", CR, LF, "C" the CR is dropped, "AB" is imported at the LF, and "C" waits in
  // the block for later bytes. Bytes from 128 up are kept, since c is unsigned.
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t c = bytes[i];
    if (c == '\n') {
      if (!h->skipLine) {
        // blockFill is at most PROGRAM_LINE_MAX here, and the block is 8 characters larger, so the
        // terminating zero fits.
        h->block[h->blockFill] = 0;
        ApplFile_ImportLine(h->block, PROGRAM_LINE_MAX + 1, 0, 0, nullptr);
      }
      h->blockFill = 0;
      h->skipLine = 0;
    } else if (c < 32 || h->skipLine) {
      continue;
    } else if (h->blockFill < PROGRAM_LINE_MAX) {
      h->block[h->blockFill++] = char(c);
    } else {
      LogPrintf(MSG_LEVEL_ERROR, "Import-Error: line longer than %d characters in \"%s\" dropped", PROGRAM_LINE_MAX, h->name);
      // From here to the next line feed the bytes are passed over, which also keeps the message to
      // one per line.
      h->skipLine = 1;
    }
  }
  return count;
}

// Writes in pieces of at most 32768 bytes: 70000 bytes go as 32768, 32768 and 4464. A failure
// returns only the error code, not the bytes already stored, and closes the handle, so later
// writes give -2 while FILE_Discard can still remove the file.
int32_t WriteRamdisk(FileHandle* h, const uint8_t* bytes, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    int32_t piece = count - done < kFlashPiece ? count - done : kFlashPiece;
    int32_t n = FLASH_WriteFile(&h->flashFile, bytes + done, piece);
    if (n <= 0) {
      // Fetched before the close, so that the close cannot replace the error that is to be
      // reported.
      int32_t error = FILE_LastFlashError();
      FLASH_CloseFile(&h->flashFile);
      h->open = 0;
      return error;
    }
    done += n;
  }
  return done;
}

// Builds an 8.3 name by cutting the base to 8 and the extension to 3 characters; without an
// extension no dot is added.
void FillFromFlashEntry(const FlashDirEntry& e, DirEntry* out) {
  char name[9], ext[4];
  StrCopyBounded(name, e.name, sizeof name);
  StrCopyBounded(ext, e.ext, sizeof ext);
  StrCopyBounded(out->name, name, sizeof out->name);
  if (ext[0]) {
    int n = StrLenBounded(out->name, 8);
    out->name[n] = '.';
    StrCopyBounded(out->name + n + 1, ext, 4);
  }
  out->attributes = e.attributes;
  out->size = e.size;
  // With both words at 0xFFFF the entry has no time and keeps the clock time FILE_FindNext put
  // there. Otherwise the FAT fields are unpacked: time 0x63C5 gives hour 12, minute 30 and 2 * 5 =
  // 10 seconds.
  if (!(e.time == 0xFFFF && e.date == 0xFFFF))
    DirEntry_SetTime(out, 1980 + (e.date >> 9), (e.date >> 5) & 15, e.date & 31, e.time >> 11, (e.time >> 5) & 63,
                 2 * (e.time & 31));
}

int32_t NextPcEntry(FileHandle* h, DirEntry* entry) {
  while (h->listing) {
    // The end of the search closes it and clears listing, so further calls return -1 without
    // touching the search again.
    if (!DIR_FindNext(&h->pcSearch)) {
      DIR_FindClose(&h->pcSearch);
      h->listing = 0;
      return -1;
    }
    const DirSearch& s = h->pcSearch;
    // Names starting with a dot are passed over, among them "." and ".."; the ".." of a listing
    // comes from FILE_FindNext instead. Measuring up to 15 characters is enough to tell that a
    // name is longer than 14.
    if (s.name[0] == '.' || StrLenBounded(s.name, kPcNameMax + 1) > kPcNameMax) continue;
    StrCopyBounded(entry->name, s.name, sizeof entry->name);
    entry->attributes = s.attributes;
    entry->size = s.size;
    DirEntry_SetTime(entry, s.year, s.month, s.day, s.hour, s.minute, s.second);
    return 0;
  }
  return -1;
}

void ShowNow(const char* text, bool show) {
  if (!show) return;
  APPL_ShowMessageNow(text);
  LCD_Update();
}
}  // namespace

void FILE_InitHandle(FileHandle* h) {
  if (!h) return;
  // A handle initialised before may still hold a directory search or a file.
  if (h->magic == FILE_HANDLE_MAGIC) {
    // The search and the files must be released before the memset, which wipes the handle's record
    // of them.
    DIR_FindClose(&h->pcSearch);
    BFILE_Close(&h->pcFile);
    if (h->volume == VOL_RAMDISK && h->open) FLASH_CloseFile(&h->flashFile);
  }
  std::memset(h, 0, sizeof *h);
  // 0 is a valid file descriptor, so a cleared handle needs -1 to mean that no PC file is held.
  h->pcFile.handle = -1;
  h->magic = FILE_HANDLE_MAGIC;
  h->volume = VOL_FONT_FLASH;
}

// A volume name in the path outranks the extension: a .wav file under font_flash belongs to the
// font volume, while a bare "a.wav" goes to the audio volume. Without a volume name, an empty path
// or one starting with "*" sets flag 1, which asks FILE_FindFirst for the volume list. -1 means
// that neither name nor extension decides.
int32_t FILE_ClassifyPath(const char* path, int32_t* flagsOut) {
  if (!path) return -1;
  const VolumeEntry* v = MatchVolume(path);
  if (v) {
    if (flagsOut) *flagsOut = v->flags;
    return v->type;
  }
  const char* rest = SkipRoot(path);
  if (flagsOut) *flagsOut = (rest[0] == 0 || rest[0] == '*') ? 1 : 0;
  const char* dot = std::strrchr(path, '.');
  if (dot) {
    if (CompareNoCase(dot + 1, "qvr") == 0 || CompareNoCase(dot + 1, "xut") == 0) return VOL_DATA_FLASH;
    if (CompareNoCase(dot + 1, "fnt") == 0) return VOL_FONT_FLASH;
    if (CompareNoCase(dot + 1, "wav") == 0) return VOL_AUDIO_FLASH;
  }
  return -1;
}

const VolumeEntry* FILE_FindVolume(const char* path) { return MatchVolume(path); }

const VolumeEntry* FILE_VolumeByIndex(int n) {
  // Seven volumes without the end entry, so valid indexes are 0 to 6.
  constexpr int kCount = int(sizeof kVolumes / sizeof kVolumes[0]) - 1;
  return n >= 0 && n < kCount ? &kVolumes[n] : nullptr;
}

// The volume argument counts only when the path itself does not decide one. The output buffer must
// have at least 80 bytes. Volumes without a PC folder, such as the RAM disk, give 0.
int FILE_VolumeToPcPath(const char* path, int32_t volume, char* out, int size) {
  if (!out || size < 80) return 0;
  out[0] = 0;
  if (!path) return 0;
  int32_t v = FILE_ClassifyPath(path, nullptr);
  if (v < 0) v = volume;
  const char* folder = PcFolder(v);
  if (!folder) return 0;
  const char* name = PathFileName(path);
  if (!JoinConfinedPath(out, size, folder, name)) return 0;
  struct stat st;
  char actual[256];
  // Only a plain name that does not exist as spelled is looked up without regard to case. If that
  // finds nothing either, the path stays as asked, which lets a create make a new file under it.
  if (!HasWildcard(name) && ::lstat(out, &st) != 0 && FindNameNoCase(folder, name, actual, sizeof actual))
    return JoinConfinedPath(out, size, folder, actual) ? 1 : 0;
  return 1;
}

int FILE_FlashDriveOfVolume(int32_t volume) { return volume == VOL_RAMDISK ? FLASH_RAMDISK : 0; }

// Always negative, even when the flash layer reports no error, so that callers cannot mistake a
// failure for success.
int32_t FILE_LastFlashError() {
  int32_t e = FLASH_GetError();
  return e < 0 ? e : -1;
}

int32_t FILE_OpenOnVolume(FileHandle* h, const char* path, int32_t mode, int32_t volume) {
  if (!h || !path) return -1;
  Begin(h, path, volume, 0);
  int32_t result = -1;
  switch (volume) {
    case VOL_DATA_FLASH:
      ApplFile_BeginExport(SAVE_MASK_ALL);
      result = 0;
      break;
    case VOL_RAMDISK: result = OpenRamdiskFile(h, mode); break;
    case VOL_MEMORY_CARD:
    case VOL_FONT_FLASH:
    case VOL_AUDIO_FLASH: {
      // An absent card has its own code, -18, so callers can tell it from a missing file.
      if (volume == VOL_MEMORY_CARD && !APPL_CardState) return -18;
      BFILE_Close(&h->pcFile);
      char pc[255];
      // Masking out the create bit keeps an open from making a file that is not there.
      if (FILE_VolumeToPcPath(path, volume, pc, sizeof pc) && BFILE_Open(&h->pcFile, pc, mode & ~BFILE_O_CREAT)) {
        // A folder opens, but is no file to read.
        struct stat st;
        if (::fstat(h->pcFile.handle, &st) != 0 || S_ISDIR(st.st_mode)) {
          BFILE_Close(&h->pcFile);
          break;
        }
        h->open = 1;
        h->length = BFILE_GetSize(&h->pcFile);
        result = 0;
      }
      break;
    }
    case VOL_SERIAL1:
    case VOL_SERIAL2: {
      int32_t port = volume == VOL_SERIAL1 ? 1 : 2;
      int32_t rate = 0;
      // A last path part that is a positive number is the baud rate: 9600 opens the port at 9600.
      // With any other name the open succeeds only if the port is already open.
      if (ParseDecimal(h->name, &rate) && rate > 0) SER_Open(port, rate, 0);
      if (SER_IsPortOpen(port)) {
        h->open = 1;
        result = 0;
      }
      break;
    }
    default: break;
  }
  if (result == 0 && (mode & FILE_MODE_TEXT)) DetectByteOrderMark(h);
  return result;
}

int32_t FILE_Open(FileHandle* h, const char* path, int32_t mode) {
  if (!h || !path) return -1;
  // Mode and encoding are set before the open because Begin leaves them alone and
  // DetectByteOrderMark may change the encoding during it.
  h->mode = mode;
  h->encoding = FILE_ENC_NONE;
  int32_t volume = FILE_ClassifyPath(path, nullptr);
  if (volume >= 0) return FILE_OpenOnVolume(h, path, mode, volume);
  // Without a volume the fonts, audio and card folders are tried in this order, and the first that
  // has the file wins.
  for (int32_t v : {VOL_FONT_FLASH, VOL_AUDIO_FLASH, VOL_MEMORY_CARD})
    if (FILE_OpenOnVolume(h, path, mode, v) == 0) return 0;
  return -11;
}

// Success is judged by the open flag, not by result, which the data_flash and PC branches leave at
// -3.
int32_t FILE_CreateOnVolume(FileHandle* h, const char* path, int32_t size, int32_t volume) {
  if (!h || !path) return -2;
  Begin(h, path, volume, size);
  int32_t result = -3;
  switch (volume) {
    case VOL_DATA_FLASH:
      // Creating data_flash starts an import rather than a stored file: each later write feeds
      // lines to the importer, and FILE_Close completes it.
      APPL_SetRunMode(3);
      APPL_ShowStatusScreen(path);
      ApplFile_BeginImport();
      MENU_Printf("\r\nCreate %s : Erasing FLASH..", h->name);
      LCD_Update();
      MENU_Printf("\r\nImporting %s ..", h->name);
      LCD_Update();
      h->open = 1;
      break;
    case VOL_RAMDISK: result = CreateRamdiskFile(h); break;
    case VOL_MEMORY_CARD:
    case VOL_FONT_FLASH:
    case VOL_AUDIO_FLASH: {
      if (volume == VOL_MEMORY_CARD && !APPL_CardState) return -18;
      char pc[255];
      // The file is replaced when the handle is closed, so that a failed write keeps the old one.
      if (FILE_VolumeToPcPath(path, volume, pc, sizeof pc) && BFILE_Create(&h->pcFile, pc, BFILE_CREATE_REPLACE)) h->open = 1;
      break;
    }
    default: break;
  }
  if (h->open) return 0;
  return result ? result : -3;
}

int32_t FILE_Create(FileHandle* h, const char* path, int32_t size) {
  int32_t volume = FILE_ClassifyPath(path, nullptr);
  // There is no search through the volumes as in FILE_Open; a new file needs a volume name or a
  // known extension.
  if (volume < 0) return -3;
  return FILE_CreateOnVolume(h, path, size, volume);
}

int32_t FILE_CreateReplacement(FileHandle* h, const char* path, int32_t size) {
  const int32_t volume = FILE_ClassifyPath(path, nullptr);
  // Only the RAM disk needs the keep-old flag; PC files are replaced at their close in any case.
  if (volume != VOL_RAMDISK || !h) return FILE_Create(h, path, size);
  Begin(h, path, volume, size);
  const int32_t result = CreateRamdiskFile(h, FLASH_KEEP_OLD);
  return h->open ? 0 : result ? result : -3;
}

void FILE_CloseReplacement(FileHandle* h) {
  // A failed write has already cleared the open flag, so it ends in the plain close here and the
  // old file is not deleted.
  if (!Usable(h) || h->volume != VOL_RAMDISK || !h->open) return FILE_Close(h);
  FLASH_CloseReplacing(&h->flashFile);
  h->open = 0;
}

// -2 stands for an unusable or closed handle or bad arguments, -1 for a failed read or a volume
// that cannot be read. A count of 0 is allowed.
int32_t FILE_Read(FileHandle* h, void* buffer, int32_t count) {
  if (!Usable(h) || !h->open || !buffer || count < 0) return -2;
  switch (h->volume) {
    case VOL_FONT_FLASH:
    case VOL_AUDIO_FLASH:
    case VOL_MEMORY_CARD: {
      int32_t n = BFILE_Read(&h->pcFile, buffer, count);
      return n < 0 ? -1 : n;
    }
    case VOL_RAMDISK: return FLASH_ReadFile(&h->flashFile, buffer, count);
    case VOL_SERIAL1: {
      int32_t n = SER_ReadRxRing(1, static_cast<uint8_t*>(buffer), count);
      return n < 0 ? -1 : n;
    }
    default: return -1;
  }
}

int32_t FILE_Write(FileHandle* h, const void* buffer, int32_t count) {
  if (!Usable(h) || !h->open || !buffer || count < 0) return -2;
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  switch (h->volume) {
    case VOL_DATA_FLASH: return WriteDataFlash(h, bytes, count);
    case VOL_RAMDISK: return WriteRamdisk(h, bytes, count);
    case VOL_FONT_FLASH:
    case VOL_AUDIO_FLASH:
    // PC files and the serial port report the whole count or an error, never a partial count.
    case VOL_MEMORY_CARD: return BFILE_Write(&h->pcFile, bytes, count) ? count : -3;
    case VOL_SERIAL1: return SER_SendBytes(1, bytes, count) ? count : -1;
    default: return -1;
  }
}

int32_t FILE_Seek(FileHandle* h, int32_t offset, int origin) {
  if (!Usable(h) || !h->open) return -2;
  switch (h->volume) {
    case VOL_FONT_FLASH:
    case VOL_AUDIO_FLASH:
    case VOL_MEMORY_CARD: return BFILE_Seek(&h->pcFile, offset, origin);
    case VOL_RAMDISK: {
      FlashFile* f = &h->flashFile;
      if (origin == 0) FLASH_Seek(f, offset);
      else if (origin == 1 && offset != 0) FLASH_Seek(f, FLASH_Tell(f) + offset);
      else if (origin == 2) FLASH_Seek(f, FLASH_GetSize(f) + offset);
      return FLASH_Tell(f);
    }
    default: return -1;
  }
}

int32_t FILE_GetLength(FileHandle* h) {
  if (!Usable(h) || !h->open) return -11;
  // The RAM-disk size is asked afresh because writes change it; other volumes return the length
  // stored at the open or create.
  if (h->volume == VOL_RAMDISK) h->length = FLASH_GetSize(&h->flashFile);
  return h->length;
}

int32_t FILE_SetTime(FileHandle* h, const FileDateTime* t) {
  if (!Usable(h) || !t) return -1;
  // The time can be set only while the RAM-disk file is open, so it has to come before the close.
  if (h->volume != VOL_RAMDISK || !h->open) return -1;
  FLASH_SetTime(&h->flashFile, FLASH_FatDate(t->year, t->month, t->day), FLASH_FatTime(t->hour, t->minute, t->second));
  return 0;
}

void FILE_Close(FileHandle* h) {
  if (!Usable(h)) return;
  if (h->volume == VOL_DATA_FLASH) {
    // The import must be complete before the PDO parameters and the display geometry are taken
    // from it.
    ApplFile_FinishImport();
    ApplyImportedApplication();
    FILE_ClosedDuringTransfer = 1;
  }
  if (h->volume == VOL_RAMDISK && h->open) FLASH_CloseFile(&h->flashFile);
  BFILE_Close(&h->pcFile);
  h->open = 0;
}

int32_t FILE_Discard(FileHandle* h) {
  if (!Usable(h) || h->volume != VOL_RAMDISK) return -1;
  // Cleared so that a later FILE_Close does not close the removed file again. The flag is not
  // required on entry, since a failed write has already cleared it.
  h->open = 0;
  return FLASH_DiscardFile(&h->flashFile) ? 0 : FILE_LastFlashError();
}

int FILE_IsSerialDevice(const FileHandle* h) {
  return h && (h->volume == VOL_SERIAL1 || h->volume == VOL_SERIAL2) ? 1 : 0;
}

int32_t FILE_FindFirst(FileHandle* h, const char* pattern) {
  if (!Usable(h)) return -1;
  BFILE_Close(&h->pcFile);
  // No pattern becomes "*.*", which starts with "*" and so asks for the volume list.
  StrCopyBounded(h->pattern, pattern && pattern[0] ? pattern : "*.*", kNameMax + 1);
  h->listingState = 0;
  int32_t flags = 0;
  int32_t volume = FILE_ClassifyPath(h->pattern, &flags);
  h->listingState = flags & (VOL_STORAGE | 1);
  // A pattern that names no volume keeps the handle's present one, which is VOL_FONT_FLASH after
  // FILE_InitHandle.
  if (volume >= 0) h->volume = volume;
  if (h->listingState & 1) return 0;  // the volume list
  // The volume's own listing starts here too, so that its entries follow "..".
  int32_t result = -1;
  switch (h->volume) {
    case VOL_RAMDISK:
      h->flashCursor = nullptr;
      if (FLASH_GetDriveInfo(FLASH_RAMDISK, &h->driveInfo)) result = 0;
      break;
    case VOL_MEMORY_CARD:
    case VOL_FONT_FLASH:
    case VOL_AUDIO_FLASH: {
      if (h->volume == VOL_MEMORY_CARD && !APPL_CardState) return -18;
      FILE_FindClose(h);
      char pc[255];
      if (FILE_VolumeToPcPath(h->pattern, h->volume, pc, sizeof pc) && DIR_FindFirst(&h->pcSearch, pc, 1)) {
        h->listing = 1;
        result = 0;
      }
      break;
    }
    case VOL_SERIAL1:
    case VOL_SERIAL2: return -6;
    default: break;
  }
  // While ".." is still to come the listing counts as started even if the volume's own search
  // found nothing; an empty folder then lists ".." and ends.
  return h->listingState ? 0 : result;
}

int32_t FILE_FindNext(FileHandle* h, DirEntry* entry) {
  if (!Usable(h) || !entry) return -1;
  std::memset(entry, 0, sizeof *entry);
  RTC_GetTime(1);
  // The clock time is the default for entries that have none of their own: "..", the volumes and
  // unstamped RAM-disk files.
  DirEntry_SetTime(entry, RTC_Now.year, RTC_Now.month, RTC_Now.day, RTC_Now.hour, RTC_Now.minute, RTC_Now.second);
  entry->volume = h->volume;
  if (h->listingState & VOL_STORAGE) {
    h->listingState &= ~VOL_STORAGE;
    StrCopyBounded(entry->name, "..", sizeof entry->name);
    entry->attributes = 0x10;
    return 0;
  }
  // The low four bits hold the table index plus 1. They start at 1 for data_flash and reach 8
  // after serial2; index 7 then gives no entry, and as the state stays at 8, later calls return -1
  // too.
  if (int n = h->listingState & 15) {
    const VolumeEntry* v = FILE_VolumeByIndex(n - 1);
    if (!v) return -1;
    h->listingState = (h->listingState & ~15) | ((n + 1) & 15);
    StrCopyBounded(entry->name, v->name, sizeof entry->name);
    // 0x10 is the FAT directory attribute, so storage volumes look like folders; devices get 0x40.
    entry->attributes = (v->flags & VOL_DEVICE) ? 0x40 : 0x10;
    return 0;
  }
  switch (h->volume) {
    case VOL_RAMDISK: {
      const char* namePattern = PathFileName(h->pattern);
      const VolumeEntry* v = MatchVolume(h->pattern);
      // With only the volume in the pattern, its name would otherwise be searched for as a file.
      if (v && CompareNoCase(SkipRoot(h->pattern), v->name) == 0) namePattern = "*.*";  // the bare volume
      FlashEntry e = FLASH_FindEntry(FLASH_RAMDISK, namePattern, nullptr, h->flashCursor);
      if (!e) return -1;
      h->flashCursor = e;
      FillFromFlashEntry(FLASH_ReadEntry(e), entry);
      return 0;
    }
    case VOL_FONT_FLASH:
    case VOL_AUDIO_FLASH:
    case VOL_MEMORY_CARD: return NextPcEntry(h, entry);
    case VOL_SERIAL1:
    case VOL_SERIAL2: return -6;
    default: return -1;
  }
}

void FILE_FindClose(FileHandle* h) {
  if (!Usable(h)) return;
  // Closes the handle's PC file as well as its search, so a file being read through the same
  // handle cannot be used after this.
  BFILE_Close(&h->pcFile);
  DIR_FindClose(&h->pcSearch);
  h->listing = 0;
}

int32_t FILE_GetFreeSpace(FileHandle* h, int32_t out[3]) {
  if (!Usable(h) || !out) return -1;
  out[0] = out[1] = out[2] = 0;
  switch (h->volume) {
    case VOL_RAMDISK: {
      int32_t used = 0;
      out[2] = FLASH_GetFreeSpace(FLASH_RAMDISK, &used);
      out[1] = used;
      return out[2] >= 0 ? 0 : -1;
    }
    case VOL_FONT_FLASH:
    case VOL_AUDIO_FLASH:
    case VOL_MEMORY_CARD:
    case VOL_SERIAL1:
    case VOL_SERIAL2: return -6;
    default: return -1;
  }
}

int FILE_FormatRamdisk() { return FLASH_FormatDrive(FLASH_RAMDISK, "ramdisk", 3, FLASH_RAMDISK_SECTORS - 1, 0); }
int FILE_FormatFontsDrive() { return FLASH_FormatDrive(0, "fonts", 2, 15, 0); }

int32_t FILE_FormatVolume(const char* path, int32_t volume) {
  if (!path) return -1;
  const char* name = PathFileName(path);
  int32_t result = -1;
  // -6 replaces the general -1 when the caller gives no volume and the path has no folder part; it
  // is returned if the name does not decide a volume either.
  if (name == path && volume == -1) result = -6;
  if (volume == -1) volume = FILE_ClassifyPath(path, nullptr);
  // Exactly "*.*" formats the volume; any other name deletes a single entry, with -11 when none
  // matches and -3 when the deletion fails.
  const bool format = std::strcmp(name, "*.*") == 0;
  switch (volume) {
    case VOL_FONT_FLASH:
    case VOL_AUDIO_FLASH:
    case VOL_RAMDISK:
      if (format) {
        if (volume == VOL_FONT_FLASH) {
          ShowNow("Formatting FLASH", true);
          const bool ok = FILE_FormatFontsDrive() != 0;
          ShowNow(ok ? "Formatting done" : "Formatting failed", true);
          return ok ? 0 : -14;
        }
        if (volume == VOL_RAMDISK) return FILE_FormatRamdisk() ? 0 : result;
        return result;
      } else {
        FlashEntry e = FLASH_FindEntry(FILE_FlashDriveOfVolume(volume), name, nullptr, nullptr);
        if (!e) return -11;
        return FLASH_DeleteEntry(FILE_FlashDriveOfVolume(volume), e) ? 0 : -3;
      }
    case VOL_MEMORY_CARD: {
      char pc[255];
      if (!APPL_CardState) return -18;
      return FILE_VolumeToPcPath(path, volume, pc, sizeof pc) && BFILE_Delete(pc) ? 0 : -3;
    }
    case VOL_SERIAL1:
    case VOL_SERIAL2: return -6;
    default: return result;
  }
}

// The meaning of count and pointer depends on the operation: for a create they are the expected
// size and the path, for read and write the byte count and the buffer. Unknown operations return
// 0.
int32_t FILE_TransferCallback(FileHandle* h, int32_t operation, int32_t count, void* pointer, int32_t) {
  switch (operation) {
    case 1: return FILE_Create(h, static_cast<const char*>(pointer), count);
    case 2: return FILE_Write(h, pointer, count);
    case 3: return FILE_SetTime(h, static_cast<const FileDateTime*>(pointer));
    case 4: FILE_Close(h); return 0;
    case 5: return FILE_Open(h, static_cast<const char*>(pointer), 0);
    case 6: return FILE_Read(h, pointer, count);
    case 7: return FILE_FindFirst(h, static_cast<const char*>(pointer));
    case 8: return FILE_FindNext(h, static_cast<DirEntry*>(pointer));
    case 9: return FILE_GetFreeSpace(h, static_cast<int32_t*>(pointer));
    // The volume comes from the handle, as the last open, create or listing left it, and outranks
    // one named in the path.
    case 10: return h ? FILE_FormatVolume(static_cast<const char*>(pointer), h->volume) : -1;
    case 11:
      if (h && h->magic == FILE_HANDLE_MAGIC) {
        // Ends only the search; unlike FILE_FindClose it leaves the PC file open.
        DIR_FindClose(&h->pcSearch);
        h->listing = 0;
      }
      return 0;
    default: return 0;
  }
}

int32_t FILE_TransferOperation(void* handle, int32_t operation, int32_t count, void* pointer) {
  return FILE_TransferCallback(static_cast<FileHandle*>(handle), operation, count, pointer, 0);
}

void FILE_ServeCvUdpLink(CvUdpContext* link) {
  // Static storage starts zeroed, so the first FILE_InitHandle finds no magic value and closes
  // nothing. Calls for several links would share this one handle, and each call ends what the
  // handle was doing before.
  static FileHandle linkFile;
  FILE_InitHandle(&linkFile);
  CvUDP_SetFileCallback(link, FILE_TransferOperation, &linkFile);
}
