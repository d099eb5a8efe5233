/*
 * Shows the signals held in CanSim as an editable table and drives the generator while the window
 * is visible. A tick of Timer1 evaluates the signals if the generator runs, refreshes the value
 * column, then calls the send step and counts the messages. Edits, the slider and the menus change
 * CanSim, and FillTable rebuilds the table from it, so the table is only a view.
 * CanSim.tableUpdate is a shared counter: while it is above zero, the handlers for cell selection,
 * cell edits and the slider ignore the events that the form's own refreshes cause.
 */
#include "windows/can_sim_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "can/can_sim.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "toolbase/qt_dialogs.h"
#include "toolbase/help.h"
#include "base/tool_state.h"
#include "toolbase/translate_forms.h"

namespace {

// The order is that of the cells array in FillTable and of the case numbers in
// SG_SignalTableSetEditText; a moved or added column has to change in all three places.
constexpr const char* kHeadings[14] = {"Nr",        "Name",        "Current value", "Expression", "TX cycle(ms)",
                                       "Message ID", "LSB pos",    "Num bits",      "Byte order", "Data type",
                                       "Factor",    "Offset",      "MinValue",      "MaxValue"};
constexpr int kHoldOffMs = 2000;
// Set by CanSimForm and cleared by the close hook. It is a plain pointer, so deleting the form
// anywhere else would leave it dangling.
TCANSimulatorForm* g_form = nullptr;

QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  return b;
}

// 15 significant digits keep decimal input readable: 0.1 shows as 0.1, where 17 digits would show
// 0.10000000000000001.
QString Num(double v) { return QString::number(v, 'g', 15); }

// The file dialogs of "More ...".
int ChooseFile(QWidget* owner, bool save, std::string* chosen) {
  // Returns 1 with the path in *chosen, or 0 with *chosen untouched when the dialog is cancelled
  // or yields no name.
  bool german = Language == LANGUAGE_GERMAN;
  const char* title = save ? (german ? "Speichere Signaldefinitionen in Datei" : "Save signal definitions as file")
                           : (german ? "Lade Signaldefinitionen aus Datei" : "Load signal definitions from file");
  QFileDialog dialog(owner, title);
  dialog.setObjectName(save ? "SaveDialog1" : "OpenDialog1");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Loading accepts only a file that exists; saving also accepts a new name.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter(save ? "Comma Separated Values (*.CSV)" : "Comma Separated Values (*.csv)");
  // Added to a typed name that has no extension: "motor" becomes "motor.CSV".
  dialog.setDefaultSuffix("CSV");
  // The folder is set before the file because selectFile with an absolute path switches to that
  // file's folder. The program folder thus serves as the start only while CanSim.fileName holds no
  // absolute path.
  dialog.setDirectory(QString::fromUtf8(ExecutableFolder()));
  dialog.selectFile(QString::fromUtf8(CanSim.fileName));
  if (ShowModal(&dialog) != QDialog::Accepted) return 0;
  QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files[0].isEmpty()) return 0;
  *chosen = files[0].toStdString();
  return 1;
}

}  // namespace

// Prints five decimals, then strips trailing zeros but keeps one digit after the point: 12.5 goes
// from "12.50000" to "12.5", and 3 from "3.00000" to "3.0". A value below the fifth decimal, such
// as 0.000004, shows as "0.0".
QString CanSimForm_FormatValue(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.5f", value);
  std::string s = text;
  size_t dot = s.find('.');
  if (dot != std::string::npos)
    while (s.size() > dot + 2 && s.back() == '0') s.pop_back();
  return QString::fromStdString(s);
}

