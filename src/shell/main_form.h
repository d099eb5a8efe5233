// The tool's main window: tabs, tool bar, status panels, the messages panel and
// the 20 ms heartbeat.
#pragma once
#include <QColor>
#include <QMainWindow>

#include "shell/heartbeat.h"
#include "shell/message_panel.h"
#include "shell/new_program.h"
#include "shell/tool_commands.h"
#include "shell/tool_settings.h"

class QAction;
class QMenu;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolBar;
class QWidget;

class TMainForm : public QMainWindow, public MainWindowPort, public MessagePanelSink, public ToolCommandPort,
                  public NewProgramPort {
 public:
  explicit TMainForm(const std::string& commandLineArgument = {}, QWidget* parent = nullptr);
  ~TMainForm() override;

  void FormCreate();
  void FormShow();
  void Timer1Timer();
  void LoadToolSettings();
  int SaveToolSettings(std::string* error = nullptr);

  // Messages panel.
  void DrainMessageQueue();
  void AppendMessageLine(int32_t source, int32_t level, const char* text) override;
  void Btn_DeleteErrorMessagesClick();
  void Btn_StopErrorMessagesClick();
  void Chk_DecimalIDsClick();
  void Chk_AddCommentsClick();
  void ED_StatusMessageDblClick();
  void ED_StatusMessageChange() {}
  void ED_StatusMessageKeyDown(int key);

  void SwitchSimulatorPage(int32_t page) override;

  // Window hook, help and the event breakpoint.
  bool MainWndProc(QObject* watched, QEvent* event);
  bool AppHelp(int32_t command, int32_t data, const char* keyword);
  void ShowBreakpointEvent() override;
  void View2Click();
  void Menu_ShowEventBreakptClick();
  void Menu_DeleteBreakpointsClick();
  // Mouse editing in the simulator window.
  void HandleSimulatorMouse();
  void LoadCurrentPageCopy();
  void UpdateDiagramInfoText() override;
  void SetEventGridColumnWidths(QTableWidget* grid);
  void ShowLocalEventLine(int32_t line);
  void ShowDisplayLineProperties(int32_t line);
  void LeavePageEditorTab();
  void ApplyAudioOutput() override;
  void ApplyUserSkillLevel(int32_t level) override;

  const Heartbeat& HeartbeatState() const { return heartbeat_; }
  // True once the main window closes (the tool shuts down).
  bool Closing() const { return closing_; }

  // Run, stop, reset and closing.
  void RunClick();
  void StopClick();
  void Pnl_ModeClick();
  void Menu_ResetApplicationClick();
  void Btn_CanInterfaceCfgClick();
  void Menu_CANintfSelClick();
  void ScreenSnapshotviaCAN1Click();
  bool FormCloseQuery();
  void FormClose();
  int32_t GetComboCanBaudrate(int32_t index) const;

  // File menu.
  void File1Click();
  void LoadProgram1Click();
  void RecentClick(int slot);
  void Menu_ClearRecentListClick();
  void Menu_SaveProgramClick();
  void Menu_SaveProgramAsClick();
  void Menu_SavePortionsClick();
  void Exit1Click();
  void VersionClick();
  void PageControl1Changing();
  void PageControl1Change();
  void Btn_HelpOnSdoChannelClick();
  void Btn_HelpOnPDOChannelsClick();
  void HelpContents1Click();
  void Help_KeywordIndexClick();
  void LoadProgramFile(const char* path, int fromRecent);
  void UpdateRecentFilesMenu() override;
  void AddRecentFile(const char* path) override;
  void PlaceSimulatorWindow();
  int SavePagesAndCanDbDefs(uint32_t mask);
  int SaveProgramAs(uint32_t mask);
  int QuerySaveOnExit();

  // New program.
  void New1Click();
  void NewSimpleProgramClick();
  void NewUniversalProgramClick();
  void NewProgramAssistant(int32_t simple);

  // NewProgramPort
  int EditGraphicFunctionSupport() override;
  int32_t EditNumber(const char* caption, const char* prompt1, const char* prompt2, int32_t initial,
                     int* modalResult) override;
  void ShowAllPagesTab() override { ShowTab(MainTab::AllPages); }
  void ShowGlobalEventsTab() override;
  void ShowReservedStatus(const char* text) override { ShowStatusMessage(text); }

  // ToolCommandPort
  void UpdateAllTables(int32_t) override {}
  void ShowScriptSource() override {}
  void DisableUndoVars() override;
  void WarnMissingUserFonts() override;
  void ShowStatusMessage(const char* text) override;
  int ChooseOpenFile(const FileDialogRequest& request, std::string* chosen) override;
  int ChooseSaveFile(const FileDialogRequest& request, std::string* chosen) override;
  void ShowSimulatorWindow() override;
  void ShowScreenSnapshotDialog() override;
  void CloseToolWindows() override;
  int WriteToolSettings() override { return SaveToolSettings(nullptr); }

  QTimer* Timer1;
  QTabWidget* PageControl1;
  QWidget* TS_Errors;
  QWidget* TS_AllPages;
  QWidget* TS_CurrentPageDefs;
  QWidget* TS_Variables;
  QWidget* TS_Script;
  QWidget* TS_GeneralSettings;
  QWidget* TS_CANdb;
  QWidget* TS_CanopenConfig;
  QWidget* TS_CanopenChannels;
  QWidget* TS_GlobalEvents;
  QTableWidget* SG_GlobalEvents;
  QTableWidget* SG_EventLines;
  QPlainTextEdit* Mem_DiagramInfo;
  QLabel* Lab_ButtonPanelInfo;
  QLabel* Lab_TextPanelInfo;
  QMenu* View2;
  QAction* Menu_ShowEventBreakpt;
  QAction* Menu_DeleteBreakpoints;
  QMenu* Pop_InsertDisplayLine;
  QTabWidget* PC_CurrentPage;
  QWidget* TS_DisplayLines;
  QWidget* TS_EventDefs;
  QWidget* TS_PageEditor;
  QWidget* TS_DrawCommands;
  QLabel* Pnl_NoCurrentPage;
  QLabel* Lab_PageAtDaylight;
  QLabel* Lab_PageAtNight;
  QPushButton* Btn_ApplyVars;
  QPushButton* Btn_CanInterfaceCfg;
  QPushButton* Btn_UndoVars;
  QLineEdit* Ed_CurrNMTstate;
  QLineEdit* Ed_CurrNMTtime;
  QComboBox* Cb_ToolCanBaudrate;
  QLabel* Pnl_Mode;
  QLabel* Pnl_Progress;
  QLabel* Pnl_Status4;
  QLineEdit* ED_StatusMessage;
  QPlainTextEdit* RichEd_ErrorsAndMessages;
  QLabel* Lab_MsgCursorPos;
  QLabel* Lab_FrameRxCounter;
  QLabel* Lab_FrameTxCounter;
  QLabel* Lab_ErrorFrameCounter;
  QPushButton* Btn_DeleteErrorMessages;
  QPushButton* Btn_StopErrorMessages;
  QCheckBox* Chk_ShowRxFrames;
  QCheckBox* Chk_ShowTxFrames;
  QCheckBox* Chk_ShowErrorFrames;
  QCheckBox* Chk_DecimalIDs;
  QCheckBox* Chk_AddComments;
  QCheckBox* Chk_EnableMsg_CLI;
  QCheckBox* Chk_EnableMsg_CAN;
  QCheckBox* Chk_EnableMsg_COP;
  QCheckBox* Chk_EnableMsg_OtherProts;
  QCheckBox* Chk_PageSwitchesAndTrace;
  QToolBar* ToolBar1;
  QAction* TB_Run;
  QAction* TB_Stop;
  QAction* MI_Exit;
  QMenu* File1;
  QAction* LoadProgram1;
  QAction* Recent[5];
  QAction* Menu_ClearRecentList;
  QAction* New1;
  QAction* NewSimpleProgram;
  QAction* NewUniversalProgram;
  QAction* Menu_SaveProgram;
  QAction* Menu_SaveProgramAs;
  QAction* Menu_SavePortions;
  QAction* Version;
  QAction* HelpContents1;
  QAction* Help_KeywordIndex;
  QAction* MI_Run;
  QAction* MI_Stop;
  QAction* Menu_ResetApplication;
  QAction* Menu_CANintfSel;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // MainWindowPort
  void ShowTab(MainTab tab) override;
  bool IsActiveTab(MainTab tab) override;
  void HideCurrentPageControls() override;
  void CopySwitchesToMessageChecks() override;
  void CopyChecksToSwitches(bool messageClassesToo) override;
  void ShowFrameCounters(int32_t rx, int32_t tx) override;
  void ShowModePanels(const ModePanels& panels) override;
  int ShowAdminWarning() override;
  void CloseMainWindow() override;
  void InfoBox(const char* text) override;
  void TranslateAllForms() override;
  void ShowCurrentPageTabs(int32_t skill) override;
  void DrainMessages() override { DrainMessageQueue(); }
  void RequestCaretLabel() override { caretLabelRequest_ = 1; }
  void UpdateCaretLabel() override;
  void WarnBusOff() override;
  void ShowProgressText(const char* text) override;
  void ShowStatus4Text(const char* text) override;
  void ShowNmtState(const char* text) override;
  void ShowNmtTime(int32_t value) override;
  void ShowDayNight(bool night) override;
  void ShowApplyVars(bool pending, bool red) override;
  void SetCaption(const char* text) override;
  void UpdateSimulatorCaption(const char* text) override;
  void SetEventGridColumnWidths() override;
  bool IsPageEditorActive() override;
  void PollSimulatorMouse() override;
  void RememberSimulatorRightClicks() override;
  void ShowFunctionKeys(const char* text) override;
  // MessagePanelSink
  void BeginUpdate() override;
  void EndUpdate() override;
  void ShowStatusText(const char* text) override;
  void ShowErrorFrameCount(int32_t n) override;

  QWidget* TabWidget(MainTab tab) const;
  void BuildErrorsTab();
  void BuildStatusBar();
  void BuildToolBarAndMenus();
  void BuildEditingControls();

  Heartbeat heartbeat_;
  MainWindowSettings geometry_{};
  OpenSubWindowFlags openSubWindows_{0, 0, 1};  // written back for windows that do not exist yet
  bool closing_ = false;
  int32_t caretLabelRequest_ = 0;
  int32_t tabChanging_ = 0;
  QColor lastColour_ = Qt::black;
  // Mouse editing in the simulator window.
  int32_t lastMouseButton_ = 0;
  int32_t lastRightClicks_ = 0;
  int32_t dragActive_ = 0;
  int32_t dragStartX_ = 0, dragStartY_ = 0;
};

// The main window created by the entry, or null.
extern TMainForm* MainForm;
