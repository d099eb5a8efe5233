/*
 * Carries out the commands of the icon tab: showing, painting, importing, exporting, creating and
 * deleting icons, with every dialog and display left to an IconTabPort. The grid's current row
 * picks an icon, which is converted into the shared work bitmap IconTab.work and shown from there;
 * imports fill the same bitmap from a file. Grid rows count from 1 and icon indexes from 0, so a
 * row is turned into an index by subtracting 1. Changes to the icon list are followed by
 * IconCmd_Refresh, which brings grid, picture and memory texts back in step. A paint stroke runs
 * from IconCmd_Press through IconCmd_Move to IconCmd_Release, held together by IconTab.paintMode.
 */
#include "shell/icon_commands.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "base/common_text.h"
#include "base/msg_log.h"
#include "base/overwrite_question.h"
#include "base/tool_link.h"
#include "base/tool_settings.h"
#include "base/translation.h"
#include "model/appl_data.h"
#include "model/appl_file_state.h"
#include "model/appl_run_state.h"
#include "model/device_types.h"
#include "pageeditor/icon_list.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "project/colour_names.h"

IconTabState IconTab;

void IconCmd_Reset() { IconTab = IconTabState{}; }

namespace {

// The icon of the grid's current row, null when the row has none.
IconHeader* CurrentRowIcon() {
  // Row 0 is the heading and gives -1, which counts as no icon. Selecting the index is what makes
  // CurrentIconPtr stand for this row.
  const int32_t index = IconGridModel.currentRow - 1;
  if (index < 0 || index >= ICON_GetCount() || !ICON_SelectByIndex(index)) return nullptr;
  return CurrentIconPtr;
}

// A whole number with optional blanks around it.
bool ParseNumber(const std::string& text, int* value) {
  // strtol skips leading blanks and the loop below the trailing ones: " 12 " gives 12, while "",
  // "abc" and "12x" fail. On failure *value keeps what the caller put there.
  const char* start = text.c_str();
  char* end = nullptr;
  const long n = std::strtol(start, &end, 10);
  if (end == start) return false;
  while (*end == ' ') ++end;
  if (*end) return false;
  *value = int(n);
  return true;
}

std::string FileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first characters of a UTF-8 text that fit in max bytes, never half a character.
std::string Head(const std::string& text, size_t max) {
  if (text.size() <= max) return text;
  // Bytes of the form 10xxxxxx continue a character, so the cut moves back until it stands before
  // a first byte. With "aé" (3 bytes) and max 2, byte 2 is a continuation, the cut moves to 1 and
  // "a" remains.
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

// "File exists" question: only Yes overwrites.
bool MayOverwrite(const std::string& path) { return MayWriteOver(path.c_str(), nullptr, MB_ICONQUESTION); }

void RefuseDuringUpdate() { LogPrintf(MSG_LEVEL_WARNING, "Problem: Cannot modify during update."); }

// Paints the pixel under the view point with the current paint mode.
void PaintAt(IconTabPort& port, int32_t x, int32_t y) {
  IconHeader* icon = CurrentRowIcon();
  // View points are zoomed: at zoom 3, x = 7 lies in pixel column 2.
  const int32_t px = x / IconTab.zoom, py = y / IconTab.zoom;
  const int32_t before = IconPixel(icon, px, py, -1);
  // An unchanged pixel ends here, so dragging within one pixel neither redraws nor marks the
  // application modified.
  if (before < 0 || IconPixel(icon, px, py, IconTab.paintMode) == before) return;
  IconCmd_ShowIcon(port, IconGridModel.currentRow - 1);
  MarkApplicationModified();
}

// One BMP file: its name checked (8.3, may be kept after a question), read,
// shown, and appended as an icon after a question.
void ImportFile(IconTabPort& port, int32_t type, const std::string& path) {
  const std::string name = FileName(path);
  char error[64] = "";
  if (!ValidateShortName(name.c_str(), error)) {
    char text[900];
    std::snprintf(text, sizeof text,
                  Tr("This is not a valid DOS FILE NAME (8.3 characters):\r\n\r\n  %s\r\n\r\nError:  "
                     "%s\r\n\r\nPLEASE READ THE MANUAL to understand why this may cause problems.\r\n"
                     "Do you want to import the icon anyway ?"),
                  name.c_str(), error);
    if (ShowMessageBox(text, nullptr, MB_YESNOCANCEL | MB_ICONSTOP, 0) != mrYes) return;
  }
  // The file is read straight into the work bitmap, which is what gets shown and, after a Yes,
  // converted into the icon.
  if (!Bmp_Read(path.c_str(), &IconTab.work)) {
    char text[700];
    std::snprintf(text, sizeof text, Tr("Could not load the icon from bitmap file\r\n  %s\r\nInvalid file format ?"),
                  path.c_str());
    ShowMessageBox(text, nullptr, MB_OK | MB_ICONSTOP, 0);
    return;
  }
  IconCmd_ShowIcon(port, -1);
  port.ShowIconName("File:" + path);
  if (ShowMessageBox(Tr("Icon Image loaded.\r\nAppend this image to the icon list ?"), nullptr,
                     MB_YESNOCANCEL | MB_ICONQUESTION, 0) == mrYes) {
    IconHeader head{};
    // The icon is named after the part before the first dot, cut to the permitted length:
    // "LOGO.BMP" becomes "LOGO".
    StrCopyBounded(head.name, name.substr(0, name.find('.')).substr(0, MAX_ICON_NAME_LENGTH).c_str(),
                   sizeof head.name);
    head.width = int16_t(IconTab.work.width);
    head.height = int16_t(IconTab.work.height);
    head.type = uint8_t(type);
    // An icon too large to convert keeps the zeroed pixels it was created with.
    if (CreateIcon(&head) && ICON_SelectByName(head.name)) {
      BitmapToIcon(IconTab.work, CurrentIconPtr);
      // The new icon was appended, so its row equals the new count; the refresh below then shows
      // it.
      IconGridModel.currentRow = ICON_GetCount();
    } else {
      LogPrintf(MSG_LEVEL_ERROR, "%s", Tr("Error: Cannot insert new icon."));
    }
  }
  // Flag 4 within 119 loads the current row's icon into the work bitmap, so after a No the list's
  // icon replaces the file's picture.
  IconCmd_Refresh(port, 119);
  IconCmd_ShowIcon(port, -1);
}

}  // namespace

// Flag 1 refills the grid and flag 4 reloads the current icon; the memory texts are renewed
// whatever the flags. The callers' 119 (64+32+16+4+2+1) contains both, and its other bits are not
// tested here.
void IconCmd_Refresh(IconTabPort& port, int32_t flags) {
  if (flags & 1) {
    // The guard spans the filling, so that grid events raised by it are not taken for the user's
    // selections or edits.
    UiUpdateGuard filling;
    IconList_FillGrid(IconGridModel);
    // A current row that no longer exists, as after a deletion at the end, falls back to the first
    // icon row.
    if (IconGridModel.currentRow < 1 || IconGridModel.currentRow >= IconGridModel.RowCount())
      IconGridModel.currentRow = 1;
    port.ShowIconGrid();
    port.ShowApplyNames(false);
  }
  if (flags & 4) IconCmd_ShowIcon(port, IconGridModel.currentRow - 1);
  port.ShowIconMemory(IconList_FreeMemoryText(), IconList_OverSizeText());
}

void IconCmd_ShowNone(IconTabPort& port) {
  IconTab.work = IconBitmap();
  IconGridModel.currentRow = 1;
  // Flag 1 alone: flag 4 would load the first icon into the bitmap just emptied.
  IconCmd_Refresh(port, 1);
  port.ShowIconName("---");
  port.ShowIconPicture();
}

// An index from 0 on loads that icon into the work bitmap first; a negative one redraws the bitmap
// as it stands, which imports and exports use to show a picture that is not reloaded from the
// list.
void IconCmd_ShowIcon(IconTabPort& port, int32_t index) {
  if (index >= 0) {
    if (index >= ICON_GetCount()) {
      // No icon in that row (an application without icons): nothing is missing.
      IconTab.work = IconBitmap();
      port.ShowIconName("---");
    } else if (!ICON_SelectByIndex(index)) {
      port.ShowIconName("---");
      LogPrintf(MSG_LEVEL_WARNING, "Error: Cannot get parameters for icon #%d.", int(index));
    } else if (IconToBitmap(CurrentIconPtr, &IconTab.work)) {
      port.ShowIconName(std::string("\"") + CurrentIcon.name + "\"");
    } else {
      port.ShowIconName("---");
      LogPrintf(MSG_LEVEL_WARNING, Tr("Error: Cannot draw icon #%d."), int(index));
    }
  }
  int zoom = 0;
  // The zoom ends up between 1 and 5: "9" gives 5, "0" or "abc" gives 1. It must never be 0,
  // because the mouse handlers divide by it.
  IconTab.zoom = ParseNumber(port.ZoomText(), &zoom) && zoom >= 1 ? (zoom > 5 ? 5 : zoom) : 1;
  port.ShowIconPicture();
}

void IconCmd_ShowRow(IconTabPort& port, int32_t row) {
  if (row < 1 || row >= IconGridModel.RowCount()) return;
  IconGridModel.currentRow = row;
  IconGridModel.currentCol = ICC_NAME;
  {
    // The cursor moves under the guard, so an IconCmd_SelectCell it triggers returns at once and
    // the icon is loaded only by the call below.
    UiUpdateGuard filling;
    port.ShowIconCursor();
  }
  IconCmd_ShowIcon(port, row - 1);
}

void IconCmd_SelectCell(IconTabPort& port, int32_t col, int32_t row) {
  if (UiUpdateCounter > 0) return;
  IconGridModel.currentRow = row;
  IconGridModel.currentCol = col;
  port.ShowGridPosition("[" + std::to_string(col) + ", " + std::to_string(row) + "]");
  // The heading row still becomes the current row and shows its position, but has no icon to load.
  if (row > 0) IconCmd_ShowIcon(port, row - 1);
}

void IconCmd_EditCell(IconTabPort& port, int32_t col, const std::string& text, int32_t row) {
  if (UiUpdateCounter > 0 || row < 1 || row > ICON_GetCount()) return;
  // The text goes into the grid model only; a changed name waits there until IconCmd_ApplyNames
  // hands the grid over.
  IconGridModel.SetCell(col, row, text);
  port.ShowStatus(IconList_EditHint(col));
  if (col == ICC_NAME) port.ShowApplyNames(true);
}

void IconCmd_ApplyNames(IconTabPort& port) {
  port.ShowApplyNames(false);
  std::string status;
  IconList_ApplyNames(IconGridModel, &status);
  port.ShowStatus(status.c_str());
}

void IconCmd_Press(IconTabPort& port, int32_t x, int32_t y) {
  const int32_t value = IconPixel(CurrentRowIcon(), x / IconTab.zoom, y / IconTab.zoom, -1);
  if (value < 0) return;
  // The mode is chosen once, from the pixel first hit, and kept for the stroke, so dragging gives
  // all pixels the same value instead of toggling each by its own state.
  IconTab.paintMode = IconPaintModeFor(value);
  PaintAt(port, x, y);
}

void IconCmd_Move(IconTabPort& port, int32_t x, int32_t y) {
  const int32_t px = x / IconTab.zoom, py = y / IconTab.zoom;
  const int32_t value = IconPixel(CurrentRowIcon(), px, py, -1);
  std::string text = "(" + std::to_string(px) + "," + std::to_string(py) + ")";
  if (value >= 0) text += std::string("  Color ") + ColourToText(uint32_t(value));
  port.ShowMousePosition(text);
  // Only modes 0 and 1 go on painting while the mouse moves; with any other mode the press changes
  // its one pixel. After a release the mode is -1 and just the position text follows the mouse.
  if (IconTab.paintMode == 0 || IconTab.paintMode == 1) PaintAt(port, x, y);
}

void IconCmd_Release() { IconTab.paintMode = -1; }

void IconCmd_Import(IconTabPort& port) {
  int32_t type = 0;
  if (terminal_constants.display_type > 1) {
    int32_t item = 0;
    if (!port.AskImportFormat(&item)) return;
    const int32_t types[4] = {0, 1, 2, 4};
    // The dialog's item is a position, not the type itself: item 3 gives type 4, and an item
    // outside 0 to 3 gives type 0.
    type = types[item >= 0 && item < 4 ? item : 0];
  }
  IconCmd_ImportFiles(port, type);
}

void IconCmd_ImportFiles(IconTabPort& port, int32_t type) {
  // Run mode 0 and the table update come before the file dialog, so they take effect even when no
  // file is chosen.
  APPL_SetRunMode(0);
  port.UpdateAllTables();
  std::vector<std::string> paths;
  if (!port.ChooseBitmapFiles(Tr(type == 0 ? "Import monochrome Icon(s) from Bitmap-File(s)"
                                           : "Import colored Icon(s) from Bitmap-File(s)"),
                              &paths))
    return;
  for (const std::string& path : paths) ImportFile(port, type, path);
}

void IconCmd_ExportBmp(IconTabPort& port) {
  if (UiUpdateCounter > 0) {
    RefuseDuringUpdate();
    return;
  }
  IconHeader* icon = CurrentRowIcon();
  if (!icon || !IconToBitmap(icon, &IconTab.work)) return;
  IconTab.work.monochrome = icon->type == 0;
  // Shown with -1, the preview is the very bitmap to be written, including the monochrome flag
  // just set. An index would convert the icon afresh.
  IconCmd_ShowIcon(port, -1);
  const std::string proposed = std::string(icon->name) + ".bmp";
  std::string chosen;
  const FileDialogRequest request{"Save Icon as bitmap file", "BMP", "Windows Bitmap files (*.bmp)|*.BMP",
                                  ToolDirs.Icons, proposed.c_str(), 500, false};
  // The conditions run in order: a cancelled dialog or a refused overwrite stops silently, and the
  // message appears only when writing itself failed.
  if (port.ChooseSaveFile(request, &chosen) && MayOverwrite(chosen) && !Bmp_Write(chosen.c_str(), IconTab.work))
    ShowMessageBox(Tr("Could not save the icon bitmap."), nullptr, MB_OK | MB_ICONSTOP, 0);
  IconCmd_ShowIcon(port, IconGridModel.currentRow - 1);
}

// The selected rows count only if the current row is among them: with rows 2 and 3 selected and
// the cursor in row 5, row 5 alone is exported.
void IconCmd_ExportCSource(IconTabPort& port, std::set<int32_t> rows) {
  if (UiUpdateCounter > 0) return;
  if (!rows.count(IconGridModel.currentRow)) rows = {IconGridModel.currentRow};
  for (int32_t row : rows) {
    if (row < 1 || row > ICON_GetCount() || !ICON_SelectByIndex(row - 1)) continue;
    IconHeader* icon = CurrentIconPtr;
    const int32_t type = icon->type;
    if (!IconToBitmap(icon, &IconTab.work)) continue;
    IconTab.work.monochrome = type == 0;
    IconCmd_ShowIcon(port, -1);
    const std::string proposed = std::string(icon->name) + ".c";
    std::string chosen;
    const FileDialogRequest request{"Export Icon as \"C\"-sourcefile", "C", "C source files (*.c)|*.C",
                                    ToolDirs.Icons, proposed.c_str(), 500, false};
    // Cancelling the file dialog skips just this icon, whereas refusing to overwrite ends the
    // whole export.
    if (!port.ChooseSaveFile(request, &chosen)) continue;
    if (!MayOverwrite(chosen)) return;
    if (!ExportIconAsCSource(&IconTab.work, type, chosen.c_str()))
      ShowMessageBox(Tr("Could not convert the icon into a sourcefile."), nullptr, MB_OK | MB_ICONSTOP, 0);
  }
}

void IconCmd_InsertPicture(IconTabPort& port) {
  // Takes whatever picture the work bitmap holds at this moment, so the icon shown last is what
  // gets inserted.
  IconList_InsertFromBitmap(IconTab.work);
  IconCmd_Refresh(port, 119);
}

void IconCmd_CreateNew(IconTabPort& port) {
  // The proposed name carries the current count: with 12 icons it is "icon12".
  std::string name = "icon" + std::to_string(ICON_GetCount()), width, height;
  if (port.AskNewIcon(&name, &width, &height)) {
    int w = 32, h = 16;
    // Text that is not a whole number falls back to the default, 32 wide or 16 high, each on its
    // own.
    if (!ParseNumber(width, &w)) w = 32;
    if (!ParseNumber(height, &h)) h = 16;
    IconList_CreateNew(Head(name, MAX_ICON_NAME_LENGTH).c_str(), w, h);
  }
  IconCmd_Refresh(port, 119);
}

void IconCmd_EditMemory(IconTabPort& port) {
  IconList_RunMemoryDialog();
  IconCmd_Refresh(port, 1);
}

void IconCmd_Delete(IconTabPort& port) {
  if (UiUpdateCounter > 0) {
    RefuseDuringUpdate();
    return;
  }
  IconList_Delete(IconGridModel.currentRow - 1);
  port.UpdateTerminalSettings();
  // The refill also corrects the current row when the deleted icon was the last one.
  IconCmd_Refresh(port, 1);
}

void IconCmd_Invert(IconTabPort& port) {
  if (UiUpdateCounter > 0) return;
  IconList_Invert(IconGridModel.currentRow - 1);
  IconCmd_Refresh(port, 119);
}
