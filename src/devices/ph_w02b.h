// Stand-ins for the simulated storage, window system and simulator window
// state that the application model uses before their modules exist.
#pragma once
#include <cstdint>

// Clamps the page count and the icon count, builds the storage directory; 1/0.
int STOR_CheckGeneralSettings();
// Empties the cache of text-line lookups.
void STOR_ResetTextLineCache();
// The application's script source (zero-terminated) or null.
const char* STOR_GetScriptSource(const char* name);
// Source that the stand-in hands out (tests set it).
extern const char* STOR_StubScriptSource;
// Frees the six user-font slots.
void STOR_FreeAllFontSlots();
// Clears the six user-font slot records without freeing.
void STOR_ResetFontSlotRecords();
// Re-initialises the terminal's window system for the display size.
void GUI_Init();

// Simulator window: keyboard layout drawn beside the display.
extern int32_t LcdSimKeyboardType;
