// The memory distribution and the device and LCD dialogs; their rules are
// device_dialogs.cpp's.
#include "appeditors/device_dialog_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "appeditors/device_dialogs.h"
#include "appeditors/setup_dialog_rules.h"
#include "base/tool_link.h"
#include "base/translation.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "toolbase/page_tab_port.h"
#include "platform/message_box.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"

namespace {
// A QPointer becomes null by itself when its window is deleted elsewhere, so no dangling pointer
// remains here.
QPointer<TNrPagForm> g_nrPag;
QPointer<TLcdSimDialog> g_lcdSim;

// Characters outside Latin-1 do not survive. The result is a temporary: a c_str() taken from it
// holds only to the end of the full expression.
std::string Latin(const QString& s) { return s.toLatin1().toStdString(); }

// An edit with an up-down control beside it; the control writes the edit.
QSpinBox* UpDownFor(QLineEdit* edit, const char* name) {
  // The link runs one way. Typing in the edit does not move the control, so the dialog's results
  // are read from the edit and not from the control.
  auto* ud = Named<QSpinBox>(name);
  ud->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  // The edit is the connection's context object, so the connection ends with it and the captured
  // pointer is not used after its deletion.
  QObject::connect(ud, qOverload<int>(&QSpinBox::valueChanged), edit,
                   [edit](int v) { edit->setText(QString::number(v)); });
  return ud;
}
}  // namespace

// ---- memory distribution ----

TNrPagForm::TNrPagForm(QWidget* parent) : QDialog(parent) {
  setObjectName("NrPagForm");
  setWindowTitle("XUT memory distribution");
  auto* grid = new QGridLayout;
  Ed_NrDisplayPages = Named<QLineEdit>("Ed_NrDisplayPages");
  UD_NrDisplayPages = UpDownFor(Ed_NrDisplayPages, "UD_NrDisplayPages");
  Ed_NrTextLines = Named<QLineEdit>("Ed_NrTextLines");
  UD_NrTextLines = UpDownFor(Ed_NrTextLines, "UD_NrTextLines");
  Ed_IconMemory = Named<QLineEdit>("Ed_IconMemory");
  Ed_IconMemory->setReadOnly(true);
  grid->addWidget(new QLabel("max. number of display pages"), 0, 0);
  grid->addWidget(Ed_NrDisplayPages, 0, 1);
  grid->addWidget(UD_NrDisplayPages, 0, 2);
  grid->addWidget(new QLabel("max. number of text messages"), 1, 0);
  grid->addWidget(Ed_NrTextLines, 1, 1);
  grid->addWidget(UD_NrTextLines, 1, 2);
  grid->addWidget(new QLabel("size of icon memory (bytes)"), 2, 0);
  grid->addWidget(Ed_IconMemory, 2, 1);
  Memo_Info = Named<QPlainTextEdit>("Memo_Info");
  Memo_Info->setReadOnly(true);
  Memo_Info->setMaximumHeight(60);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(Memo_Info);
  Btn_OK = DialogButton(this, "Btn_OK", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "&Help");
  AddButtonRow(layout, Btn_OK, Btn_Cancel, Btn_Help);
  // Typing and the up-down controls both end in textChanged, so these two connections keep the
  // icon memory field up to date for either way of input.
  connect(Ed_NrDisplayPages, &QLineEdit::textChanged, this, [this] { Ed_NrDisplayPagesChange(); });
  connect(Ed_NrTextLines, &QLineEdit::textChanged, this, [this] { Ed_NrTextLinesChange(); });
  connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(Btn_Help, &QPushButton::clicked, this, [this] { Btn_HelpClick(); });
}

