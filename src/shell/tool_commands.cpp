/*
 * Carries out the tool's commands: run, stop and reset of the simulator, loading and saving the
 * program file, the CAN bit rate, the recent files and the shutdown. Window work goes through the
 * ToolCommandPort that the caller passes, file access through the replaceable table FileIo.
 * Commands that run or save the application first fetch pending edits from the page and script
 * editors. Loading stops the simulator, offers a save, checks the password and keeps a backup
 * until the new file is in. The commands share global state such as CurrentFileName, BreakRequest
 * and DoNotSaveConfiguration.
 */
#include "shell/tool_commands.h"
#include "runtime/appl_load.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "appeditors/cop_tab_rules.h"
#include "appeditors/var_defs_table.h"
#include "can/can_sim.h"
#include "can/ucan.h"
#include "canopen/cop_slave.h"
#include "devices/adc_beeper.h"
#include "devices/audio.h"
#include "devices/storage.h"
#include "display/disp_colors.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "project/appl_file.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/file_password.h"
#include "project/script_control.h"
#include "project/tool_module.h"
#include "pageeditor/page_slots.h"
#include "pageeditor/page_tab.h"
#include "scripteditor/script_ed_frame.h"
#include "net/XUT_HttpSrv.h"
#include "net/abk_client.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "runtime/appl_events.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"
#include "script/cli_script_driver.h"
#include "shell/message_panel.h"
#include "base/msg_log.h"
#include "base/overwrite_question.h"
#include "shell/shell_helpers.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "transfer/ftu_client.h"
#include "transfer/serial_driver.h"
#include "transfer/transfer.h"
#include "transfer/xut_prot.h"
#include "devices/device_setup.h"

// Copy of ToolSet.EnableSpeaker, taken when the application is run or reset.
// ToolCmd_ModePanelClick goes by this copy and not by the setting.
int32_t SoundEnabled = 0;
// While non-zero, FileCmd_MenuState has the directory table applied before it reads the menu's
// state.
int32_t DirectoryTableEdited = 0;
char SessionFileOverride[512];

