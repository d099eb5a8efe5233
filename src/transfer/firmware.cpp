// Firmware images: the ".bi2" and Intel HEX readers, the software
// identification record and the firmware frames.
#include "transfer/firmware.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/buffered_file.h"
#include "base/common_bytes.h"
#include "base/common_text.h"
#include "base/msg_log.h"

FirmwareSwId Firmware_SwId;
char LastFirmwareFileName[256] = "*.bi2";

namespace {

// One address window of a firmware image. An entry is 0..255 for a loaded byte and -1 for an
// address not written, which is why it is wider than a byte. lowest above highest means that
// nothing is loaded.
struct Image {
  int16_t* entries = nullptr;
  uint32_t base = 0;
  uint32_t size = 0;
  uint32_t lowest = 0xFFFFFFFFu;
  uint32_t highest = 0;
};

Image g_low{nullptr, 0, FW_LOW_SIZE};
Image g_high{nullptr, FW_HIGH_BASE, FW_HIGH_SIZE};
uint32_t g_current = 0;
char g_error[81];
const char* g_fileName = "";

void FillEmpty(Image& image) {
  for (uint32_t i = 0; i < image.size; ++i) image.entries[i] = -1;
  image.lowest = 0xFFFFFFFFu;
  image.highest = 0;
}

bool Allocate(Image& image) {
  if (image.entries) return true;
  image.entries = new (std::nothrow) int16_t[image.size];
  if (!image.entries) return false;
  FillEmpty(image);
  return true;
}

// Only the first error text is kept.
void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Error(const char* format, ...) {
  if (g_error[0]) return;
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(g_error, sizeof g_error, format, ap);
  va_end(ap);
}

uint8_t Sum(const uint8_t* bytes, int32_t n) {
  uint8_t s = 0;
  for (int32_t i = 0; i < n; ++i) s = uint8_t(s + bytes[i]);
  return s;
}

int16_t Entry(const Image& image, uint32_t address) { return image.entries[address - image.base]; }

// ---- ".bi2" ----

int32_t ReadSegmentedBinary(const char* path, bool& failed) {
  // Opened (and zeroed) by each call; static only to keep its buffer off the stack.
  static BufferedFile file;
  if (!BFILE_Open(&file, path, BFILE_O_RDONLY)) {
    LogOpenError(path, int(file.last_error));
    failed = true;
    return 0;
  }
  int32_t put = 0;
  uint8_t sum = 0;
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static uint8_t chunk[1024];
  // Each segment has a 20-byte header: "SBF2", the type, the length at 8 and the address at 12.
  // The length includes the header, so 52 means 32 bytes of contents.
  for (bool end = false; !end;) {
    uint8_t header[20];
    if (BFILE_Read(&file, header, 20) < 20) break;
    sum = uint8_t(sum + Sum(header, 20));
    const uint32_t length = GetLE32(header + 8);
    // A length under 20 would wrap around in length - 20 below.
    if (length < 20 || std::memcmp(header, "SBF2", 4) != 0) {
      Error("Illegal file structure in %s .", g_fileName);
      failed = true;
      break;
    }
    const bool data = std::memcmp(header + 4, "DATA", 4) == 0;
    end = std::memcmp(header + 4, " EOF", 4) == 0;
    uint32_t address = GetLE32(header + 12);
    for (uint32_t left = length - 20; left > 0;) {
      const int32_t want = left > sizeof chunk ? int32_t(sizeof chunk) : int32_t(left);
      const int32_t got = BFILE_Read(&file, chunk, want);
      if (got <= 0) {
        end = true;
        break;
      }
      sum = uint8_t(sum + Sum(chunk, got));
      left -= uint32_t(got);
      // Other segment types are read too, because their bytes belong to the file's checksum.
      if (!data) continue;
      for (int32_t i = 0; i < got; ++i, ++address) {
        if (Firmware_PutByte(address, chunk[i])) {
          ++put;
        } else {
          Error("Insufficient buffers for address 0x%08lX", static_cast<unsigned long>(address));
          failed = true;
        }
      }
    }
  }
  BFILE_Close(&file);
  // The bytes read, headers included, must add up to 0 modulo 256.
  if (sum != 0) {
    Error("CHECKSUM ERROR in %s !!", g_fileName);
    failed = true;
  }
  return put;
}

// ---- Intel HEX ----

struct HexReader {
  BufferedFile file;
  int32_t open = 0;
  int32_t end = 0;
  // 1 after a type 2 record: data addresses then wrap within the 64 KiB above base.
  int32_t segmentMode = 0;
  uint32_t base = 0;
  uint32_t minimum = 0, maximum = 0;
  uint32_t offset = 0;
  int32_t line = 0;
  char error[81] = "";
};
// There is one reader, so its only handle is 0, and Hex_Open ends whatever file it had open, also
// when ReadHex calls it.
HexReader g_hex;

void HexError(bool replace, const char* format, ...) __attribute__((format(printf, 2, 3)));
void HexError(bool replace, const char* format, ...) {
  if (g_hex.error[0] && !replace) return;
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(g_hex.error, sizeof g_hex.error, format, ap);
  va_end(ap);
}


// Eight hex digits and a colon: a dump line that the reader passes over.
bool IsDumpLine(const char* line) {
  // The loop stops at the first character that is no digit, the terminator included, so a short
  // line is not read past its end.
  for (int i = 0; i < 8; ++i)
    if (HexDigitValue(line[i]) < 0) return false;
  return line[8] == ':';
}

// A record, ";EOF", an empty line or a dump line.
bool IsHexFileLine(const char* line) { return !line[0] || line[0] == ':' || line[0] == ';' || IsDumpLine(line); }

int32_t ReadHex(const char* path, bool& failed) {
  // The empty range 0, 0 turns off the range check of Hex_ParseRecord; Firmware_PutByte judges the
  // addresses instead.
  const int handle = Hex_Open(path, 0, 0, 0);
  if (handle < 0) return -2;
  int32_t put = 0;
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static char line[530];
  static HexRecord record;
  while (!g_hex.end) {
    // 521 characters are the longest record: the colon and 2 * (1 + 2 + 1 + 255 + 1) digits. The
    // buffer must hold the terminator as well.
    const int32_t n = Hex_ReadLine(handle, line, 521);
    if (n < 0) break;
    ++g_hex.line;
    if (!IsHexFileLine(line)) {
      // An S-record file or any other text is not read as Intel HEX.
      Error("Illegal file structure in %s .", g_fileName);
      failed = true;
      break;
    }
    const int status = Hex_ParseRecord(line, &record);
    if (status == 3) break;
    if (status == 0 && g_hex.error[0]) {
      Error("%s", g_hex.error);
      failed = true;
    } else if (status == 4) {
      Error("Illegal LENGTH in %s, line %d !", g_fileName, int(g_hex.line));
      failed = true;
    } else if (status == 1) {
      for (int32_t i = 0; i < record.size; ++i) {
        // In segment mode the offset wraps: with segmentBase 0x10000 and address 0x1FFFF, byte 1
        // goes to 0x10000 and not to 0x20000.
        const uint32_t address = record.wraps ? record.segmentBase + ((record.address - record.segmentBase + uint32_t(i)) & 0xFFFF)
                                              : record.address + uint32_t(i);
        if (Firmware_PutByte(address, record.data[i])) {
          ++put;
        } else {
          Error("Illegal ADDRESS (0x%08lX) in %s, line %d !", static_cast<unsigned long>(address), g_fileName,
                int(g_hex.line));
          failed = true;
        }
      }
    }
  }
  Hex_Close(handle);
  return put;
}


}  // namespace

