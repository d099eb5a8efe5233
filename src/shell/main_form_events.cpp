// The main window's event tables: the "Global Events" tab and the page tab's
// "Event Definitions" sheet (kept in GlobalEventGridModel and EventLineGridModel),
// their detail fields, buttons and breakpoint frames.
#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "appeditors/event_tables.h"
#include "appeditors/event_wizards.h"
#include "devices/audio.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/event_names.h"
#include "project/script_control.h"
#include "project/tool_module.h"
#include "pageeditor/page_slots.h"
#include "pageeditor/page_tab.h"
#include "toolbase/string_grid_view.h"
#include "platform/guards.h"
#include "runtime/appl_reset.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/list_choices.h"
#include "shell/event_commands.h"
#include "shell/main_form.h"
#include "base/msg_log.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"

namespace {
// Frames every cell of the row that holds the event breakpoint.
class EventGridDelegate : public KeystrokeDelegate {
 public:
  using Frame = std::function<int64_t(int)>;
  // The frame callback receives a model row, not a widget row, and returns a colour or a negative
  // number for no frame. The parent has to own the delegate, since a table does not take ownership
  // in setItemDelegate.
  EventGridDelegate(Edited edited, const int32_t* fill, const char* name, Frame frame, QObject* parent)
      : KeystrokeDelegate(std::move(edited), fill, name, parent), frame_(std::move(frame)) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The base class paints first, so the frame lies on top of the cell's content.
    KeystrokeDelegate::paint(painter, option, index);
    const int64_t bgr = frame_(ModelRowOf(index.row()));
    if (bgr < 0) return;
    painter->save();
    // The low byte is red, the next green, the third blue: 0x0080FF gives red 255, green 128 and
    // blue 0.
    painter->setPen(QPen(QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)), 2));
    // A two-pixel pen reaches one pixel to either side of its line, so the rectangle is drawn one
    // pixel inside the cell.
    painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
    painter->restore();
  }

 private:
  Frame frame_;
};

void SetupGrid(QTableWidget* grid) {
  QFont font("Courier New");
  font.setPixelSize(12);
  grid->setFont(font);
  grid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked);
  grid->verticalHeader()->setSectionsMovable(true);
  grid->verticalHeader()->hide();
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
}

// Shows a grid model in its table: column 0 read only.
void ShowEventGrid(QTableWidget* table, const StringGrid& grid) {
  ShowStringGrid(table, grid);
  // Showing the model comes first because the loop works on the items it put in the table.
  // Changing an item's flags makes the table emit itemChanged, so each caller holds a
  // UiUpdateGuard; without it the edit handlers would take this for user input.
  for (int r = 0; r < table->rowCount(); ++r)
    if (QTableWidgetItem* item = table->item(r, 0)) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  ShowCurrentCell(table, grid);
}

// The returned string is a temporary, so a c_str() taken from it lasts only to the end of the
// calling expression.
std::string Text(const QLineEdit* edit) { return QStringToCp1252(edit->text()); }

// The event tabs' grids for the buttons' commands.
class EventTablesView : public EventTablePort {
 public:
  // Holds the form by reference and is built on the stack for a single click, so a command must
  // not keep the port after it returns.
  explicit EventTablesView(TMainForm& form) : form_(form) {}
  // 119 is 0x77: it has bits 1 and 4 for the rows and detail fields but not bit 8, so the column
  // widths stay as they are.
  void RefreshGlobalEvents() override { form_.UpdateGlobalEventsGrid(119); }
  void RefreshEventLines() override { form_.UpdateLocalEventsGrid(119); }
  void RefreshOtherCommands() override { form_.UpdateGeneralCommandsGrid(1); }

 private:
  TMainForm& form_;
};
}  // namespace

