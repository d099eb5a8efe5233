/*
 * Builds the modal settings dialogs for target profile, new icon, CAN bus, optional setup and page
 * colours, and moves their contents to and from the application's global data. The windows are
 * shared and reused, so the functions that run them load the current values before showing them.
 * Nothing is stored until the dialog ends with 1: the CAN form stores in its own OK handler, while
 * the setup and colour forms are stored by the function that ran them, through Accept. Conversions
 * and limits come from setup_dialog_rules, whose item order the combo boxes must match.
 */
#include "appeditors/setup_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "appeditors/setup_dialog_rules.h"
#include "model/appl_data.h"
#include "project/colour_names.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "toolbase/colour_picker.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"
#include "toolbase/list_fillers.h"
#include "base/tool_settings.h"

namespace {
// A QPointer turns null when its dialog is deleted elsewhere, for instance along with a parent
// window, so no dangling pointer is left here.
QPointer<TTargetSelectForm> g_target;
QPointer<TNewIconDlg> g_newIcon;
QPointer<TUserCANform> g_can;
QPointer<TDisplaySetupForm> g_setup;
QPointer<TPageColourForm> g_colours;

// Items go in with the order of the array, which makes the combo's index the item number used by
// the CanDlg_ functions.
QComboBox* List(QWidget* owner, const char* name, const char* const* items, int count, bool editable = false) {
  auto* c = Named<QComboBox>(name, owner);
  c->setEditable(editable);
  for (int i = 0; i < count; ++i) c->addItem(Utf8(items[i]));
  return c;
}

// Returns a temporary: c_str() on it is valid only within the calling expression, which is how the
// readers below use it.
std::string Latin(const QString& s) { return s.toLatin1().toStdString(); }

// OK ends the dialog with 1 and Cancel with 2, while Escape gives Qt's 0. Callers therefore test
// for 1 and treat all other results as Cancel. The topic is captured by value because the lambda
// outlives this call.
void OkCancelHelp(QDialog* d, QPushButton* ok, QPushButton* cancel, QPushButton* help, int32_t topic) {
  QObject::connect(ok, &QPushButton::clicked, d, [d] { d->done(1); });
  QObject::connect(cancel, &QPushButton::clicked, d, [d] { d->done(2); });
  QObject::connect(help, &QPushButton::clicked, d, [topic] { Help_ShowTopic(topic); });
}
}  // namespace

// ---- target profile ----

TTargetSelectForm::TTargetSelectForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TTargetSelectForm");
  setWindowTitle("Select target hard- and software profile");
  LB_HwProfName = Named<QListWidget>("LB_HwProfName", this);
  LB_SwProfName = Named<QListWidget>("LB_SwProfName", this);
  Btn_OK = DialogButton(this, "Btn_OK", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "Help");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Hardware Profile", this));
  layout->addWidget(LB_HwProfName);
  layout->addWidget(new QLabel("Software Profile", this));
  layout->addWidget(LB_SwProfName);
  AddButtonRow(layout, Btn_OK, Btn_Cancel, Btn_Help);
  resize(333, 258);
  OkCancelHelp(this, Btn_OK, Btn_Cancel, Btn_Help, 197);
}