// Loads a file into emptied images and returns the number of bytes stored, 0 for a null path or
// after an error in the file, -1 without memory and -2 when a HEX file cannot be opened. The
// extension alone picks the reader: .bi2 in upper or lower case is the segmented format,
// everything else is read as HEX.
int32_t Firmware_ReadBi2File(const char* path, char* errorText, int errorSize) {
  g_error[0] = 0;
  if (errorText && errorSize > 0) errorText[0] = 0;
  if (!path) return 0;
  if (!Allocate(g_low)) {
    StrCopyBounded(errorText, "out of memory", errorSize);
    return -1;
  }
  // The old contents go before the file is opened, so a failed read does not keep the previous
  // firmware.
  FillEmpty(g_low);
  if (g_high.entries) FillEmpty(g_high);
  g_current = 0;
  Firmware_SwId = FirmwareSwId{};
  g_fileName = PathFileName(path);
  const char* dot = std::strrchr(g_fileName, '.');
  bool failed = false;
  int32_t put;
  if (dot && strcasecmp(dot, ".bi2") == 0) {
    put = ReadSegmentedBinary(path, failed);
  } else {
    put = ReadHex(path, failed);
    if (put == -2) {
      StrCopyBounded(errorText, "Open-Error", errorSize);
      return -2;
    }
  }
  if (!Firmware_FindSoftwareId(0) && g_high.entries) Firmware_FindSoftwareId(1);
  StrCopyBounded(errorText, g_error, errorSize);
  return failed ? 0 : put;
}