// Gives both event tabs their delegates, detail fields, buttons and connections. The tabs, the two
// tables and the tabs' vertical box layouts must exist before the call, since they are used here
// without a check. The first fill comes last, when the fields it writes to have been created.
void TMainForm::BuildEventTabs() {
  // A button's command on the tables (EventCmd_*), shown by the grids.
  auto eventCommand = [this](QPushButton* button, void (*run)(EventTablePort&)) {
    // The function pointer is captured by value because the click comes long after this method has
    // returned; a reference to the parameter would dangle by then.
    connect(button, &QPushButton::clicked, this, [this, run] {
      EventTablesView view(*this);
      run(view);
    });
  };
  // Global events.
  QWidget* g = TS_GlobalEvents;
  SetupGrid(SG_GlobalEvents);
  // The delegate reports text through the same handler as itemChanged below; both pass model rows,
  // and the table as parent deletes the delegate.
  SG_GlobalEvents->setItemDelegate(new EventGridDelegate(
      [this](int col, const QString& text, int row) { SG_GlobalEventsSetEditText(col, text, row); },
      &EventGridsFill, "SG_GlobalEvents_Editor", [](int row) { return GlobalEvents_BreakpointFrame(row); },
      SG_GlobalEvents));
  Lab_GlobalEventGridPos = Named<QLabel>("Lab_GlobalEventGridPos", g);
  Chk_BrkOnGlobalEvent = Named<QCheckBox>("Chk_BrkOnGlobalEvent", "Set breakpoint on this event", g);
  Lab_GlobalEventNr = Named<QLabel>("Lab_GlobalEventNr", g);
  ED_GlobalEventString = Named<QLineEdit>("ED_GlobalEventString", g);
  ED_GlobalReactionString = Named<QLineEdit>("ED_GlobalReactionString", g);
  auto gButton = [g](const char* name, const char* caption) { return Named<QPushButton>(name, caption, g); };
  Btn_AddGlobalEvent = gButton("Btn_AddGlobalEvent", "Add event...");
  Btn_AddGlobalReaction = gButton("Btn_AddGlobalReaction", "Add reaction...");
  Btn_InsertGlobalEvent = gButton("Btn_InsertGlobalEvent", "Insert");
  Btn_DeleteGlobalEvent = gButton("Btn_DeleteGlobalEvent", "Delete");
  Btn_ApplyGlobalEvent = gButton("Btn_ApplyGlobalEvent", "Apply");
  Btn_UndoGlobalEvent = gButton("Btn_UndoGlobalEvent", "Undo");
  Btn_ExecGlobalEvtNow = gButton("Btn_ExecGlobalEvtNow", "Execute Reaction now (TEST)");
  Btn_GlobalEventCatalog = gButton("Btn_GlobalEventCatalog", "from Catalog..");
  {
    auto* details = new QGridLayout;
    details->addWidget(new QLabel("Nr.", g), 0, 0);
    details->addWidget(Lab_GlobalEventNr, 0, 1);
    details->addWidget(Chk_BrkOnGlobalEvent, 0, 2);
    details->addWidget(Lab_GlobalEventGridPos, 0, 3);
    details->addWidget(ED_GlobalEventString, 1, 0, 1, 3);
    details->addWidget(Btn_AddGlobalEvent, 1, 3);
    details->addWidget(ED_GlobalReactionString, 2, 0, 1, 3);
    details->addWidget(Btn_AddGlobalReaction, 2, 3);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Btn_InsertGlobalEvent, Btn_DeleteGlobalEvent, Btn_ApplyGlobalEvent, Btn_UndoGlobalEvent,
                           Btn_ExecGlobalEvtNow, Btn_GlobalEventCatalog})
      buttons->addWidget(b);
    // The cast is unchecked, so the tab's layout has to be a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(g->layout());
    layout->addLayout(details);
    layout->addLayout(buttons);
  }
  connect(SG_GlobalEvents, &QTableWidget::currentCellChanged, this,
          [this](int row, int col) { SG_GlobalEventsSelectCell(col, ModelRowOf(row)); });
  connect(SG_GlobalEvents, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    SG_GlobalEventsSetEditText(item->column(), item->text(), ModelRowOf(item->row()));
  });
  ConnectRowMoves(this, SG_GlobalEvents, &GlobalEventGridModel,
                  [this](int from, int to) { SG_GlobalEventsRowMoved(from, to); });
  connect(ED_GlobalEventString, &QLineEdit::textChanged, this, [this] { ED_GlobalEventStringChange(); });
  connect(ED_GlobalReactionString, &QLineEdit::textChanged, this, [this] { ED_GlobalReactionStringChange(); });
  connect(Btn_AddGlobalEvent, &QPushButton::clicked, this, [this] { Btn_AddGlobalEventClick(); });
  connect(Btn_AddGlobalReaction, &QPushButton::clicked, this, [this] { Btn_AddGlobalReactionClick(); });
  connect(Btn_InsertGlobalEvent, &QPushButton::clicked, this, [this] { Btn_InsertGlobalEventClick(); });
  eventCommand(Btn_DeleteGlobalEvent, EventCmd_DeleteGlobal);
  connect(Btn_ApplyGlobalEvent, &QPushButton::clicked, this, [] { EventCmd_ApplyGlobal(); });
  eventCommand(Btn_UndoGlobalEvent, EventCmd_UndoGlobal);
  connect(Btn_ExecGlobalEvtNow, &QPushButton::clicked, this, [this] { Btn_ExecGlobalEvtNowClick(); });
  connect(Btn_GlobalEventCatalog, &QPushButton::clicked, this, [this] { Btn_GlobalEventCatalogClick(); });
  // clicked, unlike toggled, is not emitted by setChecked, so showing another event does not move
  // the breakpoint.
  connect(Chk_BrkOnGlobalEvent, &QCheckBox::clicked, this, [this] { Chk_BrkOnGlobalEventClick(); });
  // the tab's popup menu
  auto* catalog = new QAction("&Global Event Catalog", TS_GlobalEvents);
  catalog->setObjectName("GlobalEventCatalog1");
  connect(catalog, &QAction::triggered, this, [this] { GlobalEventCatalog1Click(); });
  // The table gets the action as well, because a widget with ActionsContextMenu shows only its own
  // actions.
  for (QWidget* w : {TS_GlobalEvents, static_cast<QWidget*>(SG_GlobalEvents)}) {
    w->setContextMenuPolicy(Qt::ActionsContextMenu);
    w->addAction(catalog);
  }

  // Event lines of the current page.
  QWidget* p = TS_EventDefs;
  SetupGrid(SG_EventLines);
  SG_EventLines->setItemDelegate(new EventGridDelegate(
      [this](int col, const QString& text, int row) { SG_EventLinesSetEditText(col, text, row); }, &EventGridsFill,
      "SG_EventLines_Editor", [](int row) { return LocalEvents_BreakpointFrame(EventLineGridModel, row); },
      SG_EventLines));
  Lab_EventGridPos = Named<QLabel>("Lab_EventGridPos", p);
  // The detail widgets are children of this panel, so hiding it hides them together when no event
  // line is selected.
  Pnl_EventDetails = Named<QWidget>("Pnl_EventDetails", p);
  Chk_BrkOnLocalEvent = Named<QCheckBox>("Chk_BrkOnLocalEvent", "Set breakpoint on this event", Pnl_EventDetails);
  Lab_EventNr = Named<QLabel>("Lab_EventNr", Pnl_EventDetails);
  ED_EventString = Named<QLineEdit>("ED_EventString", Pnl_EventDetails);
  ED_ReactionString = Named<QLineEdit>("ED_ReactionString", Pnl_EventDetails);
  Btn_AddEvent = Named<QPushButton>("Btn_AddEvent", "Add event...", Pnl_EventDetails);
  Btn_AddReaction = Named<QPushButton>("Btn_AddReaction", "Add reaction...", Pnl_EventDetails);
  Btn_ExecLocalEvtNow = Named<QPushButton>("Btn_ExecLocalEvtNow", "Execute Reaction now (TEST)", Pnl_EventDetails);
  auto pButton = [p](const char* name, const char* caption) { return Named<QPushButton>(name, caption, p); };
  Btn_InsertEventDef = pButton("Btn_InsertEventDef", "New");
  Btn_DeleteEventDef = pButton("Btn_DeleteEventDef", "Delete");
  Btn_CopyEventDef = pButton("Btn_CopyEventDef", "Copy");
  Btn_PasteEventDef = pButton("Btn_PasteEventDef", "Paste");
  Btn_UndoEventDef = pButton("Btn_UndoEventDef", "Undo");
  Btn_ApplyEventDef = pButton("Btn_ApplyEventDef", "Apply");
  {
    auto* details = new QGridLayout(Pnl_EventDetails);
    details->addWidget(new QLabel("Nr.", Pnl_EventDetails), 0, 0);
    details->addWidget(Lab_EventNr, 0, 1);
    details->addWidget(Chk_BrkOnLocalEvent, 0, 2);
    details->addWidget(Btn_ExecLocalEvtNow, 0, 3);
    details->addWidget(ED_EventString, 1, 0, 1, 3);
    details->addWidget(Btn_AddEvent, 1, 3);
    details->addWidget(ED_ReactionString, 2, 0, 1, 3);
    details->addWidget(Btn_AddReaction, 2, 3);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Btn_InsertEventDef, Btn_DeleteEventDef, Btn_CopyEventDef, Btn_PasteEventDef,
                           Btn_UndoEventDef, Btn_ApplyEventDef})
      buttons->addWidget(b);
    buttons->addWidget(Lab_EventGridPos, 1);
    auto* layout = static_cast<QVBoxLayout*>(p->layout());
    layout->addWidget(Pnl_EventDetails);
    layout->addLayout(buttons);
  }
  connect(SG_EventLines, &QTableWidget::currentCellChanged, this,
          [this](int row, int col) { SG_EventLinesSelectCell(col, ModelRowOf(row)); });
  connect(SG_EventLines, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    SG_EventLinesSetEditText(item->column(), item->text(), ModelRowOf(item->row()));
  });
  ConnectRowMoves(this, SG_EventLines, &EventLineGridModel,
                  [this](int from, int to) { SG_EventLinesRowMoved(from, to); });
  connect(ED_EventString, &QLineEdit::textChanged, this, [this] { ED_EventStringChange(); });
  connect(ED_ReactionString, &QLineEdit::textChanged, this, [this] { ED_ReactionStringChange(); });
  connect(Btn_AddEvent, &QPushButton::clicked, this, [this] { Btn_AddEventClick(); });
  connect(Btn_AddReaction, &QPushButton::clicked, this, [this] { Btn_AddReactionClick(); });
  eventCommand(Btn_InsertEventDef, EventCmd_InsertLine);
  eventCommand(Btn_DeleteEventDef, EventCmd_DeleteLine);
  connect(Btn_CopyEventDef, &QPushButton::clicked, this, [] { EventCmd_CopyLine(); });
  eventCommand(Btn_PasteEventDef, EventCmd_PasteLine);
  eventCommand(Btn_UndoEventDef, EventCmd_UndoLines);
  connect(Btn_ApplyEventDef, &QPushButton::clicked, this, [this] { Btn_ApplyEventDefClick(); });
  connect(Btn_ExecLocalEvtNow, &QPushButton::clicked, this, [this] { Btn_ExecLocalEvtNowClick(); });
  connect(Chk_BrkOnLocalEvent, &QCheckBox::clicked, this, [this] { Chk_BrkOnLocalEventClick(); });
  TS_GlobalEvents->installEventFilter(this);
  TS_EventDefs->installEventFilter(this);
  // 0x7F includes bit 8, so this first fill also sets the column widths, which 119 leaves alone.
  UpdateGlobalEventsGrid(0x7F);
  UpdateLocalEventsGrid(0x7F);
}