// Both parameters are input and output: they preselect the rows and receive the chosen names. Each
// must point to a writable buffer of at least 84 bytes, the bound of the copies below. After
// Cancel neither is touched.
int SelectTargetProfile(char* hardware, char* software) {
  TTargetSelectForm* f = TargetSelectForm();
  // The window is reused, so the rows of the previous call must be removed; list rows and the
  // vector's indices have to agree when the answer is read.
  f->LB_HwProfName->clear();
  std::vector<std::string> hw = TargetProfile_HardwareNames();
  for (const std::string& n : hw) f->LB_HwProfName->addItem(Utf8(n.c_str()));
  // A stored name that is not in the list gives -1, and no row is selected.
  f->LB_HwProfName->setCurrentRow(TargetProfile_Find(hw, hardware));
  f->LB_SwProfName->clear();
  std::vector<std::string> sw(SoftwareProfileNames, SoftwareProfileNames + 4);
  for (const std::string& n : sw) f->LB_SwProfName->addItem(Utf8(n.c_str()));
  f->LB_SwProfName->setCurrentRow(TargetProfile_Find(sw, software));
  if (ShowModal(f) != 1) return 0;
  // The row test comes first because currentItem() is null without a current row. A row can also
  // be current without being selected, so both are required; otherwise the old name stays, for
  // example an unlisted one for which the user picked nothing.
  if (f->LB_HwProfName->currentRow() >= 0 && f->LB_HwProfName->currentItem()->isSelected())
    StrCopyBounded(hardware, hw[size_t(f->LB_HwProfName->currentRow())].c_str(), 84);
  if (f->LB_SwProfName->currentRow() >= 0 && f->LB_SwProfName->currentItem()->isSelected())
    StrCopyBounded(software, sw[size_t(f->LB_SwProfName->currentRow())].c_str(), 84);
  // Means OK was pressed, not that a name changed.
  return 1;
}

// ---- new icon ----

TNewIconDlg::TNewIconDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TNewIconDlg");
  setWindowTitle("Create a new Icon");
  Ed_IconWidth = Named<QLineEdit>("Ed_IconWidth", "32", this);
  UpDown1 = Named<QSpinBox>("UpDown1", this);
  // The limits apply to the spin box only: width 1..128 here and height 2..64 below. The edit
  // fields beside them accept free text.
  UpDown1->setRange(1, 128);
  // Set before the signal is connected, so it does not reach the edit; the edit's own starting
  // text has to show the same number.
  UpDown1->setValue(32);
  Ed_IconHeight = Named<QLineEdit>("Ed_IconHeight", "16", this);
  UpDown2 = Named<QSpinBox>("UpDown2", this);
  UpDown2->setRange(2, 64);
  UpDown2->setValue(16);
  Ed_IconName = Named<QLineEdit>("Ed_IconName", "unnamed", this);
  // Names are limited to 8 characters; the preset "unnamed" has 7.
  Ed_IconName->setMaxLength(8);
  OKBtn = DialogButton(this, "OKBtn", "OK");
  OKBtn->setDefault(true);
  CancelBtn = DialogButton(this, "CancelBtn", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "Help");
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Icon width (pixels) : ", this), 0, 0);
  grid->addWidget(Ed_IconWidth, 0, 1);
  grid->addWidget(UpDown1, 0, 2);
  grid->addWidget(new QLabel("Icon height (pixels) : ", this), 1, 0);
  grid->addWidget(Ed_IconHeight, 1, 1);
  grid->addWidget(UpDown2, 1, 2);
  grid->addWidget(new QLabel("Icon name :", this), 2, 0);
  grid->addWidget(Ed_IconName, 2, 1, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  AddButtonRow(layout, OKBtn, CancelBtn, Btn_Help);
  resize(309, 143);
  // The link runs one way, from spin box to edit. Typing 100 into the edit leaves the spin box at
  // 32, and the next step up writes 33.
  connect(UpDown1, qOverload<int>(&QSpinBox::valueChanged), this,
          [this](int v) { Ed_IconWidth->setText(QString::number(v)); });
  connect(UpDown2, qOverload<int>(&QSpinBox::valueChanged), this,
          [this](int v) { Ed_IconHeight->setText(QString::number(v)); });
  OkCancelHelp(this, OKBtn, CancelBtn, Btn_Help, 500);
}

// ---- CAN bus parameters ----