// Returns 0 for an address outside both windows or when memory is lacking. A repeated address
// overwrites the earlier byte, and the readers count it again.
int Firmware_PutByte(uint32_t address, uint8_t byte) {
  Image* image = nullptr;
  if (address < FW_LOW_SIZE) {
    if (!Allocate(g_low)) return 0;
    image = &g_low;
  } else if (address >= FW_HIGH_BASE && address - FW_HIGH_BASE < FW_HIGH_SIZE) {
    if (!Allocate(g_high)) return 0;
    image = &g_high;
  } else {
    return 0;
  }
  image->entries[address - image->base] = byte;
  if (address < image->lowest) image->lowest = address;
  if (address > image->highest) image->highest = address;
  return 1;
}

// Looks for the eight-byte mark between the lowest and highest loaded address and decodes the
// 256-byte record that begins with it into Firmware_SwId. The first match wins; image 0 is the low
// window, any other value the high one.
int Firmware_FindSoftwareId(int image) {
  const Image& im = image == 0 ? g_low : g_high;
  if (!im.entries || im.lowest > im.highest) return 0;
  static const uint8_t kPattern[8] = {0xFE, 0xFE, 0xFE, 0x01, 'S', 'w', 'I', 'd'};
  const uint32_t first = im.lowest - im.base;
  const uint32_t last = im.highest - im.base;
  // Written with additions, so that a span under eight addresses gives no pass instead of wrapping
  // around; a span of exactly eight gives one.
  for (uint32_t at = first; at + 8 <= last + 1; ++at) {
    int k = 0;
    while (k < 8 && im.entries[at + uint32_t(k)] == kPattern[k]) ++k;
    if (k < 8) continue;
    FirmwareSwId& id = Firmware_SwId;
    std::memset(id.bytes, 0, sizeof id.bytes);
    // Near the image's end only what lies inside is copied.
    for (uint32_t i = 0; i < 256 && at + i < im.size; ++i) {
      const int16_t e = im.entries[at + i];
      // A gap inside the record reads as 0.
      id.bytes[i] = e < 0 ? 0 : uint8_t(e);
    }
    // Byte 8 selects the byte order of the fields at 10 to 16: the bytes 12 34 read as 0x1234 when
    // it is nonzero, else as 0x3412.
    const bool big = id.bytes[8] != 0;
    auto field = [&](int offset) {
      const uint8_t* b = id.bytes + offset;
      return int32_t(big ? uint16_t(b[0] << 8 | b[1]) : GetLE16(b));
    };
    id.recordVersion = field(10);
    id.article = field(12);
    id.step = field(14);
    id.stepDate = field(16);
    for (int v = 0; v < 4; ++v) id.version[v] = GetLE16(id.bytes + 156 + 2 * v);
    auto text = [&](char* out, int size, int offset, int length) {
      const int n = length < size - 1 ? length : size - 1;
      std::memcpy(out, id.bytes + offset, size_t(n));
      out[n] = 0;
    };
    text(id.compDate, sizeof id.compDate, 28, 16);
    text(id.profile, sizeof id.profile, 44, 32);
    text(id.title, sizeof id.title, 76, 80);
    id.found = 256;
    return 1;
  }
  return 0;
}

