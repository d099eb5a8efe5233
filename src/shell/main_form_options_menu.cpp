// The main window's Options and Tools menus, access levels, the disclaimer
// commands, the file password and description items, file-type registration,
// the update check and browser items, the firmware update and the first-run
// note at activation.
#include <QAction>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/common_text.h"
#include "base/dialog_values.h"
#include "base/msg_log.h"
#include "base/tool_link.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "display/disp_colors.h"
#include "model/appl_data.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "project/file_password.h"
#include "project/tool_module.h"
#include "shell/access_levels.h"
#include "shell/disclaim_form.h"
#include "shell/file_types.h"
#include "shell/firmware_update.h"
#include "toolbase/help.h"
#include "windows/can_replay_form.h"
#include "shell/main_form.h"
#include "shell/options_commands.h"
#include "shell/password_dialog.h"
#include "toolbase/string_edit_form.h"
#include "shell/tool_settings_file.h"
#include "toolbase/qt_dialogs.h"

namespace {

// Selects between the German and English texts written directly into this code, beside those that
// go through TranslateText.
bool German() { return Language == LANGUAGE_GERMAN; }

// The access prompt: the shared text input, the entry not shown.
int PromptAccessPassword(const char* caption, const char* label1, const char* label2, char* out, int size) {
  // The limit keeps the last byte of the buffer for the terminator: a buffer of 41 bytes takes 40
  // characters. The dialog's result goes back to the caller unchanged.
  return EditStringDialog(caption, label1, label2, 1800, size - 1, out, EDIT_SECRET, "");
}

// Lets the firmware update reach the main window through the FirmwareUpdatePort interface, so it
// needs no knowledge of the form. The form is borrowed, not owned, and must outlive this object.
class MainFormFirmwarePort : public FirmwareUpdatePort {
 public:
  explicit MainFormFirmwarePort(TMainForm* form) : form_(form) {}
  int ChooseFirmwareFile(const FileDialogRequest& request, std::string* chosen) override {
    return form_->ChooseOpenFile(request, chosen);
  }
  void ShowFirmwareStatus(const char* text) override {
    form_->ShowStatusMessage(text);
    // repaint() draws at once instead of waiting for the event loop, so the status shows even
    // while the update keeps the GUI thread busy.
    form_->ED_StatusMessage->repaint();
  }

 private:
  TMainForm* form_;
};

}  // namespace

