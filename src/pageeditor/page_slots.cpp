/*
 * Manages the display pages in eep_pages, where a slot's index is also its page number and an
 * empty name frees the slot. Creating and deleting shift the pages between the given slot and the
 * next free one, and each moved page gets its number written again. The popup operations are built
 * from these steps: deleting copies the page to the clipboard first, pasting creates a slot and
 * overwrites it with the record. Changes are passed on through shared state, such as bits in
 * OverviewRefreshFlags for the overview and PendingSimulatorPage for the simulated terminal.
 */
#include "pageeditor/page_slots.h"

#include <cstdio>
#include <cstring>

#include "display/disp_page.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/page_gallery.h"
#include "project/project_editing.h"
#include "project/tool_module.h"
#include "pageeditor/page_lines.h"
#include "pageeditor/page_tab.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "runtime/appl_reset.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"
#include "base/msg_log.h"
#include "base/tool_link.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"

EEP_PageDef PageClipboard;
int32_t PageClipboardSourceNr = -1;
EEP_Command DisplayLineClipboard;
EEP_Command CommandLineClipboard;
EEP_Command EventLineClipboard;
int32_t LineClipboardKind = 0;
int32_t ResolutionAsked[MAX_DISPLAY_PAGES_WOS];
int32_t PopupTargetPage = -1;
int32_t OverviewEmptySpotSelected = 0;
PageNamePrompt PageNamePromptHook = nullptr;

namespace {
int32_t PageCount() { return general_settings.nr_display_pages; }

// A page index must lie both inside the array and below the number of pages configured in the
// settings, which may be smaller.
bool UsablePage(int32_t page) { return page >= 0 && page < MAX_DISPLAY_PAGES_WOS && page < PageCount(); }

bool UsedPage(int32_t page) { return UsablePage(page) && PageSlotInUse(eep_pages[page]); }

void LogNoFreePage() {
  LogPrintf(MSG_LEVEL_ERROR, TranslateText(0, "Error: Cannot create a new page, all %d pages used."), int(PageCount()));
  PageEd_ShowPageLimitHint();
}

int32_t FirstFreeSlot() {
  for (int i = 0; i < PageCount() && i < MAX_DISPLAY_PAGES_WOS; ++i)
    if (!PageSlotInUse(eep_pages[i])) return i;
  return -1;
}

void SetPageNumber(int32_t slot) { eep_pages[slot].hdr.page_nr = slot; }

// A used page other than except with that name, -1 none.
int32_t OtherPageNamed(const char* name, int32_t except) {
  const int32_t found = FindPageSlotByName(name);
  // When the lookup stops at the page to be ignored, a second page of the same name may still
  // follow, so the search goes on behind it.
  if (found < 0 || found != except) return found;
  for (int32_t i = found + 1; i < MAX_DISPLAY_PAGES_WOS && i < PageCount(); ++i)
    if (PageSlotInUse(eep_pages[i]) && std::strncmp(eep_pages[i].hdr.pn, name, MAX_PAGE_NAME_LENGTH) == 0) return i;
  return -1;
}

// Pages move between slots: the graphic editor's copy goes back first, so that
// it never lands on the page that takes its slot.
void BeforePagesMove() { PageTab_TakeBackEditorChanges(1); }
}  // namespace

void PageEd_InitClipboards() {
  std::memset(&PageClipboard, 0, sizeof PageClipboard);
  PageClipboard.hdr.fc = 0;
  PageClipboard.hdr.fn = 7;
  PageClipboard.hdr.bc = 7;
  PageClipboard.hdr.bn = 0;
  PageClipboardSourceNr = -1;
  InitDefaultDisplayLine(&DisplayLineClipboard);
  StrCopyBounded(DisplayLineClipboard.def.displ.fs, "empty", sizeof DisplayLineClipboard.def.displ.fs);
  std::memset(&CommandLineClipboard, 0, sizeof CommandLineClipboard);
  // The kind is set after the zeroing, so that a clipboard nothing was copied to still holds a
  // line of its own kind. PageEd_InsertPageLine uses this one when it gets no source for a command
  // line.
  CommandLineClipboard.kind = CMD_COMMAND_LINE;
  std::memset(&EventLineClipboard, 0, sizeof EventLineClipboard);
  EventLineClipboard.kind = CMD_EVENT_DEF;
  LineClipboardKind = 0;
  std::memset(ResolutionAsked, 0, sizeof ResolutionAsked);
  PopupTargetPage = -1;
  OverviewEmptySpotSelected = 0;
}