// Loads the current settings into the window. It has to run before each showing, as
// RunIconMemoryDialog does, because the window is shared and may still hold the input of a
// cancelled run.
void TNrPagForm::FormShow() {
  // Holds back the change handlers, which would otherwise compute the icon memory from one new and
  // one old value. ShowIconMemory runs once, after the counter is back down.
  ++filling_;
  {
    // setRange can clamp the old value and so emit valueChanged, which would write the edit. With
    // the signals blocked, the edits have to be set explicitly; they show the stored setting even
    // where the control clamps it to its range.
    QSignalBlocker pages(UD_NrDisplayPages), lines(UD_NrTextLines);
    UD_NrDisplayPages->setRange(1, terminal_constants.max_display_pages_without_specials & 0xFFFF);
    UD_NrDisplayPages->setValue(general_settings.nr_display_pages);
    Ed_NrDisplayPages->setText(QString::number(general_settings.nr_display_pages));
    UD_NrTextLines->setRange(0, terminal_constants.max_nr_of_text_lines & 0xFFFF);
    UD_NrTextLines->setValue(general_settings.nr_text_lines);
    Ed_NrTextLines->setText(QString::number(general_settings.nr_text_lines));
  }
  Memo_Info->setPlainText(Utf8(PickLanguageText(&MemDist_InfoText)).replace("\r\n", "\n"));
  --filling_;
  ShowIconMemory();
}

// Works on the edits' text as it stands, so it can be called at any moment while the user types. A
// negative result means that pages and text lines do not fit together.
int32_t TNrPagForm::ComputeIconMemory() {
  return MemDist_IconMemory(Latin(Ed_NrDisplayPages->text()).c_str(), Latin(Ed_NrTextLines->text()).c_str());
}

void TNrPagForm::ShowIconMemory() { Ed_IconMemory->setText(QString::number(ComputeIconMemory())); }

void TNrPagForm::Ed_NrDisplayPagesChange() {
  if (!filling_) ShowIconMemory();
}
void TNrPagForm::Ed_NrTextLinesChange() {
  if (!filling_) ShowIconMemory();
}

// Computes the size anew instead of reading the display field. When it is negative the dialog
// stays open for a correction. Nothing is stored here: RunIconMemoryDialog fetches the values
// after mrOk.
void TNrPagForm::Btn_OKClick() {
  if (ComputeIconMemory() < 0) {
    ShowMessageBox(
        TranslateText(0, "You cannot use these settings ! Reduce the number of pages or the number of text lines."),
        nullptr, MB_OK | MB_ICONSTOP, 0);
    return;
  }
  done(mrOk);
}

void TNrPagForm::Btn_HelpClick() { Help_ShowTopic(510); }

// ---- device selection and LCD properties ----

TLcdSimDialog::TLcdSimDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("LcdSimDialog");
  setWindowTitle("Device Selection / LCD properties");
  auto* devices = new QGroupBox("Predefined Devices");
  LB_Predefined = Named<QListWidget>("LB_Predefined");
  (new QVBoxLayout(devices))->addWidget(LB_Predefined);
  auto* details = new QGroupBox("Display details");
  auto* grid = new QGridLayout(details);
  Ed_ScreenWidth = Named<QLineEdit>("Ed_ScreenWidth");
  Ed_ScreenHeight = Named<QLineEdit>("Ed_ScreenHeight");
  CB_DisplayType = Named<QComboBox>("CB_DisplayType");
  // The items keep the order of LcdDlg_DisplayTypes, because Btn_OkClick hands on the item's
  // position and not its text.
  for (int32_t bpp : LcdDlg_DisplayTypes) CB_DisplayType->addItem(QString::number(bpp));
  grid->addWidget(new QLabel("Screen width (pixels) :"), 0, 0);
  grid->addWidget(Ed_ScreenWidth, 0, 1);
  grid->addWidget(new QLabel("Screen height (pixels) :"), 1, 0);
  grid->addWidget(Ed_ScreenHeight, 1, 1);
  grid->addWidget(new QLabel("Display type:"), 2, 0);
  grid->addWidget(CB_DisplayType, 2, 1);
  Chk_SetTerminalInfoToDefaults = Named<QCheckBox>("Chk_SetTerminalInfoToDefaults",
                                                   "Set the 'Terminal Info' to defaults (for the selected device)");
  auto* row = new QHBoxLayout;
  row->addWidget(devices, 1);
  row->addWidget(details, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(Chk_SetTerminalInfoToDefaults);
  Btn_Ok = DialogButton(this, "Btn_Ok", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "&Help");
  AddButtonRow(layout, Btn_Ok, Btn_Cancel, Btn_Help);
  // currentRowChanged reports keyboard moves as well as clicks, but also changes made by the
  // program, which is why LB_PredefinedClick tests activating_.
  connect(LB_Predefined, &QListWidget::currentRowChanged, this, [this] { LB_PredefinedClick(); });
  connect(Btn_Ok, &QPushButton::clicked, this, [this] { Btn_OkClick(); });
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(Btn_Help, &QPushButton::clicked, this, [this] { Btn_HelpClick(); });
}