// Builds the next frame: 'H', 'D', the address in four bytes (low byte first), the data count, the
// checksum, then the data. Returns its length, or 0 when nothing is left or capacity is under 9,
// the size of a frame with one data byte. g_current moves on, so repeated calls walk through both
// images.
int32_t Firmware_NextFrame(uint8_t* buffer, int32_t capacity) {
  if (!buffer || capacity < 9) return 0;
  const Image* image = nullptr;
  for (;;) {
    // Past the last low byte, or with an empty low window, the search goes on in the high one.
    // Gaps are skipped, so a frame begins at a loaded byte.
    if (g_current < FW_LOW_SIZE && g_low.entries && g_low.lowest <= g_low.highest && g_current <= g_low.highest) {
      if (g_current < g_low.lowest) g_current = g_low.lowest;
      while (g_current <= g_low.highest && Entry(g_low, g_current) < 0) ++g_current;
      if (g_current <= g_low.highest) {
        image = &g_low;
        break;
      }
    }
    if (g_current < FW_HIGH_BASE) g_current = FW_HIGH_BASE;
    if (!g_high.entries || g_high.lowest > g_high.highest || g_current > g_high.highest) return 0;
    if (g_current < g_high.lowest) g_current = g_high.lowest;
    while (g_current <= g_high.highest && Entry(g_high, g_current) < 0) ++g_current;
    if (g_current > g_high.highest) return 0;
    image = &g_high;
    break;
  }
  buffer[0] = 'H';
  buffer[1] = 'D';
  PutLE32(buffer + 2, g_current);
  int32_t count = 0;
  // A frame ends at 255 bytes, a full buffer, a gap or a 512-byte boundary. With every address
  // loaded and room enough, 0x200 to 0x3FF goes out as 255, 255 and 2 bytes.
  while (count < 255 && 8 + count < capacity && g_current <= image->highest) {
    const int16_t e = Entry(*image, g_current);
    if (e < 0) break;
    buffer[8 + count++] = uint8_t(e);
    const bool boundary = (g_current & 0x1FF) == 0x1FF;
    ++g_current;
    if (boundary) break;
  }
  if (count == 0) return 0;
  buffer[6] = uint8_t(count);
  buffer[7] = 0;
  // Makes the whole frame add up to 0 modulo 256, which needs the checksum place at 0 while
  // summing; a sum of 0x34 gives 0xCC.
  buffer[7] = uint8_t(0x100 - Sum(buffer, 8 + count));
  return 8 + count;
}

int Firmware_Bounds(uint32_t* lowest, uint32_t* highest) {
  const bool low = g_low.entries && g_low.lowest <= g_low.highest;
  const bool high = g_high.entries && g_high.lowest <= g_high.highest;
  if (!low && !high) return 0;
  if (lowest) *lowest = low ? g_low.lowest : g_high.lowest;
  if (highest) *highest = high ? g_high.highest : g_low.highest;
  return 1;
}

int Firmware_PartBounds(int part, uint32_t* lowest, uint32_t* highest) {
  const Image& image = part == 0 ? g_low : g_high;
  if (!image.entries || image.lowest > image.highest) return 0;
  if (lowest) *lowest = image.lowest;
  if (highest) *highest = image.highest;
  return 1;
}

// Needed before the same images are sent once more; loading a file rewinds too.
void Firmware_Rewind() { g_current = 0; }

int Hex_Open(const char* path, uint32_t minimum, uint32_t maximum, uint32_t offset) {
  Hex_Close(0);
  g_hex.end = 0;
  g_hex.segmentMode = 0;
  g_hex.base = 0;
  g_hex.minimum = minimum;
  g_hex.maximum = maximum;
  g_hex.offset = offset;
  g_hex.line = 0;
  g_hex.error[0] = 0;
  if (!path) return -1;
  if (!BFILE_Open(&g_hex.file, path, BFILE_O_RDONLY)) {
    LogOpenError(path, int(g_hex.file.last_error));
    return -1;
  }
  g_hex.open = 1;
  return 0;
}

void Hex_Close(int handle) {
  if (handle != 0 || !g_hex.open) return;
  BFILE_Close(&g_hex.file);
  g_hex.open = 0;
}

// Stores up to maximum characters and a terminator, so buffer needs maximum + 1 bytes. An empty
// line gives 0, the end of the file -1; a last line without a line end is still returned.
int32_t Hex_ReadLine(int handle, char* buffer, int32_t maximum) {
  if (handle != 0 || !g_hex.open || !buffer || maximum < 0) return -1;
  int32_t n = 0;
  uint8_t c = 0;
  bool any = false;
  while (n < maximum) {
    if (BFILE_Read(&g_hex.file, &c, 1) != 1) {
      buffer[n] = 0;
      return any ? n : -1;
    }
    any = true;
    if (c <= 13) {
      // CR LF (or any two control bytes) end one line.
      uint8_t next = 0;
      // A character of the next line is put back; after a lone LF its ':' would otherwise be lost.
      if (BFILE_Read(&g_hex.file, &next, 1) == 1 && next > 13) BFILE_Seek(&g_hex.file, -1, 1);
      break;
    }
    buffer[n++] = char(c);
  }
  buffer[n] = 0;
  return n;
}

