/*
 * Keeps the icon grid and the icon memory in step, with the grid holding copies and the storage
 * module holding the icons. Operations on an existing icon first select it by index or name, then
 * work through the shared CurrentIcon or CurrentIconPtr, so the selection has moved when they
 * return. New icons pass through CreateIcon, which settles the memory question and allocates,
 * after which the caller selects the icon by name and fills its pixels. Changes mark the
 * application modified; the page count competes with the icons for memory, so changing it also
 * rebuilds the storage.
 */
#include "pageeditor/icon_list.h"

#include <cstdio>
#include <cstring>

#include "base/common_text.h"
#include "base/msg_log.h"
#include "base/tool_state.h"
#include "base/translation.h"
#include "model/device_types.h"
#include "pageeditor/page_tab.h"
#include "platform/message_box.h"
#include "project/project_editing.h"
#include "project/tool_module.h"

StringGrid IconGridModel;

namespace {
IconMemoryDialog MemoryDialog = nullptr;
}

void IconList_SetMemoryDialog(IconMemoryDialog dialog) { MemoryDialog = dialog; }

int IconList_RunMemoryDialog() {
  // The dialog edits a local copy, so cancelling leaves the setting untouched.
  int32_t pages = general_settings.nr_display_pages;
  if (!MemoryDialog || MemoryDialog(&pages) != mrOk) return 0;
  general_settings.nr_display_pages = pages;
  MarkApplicationModified();
  // The result is held back until the grids are refreshed, because they must show the new page
  // count even when the check reports 0.
  const int result = STOR_CheckGeneralSettings();
  ActivePageTabPort().UpdateTerminalSettingsGrids(1);
  ActivePageTabPort().UpdateTextArrayGrid(119);
  return result;
}

void IconList_FillGrid(StringGrid& grid) {
  const int32_t count = ICON_GetCount();
  // One row is the title row and one stays blank below the last icon; icon i sits in row i + 1,
  // which IconList_ApplyNames relies on.
  grid.SetSize(count + 2, 5);
  grid.ClearRows(0);
  const char* titles[5] = {"Nr", "Name", "Width", "Height", "Type"};
  for (int c = 0; c < 5; ++c) grid.SetCell(c, 0, TranslateText(0, titles[c]));
  for (int32_t i = 0; i < count; ++i) {
    // An icon that cannot be selected leaves its row blank instead of shifting the later ones up.
    if (!ICON_SelectByIndex(i)) continue;
    grid.SetCell(ICC_NR, i + 1, std::to_string(i));
    grid.SetCell(ICC_NAME, i + 1, CurrentIcon.name);
    grid.SetCell(ICC_WIDTH, i + 1, std::to_string(CurrentIcon.width));
    grid.SetCell(ICC_HEIGHT, i + 1, std::to_string(CurrentIcon.height));
    grid.SetCell(ICC_TYPE, i + 1, std::to_string(CurrentIcon.type));
  }
  grid.MarkAllClean();
}

namespace {
int32_t FreeIconMemory() {
  return GetFreeIconMemory(general_settings.nr_display_pages, general_settings.nr_text_lines, 1);
}
}  // namespace

std::string IconList_FreeMemoryText() {
  const int32_t free = FreeIconMemory();
  // Rounds down, so 2047 free bytes show as 1, and a negative balance shows as 0.
  return "~ " + std::to_string(free > 0 ? free / 1024 : 0);
}

std::string IconList_OverSizeText() {
  const int32_t free = FreeIconMemory();
  if (free >= 0) return "";
  char text[160];
  std::snprintf(text, sizeof text, TranslateText(0, "The icon memory is over its size by %ld kByte."),
                long((int64_t(-free) + 1023) / 1024));
  return text;
}

// Memory counts as available while the page count is below the terminal's limit or icons_shared is
// 2. Otherwise fewer than 6 pages refuses at once, and 6 or more asks the user: Cancel stops, Yes
// runs the memory dialog, and No goes on to try the allocation with the pages as they are.
int CreateIcon(const IconHeader* header) {
  const bool room = general_settings.nr_display_pages < terminal_constants.max_display_pages_without_specials ||
                    terminal_constants.icons_shared == 2;
  if (!room) {
    if (general_settings.nr_display_pages < 6) {
      LogPrintf(MSG_LEVEL_WARNING, "%s", TranslateText(0, "Error: Running out of XUT-icon-memory !"));
      return 0;
    }
    const int answer = MsgBox_Show(TranslateText(0, "Cannot create a new icon.\r\n You must reduce the number of display "
                                                    "pages\r\n to get more space for icons.\r\nReduce number of pages now ?"),
                                   nullptr, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == mrCancel) return 0;
    if (answer == mrYes) {
      int32_t pages = general_settings.nr_display_pages;
      if (!MemoryDialog || MemoryDialog(&pages) != mrOk) return 0;
      general_settings.nr_display_pages = pages;
      MarkApplicationModified();
      const int go = STOR_CheckGeneralSettings();
      ActivePageTabPort().UpdateTerminalSettingsGrids(1);
      ActivePageTabPort().UpdateTextArrayGrid(119);
      ActivePageTabPort().UpdateIconList(1);
      // The reduced page count stays in force here; just the new icon is given up.
      if (!go) return 0;
    }
  }
  const int result = AllocateIcon(header);
  MarkApplicationModified();
  ActivePageTabPort().UpdateIconList(1);
  if (result != 1) {
    LogPrintf(MSG_LEVEL_ERROR, "%s", TranslateText(0, "Error: Running out of XUT-icon-memory !"));
    return 0;
  }
  return 1;
}

