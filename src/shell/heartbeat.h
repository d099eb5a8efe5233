// The main window's 20 ms heartbeat without the widgets: the six start-up steps,
// one per tick, then the steady state; and the communication poll that runs the
// simulated 10 ms system tick. The main window implements MainWindowPort.
#pragma once
#include "runtime/sim_calls.h"
#include <cstdint>
#include <string>
#include <vector>

#include "base/tool_state.h"
#include "toolbase/window_state.h"

// The simulator window may mark the selected element (MarkEditedLine while no transfer runs).
extern int32_t ElementMarkingActive;

enum class MainTab { Errors, AllPages, CurrentPageDefs, Variables, Script, GeneralSettings };

// What a mode change shows in the status panels.
struct ModePanels {
  const char* mode;  // translated text of Pnl_Mode
  int modeWidth;
  const char* progress;
  int progressWidth;
  bool progressHighlight;  // light blue "Breakpoint Triggered"
  int status4Width;        // -1 leaves Pnl_Status4 alone
};
// scriptState is Pnl_Mode's text for run mode 1 (null: "Running").
ModePanels ModePanelsForRunMode(int runMode, bool breakpointTriggered, char* numberBuf, int numberBufSize,
                                const char* scriptState = nullptr);
// The script's state as run mode 1 shows it: "NoScript", "S.Stopped", "Running" or "SglStep".
const char* ScriptStateText();

class MainWindowPort {
 public:
  virtual ~MainWindowPort() = default;
  virtual void ShowTab(MainTab) {}
  virtual bool IsActiveTab(MainTab) { return false; }
  virtual void HideCurrentPageControls() {}
  virtual void CopySwitchesToMessageChecks() {}
  virtual void CopyChecksToSwitches(bool messageClassesToo) { (void)messageClassesToo; }
  virtual void ShowFrameCounters(int32_t rx, int32_t tx) { (void)rx; (void)tx; }
  virtual void ShowModePanels(const ModePanels&) {}
  virtual void ApplyAudioOutput() {}
  // The administrator warning; any answer but OK closes the tool unsaved.
  virtual int ShowAdminWarning() { return 1; }
  virtual void CloseMainWindow() {}
  virtual void InfoBox(const char* text) { (void)text; }
  virtual void TranslateAllForms() {}
  virtual void ApplyUserSkillLevel(int32_t level) { (void)level; }
  virtual void ShowScriptSource() {}
  virtual void UpdateAllTables(int32_t flags);
  virtual void ShowCurrentPageTabs(int32_t skill) { (void)skill; }
  virtual void WarnMissingUserFonts() {}
  // Without a window the overview is drawn into Overview_DefaultImage.
  virtual void RenderPagesOverview(int32_t flags);
  virtual void ScriptPeriodicUpdate() {}
  virtual void DrainMessages() {}
  // Asks for the caret label to be refreshed at the next UpdateCaretLabel.
  virtual void RequestCaretLabel() {}
  // Refreshes the caret label when it was requested.
  virtual void UpdateCaretLabel() {}
  virtual void ShowProgressText(const char* text) { (void)text; }
  virtual void DisableUndoVars() {}
  // Btn_ApplyVars: bold while edits are pending, red in every other period.
  virtual void ShowApplyVars(bool pending, bool red) { (void)pending; (void)red; }
  virtual void RefreshVariableValues() {}
  virtual void UpdateSimulatorCaption(const char* text) { (void)text; }
  virtual void ShowNmtState(const char* text) { (void)text; }
  virtual void ShowNmtTime(int32_t value) { (void)value; }
  virtual void ShowDayNight(bool night) { (void)night; }
  virtual void ShowStatus4Text(const char* text) { (void)text; }
  // The bus-off warning after a transfer ended on a CAN bus-off.
  virtual void WarnBusOff() {}
  virtual void SetCaption(const char* text) { (void)text; }
  virtual void SwitchSimulatorPage(int32_t page) { (void)page; }
  // Runs the simulator window's refresh now (after the terminal's reset).
  virtual void RefreshSimulatorNow() {}
  virtual void ShowBreakpointEvent() {}
  virtual void SetEventGridColumnWidths() {}
  virtual void UpdateDiagramInfoText() {}
  virtual bool IsPageEditorActive() { return false; }
  // Mouse editing in the simulator window, when its mouse state changed.
  virtual void PollSimulatorMouse() {}
  // Takes the simulator's right-click counter as handled.
  virtual void RememberSimulatorRightClicks() {}
  virtual void ShowFunctionKeys(const char* text) { (void)text; }
  // The remote terminal's panel mode.
  virtual void EnterRemoteTerminalMode() {}
  virtual bool RemoteTerminalActive() { return false; }
  virtual void RemoteTerminalOutput() {}
  // The watch window (called under the simulator lock).
  virtual bool WatchWindowVisible() { return false; }
  virtual void UpdateWatches() {}
  // After the companion font editor closed: the display-line grid and the status line.
  virtual void RebuildDisplayLinesGrid(int32_t flags) { (void)flags; }
  virtual void ShowStatusLine(const char* text) { (void)text; }
};