// ---- refreshes -----------------------------------------------------------------------

void TMainForm::UpdateGlobalEventsGrid(int32_t flags) {
  UiUpdateGuard filling;
  if (flags & 1) {
    GlobalEvents_FillGrid(GlobalEventGridModel);
    // Both delegates hold a pointer to this one counter, so a fill of either grid is visible to
    // both.
    ++EventGridsFill;
    ShowEventGrid(SG_GlobalEvents, GlobalEventGridModel);
  }
  if (flags & 8) SetEventGridColumnWidths(SG_GlobalEvents);
  if (flags & 4) ShowGlobalEventLine(GetCurrentGlobalEventIndex());
}

void TMainForm::UpdateLocalEventsGrid(int32_t flags) {
  UiUpdateGuard filling;
  if (flags & 1) {
    // Without a valid page the fill gets a null page instead of an out-of-range element of
    // eep_pages.
    LocalEvents_FillGrid(EventLineGridModel, CurrentPageValid() ? &eep_pages[CurrentPageNr] : nullptr);
    ++EventGridsFill;
    ShowEventGrid(SG_EventLines, EventLineGridModel);
  }
  if (flags & 8) SetEventGridColumnWidths(SG_EventLines);
  if (flags & 4) {
    const int32_t line = GetCurrentEventLine();
    if (line >= 0) ShowLocalEventLine(line);
    else Pnl_EventDetails->hide();
  }
}

