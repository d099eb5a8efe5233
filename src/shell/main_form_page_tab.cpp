// The main window's page tab: the current page's sheets with the graphic page
// editor and the page header, the page switcher, the page-list popup, the page
// editor options, and the page tab protocol's window side.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "appeditors/menu_link_form.h"
#include "display/disp_colors.h"
#include "project/colour_names.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/interp_error_report.h"
#include "project/tool_module.h"
#include "pageeditor/page_editor.h"
#include "pageeditor/page_editor_frame.h"
#include "pageeditor/page_slots.h"
#include "toolbase/string_grid_view.h"
#include "platform/guards.h"
#include "windows/vkey_map.h"
#include "runtime/appl_reset.h"
#include "toolbase/colour_picker.h"
#include "toolbase/list_box_f.h"
#include "toolbase/list_fillers.h"
#include "toolbase/dialog_parts.h"
#include "shell/main_form.h"
#include "shell/main_form_state.h"
#include "shell/page_list_commands.h"
#include "toolbase/string_edit_form.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"

namespace {

int RenamePrompt(const char* caption, const char* label1, const char* label2, int32_t maxLength, char* text) {
  char initial[MAX_PAGE_NAME_LENGTH + 1];
  // text is both the start value and the result, so the old name is copied before the dialog can
  // overwrite it.
  StrCopyBounded(initial, text, sizeof initial);
  return EditStringDialog(caption, label1, label2, 0, maxLength, text, 0, initial) == 1 ? 1 : 0;
}

std::string Cp1252(const QLineEdit* edit) { return QStringToCp1252(edit->text()); }

void ShowColour(QLineEdit* edit, QSpinBox* upDown, uint32_t colour) {
  edit->setText(QString::fromUtf8(ColourToText(colour)));
  // The box first goes to -1, which marks a colour that is no plain index, and then to the index
  // if the colour is 0 to 15. Colour 7 shows 7, while 0x10007 leaves -1.
  upDown->setValue(-1);
  if (colour <= 15) upDown->setValue(int(colour));
}

void PickColour(QLineEdit* edit, const char* title) {
  QByteArray text = edit->text().toUtf8();
  uint32_t colour = TextToColour(text.constData(), nullptr, 255);
  // A code with bit 0x10000 already carries the palette index in its low byte. Other codes are
  // converted first, so that the low byte can be used as the picker's start index below.
  if (!(colour & 0x10000)) colour = PaletteIndexToRgbCode(colour);
  int32_t index = int32_t(colour & 0xFF);
  // A cancelled picker leaves the field and its colours as they were.
  if (!ColourPickerSelect(TranslateText(0, title), &index)) return;
  // The chosen index gets the marker bit back, so index 0x2A is written as the text for 0x1002A.
  // Only the field changes here; ApplyPageHeaderEdits later reads it into the page.
  edit->setText(QString::fromUtf8(ColourToText(uint32_t(index & 0xFF) | 0x10000u)));
  PaintColourEdit(edit);
}
}  // namespace

// Keeps just a reference to the form, so commands make one on the stack for each call. It must not
// outlive the form.
PageListView::PageListView(TMainForm& form) : form_(form) {}
bool PageListView::OverviewShown() { return form_.PageControl1->currentWidget() == form_.TS_AllPages; }
void PageListView::UpdateAllTables(int32_t flags) { form_.UpdateAllTables(flags); }
void PageListView::OpenPageSheets() {
  form_.ActivateTab(form_.TS_CurrentPageDefs);
  // Users with skill level 2 land on the table of display lines, all others on the graphic editor.
  form_.PC_CurrentPage->setCurrentWidget(UserSkills == 2 ? form_.TS_DisplayLines : form_.TS_PageEditor);
}
void PageListView::TakeBackEditorChanges() { form_.TakeBackPageEditorChanges(0); }
void PageListView::CheckMenuLinks(int32_t page) { MenuLinkForm()->Execute(page, -1, true); }
// No particular line is meant here, so -1 goes where the application check hands over a line.
void PageListView::CheckVariables(int32_t page) { form_.RunVarReplaceDialog(page, -1); }
// Lets the user pick from a sorted list and returns the name as text. A row number would not do,
// as sorting breaks the link between row and page. chosen is written only when a page was picked.
bool PageListView::AskPageName(const char* current, std::string* chosen) {
  TListBoxF* box = ListBoxF();
  FillDisplayPageList(box->ListBox1, current);
  box->ListBox1->setSortingEnabled(true);
  const bool picked = box->ExecuteModal(TranslateText(0, "Select a display page"), "", nullptr, 0, nullptr) == 1;
  if (picked) *chosen = QStringToCp1252(box->GetSelectedText());
  // Switched off after a pick and after a cancel alike, so that sorting does not carry over to
  // other lists shown in this box.
  box->ListBox1->setSortingEnabled(false);
  return picked;
}

