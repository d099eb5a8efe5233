// The Transfer menu: sends, read, remote connect, connection parameters,
// discovery, openABK and the file-transfer utility; the COM-port combo.
#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>

#include <cstdio>
#include <cstring>

#include "base/common_text.h"
#include "base/tool_link.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "can/cvudp.h"
#include "platform/message_box.h"
#include "toolbase/list_box_f.h"
#include "shell/main_form.h"
#include "toolbase/string_edit_form.h"
#include "shell/transfer_commands.h"
#include "transfer/transfer_media.h"
#include "windows/dhcp_server_form.h"
#include "windows/lcd_emu_form.h"
#include "windows/open_abk_form.h"

namespace {

// The dialogs the connection parameters and the openABK read ask with.
class TransferAsker : public TransferAskPort {
 public:
  // Returns 1 and replaces the text only when the dialog ends with OK; otherwise the caller's
  // string is untouched. Text longer than the buffer is cut before it is shown.
  int EditText(const char* prompt1, const char* prompt2, int32_t helpContext, int32_t maxLength, const char* defaultText,
               std::string* text) override {
    char buffer[256];
    StrCopyBounded(buffer, text->c_str(), sizeof buffer);
    // One byte is kept for the terminating zero, so a requested length of 300 becomes 255.
    if (maxLength >= int32_t(sizeof buffer)) maxLength = int32_t(sizeof buffer) - 1;
    if (EditStringDialog("Panelwright", prompt1, prompt2, helpContext, maxLength, buffer, 0, defaultText) != mrOk)
      return 0;
    *text = buffer;
    return 1;
  }
  // Only the dialog's return value reaches the caller; what it stores in result is not passed on.
  int32_t EditNumber(const char* prompt1, const char* prompt2, int32_t helpContext, int32_t initial) override {
    int result = 0;
    return EditNumberDialog("Panelwright", prompt1, prompt2, helpContext, &result, 0, initial);
  }
  // Returns the row chosen, or -1 when the dialog was cancelled or the selected text is empty, so
  // callers have to test for -1 before using it as an index.
  int ChooseItem(const char* prompt1, const char* prompt2, int32_t helpContext, const std::vector<std::string>& items,
                 int selected) override {
    TListBoxF* box = ListBoxF();
    // The box is obtained from ListBoxF(), not created here, so entries left from an earlier
    // question have to go first. The preselected row can be set only after the items are in.
    box->ListBox1->clear();
    for (const std::string& item : items) box->ListBox1->addItem(QString::fromUtf8(item.c_str()));
    box->ListBox1->setCurrentRow(selected);
    if (box->ExecuteModal(prompt1, prompt2, nullptr, helpContext, nullptr) != mrOk) return -1;
    return box->GetSelectedText().isEmpty() ? -1 : box->ListBox1->currentRow();
  }
  void ShowMessage(const char* text, const char* caption, int32_t helpContext) override {
    ShowMessageBox(text, caption, MB_OK, helpContext);
  }
  void ShowOpenAbkWindow() override { ShowOpenAbkForm(1); }
};

// Asks through a short-lived asker. A result of zero stops the discovery action from opening its
// window.
int SelectLocalIp() {
  TransferAsker ask;
  return TransferCmd_SelectLocalIp(ask);
}

}  // namespace

// Each entry carries its port number as item data, so the port can be read without parsing the
// text. Clearing and refilling can fire currentIndexChanged on a combo that is already connected.
// Without a combo nothing happens.
void FillComPortCombo(QComboBox* combo, int wanted) {
  if (!combo) return;
  ComPortItems items = ComPortComboItems(wanted);
  combo->clear();
  for (size_t i = 0; i < items.texts.size(); ++i)
    combo->addItem(QString::fromUtf8(items.texts[i].c_str()), items.numbers[i]);
  combo->setCurrentIndex(items.selected);
}

