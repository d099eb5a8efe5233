// The main window's window hook and help, the event breakpoint's display, mouse
// editing in the simulator window and the controls these work on.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "devices/key_matrix.h"
#include "windows/lcd_emu_form.h"
#include "devices/lcd_sim_hotspots.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "project/script_control.h"
#include "project/tool_module.h"
#include "pageeditor/page_editor.h"
#include "platform/guards.h"
#include "runtime/appl_reset.h"
#include "shell/main_form.h"
#include "shell/main_form_state.h"
#include "pageeditor/page_tab.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"

namespace {
// The diagram element's help text in the property panel.
const TranslationRow DiagramInfoText = {{
    "A diagram shows up to four channels over time or over an x channel.\r\n"
    "Each channel names a variable or an expression, its colour and its range.\r\n"
    "The time scale and the grid are set in the diagram's properties.",
    "Ein Diagramm zeigt bis zu vier Kanäle über der Zeit oder über einem x-Kanal.\r\n"
    "Jeder Kanal nennt eine Variable oder einen Ausdruck, seine Farbe und seinen Bereich.\r\n"
    "Zeitachse und Raster werden in den Eigenschaften des Diagramms eingestellt.",
    "", ""}};

// Starts with no rows. A widget can have just one layout, so an existing one is reused; it must be
// a QVBoxLayout, as the cast is not checked.
QTableWidget* NewEventGrid(QWidget* page, const char* name) {
  auto* grid = new QTableWidget(0, 3, page);
  grid->setObjectName(name);
  grid->setHorizontalHeaderLabels({"Nr", "Event", "Reaction"});
  auto* layout = page->layout() ? static_cast<QVBoxLayout*>(page->layout()) : new QVBoxLayout(page);
  layout->addWidget(grid);
  return grid;
}

// The help context of a widget or its nearest parent that has one.
int32_t HelpContextOf(QWidget* w) {
  // An unset property reads as 0, so 0 means no topic and the search moves on to the parent. A
  // null widget skips the loop and gives 0.
  for (; w; w = w->parentWidget()) {
    int32_t topic = w->property("helpContext").toInt();
    if (topic) return topic;
  }
  return 0;
}

// Both indices are tested before the array access, so -1 for no page or no line simply gives
// false. Command lines in the same array have another kind and give false too.
bool IsDisplayLine(int32_t line) {
  return CurrentPageNr >= 0 && CurrentPageNr < MAX_DISPLAY_PAGES_WOS && line >= 0 && line < MAX_COMMANDS_PER_PAGE &&
         eep_pages[CurrentPageNr].cmd[line].kind == 1;
}
}  // namespace

// Has to run before BuildDisplayLinesTab, which inserts into the layout made here, and before
// BuildDayNight, which adds to View2.
void TMainForm::BuildEditingControls() {
  TS_GlobalEvents = new QWidget;
  TS_GlobalEvents->setObjectName("TS_GlobalEvents");
  // Inserting at the index of TS_Variables puts the new tab directly before it. The sheet was made
  // without a parent; the tab widget takes it over here.
  PageControl1->insertTab(PageControl1->indexOf(TS_Variables), TS_GlobalEvents, "Global Events");
  SG_GlobalEvents = NewEventGrid(TS_GlobalEvents, "SG_GlobalEvents");
  SG_EventLines = NewEventGrid(TS_EventDefs, "SG_EventLines");

  auto* lines = new QVBoxLayout(TS_DisplayLines);
  Lab_ButtonPanelInfo = new QLabel(TS_DisplayLines);
  Lab_ButtonPanelInfo->setObjectName("Lab_ButtonPanelInfo");
  Lab_TextPanelInfo = new QLabel(TS_DisplayLines);
  Lab_TextPanelInfo->setObjectName("Lab_TextPanelInfo");
  Mem_DiagramInfo = new QPlainTextEdit(TS_DisplayLines);
  Mem_DiagramInfo->setObjectName("Mem_DiagramInfo");
  Mem_DiagramInfo->setReadOnly(true);
  Mem_DiagramInfo->setProperty("tag", 16);  // shown in the language by code
  // a few lines of help: the table and the line panel share the rest of the sheet
  Mem_DiagramInfo->setMaximumHeight(Mem_DiagramInfo->fontMetrics().lineSpacing() * 4 +
                                    2 * Mem_DiagramInfo->frameWidth() + 8);
  lines->addWidget(Lab_ButtonPanelInfo);
  lines->addWidget(Lab_TextPanelInfo);
  lines->addWidget(Mem_DiagramInfo);

  View2 = new QMenu("&View", this);
  View2->setObjectName("View2");
  // Puts the View menu before the last one in the bar. The bar must already hold a menu, since
  // last() needs a list that is not empty.
  menuBar()->insertMenu(menuBar()->actions().last(), View2);
  Menu_ShowEventBreakpt = View2->addAction("&Show EVENT breakpoint");
  Menu_ShowEventBreakpt->setObjectName("Menu_ShowEventBreakpt");
  Menu_DeleteBreakpoints = View2->addAction("&Delete breakpoint(s)");
  Menu_DeleteBreakpoints->setObjectName("Menu_DeleteBreakpoints");
  // The enabled states are worked out each time the menu is about to open, so nothing has to
  // update them when the breakpoint changes.
  connect(View2, &QMenu::aboutToShow, this, [this] { View2Click(); });
  connect(Menu_ShowEventBreakpt, &QAction::triggered, this, [this] { Menu_ShowEventBreakptClick(); });
  connect(Menu_DeleteBreakpoints, &QAction::triggered, this, [this] { Menu_DeleteBreakpointsClick(); });

  // The page editor fills it with the kinds of elements to insert.
  Pop_InsertDisplayLine = new QMenu(this);
  Pop_InsertDisplayLine->setObjectName("Pop_InsertDisplayLine");

  // The window hook: the wheel over the page editor and the help key in the
  // menus (the window's own keys pass FormKeyDown).
  TS_PageEditor->installEventFilter(this);
  // Finds the menus at any depth below the window that exist at this moment. A menu created later
  // needs its own installEventFilter call to get the help key.
  for (QMenu* menu : findChildren<QMenu*>()) menu->installEventFilter(this);
}