TUserCANform::TUserCANform(QWidget* parent) : QDialog(parent) {
  setObjectName("TUserCANform");
  setWindowTitle("CAN Bus Parameters");
  PageControl1 = Named<QTabWidget>("PageControl1", this);
  auto* tab12 = new QWidget(this);
  auto* tab34 = new QWidget(this);
  CB_CAN1_Baudrate = List(tab12, "CB_CAN1_Baudrate", CanBitrateItems, 11);
  CB_CAN2_Baudrate = List(tab12, "CB_CAN2_Baudrate", CanBitrateItems, 11);
  // Only the sample points are editable, so that a number outside the list can be shown and typed.
  CB_CAN1_SamplePoint = List(tab12, "CB_CAN1_SamplePoint", CanSamplePointItems, 6, true);
  CB_CAN2_SamplePoint = List(tab12, "CB_CAN2_SamplePoint", CanSamplePointItems, 6, true);
  CB_CAN1_SJW = List(tab12, "CB_CAN1_SJW", CanSjwItems, 4);
  CB_CAN2_SJW = List(tab12, "CB_CAN2_SJW", CanSjwItems, 4);
  Combo_CAN1_FD = List(tab12, "Combo_CAN1_FD", CanFdItems, 5);
  Combo_CAN2_FD = List(tab12, "Combo_CAN2_FD", CanFdItems, 5);
  Lab_CAN1_FD = Named<QLabel>("Lab_CAN1_FD", "CAN FD data rate", tab12);
  Lab_CAN2_FD = Named<QLabel>("Lab_CAN2_FD", "CAN FD data rate", tab12);
  const char* activate = "Activate the following flags, and include them in the config :";
  Chk_CAN1_ActivateFlagsInConfig = Named<QCheckBox>("Chk_CAN1_ActivateFlagsInConfig", activate, tab12);
  Chk_CAN2_ActivateFlagsInConfig = Named<QCheckBox>("Chk_CAN2_ActivateFlagsInConfig", activate, tab12);
  // The doubled ampersand shows as a single one; alone it would mark a keyboard shortcut.
  Chk_CAN1_TxEnable = Named<QCheckBox>("Chk_CAN1_TxEnable", "enable transmit && ACK", tab12);
  Chk_CAN2_TxEnable = Named<QCheckBox>("Chk_CAN2_TxEnable", "enable transmit && ACK", tab12);
  Chk_CAN1_Terminator = Named<QCheckBox>("Chk_CAN1_Terminator", "active terminator (R)", tab12);
  Chk_CAN2_Terminator = Named<QCheckBox>("Chk_CAN2_Terminator", "active terminator (R)", tab12);
  CB_CAN3_AssignedTo = List(tab34, "CB_CAN3_AssignedTo", CanAssignItems, 3);
  CB_CAN4_AssignedTo = List(tab34, "CB_CAN4_AssignedTo", CanAssignItems, 3);
  auto* g = new QGridLayout(tab12);
  // One array per port, read as a column of the grid: rows[c][r] goes to row r, column c. The same
  // position in both arrays must hold the same kind of control, or the two ports no longer line
  // up.
  QWidget* rows[2][9] = {{new QLabel("CAN 1", tab12), CB_CAN1_Baudrate, CB_CAN1_SamplePoint, CB_CAN1_SJW, Lab_CAN1_FD,
                          Combo_CAN1_FD, Chk_CAN1_ActivateFlagsInConfig, Chk_CAN1_TxEnable, Chk_CAN1_Terminator},
                         {new QLabel("CAN 2", tab12), CB_CAN2_Baudrate, CB_CAN2_SamplePoint, CB_CAN2_SJW, Lab_CAN2_FD,
                          Combo_CAN2_FD, Chk_CAN2_ActivateFlagsInConfig, Chk_CAN2_TxEnable, Chk_CAN2_Terminator}};
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 9; ++r) g->addWidget(rows[c][r], r, c);
  auto* f34 = new QFormLayout(tab34);
  f34->addRow("CAN 3 :", CB_CAN3_AssignedTo);
  f34->addRow("CAN 4 :", CB_CAN4_AssignedTo);
  PageControl1->addTab(tab12, "CAN 1 + 2");
  PageControl1->addTab(tab34, "CAN 3 + 4");
  Btn_OK = DialogButton(this, "Btn_OK", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "Help");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1);
  AddButtonRow(layout, Btn_OK, Btn_Cancel, Btn_Help);
  // clicked is sent for user actions but not for setChecked, so loading the form does not trigger
  // it and FormShow has to update the availability itself.
  connect(Chk_CAN1_ActivateFlagsInConfig, &QCheckBox::clicked, this, [this] { UpdateCanFlagAvailability(); });
  connect(Chk_CAN2_ActivateFlagsInConfig, &QCheckBox::clicked, this, [this] { UpdateCanFlagAvailability(); });
  // OK does not go through OkCancelHelp here, because the settings must be stored before the
  // dialog ends.
  connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { done(2); });
  connect(Btn_Help, &QPushButton::clicked, this, [] { Help_ShowTopic(650); });
}

