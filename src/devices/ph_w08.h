// Stand-ins for the simulated storage, icon memory, font slots, window system and
// status text that the page engine calls before the devices modules exist.
#pragma once
#include <cstdint>
#include <cstdio>
#include "display/gfx_canvas.h"
#include "display/lcd_fonts.h"
#include "model/terminal_memory.h"

// A file of the simulated terminal's file system.
struct FileHandle {
  uint32_t magic;          // 0x14142135
  int32_t open;
  int32_t volume;
  int32_t encoding;
  std::FILE* file;
};
void FILE_InitHandle(FileHandle* handle);
// Opens path below the storage root (STOR_SimRootDir); absolute paths and ".."
// are refused. 0 or a negative error (-11 not found).
int FILE_Open(FileHandle* handle, const char* path, int flags);
int FILE_Read(FileHandle* handle, void* buffer, int count);
int FILE_Seek(FileHandle* handle, int32_t offset, int origin);
int FILE_Close(FileHandle* handle);
// PC folder that stands for the terminal's storage volumes.
extern char STOR_SimRootDir[512];

// Icon record of the icon memory (28 bytes; links and data are terminal addresses).
struct IconHeader {
  TAddr next, prev;
  char name[9];
  uint8_t type;            // 0 1 bit, 1 4 bits, 2 and 3 8 bits (3 own palette), 4 16 bits, 5 32 bits
  int16_t width, height;
  uint8_t spare[2];
  TAddr data;
};
static_assert(sizeof(IconHeader) == 28, "IconHeader is 28 bytes");
// Makes the named icon current; 0 when there is none (the stand-in has no icon memory).
int ICON_SelectByName(const char* name);
extern IconHeader* ICON_Current;

// Window record of the terminal's window system: its drawing canvas carries the
// validity marker (0 free, 29525 created).
struct GuiWindow {
  GfxCanvas canvas;
  int32_t shown;
};
int GUI_ShowWindow(GuiWindow* window, int code);
int GUI_DestroyWindow(GuiWindow* window);

// Status text of the simulated terminal for the PC window (15 characters).
extern char SYS_StatusText[16];