// A free function that may be called before the window or its editor exists; it then returns 0.
int32_t PageEditor_HandleMouseWheel(int32_t delta) {
  return MainForm && MainForm->TPageEditorFrame1 ? MainForm->TPageEditorFrame1->HandleMouseWheel(delta) : 0;
}

void TMainForm::BuildPageTab() {
  // Created first, since the key, wheel and page methods of this file all go through this frame.
  TPageEditorFrame1 = new TPageEditorFrame(TS_PageEditor);
  auto* editorLayout = new QVBoxLayout(TS_PageEditor);
  editorLayout->setContentsMargins(0, 0, 0, 0);
  editorLayout->addWidget(TPageEditorFrame1);
  BuildPageHeaderTab();
  BuildDisplayLinesTab();

  // Qt emits currentChanged for switches made by code as well as by the user, so both paths
  // refresh the sheet.
  connect(PC_CurrentPage, &QTabWidget::currentChanged, this, [this] {
    PC_CurrentPageChange();
    if (PC_CurrentPage->currentWidget() == TS_EventDefs) TS_EventDefsEnter();
  });
  // activated() comes only from the user's choice, so refilling the switcher or setting its index
  // does not switch pages.
  connect(CB_PageSwitcher, &QComboBox::activated, this, [this] {
    if (UiUpdateCounter > 0 || CB_PageSwitcher->currentIndex() < 0) return;
    PageCmd_SwitchToName(QStringToCp1252(CB_PageSwitcher->currentText()));
  });
  connect(Btn_PrevPage, &QPushButton::clicked, this, [] { PageCmd_PrevPage(); });
  connect(Btn_NextPage, &QPushButton::clicked, this, [this] {
    // A false result means there is no further page to go to, and the button is greyed to show it.
    if (!PageCmd_NextPage()) Btn_NextPage->setEnabled(false);
  });

  // The options menu's page editor items.
  QMenu* options = menuBar()->findChild<QMenu*>("MI_Options");
  // Without the options menu the submenu goes straight into the menu bar, so the three items exist
  // in either case.
  QMenu* pageEditor = options ? options->addMenu("Page Editor") : menuBar()->addMenu("Page Editor");
  pageEditor->setObjectName("MI_PageEditorOptions");
  auto option = [this, pageEditor](const char* name, const char* caption, auto handler) {
    QAction* a = pageEditor->addAction(caption);
    a->setObjectName(name);
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  MI_PE_SnapToGrid = option("MI_PE_SnapToGrid", "Snap coordinates to 8 * 8 pixel grid", [this] { MI_PE_SnapToGridClick(); });
  MI_PE_ShowGrid = option("MI_PE_ShowGrid", "Show 8 * 8 pixel grid in the editor", [this] { MI_PE_ShowGridClick(); });
  MI_PE_AlertOnDifferentScreenSize =
      option("MI_PE_AlertOnDifferentScreenSize", "Alert me if a page was designed for a different screen resolution",
             [this] { MI_PE_AlertOnDifferentScreenSizeClick(); });
  // ToolSet holds the truth and the check marks are set from it at each opening. setChecked() does
  // not emit triggered, so this does not flip the settings.
  connect(pageEditor, &QMenu::aboutToShow, this, [this] {
    MI_PE_SnapToGrid->setChecked(ToolSet.EditorSnapToGrid != 0);
    MI_PE_ShowGrid->setChecked(ToolSet.EditorShowGrid != 0);
    MI_PE_AlertOnDifferentScreenSize->setChecked(ToolSet.EditorAlertOnDifferentScreenSize != 0);
  });

  // The page-list popup.
  Popup_AllPages = Named<QMenu>("Popup_AllPages", this);
  // The items are made in the order shown. BuildOverviewTab appends its own to the same popup, so
  // it has to run after this.
  auto item = [this](const char* name, const char* caption, auto handler) {
    QAction* a = Popup_AllPages->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  // A command on the page list (PageCmd_*).
  auto pageCommand = [this](auto run) {
    return [this, run] {
      PageListView view(*this);
      run(view);
    };
  };
  Pop_CreateNewPage = item("Pop_CreateNewPage", "Create &new, empty page", pageCommand(PageCmd_NewPage));
  Pop_DeletePage = item("Pop_DeletePage", "&Delete page", [] { PageEd_DeleteTargetPage(); });
  Pop_CopyPage = item("Pop_CopyPage", "&Copy page (into buffer)", [] { PageCmd_CopyPage(); });
  Pop_InsertPageFromBuffer =
      item("Pop_InsertPageFromBuffer", "&Insert page (from buffer)", [] { PageEd_PastePageFromBuffer(); });
  Pop_RenamePage = item("Pop_RenamePage", "&Rename page", pageCommand(PageCmd_RenamePage));
  Pop_FindPageName = item("Pop_FindPageName", "&Find page name", pageCommand(PageCmd_FindPageName));
  connect(Popup_AllPages, &QMenu::aboutToShow, this, [this] {
    PageListMenu menu;
    // When no menu state is delivered, captions and enabled flags stay as they were at the last
    // opening.
    if (!PageCmd_OpenPopup(&menu)) return;
    // The caption's encoding depends on the flag: code page 1252 when renaming is possible, UTF-8
    // when it is not. Reading one as the other would garble letters outside ASCII.
    Pop_RenamePage->setText(menu.renameEnabled ? Cp1252ToQString(menu.renameCaption)
                                               : QString::fromUtf8(menu.renameCaption.c_str()));
    Pop_RenamePage->setEnabled(menu.renameEnabled);
    // These two items are made by BuildOverviewTab further down. That is in time, as this handler
    // runs only when the popup opens.
    Pop_OV_CheckMenuLinks->setEnabled(menu.menuLinksEnabled);
    Pop_OV_CheckMenuLinks->setText(QString::fromUtf8(menu.menuLinksCaption.c_str()));
  });
  BuildOverviewTab();
  BuildCommandLinesTab();

  // Lets the rename code ask for a name through this window's dialog without knowing the window.
  PageNamePromptHook = RenamePrompt;
}

void TMainForm::BuildPageHeaderTab() {
  QWidget* p = TS_PageHeader;
  auto edit = [p](const char* name) { return Named<QLineEdit>(name, p); };
  auto check = [p](const char* name, const char* caption) { return Named<QCheckBox>(name, caption, p); };
  auto upDown = [p](const char* name) {
    auto* s = Named<QSpinBox>(name, p);
    // The range has to include -1, which ShowColour uses for colours that are no index. Qt clamps
    // a value to the range, so with a minimum of 0 such a colour would look like index 0.
    s->setRange(-2, 15);
    return s;
  };
  Ed_PageNumber = edit("Ed_PageNumber");
  Ed_PageName = edit("Ed_PageName");
  Ed_GroupNumber = edit("Ed_GroupNumber");
  Ed_SubgroupNumber = edit("Ed_SubgroupNumber");
  Ed_PgUpdIntv = edit("Ed_PgUpdIntv");
  Ed_PageTextColor = edit("Ed_PageTextColor");
  Ed_PageBackgndColor = edit("Ed_PageBackgndColor");
  Ed_PageTextColorAtNight = edit("Ed_PageTextColorAtNight");
  Ed_PageBackgndColorAtNight = edit("Ed_PageBackgndColorAtNight");
  Ud_PageTextColor = upDown("Ud_PageTextColor");
  Ud_PageBackgndColor = upDown("Ud_PageBackgndColor");
  Ud_PageTextColorAtNight = upDown("Ud_PageTextColorAtNight");
  Ud_PageBackgndColorAtNight = upDown("Ud_PageBackgndColorAtNight");
  Ed_PageBackgroundFiller = edit("Ed_PageBackgroundFiller");
  Lab_PageTextColor = Named<QLabel>("Lab_PageTextColor", "Text colour", p);
  Lab_PageBackgndColor = Named<QLabel>("Lab_PageBackgndColor", "Background colour", p);
  Lab_DesignedFor = Named<QLabel>("Lab_DesignedFor", "Designed for (SCREEN) :", p);
  CB_PageCompleteRedraw = check("CB_PageCompleteRedraw", "always redraw this page completely");
  CB_DoNotClearScreen = check("CB_DoNotClearScreen", "Do   NOT   clear screen  automatically");
  Cb_DoNotClearKeys = check("Cb_DoNotClearKeys", "Do NOT clear keyboard buffers before entering this page");
  CB_DontUpdatePageIfKeyBufferFull =
      check("CB_DontUpdatePageIfKeyBufferFull", "Do   NOT   update the screen if keyboard buffer is full");
  Chk_WrapCursorUpDown = check("Chk_WrapCursorUpDown", "Circular wrap when navigating \"up\" / \"down\"");
  Chk_InverseScreen = check("Chk_InverseScreen", "Inverse Screen (dark background, light letters)");
  Chk_IncludePageInScanSequence = check("Chk_IncludePageInScanSequence", "include this page in the \"pscan\" sequence");
  Chk_PageHdr_DontScale = check("Chk_PageHdr_DontScale", "don't scale");
  Btn_ApplyPageHeader = Named<QPushButton>("Btn_ApplyPageHeader", "Apply", p);
  Btn_UndoPageHeader = Named<QPushButton>("Btn_UndoPageHeader", "Undo", p);
  Btn_HelpOnPageHeader = Named<QPushButton>("Btn_HelpOnPageHeader", "Help", p);

  auto* grid = new QGridLayout(p);
  int row = 0;
  // Adds one captioned row and moves on to the next. It captures row by reference, so calls can be
  // mixed with the hand-placed rows below.
  auto add = [&](const char* caption, QWidget* w, QWidget* extra = nullptr) {
    grid->addWidget(new QLabel(caption, p), row, 0);
    grid->addWidget(w, row, 1);
    if (extra) grid->addWidget(extra, row, 2);
    ++row;
  };
  add("Page number :", Ed_PageNumber);
  add("Page name :", Ed_PageName);
  add("Group :", Ed_GroupNumber);
  add("Subgroup :", Ed_SubgroupNumber);
  add("Page update interval (ms) :", Ed_PgUpdIntv);
  // The day label heads column 1 and the night label column 3. Columns 2 and 4 hold the index
  // boxes, so each colour row has to keep this order.
  grid->addWidget(Lab_PageAtDaylight, row, 1);
  grid->addWidget(Lab_PageAtNight, row, 3);
  ++row;
  grid->addWidget(Lab_PageTextColor, row, 0);
  grid->addWidget(Ed_PageTextColor, row, 1);
  grid->addWidget(Ud_PageTextColor, row, 2);
  grid->addWidget(Ed_PageTextColorAtNight, row, 3);
  grid->addWidget(Ud_PageTextColorAtNight, row, 4);
  ++row;
  grid->addWidget(Lab_PageBackgndColor, row, 0);
  grid->addWidget(Ed_PageBackgndColor, row, 1);
  grid->addWidget(Ud_PageBackgndColor, row, 2);
  grid->addWidget(Ed_PageBackgndColorAtNight, row, 3);
  grid->addWidget(Ud_PageBackgndColorAtNight, row, 4);
  ++row;
  add("Special Background Filler :", Ed_PageBackgroundFiller);
  for (QCheckBox* c : {CB_PageCompleteRedraw, CB_DoNotClearScreen, Cb_DoNotClearKeys, CB_DontUpdatePageIfKeyBufferFull,
                       Chk_WrapCursorUpDown, Chk_InverseScreen, Chk_IncludePageInScanSequence})
    grid->addWidget(c, row++, 0, 1, 5);
  grid->addWidget(Lab_DesignedFor, row, 0, 1, 2);
  grid->addWidget(Chk_PageHdr_DontScale, row++, 2, 1, 3);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {Btn_ApplyPageHeader, Btn_UndoPageHeader, Btn_HelpOnPageHeader}) buttons->addWidget(b);
  buttons->addStretch(1);
  grid->addLayout(buttons, row++, 0, 1, 5);
  // The empty row after the last takes the spare height and keeps the fields packed at the top.
  grid->setRowStretch(row, 1);

  // textChanged is also emitted when code fills the field, which is why PageHeaderPropsChanged
  // tests UiUpdateCounter. Without that test, filling the panel could write a half-filled header
  // back. Interval, filler and colours are not connected; they are read at the next apply.
  for (QLineEdit* e : {Ed_PageName, Ed_GroupNumber, Ed_SubgroupNumber})
    connect(e, &QLineEdit::textChanged, this, [this] { PageHeaderPropsChanged(); });
  for (QCheckBox* c : {CB_PageCompleteRedraw, CB_DoNotClearScreen, Cb_DoNotClearKeys, CB_DontUpdatePageIfKeyBufferFull,
                       Chk_WrapCursorUpDown, Chk_InverseScreen, Chk_IncludePageInScanSequence})
    connect(c, &QCheckBox::clicked, this, [this] { PageHeaderPropsChanged(); });
  // textEdited comes from typing alone, so the number that UpdatePageHeaderPanel writes here does
  // not count as a request for another page.
  connect(Ed_PageNumber, &QLineEdit::textEdited, this,
          [this] { PageEd_PageNumberEntered(QStringToCp1252(Ed_PageNumber->text()).c_str()); });
  connect(Btn_ApplyPageHeader, &QPushButton::clicked, this, [this] { Btn_ApplyPageHeaderClick(); });
  connect(Btn_UndoPageHeader, &QPushButton::clicked, this, [this] { Btn_UndoPageHeaderClick(); });
  connect(Btn_HelpOnPageHeader, &QPushButton::clicked, this, [this] { Btn_HelpOnPageHeaderClick(); });
  Ed_PageTextColor->installEventFilter(this);
  Ed_PageBackgndColor->installEventFilter(this);
}

// Offers a key to the graphic editor while its sheet is in front and the watched widget belongs to
// this window. The caller must pass key events only, as the cast below is unchecked.
bool TMainForm::PassKeyToPageEditor(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != this || PC_CurrentPage->currentWidget() != TS_PageEditor) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // The keypad flag goes along because Qt gives a digit the same key code on the keypad and on the
  // main keys.
  const int32_t vk = QtKeyToVirtualKey(key->key(), (key->modifiers() & Qt::KeypadModifier) != 0);
  const int32_t flags = ((key->modifiers() & Qt::ShiftModifier) ? PE_SHIFT : 0) |
                        ((key->modifiers() & Qt::ControlModifier) ? PE_CTRL : 0);
  // A key without a virtual code gives 0 and is skipped.
  if (vk) TPageEditorFrame1->HandleKey(vk, flags);
  // False whatever the editor did with the key, so the focused widget still receives it.
  return false;
}