// Loads both ports in one loop, with the widgets gathered in arrays by port. The data fields count
// from 0 and the widgets from 1, so CB_CAN1_SJW shows can0_sjw and CB_CAN3_AssignedTo shows
// can2_flags.
void TUserCANform::FormShow() {
  const UserSettings& u = user_settings;
  QComboBox* rates[2] = {CB_CAN1_Baudrate, CB_CAN2_Baudrate};
  QComboBox* sams[2] = {CB_CAN1_SamplePoint, CB_CAN2_SamplePoint};
  QComboBox* sjws[2] = {CB_CAN1_SJW, CB_CAN2_SJW};
  QComboBox* fds[2] = {Combo_CAN1_FD, Combo_CAN2_FD};
  QLabel* fdLabels[2] = {Lab_CAN1_FD, Lab_CAN2_FD};
  QCheckBox* act[2] = {Chk_CAN1_ActivateFlagsInConfig, Chk_CAN2_ActivateFlagsInConfig};
  QCheckBox* tx[2] = {Chk_CAN1_TxEnable, Chk_CAN2_TxEnable};
  QCheckBox* term[2] = {Chk_CAN1_Terminator, Chk_CAN2_Terminator};
  const int32_t bd[2] = {u.can_bd0, u.can_bd1}, sjw[2] = {u.can0_sjw, u.can1_sjw}, sam[2] = {u.can0_sam, u.can1_sam},
                flags[2] = {u.can0_flags, u.can1_flags};
  for (int p = 0; p < 2; ++p) {
    // A rate that is not listed gives -1 and an empty box. On OK the empty text holds no number,
    // so the stored rate survives unless the user picks another.
    rates[p]->setCurrentIndex(CanDlg_BitrateItem(bd[p]));
    // A jump width outside 1..4 is shown as "1", and OK then stores 1.
    sjws[p]->setCurrentIndex(CanDlg_SjwItem(sjw[p]));
    int item = CanDlg_SamplePointItem(sam[p]);
    sams[p]->setCurrentIndex(item);
    // Must follow setCurrentIndex, since selecting -1 empties the text. A stored 75 is shown as
    // "75" this way and read back unchanged on OK; 50 takes the same path.
    if (item < 0) sams[p]->setEditText(QString::number(sam[p]));
    // FD depends on the hardware profile currently stored. For a port without it the box is
    // disabled and set to "disabled", so a rate left from another profile becomes 0 on OK.
    bool fd = CanDlg_PortHasFd(terminal_constants.hardware_profile, p);
    fds[p]->setEnabled(fd);
    fdLabels[p]->setEnabled(fd);
    fds[p]->setCurrentIndex(fd ? CanDlg_FdItem(CanDlg_FdRateField(p)) : 0);
    // The flags follow CanDlg_PortFlags: 5, for example, ticks activate and terminator but not
    // transmit.
    act[p]->setChecked(flags[p] & 1);
    tx[p]->setChecked(flags[p] & 2);
    term[p]->setChecked(flags[p] & 4);
  }
  CB_CAN3_AssignedTo->setCurrentIndex(CanDlg_AssignItem(u.can2_flags));
  CB_CAN4_AssignedTo->setCurrentIndex(CanDlg_AssignItem(u.can3_flags));
  UpdateCanFlagAvailability();
}