TCANSimulatorForm::TCANSimulatorForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("TCANSimulatorForm");
  setWindowTitle("CAN Message Generator / Bus Simulator");
  SG_SignalTable = new QTableWidget(2, 14, this);
  SG_SignalTable->setObjectName("SG_SignalTable");
  // Dragging a row header changes only the visual order. The row numbers that the table reports
  // stay logical ones, so they still serve as indexes into CanSim.signal.
  SG_SignalTable->verticalHeader()->setSectionsMovable(true);
  Btn_AddSignal = Button("Btn_AddSignal", "Add Signal(s) ...", this);
  Btn_RemoveSignal = Button("Btn_RemoveSignal", "Remove Signal", this);
  Btn_More = Button("Btn_More", "More ...", this);
  Btn_Run = Button("Btn_Run", "Run", this);
  Btn_Stop = Button("Btn_Stop", "Stop", this);
  Btn_Stop->setEnabled(false);
  BitBtn1 = Button("BitBtn1", "&Help", this);
  Chk_Simulate = new QCheckBox("Inject values into simulation", this);
  Chk_Simulate->setObjectName("Chk_Simulate");
  Chk_Simulate->setChecked(true);
  Chk_TxOnCAN = new QCheckBox("Send on 'real' CAN bus", this);
  Chk_TxOnCAN->setObjectName("Chk_TxOnCAN");
  Ed_UpdateInterval = new QLineEdit("100", this);
  Ed_UpdateInterval->setObjectName("Ed_UpdateInterval");
  Ed_SelectedValue = new QLineEdit(this);
  Ed_SelectedValue->setObjectName("Ed_SelectedValue");
  Ed_InfoOrWideCellDuplicate = new QLineEdit(this);
  Ed_InfoOrWideCellDuplicate->setObjectName("Ed_InfoOrWideCellDuplicate");
  Lab_SelectedName = new QLabel(this);
  Lab_SelectedName->setObjectName("Lab_SelectedName");
  Lab_nMessagesSent = new QLabel("0 messages sent", this);
  Lab_nMessagesSent->setObjectName("Lab_nMessagesSent");
  ValueSlider1 = new QSlider(Qt::Vertical, this);
  ValueSlider1->setObjectName("ValueSlider1");
  ValueSlider1->setRange(0, 100);

  PM_AddSignal = new QMenu(this);
  PM_AddSignal->setObjectName("PM_AddSignal");
  MI_CopyVariable = PM_AddSignal->addMenu("Copy signal from XUT display variable");
  MI_CopyVariable->setObjectName("MI_CopyVariable");
  PM_AddSignal->addAction("Copy ALL signals from XUT display variables", this, [this] { CopyAllVariablesClick(); })
      ->setObjectName("MI_CopyAllVariables");
  PM_AddSignal->addAction("Copy signal from CAN database", this, [this] { FillTable(); })
      ->setObjectName("MI_CopyFromCanDb");
  PM_AddSignal->addAction("Create new signal", this, [this] { CreateNewSignalClick(); })
      ->setObjectName("MI_CreateNewSignal");
  PM_More = new QMenu(this);
  PM_More->setObjectName("PM_More");
  PM_More->addAction("Load definitions from file", this, [this] { LoadDefinitionsClick(); })->setObjectName("MI_Load");
  PM_More->addAction("Save definitions as file", this, [this] { SaveDefinitionsClick(); })->setObjectName("MI_Save");
  PM_More->addAction("Remove all signals", this, [this] { RemoveAllClick(); })->setObjectName("MI_RemoveAll");
  PM_More->addAction("Generate stimuli for ALL signals", this, [this] { GenerateStimuliClick(); })
      ->setObjectName("MI_Stimuli");
  PM_More->addAction("Set transmit intervals for ALL signals", this, [this] { SetIntervalsClick(); })
      ->setObjectName("MI_Intervals");

  auto* buttons = new QHBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(Btn_AddSignal), static_cast<QWidget*>(Btn_RemoveSignal),
                     static_cast<QWidget*>(Btn_More), static_cast<QWidget*>(Btn_Run), static_cast<QWidget*>(Btn_Stop),
                     static_cast<QWidget*>(BitBtn1)})
    buttons->addWidget(w);
  auto* options = new QHBoxLayout;
  options->addWidget(Chk_Simulate);
  options->addWidget(Chk_TxOnCAN);
  options->addWidget(new QLabel("Update interval (ms):", this));
  options->addWidget(Ed_UpdateInterval);
  options->addWidget(Lab_nMessagesSent, 1);
  auto* selectedRow = new QHBoxLayout;
  selectedRow->addWidget(Lab_SelectedName);
  selectedRow->addWidget(Ed_SelectedValue);
  selectedRow->addWidget(Ed_InfoOrWideCellDuplicate, 1);
  auto* grid = new QGridLayout(this);
  grid->addLayout(buttons, 0, 0, 1, 2);
  grid->addWidget(SG_SignalTable, 1, 0);
  grid->addWidget(ValueSlider1, 1, 1);
  grid->addLayout(selectedRow, 2, 0, 1, 2);
  grid->addLayout(options, 3, 0, 1, 2);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // Matches the "100" preset in Ed_UpdateInterval, whose change handler is connected later and so
  // does not run for the preset.
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(SG_SignalTable, &QTableWidget::currentCellChanged, this,
          [this](int row, int column, int, int) { SG_SignalTableSelectCell(row, column); });
  connect(SG_SignalTable, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int column) { SG_SignalTableDblClick(row, column); });
  connect(SG_SignalTable, &QTableWidget::cellChanged, this,
          [this](int row, int column) { SG_SignalTableSetEditText(row, column); });
  connect(ValueSlider1, &QSlider::valueChanged, this, [this](int p) { ValueSlider1Change(p); });
  connect(Btn_AddSignal, &QPushButton::clicked, this, [this] { Btn_AddSignalClick(); });
  connect(Btn_RemoveSignal, &QPushButton::clicked, this, [this] { Btn_RemoveSignalClick(); });
  connect(Btn_More, &QPushButton::clicked, this, [this] { Btn_MoreClick(); });
  connect(Btn_Run, &QPushButton::clicked, this, [this] { Btn_RunClick(); });
  connect(Btn_Stop, &QPushButton::clicked, this, [this] { Btn_StopClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(Ed_UpdateInterval, &QLineEdit::textChanged, this, [this] { Ed_UpdateIntervalChange(); });
  // The timer keeps running while the window is hidden; Timer1Timer returns early then.
  Timer1->start();
}

// Runs at each show, not just the first, so signals changed while the window was hidden appear,
// and the selection returns to signal 0.
void TCANSimulatorForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TCANSimulatorForm::FormShow() {
  // Setting header items and cells makes the table emit change signals. The counter is raised
  // around such code and lowered after it; being a count and not a flag, it also works when
  // updates nest. A missing decrement would leave edits and the slider dead.
  ++CanSim.tableUpdate;
  for (int c = 0; c < 14; ++c) SG_SignalTable->setHorizontalHeaderItem(c, new QTableWidgetItem(kHeadings[c]));
  --CanSim.tableUpdate;
  FillTable();
  if (CanSim.count > 0) SelectSignal(0);
}

// One row per signal with every column; without signals one empty row.
void TCANSimulatorForm::FillTable() {
  // Without this guard each setItem would come back through SG_SignalTableSetEditText, which would
  // parse the displayed text into the signal again and clear the messages for each editable cell.
  ++CanSim.tableUpdate;
  int rows = CanSim.count > 0 ? CanSim.count : 1;
  SG_SignalTable->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    // False only for the placeholder row of an empty list. Its cells stay blank, and edits there
    // are dropped because the row is not below CanSim.count.
    const bool has = r < CanSim.count;
    const CanSimSignal& s = CanSim.signal[r];
    char id[24];
    std::snprintf(id, sizeof id, "0x%X", unsigned(s.messageId));
    QString cells[14] = {has ? QString::number(r) : QString(),
                         has ? QString::fromUtf8(s.name) : QString(),
                         has ? CanSimForm_FormatValue(s.value) : QString(),
                         has ? QString::fromUtf8(s.expression) : QString(),
                         has ? QString::number(s.txCycleMs) : QString(),
                         has ? QString(id) : QString(),
                         has ? QString::number(s.lsbPos) : QString(),
                         has ? QString::number(s.numBits) : QString(),
                         has ? QString(s.byteOrder == 'M' ? "Motorola" : "Intel") : QString(),
                         has ? QString(s.dataType == 'S' ? "signed" : "unsigned") : QString(),
                         has ? Num(s.factor) : QString(),
                         has ? Num(s.offset) : QString(),
                         has ? Num(s.minValue) : QString(),
                         has ? Num(s.maxValue) : QString()};
    for (int c = 0; c < 14; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      // Number and current value are read-only; SG_SignalTableSetEditText has no case for them.
      if (c == 0 || c == 2) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      SG_SignalTable->setItem(r, c, item);
    }
  }
  --CanSim.tableUpdate;
}