void TMainForm::SetEventGridColumnWidths() {
  SetEventGridColumnWidths(SG_GlobalEvents);
  SetEventGridColumnWidths(SG_EventLines);
}

void TMainForm::SetEventGridColumnWidths(QTableWidget* grid) {
  int32_t widths[3];
  EventGrid_ColumnWidths(grid->width(), widths);
  for (int c = 0; c < 3; ++c) grid->setColumnWidth(c, widths[c]);
}

// The index counts GlbEvts slots from 0. Setting or clearing the fields below emits textChanged,
// so the guard is held to keep that from being stored as user input.
void TMainForm::ShowGlobalEventLine(int32_t index) {
  UiUpdateGuard filling;
  // The range tests stand before the kind test, so an index of -1 or one past the terminal's limit
  // is not used to read GlbEvts.
  const bool shown = index >= 0 && index < MAX_GLOBAL_EVENT_DEFS && index < terminal_constants.max_global_events &&
                     GlbEvts[index].kind == CMD_EVENT_DEF;
  Chk_BrkOnGlobalEvent->setChecked(shown && GlobalEvents_BreakpointSet(index));
  ED_GlobalEventString->setEnabled(shown);
  ED_GlobalReactionString->setEnabled(shown);
  if (!shown) {
    Lab_GlobalEventNr->clear();
    ED_GlobalEventString->clear();
    ED_GlobalReactionString->clear();
    return;
  }
  Lab_GlobalEventNr->setText(QString::number(index));
  // The limit is set before the text, since a text longer than the maximum length is cut. A
  // terminal limit of 0 still gives a field of one character.
  ED_GlobalEventString->setMaxLength(std::max(1, int(terminal_constants.max_event_string_length)));
  ED_GlobalReactionString->setMaxLength(std::max(1, int(terminal_constants.max_reaction_string_length)));
  // Row 0 of the grid holds no event, so slot 4 is read from row 5.
  ED_GlobalEventString->setText(Cp1252ToQString(GlobalEventGridModel.Cell(1, index + 1)));
  ED_GlobalReactionString->setText(Cp1252ToQString(GlobalEventGridModel.Cell(2, index + 1)));
}

