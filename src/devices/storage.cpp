/*
 * Keeps the terminal's working data within reach through fixed tables: a directory of item types,
 * one current text line, a script buffer and the font slots. The counts in the general settings
 * drive the directory and the text lookups, so they are limited as the table is built. Text lines
 * pass through a single shared buffer: a read fills it, a write stores it and drops the cached
 * lookups it could make wrong. Scripts and fonts can arrive in pieces, between a begin or alloc
 * call and an end or finish call, while a font file is read and checked in one go.
 */
#include "devices/storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/flash_drive.h"
#include "display/lcd/lcd_text.h"
#include "display/lcd/lcd_fonts.h"
#include "model/appl_file_state.h"
#include "base/common_path.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "model/terminal_heap.h"
#include "devices/text_menu.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "platform/regular_file.h"

StorageDirEntry STOR_Directory[STOR_ITEM_TYPES];
TextLine STOR_CurrentTextLine;
int32_t SYS_RunStatus = 0;

namespace {
// ---- directory ----
constexpr uint32_t kFirstStorageOffset = 2304;  // fourth entry of the EEPROM address table

struct ItemType {
  const char* name;
  uint32_t itemSize;
  uint8_t medium;
};
// The row number is the item type. WorkingCopy and the special cases for 16, 19 and 24 in
// STOR_InitDirectory rely on it, and the offsets add up in row order, so a row cannot be moved or
// inserted alone.
const ItemType kItemTypes[STOR_ITEM_TYPES] = {
    {"None", 0, 1},  {"GENS", 768, 1},  {"SDOs", 192, 1},  {"PDOs", 264, 1},   {"VARs", 25500, 1},
    {"vGLBL", 65600, 1}, {"CANO", 10, 0}, {"user", 228, 1}, {"CdbH", 0, 1},    {"CdbS", 0, 1},
    {"ufnt", 0, 2},  {"ufre", 60, 0},   {"fref", 1792, 0}, {"rs13", 0, 1},    {"rs14", 0, 1},
    {"rs15", 0, 1},  {"STRI", 88, 0},   {"rs17", 0, 1},    {"rs18", 0, 1},    {"PAGE", 65704, 1},
    {"STRG", 0, 1},  {"rs21", 0, 1},    {"rs22", 0, 1},    {"rs23", 0, 1},    {"DYNA", 1048576, 1},
};

// Null means that the type has no working copy of its own; STOR_InitDirectory then leaves the
// address of the entry before it in place.
const void* WorkingCopy(int type) {
  switch (type) {
    case 1: return &general_settings;
    case 2: return sdo_chnl;
    case 3: return pdo_chnl;
    case 4: return APPL_VarDefs();
    case 5: return GlbEvts;
    case 6: return &canopen_cfg;
    case 7: return &user_settings;
    case 11: return UserFontFileNames;
    case 12: return file_ref_table;
    case 16: return &STOR_CurrentTextLine;
    case 19: return eep_pages;
    case 24: return TA_ToPtr(TA_Region("icon heap", MAX_ICON_MEMORY_SIZE), MAX_ICON_MEMORY_SIZE);
    default: return nullptr;
  }
}

uint32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return uint32_t(v < lo ? lo : v > hi ? hi : v); }

// ---- text array ----
constexpr int kCachePairs = 16;
// One remembered lookup. An index of -1 beside a real number is a remembered miss, and -1 in both
// fields is an empty place.
struct CachePair {
  int32_t number;
  int32_t index;
};
CachePair g_cache[kCachePairs];
int g_cacheSlot = 0;
int g_currentLine = -1;

// Tests no lower bound: callers pass a value cut to 16 bits or count up from 0.
bool LineInUse(int n) { return n < MAX_TEXT_ARRAY_LINES && n < general_settings.nr_text_lines; }

// ---- script source ----
char g_script[STOR_SCRIPT_MAX + 5];
int32_t g_collected = -1;  // -1 while no collection is under way

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// ---- user fonts ----
UserFontSlot g_fonts[STOR_FONT_SLOTS];

