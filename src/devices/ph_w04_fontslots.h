// Stand-ins for the user-font slots of the simulated storage.
#pragma once
#include <cstdint>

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