// ---- PageTabPort --------------------------------------------------------------------

void TMainForm::UpdateAllTables(int32_t flags) { PageTab_UpdateAllTables(flags); }

void TMainForm::ShowScriptTab() {
  const int index = PageControl1->indexOf(TS_Script);
  // indexOf() gives -1 when the sheet is not in the tab control, and nothing happens then.
  if (index >= 0) PageControl1->setTabVisible(index, true);
}

PageSheet TMainForm::ActiveSheet() {
  QWidget* sheet = PC_CurrentPage->currentWidget();
  if (sheet == TS_PageEditor) return PageSheet::PageEditor;
  if (sheet == TS_PageHeader) return PageSheet::PageHeader;
  if (sheet == TS_EventDefs) return PageSheet::EventDefs;
  if (sheet == TS_DrawCommands) return PageSheet::DrawCommands;
  // The fallback for any other sheet, and for no sheet at all.
  return PageSheet::DisplayLines;
}

void TMainForm::SetActiveSheet(PageSheet sheet) {
  // Indexed by the value of PageSheet, so the order here must match the enumeration's. A new sheet
  // has to be added in both places.
  QWidget* const sheets[] = {TS_PageEditor, TS_PageHeader, TS_DisplayLines, TS_EventDefs, TS_DrawCommands};
  PC_CurrentPage->setCurrentWidget(sheets[int(sheet)]);
}

