// The main window's side of the display-line property panel: building it beside
// the display-line table and the calls the tables and dialogs make of it.
#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "display/disp_colors.h"
#include "model/appl_data.h"
#include "project/colour_names.h"
#include "model/device_types.h"
#include "project/project_editing.h"
#include "script/cli_script_types.h"
#include "toolbase/combo_box_f.h"
#include "toolbase/list_fillers.h"
#include "pageeditor/display_line_table.h"
#include "pageeditor/line_panel_view.h"
#include "pageeditor/page_tab.h"
#include "pageeditor/property_lists.h"
#include "toolbase/string_grid_view.h"
#include "platform/guards.h"
#include "toolbase/colour_picker.h"
#include "toolbase/dialog_parts.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "shell/main_form.h"

// Places the property panel under the display-line table and connects the main window to it, from
// inserting meters and canvas objects to the property lists of table and meter lines. Such a list
// is filled from a line's definition text; an edit of a value leads to PropertyListChanged, which
// writes a new definition through the panel and has the simulator updated. The handlers act on the
// current page and line, and UiUpdateCounter keeps programmatic filling from being taken for user
// input. TS_DisplayLines and TS_GeneralSettings must have their layouts first, and the panel must
// exist before the insertion popup, which adds a button to it.
void TMainForm::BuildLinePanel() {
  LinePanel = new TDisplayLinePanel(this, TS_DisplayLines);
  // The cast is needed for the stretch factor, which a plain QLayout does not accept in addWidget.
  static_cast<QVBoxLayout*>(TS_DisplayLines->layout())->addWidget(LinePanel->ScrollB_DLprops, 2);
  BuildInsertDisplayLinePopup();
  Chk_MarkEditedLine = Named<QCheckBox>("Chk_MarkEditedLine", "mark edited object in simulator", TS_GeneralSettings);
  // Relies on the first item of the settings tab being a nested box layout; the check box goes to
  // the top of it. A different first item would make this cast invalid.
  static_cast<QBoxLayout*>(TS_GeneralSettings->layout()->itemAt(0)->layout())->insertWidget(0, Chk_MarkEditedLine);
  // clicked comes from the user's action and not from setChecked, so showing the stored setting
  // does not write it again.
  connect(Chk_MarkEditedLine, &QCheckBox::clicked, this, [this] { Chk_MarkEditedLineClick(); });
}

// Sets the same ToolSet.MarkEditedLine that the two popup menus flip, but from the state of the
// box, so a repeated call does no harm.
void TMainForm::Chk_MarkEditedLineClick() {
  if (UiUpdateCounter > 0) return;
  ToolSet.MarkEditedLine = Chk_MarkEditedLine->isChecked() ? 1 : 0;
}

namespace {
// Where an inserted element goes: the point clicked in the simulator window when
// the popup was opened there, else 0,0; the rest of the display, at least wxh.
void InsertionArea(int32_t minWidth, int32_t minHeight, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  *x = PopupOrigin == 6 ? SimulatorClickPoint.x : 0;
  *y = PopupOrigin == 6 ? SimulatorClickPoint.y : 0;
  *w = std::max(minWidth, terminal_constants.display_width - *x - 10);
  *h = std::max(minHeight, terminal_constants.display_height - *y - 10);
}
}  // namespace

void TMainForm::Pop_DL_InsertAnalogMeterClick() {
  int32_t x, y, w, h;
  // The meter fills the space right of and below its point, less a margin of 10, but is never
  // smaller than 80 x 30. On a display 320 wide a start at x = 200 gives a width of 110, while x =
  // 300 would leave 10 and so gives 80.
  InsertionArea(80, 30, &x, &y, &w, &h);
  EEP_Command line{};
  InitDisplayLineWithText(&line, "");
  InitNewMeterLine(&line, x, y, w, h);
  const int32_t inserted = InsertDisplayLine(-1, &line);
  // A negative result means that no line was added, and the panel keeps showing what it had.
  if (inserted >= 0) ShowDisplayLineProperties(inserted);
}

void TMainForm::Pop_DL_InsertCanvasObjectClick() {
  TComboBoxF* dialog = ComboBoxF();
  const bool german = Language == LANGUAGE_GERMAN;
  // The list offers canvas symbols from the script alone, so other script variables cannot be
  // chosen here.
  FillScriptSymbolCombo(dialog->ComboBox1, "", STC_CANVAS);
  if (dialog->Execute(german ? "Canvas-Objekt auswählen" : "Select a Canvas object",
                      german ? "(aus dem compilierten Script)" : "(from the compiled script)", nullptr, 0, nullptr,
                      "") != 1)
    return;
  const std::string name = QStringToCp1252(dialog->GetSelectedText());
  if (name.empty()) return;
  int32_t x, y, w, h;
  InsertionArea(16, 16, &x, &y, &w, &h);
  EEP_Command line{};
  // The line shows the object through its format text: the name Gauge1 gives \canvas(Gauge1).
  // Position and size are set after this call, which initialises the record.
  InitDisplayLineWithText(&line, ("\\canvas(" + name + ")").c_str());
  line.def.displ.xp = int16_t(x);
  line.def.displ.yp = int16_t(y);
  line.def.displ.wp = int16_t(w);
  line.def.displ.hp = int16_t(h);
  const int32_t inserted = InsertDisplayLine(-1, &line);
  if (inserted >= 0) ShowDisplayLineProperties(inserted);
}