namespace {
// Includes the terminating zero, so the longest path is 511 bytes.
constexpr int kPathSize = 512;

// False for a null, empty or missing path and for directories. stat follows links, so a link to a
// regular file counts as one.
bool FileExists(const char* path) {
  struct stat st;
  return path && path[0] && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// FileCmd_LoadProgramFile runs the password check before it loads, and the last argument tells the
// loader so.
int RealLoad(const char* path) {
  return APPL_LoadPages(LOAD_SRC_PC_FILE, path, Transfer_ImportCallback, LOAD_PASSWORD_CHECKED);
}
int RealSave(const char* path, uint32_t mask) { return SaveProgramFile(path, mask); }

void RequestRedraws() {
  DISP_RedrawAllRequest = 1;
  LCD_Screen.displayChanged = 1;
}

void StartSoundFromSetting() {
  SoundEnabled = ToolSet.EnableSpeaker != 0;
  if (SoundEnabled) AUDIO_W32_StartThreads();
}

// State 2 is a breakpoint that has triggered; it goes back to 1, armed. Other states stay as they
// are.
void ArmTriggeredBreakpoint() {
  if (EventBreakpoint.state == 2) EventBreakpoint.state = 1;
}

// The current page was designed for a screen other than the simulated display.
bool CurrentPageHasOtherScreenSize() {
  const Page_Header& h = display_page.hdr;
  // A width or height of zero or less in the page header sets no requirement and fits the display.
  return (h.dw > 0 && h.dw != LCD_Screen.width) || (h.dh > 0 && h.dh != LCD_Screen.height);
}

// A command can run from inside a waiting loop, by way of MainWindowYield, which counts itself in
// MainLoopBusyCount. Only then is a break requested: with no loop to take it, the request would
// stay set until ToolCmd_Run or ToolCmd_ModePanelClick clears it.
void StopSimulatorAfterBreak() {
  if (MainLoopBusyCount > 0) BreakRequest = 1;
}

// Puts the run mode back on every way out of a file command.
class RunModeRestore {
 public:
  // The caller's argument decides what happens at the start: APPL_GetRunMode() only notes the
  // mode, while APPL_SetRunMode(0) also stops and hands over the mode from before.
  explicit RunModeRestore(uint8_t mode) : mode_(mode) {}
  ~RunModeRestore() { APPL_SetRunMode(mode_); }
  // A copy would put the mode back a second time from its own destructor.
  RunModeRestore(const RunModeRestore&) = delete;
  RunModeRestore& operator=(const RunModeRestore&) = delete;

 private:
  uint8_t mode_;
};

void ShowFileFailure(const char* sentence, const char* path, int32_t error) {
  ShowMessageBox(FileFailureText(sentence, path, error).c_str(), nullptr, MB_OK | MB_ICONSTOP, 0);
}

// "/a/b.xut" gives "/a". A bare name and a file directly under the root both give an empty folder.
const char* FolderOf(const char* path, char* out, int size) {
  StrCopyBounded(out, path, size);
  char* slash = std::strrchr(out, '/');
  if (slash) *slash = 0;
  else out[0] = 0;
  return out;
}
}  // namespace

// File commands load, save and check passwords through this table, so other functions can take
// their place. FileMenu_Reset puts these three back.
FileMenuIo FileIo = {RealLoad, RealSave, CheckProgramFilePassword};

// A null path appears as an empty pair of quotes.
std::string FileFailureText(const char* sentence, const char* path, int32_t error) {
  std::string text = TranslateText(0, sentence);
  text += "\r\n\r\n\"";
  text += path ? path : "";
  text += "\":\r\n";
  text += ProgramFileErrorText(error);
  text += ".";
  return text;
}

// These methods hand over to the editors, so that the commands below reach the page tab through
// their port alone.
void ToolCommandPort::TakeBackPageEditorChanges(int32_t flags) { PageTab_TakeBackEditorChanges(flags); }
void ToolCommandPort::StoreScriptIfEdited() { PageTab_StoreScriptIfEdited(); }
bool ToolCommandPort::ScriptEditorModified() { return ScriptEd_SourceEdited() != 0; }
void ToolCommandPort::UpdateAllTables(int32_t flags) { PageTab_UpdateAllTables(flags); }
void ToolCommandPort::MarkEditorPageLoaded() { PageTab_MarkEditorPageLoaded(); }
void ToolCommandPort::SelectDisplayLineRow(int32_t line) { PageTab_SelectDisplayLineRow(line); }

void FileMenu_Reset() {
  FileIo = {RealLoad, RealSave, CheckProgramFilePassword};
  std::memset(ResolutionAsked, 0, sizeof ResolutionAsked);
  SessionFileOverride[0] = 0;
  SoundEnabled = 0;
  DirectoryTableEdited = 0;
}

// ---- run, stop, reset -------------------------------------------------------

void ToolCmd_Run(ToolCommandPort& port) {
  // A break left over from an earlier stop would otherwise still be pending when the run starts.
  BreakRequest = 0;
  // What is still being typed in the editors has to be in the application before it runs.
  port.TakeBackPageEditorChanges(1);
  port.StoreScriptIfEdited();
  AskResetCanBusOff();
  ArmTriggeredBreakpoint();
  if (APPL_GetRunMode() != 1) DISP_RedrawAllRequest = 1;
  StartSoundFromSetting();
  APPL_SetRunMode(1);
  XUT_Prot_RestartCanopen();
  LCD_Screen.displayChanged = 1;
  DISP_SwitchPage(1, CurrentPageNr);
  port.ShowSimulatorWindow();
}

void ToolCmd_Stop(ToolCommandPort& port) {
  // Transfer and sound have threads of their own, so they are stopped before the run mode and the
  // script change under them.
  Transfer_Stop();
  AUDIO_W32_StopThreads();
  APPL_SetRunMode(0);
  ScriptControl(SC_STOP, 0, nullptr, nullptr, 0);
  // 127 is the pre-operational state of CANopen, in which a node exchanges no process data.
  COP_SetOwnNmtState(127);
  RequestRedraws();
  // A page smaller than the display would leave old pixels around it, so the whole screen is
  // cleared before the page is drawn again.
  if (CurrentPageHasOtherScreenSize()) {
    LCD_SetBgColor(0);
    LCD_SetDrawMode(0);
    LCD_ClearScreen();
  }
  DISP_SwitchPage(1, CurrentPageNr);
  port.UpdateAllTables(119);
  port.MarkEditorPageLoaded();
  StopSimulatorAfterBreak();
}

// Switches between pause and run: mode 1 goes to 0, modes 0 and 2 go to 1, and in another mode
// only the tables are updated. Unlike ToolCmd_Stop, it makes no calls to stop the script or the
// transfer, or to switch the page.
void ToolCmd_ModePanelClick(ToolCommandPort& port) {
  uint8_t mode = APPL_GetRunMode();
  if (mode == 1) {
    APPL_SetRunMode(0);
    AUDIO_W32_StopThreads();
    StopSimulatorAfterBreak();
  } else if (mode == 0 || mode == 2) {
    ArmTriggeredBreakpoint();
    DISP_RedrawAllRequest = 1;
    if (SoundEnabled) AUDIO_W32_StartThreads();
    APPL_SetRunMode(1);
    BreakRequest = 0;
    port.ShowSimulatorWindow();
  }
  port.UpdateAllTables(119);
}

void ToolCmd_ResetApplication(ToolCommandPort& port) {
  port.TakeBackPageEditorChanges(0);
  StopSimulatorAfterBreak();
  port.LeaveRemoteTerminalMode();
  AskResetCanBusOff();
  APPL_RestartProtocols(0);
  COP_SetOwnNmtState(127);
  // Remembers that new script text was stored, because the refresh has to wait until ScriptControl
  // has compiled it.
  bool stored = false;
  if (port.ScriptEditorModified()) {
    port.StoreScriptIfEdited();
    stored = true;
  }
  ScriptControl(SC_RESET | SC_STOP | SC_COMPILE, 0, nullptr, nullptr, 0);
  if (stored) port.ApplyScriptAndRefresh();
  RequestRedraws();
  // Comes after the compilation, so that the terminal starts with the new script.
  APPL_RestartTerminal(1);
  ArmTriggeredBreakpoint();
  StartSoundFromSetting();
  port.UpdateAllTables(119);
  port.ShowSimulatorWindow();
}

void ToolCmd_ScreenSnapshot(ToolCommandPort& port) {
  // The mode has to be taken here: ToolCmd_Stop sets it to 0 itself, and the old value would be
  // lost.
  uint8_t mode = APPL_SetRunMode(0);
  ToolCmd_Stop(port);
  AskResetCanBusOff();
  port.ShowScreenSnapshotDialog();
  APPL_SetRunMode(mode);
}

// True lets the window close. That takes a result of 0 (nothing modified, or the user chose not to
// save) or 1 (saved); a cancelled question or a failed save keeps the window open.
bool ToolCmd_CloseQuery(ToolCommandPort& port) {
  BreakRequest = 1;
  // With this flag set, the modified application is not offered for saving either.
  if (DoNotSaveConfiguration) return true;
  int r = FileCmd_QuerySaveOnExit(port);
  return r == 0 || r == 1;
}

const char* const ToolCanBaudrateItems[8] = {"20 kBit/sec",  "50 kBit/sec",  "100 kBit/sec", "125 kBit/sec",
                                             "250 kBit/sec", "500 kBit/sec", "667 kBit/sec", "1000 kBit/sec"};

// The opening words depend on the rights: with administrator rights a failure is a surprise,
// without them it was to be expected. The rest of the text is the same for both.
std::string SettingsSaveFailureText(bool hasAdminRights) {
  char text[5000];
  if (Language == LANGUAGE_GERMAN) {
    const char* first = hasAdminRights ? "Überraschenderweise konnte das Programmiertool\r\n"
                                       : "Wie zu erwarten war, konnte das Programmiertool\r\n";
    std::snprintf(text, sizeof text,
                  "%sseine eigene Konfiguration nicht in seinem\r\neigenen Installationsverzeichnis, in der Datei\r\n"
                  "'%s' abspeichern !\r\n\r\nDie Ursache könnte eine fehlende Schreibberechtigung\r\n"
                  "für das Verzeichnis des Programmiertools sein.",
                  first, SettingsFilePath);
  } else {
    const char* first =
        hasAdminRights ? "Surprisingly, the programming tool\r\n" : "As expected, the programming tool\r\n";
    std::snprintf(text, sizeof text,
                  "%scould not save its own configuration\r\nin its own installation folder, in file\r\n'%s' !\r\n\r\n"
                  "The reason may be a missing write permission\r\nfor the programming tool's directory.",
                  first, SettingsFilePath);
  }
  return text;
}

namespace {
std::string AdminWarningText() {
  char text[5000];
  if (Language == LANGUAGE_GERMAN)
    std::snprintf(text, sizeof text,
                  "Das Programmiertool wurde ohne Administratorrechte gestartet\r\n"
                  "und kann seine Konfiguration eventuell nicht in seiner eigenen\r\n"
                  "Konfigurationsdatei speichern:\r\n'%s'\r\n\r\n"
                  "Siehe Kapitel \"Installation\" in der Hilfe.\r\n\r\nTrotzdem versuchen ?",
                  SettingsFilePath);
  else
    std::snprintf(text, sizeof text,
                  "The programming tool was started without administrator rights\r\n"
                  "and may not be able to save its configuration in its own\r\n"
                  "configuration file:\r\n'%s'\r\n\r\n"
                  "See the chapter \"Installation\" in the help.\r\n\r\nTry anyway ?",
                  SettingsFilePath);
  return text;
}
}  // namespace

namespace {
// An exception while writing counts as a failure.
bool WriteSettingsCatching(ToolCommandPort& port) {
  try {
    return port.WriteToolSettings() != 0;
  } catch (const std::exception& e) {
    LogPrintf(MSG_LEVEL_WARNING, "Error: %s", e.what());
    return false;
  } catch (...) {
    return false;
  }
}
}  // namespace

// A failed write sets DoNotSaveConfiguration, so that ToolCmd_Shutdown does not try again and
// ToolCmd_ChangeToolCanRate ends before its exit question. When writing is not allowed, nothing is
// written and the flag stays as it was.
void ToolCmd_SaveSettingsNow(ToolCommandPort& port, bool allowed) {
  if (allowed && !WriteSettingsCatching(port)) DoNotSaveConfiguration = 1;
}

void ToolCmd_ChangeToolCanRate(ToolCommandPort& port, int32_t kbit) {
  // A change that arrives while controls are being filled or the editor is starting does not come
  // from the user.
  if (UiUpdateCounter > 0 || EditorStartupPending || kbit < 1) return;
  if (ShowMessageBox(Tr("To set a different CAN baudrate, the CANopen protocol stack\n AND THIS "
                        "PROGRAM must be shut down and restarted !!"),
                     Tr("Panelwright"), MB_OKCANCEL | MB_ICONINFORMATION, 0) != mrOk) {
    // The control already shows the rate that was refused, so it is set back to the stored one.
    port.ShowToolCanRate(ToolSet.CanBaudrate);
    return;
  }
  ToolSet.CanBaudrate = kbit;
  ToolCmd_SaveSettingsNow(port, CopTab_MaySaveSettingsNow());
  // The terminal keeps a rate of its own. With the tool now at 250 and can_bd0 at 125 the question
  // appears; with both at 250 it is skipped.
  if (user_settings.can_bd0 != kbit &&
      ShowMessageBox(Tr("There is a different CAN baudrate in the TERMINAL SETTINGS.\r\nWould you "
                        "like to change the terminal's CAN baudrate also ?"),
                     Tr("Panelwright"), MB_YESNO | MB_ICONQUESTION, 0) == mrYes) {
    if (port.EditTerminalCanBus()) MarkApplicationModified();
    port.UpdateTerminalSettingsGrids(1);
  }
  // The new rate takes effect only after a restart, which needs it in the saved settings. When
  // they could not be written, leaving the program would lose it.
  if (DoNotSaveConfiguration) return;
  if (ShowMessageBox(Tr("Save the program and EXIT to set the new CAN baudrate ?"), Tr("Panelwright"),
                     MB_YESNO | MB_ICONQUESTION, 0) != mrYes)
    return;
  // Writes again under a different condition: CopTab_MaySaveSettingsNow may have said no above,
  // while here administrator rights or the user's earlier consent are enough.
  ToolCmd_SaveSettingsNow(port, HasAdminRights || DontCareAboutAdminPrivileges);
  FileCmd_SavePagesAndCanDbDefs(port, SAVE_MASK_ALL);
  port.CloseMainWindow();
}

// The reverse of ToolCmd_ChangeToolCanRate: the terminal's rate is edited first and the tool's may
// follow. A toolKbit of zero or less skips the question. The tool's new rate goes into ToolSet
// only; this function does not write the settings.
void ToolCmd_EditTerminalCanSettings(ToolCommandPort& port, int32_t toolKbit) {
  if (!port.EditTerminalCanBus()) return;
  MarkApplicationModified();
  port.UpdateTerminalSettingsGrids(1);
  if (toolKbit > 0 && toolKbit != user_settings.can_bd0 &&
      ShowMessageBox(Tr("There is a different CAN baudrate selected for the PC's CAN Interface.\r\n"
                        "Would you like to change the PC's CAN INTERFACE BAUDRATE also ?"),
                     Tr("Panelwright"), MB_YESNO | MB_ICONQUESTION, 0) == mrYes) {
    ToolSet.CanBaudrate = user_settings.can_bd0;
    port.ShowToolCanRate(ToolSet.CanBaudrate);
  }
  port.UpdateTerminalSettingsGrids(1);
}

// Ends communication first, then writes the settings, and only then closes windows, threads and
// drivers. The settings have to come before the windows, because both go through the same port.
void ToolCmd_Shutdown(ToolCommandPort& port) {
  Transfer_Stop();
  FTU_ClientClose();
  BreakRequest = 1;

  bool save = !DoNotSaveConfiguration;
  // Without administrator rights the user is asked first, unless the checkmark was set earlier. An
  // answer other than 1 skips the write.
  if (save && !HasAdminRights && !DontCareAboutAdminPrivileges)
    save = ShowMessageWithCheckmark(nullptr, &DontCareAboutAdminPrivileges, AdminWarningText().c_str(), 17) == 1;
  if (save && !WriteSettingsCatching(port)) {
    // Set before the message appears, so the failed write is not tried again while the box is
    // open.
    DoNotSaveConfiguration = 1;
    ShowMessageWithCheckmark(nullptr, &DontCareAboutAdminPrivileges,
                             SettingsSaveFailureText(HasAdminRights != 0).c_str(), 17);
  }

  UCAN_Exit();
  port.CloseToolWindows();
  CanSim_CloseWindow();
  AUDIO_W32_StopThreads();
  MIDI_Close();
  SerWin_Exit();
  ToolModule_Exit();
  if (MsgQueue_IsEnabled()) MsgQueue_Enable(false);
}

// ---- recent files -----------------------------------------------------------

int RecentFiles_Add(const char* path) {
  if (!path || !path[0]) return 0;
  // A longer path would be cut and would then name another file, so it is refused with a warning.
  if (std::strlen(path) >= sizeof RecentFiles[0]) {
    LogPrintf(MSG_LEVEL_WARNING, "Warning: path too long for the recent-file list: %.200s...", path);
    return 0;
  }
  // A path already in the list keeps its place and does not move to the front. The comparison is
  // exact, so a different spelling of the same file is a new entry.
  for (auto& slot : RecentFiles)
    if (std::strcmp(slot, path) == 0) return 0;
  // Runs from the end down, so that each entry is copied before it is overwritten. The one in slot
  // 4 drops out.
  for (int i = 4; i > 0; --i) StrCopyBounded(RecentFiles[i], RecentFiles[i - 1], sizeof RecentFiles[i]);
  StrCopyBounded(RecentFiles[0], path, sizeof RecentFiles[0]);
  return 1;
}

void RecentFiles_Clear() {
  for (auto& slot : RecentFiles) slot[0] = 0;
}

// Slot 0 with "/a/b.xut" gives "&0  /a/b.xut", where the digit is the menu's access key. A slot
// outside 0 to 4 gives an empty text.
std::string RecentFiles_Caption(int slot) {
  if (slot < 0 || slot > 4) return {};
  std::string caption = "&";
  caption += std::to_string(slot);
  caption += "  ";
  return caption + RecentFiles[slot];
}

// ---- load ---------------------------------------------------------------------

namespace {
// A copy of the application in a temporary file, so that a failed load can put
// the previous application back.
class ApplicationBackup {
 public:
  ApplicationBackup() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkstemp replaces the six X with a unique ending
    // and creates the file.
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/xut-backup-XXXXXX";
    int fd = mkstemp(pattern.data());
    // Without a file ok_ stays false, and a later Restore reports that nothing could be put back.
    if (fd < 0) return;
    // The descriptor is not needed any more, since FileIo.save writes by path.
    close(fd);
    // Noted before the save, so that the destructor removes the file even when the save fails.
    path_ = pattern;
    // Writing the backup must not count as saving the user's program, so the flag is put back
    // afterwards.
    int32_t modified = ApplicationModified;
    // Bits 0 to 30 are set, which covers each portion in SavePortionRows, the font pixels
    // included.
    ok_ = FileIo.save(path_.c_str(), 0x7FFFFFFF) != 0;
    ApplicationModified = modified;
  }
  ~ApplicationBackup() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  ApplicationBackup(const ApplicationBackup&) = delete;
  ApplicationBackup& operator=(const ApplicationBackup&) = delete;
  // 1 when the previous application is back.
  int Restore(int32_t modified) {
    if (!ok_) return 0;
    int r = FileIo.load(path_.c_str());
    // The caller passes the flag from before the failed load, so unsaved changes still count as
    // unsaved after the way back.
    ApplicationModified = modified;
    return r;
  }