// Runs after the basic menus exist: MI_Options, File1, MI_Exit and Transfer1 are used without a
// check, while Tools and MI_Help are looked up and skipped when absent. The captions set here are
// first values; Options1Click rewrites the changing ones when the Options menu opens.
void TMainForm::BuildOptionsMenus() {
  // Installed before the access item exists, so a password request started from the menu finds its
  // prompt.
  AccessLevels_SetPromptHook(PromptAccessPassword);
  // Adds an item that calls a member function of this form. The handler pointer is copied into the
  // connection, which therefore stays valid after this helper is gone.
  auto action = [this](QMenu* menu, const char* name, const char* caption, void (TMainForm::*handler)()) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  // The counterpart for plain functions, which need no form object.
  auto command = [this](QMenu* menu, const char* name, const char* caption, void (*run)()) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, run);
    return a;
  };

  // Options: the access item first, the command port items last.
  QMenu* options = menuBar()->findChild<QMenu*>("MI_Options");
  connect(options, &QMenu::aboutToShow, this, [this] { Options1Click(); });
  // The menu is given as parent because insertAction does not take ownership; the action is
  // deleted together with the menu.
  Menu_AccessAuthorisation = new QAction("&Access Authorisation (0)", options);
  Menu_AccessAuthorisation->setObjectName("Menu_AccessAuthorisation");
  connect(Menu_AccessAuthorisation, &QAction::triggered, this, [this] { Menu_AccessAuthorisationClick(); });
  // Placing it before the first existing action puts it on top. In an empty menu the null position
  // makes Qt append it, which has the same effect.
  options->insertAction(options->actions().isEmpty() ? nullptr : options->actions().first(), Menu_AccessAuthorisation);
  MI_OptionsDayNight = action(options, "MI_OptionsDayNight", "Toggle Day->Night (currently DAY)",
                              &TMainForm::MI_ToggleDayNightClick);
  QMenu* commandPort = options->addMenu("Simulate terminal to test transfer");
  commandPort->setObjectName("MI_SimulateTerminalForTransfer");
  MI_EnableCanCommandPort = commandPort->addAction("Enable CAN command port");
  MI_EnableCanCommandPort->setObjectName("MI_EnableCanCommandPort");
  MI_EnableCanCommandPort->setCheckable(true);
  MI_CanCommandPortRx = commandPort->addAction("CAN-ID RX (command port)");
  MI_CanCommandPortRx->setObjectName("MI_CanCommandPortRx");
  MI_CanCommandPortTx = commandPort->addAction("CAN-ID TX (command port)");
  MI_CanCommandPortTx->setObjectName("MI_CanCommandPortTx");

  // Tools: the player (built), the logger utility (not available), the disclaimer switch.
  if (QMenu* tools = findChild<QMenu*>("Tools")) {
    connect(tools, &QMenu::aboutToShow, this, [this] { Menu_ToolsClick(); });
    tools->addSeparator();
    MI_ToolsPlayCANLogfile =
        command(tools, "MI_ToolsPlayCANLogfile", "Pl&ay CAN logfile (to the simulator)", CanReplay_PlayLogfileFromMenu);
    MI_CanLoggerConfig = tools->addAction("CAN &Logger Configuration Utility");
    MI_CanLoggerConfig->setObjectName("MI_CanLoggerConfig");
    MI_CanLoggerConfig->setEnabled(false);
    tools->addSeparator();
    RemoveDisclaimer =
        action(tools, "RemoveDisclaimer", "Remove \"disclaimer\" on &startup", &TMainForm::RemoveDisclaimerClick);
  }

  // File: description, password protection, registration, before the exit item.
  auto fileItem = [this](QMenu* menu, const char* name, const char* caption, void (TMainForm::*handler)()) {
    // Each item goes directly above MI_Exit, so items appear in the order of the calls:
    // description, password protection, registration, exit.
    QAction* a = new QAction(caption, menu);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    menu->insertAction(MI_Exit, a);
    return a;
  };
  fileItem(File1, "MI_FileDescription", "File &Description : ", &TMainForm::MI_FileDescriptionClick);
  MI_ProtectViaPwd = new QMenu("Passw&ord protection", File1);
  // The object name goes to the submenu's own action, not to the menu, so a search by this name
  // has to look for a QAction.
  MI_ProtectViaPwd->menuAction()->setObjectName("MI_ProtectViaPwd");
  File1->insertMenu(MI_Exit, MI_ProtectViaPwd);
  action(MI_ProtectViaPwd, "MI_TogglePwd", "Enable password", &TMainForm::MI_TogglePwdClick);
  command(MI_ProtectViaPwd, "MI_ForgetMemPwd", "Clear saved passwords on this PC", OptionsCmd_ForgetRememberedPasswords);
  fileItem(File1, "MI_RegisterFilesAndExtensions", "Register files and &extensions",
           &TMainForm::MI_RegisterFilesAndExtensionsClick);
  // Inserted last, so the line falls between the registration item and the exit item.
  File1->insertSeparator(MI_Exit);

  // Help.
  if (QMenu* help = menuBar()->findChild<QMenu*>("MI_Help")) {
    help->addSeparator();
    action(help, "Menu_Help_Disclaimer", "&Disclaimer", &TMainForm::Menu_Help_DisclaimerClick);
    command(help, "MI_CheckForUpdates", "Check for &Updates", OptionsCmd_CheckForUpdates);
    action(help, "DefineHTMLBrowser", "Define HTML &browser command line", &TMainForm::DefineHTMLBrowserClick);
    action(help, "ShowLastBrowserCommand", "Show &last command to open a HTML page (for debugging)",
           &TMainForm::ShowLastBrowserCommandClick);
  }

  // Transfer: the firmware update (its enabling is the Transfer menu's).
  Transfer1->addSeparator();
  action(Transfer1, "MI_UpdateFirmware", "Update &FIRMWARE via serial port",
         &TMainForm::Menu_UpdateFirmwareViaSerialPortClick);
}

