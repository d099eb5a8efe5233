/*
 * Builds the variable panel's widgets and moves values both ways between them and the variables
 * grid. Fill reads the selected row into the fields, lets ShowVariableConnectionDetails choose the
 * visible groups and ends with the plausibility check. In the other direction a changed type,
 * access or value field is written to the slot's definition and AfterEdit brings the grid, the
 * check and the modified mark up to date, while the SDO fields and the DAQ box write their grid
 * cells directly. The edit handlers return while UiUpdateCounter is above zero, so code that sets
 * widgets holds a UiUpdateGuard to keep its changes from coming back as edits.
 */
#include "appeditors/var_panel_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "appeditors/var_defs_table.h"
#include "appeditors/var_panel.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "toolbase/string_grid_view.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "project/tool_module.h"
#include "toolbase/memo_edit_form.h"
#include "script/daq.h"
#include "toolbase/page_tab_port.h"
#include "toolbase/qt_dialogs.h"

namespace {
// Background of the type list for VPF_TYPE_LIGHT; full red wins when VPF_TYPE is set as well.
const QColor kLightRed(255, 191, 191);

// The parent owns the edit, as usual in Qt, so nothing here deletes it.
QLineEdit* Field(const char* name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  return e;
}

// The table's widget cell of a model cell, written without passing back as an edit.
void ShowGridCell(QTableWidget* grid, int32_t col, int32_t row) {
  // The model counts rows differently from the widget, so the row is converted first; a row or
  // column the table does not have is skipped.
  const int r = WidgetRowOf(row);
  if (r < 0 || r >= grid->rowCount() || col >= grid->columnCount()) return;
  UiUpdateGuard filling;
  const QString text = Cp1252ToQString(VarDefsGridModel.Cell(col, row));
  // item() is null for a cell that never got an item, so one is created then; the table takes
  // ownership of it.
  if (QTableWidgetItem* item = grid->item(r, col)) item->setText(text);
  else grid->setItem(r, col, new QTableWidgetItem(text));
}
}  // namespace

