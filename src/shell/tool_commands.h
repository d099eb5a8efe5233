// The main window's commands without widgets: run, stop, the mode panel, reset,
// the close query and shutdown, and the file menu (open, recent files, save, save
// as, save portions). The window implements ToolCommandPort; tests install a recorder.
#pragma once
#include <cstdint>
#include <string>

#include "toolbase/file_dialog_request.h"

extern int32_t DirectoryTableEdited;

// Puts a path at the front of the recent list unless it is there already (exact
// compare: Linux names are case-sensitive); 1 when the list changed. A path that
// does not fit a slot is refused (0), never cut.
int RecentFiles_Add(const char* path);

class ToolCommandPort {
 public:
  virtual ~ToolCommandPort() = default;
  // The graphic page editor's changes go into the page array (bit 0: and its
  // page is unloaded).
  virtual void TakeBackPageEditorChanges(int32_t flags);
  virtual void StoreScriptIfEdited();
  // The script editor holds text that is not in the application yet.
  virtual bool ScriptEditorModified();
  virtual void ApplyScriptAndRefresh() {}
  virtual void UpdateAllTables(int32_t flags);
  virtual void MarkEditorPageLoaded();
  virtual void ShowSimulatorWindow() {}
  virtual void LeaveRemoteTerminalMode() {}
  virtual void ShowScreenSnapshotDialog() {}
  virtual void UpdateRecentFilesMenu() {}
  // Puts a path into the recent list (the window also rebuilds its menu items).
  virtual void AddRecentFile(const char* path) { RecentFiles_Add(path); }
  virtual void ShowScriptSource() {}
  virtual void DisableUndoVars() {}
  virtual void WarnMissingUserFonts() {}
  // The terminal constants, settings and directories grids of the settings tab.
  virtual void UpdateTerminalSettingsGrids(int32_t flags) { (void)flags; }
  // Copies the directories grid into the directory settings.
  virtual void ApplyDirectoryTable() { DirectoryTableEdited = 0; }
  // Selects the display line's row in the display-line grid and shows its properties.
  virtual void SelectDisplayLineRow(int32_t line);
  virtual void ShowStatusMessage(const char* text) { (void)text; }
  // 1 and the chosen path, or 0 when cancelled.
  virtual int ChooseOpenFile(const FileDialogRequest& request, std::string* chosen) {
    (void)request, (void)chosen;
    return 0;
  }
  virtual int ChooseSaveFile(const FileDialogRequest& request, std::string* chosen) {
    (void)request, (void)chosen;
    return 0;
  }
  // The simulator, watch and test-command windows, the openABK, CAN-simulator and
  // EDS/DCF creator windows close.
  virtual void CloseToolWindows() {}
  // Writes the tool's settings file; 0 on failure.
  virtual int WriteToolSettings() { return 1; }
  // The tool's CAN rate box shows the rate (kbit/s).
  virtual void ShowToolCanRate(int32_t kbit) { (void)kbit; }
  // The terminal's CAN bus dialog; 1 on OK.
  virtual int EditTerminalCanBus() { return 0; }
  virtual void CloseMainWindow() {}
  // The portions dialog with SavePortionRows, checked[] as they start; 1 on OK
  // with checked[] as the user left them.
  virtual int ChooseSavePortions(bool checked[14]) {
    (void)checked;
    return 0;
  }
};

// Set from the audio-output setting whenever the simulation starts or resets.
extern int32_t SoundEnabled;

void ToolCmd_Run(ToolCommandPort& port);
void ToolCmd_Stop(ToolCommandPort& port);
void ToolCmd_ModePanelClick(ToolCommandPort& port);
void ToolCmd_ResetApplication(ToolCommandPort& port);
void ToolCmd_ScreenSnapshot(ToolCommandPort& port);
// True when the main window may close.
bool ToolCmd_CloseQuery(ToolCommandPort& port);
// Shutdown in its fixed order; the settings are written at most once.
void ToolCmd_Shutdown(ToolCommandPort& port);
// The items of the tool's CAN bit-rate combo box.
extern const char* const ToolCanBaudrateItems[8];
// The close-query text about the settings file, in the selected language.
std::string SettingsSaveFailureText(bool hasAdminRights);

// ---- file menu ----
// Set by a script that loads another application: the settings file then keeps
// this name instead of the current file.
extern char SessionFileOverride[512];