void TMainForm::ShowLocalEventLine(int32_t line) {
  UiUpdateGuard filling;
  if (!CurrentPageValid()) return;
  // Moves the table's current row to the line if it stands elsewhere; currentRow is set first
  // because ShowCurrentCell takes the position from the model.
  const int32_t row = FindEventLineRow(line);
  if (row >= 1 && EventLineGridModel.currentRow != row) {
    EventLineGridModel.currentRow = row;
    ShowCurrentCell(SG_EventLines, EventLineGridModel);
  }
  const bool isEvent = line >= 0 && line < MAX_COMMANDS_PER_PAGE && eep_pages[CurrentPageNr].cmd[line].kind == CMD_EVENT_DEF;
  Pnl_EventDetails->show();
  // The panel stays visible for a line that is not an event, but with empty fields and no
  // breakpoint mark.
  if (!isEvent) {
    Lab_EventNr->clear();
    ED_EventString->clear();
    ED_ReactionString->clear();
    Chk_BrkOnLocalEvent->setChecked(false);
    return;
  }
  Lab_EventNr->setText(QString::number(line));
  ED_EventString->setMaxLength(std::max(1, int(terminal_constants.max_event_string_length)));
  ED_ReactionString->setMaxLength(std::max(1, int(terminal_constants.max_reaction_string_length)));
  // Unlike ShowGlobalEventLine, this reads the page record and not the grid, so an edited row must
  // be applied before the call.
  const EEP_EventDef& e = eep_pages[CurrentPageNr].cmd[line].def.event;
  char ev[MAX_EVENT_STRING_LEN + 1], re[MAX_REACTION_STR_LEN + 1];
  StrCopyBounded(ev, e.ev, sizeof ev);
  StrCopyBounded(re, e.re, sizeof re);
  // The event is stored in coded form and translated for display; the reaction is shown as stored.
  ED_EventString->setText(Cp1252ToQString(EventCodeToName(ev)));
  ED_ReactionString->setText(Cp1252ToQString(re));
  Chk_BrkOnLocalEvent->setChecked(LocalEvents_BreakpointSet(line));
}