void TMainForm::ShowGridRow(PageSheet sheet, int32_t row, bool focus) {
  QTableWidget* grid = sheet == PageSheet::DisplayLines ? SG_DisplayLines
                       : sheet == PageSheet::EventDefs  ? SG_EventLines
                                                        : nullptr;
  // Only the display lines and the event definitions have a table here; the other sheets are left
  // alone and get no focus either.
  if (!grid) return;
  if (grid == SG_DisplayLines) {
    // This table takes its current cell from DisplayLineGridModel, so row has no effect on it.
    ShowCurrentCell(grid, DisplayLineGridModel);
  } else {
    // Holds back the table's signals, so that moving the cell from code does not run the handlers
    // for a user's selection.
    const QSignalBlocker blocker(grid);
    // Rows are counted from 1 here and from 0 in the widget: row 3 selects widget row 2. Row 0 or
    // a row past the end leaves the selection as it is.
    if (row - 1 >= 0 && row - 1 < grid->rowCount()) grid->setCurrentCell(row - 1, 0);
  }
  if (focus) grid->setFocus();
}

void TMainForm::LoadEditorPage(int32_t page) {
  // The number is checked before it indexes eep_pages; outside the range the editor keeps its
  // page. The editor gets the address of the stored page itself.
  if (page >= 0 && page < MAX_DISPLAY_PAGES_WOS) TPageEditorFrame1->LoadPage(page, &eep_pages[page]);
}

