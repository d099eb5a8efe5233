// The terminal's storage: the icon list, the text array and its cache, the
// user-font slots, the script source, the storage directory and checkpoints.
#pragma once
#include <cstdint>

#include "model/appl_data.h"
#include "model/terminal_memory.h"

// ---- storage directory, start-up and checkpoints ----
// Where the working copy of an item type lies, how many items it holds and
// where it would be kept on the terminal's storage media.
struct StorageDirEntry {
  const void* address;    // item 0 of the working copy
  uint16_t ramCount;      // items of the working copy
  uint16_t storageCount;  // items kept on the storage medium
  uint32_t itemSize;      // bytes per item
  uint8_t medium;         // 0 RAM only, 1 non-volatile storage, 2 flash
  uint32_t offset;        // storage offset of item 0
};
constexpr int STOR_ITEM_TYPES = 25;
extern StorageDirEntry STOR_Directory[STOR_ITEM_TYPES];

// The start-up of the module (full: also the icon list and the script source).
int STOR_Init(int full);
int STOR_InitDirectory();
// Clamps the page count and the icon count, builds the directory and resets
// the icon heap; 1/0.
int STOR_CheckGeneralSettings();
// The four-letter name of an item type, "????" for others.
const char* STOR_ItemTypeName(int type);
void HW_InitStub();
void SYS_InitCheckpoints();
void SYS_Checkpoint(uint8_t module, int32_t line);
// Set by the checkpoint while the running marker is 'o'.
extern int32_t SYS_RunStatus;

// ---- text array ----
// The current-line buffer that STOR_ReadTextLine fills and STOR_WriteTextLine stores.
extern TextLine STOR_CurrentTextLine;
// Line n (below 4096 and the number of text lines) into the current-line buffer; 1/0.
int STOR_ReadTextLine(int n);
// The current-line buffer as line n; 1/0. Cached lookups of that index or of
// its reference number are dropped.
int STOR_WriteTextLine(int n);
// Index of the line whose reference number is number, -1 when none (cached).
int STOR_FindTextLine(int number);
// Text of the current-line buffer.
const char* STOR_CurrentLineText();
// Index of the line last read or written, -1 after a reset of the cache.
int STOR_CurrentTextLineIndex();
void STOR_ResetTextLineCache();

// ---- script source ----
constexpr int STOR_SCRIPT_MAX = 0x3FFFF;
// Zeros the whole buffer and raises the script-source-replaced flag (ScriptSourceReloaded).
void STOR_ClearScriptSource();
// The script source, an empty text when there is none.
const char* STOR_GetScriptSource();
// A collection: begin (buffer cleared), pieces (non-breaking spaces become
// blanks; a piece that would make the text reach 0x3FFFF characters is
// refused, 0), end (trailing CR/LF pairs removed).
int STOR_BeginScriptSource();
int STOR_AppendScriptSource(const char* text, int length);
void STOR_EndScriptSource();

// ---- icons ----
// Heads every icon of the icon list; the pixel rows follow it in the same block
// of the icon heap. Links and data are terminal addresses.
struct IconHeader {
  TAddr next, prev;
  char name[MAX_ICON_NAME_LENGTH + 1];
  uint8_t type;  // 0 1 bit, 1 4 bits, 2 and 3 8 bits (3 own palette), 4 16 bits per pixel
  int16_t width, height;
  uint8_t spare[2];
  TAddr data;
};
static_assert(sizeof(IconHeader) == 28, "IconHeader is 28 bytes");

// The current icon: a copy of the last selected icon's header, and the icon record itself.
extern IconHeader CurrentIcon;
extern IconHeader* CurrentIconPtr;

int ICON_GetBytesPerLine(const IconHeader* icon);
int ICON_GetDataSize(const IconHeader* icon);
int ICON_GetCount();
int ICON_SelectByIndex(int index);
int ICON_SelectByName(const char* name);
// Appends an icon with a copy of header and room for its pixels; it becomes
// CurrentIconPtr. 1, 0 without memory or for a bad header, -1 for a null header.
int AllocateIcon(const IconHeader* header);
int RemoveIcon(IconHeader* icon);
// Sets the icon heap's range. The first call and a call after the range was
// taken away start an empty heap and an empty list; other calls keep the icons.
int ICON_ResetMemory();
// Empties the icon list (the application clear).
void ICON_ClearList();
// Forgets the icon list and the heap's history (tests).
void ICON_ResetModule();
// The icon's pixel rows (ICON_GetDataSize bytes), null when it has none.
uint8_t* ICON_Pixels(const IconHeader* icon);

// ---- user-font slots: the display's fonts 10..15 ----
struct UserFontSlot {
  uint8_t* data;  // an LcdFont image on the PC heap, null when the slot is empty
  int32_t size;   // 9..131072 bytes, 0 when empty
  char name[9];
};
constexpr int STOR_FONT_SLOTS = 6;
constexpr int32_t STOR_FONT_MAX = 0x20000;

int STOR_AllocFontSlot(int slot, int32_t size, const char* name);
int STOR_WriteFontSlot(int slot, int32_t offset, int32_t length, const uint8_t* source);
int STOR_FinishFontSlot(int slot);
UserFontSlot* STOR_GetFontSlot(int slot);
// used 0: the font memory of the target; else the bytes the slots hold.
int32_t STOR_GetFontMemorySize(int used);
int STOR_LoadFontSlotFile(int slot, const char* path);
void STOR_FreeFontSlot(int32_t slot);
void STOR_FreeAllFontSlots();
int STOR_ClearUserFonts();
// The PC path of a user font file in the fonts folder; 0 and an empty path for
// a name that would leave the folder (the name is one file name).
int STOR_BuildFontFilePath(const char* name, char* path, int size);
int STOR_FontNameFromPath(const char* path, char* name);
// A font file read whole into a new PC heap block; null when it cannot be read
// (no regular file, ...) or is no font the LCD driver can draw from
// (FONT_ImageProblem), with the reason in *reason when given.
uint8_t* STOR_ReadFontFile(const char* path, int32_t* sizeOut, const char** reason = nullptr);
// Forgets the slots without freeing them (program start).
void STOR_ResetUserFontSlots();
// Program start: the text cache, the script source and the directory (tests).
void STOR_ResetModule();