// The highlighted entry of an open menu goes first, then the focused widget and its parents. If
// neither has a topic, the key does nothing.
void TMainForm::HelpKey() {
  int32_t topic = 0;
  if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && menu->activeAction())
    topic = menu->activeAction()->property("helpContext").toInt();
  if (!topic) topic = HelpContextOf(QApplication::focusWidget());
  if (topic) AppHelp(1, topic, nullptr);
}

// True means the event is used up and does not reach the watched object. The wheel is used up just
// when the page editor reports that it handled it; otherwise normal scrolling goes on.
bool TMainForm::MainWndProc(QObject* watched, QEvent* event) {
  // An open menu is a window of its own: the help key reaches it as a key.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
      qobject_cast<QMenu*>(watched)) {
    HelpKey();
    return true;
  }
  if (watched == TS_PageEditor && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    return PageEditor_HandleMouseWheel(wheel->angleDelta().y()) != 0;
  }
  return false;
}

bool TMainForm::AppHelp(int32_t command, int32_t data, const char* keyword) {
  return MainForm_AppHelp(command, data, keyword) != 0;
}

// ---- the event breakpoint ---------------------------------------------------------

void TMainForm::ShowBreakpointEvent() {
  UiUpdateGuard filling;
  // States 1 and 2 are the ones View2Click treats as armed as well. In other states the tabs stay
  // as they are and the grids are just repainted.
  if (EventBreakpoint.state == 1 || EventBreakpoint.state == 2) {
    // A negative page marks a global event; otherwise the event belongs to a page and is shown on
    // the inner event sheet. An index outside 0 to 99 opens the sheet without selecting a line.
    if (EventBreakpoint.page < 0) {
      PageControl1->setCurrentWidget(TS_GlobalEvents);
    } else {
      PageControl1->setCurrentWidget(TS_CurrentPageDefs);
      PC_CurrentPage->setCurrentWidget(TS_EventDefs);
      if (EventBreakpoint.index >= 0 && EventBreakpoint.index <= 99) ShowLocalEventLine(EventBreakpoint.index);
    }
  }
  // A table paints its cells on the viewport, so the update must go there to redraw them.
  SG_GlobalEvents->viewport()->update();
  SG_EventLines->viewport()->update();
}

void TMainForm::View2Click() {
  bool armed = EventBreakpoint.state == 1 || EventBreakpoint.state == 2;
  Menu_ShowEventBreakpt->setEnabled(armed);
  Menu_DeleteBreakpoints->setEnabled(armed);
}

void TMainForm::Menu_ShowEventBreakptClick() { ShowBreakpointEvent(); }

void TMainForm::Menu_DeleteBreakpointsClick() {
  // Cleared before the repaint, so that the grids are drawn from the new state.
  ClearEventBreakpoint();
  SG_GlobalEvents->viewport()->update();
  SG_EventLines->viewport()->update();
}

// ---- mouse editing in the simulator window ----------------------------------------

bool TMainForm::IsPageEditorActive() { return PC_CurrentPage->currentWidget() == TS_PageEditor; }

// Takes over the present count, so right clicks made before this call do not open the insert menu
// later.
void TMainForm::RememberSimulatorRightClicks() { lastRightClicks_ = LcdMouseState.right_release_count; }

// Compares the shared mouse state with that of the last poll and returns early if nothing
// happened. The saved values are updated after the handler, because it compares the right click
// count with the old one. The handler clears the press and double click flags it has dealt with;
// the move flag is cleared here.
void TMainForm::PollSimulatorMouse() {
  LcdMouseStateRec& m = LcdMouseState;
  if (m.button_held == lastMouseButton_ && !m.new_press && !m.double_click && !m.moved &&
      m.right_release_count == lastRightClicks_)
    return;
  HandleSimulatorMouse();
  lastMouseButton_ = m.button_held;
  lastRightClicks_ = m.right_release_count;
  m.moved = 0;
}