// Column 2 of every row but the one being edited.
void TCANSimulatorForm::FillValues() {
  ++CanSim.tableUpdate;
  // A cell editor has the focus inside the table while a row is being edited.
  QWidget* focus = QApplication::focusWidget();
  bool editing = focus && focus != SG_SignalTable && SG_SignalTable->isAncestorOf(focus);
  // Both limits are needed: CanSim may have gained or lost signals since FillTable last set the
  // row count.
  for (int r = 0; r < CanSim.count && r < SG_SignalTable->rowCount(); ++r) {
    QTableWidgetItem* item = SG_SignalTable->item(r, 2);
    if (!item || (editing && SG_SignalTable->currentRow() == r)) continue;
    item->setText(CanSimForm_FormatValue(CanSim.signal[r].value));
  }
  --CanSim.tableUpdate;
}

// Sets the signal that the slider and the Remove button act on. An index outside the list is
// stored as well and leaves the value field as it was, so users of selected have to check it
// against CanSim.count.
void TCANSimulatorForm::SelectSignal(int index) {
  selected = index;
  Lab_SelectedName->setText("");
  if (index >= 0 && index < CanSim.count)
    Ed_SelectedValue->setText(CanSimForm_FormatValue(CanSim.signal[index].value));
}

void TCANSimulatorForm::SG_SignalTableSelectCell(int row, int) {
  // While rows are being rebuilt the table may move its current cell by itself; that must not
  // change the selection.
  if (CanSim.tableUpdate > 0) return;
  if (row >= 0 && row < CanSim.count) SelectSignal(row);
}