// Signals are connected after the widgets have got their ranges and items. Otherwise a call such
// as setRange(1, 63), which moves a new spin box from 0 to 1, would already run a handler. The
// form and grid are kept as plain pointers and must outlive the use of the panel.
TVarPanel::TVarPanel(PageTabPort* form, QTableWidget* grid, QWidget* parent) : QWidget(parent), form_(form), grid_(grid) {
  setObjectName("VarPanel");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 0, 2, 0);
  QFont courier("Courier New");
  QFont bold = courier;
  bold.setBold(true);

  TC_VarSdoPage = new QGroupBox("is assigned to SDO", this);
  TC_VarSdoPage->setObjectName("TC_VarSdoPage");
  TC_VarSdoPage->setProperty("helpContext", 54);
  auto* sdo = new QFormLayout(TC_VarSdoPage);
  LAB_SdoVarName = new QLabel(TC_VarSdoPage);
  LAB_SdoVarName->setObjectName("LAB_SdoVarName");
  LAB_SdoVarName->setFont(bold);
  ED_SdoIndex = Field("ED_SdoIndex", TC_VarSdoPage);
  ED_SdoSubindex = Field("ED_SdoSubindex", TC_VarSdoPage);
  ED_SdoIndex->setProperty("helpContext", 460);
  ED_SdoSubindex->setProperty("helpContext", 460);
  // A row made of one widget spans both columns, so the bold name stands above the captions.
  sdo->addRow(LAB_SdoVarName);
  sdo->addRow("Object Index", ED_SdoIndex);
  sdo->addRow("Subindex", ED_SdoSubindex);

  TC_VarPdoPage = new QGroupBox("is assigned to PDO", this);
  TC_VarPdoPage->setObjectName("TC_VarPdoPage");
  TC_VarPdoPage->setProperty("helpContext", 55);
  auto* pdo = new QFormLayout(TC_VarPdoPage);
  LAB_PdoVarName = new QLabel(TC_VarPdoPage);
  LAB_PdoVarName->setObjectName("LAB_PdoVarName");
  LAB_PdoVarName->setFont(bold);
  ED_VarPdoNrBits = new QSpinBox(TC_VarPdoPage);
  ED_VarPdoNrBits->setObjectName("ED_VarPdoNrBits");
  // A spin box clamps setValue to its range; the lowest count of 1 matches the initial value of
  // PdoNrBits.
  ED_VarPdoNrBits->setRange(1, 63);
  ED_VarPdoFirstBit = new QSpinBox(TC_VarPdoPage);
  ED_VarPdoFirstBit->setObjectName("ED_VarPdoFirstBit");
  ED_VarPdoFirstBit->setRange(0, 63);
  pdo->addRow(LAB_PdoVarName);
  pdo->addRow("Count of Bits", ED_VarPdoNrBits);
  pdo->addRow("Number of first bit", ED_VarPdoFirstBit);

  LAB_VarNotConnected = new QLabel(this);
  LAB_VarNotConnected->setObjectName("LAB_VarNotConnected");
  LAB_VarNotConnected2 = new QLabel(this);
  LAB_VarNotConnected2->setObjectName("LAB_VarNotConnected2");

  TC_CANopenVarProperties = new QWidget(this);
  TC_CANopenVarProperties->setObjectName("TC_CANopenVarProperties");
  auto* props = new QVBoxLayout(TC_CANopenVarProperties);
  props->setContentsMargins(0, 0, 0, 0);
  auto* lists = new QFormLayout;
  CB_VarType = new QComboBox(TC_CANopenVarProperties);
  CB_VarType->setObjectName("CB_VarType");
  // The position of an item is the type code handed to VarPanel_SetDataType, so the order must
  // stay: INTEGER16 has to be at index 3. The blank entry is index 15 and completes the 16 items.
  for (const char* item : {"UNKNOWN (0)", "BOOLEAN (1)", "INTEGER8 (2)", "INTEGER16 (3)", "INTEGER32 (4)",
                           "UNSIGNED8  (5)", "UNSIGNED16 (6)", "UNSIGNED32 (7)", "FLOATING_POINT (8)",
                           "VISIBLE_STRING (9)", "OCTET_STRING (10)", "DATE (11)", "TIME_OF_DAY (12)",
                           "TIME_DIFFER (13)", "BIT_STRING (14)", " "})
    CB_VarType->addItem(item);
  // The definitions store no such types: shown, not selectable.
  if (auto* model = qobject_cast<QStandardItemModel*>(CB_VarType->model()))
    for (int i = 11; i < 16; ++i) model->item(i)->setEnabled(false);
  CB_VarAccess = new QComboBox(TC_CANopenVarProperties);
  CB_VarAccess->setObjectName("CB_VarAccess");
  // Here too the position is the stored value. The blank item 3 stays selectable, unlike the blank
  // one of the type list.
  for (const char* item : {"Read Only (0)", "Read/Write (1)", "Write Only (2)", " "}) CB_VarAccess->addItem(item);
  lists->addRow("Data type", CB_VarType);
  lists->addRow("Access rights", CB_VarAccess);
  props->addLayout(lists);
  auto* values = new QGroupBox("Values", TC_CANopenVarProperties);
  values->setToolTip("These are SCALED values ");
  auto* valuesForm = new QFormLayout(values);
  ED_DisplValueDefault = Field("ED_DisplValueDefault", values);
  ED_DisplValueMin = Field("ED_DisplValueMin", values);
  ED_DisplValueMax = Field("ED_DisplValueMax", values);
  valuesForm->addRow("default", ED_DisplValueDefault);
  valuesForm->addRow("min", ED_DisplValueMin);
  valuesForm->addRow("max", ED_DisplValueMax);
  auto* scaling = new QGroupBox("Scaling", TC_CANopenVarProperties);
  scaling->setToolTip("Formula: scaled values := <Variable_content> * factor / divisor + offset");
  auto* scalingForm = new QFormLayout(scaling);
  ED_VarScaleFactor = Field("ED_VarScaleFactor", scaling);
  ED_VarScaleDivisor = Field("ED_VarScaleDivisor", scaling);
  ED_VarScaleOffset = Field("ED_VarScaleOffset", scaling);
  scalingForm->addRow("factor", ED_VarScaleFactor);
  scalingForm->addRow("divisor", ED_VarScaleDivisor);
  scalingForm->addRow("offset", ED_VarScaleOffset);
  props->addWidget(values);
  props->addWidget(scaling);
  Lab_VarDefStatusMessage = new QLabel(TC_CANopenVarProperties);
  Lab_VarDefStatusMessage->setObjectName("Lab_VarDefStatusMessage");
  Lab_VarDefStatusMessage->setWordWrap(true);
  props->addWidget(Lab_VarDefStatusMessage);

  TC_TextualVarDescription = new QWidget(this);
  TC_TextualVarDescription->setObjectName("TC_TextualVarDescription");
  auto* description = new QVBoxLayout(TC_TextualVarDescription);
  description->setContentsMargins(0, 0, 0, 0);
  Mem_TextualVarDescription = new QPlainTextEdit(TC_TextualVarDescription);
  Mem_TextualVarDescription->setObjectName("Mem_TextualVarDescription");
  Mem_TextualVarDescription->setReadOnly(true);
  Mem_TextualVarDescription->setFont(courier);
  description->addWidget(Mem_TextualVarDescription);

  Chk_VarConnectDAQ = new QCheckBox("Connect to DAQ channel :", this);
  Chk_VarConnectDAQ->setObjectName("Chk_VarConnectDAQ");
  Ed_VarDAQChn = Field("Ed_VarDAQChn", this);
  // Read-only because the channel is never typed: it comes from the grid cell or from the search
  // for a free channel.
  Ed_VarDAQChn->setReadOnly(true);
  auto* daq = new QHBoxLayout;
  daq->addWidget(Chk_VarConnectDAQ);
  daq->addWidget(Ed_VarDAQChn);

  layout->addWidget(TC_VarSdoPage);
  layout->addWidget(TC_VarPdoPage);
  layout->addWidget(LAB_VarNotConnected);
  layout->addWidget(LAB_VarNotConnected2);
  layout->addWidget(TC_CANopenVarProperties);
  layout->addWidget(TC_TextualVarDescription, 1);
  layout->addLayout(daq);
  // Takes the spare height while the description memo is hidden, which keeps the groups at the
  // top. With the memo visible the two share it, as both have stretch 1.
  layout->addStretch(1);
  setFixedWidth(250);

  // Each lambda captures its own copy of f, so the six edits share one handler. textChanged also
  // fires on setText, not just on typing, which is why Fill needs its guard.
  for (int32_t f = VPV_DEFAULT; f <= VPV_OFFSET; ++f)
    connect(ValueField(f), &QLineEdit::textChanged, this, [this, f] { ValueFieldChange(f); });
  // activated fires for a choice by the user and not for setCurrentIndex, so filling the lists
  // does not reach these handlers.
  connect(CB_VarType, &QComboBox::activated, this, [this] { CB_VarTypeChange(); });
  connect(CB_VarAccess, &QComboBox::activated, this, [this] { CB_VarAccessChange(); });
  // valueChanged fires for setValue too; the counter test limits storing to what the user enters.
  connect(ED_VarPdoNrBits, &QSpinBox::valueChanged, this, [this](int v) {
    if (UiUpdateCounter > 0) return;
    PdoNrBits = v;
    UpdatePdoChannelParams();
  });
  connect(ED_VarPdoFirstBit, &QSpinBox::valueChanged, this, [this](int v) {
    if (UiUpdateCounter > 0) return;
    PdoFirstBit = v;
    UpdatePdoChannelParams();
  });
  // clicked, unlike toggled, is not emitted by setChecked, so the handler can take the tick back
  // without calling itself.
  connect(Chk_VarConnectDAQ, &QCheckBox::clicked, this, [this] { Chk_VarConnectDAQClick(); });
  // These widgets report to eventFilter: the input widgets for their focus changes, the two name
  // labels for mouse presses.
  for (QWidget* w : std::initializer_list<QWidget*>{
           ED_DisplValueDefault, ED_DisplValueMin, ED_DisplValueMax, ED_VarScaleFactor, ED_VarScaleDivisor,
           ED_VarScaleOffset, CB_VarType, CB_VarAccess, ED_SdoIndex, ED_SdoSubindex, ED_VarPdoNrBits,
           ED_VarPdoFirstBit, LAB_SdoVarName, LAB_PdoVarName})
    w->installEventFilter(this);
}