// ---- Options and Tools -------------------------------------------------------------

void TMainForm::Options1Click() {
  // The translated text serves as the format string, so each translation must keep exactly one %d.
  // A caption longer than 79 bytes is cut.
  char caption[80];
  std::snprintf(caption, sizeof caption, TranslateText(0, "&Access Authorisation (%d)"), int(AccessLevel));
  Menu_AccessAuthorisation->setText(QString::fromUtf8(caption));
  MI_EnableCanCommandPort->setEnabled(false);
  MI_EnableCanCommandPort->setChecked(false);
  MI_CanCommandPortRx->setText("(command port not available)");
  MI_CanCommandPortTx->setText("");
  // The marks are copied from ToolSet at each opening, so they also follow changes made elsewhere.
  MI_PE_SnapToGrid->setChecked(ToolSet.EditorSnapToGrid != 0);
  MI_PE_ShowGrid->setChecked(ToolSet.EditorShowGrid != 0);
  MI_PE_AlertOnDifferentScreenSize->setChecked(ToolSet.EditorAlertOnDifferentScreenSize != 0);
  const bool night = DISP_GetNightMode() != 0;
  // The caption names the switch a click will make and then the present state: in night mode it
  // reads Night->Day, currently NIGHT.
  const char* dayNight = German() ? (night ? "Umschaltung Nacht->Tag (z.Z. NACHT)" : "Umschaltung Tag->Nacht (z.Z. TAG)")
                                  : (night ? "Toggle Night->Day (currently NIGHT)" : "Toggle Day->Night (currently DAY)");
  MI_OptionsDayNight->setText(QString::fromUtf8(dayNight));
  MI_openABK_EnableBuiltInServer->setEnabled(true);
  MI_openABK_EnableBuiltInClient->setEnabled(true);
  // Just the bit with value 2 decides the mark: an option value of 3 checks the item, 1 or 4 does
  // not. The other bits are left alone.
  MI_openABK_EnableBuiltInServer->setChecked(ToolSet.openABKServerOptions & 2);
  MI_openABK_EnableBuiltInClient->setChecked(ToolSet.openABKClientOptions & 2);
}

// The new level needs no handling here, since Options1Click puts it into the caption when the menu
// opens again.
void TMainForm::Menu_AccessAuthorisationClick() { AskForAccessPassword(TranslateText(0, "Panelwright")); }


void TMainForm::Menu_ToolsClick() {
  // The font items keep their own rule (the Tools menu's font commands).
  MI_ToolsPlayCANLogfile->setEnabled(true);
  MI_CanLoggerConfig->setEnabled(false);
}

// ---- the disclaimer ------------------------------------------------------------------

void TMainForm::RemoveDisclaimerClick() {
  // The level is read again after the prompt, so a password accepted there counts at once. If the
  // level is still below 8, "0" is stored.
  if (AccessLevel < 9) AskForAccessPassword(TranslateText(0, "Remove 'disclaimer' screen on startup"));
  StoreDisclaimerValue(AccessLevel >= 8 ? BuildDateText : "0");
}

// Answering Yes changes nothing. Any other way of leaving the dialog, including closing it, ends
// in closing the main window.
void TMainForm::Menu_Help_DisclaimerClick() {
  // The form is the Qt parent, but the unique_ptr deletes the dialog first. Qt then removes it
  // from the parent's children, so it is not deleted twice.
  auto form = std::make_unique<TDisclaimForm>(this);
  form->SetLanguage(Language);
  if (ShowModal(form.get()) == mrYes) return;
  // The dialog is destroyed before the main window starts to close, and the break request is set
  // before close() so that it is already in place while closing runs.
  form.reset();
  BreakRequest = 1;
  StoreDisclaimerValue("0");
  close();
}

// ---- the file menu's items -------------------------------------------------------------

