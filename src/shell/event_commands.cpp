/*
 * Carries out the event tabs' buttons on the application's data and asks the port to redraw what
 * changed. Inserting, deleting and pasting a line first stop a normal run, then change the current
 * page, and only on success go through AfterLineChange. UiUpdateCounter above 0 means the grids
 * are being filled, and the delete and copy commands then refuse.
 */
#include "shell/event_commands.h"

#include "appeditors/event_tables.h"
#include "base/msg_log.h"
#include "base/translation.h"
#include "model/appl_data.h"
#include "model/appl_file_state.h"
#include "model/appl_run_state.h"
#include "pageeditor/page_slots.h"
#include "pageeditor/page_tab.h"
#include "platform/guards.h"
#include "toolbase/window_state.h"

void EventCmd_StopNormalRun() {
  // Only mode 1 is ended; any other run mode stays as it is.
  if (APPL_GetRunMode() == 1) APPL_SetRunMode(0);
}

namespace {

// Common end of every successful insert, delete or paste. Setting PendingSimulatorPage last
// requests the current page for the simulator.
void AfterLineChange(EventTablePort& port) {
  MarkApplicationModified();
  port.RefreshEventLines();
  port.RefreshOtherCommands();
  PendingSimulatorPage = CurrentPageNr;
}

}  // namespace

void EventCmd_DeleteGlobal(EventTablePort& port) {
  if (UiUpdateCounter > 0) return;
  if (GlobalEvents_DeleteSlot(GetCurrentGlobalEventIndex())) port.RefreshGlobalEvents();
}

void EventCmd_ApplyGlobal() {
  MarkApplicationModified();
  GlobalEvents_TakeUndo();
}

void EventCmd_UndoGlobal(EventTablePort& port) {
  if (GlobalEvents_Undo()) port.RefreshGlobalEvents();
}

void EventCmd_InsertLine(EventTablePort& port) {
  EventCmd_StopNormalRun();
  if (PageEd_InsertPageLine(LocalEvents_InsertStart(), CMD_EVENT_DEF, nullptr)) AfterLineChange(port);
}

void EventCmd_DeleteLine(EventTablePort& port) {
  if (UiUpdateCounter > 0) {
    LogPrintf(MSG_LEVEL_WARNING, "%s", Tr("Problem: Cannot modify during update."));
    return;
  }
  EventCmd_StopNormalRun();
  const int32_t line = GetCurrentEventLine();
  // A negative line means there is nothing to delete; the run has been stopped by then all the
  // same.
  if (line >= 0 && PageEd_DeletePageLine(line, CMD_EVENT_DEF, 1)) AfterLineChange(port);
}

void EventCmd_CopyLine() {
  if (UiUpdateCounter > 0) return;
  const int32_t line = GetCurrentEventLine();
  if (line >= 0) EventLineClipboard = eep_pages[CurrentPageNr].cmd[line];
}

void EventCmd_PasteLine(EventTablePort& port) {
  EventCmd_StopNormalRun();
  if (PageEd_InsertPageLine(LocalEvents_InsertStart(), CMD_EVENT_DEF, &EventLineClipboard)) AfterLineChange(port);
}

void EventCmd_UndoLines(EventTablePort& port) {
  // Outside the range of display pages there is no page to go back to, so nothing happens.
  if (PageUndoBackupNr < 0 || PageUndoBackupNr >= general_settings.nr_display_pages) return;
  // The backup can belong to a page other than the one shown, so its page is made current before
  // the undo.
  SetCurrentPageNr(PageUndoBackupNr);
  PageTab_HeaderUndo();
  port.RefreshEventLines();
  PendingSimulatorPage = CurrentPageNr;
}
