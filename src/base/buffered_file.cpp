/*
 * Puts one buffer in front of a file descriptor and adds a wildcard directory search and small
 * text scanners. The logical position of a file is buffer_pos + index, fill counts the valid bytes
 * and file_pos tracks where the descriptor stands. Writes only mark the buffer dirty; a full
 * buffer, a refill, a seek out of the buffer, a size query or the close brings the bytes to the
 * file. A failed write is remembered until BFILE_Close, whose result therefore tells whether data
 * was lost. In a search, DIR_FindFirst must come before DIR_FindNext.
 */
#include "base/buffered_file.h"

#include <cerrno>

#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/common_text.h"

namespace {

// BFILE_O_CREAT is not mapped here; BFILE_Open adds O_CREAT itself after an ENOENT. With no access
// flag the file is read-only, and BFILE_O_RDWR wins over BFILE_O_WRONLY.
int MapOpenFlags(int32_t flags) {
  int f = O_RDONLY;
  if (flags & BFILE_O_RDWR) f = O_RDWR;
  else if (flags & BFILE_O_WRONLY) f = O_WRONLY;
  if (flags & BFILE_O_APPEND) f |= O_APPEND;
  if (flags & BFILE_O_TRUNC) f |= O_TRUNC;
  return f | O_CLOEXEC;
}

// Opening a record that still holds an open file loses that handle, as nothing is closed here. The
// handle becomes -1 because 0 is a valid descriptor.
void ZeroRecord(BufferedFile* file) {
  std::memset(file, 0, sizeof *file);
  file->handle = -1;
}

// Writes every byte; 0 and errno kept on failure.
int WriteAll(BufferedFile* file, const uint8_t* bytes, uint32_t count) {
  const int err = FD_WriteAll(file->handle, bytes, count);
  if (err == 0) return 1;
  file->last_error = err > 0 ? uint32_t(err) : uint32_t(EIO);
  file->write_failed = 1;
  return 0;
}

// Reads up to count bytes at the file position; -1 on error.
int32_t ReadSome(BufferedFile* file, uint8_t* destination, uint32_t count) {
  uint32_t got = 0;
  while (got < count) {
    ssize_t n = ::read(file->handle, destination + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return got > 0 ? int32_t(got) : -1;
    }
    if (n == 0) break;
    got += uint32_t(n);
  }
  return int32_t(got);
}

// Empties the buffer at the logical position (buffer position + index); the file
// is positioned there.
void EmptyBufferAtCursor(BufferedFile* file) {
  uint32_t pos = file->buffer_pos + file->index;
  if (pos != file->file_pos) ::lseek(file->handle, off_t(pos), SEEK_SET);
  file->buffer_pos = file->file_pos = pos;
  file->index = file->fill = 0;
}

// Refills an exhausted buffer; dirty bytes are written first. Bytes read.
int32_t Refill(BufferedFile* file) {
  if (file->dirty && !BFILE_Flush(file)) return 0;
  EmptyBufferAtCursor(file);
  int32_t n = ReadSome(file, file->buffer, BFILE_BUFFER_SIZE);
  if (n <= 0) return 0;
  file->fill = uint32_t(n);
  file->file_pos += uint32_t(n);
  return n;
}

// Takes over an opened handle, or keeps the error of a failed open.
int AdoptHandle(BufferedFile* file, int handle, const char* path) {
  if (handle < 0) {
    file->last_error = uint32_t(errno);
    return 0;
  }
  file->handle = handle;
  file->open = 1;
  StrCopyBounded(file->path, path, sizeof file->path);
  return 1;
}

}  // namespace

int BFILE_Open(BufferedFile* file, const char* path, int32_t flags) {
  ZeroRecord(file);
  if (!path) return 0;
  // Only a regular file, and the open never waits on a FIFO or a device.
  int h = OpenRegularFile(path, MapOpenFlags(flags));
  if (h < 0 && errno == ENOENT && (flags & BFILE_O_CREAT)) h = OpenRegularFile(path, MapOpenFlags(flags) | O_CREAT, 0644);
  if (!AdoptHandle(file, h, path)) return 0;
  if (flags & BFILE_O_APPEND) {
    off_t end = ::lseek(h, 0, SEEK_END);
    file->buffer_pos = file->file_pos = end > 0 ? uint32_t(end) : 0;
  }
  return 1;
}