 private:
  std::string path_;
  bool ok_ = false;
};

// Gives 1 with the path in chosen, which must hold kPathSize bytes, or 0 when the user cancels or
// the path is too long. A recent file that still exists is taken without a dialog; a missing one
// opens the dialog in the Programs folder.
int AskPath(ToolCommandPort& port, const char* path, int fromRecent, char* chosen) {
  if (fromRecent && FileExists(path)) {
    StrCopyBounded(chosen, path, kPathSize);
    return 1;
  }
  char initialDir[kPathSize];
  if (FileExists(path)) FolderOf(path, initialDir, sizeof initialDir);
  else StrCopyBounded(initialDir, ToolDirs.Programs, sizeof initialDir);
  FileDialogRequest request{"Load XUT program file",
                            "XUT",
                            "XUT Program files (*.xut)|*.XUT|QVR Program files (*.qvr)|*.QVR|Text files (*.txt)|*.TXT",
                            initialDir,
                            path ? path : "",
                            6,
                            true};
  std::string name;
  if (!port.ChooseOpenFile(request, &name)) return 0;
  if (name.size() >= size_t(kPathSize)) {
    ShowMessageBox(TranslateText(0, "The path of the file is too long."), nullptr, MB_OK | MB_ICONSTOP, 0);
    return 0;
  }
  StrCopyBounded(chosen, name.c_str(), kPathSize);
  return 1;
}
}  // namespace