// Fills the dialog from the terminal constants and rebuilds the device list each time.
void TLcdSimDialog::FormActivate() {
  // Clearing the list and preselecting a row emit currentRowChanged. Without this counter the
  // preselected device's predefined size would overwrite the actual width, height and display type
  // set just below.
  ++activating_;
  const TerminalConstants& tc = terminal_constants;
  Ed_ScreenWidth->setText(QString::number(tc.display_width));
  Ed_ScreenHeight->setText(QString::number(tc.display_height));
  CB_DisplayType->setCurrentIndex(LcdDlg_DisplayTypeItem(tc.display_type));
  LB_Predefined->clear();
  const std::vector<std::string> names = TargetProfile_HardwareNames();
  for (const std::string& name : names) LB_Predefined->addItem(Utf8(name.c_str()));
  LB_Predefined->setCurrentRow(LcdDlg_PreselectIndex(names, tc.hardware_profile));
  // Only bit 0 of the flag word decides the check mark.
  Chk_SetTerminalInfoToDefaults->setChecked(LcdSimDialogDefaultsFlag & 1);
  --activating_;
}

void TLcdSimDialog::LB_PredefinedClick() {
  if (activating_) return;
  ShowPredefinedDevice(LB_Predefined->currentRow());
}

// Copies the predefined size of a device into the fields, where it can still be edited. Without an
// item at row n, such as -1 for no current row, or when no size is found for the name, the fields
// keep their contents.
void TLcdSimDialog::ShowPredefinedDevice(int n) {
  QListWidgetItem* item = LB_Predefined->item(n);
  if (!item) return;
  int width = 0, height = 0, bpp = 0;
  if (!GetDeviceDisplaySize(Latin(item->text()).c_str(), &width, &height, &bpp)) return;
  Ed_ScreenWidth->setText(QString::number(width));
  Ed_ScreenHeight->setText(QString::number(height));
  CB_DisplayType->setCurrentIndex(LcdDlg_DisplayTypeItem(bpp));
}

// Collects the input into one record and leaves reading the numbers to LcdDlg_Apply, which is why
// width and height travel as text.
void TLcdSimDialog::Btn_OkClick() {
  LcdDlgChoice choice;
  // The current item of a list need not be selected. Without a selected one, device stays empty.
  if (QListWidgetItem* item = LB_Predefined->currentItem(); item && item->isSelected())
    choice.device = Latin(item->text());
  choice.defaults = Chk_SetTerminalInfoToDefaults->isChecked();
  choice.width = Latin(Ed_ScreenWidth->text());
  choice.height = Latin(Ed_ScreenHeight->text());
  choice.typeItem = CB_DisplayType->currentIndex();
  LcdDlg_Apply(choice);
  // Comes after LcdDlg_Apply, so that the grids are refreshed from the settings just applied.
  ActivePageTabPort().UpdateTerminalSettingsGrids(1);
  done(mrOk);
}

void TLcdSimDialog::Btn_HelpClick() { Help_ShowTopic(610); }

TNrPagForm* NrPagForm() { return SharedWindow(g_nrPag); }
TLcdSimDialog* LcdSimDialog() { return SharedWindow(g_lcdSim); }
void DestroyDeviceDialogForms() {
  DestroySharedWindow(g_nrPag);
  DestroySharedWindow(g_lcdSim);
}

// Runs the dialog modally and returns its result. The page count goes to the caller's variable and
// leaves general_settings.nr_display_pages alone, while the number of text lines is written to
// general_settings directly.
int RunIconMemoryDialog(int32_t* pages) {
  TNrPagForm* f = NrPagForm();
  f->FormShow();
  const int result = ShowModal(f);
  // Any result other than mrOk leaves both numbers as they were.
  if (result != mrOk) return result;
  // The shared window still exists after it closes, so its edits can be read here.
  DeviceDlg_ReadInt(Latin(f->Ed_NrDisplayPages->text()).c_str(), pages);
  DeviceDlg_ReadInt(Latin(f->Ed_NrTextLines->text()).c_str(), &general_settings.nr_text_lines);
  return result;
}