// The Options menu must exist already, because its menu action marks the place in front of which
// Transfer is inserted.
void TMainForm::BuildTransferMenu() {
  // Creates, names and connects an entry in one go. The object name matters beyond display:
  // Transfer1Click finds some of the entries by it.
  auto action = [this](QMenu* menu, const char* name, const char* caption, auto handler) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  Transfer1 = new QMenu("&Transfer", this);
  Transfer1->setObjectName("Transfer1");
  menuBar()->insertMenu(findChild<QMenu*>("MI_Options")->menuAction(), Transfer1);
  // Captions, check marks and enabled states are refreshed every time the menu opens, so the
  // handlers below only change settings and need not touch the entries.
  connect(Transfer1, &QMenu::aboutToShow, this, [this] { Transfer1Click(); });
  MI_ConnectRemoteDevice = action(Transfer1, "MI_ConnectRemoteDevice", "&Connect remote device (for remote control)",
                                  [this] { MI_ConnectRemoteDeviceClick(); });
  MI_Disconnect = action(Transfer1, "MI_Disconnect", "&Disconnect", [this] { LeaveRemoteTerminalMode(); });
  MI_ConnectionParameters = Transfer1->addMenu("Connection &Parameters (CAN, RS-232, TCP/IP)");
  MI_ConnectionParameters->setObjectName("MI_ConnectionParameters");
  QMenu* medium = MI_ConnectionParameters->addMenu("&Medium");
  medium->setObjectName("MI_ConnMedium");
  auto mediumItem = [&](const char* name, const char* caption, int32_t value) {
    // The value is copied into the handler, since the enclosing helper's parameters are gone when
    // the entry is clicked. The three media form no exclusive group: a click toggles just its own
    // mark, and Transfer1Click sets all three again at the next opening.
    QAction* a = action(medium, name, caption, [value] { ToolSet.TransferMedium = value; });
    a->setCheckable(true);
    return a;
  };
  MI_ConnMediumCAN = mediumItem("MI_ConnMediumCAN", "&CAN", TRANSFER_MEDIUM_CAN);
  MI_ConnMediumSerialPort = mediumItem("MI_ConnMediumSerialPort", "&Serial port (RS-232 or USB/VCP)", TRANSFER_MEDIUM_3964R);
  MI_ConnMedium_UDP_IP = mediumItem("MI_ConnMedium_UDP_IP", "&UDP/IP (Ethernet)", TRANSFER_MEDIUM_UDP);
  Menu_SelectComPort = action(medium, "Menu_SelectComPort", "Select serial &interface", [this] { Menu_SelectComPortClick(); });
  MI_Conn_LocalIP = action(MI_ConnectionParameters, "MI_Conn_LocalIP", "&Local IP", [] { SelectLocalIp(); });
  MI_Conn_RemoteIP = action(MI_ConnectionParameters, "MI_Conn_RemoteIP", "Remote &IP", [] {
    TransferAsker ask;
    TransferCmd_EditRemoteIp(ask);
  });
  MI_Conn_RemoteSerialNumber = action(MI_ConnectionParameters, "MI_Conn_RemoteSerialNumber", "Remote serial number",
                                      [] {
                                        TransferAsker ask;
                                        TransferCmd_EditRemoteSerialNumber(ask);
                                      });
  action(Transfer1, "MI_DiscoverEthernetDevices", "Discover Korvo- and OpenABK devices on the &Ethernet LAN", [this] {
    // The discovery window opens only after a local address has been settled, as SelectLocalIp
    // returns zero otherwise.
    if (SelectLocalIp()) ShowDhcpServerForm();
  });
  MI_openABK = Transfer1->addMenu("openABK ('offenes Anzeige- und Bedienkonzept')");
  MI_openABK->setObjectName("MI_openABK");
  action(MI_openABK, "MI_ABK_ReadVariableDefsFromServer",
         "Read and assign definitions of 'Variables' and 'Mailboxes' from remote openABK server",
         [] {
           TransferAsker ask;
           TransferCmd_ReadAbkDefinitionsFromServer(ask);
         });
  action(MI_openABK, "MI_openABK_Options", "openABK options in the loaded application", [] { ShowOpenAbkForm(4); });
  // Flips bit 1 alone and keeps the other options: 5 becomes 7, and 7 becomes 5 again.
  // Transfer1Click reads the same bit for the check mark.
  MI_openABK_EnableBuiltInServer = action(MI_openABK, "MI_openABK_EnableBuiltInServer", "enable built-in openABK server",
                                          [] { ToolSet.openABKServerOptions ^= 2; });
  MI_openABK_EnableBuiltInClient = action(MI_openABK, "MI_openABK_EnableBuiltInClient", "enable built-in openABK client",
                                          [] { ToolSet.openABKClientOptions ^= 2; });
  MI_openABK_EnableBuiltInServer->setCheckable(true);
  MI_openABK_EnableBuiltInClient->setCheckable(true);
  Transfer1->addSeparator();
  // The argument is the flash choice handed through to the transfer command: 1 here, 0 for the
  // entry below.
  Menu_SendToTerminal = action(Transfer1, "Menu_SendToTerminal", "&Send application to terminal",
                               [this] { SendProgramToTerminal(1); });
  Menu_SendToTerminal_NoFlash = action(Transfer1, "Menu_SendToTerminal_NoFlash",
                                       "Send application to terminal without &Flashing", [this] { SendProgramToTerminal(0); });
  Menu_ReadFromTerminal = action(Transfer1, "Menu_ReadFromTerminal", "&Read application from terminal",
                                 [this] { Menu_ReadFromTerminalClick(); });
  // No member keeps this action, so its object name is the only way Transfer1Click can enable or
  // disable it. Renaming it here means renaming it there.
  action(Transfer1, "Menu_UpdateFonts", "Update user-defined F&onts", [this] { Menu_UpdateFontsClick(); })
      ->setProperty("helpContext", 1590);
  // QMenu by default shows neighbouring separators as one, so the three appear as a single line
  // until entries are inserted between them.
  Transfer1->addSeparator();
  Transfer1->addSeparator();
  Transfer1->addSeparator();
  MI_FileTransferUtility = action(Transfer1, "MI_FileTransferUtility", "File &Transfer Utility", [this] {
    // A null first argument means that no files are preselected.
    StartFileTransferUtility(nullptr, ToolDirs.AudioFiles, 0, "*.*");
  });
  action(Transfer1, "MI_SendAudioFilesWithFileTransferUtility", "Send &audio files with the File Transfer Utility",
         [this] { StartFileTransferUtility(nullptr, ToolDirs.AudioFiles, 0, "audio_flash/*.*"); });
  action(Transfer1, "MI_SendFontsViaFTU", "Send user defined &fonts with the File Transfer Utility", [this] {
    // Both strings are locals, so the pointers passed on hold only until the handler returns.
    std::string fonts = UserFontFileList();
    std::string folder = std::string(ToolDirs.Fonts) + "/*.fnt";
    StartFileTransferUtility(fonts.data(), folder.c_str(), 0, "font_flash/*.*");
  });
  action(Transfer1, "MI_SendBootScreenViaFTU", "Send 'boot screen' with the File Transfer Utility", [this] {
    // The written zero and the literal's own put two zero bytes behind the name, which makes it a
    // zero-separated list with one entry.
    static const char kBootScreen[] = "BOOTSCRN.BMP\0";
    std::string file = std::string(ToolDirs.Fonts) + "/BOOTSCRN.BMP";
    StartFileTransferUtility(kBootScreen, file.c_str(), 0, "font_flash/*.*");
  });
}