void FileCmd_OpenProgramFile(ToolCommandPort& port, const char* path, int fromRecent) {
  ToolSettings_ForgetReplacedFile();
  FileCmd_LoadProgramFile(port, path, fromRecent);
}

void FileCmd_OpenRecent(ToolCommandPort& port, int slot) {
  if (slot < 0 || slot > 4) return;
  char path[sizeof RecentFiles[0]];
  StrCopyBounded(path, RecentFiles[slot], sizeof path);  // the load changes the list
  FileCmd_OpenProgramFile(port, path, 1);
}

void FileCmd_ClearRecent(ToolCommandPort& port) {
  RecentFiles_Clear();
  port.UpdateRecentFilesMenu();
}

void FileCmd_LoadProgramFile(ToolCommandPort& port, const char* path, int fromRecent) {
  // A count left above zero would make handlers such as ToolCmd_ChangeToolCanRate ignore the user.
  UiUpdateCounter = 0;
  // Has to come before ToolCmd_Stop, which sets the mode to 0.
  RunModeRestore restoreMode(APPL_GetRunMode());
  ToolCmd_Stop(port);
  port.TakeBackPageEditorChanges(4);
  // A modified application is offered for saving first; a refused, failed or
  // cancelled save cancels the open.
  int saved = FileCmd_QuerySaveOnExit(port);
  // An unmodified application gives 0, and so does the answer No. This test lets them pass because
  // SAVE_AS_CANCELLED is 0 too; a cancelled file dialog arrives here as SAVE_AS_DECLINED.
  if (saved != SAVE_AS_CANCELLED && saved != SAVE_AS_SAVED) return;
  Script_InvalidatePreviousCompilation();
  std::memset(ResolutionAsked, 0, sizeof ResolutionAsked);

  char chosen[kPathSize];
  if (!AskPath(port, path, fromRecent, chosen)) return;

  bool missingFonts = false;
  ProgramFileError = 0;
  // Checked before anything is given up. A positive result goes on to the load; one that is
  // neither positive nor PWD_FILE_UNREADABLE leaves the application in place and shows no message
  // here.
  int password = FileIo.checkPassword(chosen, ToolSet.LastFilePwd);
  if (password == PWD_FILE_UNREADABLE) {
    // Nothing of the file could be read, or it is no application: the
    // application stays as it was.
    ShowFileFailure("Could not load the program file.", chosen, ProgramFileError);
  } else if (password > 0) {
    int32_t modified = ApplicationModified;
    // Made before the font slots are freed, so that the copy still contains the fonts.
    ApplicationBackup backup;
    STOR_FreeAllFontSlots();
    ProgramFileError = 0;
    if (FileIo.load(chosen)) {
      // Read now but reported only at the end, when the tables show the new application.
      missingFonts = FontImportErrors > 0;
      StrCopyBounded(CurrentFileName, chosen, sizeof CurrentFileName);
      StrCopyBounded(ToolAppFileName, CurrentFileName, sizeof ToolAppFileName);
      port.AddRecentFile(CurrentFileName);
      SessionFileOverride[0] = 0;
      OverviewRefreshFlags |= 0x84;
      BackupVariableTable();
      port.DisableUndoVars();
      port.ShowScriptSource();
      DISP_SwitchPage(1, 0);
      port.DisableUndoVars();
    } else {
      // The previous application and its name stay; when it cannot be put back,
      // the name is cleared so that Save asks for one.
      const int32_t error = ProgramFileError;
      if (!backup.Restore(modified)) {
        CurrentFileName[0] = 0;
        ToolAppFileName[0] = 0;
      }
      ShowFileFailure("Could not load the program file.", chosen, error);
    }
  }
  port.UpdateAllTables(127);
  if (missingFonts) port.WarnMissingUserFonts();
}

