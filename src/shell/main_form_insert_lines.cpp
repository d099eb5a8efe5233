// The display-line table's insertion popup (text, menu, button, icon, bargraph
// and diagram lines), its menu (sort, checks, the variable's definition, the
// script function, the global search, marking), the diagram lines of a page
// edited as a whole, and the choice of a new line's variable.
#include <QAction>
#include <QCursor>
#include <QLineEdit>
#include <QListWidget>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include <memory>
#include <string>

#include "appeditors/app_text_search.h"
#include "appeditors/menu_link_form.h"
#include "appeditors/var_defs_table.h"
#include "base/common_text.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "devices/audio.h"
#include "devices/storage.h"
#include "display/lcd/lcd_driver.h"
#include "model/device_types.h"
#include "pageeditor/diagram_dialog.h"
#include "pageeditor/diagram_lines.h"
#include "pageeditor/display_line_menu.h"
#include "pageeditor/display_line_table.h"
#include "pageeditor/line_panel.h"
#include "pageeditor/line_panel_view.h"
#include "pageeditor/line_templates.h"
#include "pageeditor/page_overview.h"
#include "pageeditor/page_slots.h"
#include "pageeditor/page_tab.h"
#include "toolbase/string_grid_view.h"
#include "platform/guards.h"
#include "project/interp_error_report.h"
#include "project/project_editing.h"
#include "project/tool_module.h"
#include "base/dialog_values.h"
#include "runtime/appl_reset.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/list_box_f.h"
#include "toolbase/list_choices.h"
#include "toolbase/list_fillers.h"
#include "shell/main_form.h"
#include "toolbase/string_edit_form.h"
#include "windows/lcd_emu_form.h"
#include "toolbase/translate_forms.h"

namespace {
bool German() { return Language == LANGUAGE_GERMAN; }

// Where a new element goes: the point clicked in the simulated display when the
// popup was opened there, else the fixed point.
DisplayPoint InsertionPoint(int32_t x, int32_t y) {
  // PopupOrigin keeps its value after the popup has closed, so whoever opens the popup must set it
  // first. With 6 and a click at (57, 33) a new button goes to (57, 33); with another origin it
  // goes to the (20, 20) its handler passes.
  return PopupOrigin == 6 ? SimulatorClickPoint : DisplayPoint{x, y};
}

void Place(EEP_Command* line, DisplayPoint p) {
  // Display records hold positions as 16-bit numbers, so the point has to fit that range.
  line->def.displ.xp = int16_t(p.x);
  line->def.displ.yp = int16_t(p.y);
}

// The entered text (UTF-8) as a Windows-1252 text.
std::string Entered(const char* utf8) { return QStringToCp1252(QString::fromUtf8(utf8)); }

// Deletes and inserts through the page slots, keeping the deleted lines in the
// display-line clipboard.
class PageLineWriter final : public DiagramLineWriter {
 public:
  int DeleteLine(int32_t slot) override { return PageEd_DeletePageLine(slot, CMD_DISPLAY_LINE, 1); }
  // Turns the yes-or-no result of the page function into what DiagramLineWriter returns: the slot
  // itself when the line was inserted, -1 when it was not.
  int32_t InsertLine(int32_t slot, const EEP_Command* line) override {
    return PageEd_InsertPageLine(slot, CMD_DISPLAY_LINE, line) ? slot : -1;
  }
};
}  // namespace

// ---- building the menus -------------------------------------------------------------------

