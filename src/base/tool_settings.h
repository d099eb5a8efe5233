// The tool's settings as plain values: the variables of the settings file
// and their defaults. Reading and writing the file is the shell's.
#pragma once
#include <cstdint>
#include <string>


// The remembered file password's salted hash, with its terminator.
constexpr int REMEMBERED_PWD_SIZE = 96;

struct ScriptWatch {
  char expr[256];
  int32_t flags;
};

// Section ToolSettings (Language, LanguageTestMode, UserSkills and
// DontCareAboutAdminPrivileges are the process-wide variables of their own).
struct ToolSettingsVars {
  int32_t CanBaudrate;
  int32_t TraceExcludeCanID[10];
  int32_t SerialIntfNr;
  int32_t SerialBaudrate;
  int32_t TerminalNodeID;
  int32_t SimulatedNodeID;
  int32_t TransferMedium;
  char RemoteIP[41];
  char LocalIP[41];
  int32_t RemoteSerialNumber;
  int32_t openABKServerOptions;
  int32_t openABKClientOptions;
  int32_t MarkEditedLine;
  int32_t EnableSpeaker;
  int32_t EmulateHttpServer;
  int32_t CANdbImportOptions;
  int32_t CANdbGraphPreview;  // read only, like the two below
  int32_t CANdbGraphPrevX1;
  int32_t CANdbGraphPrevY1;
  int32_t ShowIntprMessages;
  int32_t ShowPageSwitchTrace;
  int32_t ShowCanDrMessages;
  int32_t ShowCanPrMessages;
  int32_t ShowTransMessages;
  int32_t ShowRxFrames;
  int32_t ShowTxFrames;
  int32_t ShowErrorFrames;
  int32_t UseDecimalFrameIDs;
  int32_t AddCommentsInFrameDisplay;
  int32_t ShowVarValuesInDefinitionTable;
  int32_t EditorSnapToGrid;
  int32_t EditorShowGrid;
  int32_t EditorAlertOnDifferentScreenSize;
  int32_t ScriptEditorSyntaxHighlight;
  int32_t ScriptEditorDebuggerWidth;
  int32_t ScriptEditorTabWidth;
  int32_t ScriptEditorTabLikeBorland;
  char ScriptEditorFontName[81];
  char ScriptDebuggerFontName[81];
  int32_t ScriptEditorFontSize;
  int32_t ScriptDebuggerFontSize;
  ScriptWatch Watch[20];
  char CanLoggerDirectory[256];
  char PlayedLogfileName[256];
  int32_t PlayerChannelsCAN1[4];
  int32_t PlayerChannelsCAN2[4];
  char LogfilePlayerRejectList[256];
  char SimAnalogInput[4][256];
  char DefaultHwProfile[84];
  // Section Passwords: the remembered file password as its salted hash
  // (MakeRememberedPassword), never the password itself.
  char LastFilePwd[REMEMBERED_PWD_SIZE];
};
extern ToolSettingsVars ToolSet;

// Section Directories.
struct ToolDirectories {
  char Executable[512];
  char Icons[512];
  char ScriptIncludes[512];
  char AudioFiles[256];
  char Programs[512];
  char Gallery[256];
  char Fonts[256];
  char HelpFile[256];
  char Browser[511];
  char FontEditor[256];
  char CANopenEDS[256];
  char LoggerUtil[256];
  char SimulatedMC[256];
  char SimulatorBackgrounds[512];
  char OurWebSite[256];
};
extern ToolDirectories ToolDirs;

// Sections MainWindow and HarmonizedColours, and LastSession.
struct MainWindowSettings {
  int32_t Left, Top, Width, Height;
  int32_t MiniPagePreview;
  int32_t AllowSideEffectsInPagePreview;
  int32_t CANdbSplitX;
  int32_t CANdbUseTreeView;
};
extern int32_t HarmonizedColours[7];
extern char RecentFiles[5][512];
extern char CANSimulatorConfig[512];

// The application file that was current before the simulated application first
// replaced itself with another file in this run ("" when it never did). Saving
// writes it as CurrFile; loading a file by the user forgets it.
extern char CurrFileBeforeExec[512];
// Called before the simulated application replaces itself with another file.
void ToolSettings_NoteApplicationReplaced();
void ToolSettings_ForgetReplacedFile();

// Which tool windows are open (section OpenSubWindows).
struct OpenSubWindowFlags {
  int32_t WatchWindow, TsCmdWindow, LcdEmuWindow;
};

// Defaults of every variable above (the process start values).
void ToolSettings_Reset();

class IniFile;
// One section's keys read from or written to ini ("ToolSettings", "Directories",
// "HarmonizedColours", "MainWindow" with win).
void ToolSettings_ReadSection(const IniFile& ini, const char* section, MainWindowSettings* win);
void ToolSettings_WriteSection(IniFile& ini, const char* section, const MainWindowSettings* win);
// The folders beside the program as the directories' defaults.
void ToolSettings_SetDirectoryDefaults();