// ---- save -----------------------------------------------------------------------

bool FileCmd_CanSave() {
  if (general_settings.nr_display_pages <= 0) return false;
  // A first page whose name is empty or starts with a space, a control character or 0xFF counts as
  // nothing to save. The cast keeps characters above 127 from becoming negative and failing the
  // test.
  uint8_t c = uint8_t(eep_pages[0].hdr.pn[0]);
  return c > 32 && c != 0xFF;
}

std::string FileCmd_DescriptionCaption() {
  bool german = Language == LANGUAGE_GERMAN;
  // One byte longer than the field, so that a description filling it completely is not cut.
  char description[sizeof general_settings.description + 1];
  StrCopyBounded(description, general_settings.description, sizeof description);
  std::string caption = german ? "Datei-&Beschreibung : " : "File &Description : ";
  if (description[0]) return caption + description;
  return caption + (german ? "< noch nicht gesetzt >" : "< not set yet >");
}

std::string FileCmd_PasswordToggleCaption() {
  return TranslateText(0, general_settings.password[0] ? "Disable password" : "Enable password");
}

FileMenuState FileCmd_MenuState(ToolCommandPort& port) {
  // Applied first, so that the state below is read with the edited table in place.
  if (DirectoryTableEdited) port.ApplyDirectoryTable();
  return {FileCmd_CanSave(), FileCmd_DescriptionCaption(), general_settings.password[0] != 0,
          FileCmd_PasswordToggleCaption()};
}