// ---- checkpoints ----
uint8_t g_runningMarker = 0;
}  // namespace

// ---- directory, start-up and checkpoints --------------------------------------------------

int STOR_InitDirectory() {
  uint32_t offset = kFirstStorageOffset;
  for (int t = 0; t < STOR_ITEM_TYPES; ++t) {
    StorageDirEntry& e = STOR_Directory[t];
    // Each entry starts with the address of its predecessor, so the entries have to be filled in
    // ascending order.
    e = StorageDirEntry{t > 0 ? STOR_Directory[t - 1].address : nullptr, 1, 1, 0, 1, 0};
    const ItemType& row = kItemTypes[t];
    if (const void* a = WorkingCopy(t)) e.address = a;
    e.itemSize = row.itemSize;
    e.medium = row.medium;
    if (t == 16) {
      // The limited count goes back into the settings because LineInUse reads it there. ramCount
      // stays 1, since the working copy is just the one current-line buffer.
      general_settings.nr_text_lines = int32_t(Clamp(general_settings.nr_text_lines, 0, MAX_TEXT_ARRAY_LINES));
      e.storageCount = uint16_t(general_settings.nr_text_lines);
    } else if (t == 19) {
      if (general_settings.nr_display_pages > MAX_DISPLAY_PAGES_WOS)
        general_settings.nr_display_pages = MAX_DISPLAY_PAGES_WOS;
      e.ramCount = e.storageCount = uint16_t(Clamp(general_settings.nr_display_pages, 0, MAX_DISPLAY_PAGES_WOS));
    } else if (t == 24 && e.itemSize > MAX_ICON_MEMORY_SIZE) {
      e.itemSize = MAX_ICON_MEMORY_SIZE;
    }
    switch (e.medium) {
      case 1:
        e.offset = offset;
        // Only non-volatile items take up room. GENS lies at 2304, SDOs at 2304 + 768 = 3072, PDOs
        // at 3072 + 192 = 3264 and VARs at 3264 + 264 = 3528.
        offset += uint32_t(e.storageCount) * e.itemSize;
        break;
      case 2:
        e.offset = offset;
        // An item of size 0 needs no flash room and passes without a message, as "ufnt" does.
        if (e.itemSize != 0) LogPrintf(MSG_LEVEL_FAILURE, "Error: STOR_InitDirectory: No FLASH for item #%d.", t);
        break;
      // A RAM-only item repeats the offset before it and does not advance the running one: CANO
      // shows 29028 like vGLBL, and "user" follows at 29028 + 65600 = 94628.
      case 0: e.offset = t > 0 ? STOR_Directory[t - 1].offset : 0; break;
      default: LogPrintf(MSG_LEVEL_FAILURE, "Error: Storage-Medium type%d is not supported.", int(e.medium)); break;
    }
  }
  return 1;
}

const char* STOR_ItemTypeName(int type) { return type >= 0 && type < STOR_ITEM_TYPES ? kItemTypes[type].name : "????"; }

int STOR_CheckGeneralSettings() {
  // Limits both ends before the directory is built; STOR_InitDirectory by itself writes only the
  // upper limit back to the settings.
  general_settings.nr_display_pages = int32_t(Clamp(general_settings.nr_display_pages, 0, MAX_DISPLAY_PAGES_WOS));
  if (general_settings.icon_count < 0) general_settings.icon_count = 0;
  if (STOR_InitDirectory()) {
    ICON_ResetMemory();
    return 1;
  }
  if (!APPL_PendingErrorText[0]) {
    StrCopyBounded(APPL_PendingErrorText, "Error: bad general_settings", sizeof APPL_PendingErrorText);
    APPL_FlushPendingMessage();
  }
  return 0;
}

int STOR_Init(int full) {
  if (full) ICON_ClearList();  // the heap is not touched
  if (full) STOR_ClearScriptSource();
  g_collected = -1;
  STOR_ResetTextLineCache();
  // Fills in the general-settings entry alone; the whole table comes from STOR_InitDirectory.
  STOR_Directory[1] = StorageDirEntry{&general_settings, 1, 1, 768, 1, kFirstStorageOffset};
  FLASH_Init(1);
  FLASH_FindDrive("appl1", nullptr, nullptr);  // the simulated terminal has neither drive
  FLASH_FindDrive("fonts", nullptr, nullptr);
  return 1;
}