void PageEd_ShowPageLimitHint() {
  if (Language == LANGUAGE_GERMAN)
    LogPrintf(MSG_LEVEL_ERROR, " Selbstdefinierte 'Anzahl Display-Seiten' unter 'Einstellungen .. Terminal-Einstellungen': %d",
              int(PageCount()));
  else
    LogPrintf(MSG_LEVEL_ERROR, " Self-defined limit of 'Number of Pages' on the Settings tab, Terminal Settings: %d",
              int(PageCount()));
}

int32_t PageEd_CreatePage(int32_t page) {
  int32_t slot = page;
  if (page < 0) {
    slot = FirstFreeSlot();
    if (slot < 0) {
      LogNoFreePage();
      ShowMessageBox(TranslateText(0, "Cannot create a new page.\r\nAll available pages are already used."), nullptr,
                     0, 0);
      return -1;
    }
  } else if (UsablePage(page)) {
    // A free slot at page itself gives free equal to page, and then nothing has to move.
    const int32_t free = FindFreePageSlot(page);
    if (free < 0 || free >= PageCount()) {
      LogNoFreePage();
      return -1;
    }
    if (free > page) BeforePagesMove();
    // Runs from the top down so that no page is overwritten before it has moved. With page 2 and
    // free slot 5, page 4 goes to 5, 3 to 4 and 2 to 3, after which slot 2 is cleared for the new
    // page.
    for (int32_t k = free; k > page; --k) {
      eep_pages[k] = eep_pages[k - 1];
      SetPageNumber(k);
    }
  }
  // An index of zero or more beyond the limits took neither branch above and is turned down here,
  // before it can index the array.
  if (!UsablePage(slot)) {
    LogPrintf(MSG_LEVEL_ERROR, TranslateText(0, "Error: illegal page index (%d)."), int(slot));
    return -1;
  }
  EEP_PageDef& p = eep_pages[slot];
  // Clears the lines along with the header, because after a shift the slot still holds the page
  // that moved up.
  std::memset(&p, 0, sizeof p);
  p.hdr.page_nr = slot;
  std::snprintf(p.hdr.pn, sizeof p.hdr.pn, "page%d", int(slot));
  p.hdr.dw = int16_t(terminal_constants.display_width);
  p.hdr.dh = int16_t(terminal_constants.display_height);
  p.hdr.fc = uint32_t(HarmonizedColours[0]);
  p.hdr.bc = uint32_t(HarmonizedColours[1]);
  p.hdr.fn = uint32_t(HarmonizedColours[2]);
  p.hdr.bn = uint32_t(HarmonizedColours[3]);
  NormalisePageHeader(&p.hdr);
  SelectPageForEditing(slot, 1);
  MarkApplicationModified();
  OverviewRefreshFlags |= 0x80;
  return slot;
}

int PageEd_DeletePage(int32_t page) {
  if (!UsablePage(page) || PageCount() <= 0) {
    LogPrintf(MSG_LEVEL_WARNING, TranslateText(0, "Error: illegal page index (%d). Cannot delete."), int(page));
    return 0;
  }
  // Only the pages up to the next gap move; those behind it keep their numbers. With no gap the
  // last configured slot is the end of the move.
  int32_t free = FindFreePageSlot(page);
  if (free < 0 || free >= PageCount()) free = PageCount() - 1;
  BeforePagesMove();
  // Runs upwards, the reverse of the order in PageEd_CreatePage. Deleting page 2 with slot 5 free
  // copies 3 to 2, 4 to 3 and the free slot 5 to 4.
  for (int32_t k = page; k < free; ++k) {
    eep_pages[k] = eep_pages[k + 1];
    SetPageNumber(k);
  }
  // When all slots were in use, the last one still holds the page that was just copied down.
  // Clearing its name frees the slot and removes the duplicate.
  eep_pages[free].hdr.pn[0] = 0;
  MarkApplicationModified();
  OverviewRefreshFlags |= 0x80;
  return 1;
}