// The array must keep the order of VarPanelValueField, because the enum value is the index:
// VPV_MAX is 2 and gives ED_DisplValueMax. A field outside the enum gives null.
QLineEdit* TVarPanel::ValueField(int32_t field) const {
  QLineEdit* const fields[] = {ED_DisplValueDefault, ED_DisplValueMin, ED_DisplValueMax,
                               ED_VarScaleFactor, ED_VarScaleDivisor, ED_VarScaleOffset};
  return field >= VPV_DEFAULT && field <= VPV_OFFSET ? fields[field] : nullptr;
}

// Line edits paint their background from Base, while a combo box may use Button, depending on the
// style. Setting both lets one helper serve both kinds; the other palette roles stay as they were.
void TVarPanel::SetBackground(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, colour);
  p.setColor(QPalette::Button, colour);
  w->setPalette(p);
}

// Keeps the table's current column in step with the panel widget that has the focus, and takes
// over the SDO fields when they are left.
bool TVarPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    int32_t col = -1;
    // Needs the six value columns of the table to be adjacent and in enum order: for
    // ED_DisplValueMax f is 2, so the column is VDC_DEFAULT + 2.
    for (int32_t f = VPV_DEFAULT; f <= VPV_OFFSET; ++f)
      if (watched == ValueField(f)) col = VDC_DEFAULT + f;
    if (watched == CB_VarType || watched == CB_VarAccess) {
      col = watched == CB_VarType ? VDC_TYPE : VDC_ACCESS;
      // Takes a warning colour off the list while the user works in it; the next
      // CheckVariableEditor sets it again if the value is still implausible.
      SetBackground(static_cast<QWidget*>(watched), palette().color(QPalette::Base));
    }
    if (watched == ED_SdoIndex || watched == ED_SdoSubindex || watched == ED_VarPdoNrBits ||
        watched == ED_VarPdoFirstBit)
      col = VDC_PARAMS;
    if (col >= 0) FocusVarDefsColumn(col);
  } else if (event->type() == QEvent::FocusOut) {
    // The SDO fields are evaluated on leaving them rather than per keystroke, so a half-typed
    // number is not written to the grid.
    if (watched == ED_SdoIndex) ED_SdoIndexExit();
    if (watched == ED_SdoSubindex) ED_SdoSubindexExit();
  } else if (event->type() == QEvent::MouseButtonPress && (watched == LAB_SdoVarName || watched == LAB_PdoVarName)) {
    FocusVarDefsColumn(VDC_NAME);
  }
  // The base class returns false, so the watched widget still gets the event; this filter only
  // observes.
  return QWidget::eventFilter(watched, event);
}