void TMainForm::BuildInsertDisplayLinePopup() {
  // LinePanel must exist before this runs, because the "More..." button is put into its diagram
  // tab at the end. BuildLinePanel keeps that order.
  QMenu* m = Pop_InsertDisplayLine;
  // The handlers are passed as member pointers, so each must be a method without arguments or
  // result; the action is returned so that its caption and state can be changed later.
  auto item = [this, m](const char* name, const char* caption, void (TMainForm::*handler)()) {
    QAction* a = m->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  Pop_DL_InsertText = item("Pop_DL_InsertText", "Insert one new &TEXT line", &TMainForm::Pop_DL_InsertTextClick);
  Pop_DL_InsertNDummyLines =
      item("Pop_DL_InsertNDummyLines", "Insert &multiple new text lines", &TMainForm::Pop_DL_InsertNDummyLinesClick);
  Pop_DL_InsertMenu = item("Pop_DL_InsertMenu", "Insert men&u line(s)", &TMainForm::Pop_DL_InsertMenuClick);
  Pop_DL_InsertButton = item("Pop_DL_InsertButton", "Insert a &Button", &TMainForm::Pop_DL_InsertButtonClick);
  Pop_DL_InsertIcon = item("Pop_DL_InsertIcon", "Insert an &Icon", &TMainForm::Pop_DL_InsertIconClick);
  Pop_DL_InsertBargraph = item("Pop_DL_InsertBargraph", "Insert a B&argraph", &TMainForm::Pop_DL_InsertBargraphClick);
  Pop_DL_InsertDiagram = item("Pop_DL_InsertDiagram", "Insert an &Y(t)-Diagram", &TMainForm::Pop_DL_InsertDiagramClick);
  Pop_DL_InsertAnalogMeter = item("Pop_DL_InsertAnalogMeter", "Insert an analog meter / &pointer instrument",
                                  &TMainForm::Pop_DL_InsertAnalogMeterClick);
  Pop_DL_InsertCanvasObject = item("Pop_DL_InsertCanvasObject", "Insert a tCanvas object (pick from script)",
                                   &TMainForm::Pop_DL_InsertCanvasObjectClick);
  m->addSeparator();
  Pop_INSMarkSelectionInSimulator = item("Pop_INSMarkSelectionInSimulator", "Mark edited object in &simulator",
                                         &TMainForm::Pop_INSMarkSelectionInSimulatorClick);
  // Qt flips the check mark by itself on a click, and the handler flips the setting.
  // Pop_InsertDisplayLineChange brings the two together again before the popup is shown.
  Pop_INSMarkSelectionInSimulator->setCheckable(true);
  PM_SimulatorSettings =
      item("PM_SimulatorSettings", "other &LCD simulator settings", &TMainForm::PM_SimulatorSettingsClick);
  // Captions, check mark and enabled entries are worked out each time the popup opens, not when
  // the icons or settings change.
  connect(m, &QMenu::aboutToShow, this, [this] { Pop_InsertDisplayLineChange(); });
  // The "Diagram" tab of the panel edits the whole diagram.
  QWidget* diagram = LinePanel->Tabs[LPT_DIAGRAM];
  Btn_MoreDiagramProps = Named<QPushButton>("Btn_MoreDiagramProps", "More...", diagram);
  // The tab must have its layout by now, as layout() would otherwise return null.
  diagram->layout()->addWidget(Btn_MoreDiagramProps);
  connect(Btn_MoreDiagramProps, &QPushButton::clicked, this, [this] { Btn_MoreDiagramPropsClick(); });
}

void TMainForm::BuildDisplayLinesMenu() {
  QMenu* m = Pop_DisplayLines;
  auto item = [this, m](const char* name, const char* caption, void (TMainForm::*handler)()) {
    QAction* a = m->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  SortbyYPosition1 = item("SortbyYPosition1", "Sort display lines by &Y-Position", &TMainForm::SortbyYPosition1Click);
  PM_InsertDisplayLines = item("PM_InsertDisplayLines", "&Insert..", &TMainForm::PM_InsertDisplayLinesClick);
  // The doubled && shows one ampersand; a single one marks the shortcut letter, here the M.
  Pop_DLCheckMenuLinks =
      item("Pop_DLCheckMenuLinks", "Check && modify &Menu Links", &TMainForm::Pop_DLCheckMenuLinksClick);
  Pop_DLCheckVARNames =
      item("Pop_DLCheckVARNames", "Check && modify &VAR references", &TMainForm::Pop_DLCheckVARNamesClick);
  MI_DispLineFindVarDef = item("MI_DispLineFindVarDef", "&Switch to var-def", &TMainForm::MI_DispLineFindVarDefClick);
  MI_DispLineFindScriptFunc =
      item("MI_DispLineFindScriptFunc", "Switch to script function", &TMainForm::MI_DispLineFindScriptFuncClick);
  Pop_DLMarkSelectionInSimulator = item("Pop_DLMarkSelectionInSimulator", "Mark edited object in &simulator",
                                        &TMainForm::Pop_DLMarkSelectionInSimulatorClick);
  Pop_DLMarkSelectionInSimulator->setCheckable(true);
  DispLine_FindGlobally = item("DispLine_FindGlobally", "Find ", &TMainForm::DispLine_FindGloballyClick);
  m->addSeparator();
  HelponDisplayCommand1 = m->addAction("&Help on Display Commands");
  HelponDisplayCommand1->setObjectName("HelponDisplayCommand1");
  connect(HelponDisplayCommand1, &QAction::triggered, this, [] { ShowHelpContext(120); });
  connect(m, &QMenu::aboutToShow, this, [this] { Pop_DisplayLinesPopup(); });
  // With this policy the table emits customContextMenuRequested and does not handle the right
  // click itself; the connection below depends on it.
  SG_DisplayLines->setContextMenuPolicy(Qt::CustomContextMenu);
  // For a scrolling widget such as this table the position is relative to the viewport, so it is
  // the viewport that maps it to the screen. Mapping from the table would shift the menu by the
  // header and frame.
  connect(SG_DisplayLines, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { Pop_DisplayLines->popup(SG_DisplayLines->viewport()->mapToGlobal(at)); });
}

// ---- the insertion popup ---------------------------------------------------------------------

void TMainForm::Pop_InsertDisplayLineChange() {
  // Without icons the entry is disabled and its caption says why. Both are set on each opening, so
  // the entry comes back once icons have been loaded.
  const bool icons = ICON_GetCount() > 0;
  Pop_DL_InsertIcon->setText(icons ? TrQ("Insert an &Icon") : TrQ("(no icons loaded)"));
  Pop_DL_InsertIcon->setEnabled(icons);
  Pop_INSMarkSelectionInSimulator->setChecked(ToolSet.MarkEditedLine != 0);
  // A diagram is offered only if the terminal's graphic functions include bit 0x40.
  Pop_DL_InsertDiagram->setEnabled((terminal_constants.graph_funcs_s & 0x40) != 0);
}

void TMainForm::Pop_INSMarkSelectionInSimulatorClick() {
  // While UiUpdateCounter is above zero the program itself is filling the controls, and the
  // setting must not be flipped by that.
  if (UiUpdateCounter > 0) return;
  ToolSet.MarkEditedLine = ToolSet.MarkEditedLine ? 0 : 1;
}

void TMainForm::PM_SimulatorSettingsClick() {
  // The simulator window may not exist, and then the command has no effect.
  if (LcdEmuForm) LcdEmuForm->PMenu_LcdSimulatorSettings->popup(QCursor::pos());
}

// Asks for a text and inserts one line with it. TextLineTemplate is edited in place, so the entry
// is offered again the next time.
void TMainForm::Pop_DL_InsertTextClick() {
  const bool de = German();
  if (EditStringDialog(de ? "Neue Textzeile" : "New text display line",
                       de ? "Geben Sie den Text für die neue Zeile ein." : "Enter text for new display line",
                       de ? " Verwende *** als Platzhalter für Ziffern." : "Use *** as placeholder for digits.", 124,
                       MAX_FORMAT_STRING_LEN, TextLineTemplate, EDIT_SELECT_ALL, TextLineTemplate) != 1)
    return;
  EEP_Command line;
  // The dialog works with UTF-8, while display records hold Windows-1252, so the text is converted
  // before the record is built.
  BuildTextLine(&line, Entered(TextLineTemplate).c_str());
  Place(&line, InsertionPoint(0, 0));
  const int32_t inserted = InsertDisplayLine(-1, &line);
  // An asterisk is a placeholder for a digit, so a text such as "Temp ***" needs a variable and
  // the choice follows at once. A plain text, or a line that could not be inserted, is left alone.
  // Searching the UTF-8 text is sound, as the byte of '*' does not occur inside a longer
  // character.
  if (inserted >= 0 && std::strchr(TextLineTemplate, '*')) ConnectLineVariable(inserted);
}

// Mode 1 makes menu lines, other values make text lines. Both ask for the number and the text,
// then insert copies of one record below each other, and finally open the dialog that completes
// what the copies still lack.
void TMainForm::InsertTextOrMenuLines(int32_t mode) {
  const bool de = German(), menu = mode == 1;
  const char* caption = de ? "Neue Anzeigezeilen" : "New text display lines";
  int result = 0;
  const int32_t count = EditNumberDialog(
      caption,
      menu ? (de ? "Einfügen neuer Menüzeilen.." : "Insert some MENU-Lines")
           : (de ? "Einfügen neuer Text-Anzeige-Zeilen.." : "Insert some \"dummy\" display lines"),
      de ? " Wie viele neue Zeilen [1..10] ?" : "How many lines [1..10] ?", -1, &result, 0, 3);
  if (result != 1 || count <= 0) return;
  // Points at the global template of the chosen kind, so the edited text is kept separately for
  // menu lines and for text lines.
  char* text = menu ? MenuLineTemplate : TextLineTemplate;
  if (EditStringDialog(caption, de ? "Geben Sie den Text für die neue Zeile ein." : "Enter text for new display line",
                       menu ? (de ? " (Menü-Links werden später angepaßt)" : " (Menu-LINKS will be defined later)")
                            : (de ? " Verwende *** als Platzhalter für Ziffern." : "Use *** as placeholder for digits."),
                       124, MAX_FORMAT_STRING_LEN, text, 0, text) != 1)
    return;
  // Taken after both prompts were accepted and before the first insertion: a cancelled prompt
  // leaves no undo step, and the snapshot holds the page without the new lines.
  if (CurrentPageValid()) PageTab_TakeUndoSnapshot();
  const bool star = std::strchr(text, '*') != nullptr;
  EEP_Command line;
  BuildTextLine(&line, Entered(text).c_str());
  const DisplayPoint start = InsertionPoint(0, 0);
  // The prompt names 1..10: more lines than that are not made.
  const int32_t n = count > 10 ? 10 : count;
  // Holds one position per line. The limit on n above matches its size, so the two numbers have to
  // be changed together.
  int32_t ys[10];
  TextLineRun(n, start.y, TextLineStep(terminal_constants.display_height), LCD_GetHeight(), ys);
  int32_t first = -1;
  for (int32_t i = 0; i < n; ++i) {
    // One record serves all lines; between two passes just the vertical position changes. An entry
    // of 3 uses ys[0] to ys[2], and an entry of 25 makes 10 lines.
    Place(&line, {start.x, ys[i]});
    EEP_DisplDef& d = line.def.displ;
    // The name is emptied first, so a plain text line carries no variable. Lines with a
    // placeholder and menu lines then get kSelectMe, a name that stands for a choice still to be
    // made.
    d.vn[0] = 0;
    if (star || menu) StrCopyBounded(d.vn, kSelectMe, sizeof d.vn);
    // Flag 0x02 makes this a menu line; ConnectLineVariable passes over lines that have it.
    if (menu) d.fl |= 0x02;
    const int32_t inserted = InsertDisplayLine(i, &line);
    // Keeps the slot of the first line that went in, even if earlier or later ones failed; the
    // variable dialog starts there.
    if (first < 0 && inserted >= 0) first = inserted;
  }
  // Three ways out: text lines with placeholders go to the variable dialog, menu lines to the link
  // dialog, and plain text lines return, as there is nothing left to choose for them. The page is
  // selected again only after a dialog, because that may have changed its lines.
  if (!menu && first >= 0 && star) {
    RunVarReplaceDialog(CurrentPageNr, first);
  } else if (menu) {
    RunMenuLinkDialog(CurrentPageNr, -1);
  } else {
    return;
  }
  ::SelectPageForEditing(CurrentPageNr, 0);
  PendingSimulatorPage = CurrentPageNr;
}

void TMainForm::Pop_DL_InsertButtonClick() {
  EEP_Command line;
  InitDisplayLineWithText(&line, "");
  // The general setup comes first and the button's own settings go on top of it. The position is
  // set last, so neither of them can override it.
  InitNewButtonLine(&line);
  Place(&line, InsertionPoint(20, 20));
  InsertDisplayLine(-1, &line);
}

// Offers the loaded icons by name and inserts a line for the chosen one. Cancelling the list or
// leaving it without a selected name inserts nothing.
void TMainForm::Pop_DL_InsertIconClick() {
  TListBoxF* box = ListBoxF();
  FillIconNameList(box->ListBox1, "");
  if (box->ExecuteModal("Insert Icon", "   (only loaded icons are listed)", nullptr, 0, nullptr) != 1) return;
  const std::string name = QStringToCp1252(box->GetSelectedText());
  if (name.empty()) return;
  EEP_Command line;
  BuildIconLine(&line, name.c_str());
  Place(&line, InsertionPoint(0, 0));
  InsertDisplayLine(-1, &line);
}

void TMainForm::Pop_DL_InsertBargraphClick() {
  EEP_Command line;
  BuildPopupBargraphLine(&line, LCD_GetWidth());
  Place(&line, InsertionPoint(0, 0));
  const int32_t inserted = InsertDisplayLine(-1, &line);
  // The three steps below all address the line by its slot, so they may run only after a
  // successful insertion.
  if (inserted < 0) return;
  // The variable comes before the bargraph editor, so the editor opens on a line that has already
  // been through the choice of its variable.
  ConnectLineVariable(inserted);
  SelectDisplayLine(inserted, 1);
  EditBargraphLine(inserted);
}

void TMainForm::Pop_DL_InsertDiagramClick() {
  // The point is fetched first because the diagram's width and height depend on how far right and
  // down it starts.
  const DisplayPoint p = InsertionPoint(0, 0);
  EEP_Command line;
  BuildDiagramLine(&line, InsertionWidth(LCD_GetWidth(), p.x, 10, 80), InsertionWidth(LCD_GetHeight(), p.y, 10, 30),
                   true);
  Place(&line, p);
  const int32_t inserted = InsertDisplayLine(-1, &line);
  if (inserted < 0) return;
  // The two scale lines must follow the diagram line directly: a diagram in slot 4 gets them in
  // slots 5 and 6. If the first does not fit the second is not tried, and the diagram is opened
  // for editing with what it has.
  for (int32_t k = 0; k < 2; ++k) {
    EEP_Command scale;
    InitDisplayLineWithText(&scale, kNewDiagramScales[k]);
    if (!PageEd_InsertPageLine(inserted + 1 + k, CMD_DISPLAY_LINE, &scale)) break;
  }
  EditDiagramLines(inserted);
}

// ---- diagram lines ------------------------------------------------------------------------------

void TMainForm::Btn_MoreDiagramPropsClick() { EditDiagramLines(GetCurrentDisplayLine()); }

// A diagram is spread over several display lines. They are gathered into one record, edited in the
// dialog, and written back as a group through PageLineWriter, followed by a refresh of the views
// that show them.
void TMainForm::EditDiagramLines(int32_t line) {
  // Run mode 1 is left for mode 2 and the audio threads are stopped before the page's lines are
  // gathered and replaced.
  if (APPL_GetRunMode() == 1) {
    APPL_SetRunMode(2);
    AUDIO_W32_StopThreads();
  }
  // The slot has to lie below both the fixed 100 and the terminal's own number of commands per
  // page, whichever is lower. With a terminal limit of 50, slot 50 is already refused.
  if (!CurrentPageValid() || line < 0 || line >= 100 || line >= terminal_constants.max_commands_per_page) return;
  auto record = std::make_unique<DiagramElement>();
  auto set = std::make_unique<DiagramLineSet>();
  {
    // This scope spans gathering, dialog and rewriting, and ends with the block, before the tables
    // below are refreshed.
    DiagramEditScope editing;
    DiagramLines_Gather(eep_pages[CurrentPageNr].cmd, line, record.get(), set.get());
    // Up to here the page itself has not been written, so leaving the dialog without accepting
    // needs nothing undone.
    if (DiagDlgForm()->EditDiagram(record.get(), set->channel) != 1) return;
    // Begins after the dialog has closed, so the guard covers the rewriting and not the user's
    // work in the dialog.
    UiUpdateGuard filling;
    PageLineWriter writer;
    // A negative result skips both the modified mark and the refresh below.
    if (DiagramLines_Rewrite(eep_pages[CurrentPageNr].cmd, *set, line, record.get(), &writer) < 0) return;
    MarkApplicationModified();
  }
  // The grid is filled before the line is selected in it, since the rewriting can have changed the
  // number of lines on the page.
  UpdateDisplayLinesGrid(1);
  {
    UiUpdateGuard filling;
    ShowDisplayLineProperties(line);
  }
  SelectDisplayLine(line, 0);
  UpdateGeneralCommandsGrid(1);
  PendingSimulatorPage = CurrentPageNr;
}

// ---- a new line's variable ------------------------------------------------------------------------

void TMainForm::ConnectLineVariable(int32_t line) {
  if (!CurrentPageValid() || line < 0 || line > 99) return;
  EEP_Command& l = eep_pages[CurrentPageNr].cmd[line];
  if (l.kind != CMD_DISPLAY_LINE || (l.def.displ.fl & 0x02)) return;
  // Only an empty name is replaced by the placeholder, so a variable the line already has stays
  // the dialog's starting value.
  if (!l.def.displ.vn[0]) StrCopyBounded(l.def.displ.vn, kSelectMe, sizeof l.def.displ.vn);
  RunVarReplaceDialog(CurrentPageNr, line);
  ::SelectPageForEditing(CurrentPageNr, 0);
  PendingSimulatorPage = CurrentPageNr;
  // Comes last, so that the line is the selected one after the page has been set up again.
  SelectDisplayLine(line, 1);
}

// ---- the display-line menu ------------------------------------------------------------------------

void TMainForm::Pop_DisplayLinesPopup() {
  if (UiUpdateCounter > 0) return;
  // Variable and format are read from the panel's input fields and not from the page record, so
  // the menu refers to what the user sees there.
  const std::string variable = QStringToCp1252(LinePanel->Ed_DisplMenuEventOrVarExpr->text());
  const std::string format = QStringToCp1252(LinePanel->ED_DisplFormatString->text());
  // Without a valid page a null pointer is passed, so the state function works from the remaining
  // arguments.
  const DisplayLineMenuState s = DisplayLineMenu_State(CurrentPageValid() ? &eep_pages[CurrentPageNr] : nullptr,
                                                       variable, format, DisplayLineGridModel, VarDefsGridModel);
  Pop_DLCheckMenuLinks->setEnabled(s.menuLinks);
  Pop_DLCheckMenuLinks->setText(s.menuLinks ? TrQ("Check && modify &Menu Links") : TrQ("(no menu lines to check)"));
  MI_DispLineFindVarDef->setText(TrQ("Switch to definition of variable '%s'").replace("%s", Cp1252ToQString(variable)));
  MI_DispLineFindVarDef->setEnabled(s.varDefRow >= 1);
  // Row 0 of the definitions grid is its header, so a found definition has a row of at least 1.
  // The name is handed over for the click, and the grid's cursor is already moved there while the
  // guard holds back the change handlers.
  if (s.varDefRow >= 1) {
    StrCopyBounded(VariableNameHandOver, variable.c_str(), sizeof VariableNameHandOver);
    VarDefsGridModel.currentRow = s.varDefRow;
    UiUpdateGuard filling;
    ShowCurrentCell(SG_VarDefs, VarDefsGridModel);
  }
  Pop_DLCheckVARNames->setEnabled(s.varRefs);
  Pop_DLCheckVARNames->setText(s.varRefs ? TrQ("Check && modify &VAR references") : TrQ("(no VAR references to check)"));
  Pop_DLMarkSelectionInSimulator->setChecked(ToolSet.MarkEditedLine != 0);
  // Stored even when empty; the entry is then disabled, so no target from an earlier line is left
  // behind.
  ScriptFunctionTarget = s.scriptFunction;
  MI_DispLineFindScriptFunc->setEnabled(!s.scriptFunction.empty());
  MI_DispLineFindScriptFunc->setText(
      s.scriptFunction.empty()
          ? TrQ("Switch to script function")
          : TrQ("Switch to script function '%s'").replace("%s", Cp1252ToQString(s.scriptFunction)));
  // Kept apart from the caption, which wraps the text in quotes and a translated prefix. A search
  // text of "Temp" shows as "Temp" in quotes but is searched without them.
  DisplayLineFindText = s.findText;
  DispLine_FindGlobally->setEnabled(!s.findText.empty());
  DispLine_FindGlobally->setText(s.findText.empty() ? TrQ("&Find (globally)")
                                                     : TrQ("&Find (globally)") + "  \"" +
                                                           Cp1252ToQString(s.findText) + "\"");
}

// Sorting moves lines to other slots, so the page is selected anew, the simulator is asked to show
// it again and the table is refilled.
void TMainForm::SortbyYPosition1Click() {
  SortPageLines(CurrentPageNr, 1);
  MarkApplicationModified();
  ::SelectPageForEditing(CurrentPageNr, 1);
  PendingSimulatorPage = CurrentPageNr;
  UpdateDisplayLinesGrid(0x77);
}

void TMainForm::PM_InsertDisplayLinesClick() {
  // Another value than 6, so new elements go to the fixed points and not to an old click in the
  // simulator.
  PopupOrigin = 5;
  Pop_InsertDisplayLine->popup(QCursor::pos());
}

void TMainForm::Pop_DLCheckMenuLinksClick() {
  // Has to come before the dialog, which can change the links of several lines, so that the
  // snapshot shows the page as it was.
  if (CurrentPageValid()) PageTab_TakeUndoSnapshot();
  RunMenuLinkDialog(CurrentPageNr, -1);
  ::SelectPageForEditing(CurrentPageNr, 0);
  PendingSimulatorPage = CurrentPageNr;
}

void TMainForm::Pop_DLCheckVARNamesClick() {
  PopupTargetPage = CurrentPageNr;
  int32_t start = GetCurrentDisplayLine();
  if (CurrentPageValid()) {
    PageCheckStats stats{};
    CheckPageDefinitions(&eep_pages[CurrentPageNr], &stats);
    if (stats.UnresolvedReferences > 0 && stats.FirstUnresolvedLine >= 0) start = stats.FirstUnresolvedLine;
  }
  RunVarReplaceDialog(CurrentPageNr, start);
  ::SelectPageForEditing(CurrentPageNr, 0);
  PendingSimulatorPage = CurrentPageNr;
}

// Looks the name up again rather than relying on the row found when the menu opened. Column 1
// holds the names and row 0 the headings. The first match wins, and without a match the tab is not
// changed.
void TMainForm::MI_DispLineFindVarDefClick() {
  for (int32_t row = 1; row < VarDefsGridModel.RowCount(); ++row) {
    if (VarDefsGridModel.Cell(1, row) != VariableNameHandOver) continue;
    ActivateTab(TS_Variables);
    SG_VarDefs->setFocus();
    VarDefsGridModel.currentCol = 1;
    VarDefsGridModel.currentRow = row;
    // The cell is moved by the program and not by the user, so the change handlers are held back
    // until the function returns.
    UiUpdateGuard filling;
    ShowCurrentCell(SG_VarDefs, VarDefsGridModel);
    return;
  }
}

// Uses the name stored when the menu was opened, not the line selected at the time of the click.
void TMainForm::MI_DispLineFindScriptFuncClick() { ShowScriptProcedure(ScriptFunctionTarget.c_str(), nullptr, 1); }

void TMainForm::Pop_DLMarkSelectionInSimulatorClick() {
  if (UiUpdateCounter > 0) return;
  ToolSet.MarkEditedLine = ToolSet.MarkEditedLine ? 0 : 1;
}

void TMainForm::DispLine_FindGloballyClick() {
  if (DisplayLineFindText.empty()) return;
  // The copy is limited to 256 bytes, the end mark included, so a longer text is searched by its
  // beginning. It has to be in place before the search starts, as that call takes no argument.
  StrCopyBounded(GlobalSearchText, DisplayLineFindText.c_str(), 256);
  MI_FindGloballyClick();
}

// A line of -1, as the menu commands pass it, names no single line to start from.
void TMainForm::RunMenuLinkDialog(int32_t page, int32_t line) { MenuLinkForm()->Execute(page, line, false); }