void TMainForm::Transfer1Click() {
  // Pending edits of the directory table are applied before the view is computed, so the menu
  // reflects the settings as they now stand.
  if (DirectoryTableEdited) ApplyDirectoryTable();
  // What each entry says and whether it is available is decided in TransferMenu_View; the lines
  // below only copy the result into the widgets.
  TransferMenuView v = TransferMenu_View();
  MI_ConnectionParameters->setTitle(QString::fromUtf8(v.connectionCaption.c_str()));
  MI_ConnMediumCAN->setText(QString::fromUtf8(v.canCaption.c_str()));
  MI_ConnMediumCAN->setChecked(v.canChecked);
  MI_ConnMediumSerialPort->setChecked(v.serialChecked);
  MI_ConnMedium_UDP_IP->setChecked(v.udpChecked);
  MI_Conn_LocalIP->setText(QString::fromUtf8(v.localIpCaption.c_str()));
  MI_Conn_RemoteIP->setText(QString::fromUtf8(v.remoteIpCaption.c_str()));
  MI_Conn_RemoteSerialNumber->setText(QString::fromUtf8(v.serialNumberCaption.c_str()));
  Menu_ReadFromTerminal->setEnabled(v.readEnabled);
  Menu_SendToTerminal->setEnabled(v.sendEnabled);
  Menu_SendToTerminal_NoFlash->setEnabled(v.sendEnabled);
  // Items other commands add to this menu.
  for (const char* name : {"Menu_UpdateFonts", "ScreenSnapshotviaCAN1"})
    if (auto* item = Transfer1->findChild<QAction*>(name)) item->setEnabled(v.readEnabled);
  // The firmware entry follows its own flag rather than the one for reading. Entries found by name
  // may be absent, and are then skipped.
  if (auto* item = Transfer1->findChild<QAction*>("MI_UpdateFirmware")) item->setEnabled(v.firmwareEnabled);
  Menu_SelectComPort->setEnabled(true);
  MI_openABK->setEnabled(true);
  // The mask yields 2 or 0, which converts to a checked or unchecked mark.
  MI_openABK_EnableBuiltInServer->setChecked(ToolSet.openABKServerOptions & 2);
  MI_openABK_EnableBuiltInClient->setChecked(ToolSet.openABKClientOptions & 2);
}

// The form itself fills the first two parameters, and the command's result is handed back
// unchanged; the three wrappers below work the same way.
int TMainForm::SendProgramToTerminal(int withFlash) { return TransferCmd_SendProgram(*this, *this, withFlash); }
int TMainForm::Menu_UpdateFontsClick() { return TransferCmd_SendFonts(*this, *this); }
int TMainForm::Menu_ReadFromTerminalClick() { return TransferCmd_ReadProgram(*this, *this); }
int TMainForm::MI_ConnectRemoteDeviceClick() { return TransferCmd_ConnectRemote(*this, *this); }

void TMainForm::CloseSimulatorWindow() {
  // The pointer is null while there is no simulator window, and closing is then simply skipped.
  if (LcdEmuForm) LcdEmuForm->close();
}
void TMainForm::ShowErrorsTab() { ShowTab(MainTab::Errors); }

void TMainForm::Menu_SelectComPortClick() {
  // The tab has to come to the front first, since focus and the drop-down list need a visible
  // combo. The combo is looked up by object name, and if it is not found only the tab changes.
  ShowTab(MainTab::GeneralSettings);
  if (auto* combo = findChild<QComboBox*>("Cb_SerialInterface")) {
    combo->setFocus();
    combo->showPopup();
  }
}

// Passes the form along as the first argument. preselected may be null, as the general and the
// audio entries of the menu show.
void TMainForm::StartFileTransferUtility(const char* preselected, const char* localFolder, int32_t option,
                                         const char* remoteMask) {
  TransferCmd_StartFileTransferUtility(*this, preselected, localFolder, option, remoteMask);
}