void RecentFiles_Clear();
// "&n  " and the path of slot n.
std::string RecentFiles_Caption(int slot);

// Results of FileCmd_SaveProgramAs.
enum : int { SAVE_AS_CANCELLED = 0, SAVE_AS_SAVED = 1, SAVE_AS_FAILED = 2, SAVE_AS_DECLINED = 3 };

void FileCmd_LoadProgramFile(ToolCommandPort& port, const char* path, int fromRecent);
// The Load command and the recent list: the settings forget a replaced file
// first, then FileCmd_LoadProgramFile.
void FileCmd_OpenProgramFile(ToolCommandPort& port, const char* path, int fromRecent);
// Opens the file of the recent list's slot 0..4 (another slot does nothing).
void FileCmd_OpenRecent(ToolCommandPort& port, int slot);
// Empties the recent list; the window's items follow.
void FileCmd_ClearRecent(ToolCommandPort& port);
int FileCmd_SavePagesAndCanDbDefs(ToolCommandPort& port, uint32_t mask);
int FileCmd_SaveProgramAs(ToolCommandPort& port, uint32_t mask);
// 0 nothing saved (not modified, or No), else the result of FileCmd_SaveProgramAs;
// Cancel, and a cancelled file dialog after Yes, give SAVE_AS_DECLINED, so the
// caller stops and the application stays.
int FileCmd_QuerySaveOnExit(ToolCommandPort& port);
// Save under the current name (Save As when the application has none yet).
int FileCmd_SaveProgram(ToolCommandPort& port);
// "&Save Program" and "Save Program &As.." are enabled.
bool FileCmd_CanSave();
// Caption of the file description item: the description or "< not set yet >".
std::string FileCmd_DescriptionCaption();
// Caption of the password toggle item, translated.
std::string FileCmd_PasswordToggleCaption();
// The settings tab's directories grid has edits that are not applied yet.
extern int32_t DirectoryTableEdited;

// What the file menu shows as it opens (the directories grid's edits applied first).
struct FileMenuState {
  bool canSave;  // "&Save Program" and "Save Program &As.."
  std::string descriptionCaption;
  bool passwordSet;
  std::string passwordToggleCaption;
};
FileMenuState FileCmd_MenuState(ToolCommandPort& port);
// "Save portions": the editors' changes taken in, the portions asked, then Save
// As with their mask; SAVE_AS_CANCELLED when the dialog was cancelled.
int FileCmd_SavePortions(ToolCommandPort& port);

// Writes the settings file now when allowed; a failed write stops later ones.
void ToolCmd_SaveSettingsNow(ToolCommandPort& port, bool allowed);
// The tool's CAN rate picked in its box (kbit/s; nothing while the grids are
// filled or the editor starts): the restart it needs is confirmed (else the box
// shows the rate in use again), the settings are written at once, the
// terminal's rate may follow, and the program may be saved and the tool closed.
void ToolCmd_ChangeToolCanRate(ToolCommandPort& port, int32_t kbit);
// The terminal's CAN bus dialog; on OK the tool's rate (toolKbit, the box's) may
// follow the terminal's.
void ToolCmd_EditTerminalCanSettings(ToolCommandPort& port, int32_t toolKbit);

// The Simulator menu's web server switch and port; the running server restarts
// with the change. A port outside 1..65535 is refused (0).
void ToolCmd_SetWebServer(bool on);
int ToolCmd_SetWebServerPort(int32_t port);

// The rows of the portions dialog.
struct SavePortionRow {
  const char* caption;
  int bit;
};
extern const SavePortionRow SavePortionRows[14];
// The mask after the dialog: SAVE_MASK_ALL with each row's bit set or cleared.
uint32_t SavePortionsMask(const bool checked[14]);

// The box text of a failed load or save: the sentence (translated), the file
// and the cause (ProgramFileErrorText).
std::string FileFailureText(const char* sentence, const char* path, int32_t error);

// The reader and writer the file menu calls (tests may replace them).
struct FileMenuIo {
  int (*load)(const char* path);
  int (*save)(const char* path, uint32_t mask);
  int (*checkPassword)(const char* path, char* remembered);
};
extern FileMenuIo FileIo;
void FileMenu_Reset();

// The text of the version box (Help menu).
std::string VersionBoxText();
// Software article number and beta mark of the build.
extern const long ToolArticleNumber;
extern const int ToolIsBetaBuild;