int PageEd_CopyPage(int32_t page) {
  if (!UsablePage(page)) {
    LogPrintf(MSG_LEVEL_WARNING, TranslateText(0, "Error: illegal page index (%d). Cannot copy."), int(page));
    return 0;
  }
  PageClipboard = eep_pages[page];
  PageClipboardSourceNr = page;
  return 1;
}

// Mode 1 makes room through PageEd_CreatePage and then replaces the fresh page, so the defaults
// set there do not survive. Any other mode overwrites what the slot holds.
int32_t PageEd_InsertPageRecord(int mode, EEP_PageDef* record, int32_t page) {
  if (UiUpdateCounter > 0 || EditorStartupPending || !record) return -1;
  const int32_t slot = mode == 1 ? PageEd_CreatePage(page) : page;
  if (!UsablePage(slot)) return -1;
  // The slot itself is overwritten: only another page's name counts as taken.
  for (int32_t k = slot; k >= 0 && k < MAX_DISPLAY_PAGES_WOS;) {
    char name[MAX_PAGE_NAME_LENGTH + 1];
    StrCopyBounded(name, record->hdr.pn, sizeof name);
    const int32_t found = OtherPageNamed(name, slot);
    if (found < 0) break;
    char existing[MAX_PAGE_NAME_LENGTH + 1];
    StrCopyBounded(existing, eep_pages[found].hdr.pn, sizeof existing);
    LogPrintf(MSG_LEVEL_WARNING, TranslateText(0, "Warning: Page \"%s\" already exists. Inserted page renamed."), existing);
    std::snprintf(record->hdr.pn, sizeof record->hdr.pn, "page%d", int(k));
    ++k;
  }
  eep_pages[slot] = *record;
  // The record still carries the number of the page it was copied from.
  SetPageNumber(slot);
  SetCurrentPageNr(slot);
  return slot;
}

// Works on the current page and may create it first. The line goes into the kind's group through
// PageLines_Insert, after a separate search for a free slot that lets a full page be told apart
// from a bad position.
int PageEd_InsertPageLine(int32_t start, uint8_t kind, const EEP_Command* source) {
  if (CurrentPageNr >= PageCount()) {
    LogPrintf(MSG_LEVEL_WARNING, TranslateText(0, "Error: Maximum page number exceeded (%d)."), int(CurrentPageNr));
    return 0;
  }
  if (CurrentPageNr < 0 || !PageSlotInUse(eep_pages[CurrentPageNr])) {
    if (ShowMessageBox(TranslateText(0, "No page present. Do you want to create one ?"), nullptr,
                       MB_YESNOCANCEL | MB_ICONINFORMATION, 0) != mrYes)
      return 0;
    if (CurrentPageNr < 0) SetCurrentPageNr(0);
    PageEd_CreatePage(CurrentPageNr);
  }
  // Checked again because creating the page above can fail and leave the current page unusable.
  const bool valid = CurrentPageValid() && PageSlotInUse(eep_pages[CurrentPageNr]);
  if (!valid || start < 0 || start >= MAX_COMMANDS_PER_PAGE || start >= PageLines_Limit()) {
    LogPrintf(MSG_LEVEL_WARNING, TranslateText(0, "Error: Cannot insert command line %d into page %d"), int(start), int(CurrentPageNr));
    return 0;
  }
  MarkApplicationModified();
  EEP_Command* lines = eep_pages[CurrentPageNr].cmd;
  const EEP_Command* from = source;
  // Just command lines fall back on their clipboard; for the other kinds a null source is passed
  // on as it is.
  if (kind == CMD_COMMAND_LINE && !from) from = &CommandLineClipboard;
  const int32_t free = PageLines_FindFree(lines, start, kind);
  if (free < 0) {
    LogPrintf(MSG_LEVEL_WARNING, "%s", TranslateText(0, "Error: Cannot insert a new line, all lines used."));
    ShowMessageBox(TranslateText(0, "Cannot insert a new command line.\r\nAll available lines on this page are used."),
                   nullptr, MB_ICONWARNING, 0);
    return 0;
  }
  if (PageLines_Insert(lines, start, kind, from) < 0) {
    // An event below the event group's free slot would overwrite it.
    LogPrintf(MSG_LEVEL_WARNING, TranslateText(0, "Error: Cannot insert command line %d into page %d"), int(start), int(CurrentPageNr));
    return 0;
  }
  return 1;
}