// A double click on a filled expression erases it; on an empty one it rebuilds the table. Other
// columns do nothing here.
void TCANSimulatorForm::SG_SignalTableDblClick(int row, int column) {
  if (column != 3 || row < 0 || row >= CanSim.count) return;
  if (CanSim.signal[row].expression[0]) {
    CanSim.signal[row].expression[0] = 0;
    // Guarded, so blanking the cell does not count as a user edit and does not reach
    // CanSim_ClearMessages.
    ++CanSim.tableUpdate;
    SG_SignalTable->item(row, 3)->setText("");
    --CanSim.tableUpdate;
  } else {
    FillTable();
  }
}

// An edited cell goes into its signal's column.
void TCANSimulatorForm::SG_SignalTableSetEditText(int row, int column) {
  if (CanSim.tableUpdate > 0 || row < 0 || row >= CanSim.count) return;
  QTableWidgetItem* item = SG_SignalTable->item(row, column);
  if (!item) return;
  std::string t = item->text().toStdString();
  CanSimSignal& s = CanSim.signal[row];
  // Base 0 accepts decimal, hex and octal: "0x1F" gives 31 and "010" gives 8. Text that is no
  // number gives 0. Byte order and data type look at the first letter only, with Intel and
  // unsigned as the fallback. The cell keeps the typed text until the next FillTable, which shows
  // the stored form.
  switch (column) {
    case 1: StrCopyBounded(s.name, t.c_str(), sizeof s.name); break;
    case 3: StrCopyBounded(s.expression, t.c_str(), sizeof s.expression); break;
    case 4: s.txCycleMs = int32_t(std::strtol(t.c_str(), nullptr, 0)); break;
    case 5: s.messageId = uint32_t(std::strtoul(t.c_str(), nullptr, 0)); break;
    case 6: s.lsbPos = int32_t(std::strtol(t.c_str(), nullptr, 0)); break;
    case 7: s.numBits = int32_t(std::strtol(t.c_str(), nullptr, 0)); break;
    case 8: s.byteOrder = (!t.empty() && (t[0] == 'M' || t[0] == 'm')) ? 'M' : 'I'; break;
    case 9: s.dataType = (!t.empty() && (t[0] == 'S' || t[0] == 's')) ? 'S' : 'U'; break;
    case 10: s.factor = std::strtod(t.c_str(), nullptr); break;
    case 11: s.offset = std::strtod(t.c_str(), nullptr); break;
    case 12: s.minValue = std::strtod(t.c_str(), nullptr); break;
    case 13: s.maxValue = std::strtod(t.c_str(), nullptr); break;
    default: return;
  }
  // Reached only after a column was stored; the default case returns first, so the read-only
  // columns leave the messages alone.
  CanSim_ClearMessages();
}

