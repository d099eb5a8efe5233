// Texts of the file-transfer client and its window: combined paths, the byte
// log, list items and selection summaries.
#include <cstdio>
#include <cstring>

#include "base/common_text.h"
#include "transfer/ftu_client.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Length of text without its last part (the separator stays).
int WithoutLastPart(const char* text, int length) {
  while (length > 0 && !IsSeparator(text[length - 1])) --length;
  return length;
}

// Adds the text whole or not at all: a piece that does not fit together with its end zero is
// dropped, and used stays unchanged.
void Append(char* out, int size, int* used, const char* text) {
  const int n = int(std::strlen(text));
  if (*used + n >= size) return;
  std::memcpy(out + *used, text, size_t(n));
  *used += n;
  out[*used] = 0;
}

}  // namespace

int FTU_CombinePath(const char* directory, const char* name, char* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  char dir[512];
  StrCopyBounded(dir, directory ? directory : "", sizeof dir);
  const char* rest = name ? name : "";
  int length = int(std::strlen(dir));
  const int partStart = WithoutLastPart(dir, length);
  const char* tail = dir + partStart;
  // A wildcard part or a part equal to the name is cut off, so a directory that already ends in
  // the file name does not get it twice.
  if ((std::strchr(tail, '*') && std::strchr(tail, '.')) || std::strcmp(tail, rest) == 0) length = partStart;
  if (rest[0] == '.' && rest[1] == '.') {
    while (length > 1 && IsSeparator(dir[length - 1])) --length;
    // Going up: "C:/data/sub" is cut to "C:/data/", and the loop below takes the separator away.
    length = WithoutLastPart(dir, length);
    rest += 2;
  }
  dir[length] = 0;
  while (length > 1 && IsSeparator(dir[length - 1])) dir[--length] = 0;
  const char* last = PathFileName(rest);
  char joined[600];
  // The dir[0] test comes before dir[length - 1], which would lie outside the array for an empty
  // directory. A root "/" keeps its separator, so no second one is added.
  std::snprintf(joined, sizeof joined, "%s%s%s", dir, dir[0] && last[0] && !IsSeparator(dir[length - 1]) ? "/" : "",
                last);
  int total = int(std::strlen(joined));
  while (total > 1 && IsSeparator(joined[total - 1])) joined[--total] = 0;
  if (total > 255 || total >= size) return 0;
  StrCopyBounded(out, joined, size);
  return 1;
}

// Printable runs are quoted and other bytes are named or shown in hex: prefix "Rx" with 'A', 'B',
// 0x06 gives: Rx "AB" ACK [3 byte].
void FTU_FormatBytes(const char* prefix, const uint8_t* bytes, int32_t count, char* out, int size) {
  static const struct {
    uint8_t byte;
    const char* name;
  } kNames[] = {{0x01, " SOH"}, {0x02, " STX"}, {0x04, " EOT"}, {0x06, " ACK"},
                {0x15, " NAK"}, {0x18, " CAN"}, {0x1A, " ^Z"}};
  constexpr int kCut = 79;
  // The slack takes the last piece and its quotes, since the loop checks the limit only before
  // each byte; the text is cut back to kCut at the end.
  char text[kCut + 40];
  int used = 0;
  text[0] = 0;
  Append(text, sizeof text, &used, prefix ? prefix : "");
  bool quoted = false;
  for (int32_t i = 0; i < count && used < kCut; ++i) {
    const uint8_t b = bytes[i];
    const bool printable = b >= 32 && b <= 126;
    if (printable != quoted) {
      Append(text, sizeof text, &used, quoted ? "\"" : " \"");
      quoted = printable;
    }
    char piece[8] = {char(b), 0};
    if (!printable) {
      std::snprintf(piece, sizeof piece, " %02X", unsigned(b));
      for (const auto& n : kNames)
        if (n.byte == b) StrCopyBounded(piece, n.name, sizeof piece);
    }
    Append(text, sizeof text, &used, piece);
  }
  if (quoted) Append(text, sizeof text, &used, "\"");
  if (used > kCut) text[kCut] = 0;
  // The full count is told even when the text was cut.
  std::snprintf(out, size_t(size), "%s [%ld byte]", text, long(count));
}

void FTU_ListItemText(const FileListEntry* entry, char* out, int size) {
  char text[400];
  std::snprintf(text, sizeof text, "%-8s", entry->name);
  // Only names of up to 8 characters leave room for the tag: 8 columns, a blank and "<dev>" make
  // exactly the 14 columns before the size.
  if (std::strlen(text) < 9) {
    std::strcat(text, " ");
    if (entry->flags & 0x40) std::strcat(text, "<dev>");
  }
  size_t length = std::strlen(text);
  while (length < 14) text[length++] = ' ';
  text[length] = 0;
  std::snprintf(text + length, sizeof text - length, "%8ld %04d-%02d-%02d %02d:%02d:%02d", long(entry->size),
                int(entry->date[0]), int(entry->date[1]), int(entry->date[2]), int(entry->date[3]),
                int(entry->date[4]), int(entry->date[5]));
  StrCopyBounded(out, text, size);
}

void FTU_SelectionSummary(const FileListEntry* list, int count, int volumeKnown, int32_t usedKByte,
                          int32_t freeKByte, char* out, int size) {
  int files = 0;
  int64_t bytes = 0;
  for (int i = 0; i < count; ++i)
    if (list[i].name[0] && list[i].selected) {
      ++files;
      bytes += list[i].size;
    }
  // Rounds up, so 1 byte shows as 1 kByte and 1025 bytes as 2; the 64-bit sum keeps many large
  // files from overflowing.
  const long kbytes = long((bytes + 1023) / 1024);
  int used = std::snprintf(out, size_t(size), "%d file%c / %ld kByte selected", files, files == 1 ? ' ' : 's', kbytes);
  if (used < 0 || used >= size) return;
  if (volumeKnown)
    used += std::snprintf(out + used, size_t(size - used), ", %ld kByte used, %ld kByte free", long(usedKByte),
                          long(freeKByte));
  // A text cut short above leaves used at size or more, so the full stop is added only where it
  // and the end zero fit.
  if (used < size - 1) std::strcat(out, ".");
}