int FileCmd_SavePagesAndCanDbDefs(ToolCommandPort& port, uint32_t mask) {
  // Follows the current name before the outcome is known; FileCmd_SaveProgramAs puts both names
  // back after a failure.
  StrCopyBounded(ToolAppFileName, CurrentFileName, sizeof ToolAppFileName);
  ProgramFileError = 0;
  if (FileIo.save(CurrentFileName, mask)) {
    port.AddRecentFile(CurrentFileName);
    return 1;
  }
  // A save can fail without setting ProgramFileError. EIO then gives the message a reason.
  ShowFileFailure("Could not save the program file.", CurrentFileName, ProgramFileError ? ProgramFileError : EIO);
  return 0;
}

int FileCmd_SaveProgramAs(ToolCommandPort& port, uint32_t mask) {
  UiUpdateCounter = 0;
  // The simulation pauses while the dialog is open and gets its earlier mode back on return.
  RunModeRestore restoreMode(APPL_SetRunMode(0));
  port.TakeBackPageEditorChanges(1);
  port.StoreScriptIfEdited();
  port.UpdateAllTables(119);
  if (MainLoopBusyCount != 0) BreakRequest = 1;

  FileDialogRequest request{Language == LANGUAGE_GERMAN ? "Programmdatei für XUT-Terminal abspeichern" : "Save XUT program file",
                            "XUT", "Program files (*.xut)|*.XUT;*.TXT", "", CurrentFileName, 0, false};
  std::string name;
  if (!port.ChooseSaveFile(request, &name)) return SAVE_AS_CANCELLED;
  if (name.size() >= sizeof CurrentFileName) {
    ShowMessageBox(TranslateText(0, "The path of the file is too long."), nullptr, MB_OK | MB_ICONSTOP, 0);
    return SAVE_AS_DECLINED;
  }
  if (!MayWriteOver(name.c_str(), nullptr, MB_ICONQUESTION)) return SAVE_AS_DECLINED;
  // The window title follows the current file name: after a failed save it names
  // the file that was really saved before.
  char previousFile[sizeof CurrentFileName], previousAppName[sizeof ToolAppFileName];
  StrCopyBounded(previousFile, CurrentFileName, sizeof previousFile);
  StrCopyBounded(previousAppName, ToolAppFileName, sizeof previousAppName);
  // Set before the save, because FileCmd_SavePagesAndCanDbDefs takes its path from
  // CurrentFileName.
  StrCopyBounded(CurrentFileName, name.c_str(), sizeof CurrentFileName);
  if (FileCmd_SavePagesAndCanDbDefs(port, mask)) return SAVE_AS_SAVED;
  StrCopyBounded(CurrentFileName, previousFile, sizeof CurrentFileName);
  StrCopyBounded(ToolAppFileName, previousAppName, sizeof ToolAppFileName);
  return SAVE_AS_FAILED;
}