int32_t TMainForm::ShowDisplayLineProperties(int32_t line) { return LinePanel->ShowDisplayLineProperties(line); }
void TMainForm::HideDisplayLineProperties() { LinePanel->Hide(); }
void TMainForm::CheckDisplayLineInputs() { LinePanel->CheckDisplayLineInputs(); }
void TMainForm::UpdateDisplayLinePanelLists() { LinePanel->UpdateLists(); }
void TMainForm::ShowDisplayLineKindTab(int32_t kindItem) { LinePanel->ShowKindTab(kindItem); }
void TMainForm::WriteDisplayLineText(int32_t line, const QString& text) { LinePanel->WriteDisplayLineText(line, text); }

// Moves the table's cursor to another column and leaves the row alone. A column outside the table
// is ignored, and the guard keeps the move from being handled as a user's choice.
void TMainForm::SelectDisplayLinesColumn(int32_t column) {
  if (column < 0 || column >= DL_COLUMNS) return;
  UiUpdateGuard filling;
  DisplayLineGridModel.currentCol = column;
  ShowCurrentCell(SG_DisplayLines, DisplayLineGridModel);
}

// ---- the table and meter property lists ---------------------------------------------

namespace {
// Table and meter lists share the code below and are told apart by this object name alone.
// Renaming the widget would make a table list be treated as a meter list.
bool IsTableList(const QTableWidget* list) { return list->objectName() == "TableProperties"; }

// Reads both columns back from the widget. A missing cell becomes an empty text and its row is
// kept, so the rows stay in the positions in which they were filled.
std::vector<PropertyRow> ListRows(const QTableWidget* list) {
  std::vector<PropertyRow> rows;
  for (int r = 0; r < list->rowCount(); ++r) {
    const QTableWidgetItem* key = list->item(r, 0);
    const QTableWidgetItem* value = list->item(r, 1);
    rows.push_back({key ? QStringToCp1252(key->text()) : "", value ? QStringToCp1252(value->text()) : "", PRS_PLAIN});
  }
  return rows;
}

// Value cells of colour rows are filled with their colour.
void PaintColourRow(QTableWidget* list, int r) {
  // FillPropertyList sets the key before the value and paints after both, so a row with a value
  // also has the key that is read below.
  QTableWidgetItem* value = list->item(r, 1);
  if (!value) return;
  const std::string key = QStringToCp1252(list->item(r, 0)->text());
  // The property functions count rows with the heading as row 0, the widget counts without it,
  // hence r + 1.
  if (!PropertyList_IsColourRow(IsTableList(list), r + 1, key)) return;
  // 0x400000FF is what comes back for a name that is no known colour. The cell then drops its own
  // colours and shows the list's usual ones, which also clears the fill left by an earlier valid
  // name.
  const uint32_t colour = ColourNameToPaletteIndex(QStringToCp1252(value->text()).c_str(), 0x400000FF);
  if (colour == 0x400000FF) {
    value->setData(Qt::BackgroundRole, QVariant());
    value->setData(Qt::ForegroundRole, QVariant());
    return;
  }
  const uint32_t bgr = PaletteIndexToWindowsColour(colour);
  // Windows colours hold red in the lowest byte. 0xFF8000 is thus red 0, green 128 and blue 255;
  // the sum of 383 is above 380, so the text is black. Darker fills get white text.
  const int red = int(bgr & 0xFF), green = int((bgr >> 8) & 0xFF), blue = int((bgr >> 16) & 0xFF);
  value->setBackground(QColor(red, green, blue));
  value->setForeground(red + green + blue <= 380 ? Qt::white : Qt::black);
}

// Drop-down values offered in the value column.
class PropertyValueDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Keys with a fixed set of values get a drop-down, which stays editable so that other values can
  // be typed. Keys without such a set get the usual cell editor.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The cast holds because FillPropertyList creates the delegate with the list as its parent.
    auto* list = static_cast<QTableWidget*>(this->parent());
    const std::string key = QStringToCp1252(list->item(index.row(), 0)->text());
    const std::vector<std::string> values = PropertyList_PickList(IsTableList(list), key);
    if (values.empty()) return QStyledItemDelegate::createEditor(parent, option, index);
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(list->objectName().toLatin1() + "_Combo"));
    combo->setEditable(true);
    for (const std::string& v : values) combo->addItem(Cp1252ToQString(v));
    return combo;
  }
};
}  // namespace