// The slider holds the selected signal for 2000 ms at the value of its
// position in the signal's range (0..100 without a range).
void TCANSimulatorForm::ValueSlider1Change(int position) {
  if (CanSim.tableUpdate > 0 || selected < 0 || selected >= CanSim.count) return;
  // Set before the value is compared, so moving the slider renews the hold even if the value stays
  // the same.
  sliderHoldOffMs = kHoldOffMs;
  CanSimSignal& s = CanSim.signal[selected];
  // With a range of 0 to 200, position 25 gives 0 + 200 * 25 / 100 = 50. If the minimum is not
  // below the maximum, the value is the position itself, here 25.
  double v = s.minValue < s.maxValue ? s.minValue + (s.maxValue - s.minValue) * position / 100.0 : double(position);
  if (s.value != v) {
    s.value = v;
    FillValues();
    SelectSignal(selected);
  }
}

void TCANSimulatorForm::Btn_AddSignalClick() {
  // The submenu is rebuilt at each opening, so it lists the variables defined at that moment;
  // clear also deletes the old entries.
  MI_CopyVariable->clear();
  const EEP_VarDef* vars = APPL_VarDefs();
  for (int i = 0; i < MAX_NR_OF_VARIABLES; ++i) {
    if (!VarSlotInUse(vars[i])) continue;
    // One character longer than the field, which leaves room for a terminator after a name that
    // fills it.
    char name[sizeof vars[i].Name + 1];
    StrCopyBounded(name, vars[i].Name, sizeof name);
    QString caption = QString::fromUtf8(name);
    // The caption is captured by value because the click comes long after this loop's strings are
    // gone.
    MI_CopyVariable->addAction(caption, this, [this, caption] { CopyVariableClick(caption); });
  }
  PM_AddSignal->popup(QCursor::pos());
}

void TCANSimulatorForm::CopyVariableClick(const QString& caption) {
  QString name = caption;
  // In menu texts '&' marks a shortcut key; it is taken out before the variable is looked up by
  // name.
  name.remove('&');
  CanSim_CopyVariable(name.toUtf8().constData());
  FillTable();
}

void TCANSimulatorForm::CopyAllVariablesClick() {
  int before = CanSim.count;
  CanSim_CopyAllVariables();
  if (CanSim.count != before) FillTable();
}

void TCANSimulatorForm::CreateNewSignalClick() {
  if (CanSim.count >= CANSIM_MAX_SIGNALS) return;
  char name[40];
  // The number comes from the current count: with three signals in the list the new one is
  // "Signal4".
  std::snprintf(name, sizeof name, "Signal%d", CanSim.count + 1);
  CanSim_AddSignal(name, "");
  FillTable();
}

void TCANSimulatorForm::Btn_RemoveSignalClick() {
  CanSim_RemoveSignal(selected);
  FillTable();
  // FillTable blocks the selection handler, so the index is corrected by hand. Removing the last
  // of five signals moves selected from 4 to 3; removing the only one leaves -1.
  if (selected >= CanSim.count) selected = CanSim.count - 1;
}

void TCANSimulatorForm::Btn_MoreClick() { PM_More->popup(QCursor::pos()); }

void TCANSimulatorForm::LoadDefinitionsClick() {
  std::string chosen;
  if (!ChooseFile(this, false, &chosen)) return;
  // The name is stored before loading and kept even if that fails, so the next file dialog offers
  // it again.
  StrCopyBounded(CanSim.fileName, chosen.c_str(), sizeof CanSim.fileName);
  bool ok = CanSim_Load(CanSim.fileName);
  Ed_InfoOrWideCellDuplicate->setText(QString(ok ? "Loaded " : "Failed loading ") + QString::fromUtf8(CanSim.fileName));
  FillTable();
  SelectSignal(0);
}