void TVarPanel::FocusVarDefsColumn(int32_t col) {
  UiUpdateGuard filling;
  StringGrid& g = VarDefsGridModel;
  // Variables start at model row 1, as slot n is row n + 1. With no such row selected, or a column
  // the table does not have, the current cell stays where it is.
  if (g.currentRow < 1 || col < 0 || col >= grid_->columnCount()) return;
  g.currentCol = col;
  ShowCurrentCell(grid_, g);
}

// Runs under one guard from start to end, since almost every step sets a widget whose signal would
// otherwise write the value back. The functions called here take guards of their own, so guards
// have to nest.
void TVarPanel::Fill() {
  UiUpdateGuard filling;
  const StringGrid& g = VarDefsGridModel;
  const int32_t slot = CurrentVariableIndex();
  const QColor window = palette().color(QPalette::Base);
  // The range is tested before the cell is read. With 101 model rows, slot 99 reads row 100 and
  // slot 100 is refused. A row with an empty name counts as no variable.
  if (slot < 0 || slot + 1 >= g.RowCount() || g.Cell(VDC_NAME, slot + 1).empty()) {
    TC_VarSdoPage->hide();
    TC_VarPdoPage->hide();
    LAB_VarNotConnected->setText(" ");
    LAB_VarNotConnected2->clear();
    LAB_VarNotConnected->show();
    LAB_VarNotConnected2->show();
    for (int32_t f = VPV_DEFAULT; f <= VPV_OFFSET; ++f) ValueField(f)->clear();
    Ed_VarDAQChn->clear();
    SetBackground(Ed_VarDAQChn, Qt::lightGray);
    Chk_VarConnectDAQ->setChecked(false);
    Chk_VarConnectDAQ->setEnabled(false);
    return;
  }
  // Whatever the channel: this variable's fields, never the previous one's.
  const VarPanelValues v = VarPanel_ReadRow(g, slot);
  CB_VarType->setCurrentIndex(v.typeItem);
  // An access value outside the list selects nothing (-1). The type needs no such test, because
  // VarPanel_ReadRow already turns unknown codes into 0.
  CB_VarAccess->setCurrentIndex(v.accessItem >= 0 && v.accessItem < CB_VarAccess->count() ? v.accessItem : -1);
  // Same order as ValueField, since both are indexed by f.
  const std::string* texts[] = {&v.defaultValue, &v.minimum, &v.maximum, &v.factor, &v.divisor, &v.offset};
  for (int32_t f = VPV_DEFAULT; f <= VPV_OFFSET; ++f) ValueField(f)->setText(Cp1252ToQString(*texts[f]));
  ShowVariableConnectionDetails(slot);
  Chk_VarConnectDAQ->setEnabled(true);
  SetBackground(Ed_VarDAQChn, window);
  const int32_t daq = VarPanel_DaqCell(g, slot);
  // An unconnected variable shows the free channel that ticking the box would take at this moment.
  // It is only a suggestion: nothing is written to the grid here. Without a free channel the field
  // is empty and grey.
  if (daq < 0) {
    Chk_VarConnectDAQ->setChecked(false);
    const int free = Daq_FindFreeChannel();
    if (free >= 0) {
      Ed_VarDAQChn->setText(QString::number(free));
    } else {
      Ed_VarDAQChn->clear();
      SetBackground(Ed_VarDAQChn, Qt::lightGray);
    }
  } else {
    Chk_VarConnectDAQ->setChecked(true);
    Ed_VarDAQChn->setText(QString::number(daq));
  }
  // Has to come last, because the check reads its input from the widgets filled above.
  CheckVariableEditor();
}