int FileCmd_SaveProgram(ToolCommandPort& port) {
  port.TakeBackPageEditorChanges(1);
  port.StoreScriptIfEdited();
  // An application without a name goes through the file dialog; of its results only SAVE_AS_SAVED
  // gives 1.
  if (!CurrentFileName[0]) return FileCmd_SaveProgramAs(port, SAVE_MASK_ALL) == SAVE_AS_SAVED;
  if (!FileCmd_SavePagesAndCanDbDefs(port, SAVE_MASK_ALL)) return 0;
  MsgPanel.statusReserved = 0;
  std::string text = std::string("Saved program \"") + CurrentFileName + "\" .";
  port.ShowStatusMessage(text.c_str());
  return 1;
}

int FileCmd_QuerySaveOnExit(ToolCommandPort& port) {
  // Edits are brought in before the flag is tested, since they may be the only change there is.
  port.TakeBackPageEditorChanges(1);
  port.StoreScriptIfEdited();
  if (!ApplicationModified) return 0;
  // A simulator window that stays on top could cover the question.
  DropSimulatorStayOnTop();
  const char* text = Language == LANGUAGE_GERMAN ? "Das Programm wurde möglicherweise geändert.\r\n\nWollen Sie es abspeichern ?"
                                    : "Program may have been modified.\r\n\nDo you want to save it ?";
  const int answer = ShowMessageBox(text, nullptr, MB_YESNOCANCEL | MB_ICONQUESTION, 0);
  if (answer == mrNo) return 0;
  // Cancel (or the box closed) keeps the current application and stops the caller.
  if (answer != mrYes) return SAVE_AS_DECLINED;
  // Saving goes through the file dialog even when the application already has a name.
  int r = FileCmd_SaveProgramAs(port, SAVE_MASK_ALL);
  // A cancelled file dialog cancels the command that asked.
  return r == SAVE_AS_CANCELLED ? SAVE_AS_DECLINED : r;
}

