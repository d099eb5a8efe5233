// The "Icons" tab without widgets: the icon grid, the rules for adding icons
// (the page-count question), renaming, inverting and deleting.
#pragma once
#include <cstdint>
#include <string>

#include "devices/storage.h"
#include "pageeditor/icon_convert.h"
#include "toolbase/string_grid.h"

extern StringGrid IconGridModel;

enum : int32_t { ICC_NR = 0, ICC_NAME = 1, ICC_WIDTH = 2, ICC_HEIGHT = 3, ICC_TYPE = 4 };

// The memory distribution dialog: shows the page count, returns the modal
// result and the new count (unchanged when the field is no number). The tool
// installs it; without it the dialog counts as cancelled.
using IconMemoryDialog = int (*)(int32_t* pages);
void IconList_SetMemoryDialog(IconMemoryDialog dialog);
// Runs the memory distribution dialog; after OK the page count changes, the
// application is marked modified and the storage rebuilt. The result of the
// storage check, or 0 when cancelled.
int IconList_RunMemoryDialog();

// Icon count + 2 rows: numbers, names, sizes and types of the icons.
void IconList_FillGrid(StringGrid& grid);
// "~ " and the free icon memory in kByte (0 when the icons need more than it holds).
std::string IconList_FreeMemoryText();
// Empty while the icons fit; else says by how many kByte they pass the icon memory.
std::string IconList_OverSizeText();
// Adds an icon after the memory check (may ask to reduce the page count); 1/0.
int CreateIcon(const IconHeader* header);
// A new icon from a picture (its size, 32 x 16 for an empty one), name
// "icon%d"; its pixels are converted when the picture fits, else left zero.
int IconList_InsertFromBitmap(const IconBitmap& bitmap);
// A new empty icon of the size and name; its pixels zeroed. 1/0.
int IconList_CreateNew(const char* name, int32_t width, int32_t height);
// Renames every icon whose name cell changed; the status text lists them.
// Returns the number renamed.
int32_t IconList_ApplyNames(const StringGrid& grid, std::string* status);
int IconList_Invert(int32_t index);
int IconList_Delete(int32_t index);
// The message a cell edit shows: column 0, 1 or 2..4.
const char* IconList_EditHint(int32_t col);