uint32_t Hex_ParseDigits(const char** text, int count) {
  uint32_t value = 0;
  if (!text || !*text) return 0;
  const char*& p = *text;
  // An apostrophe takes the next character as the value, whatever count says: 'A gives 0x41.
  if (*p == '\'' && p[1]) {
    value = uint8_t(p[1]);
    p += 2;
    return value;
  }
  for (int i = 0; i < count; ++i) {
    if (*p == ':') break;
    if (HexDigitValue(*p) >= 0) {
      value = value * 16 + uint32_t(HexDigitValue(*p));
      ++p;
    } else {
      // A wrong character counts as digit 0 and is passed over, but the terminator is not, so p
      // stays inside the text.
      HexError(false, "no HEX dig(%d)", int(g_hex.line));
      value *= 16;
      if (*p) ++p;
    }
  }
  return value;
}

// Returns 1 for data in record, 2 for a line with nothing to store, 3 at the end, 4 for an address
// outside the range and 0 for an error.
int Hex_ParseRecord(const char* line, HexRecord* record) {
  if (!line || !record) return 0;
  if (std::strncmp(line, ";EOF", 4) == 0) {
    g_hex.end = 1;
    return 3;
  }
  const int length = StrLenBounded(line, 600);
  if (length <= 10 || line[0] != ':') return 2;  // not a record (also the "address:bytes" dump lines)
  const char* p = line + 1;
  const uint32_t count = Hex_ParseDigits(&p, 2);
  const uint32_t address16 = Hex_ParseDigits(&p, 4);
  const uint32_t type = Hex_ParseDigits(&p, 2);
  // Colon, count, address, type and checksum take 11 characters, so 16 data bytes need a line of
  // 43. Tested before the data is read from the line.
  if (11 + 2 * int(count) > length) {
    HexError(false, "bad length(%d)", int(count));
    return 0;
  }
  uint8_t sum = uint8_t(count + (address16 >> 8) + address16 + type);
  uint8_t data[255];
  for (uint32_t i = 0; i < count; ++i) {
    data[i] = uint8_t(Hex_ParseDigits(&p, 2));
    sum = uint8_t(sum + data[i]);
  }
  sum = uint8_t(sum + Hex_ParseDigits(&p, 2));
  // For :0100000041BE the bytes 01, 41 and BE add up to 0x100, which leaves 0.
  if (sum != 0) {
    HexError(false, "ChkSum (l%d)?", int(g_hex.line));
    return 0;
  }
  switch (type) {
    case 0: {
      record->address = address16 + g_hex.base + g_hex.offset;
      record->size = int32_t(count);
      record->wraps = g_hex.segmentMode;
      record->segmentBase = g_hex.base + g_hex.offset;
      std::memcpy(record->data, data, count);
      const bool ranged = g_hex.minimum < g_hex.maximum;
      for (uint32_t i = 0; ranged && i < count; ++i) {
        // The range is compared with the file's own addresses, before offset is added.
        const uint32_t at = g_hex.segmentMode ? g_hex.base + ((address16 + i) & 0xFFFF) : g_hex.base + address16 + i;
        if (at < g_hex.minimum || at > g_hex.maximum) return 4;
      }
      return 1;
    }
    case 1: g_hex.end = 1; return 3;
    case 2:
    case 4:
      if (count != 2) {
        HexError(false, "bad length(%d)", int(count));
        return 0;
      }
      g_hex.segmentMode = type == 2;
      // Holds for the data records that follow: the bytes 12 34 give 0x12340 for type 2 and
      // 0x12340000 for type 4.
      g_hex.base = (uint32_t(data[0]) << 8 | data[1]) * (type == 2 ? 16u : 65536u);
      return 2;
    case 3:
    case 5: return 2;
    default: HexError(true, "HEX-record%d??", int(type)); return 0;
  }
}

const char* Hex_ErrorText() { return g_hex.error; }

// Frees both images and closes the HEX file; the next stored byte allocates its window anew.
void Firmware_ResetModule() {
  delete[] g_low.entries;
  delete[] g_high.entries;
  g_low = Image{nullptr, 0, FW_LOW_SIZE};
  g_high = Image{nullptr, FW_HIGH_BASE, FW_HIGH_SIZE};
  g_current = 0;
  g_error[0] = 0;
  Firmware_SwId = FirmwareSwId{};
  Hex_Close(0);
  g_hex.error[0] = 0;
}