int TMainForm::SetEditorPageActive(int flag) { return TPageEditorFrame1->SetPageActive(flag); }

bool TMainForm::StoreEditorPage(int32_t page, EEP_PageDef* destination) {
  return TPageEditorFrame1->StoreEditedPage(page, destination);
}

int32_t TMainForm::EditorPageNr() {
  // The model's page number counts only while a page is loaded, otherwise the result is -1.
  return TPageEditorFrame1->Model().Loaded() ? TPageEditorFrame1->Model().PageNr() : -1;
}

// ---- page tab -----------------------------------------------------------------------------

void TMainForm::ActivateTab(QWidget* sheet) {
  // Must stay in scope across the switch, since Qt emits currentChanged from within
  // setCurrentWidget().
  UiUpdateGuard filling;
  PageControl1->setCurrentWidget(sheet);
}

void TMainForm::SetPageTabCaption(int32_t page) {
  PageControl1->setTabText(PageControl1->indexOf(TS_CurrentPageDefs), QString::fromStdString(PageTabCaption(page)));
}

void TMainForm::UpdatePageHeaderPanel(int32_t flags) {
  UiUpdateGuard filling;
  if (!flags) return;
  // Colour controls are greyed when display_type is 1 or less. This is done before the page check,
  // so it also holds for an invalid page.
  const bool colours = terminal_constants.display_type > 1;
  for (QWidget* w : std::initializer_list<QWidget*>{
           Lab_PageTextColor, Lab_PageBackgndColor, Lab_PageAtDaylight, Lab_PageAtNight, Ed_PageTextColor,
           Ed_PageBackgndColor, Ed_PageTextColorAtNight, Ed_PageBackgndColorAtNight, Ud_PageTextColor,
           Ud_PageBackgndColor, Ud_PageTextColorAtNight, Ud_PageBackgndColorAtNight})
    w->setEnabled(colours);
  Ed_PageNumber->setText(QString::number(CurrentPageNr));
  // With no valid page there is no header to read, so the number and this note are shown and the
  // other fields keep their last content.
  if (!CurrentPageValid()) {
    Ed_PageName->setText("not valid");
    return;
  }
  const Page_Header& h = eep_pages[CurrentPageNr].hdr;
  const PageHeaderTexts t = PageHeader_Read(h);
  // Writes a field only when its text differs. setText() puts the text cursor at the end, which
  // would disturb a user typing in the name while the tables are refreshed.
  auto show = [](QLineEdit* e, const std::string& text) {
    const QString q = Cp1252ToQString(text);
    if (e->text() != q) e->setText(q);
  };
  show(Ed_PageName, t.name);
  show(Ed_GroupNumber, t.group);
  show(Ed_SubgroupNumber, t.subgroup);
  QCheckBox* const bits[] = {CB_PageCompleteRedraw,  CB_DoNotClearScreen, Cb_DoNotClearKeys,
                             CB_DontUpdatePageIfKeyBufferFull, Chk_WrapCursorUpDown, Chk_InverseScreen,
                             Chk_IncludePageInScanSequence};
  // The position in the list is the bit number: fl = 5 checks entry 0 (complete redraw) and entry
  // 2 (do not clear keys). ApplyPageHeaderEdits relies on the same order, so change both lists
  // together.
  for (int b = 0; b < 7; ++b) bits[b]->setChecked((h.fl >> b) & 1);
  // The box stays checked or clear as stored even when it is greyed, so applying other edits keeps
  // the page's bit.
  Chk_InverseScreen->setEnabled((terminal_constants.graph_funcs_s & 1) != 0);
  show(Ed_PgUpdIntv, t.updateInterval);
  ShowColour(Ed_PageTextColor, Ud_PageTextColor, h.fc);
  ShowColour(Ed_PageBackgndColor, Ud_PageBackgndColor, h.bc);
  ShowColour(Ed_PageTextColorAtNight, Ud_PageTextColorAtNight, h.fn);
  ShowColour(Ed_PageBackgndColorAtNight, Ud_PageBackgndColorAtNight, h.bn);
  for (QLineEdit* e : {Ed_PageTextColor, Ed_PageBackgndColor, Ed_PageTextColorAtNight, Ed_PageBackgndColorAtNight})
    PaintColourEdit(e);
  Ed_PageBackgroundFiller->setMaxLength(43);
  show(Ed_PageBackgroundFiller, t.filler);
  // Shows the stored design size, so 320 and 240 give "320 * 240 Pixel".
  Lab_DesignedFor->setText(QString("%1 * %2 Pixel").arg(h.dw).arg(h.dh));
  Chk_PageHdr_DontScale->setChecked((h.fl & PG_DONT_SCALE) != 0);
}

