#include "windows/can_intf_form1.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <string>

#include "can/ucan.h"
#include "devices/audio.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "toolbase/qt_dialogs.h"
#include "runtime/appl_reset.h"
#include "toolbase/help.h"
#include "base/msg_log.h"
#include "base/tool_link.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "devices/device_setup.h"

namespace {

const char* const kPageNames[CANINTF_RADIO_ITEMS] = {"TS_NoInterface",  "TS_CANvUDP",    "TS_Esd_NTCAN",
                                                     "TS_PeakCanLight", "TS_PeakCanUSB", "TS_PeakCanApi",
                                                     "TS_KvaserCanLib", "TS_Vector"};
const char* const kNotes[CANINTF_RADIO_ITEMS] = {
    "No CAN interface is used: the simulated terminal and the tool have no CAN bus.",
    "CAN-via-UDP needs no driver: frames travel in UDP packets to a CAN-via-UDP server "
    "(a gateway or another instance of this tool acting as server).",
    "Install the NTCAN driver of the adapter's maker; its library is loaded when this interface is selected.",
    "Install the PCAN-Light driver for the parallel-port dongle; its library is loaded when selected.",
    "Install the PCAN-Light driver for the USB adapter; its library is loaded when selected.",
    "Install the PCAN API2 driver and define the CAN nets with its configuration tool.",
    "Install the CANLIB driver of the adapter's maker; the first channel is used.",
    "Install the XL driver library and assign the application's channel in the hardware configuration tool.",
};
constexpr const char* kCaption = "CAN Interface Selection";

QLineEdit* Edit(const char* name, QWidget* parent, const char* hint = nullptr) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  if (hint) e->setToolTip(hint);
  return e;
}

QCheckBox* Check(const char* name, const char* caption, QWidget* parent) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(name);
  return c;
}

QByteArray Text(const QLineEdit* e) { return e->text().toUtf8(); }

template <size_t N>
void Take(char (&field)[N], const QByteArray& text) {
  StrCopyBounded(field, text.constData(), int(N));
}

}  // namespace