// Messages of the start-up steps also reach the messages panel (level 1).
class Heartbeat {
 public:
  // The newest heartbeat asks the password of a received application when the
  // importer runs on the graphical thread.
  explicit Heartbeat(MainWindowPort& port);
  ~Heartbeat();
  Heartbeat(const Heartbeat&) = delete;
  Heartbeat& operator=(const Heartbeat&) = delete;
  void SetCommandLineArgument(const std::string& arg) {
    arguments_.clear();
    if (!arg.empty()) arguments_.push_back(arg);
  }
  // The program's arguments after its name (Qt's own options taken out).
  void SetCommandLineArguments(const std::vector<std::string>& args) { arguments_ = args; }
  // One tick of the main timer.
  void Tick();
  // The communication poll alone, as the tick does it (from the start-up's
  // steady state on, never while the transfer thread runs); called between the
  // ticks so that the simulated 10 ms tick keeps pace with the clock.
  void CommunicationPoll();

  int32_t StartupStep() const { return startupStep_; }
  int32_t Tick16() const { return tick16_; }
  int32_t HighlightEnabled() const { return ElementMarkingActive; }
  // Forces the mode panels to be shown again at the next tick.
  void RefreshModePanels() { shownMode_ = -1; }

 private:
  void StartupTick();
  void Step0();
  void Step1();
  void Step2();
  void Step3();
  void Step4();
  void Step5();
  void SteadyState();
  void EveryTick16();
  void ShowMode();
  void TransferHousekeeping();
  void CompanionMessage();
  void TransferTick(int mode);
  void ShowTransferItem();
  void AskReceivedFilePassword();
  void UpdateWatchesLocked();
  void ReceivedApplication();
  void SimulatorCaption();
  void NodeAndDisplayState();
  void Progress(const char* text);

  MainWindowPort& port_;
  std::vector<std::string> arguments_;
  int32_t startupStep_ = 0;
  int32_t tick16_ = 0;
  int32_t reentry_ = 0;
  int32_t shownMode_ = -1;
  int32_t shownRx_ = -1, shownTx_ = -1;
  int32_t shownLanguage_ = -1;
  uint64_t lastScriptRefresh_ = 0;
  uint64_t erasingSince_ = 0;
  int32_t shownProgress_ = -1;
  uint32_t shownItemKey_ = 0xFFFFFFFFu;
  int32_t shownSerialRx_ = 0, shownSerialTx_ = 0;
  int32_t shownSimPage_ = -1000;
  int32_t shownNmtState_ = -1, shownNmtTime_ = -1;
  int32_t shownNight_ = -1;
  int32_t shownBreakpoint_ = 0;
  bool applyVarsRed_ = false;
  bool startupLoadFailed_ = false;  // the box follows once the start-up is complete
  std::string startupLoadFile_;
  int32_t startupLoadError_ = 0;
  std::string shownFile_;
};

// The main timer's handling of the companion link's pending command code
// ("closed" reloads the font slot being edited, "saved" keeps its file name,
// others are logged); the code is reset.
void HandleCompanionCommand(MainWindowPort& port);
// When the font editor the edit command started has ended: it is reaped and,
// when it never reported "closed", the slot is free again.
void CheckFontEditorEnded(MainWindowPort& port);

// The simulator window's caption for the page shown (-2 the system menu).
void SimulatorCaptionText(int32_t page, const char* name, char* out, int size);
// The NMT state as shown: "Bootup", "Stopped", "Operational", "Pre-Operational" or the number.
const char* NmtStateText(int32_t state, char* numberBuf, int size);

// Start-up step 2's reading of the command-line argument. Returns 1 for a file
// to open (CurrentFileName set), 2 for "/firstrun" (the programs folder's
// default application), 0 for anything else.
int ParseCommandLineArgument(const char* arg, const char* programsFolder);
// The whole command line, in any order: an application file is opened, and
// "/firstrun" opens the default application only when no file is given. A
// relative file name is taken from the current folder. Arguments that are
// neither (a second file too) go into *unknown. Returns 1 when a file, 2 when
// the default application, 0 when nothing became the current file.
int ParseCommandLine(const std::vector<std::string>& args, const char* programsFolder,
                     std::vector<std::string>* unknown);