// Disabling a box does not remove its tick. With activate off and transmit still ticked, OK stores
// 2, and the choice is there again when activate is switched back on.
void TUserCANform::UpdateCanFlagAvailability() {
  bool a1 = Chk_CAN1_ActivateFlagsInConfig->isChecked(), a2 = Chk_CAN2_ActivateFlagsInConfig->isChecked();
  Chk_CAN1_TxEnable->setEnabled(a1);
  Chk_CAN1_Terminator->setEnabled(a1);
  Chk_CAN2_TxEnable->setEnabled(a2);
  Chk_CAN2_Terminator->setEnabled(a2);
}

// Takes the widgets into user_settings and only then ends the dialog. Bit rate, jump width and
// sample point are read from the shown text, where a field without a number leaves the stored
// value alone; FD rate and CAN 3/4 use are taken from the item index.
void TUserCANform::Btn_OKClick() {
  UserSettings& u = user_settings;
  int32_t v;
  if (SetupDlg_ReadNumber(Latin(CB_CAN1_Baudrate->currentText()).c_str(), &v)) u.can_bd0 = uint16_t(v);
  if (SetupDlg_ReadNumber(Latin(CB_CAN2_Baudrate->currentText()).c_str(), &v)) u.can_bd1 = uint16_t(v);
  if (SetupDlg_ReadNumber(Latin(CB_CAN1_SJW->currentText()).c_str(), &v)) u.can0_sjw = v;
  if (SetupDlg_ReadNumber(Latin(CB_CAN2_SJW->currentText()).c_str(), &v)) u.can1_sjw = v;
  if (SetupDlg_ReadNumber(Latin(CB_CAN1_SamplePoint->currentText()).c_str(), &v)) u.can0_sam = v;
  if (SetupDlg_ReadNumber(Latin(CB_CAN2_SamplePoint->currentText()).c_str(), &v)) u.can1_sam = v;
  // Both rates are always written; an index of -1 would give 0 through CanDlg_FdRate.
  CanDlg_FdRateField(0) = CanDlg_FdRate(Combo_CAN1_FD->currentIndex());
  CanDlg_FdRateField(1) = CanDlg_FdRate(Combo_CAN2_FD->currentIndex());
  // The word is built anew from the three boxes, so other bits of the old flags are dropped. CAN 3
  // and CAN 4 below differ: their old flags go in and only the two assignment bits are replaced.
  u.can0_flags = CanDlg_PortFlags(Chk_CAN1_ActivateFlagsInConfig->isChecked(), Chk_CAN1_TxEnable->isChecked(),
                                  Chk_CAN1_Terminator->isChecked());
  u.can1_flags = CanDlg_PortFlags(Chk_CAN2_ActivateFlagsInConfig->isChecked(), Chk_CAN2_TxEnable->isChecked(),
                                  Chk_CAN2_Terminator->isChecked());
  u.can2_flags = CanDlg_ApplyAssign(u.can2_flags, CB_CAN3_AssignedTo->currentIndex());
  u.can3_flags = CanDlg_ApplyAssign(u.can3_flags, CB_CAN4_AssignedTo->currentIndex());
  done(1);
}

// The form is loaded before each showing because the shared window still holds whatever was left
// in it by an earlier Cancel.
bool TUserCANform::Execute() {
  FormShow();
  int r = ShowModal(this);
  // A modal answer in tests returns without pressing OK: the button's handler
  // is what takes the settings.
  return r == 1;
}

// ---- optional setup ----