int BFILE_Create(BufferedFile* file, const char* path, int32_t mode) {
  ZeroRecord(file);
  if (!path) return 0;
  mode_t perm = (mode & BFILE_CREATE_SHARED) ? 0644 : ((mode & 0x01) ? 0444 : 0644);
  // The bytes go to a temporary file; path gets the new content only when BFILE_Close commits it.
  if (mode & BFILE_CREATE_REPLACE) {
    if (!AtomicFile_Begin(&file->replace, path, perm)) {
      errno = file->replace.error;
      return AdoptHandle(file, -1, path);
    }
    return AdoptHandle(file, file->replace.fd, path);
  }
  return AdoptHandle(file, OpenRegularFile(path, O_RDWR | O_CREAT | O_TRUNC, perm), path);
}

// Writes the buffer from its start up to fill, so bytes read into it earlier are written back
// along with the changed ones. After success the buffer is empty, even if nothing was dirty, and
// read-ahead has to be read again.
int BFILE_Flush(BufferedFile* file) {
  int ok = 1;
  if (file->dirty && file->open && file->fill > 0) {
    // The buffer's bytes belong at the buffer's position, wherever the file stands.
    if (file->file_pos != file->buffer_pos) ::lseek(file->handle, off_t(file->buffer_pos), SEEK_SET);
    ok = WriteAll(file, file->buffer, file->fill);
    if (ok) file->file_pos = file->buffer_pos + file->fill;
    else ::lseek(file->handle, off_t(file->file_pos), SEEK_SET);
  }
  // Cleared on failure too: the bytes are not tried again, and write_failed keeps the loss known
  // until the close.
  file->dirty = 0;
  if (ok && file->open) EmptyBufferAtCursor(file);
  return ok;
}