void TVarPanel::ShowVariableConnectionDetails(int32_t slot) {
  UiUpdateGuard filling;
  // UpdateSdoChannelParams takes the name in this label as the variable the panel stands for, so
  // the name of the previous variable must not remain.
  LAB_SdoVarName->clear();
  LAB_PdoVarName->clear();
  // The present SDO values go in as a fallback: they are kept when the row's cell names no object.
  const VarConnection c = VarPanel_Connection(VarDefsGridModel, slot, SdoIndex, SdoSubindex);
  const QString name = Cp1252ToQString(c.name);
  // The properties and the openABK memo exclude each other, and VCK_NONE shows neither. The two
  // text lines appear for every kind without an SDO or PDO group.
  const bool properties = c.kind == VCK_SDO || c.kind == VCK_PDO || c.kind == VCK_OTHER;
  TC_CANopenVarProperties->setVisible(properties);
  TC_TextualVarDescription->setVisible(c.kind == VCK_ABK);
  TC_VarSdoPage->setVisible(c.kind == VCK_SDO);
  TC_VarPdoPage->setVisible(c.kind == VCK_PDO);
  LAB_VarNotConnected->setVisible(c.kind != VCK_SDO && c.kind != VCK_PDO);
  LAB_VarNotConnected2->setVisible(c.kind != VCK_SDO && c.kind != VCK_PDO);
  LAB_VarNotConnected->setText(Cp1252ToQString(c.line1));
  LAB_VarNotConnected2->setText(Cp1252ToQString(c.line2));
  if (c.kind == VCK_SDO) {
    LAB_SdoVarName->setText(name);
    SdoIndex = c.sdoIndex;
    SdoSubindex = c.sdoSubindex;
    char text[16];
    // The masks limit the display to four and two hexadecimal digits: index 0x2001 with subindex 5
    // appears as "0x2001" and "0x05". The members keep the unmasked values.
    std::snprintf(text, sizeof text, "0x%04X", unsigned(SdoIndex & 0xFFFF));
    ED_SdoIndex->setText(text);
    std::snprintf(text, sizeof text, "0x%02X", unsigned(SdoSubindex & 0xFF));
    ED_SdoSubindex->setText(text);
  } else if (c.kind == VCK_PDO) {
    LAB_PdoVarName->setText(name);
    ED_VarPdoNrBits->setValue(PdoNrBits);
    ED_VarPdoFirstBit->setValue(PdoFirstBit);
  } else if (c.kind == VCK_ABK) {
    Mem_TextualVarDescription->clear();
    QStringList lines;
    for (const std::string& l : c.memo) lines << Cp1252ToQString(l);
    Mem_TextualVarDescription->setPlainText(lines.join('\n'));
  }
}