TDisplaySetupForm::TDisplaySetupForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TDisplaySetupForm");
  setWindowTitle("Optional Setup");
  auto* tabs = new QTabWidget(this);
  auto* lcd = new QWidget(this);
  auto* form = new QGridLayout(lcd);
  // Each entry holds the address of a member pointer, so the loop below can create the edit, store
  // it in that member and lay out its label and range text in one go.
  struct Row {
    QLineEdit** edit;
    const char *name, *label, *range;
  } rows[] = {
      {&Ed_BrightnessByDay, "Ed_BrightnessByDay", "LCD backlight brightness in daytime (max)", "[ 0 ... 255,  typ. 200 ]"},
      {&Ed_BrightnessByNight, "Ed_BrightnessByNight", "LCD backlight brightness by night (min)", "[ 0 ... 255, typ. 40 ]"},
      {&Ed_LowPowerBrightness, "Ed_LowPowerBrightness", "LCD backlight brightness after activity timeout",
       "[ 0 ... 255, typ. 20 ]"},
      {&Ed_LightSensorValueHigh, "Ed_LightSensorValueHigh", "ambient light sensor value, HIGH (->day)",
       "[ 0 ... 255,  typ. 100 ]"},
      {&Ed_LightSensorValueLow, "Ed_LightSensorValueLow", "ambient light sensor value, LOW (->night)",
       "[ 0 ... 255,  typ. 10 ]"},
      {&Ed_LightOffTime, "Ed_LightOffTime", "LCD 'off time' (time until power-saving mode)",
       "[ 0 ... 65535 seconds; 0=none)"},
  };
  int r = 0;
  for (const Row& row : rows) {
    *row.edit = Named<QLineEdit>(row.name, lcd);
    form->addWidget(new QLabel(row.label, lcd), r, 0);
    form->addWidget(*row.edit, r, 1);
    // r is advanced only in the last of the three calls, so all of them use the same row. After
    // the six entries it is 6, the row of the check box below.
    form->addWidget(new QLabel(row.range, lcd), r++, 2);
  }
  Chk_IncludeForDownload = Named<QCheckBox>(
      "Chk_IncludeForDownload", "include these settings when downloading the configuration into the target system", lcd);
  form->addWidget(Chk_IncludeForDownload, r, 0, 1, 3);
  tabs->addTab(lcd, "LCD, Dimming");
  tabs->addTab(new QLabel(".. configuration of audio / sound not implemented here yet ..", this), "Sound");
  tabs->addTab(new QLabel(".. configuration of system wakeup / shutdown not implemented here yet ..", this),
               "Wakeup / Shutdown");
  Btn_Ok = DialogButton(this, "Btn_Ok", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "Help");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);
  AddButtonRow(layout, Btn_Ok, Btn_Cancel, Btn_Help);
  // OK merely closes this dialog; EditOptionalSetup stores the fields afterwards.
  OkCancelHelp(this, Btn_Ok, Btn_Cancel, Btn_Help, 590);
}

void TDisplaySetupForm::FormShow() {
  const LcdLightSettings& l = lcd_settings;
  Ed_BrightnessByDay->setText(QString::number(l.lcd_bl_day));
  Ed_BrightnessByNight->setText(QString::number(l.lcd_bl_night));
  Ed_LowPowerBrightness->setText(QString::number(l.lcd_bl_low_power));
  Ed_LightSensorValueHigh->setText(QString::number(l.light_sensor_high));
  Ed_LightSensorValueLow->setText(QString::number(l.light_sensor_low));
  Ed_LightOffTime->setText(QString::number(l.lcd_light_off_time));
  // Bit 8 of options1 stands for including these settings in the download; Accept writes the same
  // bit.
  Chk_IncludeForDownload->setChecked(general_settings.options1 & 8);
}

void TDisplaySetupForm::Accept() {
  LcdLightSettings& l = lcd_settings;
  // Sets or clears that one bit and leaves the other options as they are.
  if (Chk_IncludeForDownload->isChecked()) general_settings.options1 |= 8;
  else general_settings.options1 &= uint16_t(~8u);
  // The present value goes in as the fallback: an empty field keeps it, while "300" stores 255 and
  // "-5" stores 0.
  l.lcd_bl_day = SetupDlg_ReadByte(Latin(Ed_BrightnessByDay->text()).c_str(), l.lcd_bl_day);
  l.lcd_bl_night = SetupDlg_ReadByte(Latin(Ed_BrightnessByNight->text()).c_str(), l.lcd_bl_night);
  l.lcd_bl_low_power = SetupDlg_ReadByte(Latin(Ed_LowPowerBrightness->text()).c_str(), l.lcd_bl_low_power);
  l.light_sensor_high = SetupDlg_ReadByte(Latin(Ed_LightSensorValueHigh->text()).c_str(), l.light_sensor_high);
  l.light_sensor_low = SetupDlg_ReadByte(Latin(Ed_LightSensorValueLow->text()).c_str(), l.light_sensor_low);
  // The off time has no such fallback: an empty field stores 0, which the form's range text calls
  // none.
  l.lcd_light_off_time = SetupDlg_ReadOffTime(Latin(Ed_LightOffTime->text()).c_str());
}