int32_t BFILE_Read(BufferedFile* file, void* destination, int32_t count) {
  if (!file->open || !destination || count <= 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(destination);
  int32_t copied = 0;
  if (count > BFILE_BUFFER_SIZE) {
    // Serve what the buffer holds, then read the rest directly.
    uint32_t avail = file->fill - file->index;
    if (avail > uint32_t(count)) avail = uint32_t(count);
    std::memcpy(out, file->buffer + file->index, avail);
    file->index += avail;
    copied = int32_t(avail);
    if (!BFILE_Flush(file)) return copied;
    EmptyBufferAtCursor(file);
    int32_t n = ReadSome(file, out + copied, uint32_t(count - copied));
    if (n <= 0) return n < 0 ? 0 : copied;
    file->file_pos += uint32_t(n);
    file->buffer_pos = file->file_pos;
    return copied + n;
  }
  while (copied < count) {
    if (file->index >= file->fill && Refill(file) <= 0) break;
    uint32_t avail = file->fill - file->index;
    if (avail > uint32_t(count - copied)) avail = uint32_t(count - copied);
    std::memcpy(out + copied, file->buffer + file->index, avail);
    file->index += avail;
    copied += int32_t(avail);
  }
  return copied;
}

// Returns the length, 0 for an empty line and -1 at the end of the file or on bad arguments; text
// needs maximum + 1 bytes. A longer line is split: with maximum 4, "abcdef" comes back as "abcd"
// and then "ef".
int32_t BFILE_ReadLine(BufferedFile* file, char* text, int32_t maximum) {
  if (!text) return -1;
  text[0] = 0;
  if (!file->open || maximum < 0) return -1;
  int32_t held = 0;
  bool any = false;
  while (held < maximum) {
    if (file->index >= file->fill && Refill(file) <= 0) {
      text[held] = 0;
      return any ? held : -1;
    }
    uint8_t c = file->buffer[file->index++];
    uint8_t previous = file->last_char;
    file->last_char = c;
    any = true;
    // Tab and codes above 13 are text; zero, LF, CR and the other codes up to 13 end the line.
    if (c > 13 || c == '\t') {
      text[held++] = char(c);
      continue;
    }
    // The CR may have been the last byte of the previous buffer, so its LF turns up only here and
    // must not make an empty line.
    if (c == '\n' && previous == '\r') continue;
    text[held] = 0;
    if (file->index < file->fill) {
      uint8_t next = file->buffer[file->index];
      if (next < 13 && next != '\t' && next != c) {
        file->index++;
        file->last_char = next;
      }
    }
    return held;
  }
  text[held] = 0;
  return held;
}

// A result of 1 means the bytes were buffered, not that they are in the file; an error may appear
// only at a later flush or at BFILE_Close.
int BFILE_Write(BufferedFile* file, const void* bytes, int32_t count) {
  if (!bytes || count <= 0) return file->open;
  if (!file->open) return 0;
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  int ok = 1;
  for (int32_t done = 0; done < count;) {
    if (file->index >= BFILE_BUFFER_SIZE) {
      if (file->fill < file->index) file->fill = file->index;
      file->dirty = 1;
      if (!BFILE_Flush(file)) ok = 0;
      file->index = file->fill = 0;
    }
    uint32_t room = BFILE_BUFFER_SIZE - file->index;
    if (room > uint32_t(count - done)) room = uint32_t(count - done);
    std::memcpy(file->buffer + file->index, in + done, room);
    file->index += room;
    done += int32_t(room);
  }
  file->dirty = 1;
  if (file->fill < file->index) file->fill = file->index;
  return file->open & ok;
}

int32_t BFILE_Seek(BufferedFile* file, int32_t offset, int origin) {
  if (!file->open) return -1;
  int64_t current = int64_t(file->buffer_pos) + file->index;
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1:
      if (offset == 0) return int32_t(current);
      target = current + offset;
      break;
    case 2: {
      // Buffered bytes may lie behind the file's present end, so they must be written before
      // SEEK_END is worked out.
      if (file->dirty && !BFILE_Flush(file)) return -1;
      off_t pos = ::lseek(file->handle, off_t(offset), SEEK_END);
      if (pos < 0) {
        ::lseek(file->handle, off_t(file->file_pos), SEEK_SET);
        return -1;
      }
      file->buffer_pos = file->file_pos = uint32_t(pos);
      file->index = file->fill = 0;
      return int32_t(pos);
    }
    default: return -1;
  }
  // Inside the buffer only index moves and nothing is flushed: with buffer_pos 4096 and fill 1000,
  // target 4100 gives index 4. Target 5096 is just outside and goes to the file.
  if (target >= int64_t(file->buffer_pos) && target < int64_t(file->buffer_pos) + file->fill) {
    file->index = uint32_t(target - file->buffer_pos);
    return int32_t(target);
  }
  if (file->dirty) BFILE_Flush(file);
  off_t pos = target < 0 ? off_t(-1) : ::lseek(file->handle, off_t(target), SEEK_SET);
  uint32_t now = pos < 0 ? uint32_t(target < 0 ? 0 : target) : uint32_t(pos);
  if (pos < 0) ::lseek(file->handle, off_t(now), SEEK_SET);
  file->buffer_pos = file->file_pos = now;
  file->index = file->fill = 0;
  return pos < 0 ? -1 : int32_t(pos);
}

int32_t BFILE_GetSize(BufferedFile* file) {
  if (!file->open) return 0;
  if (file->dirty) BFILE_Flush(file);
  struct stat st;
  if (::fstat(file->handle, &st) != 0) return 0;
  return int32_t(st.st_size);
}