void HW_InitStub() {}

void SYS_InitCheckpoints() {
  SYS_RunStatus = 1;
  g_runningMarker = 'o';
}

// The status ends as 1 only after SYS_InitCheckpoints has set the marker. STOR_ResetModule clears
// the marker, so from then on a checkpoint gives 0 until the next SYS_InitCheckpoints.
void SYS_Checkpoint(uint8_t, int32_t) {
  SYS_RunStatus = 1;
  if (g_runningMarker != 'o') SYS_RunStatus = 0;
}

// ---- text array -------------------------------------------------------------------------

int STOR_ReadTextLine(int n) {
  // The cut to 16 bits turns a negative index into a large one, -1 into 65535, which LineInUse
  // refuses.
  n = uint16_t(n);
  if (!LineInUse(n)) return 0;
  STOR_CurrentTextLine = text_array[n].line;
  // A text that begins with byte 0xFF reads as empty. Only the buffer is changed; text_array keeps
  // the byte.
  if (uint8_t(STOR_CurrentTextLine.text[0]) == 0xFF) STOR_CurrentTextLine.text[0] = 0;
  g_currentLine = n;
  return 1;
}

int STOR_WriteTextLine(int n) {
  n = uint16_t(n);
  if (!LineInUse(n)) return 0;
  text_array[n].line = STOR_CurrentTextLine;
  g_currentLine = n;
  // Two kinds of entry can be wrong now: those that point at line n, whose number may have
  // changed, and those for the new number, which may be a remembered miss or point at a later
  // line.
  for (CachePair& p : g_cache)
    if (p.index == n || p.number == STOR_CurrentTextLine.ur) p = CachePair{-1, -1};
  return 1;
}

int STOR_FindTextLine(int number) {
  for (const CachePair& p : g_cache)
    if (p.number == number) return p.index;
  int found = -1;
  // The lowest index wins when several lines carry the same number.
  for (int i = 0; LineInUse(i); ++i)
    if (text_array[i].line.ur == number) {
      found = i;
      break;
    }
  // The places are refilled in turn, the oldest first. The mask wraps 15 to 0 and works only while
  // kCachePairs is a power of two.
  g_cacheSlot = (g_cacheSlot + 1) & (kCachePairs - 1);
  // A miss is stored as well, so asking again for an absent number costs no second scan of the
  // array.
  g_cache[g_cacheSlot] = CachePair{number, found};
  return found;
}

const char* STOR_CurrentLineText() { return STOR_CurrentTextLine.text; }
int STOR_CurrentTextLineIndex() { return g_currentLine; }

void STOR_ResetTextLineCache() {
  g_currentLine = -1;
  g_cacheSlot = 0;
  for (CachePair& p : g_cache) p = CachePair{-1, -1};
}

// ---- script source ----------------------------------------------------------------------

void STOR_ClearScriptSource() {
  std::memset(g_script, 0, sizeof g_script);
  ScriptSourceReloaded = 1;
}

const char* STOR_GetScriptSource() { return g_script; }

int STOR_BeginScriptSource() {
  STOR_ClearScriptSource();
  // Opens the collection. STOR_AppendScriptSource refuses pieces while this count is -1, as it is
  // before a begin and after an end.
  g_collected = 0;
  return 1;
}

int STOR_AppendScriptSource(const char* text, int length) {
  // A piece is taken whole or not at all. With 262100 characters collected, 42 more are accepted
  // (262142), while 43 would reach 262143 and are refused.
  if (!text || length <= 0 || g_collected < 0 || g_collected + length >= STOR_SCRIPT_MAX) return 0;
  // The cast matters where char is signed: byte 0xA0 would then be negative and never equal 0xA0.
  for (int i = 0; i < length; ++i) g_script[g_collected++] = uint8_t(text[i]) == 0xA0 ? ' ' : text[i];
  g_script[g_collected] = 0;
  return 1;
}

