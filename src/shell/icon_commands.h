// The "Icons" tab and the "&Icon" menu without the widgets: the picture shown
// and its zoom, painting pixels with the mouse, import from BMP files (the
// name and format checks and the questions), export as BMP or C source, new,
// insert, rename, invert and delete. The main window implements IconTabPort,
// tests record.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "pageeditor/icon_convert.h"
#include "toolbase/file_dialog_request.h"

// The picture the tab shows (the current icon's, or a file's being imported),
// its zoom 1..5 and the pixel painting in progress (-1: none).
struct IconTabState {
  IconBitmap work;
  int32_t zoom = 1;
  int32_t paintMode = -1;
};
extern IconTabState IconTab;
void IconCmd_Reset();

class IconTabPort {
 public:
  virtual ~IconTabPort() = default;
  // The grid shows IconGridModel with its cursor; the names' Apply is hidden.
  virtual void ShowIconGrid() {}
  // The grid's cursor to IconGridModel's current cell.
  virtual void ShowIconCursor() {}
  // The free icon memory and, while the icons do not fit, by how much.
  virtual void ShowIconMemory(const std::string& freeText, const std::string& overSize) {
    (void)freeText, (void)overSize;
  }
  // "\"name\"", "---" or "File:" and the imported file.
  virtual void ShowIconName(const std::string& text) { (void)text; }
  // The zoom field's text.
  virtual std::string ZoomText() { return "1"; }
  // IconTab.work at IconTab.zoom; an empty picture clears the view.
  virtual void ShowIconPicture() {}
  virtual void ShowGridPosition(const std::string& text) { (void)text; }
  virtual void ShowMousePosition(const std::string& text) { (void)text; }
  // The names' Apply button: shown once a name cell was edited.
  virtual void ShowApplyNames(bool shown) { (void)shown; }
  virtual void ShowStatus(const char* text) { (void)text; }
  virtual void UpdateAllTables() {}
  // The settings tab's grids (the icon count is one of them).
  virtual void UpdateTerminalSettings() {}
  // The format of the imported pictures: the list's item (0..3); false when cancelled.
  virtual bool AskImportFormat(int32_t* item) {
    (void)item;
    return false;
  }
  // The BMP files to import; false when cancelled.
  virtual bool ChooseBitmapFiles(const char* title, std::vector<std::string>* paths) {
    (void)title, (void)paths;
    return false;
  }
  // The new icon's dialog, preset with the proposed name; false when cancelled.
  virtual bool AskNewIcon(std::string* name, std::string* width, std::string* height) {
    (void)name, (void)width, (void)height;
    return false;
  }
  // 1 and the chosen path, or 0 when cancelled.
  virtual int ChooseSaveFile(const FileDialogRequest& request, std::string* chosen) {
    (void)request, (void)chosen;
    return 0;
  }
};

// Bit 0: the grid is filled again (its cursor kept on an icon row); bit 2: the
// current row's icon is shown. The memory texts follow in every case.
void IconCmd_Refresh(IconTabPort& port, int32_t flags);
// An application without icons: an empty picture and no name.
void IconCmd_ShowNone(IconTabPort& port);
// The icon of the index becomes the picture (-1: the picture stays, only the
// zoom is read again); a row without an icon shows nothing.
void IconCmd_ShowIcon(IconTabPort& port, int32_t index);
// Makes a grid row (1..count) current and shows its icon.
void IconCmd_ShowRow(IconTabPort& port, int32_t row);
// The grid's cursor moved (nothing while the grid is filled).
void IconCmd_SelectCell(IconTabPort& port, int32_t col, int32_t row);
// A cell edited by the user: kept in the grid until Apply (names only).
void IconCmd_EditCell(IconTabPort& port, int32_t col, const std::string& text, int32_t row);
void IconCmd_ApplyNames(IconTabPort& port);

// The mouse over the zoomed picture (view coordinates): a press paints the
// pixel with the colour it lacks and keeps painting while moved; a move also
// tells the pixel and its colour.
void IconCmd_Press(IconTabPort& port, int32_t x, int32_t y);
void IconCmd_Move(IconTabPort& port, int32_t x, int32_t y);
void IconCmd_Release();

// "Import": the format is asked where the display has colours.
void IconCmd_Import(IconTabPort& port);
// Imports BMP files as icons of the type (0 monochrome, 1 16, 2 256, 4 65k colours).
void IconCmd_ImportFiles(IconTabPort& port, int32_t type);
// The current row's icon as a BMP file.
void IconCmd_ExportBmp(IconTabPort& port);
// The icons of the selected rows (the current row when it is not among them)
// as C sources, one file each.
void IconCmd_ExportCSource(IconTabPort& port, std::set<int32_t> rows);
// The picture shown becomes a new icon.
void IconCmd_InsertPicture(IconTabPort& port);
void IconCmd_CreateNew(IconTabPort& port);
void IconCmd_EditMemory(IconTabPort& port);
// The current row's icon; refused while the grid is filled.
void IconCmd_Delete(IconTabPort& port);
void IconCmd_Invert(IconTabPort& port);