// The order is load, show, store. The fields can still be read after the dialog has closed,
// because closing does not delete the shared window. The dialog's result is returned, 1 meaning
// that the values were stored.
int EditOptionalSetup() {
  TDisplaySetupForm* f = DisplaySetupForm();
  f->FormShow();
  int r = ShowModal(f);
  if (r == 1) f->Accept();
  return r;
}

// ---- page colours ----

TPageColourForm::TPageColourForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TPageColourForm");
  setWindowTitle("Default Colours for New Display Pages");
  // The position in these lists is the colour's index everywhere: in Edits, in UpDowns and in
  // HarmonizedColours. Reordering one list alone would store a colour under another one's place.
  static const char* const kEdits[7] = {"Ed_PageTextColor",        "Ed_PageBackgndColor",  "Ed_PageTextColorAtNight",
                                        "Ed_PageBackgndColorAtNight", "Ed_ButtonTextColour", "Ed_ButtonBackgndColour",
                                        "Ed_ButtonBackgndColour2"};
  static const char* const kUpDowns[7] = {"Ud_PageTextColor",        "Ud_PageBackgndColor",  "Ud_PageTextColorAtNight",
                                          "Ud_PageBackgndColorAtNight", "Ud_ButtonTextColour", "Ud_ButtonBackgndColour",
                                          "Ud_ButtonBackgndColour2"};
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Day", this), 0, 1);
  grid->addWidget(new QLabel("Night", this), 0, 3);
  for (int i = 0; i < 7; ++i) {
    Edits[i] = Named<QLineEdit>(kEdits[i], this);
    UpDowns[i] = Named<QSpinBox>(kUpDowns[i], this);
    UpDowns[i]->setRange(-2, 15);
    // Needed for the double click, which QLineEdit does not offer as a signal; eventFilter below
    // picks it up.
    Edits[i]->installEventFilter(this);
    // A step of the spin box writes its number into the edit, and the changed text in turn
    // repaints the fields. The edit is what Accept reads, so the spin box is only a way to fill
    // it.
    connect(UpDowns[i], qOverload<int>(&QSpinBox::valueChanged), this,
            [this, i](int v) { Edits[i]->setText(QString::number(v)); });
    connect(Edits[i], &QLineEdit::textChanged, this, [this] { PaintAll(); });
  }
  // Puts an edit at the given column and its spin box to the right of it. Indices 0 and 1 go to
  // the day columns, 2 and 3 to the night columns, so the places on the grid do not follow index
  // order.
  auto place = [&](int i, int row, int col) {
    grid->addWidget(Edits[i], row, col);
    grid->addWidget(UpDowns[i], row, col + 1);
  };
  grid->addWidget(new QLabel("Default text color", this), 1, 0);
  place(0, 1, 1);
  place(2, 1, 3);
  grid->addWidget(new QLabel("Default background color", this), 2, 0);
  place(1, 2, 1);
  place(3, 2, 3);
  grid->addWidget(new QLabel("Button foreground color (frame, text)", this), 3, 0);
  place(4, 3, 1);
  grid->addWidget(new QLabel("Button background color", this), 4, 0);
  place(5, 4, 1);
  grid->addWidget(new QLabel("2nd background color (gradient fill)", this), 5, 0);
  place(6, 5, 1);
  Btn_Ok = DialogButton(this, "Btn_Ok", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "Help");
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(new QLabel("Double-click any edit field to open the colour selector dialog for that item .", this));
  layout->addWidget(new QLabel("Octal colour notation: #RGB, where R, G, B = single digits, range 0 ... 7 .", this));
  AddButtonRow(layout, Btn_Ok, Btn_Cancel, Btn_Help);
  OkCancelHelp(this, Btn_Ok, Btn_Cancel, Btn_Help, 191);
}