void TMainForm::MI_RegisterFilesAndExtensionsClick() {
  const char* executable = ExecutablePath();
  // The path is stored before the question is asked, so it is recorded even when the user declines
  // the association.
  FileType_StoreExecutable(executable);
  const bool german = German();
  // The second button, No, is the default, so pressing Enter by habit does not change the file
  // association.
  if (MsgBox_Show(german ? "Möchten Sie die Dateinamenserweiterung \".xut\" mit diesem Programm verknüpfen ?\n"
                           "  (XUT=Xuterian Terminal; Anwendungen für Terminals *MIT* CANopen)"
                         : "Do you want to associate the file extension \".xut\" with this program ?\n"
                           "  (XUT=Xuterian Terminal; application for terminals with CANopen)",
                  german ? "Registrierung von Dateitypen für das CANopen-Panelwright"
                         : "Registering file extensions for the CANopen Panelwright",
                  MB_YESNO | MB_DEFBUTTON2, 0) != mrYes)
    return;
  RegisterFileType(".xut", "Xuterian Terminal", "Application for Xuterian CANopen terminal", 0, executable);
}

// A set password leads to the disable branch, an empty one to the define branch. The comparison
// with the remembered password must come first, because the disable branch erases the password it
// compares against.
void TMainForm::MI_TogglePwdClick() {
  const bool same = general_settings.password[0] &&
                    RememberedPasswordMatches(ToolSet.LastFilePwd, general_settings.password);
  // Stays in force until the method returns, so it also covers the time the dialogs are open.
  UiUpdateGuard updating;
  if (general_settings.password[0]) {
    char entered[41] = "";
    char hint[41];
    StrCopyBounded(hint, general_settings.password_hint, sizeof hint);
    // A cancelled dialog or a wrong entry skips the block and leaves password, remembered copy and
    // file state as they were. The comparison is exact, including upper and lower case.
    if (PasswordQueryDialog(TranslateText(0, "Enter old password to disable it"), nullptr, entered, hint) == 1 &&
        std::strcmp(entered, general_settings.password) == 0) {
      LogPrintf(MSG_LEVEL_TRACE, "%s", TranslateText(0, "Password accepted, encryption now OFF."));
      // The whole array is zeroed, not just its first byte, so no characters of the old password
      // remain in the settings.
      std::memset(general_settings.password, 0, sizeof general_settings.password);
      // The remembered copy is dropped just when it belonged to this password; one that belongs to
      // a different file is kept.
      if (same) ToolSet.LastFilePwd[0] = 0;
      MarkApplicationModified();
    }
    // Reached after a correct as well as a wrong entry. Unlike a plain memset on a buffer about to
    // go out of scope, this call is not optimised away.
    OPENSSL_cleanse(entered, sizeof entered);
    return;
  }
  // No password is set on this path, so the remember option starts at 0.
  int32_t remember = same ? 1 : 0;
  // The dialog is handed the password and hint fields of the settings themselves; there is no
  // local copy to store afterwards.
  if (PasswordDefineDialog(TranslateText(0, "Enter new password (two times)"), &remember, general_settings.password,
                           general_settings.password_hint) != 1)
    return;
  if (same) ToolSet.LastFilePwd[0] = 0;
  // Must follow the dialog, since the remembered form is made from the newly entered password. It
  // is what RememberedPasswordMatches compares later.
  if (remember) MakeRememberedPassword(general_settings.password, ToolSet.LastFilePwd);
  MarkApplicationModified();
}

void TMainForm::MI_FileDescriptionClick() {
  const bool german = German();
  // The starting text is a separate copy because the dialog's output buffer is the description
  // field itself.
  char initial[sizeof general_settings.description];
  StrCopyBounded(initial, general_settings.description, sizeof initial);
  EditStringDialog(german ? "Eingabe der Datei-Beschreibung" : "Enter the file description",
                   german ? "Ersetzt den Dateinamen im 'App-Selektor'." : "Replaces the filename in the 'App Selector'.",
                   german ? "Zweck und weitere Informationen in der Hilfe." : "Click 'Help' for details and the purpose.",
                   308, 80, general_settings.description, 0, initial);
  MarkApplicationModified();
}

// ---- update check and browser ------------------------------------------------------------