void STOR_EndScriptSource() {
  // Line ends go two at a time in any mix of CR and LF: "a\r\n\r\n" becomes "a", while the single
  // line end of "a\n" stays.
  int n = StrLenBounded(g_script, STOR_SCRIPT_MAX);
  while (n >= 2 && IsLineEnd(g_script[n - 1]) && IsLineEnd(g_script[n - 2])) g_script[n -= 2] = 0;
  g_collected = -1;
}

// ---- user fonts -------------------------------------------------------------------------

void STOR_FreeFontSlot(int32_t slot) {
  if (slot < 0 || slot >= STOR_FONT_SLOTS) return;
  // An empty slot holds null, which free accepts, so freeing a slot twice does no harm.
  std::free(g_fonts[slot].data);
  g_fonts[slot] = UserFontSlot{};
}

void STOR_FreeAllFontSlots() {
  LCD_SetFont(FONT_Default());  // no slot stays the current font
  for (int i = 0; i < STOR_FONT_SLOTS; ++i) STOR_FreeFontSlot(i);
}

int STOR_ClearUserFonts() {
  STOR_FreeAllFontSlots();
  return 1;
}

void STOR_ResetUserFontSlots() {
  for (UserFontSlot& s : g_fonts) s = UserFontSlot{};
}

int STOR_AllocFontSlot(int slot, int32_t size, const char* name) {
  if (slot < 0 || slot >= STOR_FONT_SLOTS) return 0;
  // The old font goes before the size is checked, so a refused size leaves the slot empty instead
  // of keeping the former font.
  STOR_FreeFontSlot(slot);
  if (size <= 8 || size > STOR_FONT_MAX) return 0;
  // Zero-filled, so ranges that no STOR_WriteFontSlot call covers have a defined content when the
  // image is checked.
  auto* block = static_cast<uint8_t*>(std::calloc(size_t(size), 1));
  if (!block) return 0;
  g_fonts[slot].data = block;
  g_fonts[slot].size = size;
  StrCopyBounded(g_fonts[slot].name, name ? name : "", sizeof g_fonts[slot].name);
  return 1;
}

int STOR_WriteFontSlot(int slot, int32_t offset, int32_t length, const uint8_t* source) {
  // Subtracting the length from the size avoids the overflow that offset + length could have. In a
  // slot of 100 bytes, 40 bytes fit at offset 60 but not at 61.
  if (slot < 0 || slot >= STOR_FONT_SLOTS || !g_fonts[slot].data || !source || offset < 0 || length < 0 ||
      offset > g_fonts[slot].size - length)
    return 0;
  std::memcpy(g_fonts[slot].data + offset, source, size_t(length));
  return 1;
}

// Runs after the last piece is written, because the check needs the whole image.
int STOR_FinishFontSlot(int slot) {
  UserFontSlot* s = STOR_GetFontSlot(slot);
  if (!s || !s->data) return 0;
  // A header that does not describe the bytes would make the driver read past
  // them (or take them for a stroke font's addresses): the slot keeps its name only.
  if (const char* why = FONT_ImageProblem(s->data, s->size)) {
    LogPrintf(MSG_LEVEL_ERROR, "Import-Error: FONT \"%.8s\" is not usable: %s.", s->name, why);
    std::free(s->data);
    s->data = nullptr;
    s->size = 0;
    return 0;
  }
  return 1;
}

UserFontSlot* STOR_GetFontSlot(int slot) { return slot >= 0 && slot < STOR_FONT_SLOTS ? &g_fonts[slot] : nullptr; }

int32_t STOR_GetFontMemorySize(int used) {
  if (!used) return terminal_constants.ufonts_kbyte * 1024;
  int32_t sum = 0;
  for (const UserFontSlot& s : g_fonts)
    if (s.data) sum += s.size;
  return sum;
}

