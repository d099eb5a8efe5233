/*
 * Serves text lines, the script source and user fonts from static arrays, with no storage
 * directory and no lookup cache. Text passes through the shared current-line buffer in both
 * directions. A script is gathered between the begin and end calls, and one pointer tells readers
 * whether there is a script at all. A font slot comes into use when its image pointer is set to
 * the slot's own array, either by an allocation that writes then fill or by loading a file.
 */
#include <cstdio>
#include <cstring>

#include "devices/storage.h"
#include "model/common_text.h"

// ---- general settings and directory ----
int STOR_CheckGeneralSettings() {
  if (general_settings.nr_display_pages < 0) general_settings.nr_display_pages = 0;
  if (general_settings.nr_display_pages > MAX_DISPLAY_PAGES_WOS) general_settings.nr_display_pages = MAX_DISPLAY_PAGES_WOS;
  if (general_settings.icon_count < 0) general_settings.icon_count = 0;
  ICON_ResetMemory();
  return 1;
}

void STOR_Init(int) {}

// ---- text array ----
TextLine STOR_CurrentTextLine;

int STOR_ReadTextLine(int n) {
  if (n < 0 || n >= MAX_TEXT_ARRAY_LINES || n >= general_settings.nr_text_lines) return 0;
  STOR_CurrentTextLine = text_array[n].line;
  // A reference number of -1 is handed out as 0; the line in text_array keeps its -1.
  if (STOR_CurrentTextLine.ur == -1) STOR_CurrentTextLine.ur = 0;
  text_array[n].loaded |= 1;
  return 1;
}

// Scans the array on each call, and the lowest matching index wins. As no result is remembered,
// STOR_ResetTextLineCache has nothing to clear.
int STOR_FindTextLine(int number) {
  for (int i = 0; i < MAX_TEXT_ARRAY_LINES && i < general_settings.nr_text_lines; i++)
    if (text_array[i].line.ur == number) return i;
  return -1;
}

const char* STOR_CurrentLineText() { return STOR_CurrentTextLine.text; }

int STOR_WriteTextLine(int n) {
  if (n < 0 || n >= MAX_TEXT_ARRAY_LINES) return 0;
  text_array[n].line = STOR_CurrentTextLine;
  text_array[n].loaded |= 1;
  return 1;
}

void STOR_ResetTextLineCache() {}

// ---- script source ----
const char* STOR_StubScriptSource = nullptr;

namespace {
constexpr int kScriptMax = 0x3FFFF;
char script_source[kScriptMax + 1];
int script_length = 0;
}  // namespace

// Null when there is no script, so callers must test the pointer before reading the text.
const char* STOR_GetScriptSource(const char*) { return STOR_StubScriptSource; }

void STOR_ClearScriptSource() {
  script_length = 0;
  script_source[0] = 0;
  STOR_StubScriptSource = nullptr;
}

void STOR_BeginScriptSource(const char*) {
  STOR_ClearScriptSource();
  // Set at the start already, so readers see the text grow while the pieces arrive.
  STOR_StubScriptSource = script_source;
}

void STOR_AppendScriptSource(const char* text, int length) {
  // Characters past the limit are dropped and the earlier ones kept. The text stops at 262142
  // characters, which leaves room for the terminator.
  for (int i = 0; i < length && script_length < kScriptMax - 1; i++) {
    char c = text[i];
    script_source[script_length++] = uint8_t(c) == 0xA0 ? ' ' : c;
  }
  script_source[script_length] = 0;
}

void STOR_EndScriptSource() {
  // Only exact CR LF pairs are removed; a lone LF at the end stays.
  while (script_length >= 2 && script_source[script_length - 2] == '\r' && script_source[script_length - 1] == '\n')
    script_length -= 2;
  script_source[script_length] = 0;
  // A script that is empty after trimming counts as none.
  STOR_StubScriptSource = script_length > 0 ? script_source : nullptr;
}

// ---- user-font slots ----
namespace {
constexpr int kFontSlots = 6;
constexpr int32_t kFontMax = 131072;
// Each slot owns one array of the largest size, so no font needs heap memory and clearing a slot
// record leaves nothing to free.
uint8_t font_images[kFontSlots][kFontMax];
FontSlotRecord font_slots[kFontSlots];
}  // namespace

char STOR_FontDirectory[512] = "fonts";

void STOR_ClearUserFonts() {
  for (int i = 0; i < kFontSlots; i++) font_slots[i] = FontSlotRecord{};
}

int STOR_AllocFontSlot(int slot, int32_t size, const char* name) {
  if (slot < 0 || slot >= kFontSlots || size < 9 || size > kFontMax) return 0;
  font_slots[slot].size = size;
  font_slots[slot].image = font_images[slot];
  // Clears only the bytes in use; STOR_WriteFontSlot keeps to the same size.
  std::memset(font_images[slot], 0, size_t(size));
  StrCopyBounded(font_slots[slot].name, name, sizeof font_slots[slot].name);
  return 1;
}

int STOR_WriteFontSlot(int slot, int32_t offset, int32_t count, const uint8_t* bytes) {
  // Written as a subtraction so that a large offset cannot overflow a sum: with size 100, 40 bytes
  // fit at offset 60 but not at 61.
  if (slot < 0 || slot >= kFontSlots || !font_slots[slot].image || offset < 0 || count < 0 ||
      offset > font_slots[slot].size - count)
    return 0;
  std::memcpy(font_slots[slot].image + offset, bytes, size_t(count));
  return 1;
}

void STOR_FinishFontSlot(int) {}

void STOR_BuildFontFilePath(const char* name, char* path, int size) {
  char clean[16];
  StrCopyBounded(clean, name, sizeof clean);
  int n = StrLenBounded(clean, 15);
  // A closing quotation mark is dropped: big" gives fonts/big.fnt with the default folder.
  if (n > 0 && clean[n - 1] == '"') clean[n - 1] = 0;
  std::snprintf(path, size_t(size), "%s/%s.fnt", STOR_FontDirectory, clean);
}

int STOR_LoadFontSlotFile(int slot, const char* path) {
  if (slot < 0 || slot >= kFontSlots) return 0;
  FILE* f = std::fopen(path, "rb");
  if (!f) return 0;
  // Reads at most the 131072 bytes the slot's array holds.
  size_t n = std::fread(font_images[slot], 1, kFontMax, f);
  std::fclose(f);
  // The same lower limit of 9 bytes as in STOR_AllocFontSlot.
  if (n < 9) return 0;
  font_slots[slot].size = int32_t(n);
  font_slots[slot].image = font_images[slot];
  return 1;
}

FontSlotRecord* STOR_GetFontSlot(int slot) {
  if (slot < 0 || slot >= kFontSlots) return nullptr;
  return &font_slots[slot];
}

void STOR_FreeFontSlot(int32_t) {}
void STOR_FreeAllFontSlots() {}
void STOR_ResetFontSlotRecords() {}