// The kind given must match the kind found in the slot, so a caller with an outdated view of the
// page cannot delete a line of another kind. Kind 254 takes over the slot's kind and thereby skips
// this check.
int PageEd_DeletePageLine(int32_t line, uint8_t kind, int keepCopy) {
  if (!CurrentPageValid()) {
    LogPrintf(MSG_LEVEL_WARNING, TranslateText(0, "Error: Cannot delete line on page %d."), int(CurrentPageNr));
    return 0;
  }
  if (line < 0 || line >= MAX_COMMANDS_PER_PAGE) {
    LogPrintf(MSG_LEVEL_WARNING, TranslateText(0, "Error: Cannot delete line nr %d on page %d."), int(line), int(CurrentPageNr));
    return 0;
  }
  EEP_Command* lines = eep_pages[CurrentPageNr].cmd;
  const uint8_t own = lines[line].kind;
  if (kind == 254) kind = own;
  if (own != kind) {
    LogPrintf(MSG_LEVEL_WARNING, TranslateText(0, "Error: Cannot/must not delete line of type %d (dec)."), int(own));
    return 0;
  }
  if (keepCopy && kind >= CMD_DISPLAY_LINE && kind <= CMD_EVENT_DEF) {
    // The order follows the numbers of the kinds, since kind - 1 is the index; the range test
    // above keeps it within the three entries.
    EEP_Command* clip[] = {&DisplayLineClipboard, &CommandLineClipboard, &EventLineClipboard};
    *clip[kind - 1] = lines[line];
    LineClipboardKind = kind;
  }
  return PageLines_Delete(lines, line);
}

void PageEd_DeleteTargetPage() {
  if (UiUpdateCounter > 0 || EditorStartupPending || !UsablePage(PopupTargetPage)) return;
  const int32_t target = PopupTargetPage;
  // The copy comes first, because the deletion overwrites the slot. The deleted page can be pasted
  // again afterwards.
  PageEd_CopyPage(target);
  PageEd_DeletePage(target);
  if (target + 1 < PageCount()) SetCurrentPageNr(target + 1);
  SelectPageForEditing(CurrentPageNr, 1);
  // The terminal is asked to change pages only when it does not already show the current one.
  if (display_page.hdr.page_nr != CurrentPageNr) PendingSimulatorPage = CurrentPageNr;
  OverviewRefreshFlags |= 0x84;
}

void PageEd_PastePageFromBuffer() {
  if (UiUpdateCounter > 0 || EditorStartupPending) return;
  if (PageClipboardSourceNr < 0) {
    LogPrintf(MSG_LEVEL_WARNING, "%s", TranslateText(0, "Error: No display page in buffer. Cannot paste."));
    return;
  }
  // Without a target page the -1 reaches PageEd_CreatePage, which then looks for the first free
  // slot.
  const int32_t slot = OverviewEmptySpotSelected ? FindPageSlotAfter(0) : PopupTargetPage;
  // The clipboard itself is handed over, so a new name given because of a clash stays in it for
  // the next paste.
  const int32_t used = PageEd_InsertPageRecord(1, &PageClipboard, slot);
  // The tables show the pasted page, not the empty one the slot was created with.
  if (used >= 0) SelectPageForEditing(used, 1);
  OverviewRefreshFlags |= 0x84;
}