int BFILE_GetTime(BufferedFile* file, uint16_t* date, uint16_t* time) {
  if (!file->open) return 0;
  struct stat st;
  if (::fstat(file->handle, &st) != 0) return 0;
  struct tm t;
  localtime_r(&st.st_mtime, &t);
  // Packed DOS format, years from 1980: 15 March 2024 is 44 << 9 | 3 << 5 | 15 = 22639. The time
  // counts in steps of two seconds, so 14:30:20 is 29642.
  if (date) *date = uint16_t(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  if (time) *time = uint16_t((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
  return 1;
}

int BFILE_Close(BufferedFile* file) {
  if (file->open && file->dirty) BFILE_Flush(file);
  // Read after the flush above, which may itself set write_failed; after a failed write a
  // replacement is abandoned instead of committed.
  int ok = file->write_failed ? 0 : 1;
  if (file->replace.temp[0]) {
    // The temporary file owns the handle.
    if (ok) ok = AtomicFile_Commit(&file->replace);
    else AtomicFile_Abandon(&file->replace);
    if (!ok && file->replace.error) file->last_error = uint32_t(file->replace.error);
  } else if (file->handle >= 0) {
    ::close(file->handle);
  }
  file->handle = -1;
  file->open = 0;
  file->dirty = 0;
  file->write_failed = 0;
  return ok;
}

void BFILE_Discard(BufferedFile* file) {
  // Clearing dirty first keeps BFILE_Close from writing the buffer. In a file opened without
  // replacement, bytes flushed earlier stay.
  file->dirty = 0;
  if (file->replace.temp[0]) {
    AtomicFile_Abandon(&file->replace);
    file->handle = -1;
  }
  BFILE_Close(file);
}

int BFILE_Delete(const char* path) { return path && ::unlink(path) == 0 ? 1 : 0; }

// ---- directory search ----

int DIR_WildcardMatch(const char* name, const char* pattern) {
  // Matches names without a dot too, such as "Makefile".
  if (std::strcmp(pattern, "*.*") == 0) return 1;
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern && ToLowerAscii(uint8_t(*pattern)) == ToLowerAscii(uint8_t(*name)))) {
      pattern++;
      name++;
    } else if (star) {
      // On a mismatch the last star takes one more character and the rest is tried again: "*b" on
      // "a1b2b" fails at the first b because the name goes on, and succeeds at the last.
      pattern = star + 1;
      name = ++resume;
    } else {
      return 0;
    }
  }
  while (*pattern == '*') pattern++;
  return *pattern == 0;
}

namespace {

int FillEntry(DirSearch* search, const char* entryName) {
  char full[1024];
  int n = StrLenBounded(search->folder, 511);
  StrCopyBounded(full, search->folder, sizeof full);
  if (n < int(sizeof full) - 1) {
    full[n] = '/';
    StrCopyBounded(full + n + 1, entryName, int(sizeof full) - n - 1);
  }
  struct stat st;
  // An entry that lstat cannot read is still returned, with size 0, a 1970 date and the read-only
  // bit. lstat looks at a symbolic link itself, so a link gets no type bit.
  if (::lstat(full, &st) != 0) std::memset(&st, 0, sizeof st);
  StrCopyBounded(search->name, entryName, sizeof search->name);
  int32_t attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= DIR_ATTR_DIRECTORY;
  else if (S_ISREG(st.st_mode)) attr |= DIR_ATTR_ARCHIVE;
  else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) attr |= DIR_ATTR_DEVICE;
  if (!(st.st_mode & S_IWUSR)) attr |= DIR_ATTR_READONLY;
  if (entryName[0] == '.') attr |= DIR_ATTR_HIDDEN;
  search->attributes = attr;
  struct tm t;
  // UTC here, whereas BFILE_GetTime gives local time.
  gmtime_r(&st.st_mtime, &t);
  search->year = t.tm_year + 1900;
  search->month = t.tm_mon + 1;
  search->day = t.tm_mday;
  search->hour = t.tm_hour;
  search->minute = t.tm_min;
  search->second = t.tm_sec;
  search->size = int32_t(uint32_t(st.st_size));
  search->entries_returned++;
  return 1;
}

// Next directory entry that matches; null at the end.
const char* NextMatch(DirSearch* search) {
  while (struct dirent* e = ::readdir(search->find_handle)) {
    if (DIR_WildcardMatch(e->d_name, search->name_pattern)) return e->d_name;
  }
  return nullptr;
}

}  // namespace