TCanIntfForm1::TCanIntfForm1(CanInterfaceSettings* settings, QWidget* parent) : QDialog(parent), settings_(settings) {
  setObjectName("TCanIntfForm1");
  setWindowTitle(kCaption);

  Rg_InterfaceType = new QGroupBox("Interface", this);
  Rg_InterfaceType->setObjectName("Rg_InterfaceType");
  Rg_Buttons = new QButtonGroup(this);
  auto* radioLayout = new QVBoxLayout(Rg_InterfaceType);
  for (int i = 0; i < CANINTF_RADIO_ITEMS; ++i) {
    auto* b = new QRadioButton(Rg_InterfaceType);
    radioLayout->addWidget(b);
    Rg_Buttons->addButton(b, i);
  }
  Chk_UseDebugging = Check("Chk_UseDebugging", "activate debugging", this);
  Chk_UseDebugging->setToolTip("sends messages to external debugger (like WinDbg)");
  Btn_Ok = new QPushButton("OK", this);
  Btn_Ok->setObjectName("Btn_Ok");
  Btn_Cancel = new QPushButton("Cancel", this);
  Btn_Cancel->setObjectName("Btn_Cancel");
  Btn_Help = new QPushButton("&Help", this);
  Btn_Help->setObjectName("Btn_Help");

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  QFormLayout* forms[CANINTF_RADIO_ITEMS];
  for (int i = 0; i < CANINTF_RADIO_ITEMS; ++i) {
    Pages[i] = new QWidget(PageControl1);
    Pages[i]->setObjectName(kPageNames[i]);
    auto* layout = new QVBoxLayout(Pages[i]);
    auto* note = new QPlainTextEdit(kNotes[i], Pages[i]);
    note->setReadOnly(true);
    note->setMaximumHeight(70);
    layout->addWidget(note);
    forms[i] = new QFormLayout();
    layout->addLayout(forms[i]);
    layout->addStretch(1);
    PageControl1->addTab(Pages[i], CanIntf_PageCaptions[i]);
  }

  QWidget* udp = Pages[1];
  Chk_CvUDP_Client = Check("Chk_CvUDP_Client", "CLIENT", udp);
  Chk_CvUDP_Server = Check("Chk_CvUDP_Server", "SERVER", udp);
  auto* modes = new QHBoxLayout();
  modes->addWidget(Chk_CvUDP_Client);
  modes->addWidget(Chk_CvUDP_Server);
  forms[1]->addRow(modes);
  Ed_VCAN_RemoteIP = Edit("Ed_VCAN_RemoteIP", udp, "numeric IP or hostname of the remote CAN-via-UDP server");
  Ed_CvUDP_RemoteServerPort = Edit("Ed_CvUDP_RemoteServerPort", udp);
  Ed_CvUDP_LocalServerPort = Edit("Ed_CvUDP_LocalServerPort", udp);
  CB_LocalIPs = new QComboBox(udp);
  CB_LocalIPs->setObjectName("CB_LocalIPs");
  CB_LocalIPs->setToolTip("select the local IP (a PC may have multiple interfaces to chose from)");
  forms[1]->addRow("Remote IP :", Ed_VCAN_RemoteIP);
  forms[1]->addRow("Remote server port :", Ed_CvUDP_RemoteServerPort);
  forms[1]->addRow("Local server port :", Ed_CvUDP_LocalServerPort);
  forms[1]->addRow("Local IP :", CB_LocalIPs);

  QWidget* ntcan = Pages[2];
  Ed_NTCAN_net_no = Edit("Ed_NTCAN_net_no", ntcan);
  Chk_StartPCC = Check("Chk_StartPCC", "Start PCC on init", ntcan);
  Chk_StopPCC = Check("Chk_StopPCC", "Stop PCC on exit", ntcan);
  forms[2]->addRow("Net number :", Ed_NTCAN_net_no);
  forms[2]->addRow(Chk_StartPCC);
  forms[2]->addRow(Chk_StopPCC);

  Ed_CanLightIO = Edit("Ed_CanLightIO", Pages[3]);
  Ed_CanLightIRQ = Edit("Ed_CanLightIRQ", Pages[3]);
  forms[3]->addRow("CAN-I/O-Address", Ed_CanLightIO);
  forms[3]->addRow("IRQ:", Ed_CanLightIRQ);

  Ed_PcanApiNetName = Edit("Ed_PcanApiNetName", Pages[5], "you may enter a LIST of names here, separated by comma");
  Ed_PcanApiNetName->setMaxLength(255);
  forms[5]->addRow("CAN net names :", Ed_PcanApiNetName);

  QWidget* vector = Pages[7];
  Ed_VectorChannelName =
      Edit("Ed_VectorChannelName", vector, "leave this field EMPTY to use only the 'access Mask' below");
  Ed_VectorAccessMask =
      Edit("Ed_VectorAccessMask", vector, "will be used if none of the existing channels matches the name above");
  Btn_VectorOpenControlPanel = new QPushButton("Open Vector Hardware Config tool", vector);
  Btn_VectorOpenControlPanel->setObjectName("Btn_VectorOpenControlPanel");
  forms[7]->addRow("Channel Name :", Ed_VectorChannelName);
  forms[7]->addRow("Access Mask :", Ed_VectorAccessMask);
  forms[7]->addRow(Btn_VectorOpenControlPanel);

  auto* left = new QVBoxLayout();
  left->addWidget(Rg_InterfaceType);
  left->addWidget(Chk_UseDebugging);
  left->addStretch(1);
  for (QPushButton* b : {Btn_Ok, Btn_Cancel, Btn_Help}) left->addWidget(b);
  auto* main = new QHBoxLayout(this);
  main->addLayout(left);
  main->addWidget(PageControl1, 1);

  connect(Rg_Buttons, &QButtonGroup::idClicked, this, [this](int id) { Rg_InterfaceTypeClick(id); });
  connect(Btn_Ok, &QPushButton::clicked, this, [this] { Btn_OkClick(); });
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(Btn_Help, &QPushButton::clicked, this, [this] { Btn_HelpClick(); });
  connect(Btn_VectorOpenControlPanel, &QPushButton::clicked, this, [this] { Btn_VectorOpenControlPanelClick(); });
}

int TCanIntfForm1::Execute() {
  FormShow();
  return ShowModal(this);
}

void TCanIntfForm1::FormShow() {
  ScopedCount<int32_t> filling(updateCount);
  for (int i = 0; i < CANINTF_RADIO_ITEMS; ++i) Rg_Buttons->button(i)->setText(CanIntf_RadioItems[i]);
  CanIntfControls c;
  CanIntf_ControlsFromSettings(settings_, &c);
  Rg_Buttons->button(c.radioIndex)->setChecked(true);
  PageControl1->setCurrentIndex(c.radioIndex);
  Chk_UseDebugging->setChecked(c.useDebugging);
  Ed_NTCAN_net_no->setText(c.ntcanNetNo);
  Chk_StartPCC->setChecked(c.startPcc);
  Chk_StopPCC->setChecked(c.stopPcc);
  Ed_CanLightIO->setText(c.canLightIo);
  Ed_CanLightIRQ->setText(c.canLightIrq);
  Ed_PcanApiNetName->setText(QString::fromUtf8(c.pcanNetNames));
  Ed_VectorAccessMask->setText(c.vectorAccessMask);
  Ed_VectorChannelName->setText(QString::fromUtf8(c.vectorChannelName));
  Chk_CvUDP_Client->setChecked(c.cvudpClient);
  Chk_CvUDP_Server->setChecked(c.cvudpServer);
  Ed_VCAN_RemoteIP->setText(QString::fromUtf8(c.remoteIp));
  Ed_CvUDP_RemoteServerPort->setText(c.remotePort);
  Ed_CvUDP_LocalServerPort->setText(c.localPort);
  CB_LocalIPs->clear();
  char addresses[16][16];
  int n = CanIntf_LocalAddresses(addresses, 16);
  for (int i = 0; i < n; ++i) CB_LocalIPs->addItem(addresses[i]);
  CB_LocalIPs->setCurrentIndex(CB_LocalIPs->findText(c.localIp));
}

