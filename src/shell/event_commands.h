// The event tabs' buttons without the widgets: delete, apply and undo of the
// global events; new, delete, copy, paste and undo of the current page's event
// lines. The main window implements EventTablePort, tests record.
#pragma once

class EventTablePort {
 public:
  virtual ~EventTablePort() = default;
  virtual void RefreshGlobalEvents() {}
  virtual void RefreshEventLines() {}
  // The page's "Other Commands" grid, after its lines moved.
  virtual void RefreshOtherCommands() {}
};

// A running simulation stops: a page line is about to change under it.
void EventCmd_StopNormalRun();

// The selected global event; nothing while the grids are being filled.
void EventCmd_DeleteGlobal(EventTablePort& port);
// The global events as they are become the undo copy.
void EventCmd_ApplyGlobal();
void EventCmd_UndoGlobal(EventTablePort& port);

// The line commands stop a running simulation first; the page is shown again
// in the simulator after a change.
void EventCmd_InsertLine(EventTablePort& port);
// The selected line; refused with a warning while the grids are being filled.
void EventCmd_DeleteLine(EventTablePort& port);
void EventCmd_CopyLine();
void EventCmd_PasteLine(EventTablePort& port);
// The page as it was before its last change.
void EventCmd_UndoLines(EventTablePort& port);