int IconList_InsertFromBitmap(const IconBitmap& bitmap) {
  // Zeroing the header leaves the type at 0 and every field not set below at zero.
  IconHeader head{};
  // The number is the current icon count, so with 12 icons present the name is "icon12".
  std::snprintf(head.name, sizeof head.name, "icon%d", ICON_GetCount());
  const bool empty = bitmap.width < 1 || bitmap.height < 1;
  head.width = int16_t(empty ? 32 : bitmap.width);
  head.height = int16_t(empty ? 16 : bitmap.height);
  // The order matters: CreateIcon must have allocated the icon before it can be selected, and the
  // selection supplies the CurrentIconPtr that receives the pixels.
  if (!CreateIcon(&head) || !ICON_SelectByName(head.name) || !BitmapToIcon(bitmap, CurrentIconPtr)) {
    LogPrintf(MSG_LEVEL_WARNING, "%s", TranslateText(0, "Error: Cannot insert new icon."));
    return 0;
  }
  return 1;
}

int IconList_CreateNew(const char* name, int32_t width, int32_t height) {
  IconHeader head{};
  StrCopyBounded(head.name, name ? name : "", sizeof head.name);
  head.width = int16_t(width);
  head.height = int16_t(height);
  if (!CreateIcon(&head) || !ICON_SelectByName(head.name) || !ICON_Pixels(CurrentIconPtr)) {
    LogPrintf(MSG_LEVEL_WARNING, "%s", TranslateText(0, "Error: Cannot insert new icon."));
    return 0;
  }
  // Clears the whole pixel block, so the icon's look does not depend on what the allocation left
  // there.
  std::memset(ICON_Pixels(CurrentIconPtr), 0, size_t(ICON_GetDataSize(CurrentIconPtr)));
  MarkApplicationModified();
  return 1;
}

int32_t IconList_ApplyNames(const StringGrid& grid, std::string* status) {
  int32_t renamed = 0;
  std::string text;
  const int32_t count = ICON_GetCount();
  // Stops at the shorter of icon list and grid, so a grid filled before icons were added is not
  // read past its end.
  for (int32_t i = 0; i < count && i + 1 < grid.RowCount(); ++i) {
    const std::string& cell = grid.Cell(ICC_NAME, i + 1);
    if (cell.empty() || !ICON_SelectByIndex(i) || !CurrentIconPtr) continue;
    char name[MAX_ICON_NAME_LENGTH + 1];
    // The cell is cut to the stored length before comparing; an overlong cell whose cut form
    // equals the old name is therefore no rename.
    StrCopyBounded(name, cell.c_str(), sizeof name);
    if (std::strcmp(name, CurrentIconPtr->name) == 0) continue;
    text += std::string("Renamed ") + CurrentIconPtr->name + " to " + name;
    StrCopyBounded(CurrentIconPtr->name, name, sizeof CurrentIconPtr->name);
    ++renamed;
  }
  if (renamed) MarkApplicationModified();
  if (status) *status = text;
  return renamed;
}

int IconList_Invert(int32_t index) {
  if (!ICON_SelectByIndex(index) || !CurrentIconPtr) return 0;
  uint8_t* p = ICON_Pixels(CurrentIconPtr);
  if (!p) return 0;
  const int n = ICON_GetDataSize(CurrentIconPtr);
  // Flips whole bytes whatever the icon type, for example 0x0F to 0xF0, so inverting twice
  // restores the icon.
  for (int i = 0; i < n; ++i) p[i] = uint8_t(~p[i]);
  MarkApplicationModified();
  return 1;
}

int IconList_Delete(int32_t index) {
  if (!ICON_SelectByIndex(index) || !CurrentIconPtr || !RemoveIcon(CurrentIconPtr)) {
    LogPrintf(MSG_LEVEL_WARNING, "%s", TranslateText(0, "Error: Cannot delete the icon."));
    return 0;
  }
  MarkApplicationModified();
  return 1;
}

const char* IconList_EditHint(int32_t col) {
  const bool german = Language == LANGUAGE_GERMAN;
  if (col == ICC_NR)
    return german ? "Reihenfolge nicht modifizierbar. Verwenden Sie 'Insert' / 'Delete'."
                  : TranslateText(0, "Cannot renumber icons. Use 'Insert' / 'Delete' instead.");
  if (col == ICC_NAME)
    return german ? "Nach dem Umbenennen bitte 'Apply' anklicken"
                  : TranslateText(0, "Please click 'Apply' when finished renaming the icon.");
  return german ? "Größe und Typ sind hier nicht änderbar. Bitte extern bearbeiten."
                : TranslateText(0, "Cannot modify size or type here. Please unload and re-import.");
}