// Reads all fields anew and writes the whole header, whichever one was changed. commit is 0 for
// changes while editing and 1 for the Apply button. Without a valid page it does nothing.
void TMainForm::ApplyPageHeaderEdits(int commit) {
  if (!CurrentPageValid()) return;
  PageHeaderTexts t;
  t.name = Cp1252(Ed_PageName);
  t.group = Cp1252(Ed_GroupNumber);
  t.subgroup = Cp1252(Ed_SubgroupNumber);
  t.updateInterval = Cp1252(Ed_PgUpdIntv);
  t.filler = Cp1252(Ed_PageBackgroundFiller);
  t.colours[0] = Cp1252(Ed_PageTextColor);
  t.colours[1] = Cp1252(Ed_PageBackgndColor);
  t.colours[2] = Cp1252(Ed_PageTextColorAtNight);
  t.colours[3] = Cp1252(Ed_PageBackgndColorAtNight);
  QCheckBox* const bits[] = {CB_PageCompleteRedraw,  CB_DoNotClearScreen, Cb_DoNotClearKeys,
                             CB_DontUpdatePageIfKeyBufferFull, Chk_WrapCursorUpDown, Chk_InverseScreen,
                             Chk_IncludePageInScanSequence, Chk_PageHdr_DontScale};
  t.flagBits = 0;
  // The reverse of the reading in UpdatePageHeaderPanel, with an eighth box as bit 7: entries 0, 2
  // and 7 checked give 1 + 4 + 128 = 133.
  for (int b = 0; b < 8; ++b) t.flagBits |= bits[b]->isChecked() ? 1 << b : 0;
  // Has to come before the write, while the header still holds its old values.
  PageTab_HeaderEditStarting();
  PageHeader_Write(t, &eep_pages[CurrentPageNr].hdr);
  // Taken after the write, so the snapshot holds the applied header. Changes while editing take
  // none, so undo still has the earlier state.
  if (commit) PageTab_TakeHeaderUndoSnapshot();
  MarkApplicationModified();
  // Follows the write, so that the working copy picks up the new header before the redraw is
  // requested.
  LoadCurrentPageCopy();
  DISP_RedrawAllRequest = 1;
  UpdateAllTables(0x77);
}

