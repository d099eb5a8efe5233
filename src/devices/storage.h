// The terminal's storage: the icon list, the text array and its cache, the
// user-font slots, the script source, the storage directory and checkpoints.
#pragma once
#include <cstdint>

#include "model/appl_data.h"
#include "model/terminal_memory.h"

// ---- general settings and directory ----
// Clamps the page count and the icon count, builds the storage directory; 1/0.
int STOR_CheckGeneralSettings();
// Storage volumes (full: also the flash drive).
void STOR_Init(int full);

// ---- text array ----
// The current-line buffer that STOR_ReadTextLine fills and STOR_WriteTextLine stores.
extern TextLine STOR_CurrentTextLine;
// Reads text-array line n of the application into the current-line buffer; 1/0.
int STOR_ReadTextLine(int n);
int STOR_WriteTextLine(int n);
// Index of the line whose user reference is number, -1 when none.
int STOR_FindTextLine(int number);
// Text of the current-line buffer.
const char* STOR_CurrentLineText();
// Empties the cache of text-line lookups.
void STOR_ResetTextLineCache();

// ---- script source ----
void STOR_ClearScriptSource();
void STOR_BeginScriptSource(const char* name);
// Appends length bytes while the source stays below 0x3FFFF characters.
void STOR_AppendScriptSource(const char* text, int length);
void STOR_EndScriptSource();
// The application's script source (zero-terminated) or null.
const char* STOR_GetScriptSource(const char* name);
// Source that the stand-in hands out (tests set it).
extern const char* STOR_StubScriptSource;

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

// ---- user-font slots ----
struct FontSlotRecord {
  char name[9];
  int32_t size;
  uint8_t* image;
};
extern char STOR_FontDirectory[512];
void STOR_ClearUserFonts();
int STOR_AllocFontSlot(int slot, int32_t size, const char* name);
int STOR_WriteFontSlot(int slot, int32_t offset, int32_t count, const uint8_t* bytes);
void STOR_FinishFontSlot(int slot);
void STOR_BuildFontFilePath(const char* name, char* path, int size);
int STOR_LoadFontSlotFile(int slot, const char* path);
FontSlotRecord* STOR_GetFontSlot(int slot);
// Frees one user-font slot (0..5), all six, or clears the records without freeing.
void STOR_FreeFontSlot(int32_t slot);
void STOR_FreeAllFontSlots();
void STOR_ResetFontSlotRecords();