void TCanIntfForm1::Rg_InterfaceTypeClick(int index) {
  if (updateCount > 0 || index < 0 || index >= CANINTF_RADIO_ITEMS) return;
  PageControl1->setCurrentIndex(index);
}

void TCanIntfForm1::Btn_OkClick() {
  if (updateCount > 0) return;
  CanIntfControls c{};
  c.radioIndex = Rg_Buttons->checkedId() < 0 ? 0 : Rg_Buttons->checkedId();
  c.useDebugging = Chk_UseDebugging->isChecked();
  Take(c.ntcanNetNo, Text(Ed_NTCAN_net_no));
  c.startPcc = Chk_StartPCC->isChecked();
  c.stopPcc = Chk_StopPCC->isChecked();
  Take(c.canLightIo, Text(Ed_CanLightIO));
  Take(c.canLightIrq, Text(Ed_CanLightIRQ));
  Take(c.pcanNetNames, Text(Ed_PcanApiNetName));
  Take(c.vectorChannelName, Text(Ed_VectorChannelName));
  Take(c.vectorAccessMask, Text(Ed_VectorAccessMask));
  c.cvudpClient = Chk_CvUDP_Client->isChecked();
  c.cvudpServer = Chk_CvUDP_Server->isChecked();
  Take(c.remoteIp, Text(Ed_VCAN_RemoteIP));
  Take(c.remotePort, Text(Ed_CvUDP_RemoteServerPort));
  Take(c.localPort, Text(Ed_CvUDP_LocalServerPort));
  if (CB_LocalIPs->currentIndex() >= 0) Take(c.localIp, CB_LocalIPs->currentText().toUtf8());
  CanIntf_SettingsFromControls(&c, settings_);
  done(mrOk);
}

void TCanIntfForm1::Btn_HelpClick() { Help_ShowTopic(320); }

void TCanIntfForm1::Btn_VectorOpenControlPanelClick() {
  const char* sorry = nullptr;
  if (!UCAN_Ready || UCAN_ConfiguredInterface() != UCAN_INTF_VECTOR)
    sorry = "Sorry, the VECTOR XL DRIVER LIBRARY must be loaded\r\nto open the Vector Hardware Config Tool from here.";
  else if (!UCAN_ShowDriverControlPanel(UCAN_INTF_VECTOR, 0))
    sorry = "Sorry, couldn't open the CAN hardware configuration tool.";
  if (!sorry) return;
  std::string text = std::string(sorry) + "\r\nMaybe you can find it in the system control - good luck !";
  ShowMessageBox(text.c_str(), kCaption, MB_OK, 0);
}

int CanIntf_SelectAndConfigure(QWidget* parent) {
  if (UiUpdateCounter > 0) return mrNone;
  APPL_SetRunMode(0);
  AUDIO_W32_StopThreads();
  int result;
  {
    TCanIntfForm1 form(&CanIntf_Settings, parent);
    result = form.Execute();
  }
  if (result != mrOk) return result;
  const bool wasOpen = UCAN_IsChannelOpen(0) != 0;
  int kbit = 0, fd = 0;
  if (wasOpen) {
    UCAN_GetBaudrate(0, &kbit, &fd);
    if (kbit <= 0) kbit = ToolSet.CanBaudrate;
    if (fd <= 0) fd = 0;
  }
  ReopenCanInterface();
  if (UCAN_StatusText[0]) {
    LogPrintf(MSG_LEVEL_WARNING, "%s", UCAN_StatusText);
    UCAN_DebugPrint("%s\n", UCAN_StatusText);
    UCAN_StatusText[0] = 0;
  } else {
    UCAN_DebugPrint("Survived XUT_Tool_UpdateCanSettings(), hooray !\n");
  }
  if (wasOpen && kbit > 0 && !UCAN_InitCtrl(0, kbit, fd))
    LogPrintf(MSG_LEVEL_WARNING, "%s", UCAN_StatusText[0] ? UCAN_StatusText : "Couldn't set the baudrate for new CAN-interface !");
  ShowMessageBox(TranslateText(0, "Changes will be effective after restart !"), ProductTitle,
                 MB_OK | MB_ICONINFORMATION, 0);
  return result;
}

void CanIntf_InstallSelectHook() {
  CanIntf_SelectHook = [] { return CanIntf_SelectAndConfigure(MainWindowForBoxes()) == mrOk ? 1 : 0; };
}