// The name field must hold MAX_PAGE_NAME_LENGTH + 1 bytes, as all of them are cleared before the
// new name is written. It is left alone until a name has been accepted.
int RenameDisplayPage(char* nameField) {
  if (!nameField) return 0;
  BeforePagesMove();  // the graphic editor's copy must not bring the old name back
  // The previous run mode is put back at the end; cancelling leaves the loop by break and not by
  // return, so that this still happens.
  const int32_t previousMode = APPL_SetRunMode(0);
  char oldName[MAX_PAGE_NAME_LENGTH + 1];
  StrCopyBounded(oldName, nameField, sizeof oldName);
  const char* caption = TranslateText(0, "Rename display page");
  char label1[96], label2[96];
  std::snprintf(label1, sizeof label1, TranslateText(0, "Old name: \"%s\""), oldName);
  std::snprintf(label2, sizeof label2, TranslateText(0, "Avoid dupe names, use max %d letters."),
                int(terminal_constants.max_page_name_length));
  char base[MAX_PAGE_NAME_LENGTH + 1];
  StrCopyBounded(base, oldName, sizeof base);
  bool accepted = false;
  char entered[MAX_PAGE_NAME_LENGTH + 1] = "";
  for (int attempt = 0; attempt < 3 && !accepted; ++attempt) {
    char text[MAX_PAGE_NAME_LENGTH + 1];
    if (!MakeUniquePageName(base, text)) StrCopyBounded(text, base, sizeof text);
    // Without an installed prompt the rename ends here like a cancelled one.
    if (!PageNamePromptHook || PageNamePromptHook(caption, label1, label2, MAX_PAGE_NAME_LENGTH, text) != 1) break;
    StrCopyBounded(entered, text, sizeof entered);
    // The next attempt builds its proposal from what was just entered, not from the old name.
    StrCopyBounded(base, entered, sizeof base);
    // A name that does not begin above the blank would free the page's slot.
    if (uint8_t(entered[0]) <= ' ' || uint8_t(entered[0]) == 0xFF) continue;
    if (FindPageSlotByName(entered) < 0) {
      accepted = true;
      break;
    }
    char question[160];
    std::snprintf(question, sizeof question,
                  TranslateText(0, "The page name \"%s\" is already used.\r\nIgnore this problem and use the name anyway ?"),
                  entered);
    const int answer = ShowMessageBox(question, caption, MB_YESNOCANCEL | MB_ICONQUESTION, 0);
    if (answer == mrYes) accepted = true;
    else if (answer != mrNo) break;
  }
  if (accepted) {
    std::memset(nameField, 0, MAX_PAGE_NAME_LENGTH + 1);
    StrCopyBounded(nameField, entered, MAX_PAGE_NAME_LENGTH + 1);
    MarkApplicationModified();
    OverviewRefreshFlags |= 0x84;
  }
  APPL_SetRunMode(previousMode);
  return accepted ? 1 : 0;
}

int32_t PageEd_PrevUsedPage(int32_t from) {
  // A start beyond the page count is pulled back to it, so the search begins at the last
  // configured page at most. With slots 0 and 3 in use, the page before 3 is 0.
  for (int32_t p = (from > PageCount() ? PageCount() : from) - 1; p >= 0; --p)
    if (UsedPage(p)) return p;
  return -1;
}

// A start of -1 finds the first used page, because the search begins one above it.
int32_t PageEd_NextUsedPage(int32_t from) {
  for (int32_t p = from + 1; p < PageCount() && p < MAX_DISPLAY_PAGES_WOS; ++p)
    if (p >= 0 && UsedPage(p)) return p;
  return -1;
}

