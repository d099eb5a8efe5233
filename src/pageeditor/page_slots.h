// Page slots and the operations on whole pages and on the line slots of the
// current page: create, delete, copy, paste and rename pages with the pages
// above moving to keep the list packed, insert and delete lines, step between
// pages, and the question that adapts a page designed for another display size.
#pragma once
#include <cstdint>

#include "model/appl_data.h"

// One copy of each for the whole main window.
extern EEP_PageDef PageClipboard;
extern int32_t PageClipboardSourceNr;     // page copied, -1 empty
extern EEP_Command DisplayLineClipboard;
extern EEP_Command CommandLineClipboard;
extern EEP_Command EventLineClipboard;
extern int32_t LineClipboardKind;         // kind of the line last copied by a deletion
// Per page: the design-size question was answered.
extern int32_t ResolutionAsked[MAX_DISPLAY_PAGES_WOS];
// The page the page-list popup and the overview refer to, and whether the last
// overview click hit no page.
extern int32_t PopupTargetPage;
extern int32_t OverviewEmptySpotSelected;

// The clipboards' start values.
void PageEd_InitClipboards();

// Creates a page in slot page; with a negative page in the first free slot. When
// the slot is in use, the pages from it up to the next free slot move up by one.
// The page gets the name "page<n>", the target's display size and the default
// page colours and becomes the page being edited. Returns the slot, or -1
// (logged) when no slot is free or the index is illegal.
int32_t PageEd_CreatePage(int32_t page);
// The pages above page up to the next free slot move down by one. 0 for an
// illegal index.
int PageEd_DeletePage(int32_t page);
// The page goes into PageClipboard. 0 for an illegal index.
int PageEd_CopyPage(int32_t page);
// Mode 1 creates the slot first, any other mode writes the existing slot. The
// record's name is made unique (the record itself is renamed), then it is copied
// into the slot, which becomes the current page. -1 while tables are filled or
// the window starts, or when the slot cannot be had.
int32_t PageEd_InsertPageRecord(int mode, EEP_PageDef* record, int32_t page);
void PageEd_ShowPageLimitHint();
// Inserts a line of kind 1..3 into slot start of the current page (offering to
// create the page when there is none). 1 when inserted.
int PageEd_InsertPageLine(int32_t start, uint8_t kind, const EEP_Command* source);
// Deletes the line (kind 254: whatever kind the slot has), keeping a copy in the
// kind's clipboard when asked. 1 when deleted. The caller marks the application
// modified.
int PageEd_DeletePageLine(int32_t line, uint8_t kind, int keepCopy);

// The page-list popup's operations on PopupTargetPage.
void PageEd_DeleteTargetPage();
void PageEd_PastePageFromBuffer();
// Asks for a new page name (up to three attempts); 1 when the name field was renamed.
int RenameDisplayPage(char* nameField);
// The name prompt of the rename (installed by the tool, answered by tests): the
// text in/out holds maxLength + 1 bytes; returns 1 on OK.
using PageNamePrompt = int (*)(const char* caption, const char* label1, const char* label2, int32_t maxLength,
                               char* text);
extern PageNamePrompt PageNamePromptHook;

// Nearest used slot below or above from (below nr_display_pages), -1 none.
int32_t PageEd_PrevUsedPage(int32_t from);
int32_t PageEd_NextUsedPage(int32_t from);
// Makes page current, shows it in the simulated terminal at the next tick and,
// with the option set, asks the design-size question.
void PageEd_SwitchToPage(int32_t page);
// The page switcher's item: the first slot of that name, -1 none.
int32_t PageEd_PageOfName(const char* text);
// The page-number field's text as an expression ("$2" is page 2); a used slot
// becomes the current page. 1 when it did.
int PageEd_PageNumberEntered(const char* text);
// The design-size question for one page.
void CheckPageResolution(int32_t page);