// Checks what the widgets show, not what the grid or the definition holds, so they have to be up
// to date before the call.
void TVarPanel::CheckVariableEditor() {
  UiUpdateGuard filling;
  const VarPanelFields fields{CB_VarType->currentIndex(),
                              CB_VarAccess->currentIndex(),
                              QStringToCp1252(ED_DisplValueDefault->text()),
                              QStringToCp1252(ED_DisplValueMin->text()),
                              QStringToCp1252(ED_DisplValueMax->text()),
                              QStringToCp1252(ED_VarScaleFactor->text()),
                              QStringToCp1252(ED_VarScaleDivisor->text()),
                              QStringToCp1252(ED_VarScaleOffset->text())};
  // The leading :: selects the free function from var_panel.h; without it the name would find this
  // method, which takes no arguments.
  const VarPanelCheck r = ::CheckVariableEditor(fields);
  const QColor window = palette().color(QPalette::Base);
  SetBackground(CB_VarType, r.red & VPF_TYPE ? QColor(Qt::red) : r.red & VPF_TYPE_LIGHT ? kLightRed : window);
  SetBackground(CB_VarAccess, r.red & VPF_ACCESS ? QColor(Qt::red) : window);
  SetBackground(ED_DisplValueDefault, r.red & VPF_DEFAULT ? QColor(Qt::red) : window);
  SetBackground(ED_DisplValueMin, r.red & VPF_MIN ? QColor(Qt::red) : window);
  SetBackground(ED_DisplValueMax, r.red & VPF_MAX ? QColor(Qt::red) : window);
  // VarPanelCheck has no bits for the scaling fields, so they get the normal background whatever
  // the result.
  for (QLineEdit* e : {ED_VarScaleFactor, ED_VarScaleDivisor, ED_VarScaleOffset}) SetBackground(e, window);
  QPalette p = Lab_VarDefStatusMessage->palette();
  p.setColor(QPalette::WindowText, r.red & VPF_STATUS ? QColor(Qt::red) : QColor(Qt::black));
  Lab_VarDefStatusMessage->setPalette(p);
  Lab_VarDefStatusMessage->setText(QString::fromLatin1(r.status.c_str()));
}

// Common end of the type, access and value edits, called after the definition has been written.
// pageRequest also asks for the current page through PendingSimulatorPage; every edit except the
// default value does so.
void TVarPanel::AfterEdit(int32_t col, bool pageRequest) {
  form_->UpdateVarDefsGrid(1);
  CheckVariableEditor();
  FocusVarDefsColumn(col);
  if (pageRequest) PendingSimulatorPage = CurrentPageNr;
  MarkApplicationModified();
}

// Runs on each change of the text, so intermediate states of typing reach the definition too. The
// type goes along because the default of a VISIBLE_STRING is not written.
void TVarPanel::ValueFieldChange(int32_t field) {
  const int32_t slot = CurrentVariableIndex();
  if (UiUpdateCounter > 0 || slot < 0) return;
  const int32_t col = VarPanel_WriteValue(slot, VarPanelValueField(field), QStringToCp1252(ValueField(field)->text()),
                                          CB_VarType->currentIndex());
  AfterEdit(col, field != VPV_DEFAULT);
}

void TVarPanel::CB_VarTypeChange() {
  const int32_t slot = CurrentVariableIndex();
  if (UiUpdateCounter > 0 || slot < 0) return;
  {
    // The guard covers only the write, which can apply other pending cells of the row as well. It
    // ends before AfterEdit, which then runs without it, as after the other edits. A refused type
    // returns before anything is marked modified.
    UiUpdateGuard filling;
    if (!VarPanel_SetDataType(slot, CB_VarType->currentIndex())) return;
  }
  AfterEdit(VDC_TYPE, true);
}