void PageEd_SwitchToPage(int32_t page) {
  // Comes first, while CurrentPageNr still names the page being left.
  PageTab_TakeBackEditorChanges(0);
  SetCurrentPageNr(page);
  SelectPageForEditing(page, 0);
  PendingSimulatorPage = page;
  if (ToolSet.EditorAlertOnDifferentScreenSize) CheckPageResolution(page);
}

int32_t PageEd_PageOfName(const char* text) {
  if (!text || uint8_t(text[0]) <= ' ') return -1;
  char name[MAX_PAGE_NAME_LENGTH + 1];
  // Cuts the text to the longest possible page name, so a longer item still matches on the part a
  // page can store.
  StrCopyBounded(name, text, sizeof name);
  for (int32_t p = 0; p < PageCount() && p < MAX_DISPLAY_PAGES_WOS; ++p)
    if (std::strncmp(eep_pages[p].hdr.pn, name, MAX_PAGE_NAME_LENGTH) == 0 && eep_pages[p].hdr.pn[0]) return p;
  return -1;
}

int PageEd_PageNumberEntered(const char* text) {
  if (UiUpdateCounter > 0 || PageCount() <= 0 || !text) return 0;
  int32_t page;
  {
    // The inner block ends the guard's life right after the evaluation, before the page is
    // selected.
    ScanCursorGuard cursor;
    Intp->ScanPtr = text;
    page = CalcSum(EF_NO_OUTSIDE_EFFECT);
  }
  // The result of the expression can be any number; one outside the limits or on a free slot
  // changes nothing.
  if (!UsedPage(page)) return 0;
  SetCurrentPageNr(page);
  SelectPageForEditing(CurrentPageNr, 0);
  if (display_page.hdr.page_nr != CurrentPageNr) PendingSimulatorPage = CurrentPageNr;
  return 1;
}

// Asks at most once per page after No or Cancel, until PageEd_InitClipboards clears the marks.
// Pages that need no rescaling return without a mark, so they are looked at again on the next
// call.
void CheckPageResolution(int32_t page) {
  if (page < 0 || page >= MAX_DISPLAY_PAGES_WOS || ResolutionAsked[page]) return;
  const int32_t w = terminal_constants.display_width, h = terminal_constants.display_height;
  EEP_PageDef& p = eep_pages[page];
  if (!PageNeedsRescale(w, h, &p)) return;
  char name[MAX_PAGE_NAME_LENGTH + 1];
  StrCopyBounded(name, p.hdr.pn, sizeof name);
  char text[320];
  std::snprintf(text, sizeof text,
                TranslateText(0, "The page '%s' was designed for %d * %d pixels.\r\nAdapt to current screen resolution ( "
                                 "%d * %d ) ?"),
                name, int(p.hdr.dw), int(p.hdr.dh), int(w), int(h));
  const int answer = ShowMessageBox(text, TranslateText(0, "Panelwright"), MB_YESNOCANCEL | MB_ICONQUESTION, 0);
  if (answer == mrYes) {
    // Stays unmarked after Yes, so that a later change of the display size can bring up the
    // question again.
    ResolutionAsked[page] = 0;
    RescalePage(w, h, &p);
    MarkApplicationModified();
    SetCurrentPageNr(page);
    SelectPageForEditing(page, 0);
    PendingSimulatorPage = page;
    DISP_SwitchPage(1, page);
    PageTab_UpdateAllTables(0x77);
  } else if (answer == mrNo) {
    ResolutionAsked[page] = 1;
    UiUpdateGuard filling;
    // No is also stored in the page's own flags, whereas Cancel leaves the page unchanged and sets
    // just the mark in ResolutionAsked.
    p.hdr.fl = int16_t(p.hdr.fl | PG_DONT_SCALE);
    MarkApplicationModified();
    ActivePageTabPort().UpdatePageHeaderPanel(0x77);
  } else {
    ResolutionAsked[page] = 1;
  }
}