// The number is a bit position in the save mask, not the row: the last row, index 13, has bit 16.
// Bits 14 and 15 are not offered.
const SavePortionRow SavePortionRows[14] = {
    {"Terminal Constants", 1},         {"Terminal Settings", 2},
    {"User Settings", 3},              {"Miscellaneous CANopen stuff", 4},
    {"CANopen SDO definitions", 5},    {"CANopen PDO definitions", 6},
    {"Variable declarations", 7},      {"Global event definitions", 8},
    {"Display pages", 9},              {"Text Array Lines", 10},
    {"Icon definitions", 11},          {"User font REFERENCES (names only)", 12},
    {"User font PIXEL DATA (beware!)", 13}, {"CANdb File Import History", 16},
};

uint32_t SavePortionsMask(const bool checked[14]) {
  // Starts from the full default, so bits without a row keep their value. Unchecking "Display
  // pages", bit 9, clears 0x200.
  uint32_t mask = SAVE_MASK_ALL;
  for (int i = 0; i < 14; ++i) {
    uint32_t bit = 1u << SavePortionRows[i].bit;
    mask = checked[i] ? (mask | bit) : (mask & ~bit);
  }
  return mask;
}

int FileCmd_SavePortions(ToolCommandPort& port) {
  port.TakeBackPageEditorChanges(1);
  port.StoreScriptIfEdited();
  bool checked[14];
  // The dialog opens with the portions ticked that a plain save writes.
  for (int i = 0; i < 14; ++i) checked[i] = (SAVE_MASK_ALL >> SavePortionRows[i].bit) & 1;
  if (port.ChooseSavePortions(checked) != 1) return SAVE_AS_CANCELLED;
  return FileCmd_SaveProgramAs(port, SavePortionsMask(checked));
}

void ToolCmd_SetWebServer(bool on) {
  ToolSet.EmulateHttpServer = on ? 1 : 0;
  APPL_RestartWebServer();
}

int ToolCmd_SetWebServerPort(int32_t port) {
  // Checked before the cast to 16 bits, which would turn 65536 into 0.
  if (port < 1 || port > 65535) return 0;
  HttpSrv_Port = uint16_t(port);
  // While the server is off, the port is only stored.
  if (ToolSet.EmulateHttpServer) APPL_RestartWebServer();
  return 1;
}

const long ToolArticleNumber = 0;  // set for an ordered build
const int ToolIsBetaBuild = 0;

// The text ends after 2999 bytes if the paths are very long; snprintf cuts it there.
std::string VersionBoxText() {
  char text[3000];
  std::snprintf(text, sizeof text,
                "Program Information:\r\n  %s\r\n\r\n  Executable:   %s\r\n  Compiled   :   %s\r\n"
                "  Version      :   V %d.%d.%d-%d (major.minor.rev-build)\r\n  SW Article Nr:  %ld (=ordering code Korvo)\r\n"
                "  Beta Status:     %s\r\n  Help File:  %s\\*.htm",
                ProductTitle, ExecutablePath(), BuildDateText, ToolVersion[0], ToolVersion[1], ToolVersion[2],
                ToolVersion[3], ToolArticleNumber, ToolIsBetaBuild ? "BETA or TEST" : "Released version",
                ToolDirs.HelpFile);
  return text;
}