void TVarPanel::CB_VarAccessChange() {
  const int32_t slot = CurrentVariableIndex();
  if (UiUpdateCounter > 0 || slot < 0) return;
  // Without a selected item the index is -1, which is refused, and AfterEdit is skipped.
  if (!VarPanel_SetAccess(slot, CB_VarAccess->currentIndex())) return;
  AfterEdit(VDC_ACCESS, true);
}

void TVarPanel::ED_SdoIndexExit() {
  if (UiUpdateCounter > 0) return;
  // The text is evaluated as an expression, and the result replaces SdoIndex even if the cell is
  // not written afterwards.
  SdoIndex = VarPanel_IntegerExpression(QStringToCp1252(ED_SdoIndex->text()));
  UpdateSdoChannelParams();
}

// Index and subindex share one grid cell, so leaving either field rewrites the cell from both
// members: 0x2001 and 5 give "ob=$2001.05".
void TVarPanel::ED_SdoSubindexExit() {
  if (UiUpdateCounter > 0) return;
  SdoSubindex = VarPanel_IntegerExpression(QStringToCp1252(ED_SdoSubindex->text()));
  UpdateSdoChannelParams();
}

void TVarPanel::UpdateSdoChannelParams() {
  UiUpdateGuard filling;
  const int32_t row = VarDefsGridModel.currentRow;
  if (!TC_VarSdoPage->isVisible()) return;
  // The name from the label is compared with the row, so the object is not written into the row of
  // another variable. The widget cell follows only when the model cell was written.
  if (VarPanel_WriteSdoParams(VarDefsGridModel, row, QStringToCp1252(LAB_SdoVarName->text()), SdoIndex, SdoSubindex))
    ShowGridCell(grid_, VDC_PARAMS, row);
}

void TVarPanel::Chk_VarConnectDAQClick() {
  if (UiUpdateCounter != 0) return;
  // Must come after the counter test, which would otherwise see this guard and always return.
  UiUpdateGuard filling;
  const int32_t slot = CurrentVariableIndex();
  if (slot < 0) return;
  std::string text;
  if (Chk_VarConnectDAQ->isChecked()) {
    const int channel = Daq_FindFreeChannel();
    // With no channel free the tick is taken back and text stays empty, so field and cell are
    // cleared just as for unticking. An empty cell reads as -1, meaning not connected.
    if (channel < 0) Chk_VarConnectDAQ->setChecked(false);
    else text = std::to_string(channel);
  }
  Ed_VarDAQChn->setText(QString::fromLatin1(text.c_str()));
  VarDefsGridModel.SetCell(VDC_DAQ, slot + 1, text);
  ShowGridCell(grid_, VDC_DAQ, slot + 1);
}

// The dialog works on a copy of the lines, so Cancel leaves the text untouched. A null text
// returns 0 without opening it.
int EditSignalValueTable(const std::string& name, std::string* text, int capacity) {
  if (!text) return 0;
  TMemoEditForm dialog(MainWindowForBoxes());
  dialog.setWindowTitle(Cp1252ToQString("Edit signal value table \"" + name + "\""));
  // "Value" and five blanks make ten characters, the width of the value column in lines such as "0
  // Off", so the heading fits the columns in a fixed-width font.
  dialog.Label->setText("Value     Display-String");
  dialog.Editor->clear();
  dialog.helpTopic = 2030;
  QStringList lines;
  for (const std::string& l : ValueTableToLines(*text)) lines << Cp1252ToQString(l);
  dialog.Editor->setPlainText(lines.join('\n'));
  if (ShowModal(&dialog) != mrOk) return 0;
  std::vector<std::string> edited;
  // split returns one empty line for an empty editor. As no line then starts with a number, OK
  // leaves the old table text in place.
  for (const QString& l : dialog.Editor->toPlainText().split('\n')) edited.push_back(QStringToCp1252(l));
  return LinesToValueTable(edited, capacity, text);
}
