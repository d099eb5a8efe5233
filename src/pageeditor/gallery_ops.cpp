/*
 * Moves a display page between gallery files and the application's page table. Loading asks the
 * active port for a file and page number, reads that page into scratch storage, converts it to a
 * record, inserts it into eep_pages and then offers the repair dialogs. Saving runs the other way:
 * options, file name, overwrite question, write. A port has to be set before either, because the
 * idle one cancels both.
 */
#include "pageeditor/gallery_ops.h"

#include <cstdio>
#include <cstring>

#include "base/common_path.h"
#include "base/common_text.h"
#include "base/msg_log.h"
#include "base/overwrite_question.h"
#include "base/tool_link.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "pageeditor/page_slots.h"
#include "pageeditor/page_tab.h"
#include "platform/message_box.h"
#include "project/interp_error_report.h"
#include "project/project_editing.h"
#include "project/tool_module.h"

PageInfo GallerySaveInfo;
int32_t GallerySaveInfoSet = 0;

namespace {
GalleryPort g_idle;
GalleryPort* g_port = nullptr;
}  // namespace

// Keeps just the pointer, so the port must stay alive while it is set; null brings back g_idle.
void SetGalleryPort(GalleryPort* port) { g_port = port; }
GalleryPort& ActiveGalleryPort() { return g_port ? *g_port : g_idle; }

void Gallery_Folder(char* folder) {
  StrCopyBounded(folder, ToolDirs.Gallery, 512);
  SelectGalleryForDisplay(folder);
}

int LoadPageFromGallery(const char* caption, int32_t target, int32_t flags) {
  GalleryPort& port = ActiveGalleryPort();
  if (!caption || !caption[0]) caption = TranslateText(0, "Pick a display page from the gallery");
  char folder[512];
  Gallery_Folder(folder);
  std::string path;
  int32_t number = 0;
  if (port.PickPage(caption, folder, &path, &number) != 1) return 0;

  // Scratch, filled anew before each use; static only to keep it off the stack.
  static DisplayPage loaded;
  static EEP_PageDef record;
  PageInfo info{};
  const int pages = LoadPageFromFile(path.c_str(), number, &loaded, nullptr, &info);
  // The result is used as the file's page count and number counts from 0, so a file of 3 pages
  // accepts 0 to 2.
  if (pages < 1 || number < 0 || number >= pages) {
    LogPrintf(MSG_LEVEL_WARNING, TranslateText(0, "Error: Cannot load page #%d from \"%s\"."), int(number), path.c_str());
    return 0;
  }
  WorkingPageToPageRecord(&loaded, &record);
  char name[MAX_PAGE_NAME_LENGTH + 1];
  StrCopyBounded(name, record.hdr.pn, sizeof name);
  // The name is compared before the insert; afterwards the search could find the new page itself.
  if (FindPageSlotByName(name) >= 0) RenameDisplayPage(record.hdr.pn);

  int32_t slot;
  if (OverviewEmptySpotSelected || target < 0 || target > 255) {
    slot = PageEd_InsertPageRecord(1, &record, FindPageSlotAfter(0));
  } else {
    PageCheckStats st;
    // The count is tested first, so a slot past the last page counts as unused whatever eep_pages
    // still holds there.
    const bool used = target < general_settings.nr_display_pages && CheckPageDefinitions(&eep_pages[target], &st);
    slot = PageEd_InsertPageRecord(used ? 1 : 2, &record, target);
    port.UpdateTerminalSettings();
    port.RenderOverview(0xF7);
  }
  // A slot outside the table skips the checks and the repair dialogs.
  if (slot >= 0 && slot < MAX_DISPLAY_PAGES_WOS) {
    if (ToolSet.EditorAlertOnDifferentScreenSize) CheckPageResolution(slot);
    PageCheckStats st;
    CheckPageDefinitions(&eep_pages[slot], &st);
    SetCurrentPageNr(slot);
    if ((flags & 1) && st.MenuItems > 0) {
      port.CheckMenuLinks(slot, st.FirstBrokenLinkLine);
      SelectPageForEditing(slot, 0);
      PendingSimulatorPage = slot;
    }
    if ((flags & 2) && (st.VariableReferences > 0 || st.ObdExpressions > 0 || st.UnresolvedReferences > 0)) {
      port.CorrectReferences(slot, st.FirstExpressionError, st.FirstUnresolvedLine);
      SelectPageForEditing(slot, 0);
      PendingSimulatorPage = slot;
    }
  }
  MarkApplicationModified();
  port.UpdateTerminalSettings();
  port.UpdateDisplayLines();
  OverviewRefreshFlags |= 0x84;
  return 1;
}

std::string Gallery_SaveName(const char* pageName) {
  char name[MAX_PAGE_NAME_LENGTH + 1];
  StrCopyBounded(name, pageName ? pageName : "", sizeof name);
  // The extension is added before the check, so the complete file name is judged.
  const std::string file = std::string(name) + ".pag";
  // a plain file name of the folder, never one of a folder below it
  if (std::strpbrk(name, "/\\")) return std::string();
  return IsConfinedName(file.c_str()) ? file : std::string();
}

int SavePageToGallery(int32_t slot) {
  if (!GallerySaveInfoSet) {
    GallerySaveInfoSet = 1;
    GallerySaveInfo = PageInfo{};
    GallerySaveInfo.flags = 3;
    StrCopyBounded(GallerySaveInfo.descr[0], "<enter your description here>", sizeof GallerySaveInfo.descr[0]);
    StrCopyBounded(GallerySaveInfo.descr[1], "Author:", sizeof GallerySaveInfo.descr[1]);
    StrCopyBounded(GallerySaveInfo.descr[2], "Remarks:", sizeof GallerySaveInfo.descr[2]);
  }
  // Where char is signed, the cast keeps a name that starts with a character from 0x80 up from
  // comparing as negative and passing for unnamed.
  if (slot < 0 || slot > 255 || uint8_t(eep_pages[slot].hdr.pn[0]) <= ' ') return 0;
  GalleryPort& port = ActiveGalleryPort();
  char folder[512];
  Gallery_Folder(folder);
  const EEP_PageDef& page = eep_pages[slot];
  // The dialog gets GallerySaveInfo itself, so what it changes there is offered again at the next
  // save.
  if (port.PrepareSave(page, &GallerySaveInfo) != mrOk) return 0;
  char name[MAX_PAGE_NAME_LENGTH + 1];
  StrCopyBounded(name, page.hdr.pn, sizeof name);
  char title[160];
  std::snprintf(title, sizeof title, TranslateText(0, "Save display page \"%s\" in gallery"), name);
  std::string path;
  if (port.ChooseSaveFile(title, folder, Gallery_SaveName(name).c_str(), &path) != 1 || path.empty()) return 0;
  if (!MayWriteOver(path.c_str(), "Page Gallery File already exists...", MB_ICONWARNING | MB_DEFBUTTON2)) return 0;
  // A failed write is only logged.
  if (WritePageGalleryFile(path.c_str(), &page, &GallerySaveInfo) != 0)
    LogPrintf(MSG_LEVEL_WARNING, TranslateText(0, "Error: Cannot write \"%s\"."), path.c_str());
  return 1;
}

// Clearing the flag makes the next save put the preset description lines in again. The port is let
// go, not deleted.
void Gallery_Reset() {
  GallerySaveInfo = PageInfo{};
  GallerySaveInfoSet = 0;
  g_port = nullptr;
}
