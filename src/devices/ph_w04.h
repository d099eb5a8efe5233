// Stand-ins for the simulated storage (text array lines, script source, icon
// memory, user-font slots), the real-time clock and the menu printer that the
// application files use before those modules exist.
#pragma once
#include <cstdint>

#include "model/appl_data.h"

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

// ---- script source ----
void STOR_ClearScriptSource();
void STOR_BeginScriptSource(const char* name);
// Appends length bytes while the source stays below 0x3FFFF characters.
void STOR_AppendScriptSource(const char* text, int length);
void STOR_EndScriptSource();

// ---- icon memory ----
struct IconHeader {
  char name[MAX_ICON_NAME_LENGTH + 1];
  uint8_t type;  // 0 one bit per pixel; 1 four, 2 and 3 eight, 4 sixteen bits per pixel
  uint16_t width;
  uint16_t height;
  uint8_t* bitmap;  // pixel rows, ICON_GetBytesPerLine bytes each
};
void ICON_ResetMemory();
// Allocates header and pixel memory and appends the icon; the new icon becomes current. 1/0.
int AllocateIcon(const IconHeader* header);
int ICON_SelectByIndex(int index);
int ICON_GetCount();
int ICON_GetBytesPerLine(const IconHeader* icon);
// The current icon (after AllocateIcon or ICON_SelectByIndex), or null.
IconHeader* ICON_Current();

#include "devices/ph_w04_fontslots.h"

// ---- files on the simulated volumes ----
// Opens a file of the simulated file system; negative on failure (no volumes yet).
int32_t FILE_OpenOnVolume(int32_t* handle, const char* path, int32_t mode, int32_t volume);

// ---- menu printer and simulator window ----
void MENU_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Set when a new application was loaded; the simulator window clears it.
extern int32_t LcdSimNewApplicationLoaded;

// ---- system services ----
// Current position of the rotary encoder.