// Finds the first match but fills in only its name; its attributes, date and size come with the
// first DIR_FindNext, which returns this same entry.
int DIR_FindFirst(DirSearch* search, const char* pattern, int32_t flags) {
  std::memset(search, 0, sizeof *search);
  search->find_handle = nullptr;
  StrCopyBounded(search->pattern, pattern && *pattern ? pattern : "*.*", sizeof search->pattern);
  search->flags = flags;
  // Backslashes are turned first so that the split finds the folder: "logs\*.txt" gives folder
  // "logs" and pattern "*.txt".
  for (char* p = search->pattern; *p; p++)
    if (*p == '\\') *p = '/';
  char* slash = std::strrchr(search->pattern, '/');
  if (slash) {
    int len = int(slash - search->pattern);
    if (len == 0) StrCopyBounded(search->folder, "/", sizeof search->folder);
    else {
      StrCopyBounded(search->folder, search->pattern, len + 1 < int(sizeof search->folder) ? len + 1 : int(sizeof search->folder));
    }
    // Points into search->pattern, so a copied record would still refer to the original one.
    search->name_pattern = slash + 1;
  } else {
    StrCopyBounded(search->folder, ".", sizeof search->folder);
    search->name_pattern = search->pattern;
  }
  if (!*search->name_pattern) search->name_pattern = "*.*";
  search->find_handle = ::opendir(search->folder);
  if (!search->find_handle) return 0;
  const char* first = NextMatch(search);
  if (!first) {
    DIR_FindClose(search);
    return 0;
  }
  StrCopyBounded(search->name, first, sizeof search->name);
  search->pending = 1;
  return 1;
}

int DIR_FindNext(DirSearch* search) {
  if (!search->find_handle) return 0;
  if (search->pending) {
    search->pending = 0;
    char first[256];
    // FillEntry writes search->name, so its argument must not be that same buffer.
    StrCopyBounded(first, search->name, sizeof first);
    return FillEntry(search, first);
  }
  const char* next = NextMatch(search);
  if (!next) {
    // The end closes the search by itself; a caller that stops earlier has to call DIR_FindClose.
    DIR_FindClose(search);
    return 0;
  }
  return FillEntry(search, next);
}

void DIR_FindClose(DirSearch* search) {
  if (search->find_handle) ::closedir(search->find_handle);
  search->find_handle = nullptr;
}

// ---- small scanners ----

namespace {
void SkipBlanksTabs(const char** cursor) {
  while (**cursor == ' ' || **cursor == '\t') (*cursor)++;
}
}  // namespace

// On failure the cursor stays before the blanks. Zero is refused, so the cursor cannot step over
// the end of the text.
int SkipSpacesAndExpect(const char** cursor, char character) {
  const char* p = *cursor;
  SkipBlanksTabs(&p);
  if (*p != character || character == 0) return 0;
  *cursor = p + 1;
  return 1;
}

int SkipSpacesAndMatch(const char** cursor, const char* text) {
  const char* p = *cursor;
  SkipBlanksTabs(&p);
  size_t n = std::strlen(text);
  if (std::strncmp(p, text, n) != 0) return 0;
  *cursor = p + n;
  return 1;
}

// The cursor moves past blanks, sign and a 0x prefix even if no digit follows and defaultValue is
// returned. The prefix sets the radix to 16 and does not count towards maxDigits, so "-0x1F" with
// maxDigits 2 gives -31; "1234" in decimal gives 12 and leaves the cursor at "34".
int32_t ParseIntegerAt(const char** cursor, int maxDigits, int radix, int32_t defaultValue) {
  const char* p = *cursor;
  SkipBlanksTabs(&p);
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  if (p[0] == '0' && p[1] == 'x') {
    radix = 16;
    p += 2;
  }
  uint32_t value = 0;
  int digits = 0;
  while (digits < maxDigits) {
    const int d = HexDigitValue(uint8_t(*p));
    if (d < 0 || (d > 9 && radix != 16)) break;
    value = value * (radix == 16 ? 16u : 10u) + uint32_t(d);
    digits++;
    p++;
  }
  *cursor = p;
  if (digits == 0) return defaultValue;
  return negative ? int32_t(0u - value) : int32_t(value);
}