// ---- global events ---------------------------------------------------------------------

void TMainForm::SG_GlobalEventsSelectCell(int32_t col, int32_t row) {
  // Selection changes made while a table is being filled are ignored; otherwise a refresh would
  // write rows back and overwrite the remembered position.
  if (UiUpdateCounter > 0) return;
  Lab_GlobalEventGridPos->setText(QString::asprintf("[%d, %d]", int(col), int(row)));
  GlobalEventGridModel.currentRow = row;
  GlobalEventGridModel.currentCol = col;
  // Rows below 1 have no slot behind them; row 1 is slot 0.
  if (row < 1) return;
  ApplyGlobalEventRow(row);
  ShowGlobalEventLine(row - 1);
}

void TMainForm::SG_GlobalEventsSetEditText(int32_t col, const QString& text, int32_t row) {
  if (UiUpdateCounter > 0) return;
  // ApplyGlobalEventRow gets only the row number, so the new text has to be in the model first.
  GlobalEventGridModel.SetCell(col, row, QStringToCp1252(text));
  if (row < 1) return;
  ApplyGlobalEventRow(row);
  ShowGlobalEventLine(row - 1);
  MarkApplicationModified();
}

void TMainForm::SG_GlobalEventsRowMoved(int32_t from, int32_t to) {
  if (UiUpdateCounter > 0) return;
  Lab_GlobalEventGridPos->setText(QString::asprintf("moved %d to %d", int(from), int(to)));
  GlobalEvents_RowMoved(from, to);
  MarkApplicationModified();
  // The guard starts only after the move has been stored; the table is then redrawn from the model
  // without calling the edit handlers again.
  UiUpdateGuard filling;
  ShowEventGrid(SG_GlobalEvents, GlobalEventGridModel);
}

void TMainForm::ED_GlobalEventStringChange() {
  if (UiUpdateCounter > 0) return;
  // nullptr marks the part that is not being changed. The refresh uses bit 1 only, because bit 4
  // would set this field's text while the user types and move the cursor to the end.
  if (SetGlobalEventText(GetCurrentGlobalEventIndex(), Text(ED_GlobalEventString).c_str(), nullptr))
    UpdateGlobalEventsGrid(1);
}

void TMainForm::ED_GlobalReactionStringChange() {
  if (UiUpdateCounter > 0) return;
  if (SetGlobalEventText(GetCurrentGlobalEventIndex(), nullptr, Text(ED_GlobalReactionString).c_str()))
    UpdateGlobalEventsGrid(1);
}