void TCANSimulatorForm::SaveDefinitionsClick() {
  std::string chosen;
  if (!ChooseFile(this, true, &chosen)) return;
  StrCopyBounded(CanSim.fileName, chosen.c_str(), sizeof CanSim.fileName);
  bool ok = CanSim_Save(CanSim.fileName);
  Ed_InfoOrWideCellDuplicate->setText(QString(ok ? "Saved " : "Failed saving ") + QString::fromUtf8(CanSim.fileName));
}

void TCANSimulatorForm::RemoveAllClick() {
  CanSim_RemoveAll();
  FillTable();
  // Leaves selected at 0 with an empty list; ValueSlider1Change catches this by its check against
  // CanSim.count.
  SelectSignal(0);
}

void TCANSimulatorForm::GenerateStimuliClick() { FillTable(); }

void TCANSimulatorForm::SetIntervalsClick() {
  bool ok = false;
  int ms = Ed_UpdateInterval->text().toInt(&ok);
  // Text that is no number counts as 100, as in Ed_UpdateIntervalChange, but the limit of 10 ms
  // does not apply here.
  CanSim_SetAllCycles(ok ? ms : 100);
  FillTable();
}

void TCANSimulatorForm::Btn_RunClick() {
  // Stop becomes available only if the engine reports that it started.
  if (CanSim_Run()) Btn_Stop->setEnabled(true);
}

void TCANSimulatorForm::Btn_StopClick() {
  CanSim_Stop();
  Btn_Stop->setEnabled(false);
}

void TCANSimulatorForm::BitBtn1Click() { Help_ShowTopic(332); }

// Above 10 ms the text sets the interval; a text that is no number counts as 100.
void TCANSimulatorForm::Ed_UpdateIntervalChange() {
  bool ok = false;
  int ms = Ed_UpdateInterval->text().toInt(&ok);
  if (!ok) ms = 100;
  // The handler runs at each keystroke. Typing 250 passes through 2, which is ignored, and 25,
  // which applies briefly, before 250 takes effect. An emptied field sets 100.
  if (ms > 10) Timer1->setInterval(ms);
}

void TCANSimulatorForm::Timer1Timer() {
  // A hidden window neither evaluates nor sends, and the slider hold does not run down either.
  if (!isVisible()) return;
  int skip = -1;
  if (sliderHoldOffMs > 0) {
    // The hold is counted in timer intervals: at 100 ms it covers 20 ticks, at 300 ms it covers 7,
    // since the last one takes it from 200 to -100. Meanwhile the selected index goes to
    // CanSim_Evaluate as the one to skip, so an expression does not overwrite the slider's value.
    sliderHoldOffMs -= Timer1->interval();
    skip = selected;
  }
  if (CanSim.running && CanSim_Evaluate(skip)) {
    FillValues();
    SelectSignal(selected);
  }
  // Called whether or not the generator is running, and after the evaluation, so a step works with
  // the values of the same tick.
  int n = CanSim_SendStep(Chk_Simulate->isChecked(), Chk_TxOnCAN->isChecked());
  if (n > 0) {
    // Counts over the life of the window; Stop does not reset it.
    totalSent += n;
    Lab_nMessagesSent->setText(QString::number(totalSent) + " msgs sent or simulated");
  }
}

TCANSimulatorForm* CanSimForm() {
  if (!g_form) {
    g_form = new TCANSimulatorForm(nullptr);
    TranslateForm(g_form);
  }
  return g_form;
}

void CanSimForm_InstallHooks() {
  CanSim_ShowWindowHook = [] {
    TCANSimulatorForm* form = CanSimForm();
    form->show();
    form->raise();
    return 1;
  };
  // Unlike the user's closing, which only hides the window, this destroys it along with its timer,
  // selection and message count. The signals stay in CanSim. Clearing g_form lets the next show
  // build a new window.
  CanSim_CloseWindowHook = [] {
    if (!g_form) return;
    g_form->close();
    delete g_form;
    g_form = nullptr;
  };
}