// Works in a fixed order: touch input, press, double click, selection, drag, right click. A press
// therefore selects its element before a move in the same poll can drag it.
void TMainForm::HandleSimulatorMouse() {
  LcdMouseStateRec& m = LcdMouseState;
  int32_t hit = FindElementAtPoint(m.x, m.y);
  // In run mode 1 with a touch panel the mouse acts as the pen and nothing is edited.
  // PollSimulatorMouse still takes over the right click count afterwards, so those clicks do not
  // open the menu later.
  if (APPL_GetRunMode() == 1 && terminal_constants.touch_panel_s) {
    TOUCH_PenEvent(m.button_held, m.x, m.y);
    m.new_press = 0;
    return;
  }
  // Kept in a variable, because both flags are cleared before the selection step needs them.
  bool clicked = m.new_press || m.double_click;
  if (m.new_press) {
    if (!IsActiveTab(MainTab::CurrentPageDefs)) ShowTab(MainTab::CurrentPageDefs);
    // A press beside all elements keeps the earlier selection, so the drag below can still move
    // that line.
    if (hit >= 0) SelectedDisplayLine = hit;
    m.new_press = 0;
    // A new press ends the previous drag, so the next move records a fresh start position.
    dragActive_ = 0;
  }
  if (m.double_click) {
    m.double_click = 0;
    if (APPL_GetRunMode() == 1) APPL_SetRunMode(2);
    if (IsDisplayLine(SelectedDisplayLine)) ShowDisplayLineProperties(SelectedDisplayLine);
  }
  if (clicked && SelectedDisplayLine >= 0) {
    // Holds back the grid's selection handler while the rows are located; otherwise it would apply
    // the row and select the line a second time.
    UiUpdateGuard filling;
    FindDisplayLineRow(SelectedDisplayLine);
    FindCommandLineRow(SelectedDisplayLine);
    if (IsDisplayLine(SelectedDisplayLine)) ShowDisplayLineProperties(SelectedDisplayLine);
    SelectDisplayLine(SelectedDisplayLine, 0);
  }
  if (m.button_held && heartbeat_.HighlightEnabled() && m.moved) {
    int32_t line = SelectedDisplayLine;
    if (IsDisplayLine(line)) {
      EEP_DisplDef& d = eep_pages[CurrentPageNr].cmd[line].def.displ;
      // The start position is recorded once, at the first move of a drag, and so is the switch
      // from run mode 1 to 2.
      if (!dragActive_) {
        dragStartX_ = d.xp;
        dragStartY_ = d.yp;
        dragActive_ = 1;
        if (APPL_GetRunMode() == 1) APPL_SetRunMode(2);
        LeavePageEditorTab();
      }
      int32_t x, y;
      // The offset is measured from the press point, not from the last poll. With a press at x 50
      // and the pointer at 57, the offset is 7 from the recorded start, so repeated polls do not
      // add up errors.
      DragTarget(dragStartX_, dragStartY_, m.x - m.press_x, m.y - m.press_y, terminal_constants.display_width,
                 terminal_constants.display_height, &x, &y);
      // The line stores its position as 16-bit values, hence the narrowing.
      d.xp = int16_t(x);
      d.yp = int16_t(y);
      MarkApplicationModified();
      ShowDisplayLineProperties(line);
      PendingSimulatorPage = CurrentPageNr;
    } else {
      // The selected line is no display line, so a later drag must record its own start.
      dragActive_ = 0;
    }
  }
  // A counter instead of a flag: any difference opens the menu once, even if several clicks fell
  // between two polls. The count is taken over at once.
  if (m.right_release_count != lastRightClicks_) {
    lastRightClicks_ = m.right_release_count;
    PopupOrigin = 6;
    // The click point is kept in the simulator's coordinates for the handling of the chosen entry,
    // while the menu itself is placed by screen coordinates.
    SimulatorClickPoint = {m.right_x, m.right_y};
    if (!Pop_InsertDisplayLine->isEmpty()) Pop_InsertDisplayLine->popup(QPoint(m.right_screen_x, m.right_screen_y));
  }
}

// Expects UTF-8 text. The label is set just when the text differs, so repeated calls with the same
// text cost little; without a simulator window nothing happens.
void TMainForm::ShowFunctionKeys(const char* text) {
  if (!LcdEmuForm) return;
  QString t = QString::fromUtf8(text);
  if (LcdEmuForm->Lab_msg_string->text() != t) LcdEmuForm->Lab_msg_string->setText(t);
}

void TMainForm::LoadCurrentPageCopy() { PageTab_LoadCurrentPageCopy(); }

// Picks the text for the present language at each call, so it has to be called again after the
// language changes.
void TMainForm::UpdateDiagramInfoText() {
  Mem_DiagramInfo->setPlainText(QString::fromUtf8(PickLanguageText(&DiagramInfoText)));
}

// ---- the editors' parts the main window calls ------------------------------------

void TMainForm::LeavePageEditorTab() { PageTab_LeaveEditorTab(); }

void TMainForm::ShowGlobalEventsTab() {
  // Keeps handlers that test UiUpdateCounter quiet while the tab changes.
  UiUpdateGuard filling;
  PageControl1->setCurrentWidget(TS_GlobalEvents);
}
