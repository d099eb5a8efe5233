// The main window's page tab as the editors reach it: what the page tab
// protocol asks of the main window, installed by the main window; a port that
// does nothing while none is installed.
#pragma once
#include <cstdint>

#include "model/appl_data.h"

// The sheets of the page tab's inner page control.
enum class PageSheet { PageEditor, PageHeader, DisplayLines, EventDefs, DrawCommands };

// What the page tab protocol asks of the main window. Every refresh takes the
// update flags: 1 contents, 2 limits and lists of the property editors, 4 the
// panel of the selected entry, 8 column widths (0x77 the common request).
class PageTabPort {
 public:
  virtual ~PageTabPort() = default;
  virtual void UpdatePageHeaderPanel(int32_t flags) { (void)flags; }
  virtual void UpdateDisplayLinesGrid(int32_t flags) { (void)flags; }
  virtual void UpdateGeneralCommandsGrid(int32_t flags) { (void)flags; }
  virtual void UpdateLocalEventsGrid(int32_t flags) { (void)flags; }
  virtual void UpdateCanopenChannelGrids(int32_t flags) { (void)flags; }
  virtual void UpdateVarDefsGrid(int32_t flags) { (void)flags; }
  virtual void UpdateGlobalEventsGrid(int32_t flags) { (void)flags; }
  virtual void UpdateTerminalSettingsGrids(int32_t flags) { (void)flags; }
  virtual void UpdateIconList(int32_t flags) { (void)flags; }
  virtual void UpdateTextArrayGrid(int32_t flags) { (void)flags; }
  // Makes the "Script" tab and its tab button visible.
  virtual void ShowScriptTab() {}
  // The main window's tabs (with the update counter raised).
  virtual void ActivateCurrentPageTab() {}
  virtual void ActivateScriptTab() {}
  virtual void FocusScriptEditor() {}
  // The inner page control of the page tab.
  virtual PageSheet ActiveSheet() { return PageSheet::DisplayLines; }
  virtual void SetActiveSheet(PageSheet sheet) { (void)sheet; }
  // Makes the row of the sheet's grid current (and focuses the grid).
  virtual void ShowGridRow(PageSheet sheet, int32_t row, bool focus) { (void)sheet, (void)row, (void)focus; }
  // The display-line property panel shows the line; returns its element kind.
  virtual int32_t ShowDisplayLineProperties(int32_t line) { (void)line; return 0; }
  // The graphic page editor: load a page of the page array, (de)activate its
  // copy, copy its modified copy back (true when it did).
  virtual void LoadEditorPage(int32_t page) { (void)page; }
  virtual int SetEditorPageActive(int flag) { (void)flag; return 0; }
  virtual bool StoreEditorPage(int32_t page, EEP_PageDef* destination) { (void)page, (void)destination; return false; }
  // The page the graphic editor holds, -1 none.
  virtual int32_t EditorPageNr() { return -1; }
};

// The port of the main window.
void SetActivePageTabPort(PageTabPort* port);
PageTabPort& ActivePageTabPort();

// Rebuilds the variables grid of the main window from the variable definitions.
void RefreshVariablesGrid();