// Both tabs' wizard buttons: the wizard on the field's text, the result stored.
void TMainForm::RunEventWizard(bool global, int32_t reaction) {
  const int32_t index = global ? GetCurrentGlobalEventIndex() : GetCurrentEventLine();
  // A negative index means that there is no current slot or line, and the wizard does not start.
  if (UiUpdateCounter > 0 || index < 0) return;
  // The run mode is set to 0, the audio threads are stopped and the tables refreshed before the
  // field is read, so that the wizard starts from the text shown then.
  APPL_SetRunMode(0);
  AUDIO_W32_StopThreads();
  UpdateAllTables(119);
  QLineEdit* field = global ? (reaction ? ED_GlobalReactionString : ED_GlobalEventString)
                            : (reaction ? ED_ReactionString : ED_EventString);
  char result[MAX_EVENT_STRING_LEN + 1] = "";
  // Any return value but 1 leaves the event untouched; only the stop and refresh above have
  // happened by then.
  if (EventWizard_Run(reaction, Text(field).c_str(), result, sizeof result) != 1) return;
  if (global) {
    // An event text turns the slot into an event definition; without that kind ShowGlobalEventLine
    // would treat the slot as empty. A reaction does not change the kind.
    if (!reaction) GlbEvts[index].kind = CMD_EVENT_DEF;
    SetGlobalEventText(index, reaction ? nullptr : result, reaction ? result : nullptr);
    UpdateGlobalEventsGrid(119);
  } else {
    SetLocalEventText(index, reaction ? nullptr : result, reaction ? result : nullptr);
    UpdateLocalEventsGrid(119);
  }
}

void TMainForm::Btn_AddGlobalEventClick() { RunEventWizard(true, 0); }
void TMainForm::Btn_AddGlobalReactionClick() { RunEventWizard(true, 1); }

// The event wizard goes first because it gives the slot its kind. The reaction wizard follows on
// the current slot even when the first one was cancelled.
void TMainForm::Btn_InsertGlobalEventClick() {
  Btn_AddGlobalEventClick();
  Btn_AddGlobalReactionClick();
}

// Takes the reaction from the field, not from the stored event.
void TMainForm::Btn_ExecGlobalEvtNowClick() { EventTest_ExecuteNow(Text(ED_GlobalReactionString).c_str()); }

void TMainForm::Chk_BrkOnGlobalEventClick() {
  if (UiUpdateCounter > 0) return;
  const int32_t slot = GetCurrentGlobalEventIndex();
  // Page -1 stands for the global events. Clearing takes no argument, so unticking does not name
  // the event it applies to.
  if (Chk_BrkOnGlobalEvent->isChecked() && slot >= 0) SetEventBreakpoint(-1, slot);
  else ClearEventBreakpoint();
  // Repaints the cells, as the breakpoint frame is drawn by the delegate and no item has changed.
  SG_GlobalEvents->viewport()->update();
}

void TMainForm::Btn_GlobalEventCatalogClick() {
  GlobalEventCatalog_Execute();
  UpdateGlobalEventsGrid(119);
}

void TMainForm::RunGlobalEventCatalog() { Btn_GlobalEventCatalogClick(); }

void TMainForm::GlobalEventCatalog1Click() {
  PageTab_TakeBackEditorChanges(0);
  Btn_GlobalEventCatalogClick();
}

// ---- event lines of the current page -------------------------------------------------

void TMainForm::SG_EventLinesSelectCell(int32_t col, int32_t row) {
  if (UiUpdateCounter > 0) return;
  Lab_EventGridPos->setText(QString::asprintf("[%d, %d]", int(col), int(row)));
  EventLineGridModel.currentRow = row;
  EventLineGridModel.currentCol = col;
  const int32_t line = GetEventLineNrOfRow(row);
  if (line < 0) {
    Pnl_EventDetails->hide();
    return;
  }
  ApplyLocalEventRow(row);
  ShowLocalEventLine(line);
  SelectDisplayLine(line, 0);
}