void TMainForm::FillPropertyList(QTableWidget* list, const std::vector<PropertyRow>& rows) {
  // The guard stops handlers that check UiUpdateCounter, and the blocker silences the list's own
  // signals. Without them each cell set below would be written back to the page from a half-filled
  // list.
  UiUpdateGuard filling;
  const QSignalBlocker blocker(list);
  list->clear();
  list->setRowCount(int(rows.size()));
  // clear() has removed the headings together with the cells, so they are set again on each fill.
  list->setHorizontalHeaderLabels({PropertyList_Title(0), PropertyList_Title(1)});
  for (int r = 0; r < int(rows.size()); ++r) {
    auto* key = new QTableWidgetItem(Cp1252ToQString(rows[size_t(r)].key));
    key->setFlags(key->flags() & ~Qt::ItemIsEditable);
    key->setBackground(palette().color(QPalette::Button));
    list->setItem(r, 0, key);
    list->setItem(r, 1, new QTableWidgetItem(Cp1252ToQString(rows[size_t(r)].value)));
    PaintColourRow(list, r);
  }
  // The list is refilled for other lines too, but delegate and signals must be attached just once;
  // a second connection would handle each edit twice. The property on the widget remembers that it
  // was done.
  if (!list->property("wired").toBool()) {
    list->setProperty("wired", true);
    list->setItemDelegateForColumn(1, new PropertyValueDelegate(list));
    connect(list, &QTableWidget::itemChanged, this, [this, list] { PropertyListChanged(list); });
    connect(list, &QTableWidget::cellDoubleClicked, this, [this, list](int row, int) { PropertyListDblClick(list, row); });
  }
}

// Without a valid page or slot the rows are built from an empty definition, so the array is not
// read out of range.
void TMainForm::FillTableProperties(QTableWidget* list, int32_t line) {
  const std::string text = CurrentPageValid() && line >= 0 && line < MAX_COMMANDS_PER_PAGE
                               ? std::string(eep_pages[CurrentPageNr].cmd[line].def.displ.fs)
                               : std::string();
  // The call also fills in the first and last row that name script procedures;
  // PropertyListDblClick uses this range.
  FillPropertyList(list, TableList_Rows(text, &TableEventRows[0], &TableEventRows[1]));
}

void TMainForm::FillMeterProperties(QTableWidget* list, int32_t line) {
  const std::string text = CurrentPageValid() && line >= 0 && line < MAX_COMMANDS_PER_PAGE
                               ? std::string(eep_pages[CurrentPageNr].cmd[line].def.displ.fs)
                               : std::string();
  FillPropertyList(list, MeterList_Rows(text));
}

void TMainForm::PropertyListChanged(QTableWidget* list) {
  if (UiUpdateCounter > 0) return;
  const int32_t line = GetCurrentDisplayLine();
  if (line < 0) return;
  // A changed value can name another colour or none, so the fills are worked out again.
  for (int r = 0; r < list->rowCount(); ++r) PaintColourRow(list, r);
  const std::string definition = eep_pages[CurrentPageNr].cmd[line].def.displ.fs;
  // The new text is made from the old definition plus all rows of the list, not from the changed
  // cell alone.
  const std::string text = IsTableList(list) ? TableList_Write(definition, ListRows(list))
                                             : MeterList_Write(definition, ListRows(list));
  // An empty result leaves the stored definition as it is.
  if (text.empty()) return;
  {
    // Writing the text can update other controls, whose handlers must not treat it as a new edit.
    UiUpdateGuard filling;
    WriteDisplayLineText(line, Cp1252ToQString(text));
  }
  LoadCurrentPageCopy();
  PendingSimulatorPage = CurrentPageNr;
  // A full redraw is requested for tables only; a changed meter gets by with the page update
  // above.
  if (IsTableList(list)) DISP_RedrawAllRequest = 1;
}

void TMainForm::PropertyListDblClick(QTableWidget* list, int32_t row) {
  QTableWidgetItem* key = list->item(row, 0);
  QTableWidgetItem* value = list->item(row, 1);
  if (!key || !value) return;
  const std::string k = QStringToCp1252(key->text());
  if (PropertyList_IsColourRow(IsTableList(list), row + 1, k)) {
    uint32_t colour = ColourNameToPaletteIndex(QStringToCp1252(value->text()).c_str(), 0x400000FF);
    // Bit 0x10000 marks a code whose low byte is the picker's index; a palette index is converted
    // to that form first. The picker gets 0x2A from 0x1002A, and the bit is added back to its
    // answer before the nearest palette index is looked up.
    if (!(colour & 0x10000)) colour = PaletteIndexToRgbCode(colour);
    int32_t index = int32_t(colour & 0xFF);
    if (ColourPickerSelect(k.c_str(), &index) != 1) return;
    uint32_t picked = uint32_t(index) | 0x10000;
    ColourToNearestPaletteIndex(&picked);
    value->setText(QString::fromLatin1(ColourToText(picked)));  // the change handler stores it
    return;
  }
  // Both ends of the event range count, and rows here start at 0. An empty cell names no
  // procedure, so a double click on it does nothing here.
  if (IsTableList(list) && row >= TableEventRows[0] && row <= TableEventRows[1] && !value->text().isEmpty())
    ShowScriptProcedure(QStringToCp1252(value->text()).c_str(), nullptr, 1);
}