void TPageColourForm::FormShow() {
  for (int i = 0; i < 7; ++i) {
    // Without the blockers, setting the spin box would overwrite the edit with a bare number in
    // place of the text from ColourToText, and each setText would repaint all fields. PaintAll
    // runs once after the loop instead.
    QSignalBlocker block(UpDowns[i]), blockEdit(Edits[i]);
    uint32_t c = uint32_t(HarmonizedColours[i]);
    // -1 is the position for colours without a number in 0..15. It is set first so that a reused
    // window does not keep an old index.
    UpDowns[i]->setValue(-1);
    Edits[i]->setText(Utf8(ColourToText(c)));
    // The comparison is unsigned, so a negative stored colour becomes a very large number and
    // stays at -1 too.
    if (c <= 15) UpDowns[i]->setValue(int(c));
  }
  PaintAll();
}

void TPageColourForm::PaintAll() {
  for (QLineEdit* e : Edits) PaintColourEdit(e);
}

void TPageColourForm::EditDblClick(int i) {
  uint32_t c = TextToColour(Latin(Edits[i]->text()).c_str(), nullptr, 255);
  // Bit 0x10000 marks an RGB code. A value without it is a palette index and must be converted
  // before its low byte is given to the picker.
  if (!(c & 0x10000)) c = PaletteIndexToRgbCode(c);
  int32_t index = int32_t(c & 0xFF);
  if (ColourPickerSelect("Select an XUT-compatible colour", &index) != 1) return;
  // The picker returns the bare code, so the mark is added again before the text is made: 0x3F
  // becomes 0x1003F. Without it the value would read as a palette index.
  Edits[i]->setText(Utf8(ColourToText(uint32_t(index) | 0x10000)));
  // Choosing the same colour again leaves the text unchanged and sends no signal, so the repaint
  // is requested here as well.
  PaintAll();
}

// Stores the seven texts by index, each converted with the present colour as third argument. The
// text is first cut to the local buffer's 41 bytes.
void TPageColourForm::Accept() {
  for (int i = 0; i < 7; ++i) {
    char text[41];
    StrCopyBounded(text, Latin(Edits[i]->text()).c_str(), sizeof text);
    HarmonizedColours[i] = int32_t(TextToColour(text, nullptr, uint32_t(HarmonizedColours[i])));
  }
}

bool TPageColourForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick)
    for (int i = 0; i < 7; ++i)
      if (watched == Edits[i]) {
        EditDblClick(i);
        // Consumes the double click, so the edit does not also select a word; other events go on
        // to QDialog.
        return true;
      }
  return QDialog::eventFilter(watched, event);
}

// Loads, shows and stores in the same order as EditOptionalSetup, and returns the dialog's result.
int EditPageColours() {
  TPageColourForm* f = PageColourForm();
  f->FormShow();
  int r = ShowModal(f);
  if (r == 1) f->Accept();
  return r;
}

TTargetSelectForm* TargetSelectForm() { return SharedWindow(g_target); }
TNewIconDlg* NewIconDlg() { return SharedWindow(g_newIcon); }
TUserCANform* UserCANform() { return SharedWindow(g_can); }
TDisplaySetupForm* DisplaySetupForm() { return SharedWindow(g_setup); }
TPageColourForm* PageColourForm() { return SharedWindow(g_colours); }
// Names the same pointers as the accessors above; a dialog added there needs a line here too, or
// it is left out of this cleanup.
void DestroySetupDialogs() {
  DestroySharedWindow(g_target);
  DestroySharedWindow(g_newIcon);
  DestroySharedWindow(g_can);
  DestroySharedWindow(g_setup);
  DestroySharedWindow(g_colours);
}