void TMainForm::PageHeaderPropsChanged() {
  // The gate for the fields that apply at once: changes made while the interface is being updated
  // are not written back to the page.
  if (UiUpdateCounter == 0) ApplyPageHeaderEdits(0);
}

void TMainForm::Btn_ApplyPageHeaderClick() {
  if (UiUpdateCounter > 0) return;
  ApplyPageHeaderEdits(1);
  LoadCurrentPageCopy();
  // Apply also hands the page to the simulator, which the changes made while editing do not do.
  PendingSimulatorPage = CurrentPageNr;
  DISP_RedrawAllRequest = 1;
}

void TMainForm::Btn_UndoPageHeaderClick() {
  if (UiUpdateCounter == 0) PageTab_HeaderUndo();
}

void TMainForm::Btn_HelpOnPageHeaderClick() { ShowHelpContext(110); }

void TMainForm::Ed_PageTextColorDblClick() { PickColour(Ed_PageTextColor, "Select foreground colour (DAY)"); }
void TMainForm::Ed_PageBackgndColorDblClick() { PickColour(Ed_PageBackgndColor, "Select DAYLIGHT background colour"); }
void TMainForm::Ed_PageTextColorAtNightDblClick() {
  PickColour(Ed_PageTextColorAtNight, "Select foreground colour (NIGHT)");
}
void TMainForm::Ed_PageBackgndColorAtNightDblClick() {
  PickColour(Ed_PageBackgndColorAtNight, "Select NIGHTTIME background colour");
}

void TMainForm::PC_CurrentPageChange() { PageTab_SheetChanged(); }

void TMainForm::TS_EventDefsEnter() {
  // Skipped during an update from code; opening the sheet by hand refreshes the table in full.
  if (UiUpdateCounter == 0) UpdateLocalEventsGrid(0x77);
}

// These three flip the stored setting and do not look at the check mark, which the menu's
// aboutToShow handler sets from ToolSet.
void TMainForm::MI_PE_SnapToGridClick() { ToolSet.EditorSnapToGrid = !ToolSet.EditorSnapToGrid; }
void TMainForm::MI_PE_ShowGridClick() { ToolSet.EditorShowGrid = !ToolSet.EditorShowGrid; }
void TMainForm::MI_PE_AlertOnDifferentScreenSizeClick() {
  ToolSet.EditorAlertOnDifferentScreenSize = !ToolSet.EditorAlertOnDifferentScreenSize;
}