void TMainForm::DefineHTMLBrowserClick() {
  const bool german = German();
  char old[600];
  // The first label shows the present command line, or says that none is defined. snprintf cuts a
  // long path to the buffer.
  if (ToolDirs.Browser[0])
    std::snprintf(old, sizeof old, german ? "Alt: %s" : "Old: %s", ToolDirs.Browser);
  else
    StrCopyBounded(old, german ? "Alt: <Browser-Pfad nicht definiert>" : "Old: <browser path not defined yet>",
                   sizeof old);
  // Editing happens in a buffer of the same size as the setting, and just OK copies it back. An
  // emptied entry is stored too, which the label offers as the way to automatic detection.
  char text[sizeof ToolDirs.Browser];
  StrCopyBounded(text, ToolDirs.Browser, sizeof text);
  if (EditStringDialog(german ? "HTML-Browser-Kommandozeile definieren" : "Define command line for HTML browser", old,
                       german ? "(Löschen für automatische Erkennung)" : "(erase the definition for auto detect)", 2,
                       sizeof text - 1, text, 0, ToolDirs.Browser) == mrOk)
    StrCopyBounded(ToolDirs.Browser, text, sizeof ToolDirs.Browser);
}

// The text dialog serves as a viewer here: there is no output buffer, the length is 0 and the
// entry is read-only, so the command can be looked at but not changed.
void TMainForm::ShowLastBrowserCommandClick() {
  const bool german = German();
  char command[1024];
  StrCopyBounded(command, Help_LastCommand(), sizeof command);
  EditStringDialog(german ? "Letztes Browser-Kommando" : "Last browser command",
                   german ? "zum Öffnen einer HTML-Hilfe-Seite" : "to open an HTML help-page", Help_StatusNote(), 2, 0,
                   nullptr, EDIT_READ_ONLY, command);
}

// ---- firmware ---------------------------------------------------------------------------------

void TMainForm::Menu_UpdateFirmwareViaSerialPortClick() {
  // The port lives on the stack, so the update must be finished with it when this call returns.
  MainFormFirmwarePort port(this);
  FirmwareCmd_UpdateViaSerialPort(port);
}

// ---- activation ---------------------------------------------------------------------------------

void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Qt sends ActivationChange both when the window gains and when it loses activation; the second
  // test keeps just the gain.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

// Runs at each activation of the window, but goes beyond the version check just the first time.
void TMainForm::FormActivate() {
  // An empty path or one starting with a blank or control character counts as not set. The cast
  // matters where char is signed: a first byte of 0xC3 would be -61 and a valid path would be
  // replaced.
  if (static_cast<unsigned char>(SettingsFilePath[0]) <= ' ')
    StrCopyBounded(SettingsFilePath, SettingsFileName, sizeof SettingsFilePath);
  // This check comes before the pending test, so it is made at each activation, with the settings
  // path already filled in.
  const int firstRun = ToolSettings_CheckFirstRunOfVersion(SettingsFilePath);
  if (!FirstActivationPending) return;
  // Cleared before the message box opens: closing the box activates this window again and
  // re-enters FormActivate, which would otherwise show the note a second time.
  FirstActivationPending = 0;
  if (firstRun) ShowCompatibilityInfo();
}

// Shown at most once per run, after a first start of this version was detected. The web address is
// filled in from ToolDirs, and snprintf keeps both texts within their buffers.
void TMainForm::ShowCompatibilityInfo() {
  char caption[200];
  std::snprintf(caption, sizeof caption, "%s - Info", ProductTitle);
  char text[1200];
  if (German())
    std::snprintf(text, sizeof text,
                  "Stellen Sie bitte sicher, daß Ihr Terminal aktuelle Firmware enthält,\r\n"
                  "damit die neuen Funktionen auch auf dem Zielsystem funktionieren.\r\n\r\n"
                  "Die Revisions-Historie finden Sie in firmware/README.TXT .\r\n\r\n"
                  "Die neueste Version dieses Programms finden Sie unter %s .",
                  ToolDirs.OurWebSite);
  else
    std::snprintf(text, sizeof text,
                  "Please make sure that your terminal uses an up-to-date firmware,\r\n"
                  "so all new functions are available on the target, too.\r\n\r\n"
                  "The revision history can be found in firmware/README.TXT .\r\n\r\n"
                  "The newest version of this program can be found at %s .",
                  ToolDirs.OurWebSite);
  ShowMessageBox(text, caption, MB_OK | MB_ICONINFORMATION, 0);
}