// The caller's buffer must hold 9 bytes, 8 characters and the terminator. Only the last dot and
// what follows it are cut: "small.font.fnt" gives "small.fo".
int STOR_FontNameFromPath(const char* path, char* name) {
  if (!path || !name) return 0;
  char base[256];
  StrCopyBounded(base, PathFileName(path), sizeof base);
  if (char* dot = std::strrchr(base, '.')) *dot = 0;
  StrCopyBounded(name, base, 9);
  return 1;
}

int STOR_BuildFontFilePath(const char* name, char* path, int size) {
  if (!path || size <= 0) return 0;
  path[0] = 0;
  if (!name || std::strpbrk(name, "/\\")) return 0;  // one file of the fonts folder
  char file[64];
  StrCopyBounded(file, name, 48);
  int n = StrLenBounded(file, 47);
  // A quotation mark left at the end of the name is dropped, so big" leads to big.fnt.
  if (n > 0 && file[n - 1] == '"') file[--n] = 0;
  // At most 47 characters precede the extension, so its 5 bytes with the terminator end within the
  // 64 of file.
  StrCopyBounded(file + n, ".fnt", 5);
  return JoinConfinedPath(path, size, ToolDirs.Fonts, file) ? 1 : 0;
}

// Every failure sets why and runs on to the common end, where the file is closed and the block
// freed. A block that is returned belongs to the caller, who releases it with free.
uint8_t* STOR_ReadFontFile(const char* path, int32_t* sizeOut, const char** reason) {
  if (sizeOut) *sizeOut = 0;
  const char* why = nullptr;
  uint8_t* block = nullptr;
  // Only a regular file: a pipe or a device in its place would block or never end.
  const int fd = OpenRegularFile(path, O_RDONLY);
  struct stat st {};
  if (fd < 0) {
    why = OpenErrorText(errno);
  } else if (fstat(fd, &st) != 0) {
    why = OpenErrorText(errno);
  } else if (st.st_size > STOR_FONT_MAX) {
    why = "larger than the font memory takes (128 KB)";
  } else {
    // The narrowing loses nothing, as larger sizes were turned away above.
    const int32_t size = int32_t(st.st_size);
    // At least one byte is requested because malloc(0) may return null, which would make an empty
    // file look like a lack of memory.
    block = static_cast<uint8_t*>(std::malloc(size_t(size > 0 ? size : 1)));
    int32_t got = 0;
    while (block && got < size) {
      const ssize_t n = ::read(fd, block + got, size_t(size - got));
      // A read interrupted by a signal is repeated. A result of 0 ends the loop early if the file
      // has become shorter, and the size comparison then reports it.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += int32_t(n);
    }
    // The bytes must be a font the LCD driver can draw from, as it reads them.
    if (!block) why = "out of memory";
    else if (got != size) why = "it could not be read whole";
    else why = FONT_ImageProblem(block, size);
    if (!why && sizeOut) *sizeOut = size;
  }
  if (fd >= 0) ::close(fd);
  if (why) {
    std::free(block);
    block = nullptr;
  }
  if (reason) *reason = why;
  return block;
}

int STOR_LoadFontSlotFile(int slot, const char* path) {
  if (slot < 0 || slot >= STOR_FONT_SLOTS) return 0;
  STOR_FreeFontSlot(slot);
  UserFontSlot& s = g_fonts[slot];
  // The name is set before the file is read, so a slot whose file is refused still shows which
  // font was wanted.
  STOR_FontNameFromPath(path, s.name);
  int32_t size = 0;
  s.data = STOR_ReadFontFile(path, &size);
  s.size = s.data ? size : 0;
  return s.data ? 1 : 0;
}

// Leaves the font slots alone; STOR_ResetUserFontSlots handles those. Unlike
// STOR_ClearScriptSource it does not raise ScriptSourceReloaded.
void STOR_ResetModule() {
  STOR_ResetTextLineCache();
  std::memset(g_script, 0, sizeof g_script);
  g_collected = -1;
  for (StorageDirEntry& e : STOR_Directory) e = StorageDirEntry{};
  SYS_RunStatus = 0;
  g_runningMarker = 0;
}