void TMainForm::SG_EventLinesSetEditText(int32_t col, const QString& text, int32_t row) {
  if (UiUpdateCounter > 0) return;
  EventCmd_StopNormalRun();
  EventLineGridModel.SetCell(col, row, QStringToCp1252(text));
  int32_t line = GetEventLineNrOfRow(row);
  // Typing an event or reaction into a row whose number column is empty creates a new event line
  // for it. The guard keeps the number written into column 0 from coming back as an edit.
  if (line < 0 && (col == 1 || col == 2) && EventLineGridModel.Cell(0, row).empty()) {
    UiUpdateGuard filling;
    line = LocalEvents_CreateTypedLine(row);
    if (QTableWidgetItem* item = SG_EventLines->item(WidgetRowOf(row), 0))
      item->setText(Cp1252ToQString(EventLineGridModel.Cell(0, row)));
  }
  // Text in a row that has no line and did not get one above stays in the grid model only.
  if (line < 0) {
    Pnl_EventDetails->hide();
    return;
  }
  ApplyLocalEventRow(row);
  MarkApplicationModified();
  ShowLocalEventLine(line);
}

void TMainForm::SG_EventLinesRowMoved(int32_t from, int32_t to) {
  if (UiUpdateCounter > 0) return;
  Lab_EventGridPos->setText(QString::asprintf("moved %d to %d", int(from), int(to)));
  LocalEvents_RowMoved(from, to);
  MarkApplicationModified();
  UiUpdateGuard filling;
  ShowEventGrid(SG_EventLines, EventLineGridModel);
}

void TMainForm::ED_EventStringChange() {
  if (UiUpdateCounter > 0) return;
  if (SetLocalEventText(GetCurrentEventLine(), Text(ED_EventString).c_str(), nullptr)) UpdateLocalEventsGrid(1);
}

void TMainForm::ED_ReactionStringChange() {
  if (UiUpdateCounter > 0) return;
  if (SetLocalEventText(GetCurrentEventLine(), nullptr, Text(ED_ReactionString).c_str())) UpdateLocalEventsGrid(1);
}

void TMainForm::Btn_AddEventClick() { RunEventWizard(false, 0); }
void TMainForm::Btn_AddReactionClick() { RunEventWizard(false, 1); }

void TMainForm::Btn_ApplyEventDefClick() {
  // Acts only while the panel's icon tab is current, so on other tabs this step changes nothing.
  ComposeIconLineText();
  CheckDisplayLineInputs();
  FillMissingElementSizes();
}

void TMainForm::Btn_ExecLocalEvtNowClick() { EventTest_ExecuteNow(Text(ED_ReactionString).c_str()); }

void TMainForm::Chk_BrkOnLocalEventClick() {
  if (UiUpdateCounter > 0) return;
  const int32_t line = GetCurrentEventLine();
  if (Chk_BrkOnLocalEvent->isChecked() && line >= 0) SetEventBreakpoint(CurrentPageNr, line);
  else ClearEventBreakpoint();
  SG_EventLines->viewport()->update();
}

// ---- the "Other Commands" grid (its rows are filled by the command-line table) ------

void TMainForm::SG_GeneralCommandsSelectCell(int32_t col, int32_t row) {
  if (UiUpdateCounter > 0) return;
  CommandLineGridModel.currentRow = row;
  CommandLineGridModel.currentCol = col;
  const int32_t line = GetCommandLineNrOfRow(row);
  if (line < 0) return;
  // a row the user did not change is not written back
  if (CommandLineGridModel.RowChanged(row) && ApplyGeneralCommandRow(row)) {
    // Marking the row clean keeps the next visit from writing it back and flagging the application
    // as modified again.
    CommandLineGridModel.MarkRowClean(row);
    MarkApplicationModified();
  }
  SelectDisplayLine(line, 0);
}

void TMainForm::SG_GeneralCommandsSetEditText(int32_t col, const QString& text, int32_t row) {
  if (UiUpdateCounter > 0) return;
  CommandLineGridModel.SetCell(col, row, QStringToCp1252(text));
  if (GetCommandLineNrOfRow(row) < 0) return;
  // The result decides whether the edit counts as a change, so a row that is not applied leaves
  // the modified mark alone.
  if (ApplyGeneralCommandRow(row)) MarkApplicationModified();
}

void TMainForm::SG_GeneralCommandsRowMoved(int32_t from, int32_t to) {
  if (UiUpdateCounter > 0) return;
  GeneralCommands_RowMoved(from, to);
  MarkApplicationModified();
}
