/*
 * Builds the main window in code and ties it to the rest of the tool. The constructor creates
 * tabs, menus and bars, installs the hooks through which other modules reach the window, loads the
 * settings and then starts two timers. From then on the heartbeat object does the periodic work
 * and calls back to show modes, messages, counters and tabs. Settings travel both ways between the
 * check boxes, ToolSet and MsgLogSwitch. Code that sets check boxes or switches tabs holds a
 * UiUpdateGuard, so that handlers can tell it from the user's input. Closing stops the timers
 * first, and the destructor takes hooks back.
 */
#include "shell/main_form.h"
#include "pageeditor/line_panel_view.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "windows/can_intf_form1.h"
#include "can/can_sim.h"
#include "can/ucan.h"
#include "toolbase/companion_link.h"
#include "toolbase/help.h"
#include "devices/adc_beeper.h"
#include "devices/audio.h"
#include "windows/lcd_emu_form.h"
#include "devices/lcd_sim_hotspots.h"
#include "display/disp_page.h"
#include "appeditors/app_text_search.h"
#include "base/common_text.h"
#include "project/appl_file.h"
#include "project/tool_module.h"
#include "pageeditor/page_editor.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "toolbase/qt_dialogs.h"
#include "platform/single_instance.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"
#include "scripteditor/script_ed_frame.h"
#include "scripteditor/script_ed_frame_widget.h"
#include "scripteditor/tscmd_form.h"
#include "scripteditor/watch_form.h"
#include "toolbase/dialog_parts.h"
#include "shell/editor_links.h"
#include "shell/immediate_command.h"
#include "shell/main_form_state.h"
#include "base/msg_log.h"
#include "base/please_wait.h"
#include "shell/shell_helpers.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "toolbase/translate_forms.h"
#include "base/translation.h"
#include "windows/file_transfer_form.h"
#include "shell/tool_settings_file.h"
#include "shell/web_server_watch.h"

// Null until the constructor has built the controls, and null again after the destructor. Code
// that is reached through a hook has to test it.
TMainForm* MainForm = nullptr;

namespace {
// The level is first turned into a small colour number, then into a Qt colour; a number outside 1
// to 5 gives gray.
QColor ColourOfLevel(int32_t level) {
  switch (MsgPanel_ColourOfLevel(level)) {
    case 1: return Qt::black;
    case 2: return Qt::darkYellow;
    case 3: return Qt::red;
    case 4: return Qt::blue;
    case 5: return Qt::darkGreen;
    default: return Qt::gray;
  }
}

// The tab widget takes ownership of the page, so nobody has to delete it. In a caption a single &
// marks the shortcut letter, so "Errors && Messages" is shown as "Errors & Messages".
QWidget* NewTab(QTabWidget* tabs, const char* name, const char* caption) {
  auto* page = new QWidget;
  page->setObjectName(name);
  tabs->addTab(page, caption);
  return page;
}


// Lays the widgets out in a row at the top of a tab page; returns the page's layout.
QVBoxLayout* TopRow(QWidget* page, std::initializer_list<QWidget*> widgets) {
  auto* row = new QHBoxLayout;
  for (QWidget* w : widgets) row->addWidget(w);
  // The stretch behind the last widget takes the spare width, which keeps the row together at the
  // left.
  row->addStretch(1);
  // A widget can have only one layout. Call this once per page and add further rows to the
  // returned layout, since a second layout for the same page would not be installed.
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(row);
  return layout;
}

void RepaintMainForm() {
  // repaint() draws at once, where update() would wait for the event loop. The caller may be in
  // the middle of long work and not return to the loop soon.
  if (MainForm) MainForm->repaint();
}

// The window system's pending work while the simulated terminal waits: events,
// input included, and the repaints widgets scheduled when their contents
// changed. Only on the graphical thread.
int ProcessWindowEvents() {
  if (!MainForm || QThread::currentThread() != QCoreApplication::instance()->thread()) return 0;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // The events just processed may have closed or even destroyed the window, so the pointer is
  // tested a second time. 1 tells the waiting caller that the window is closing.
  return MainForm && MainForm->Closing() ? 1 : 0;
}

}  // namespace

// heartbeat_ receives this window before any control exists, so it must not tick until the timers
// start at the very end. The order in between matters: the tab pages come first because the Build
// methods put their controls on them, and FormCreate comes after all of those because it loads the
// settings into the check boxes.
TMainForm::TMainForm(const std::vector<std::string>& commandLine, QWidget* parent)
    : QMainWindow(parent), heartbeat_(*this) {
  setObjectName("TMainForm");
  heartbeat_.SetCommandLineArguments(commandLine);
  EditorStartupPending = 1;
  MsgPanel_Reset();
  MsgQueue_Enable(true);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  TS_Errors = NewTab(PageControl1, "TS_Errors", "Errors && Messages");
  TS_AllPages = NewTab(PageControl1, "TS_AllPages", "All Pages");
  TS_CurrentPageDefs = NewTab(PageControl1, "TS_CurrentPageDefs", "Current Page");
  TS_Variables = NewTab(PageControl1, "TS_Variables", "Variables");
  TS_Script = NewTab(PageControl1, "TS_Script", "Script");
  auto* scriptLayout = new QVBoxLayout(TS_Script);
  scriptLayout->setContentsMargins(0, 0, 0, 0);
  ScriptFrame = new TScriptEdFrame(TS_Script);
  scriptLayout->addWidget(ScriptFrame);
  TS_GeneralSettings = NewTab(PageControl1, "TS_GeneralSettings", "General Settings");
  TS_CANdb = NewTab(PageControl1, "TS_CANdb", "CAN database");
  TS_CanopenConfig = NewTab(PageControl1, "TS_CanopenConfig", "CANopen config");
  TS_CanopenChannels = NewTab(PageControl1, "TS_CanopenChannels", "CANopen channels");
  setCentralWidget(PageControl1);
  // tabBarClicked comes on the mouse press, before the page changes, so PageControl1Changing still
  // sees the old page as current. A change made by code brings currentChanged alone. Both are
  // connected after the tabs were added, because adding the first tab already emits
  // currentChanged.
  connect(PageControl1, &QTabWidget::tabBarClicked, this, [this] { PageControl1Changing(); });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });

  PC_CurrentPage = new QTabWidget(TS_CurrentPageDefs);
  PC_CurrentPage->setObjectName("PC_CurrentPage");
  TS_PageEditor = NewTab(PC_CurrentPage, "TS_PageEditor", "Graphic Editor");
  TS_PageHeader = NewTab(PC_CurrentPage, "TS_PageHeader", "Display Page Header");
  TS_DisplayLines = NewTab(PC_CurrentPage, "TS_DisplayLines", "Display Lines");
  TS_EventDefs = NewTab(PC_CurrentPage, "TS_EventDefs", "Event Definitions");
  TS_DrawCommands = NewTab(PC_CurrentPage, "TS_DrawCommands", "Other Commands");
  // Takes the place of the inner tabs while CurrentPageNr is negative; ShowCurrentPageTabs shows
  // one or the other.
  Pnl_NoCurrentPage = Named<QLabel>("Pnl_NoCurrentPage", "No existing display page.", TS_CurrentPageDefs);
  Pnl_NoCurrentPage->setAlignment(Qt::AlignCenter);
  Lab_PageAtDaylight = Named<QLabel>("Lab_PageAtDaylight", "Page at daylight", TS_CurrentPageDefs);
  Lab_PageAtNight = Named<QLabel>("Lab_PageAtNight", "Page at night", TS_CurrentPageDefs);
  CB_PageSwitcher = Named<QComboBox>("CB_PageSwitcher", TS_CurrentPageDefs);
  CB_PageSwitcher->setMinimumWidth(160);
  Btn_PrevPage = Named<QPushButton>("Btn_PrevPage", "prev", TS_CurrentPageDefs);
  Btn_NextPage = Named<QPushButton>("Btn_NextPage", "next", TS_CurrentPageDefs);
  QVBoxLayout* pageLayout =
      TopRow(TS_CurrentPageDefs, {CB_PageSwitcher, Btn_PrevPage, Btn_NextPage, Lab_PageAtDaylight, Lab_PageAtNight});
  pageLayout->addWidget(PC_CurrentPage);
  pageLayout->addWidget(Pnl_NoCurrentPage);

  Btn_ApplyVars = Named<QPushButton>("Btn_ApplyVars", "Apply", TS_Variables);
  Btn_UndoVars = Named<QPushButton>("Btn_UndoVars", "Undo", TS_Variables);
  TopRow(TS_Variables, {Btn_ApplyVars, Btn_UndoVars})->addStretch(1);

  Ed_CurrNMTstate = Named<QLineEdit>("Ed_CurrNMTstate", TS_CanopenConfig);
  Ed_CurrNMTtime = Named<QLineEdit>("Ed_CurrNMTtime", TS_CanopenConfig);
  for (QLineEdit* e : {Ed_CurrNMTstate, Ed_CurrNMTtime}) e->setReadOnly(true);
  TopRow(TS_CanopenConfig, {Ed_CurrNMTstate, Ed_CurrNMTtime})->addStretch(1);

  // With an empty list the call just gives the page its layout.
  TopRow(TS_GeneralSettings, {});

  BuildErrorsTab();
  BuildStatusBar();
  BuildToolBarAndMenus();
  BuildEditingControls();
  BuildPageTab();
  BuildVariablesTab();
  BuildEventTabs();
  BuildLinePanel();
  BuildCanDbTab();
  BuildTextArrayTab();
  BuildIconsTab();
  BuildUserFontMenu();
  BuildDayNight();
  BuildHelpMenuEntries();
  BuildTransferMenu();
  BuildToolSettingsGroup();
  BuildDeviceDialogItems();
  BuildCanopenTabs();
  BuildViewMenuEntries();
  BuildSimulationOptions();
  InstallFormKeyPreview();
  BuildOptionsMenus();
  resize(1000, 700);

  // Two clocks: Timer1 ticks the heartbeat every 20 ms and PollTimer polls the communication every
  // 5 ms, about four times per tick. Qt does not queue up missed timeouts, so a slow handler loses
  // ticks and counting them does not measure time.
  Timer1 = new QTimer(this);
  Timer1->setInterval(20);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  PollTimer = new QTimer(this);
  PollTimer->setTimerType(Qt::PreciseTimer);
  PollTimer->setInterval(5);
  connect(PollTimer, &QTimer::timeout, this, [this] {
    // Polling depends on the heartbeat: while Timer1 is stopped, a poll timeout does nothing.
    if (Timer1->isActive()) heartbeat_.CommunicationPoll();
  });
  // The web server's sockets wake the loop: requests are served as they come.
  new WebServerWatch([this] { return !closing_ && heartbeat_.StartupStep() > 5 && MsgQueue_IsEnabled(); }, this);
  // Set before the hooks are installed, because RepaintMainForm and ProcessWindowEvents do nothing
  // as long as it is null.
  MainForm = this;
  SetMainWindowForBoxes(this);
  KeepDialogSizes();
  SetBoxHelpOpener(Help_ShowTopic);
  SetUpdateMainFormNowHook(RepaintMainForm);
  SetWindowEventsHook(ProcessWindowEvents);
  SetActiveToolPort(this);
  FTU_InstallTransferWindow();
  CanIntf_InstallSelectHook();
  InstallSearchWindows();
  FormCreate();
  UpdateRecentFilesMenu();
  // Last of all, since a tick may touch any control, hook or setting prepared above.
  Timer1->start();
  PollTimer->start();
}

// Undoes what the constructor and FormCreate registered outside the window. This happens before
// the base class destroys the child widgets, so that no timer or hook reaches a control that is
// gone. The two ports are taken back only while they are still this window; one that somebody else
// has set since then stays in place.
TMainForm::~TMainForm() {
  // Focus moves while the window closes: nothing of this window follows it then.
  disconnect(qApp, &QApplication::focusChanged, this, nullptr);
  delete formKeyFilter_;
  Timer1->stop();
  IPC_CloseLink(&ToolCompanionLink);
  PollTimer->stop();
  SetUpdateMainFormNowHook(nullptr);
  SetWindowEventsHook(nullptr);
  if (&ActiveToolPort() == this) SetActiveToolPort(nullptr);
  if (&ActivePageTabPort() == this) SetActivePageTabPort(nullptr);
  if (DISP_PageShownHook) DISP_PageShownHook = nullptr;
  CanIntf_SelectHook = nullptr;
  if (MainForm == this) {
    MainForm = nullptr;
    AppTextSearch_SetPort(nullptr);
  }
}

void TMainForm::BuildErrorsTab() {
  RichEd_ErrorsAndMessages = new QPlainTextEdit(TS_Errors);
  RichEd_ErrorsAndMessages->setObjectName("RichEd_ErrorsAndMessages");
  RichEd_ErrorsAndMessages->setReadOnly(true);
  RichEd_ErrorsAndMessages->setLineWrapMode(QPlainTextEdit::NoWrap);
  RichEd_ErrorsAndMessages->setFont(QFont("Monospace"));

  auto label = [this](const char* name, const char* text) { return Named<QLabel>(name, text, TS_Errors); };
  auto check = [this](const char* name, const char* text) { return Named<QCheckBox>(name, text, TS_Errors); };
  Btn_DeleteErrorMessages = Named<QPushButton>("Btn_DeleteErrorMessages", "Delete", TS_Errors);
  Btn_StopErrorMessages = Named<QPushButton>("Btn_StopErrorMessages", "Stop", TS_Errors);
  Btn_HelpOnErrors = Named<QPushButton>("Btn_HelpOnErrors", "&Help", TS_Errors);
  Lab_MsgCursorPos = label("Lab_MsgCursorPos", "1:1");
  Lab_MsgCursorPos->setProperty("tag", 16);
  auto* msgFrom = label("Lab_ShowMessagesFrom", "Show messages from:");
  Chk_EnableMsg_CLI = check("Chk_EnableMsg_CLI", "Interpreter");
  Chk_EnableMsg_CAN = check("Chk_EnableMsg_CAN", "CAN driver");
  Chk_EnableMsg_COP = check("Chk_EnableMsg_COP", "higher CAN protocols");
  Chk_EnableMsg_OtherProts = check("Chk_EnableMsg_OtherProts", "Other protocols");
  Chk_PageSwitchesAndTrace = check("Chk_PageSwitchesAndTrace", "page-switching && trace");
  Chk_ShowRxFrames = check("Chk_ShowRxFrames", "Show RX frames");
  Chk_ShowTxFrames = check("Chk_ShowTxFrames", "Show TX frames");
  Chk_ShowErrorFrames = check("Chk_ShowErrorFrames", "Show Error frames");
  Chk_DecimalIDs = check("Chk_DecimalIDs", "decimal IDs");
  Chk_AddComments = check("Chk_AddComments", "Add comments");
  auto* rxCaption = label("Lab_RxFrames", "Rx frames:");
  auto* txCaption = label("Lab_TxFrames", "Tx frames:");
  auto* errCaption = label("Lab_ErrorFrames", "Error frames:");
  Lab_FrameRxCounter = label("Lab_FrameRxCounter", "0");
  Lab_FrameTxCounter = label("Lab_FrameTxCounter", "0");
  Lab_ErrorFrameCounter = label("Lab_ErrorFrameCounter", "0");
  for (QLabel* l : {Lab_FrameRxCounter, Lab_FrameTxCounter, Lab_ErrorFrameCounter}) l->setProperty("tag", 16);

  // The message classes and the frame monitor: hidden while the panel is a remote terminal.
  Gb_EnableErrors = new QWidget(TS_Errors);
  Gb_EnableErrors->setObjectName("Gb_EnableErrors");
  Grp_FrameMonitor = new QWidget(TS_Errors);
  Grp_FrameMonitor->setObjectName("Grp_FrameMonitor");
  auto* side = new QVBoxLayout;
  side->addWidget(Btn_DeleteErrorMessages);
  side->addWidget(Btn_StopErrorMessages);
  side->addWidget(Btn_HelpOnErrors);
  side->addSpacing(8);
  auto* classes = new QVBoxLayout(Gb_EnableErrors);
  classes->setContentsMargins(0, 0, 0, 0);
  classes->addWidget(msgFrom);
  for (QCheckBox* c : {Chk_EnableMsg_CLI, Chk_EnableMsg_CAN, Chk_EnableMsg_COP, Chk_EnableMsg_OtherProts,
                       Chk_PageSwitchesAndTrace})
    classes->addWidget(c);
  side->addWidget(Gb_EnableErrors);
  side->addSpacing(8);
  auto* frames = new QVBoxLayout(Grp_FrameMonitor);
  frames->setContentsMargins(0, 0, 0, 0);
  for (QCheckBox* c : {Chk_ShowRxFrames, Chk_ShowTxFrames, Chk_ShowErrorFrames, Chk_DecimalIDs, Chk_AddComments})
    frames->addWidget(c);
  auto* counters = new QGridLayout;
  counters->addWidget(rxCaption, 0, 0);
  counters->addWidget(Lab_FrameRxCounter, 0, 1);
  counters->addWidget(txCaption, 1, 0);
  counters->addWidget(Lab_FrameTxCounter, 1, 1);
  counters->addWidget(errCaption, 2, 0);
  counters->addWidget(Lab_ErrorFrameCounter, 2, 1);
  frames->addLayout(counters);
  side->addWidget(Grp_FrameMonitor);
  side->addStretch(1);
  side->addWidget(Lab_MsgCursorPos);
  LAB_ErrorMessages = label("LAB_ErrorMessages", "Errors && Messages");
  Lab_ErrMsgUsage = label("Lab_ErrMsgUsage", "Right-click on message to find error-location");
  auto* heading = new QHBoxLayout;
  heading->addWidget(LAB_ErrorMessages);
  heading->addWidget(Lab_ErrMsgUsage, 1);
  auto* panel = new QVBoxLayout;
  panel->addLayout(heading);
  panel->addWidget(RichEd_ErrorsAndMessages, 1);
  auto* layout = new QHBoxLayout(TS_Errors);
  // The stretch factor gives all extra width to the message text; the column of buttons and check
  // boxes keeps its own width.
  layout->addLayout(panel, 1);
  layout->addLayout(side);
  BuildRemoteTerminalControls();

  connect(Btn_DeleteErrorMessages, &QPushButton::clicked, this, [this] { Btn_DeleteErrorMessagesClick(); });
  connect(Btn_StopErrorMessages, &QPushButton::clicked, this, [this] { Btn_StopErrorMessagesClick(); });
  connect(Btn_HelpOnErrors, &QPushButton::clicked, this, [this] { Btn_HelpOnErrorsClick(); });
  // clicked is emitted for the user's clicks but not for setChecked. Code that sets these two
  // boxes must therefore copy their state to MsgLogSwitch itself, as LoadToolSettings does.
  connect(Chk_DecimalIDs, &QCheckBox::clicked, this, [this] { Chk_DecimalIDsClick(); });
  connect(Chk_AddComments, &QCheckBox::clicked, this, [this] { Chk_AddCommentsClick(); });
}

void TMainForm::BuildStatusBar() {
  auto panel = [this](const char* name, int width) {
    auto* l = new QLabel(this);
    l->setObjectName(name);
    l->setProperty("tag", 16);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setFixedWidth(width);
    // Lets the label paint the Window colour of its palette. ShowModePanels relies on it to
    // highlight the progress panel; a label without it would stay transparent.
    l->setAutoFillBackground(true);
    return l;
  };
  Pnl_Mode = panel("Pnl_Mode", 48);
  Pnl_Progress = panel("Pnl_Progress", 4);
  Pnl_Status4 = panel("Pnl_Status4", 4);
  ED_StatusMessage = new QLineEdit(this);
  ED_StatusMessage->setObjectName("ED_StatusMessage");
  // Both controls are plain Qt widgets without a subclass, so their key presses, clicks and double
  // clicks are picked up in eventFilter.
  ED_StatusMessage->installEventFilter(this);
  Pnl_Mode->installEventFilter(this);
  // textChanged also comes for texts set by ShowStatusText, not just for typing, so the handler
  // has to tell the two apart.
  connect(ED_StatusMessage, &QLineEdit::textChanged, this, [this] { ED_StatusMessageChange(); });
  statusBar()->addWidget(Pnl_Mode);
  statusBar()->addWidget(Pnl_Progress);
  statusBar()->addWidget(Pnl_Status4);
  statusBar()->addWidget(ED_StatusMessage, 1);
}

void TMainForm::BuildToolBarAndMenus() {
  // Adds a menu entry, names it and connects its handler. With the window as context object the
  // connection ends when the window is destroyed. The handlers take no argument, so Qt drops the
  // checked flag of triggered.
  auto action = [this](QMenu* menu, const char* name, const char* caption, auto handler) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  File1 = menuBar()->addMenu("&File");
  File1->setObjectName("File1");
  connect(File1, &QMenu::aboutToShow, this, [this] { File1Click(); });
  LoadProgram1 = action(File1, "LoadProgram1", "&Load Program", [this] { LoadProgramFile(CurrentFileName, 0); });
  QMenu* recent = File1->addMenu("&Recent files");
  recent->setObjectName("MI_RecentFiles");
  // Five fixed entries are created once with a placeholder caption. Each handler captures its own
  // i by value, so the third entry calls FileCmd_OpenRecent with 2 whatever file name it shows at
  // that time.
  for (int i = 0; i < 5; ++i) {
    std::string name = "Recent" + std::to_string(i);
    Recent[i] = action(recent, name.c_str(), "<unused>", [this, i] { FileCmd_OpenRecent(*this, i); });
    Recent[i]->setProperty("tag", 16);  // file names
  }
  Menu_ClearRecentList = action(recent, "Menu_ClearRecentList", "&Clear list", [this] { FileCmd_ClearRecent(*this); });
  New1 = action(File1, "New1", "&New", [this] { New1Click(); });
  File1->addSeparator();
  Menu_SaveProgram = action(File1, "Menu_SaveProgram", "&Save Program", [this] { FileCmd_SaveProgram(*this); });
  Menu_SaveProgramAs =
      action(File1, "Menu_SaveProgramAs", "Save Program &As..", [this] { FileCmd_SaveProgramAs(*this, SAVE_MASK_ALL); });
  Menu_SavePortions =
      action(File1, "Menu_SavePortions", "Save portions (for &debugging)", [this] { FileCmd_SavePortions(*this); });
  File1->addSeparator();
  MI_Exit = action(File1, "Exit1", "E&xit", [this] {
    BreakRequest = 1;
    close();
  });

  QMenu* run = menuBar()->addMenu("&Simulator");
  run->setObjectName("MI_Simulator");
  MI_Run = action(run, "Run", "&Run", [this] { RunClick(); });
  MI_Stop = action(run, "Stop", "&Stop", [this] { StopClick(); });
  Menu_ResetApplication = action(run, "Menu_ResetApplication", "Reset", [this] { ToolCmd_ResetApplication(*this); });
  BuildSimulatorTools(run);

  QMenu* options = menuBar()->addMenu("&Options");
  options->setObjectName("MI_Options");
  Menu_CANintfSel = action(options, "Menu_CANintfSel", "CAN &interface selection", [this] { Menu_CANintfSelClick(); });

  QMenu* assistant = menuBar()->addMenu("&Assistant");
  assistant->setObjectName("MI_Assistant");
  auto assist = [this](int32_t simple) {
    TakeBackPageEditorChanges(0);
    NewProgramAssistant(simple);
  };
  NewSimpleProgram = action(assistant, "NewSimpleProgram", "&New Program, simple", [assist] { assist(1); });
  NewUniversalProgram = action(assistant, "NewUniversalProgram", "New Program, &universal", [assist] { assist(0); });

  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("MI_Help");
  HelpContents1 = action(help, "HelpContents1", "&Contents", [] { Help_ShowTopic(1); });
  Help_KeywordIndex = action(help, "Help_KeywordIndex", "&Keyword index", [] { Help_ShowTopic(3); });
  Version = action(help, "Version", "&Version", [] {
    ShowMessageBox(VersionBoxText().c_str(), nullptr, MB_OK | MB_ICONINFORMATION, 0);
  });

  ToolBar1 = addToolBar("ToolBar1");
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->toggleViewAction()->setProperty("tag", 16);
  TB_Run = ToolBar1->addAction(style()->standardIcon(QStyle::SP_MediaPlay), "Run");
  TB_Run->setObjectName("TB_Run");
  TB_Run->setToolTip("Run the simulated terminal");
  TB_Stop = ToolBar1->addAction(style()->standardIcon(QStyle::SP_MediaStop), "Stop");
  TB_Stop->setObjectName("TB_Stop");
  TB_Stop->setToolTip("Stop the simulated terminal");
  connect(TB_Run, &QAction::triggered, this, [this] { RunClick(); });
  connect(TB_Stop, &QAction::triggered, this, [this] { StopClick(); });
}

void TMainForm::FormCreate() {
  // One instance at a time: when the name cannot be acquired the process ends here with exit code
  // 0. std::exit does not unwind the stack, so the constructor that called this never finishes.
  if (NamedMutex_Acquire("XutTool") == 0) std::exit(0);
  UiUpdateCounter = 0;
  EditorStartupPending = 1;
  MainLoopBusyCount = 0;
  PendingSimulatorPage = -1;
  CurrentPageNr = -1;
  OverviewRefreshFlags = 0x84;
  MsgPanel.statusTyping = MsgPanel.statusReserved = 0;
  MsgLog_SetStopped(false);
  // Companions answer to our socket, numbered by the process id.
  FontEditSlot = -1;
  IPC_InitLink(&ToolCompanionLink, int64_t(getpid()), 0, 0);
  MainForm_InitCopyBuffers();
  // A hidden tab stays in the tab widget and keeps its index, so indexOf still finds it and it can
  // be shown again later.
  PageControl1->setTabVisible(PageControl1->indexOf(TS_CANdb), false);
  for (QWidget* tab : {TS_CanopenConfig, TS_CanopenChannels, TS_Script})
    PageControl1->setTabVisible(PageControl1->indexOf(tab), true);
  // A provisional title, in place before the module and the settings are initialised. The final
  // one has to wait until SelectLanguage has run, because it passes through TranslateText.
  StrCopyBounded(ProductTitle, "CANopen Panelwright", sizeof ProductTitle);
  ToolModule_Init();
  LoadToolSettings();
  SelectLanguage(Language);
  Help_SetDirectory(this, ToolDirs.HelpFile, HelpTopicTable, Language);
  // For the version numbers 1, 2, 3 and 4 and an untranslated name this gives "CANopen Panelwright
  // V 1.2.3-4". The build date is added to the window title alone, not to ProductTitle.
  std::snprintf(ProductTitle, sizeof ProductTitle, "%s V %d.%d.%d-%d", TranslateText(0, "CANopen Panelwright"),
                ToolVersion[0], ToolVersion[1], ToolVersion[2], ToolVersion[3]);
  setWindowTitle(QString::fromUtf8(ProductTitle) + "   compiled " + BuildDateText);
  CanSim_Init();
  ScriptEd_LinkToTerminal();
  // The lambda captures nothing, so it can serve as a plain function pointer. The leading :: picks
  // the free function. From now on a page shown by the display is also selected for editing.
  DISP_PageShownHook = [](int page) { ::SelectPageForEditing(page, 0); };
  SetActivePageTabPort(this);
  InstallEditorLinks();
}

// Reopens the simulator window if the settings say that it was open. LcdEmuForm must have been
// created by then; while it is null the remembered state is kept but nothing is shown. The window
// is placed before it is shown, so that it does not jump.
void TMainForm::FormShow() {
  openSubWindows_ = ToolSettings_ReadOpenSubWindows(SettingsFilePath);
  if (openSubWindows_.LcdEmuWindow && LcdEmuForm) {
    PlaceSimulatorWindow();
    LcdEmuForm->show();
  }
  Lab_ButtonPanelInfo->clear();
  Lab_TextPanelInfo->clear();
}

void TMainForm::PlaceSimulatorWindow() {
  // A simulator window without a remembered position opens beside this one.
  LcdEmuForm->PlaceBesideMainWindow(this, menuBar()->mapToGlobal(QPoint(0, menuBar()->height())).y());
}

void TMainForm::LoadToolSettings() {
  // The struct starts with the window's present position and size and keeps its preview and tree
  // view flags. The loader then works on it, and the window moves to whatever it holds afterwards.
  geometry_ = MainWindowSettings{x(), y(), width(), height(), geometry_.MiniPagePreview,
                                 geometry_.AllowSideEffectsInPagePreview, 200, geometry_.CANdbUseTreeView};
  ToolSettings_Load(SettingsFilePath, geometry_);
  ApplyCanDbLayout(geometry_.CANdbSplitX, geometry_.CANdbUseTreeView);
  move(geometry_.Left, geometry_.Top);
  resize(geometry_.Width, geometry_.Height);
  // The guard lasts to the end of the method, so all the boxes below are set as a fill and not as
  // the user's input.
  UiUpdateGuard filling;
  Chk_ShowRxFrames->setChecked(ToolSet.ShowRxFrames);
  Chk_ShowTxFrames->setChecked(ToolSet.ShowTxFrames);
  Chk_ShowErrorFrames->setChecked(ToolSet.ShowErrorFrames);
  Chk_DecimalIDs->setChecked(ToolSet.UseDecimalFrameIDs);
  Chk_AddComments->setChecked(ToolSet.AddCommentsInFrameDisplay);
  Chk_MarkEditedLine->setChecked(ToolSet.MarkEditedLine != 0);
  Chk_ShowMiniPageOverview->setChecked(geometry_.MiniPagePreview != 0);
  Chk_PgOvwSideEffects->setChecked(geometry_.AllowSideEffectsInPagePreview != 0);
  // setChecked does not emit clicked, so the handlers of the check boxes will not do this copy.
  // Without these lines the message log would keep its old switches until the user clicked a box.
  MsgLogSwitch.decimalIds = ToolSet.UseDecimalFrameIDs;
  MsgLogSwitch.addComments = ToolSet.AddCommentsInFrameDisplay;
  MsgLogSwitch.protocolFrames = ToolSet.ShowCanPrMessages;
  MsgLogSwitch.pageSwitchesAndTrace = ToolSet.ShowPageSwitchTrace;
}

// The way back of LoadToolSettings: reads the boxes and the geometry from the live controls, then
// writes everything in one call. The caller gets the writer's result, and error is passed through
// to it.
int TMainForm::SaveToolSettings(std::string* error) {
  ToolSet.ShowRxFrames = Chk_ShowRxFrames->isChecked();
  ToolSet.ShowTxFrames = Chk_ShowTxFrames->isChecked();
  ToolSet.ShowErrorFrames = Chk_ShowErrorFrames->isChecked();
  ToolSet.UseDecimalFrameIDs = Chk_DecimalIDs->isChecked();
  ToolSet.AddCommentsInFrameDisplay = Chk_AddComments->isChecked();
  geometry_.Left = x();
  geometry_.Top = y();
  geometry_.Width = width();
  geometry_.Height = height();
  geometry_.MiniPagePreview = Chk_ShowMiniPageOverview->isChecked() ? 1 : 0;
  CanDbLayout(&geometry_.CANdbSplitX, &geometry_.CANdbUseTreeView);
  // While closing, closeEvent has already noted the visibility and then closed the simulator
  // window. Asking again would store false: with the simulator open at exit, closeEvent notes
  // true, and this test keeps that true for the next start.
  if (LcdEmuForm && !closing_) openSubWindows_.LcdEmuWindow = LcdEmuForm->isVisible();
  return ToolSettings_Save(SettingsFilePath, geometry_, openSubWindows_, error);
}

void TMainForm::Timer1Timer() { heartbeat_.Tick(); }

// FormCloseQuery may refuse, and then nothing has been changed yet. Once it agrees, the timers
// stop before anything is taken down, so no tick meets a half closed window. closing_ is set
// before the simulator window closes and before FormClose, because SaveToolSettings, the web
// server watch and ProcessWindowEvents look at it.
void TMainForm::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  Timer1->stop();
  PollTimer->stop();
  closing_ = true;
  // The simulator window writes its own section when it closes; whether it was
  // open goes into the main window's sections.
  if (LcdEmuForm) {
    // Must be read before close(), which makes the window invisible.
    openSubWindows_.LcdEmuWindow = LcdEmuForm->isVisible();
    if (LcdEmuForm->isVisible()) LcdEmuForm->close();
  }
  FormClose();
  event->accept();
  // Ends the event loop even if other windows of the tool are still open.
  QApplication::quit();
}

// ---- messages panel -------------------------------------------------------

void TMainForm::DrainMessageQueue() {
  // The window passes itself as the port, so the queued messages come back through methods such as
  // AppendMessageLine. The status slots follow once the queue has been worked off.
  MsgPanel_Drain(*this);
  MsgPanel_ShowStatusSlots(*this);
}

// Painting is held back during a batch of lines and done once in EndUpdate. The two calls must
// come in pairs, or the text would stay frozen on the screen.
void TMainForm::BeginUpdate() { RichEd_ErrorsAndMessages->setUpdatesEnabled(false); }
void TMainForm::EndUpdate() { RichEd_ErrorsAndMessages->setUpdatesEnabled(true); }

void TMainForm::AppendMessageLine(int32_t, int32_t level, const char* text) {
  QTextDocument* doc = RichEd_ErrorsAndMessages->document();
  QTextCursor c(doc);
  // The oldest line goes before the new one is added, one per call. With a limit of M the text
  // grows to M + 1 lines; from then on each one-line message removes one and adds one, so the
  // count stays there.
  if (doc->blockCount() > MSG_PANEL_MAX_LINES) {
    c.movePosition(QTextCursor::Start);
    // Selecting up to the start of the next block includes the line end, so no empty line is left
    // at the top.
    c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    c.removeSelectedText();
  }
  c.movePosition(QTextCursor::End);
  // Asked before inserting: the first message goes into the block that an empty document already
  // has, without a blank line above it.
  bool empty = doc->isEmpty();
  QTextCharFormat format;
  // A negative level keeps the colour of the line before, so a continued message looks like one
  // piece.
  if (level >= 0) lastColour_ = ColourOfLevel(level);
  format.setForeground(lastColour_);
  if (!empty) c.insertBlock();
  c.insertText(QString::fromUtf8(text), format);
  // Puts the caret at the end, which also scrolls the new line into view. The label with the caret
  // position is merely requested here and written by UpdateCaretLabel, so a burst of messages
  // costs one update.
  RichEd_ErrorsAndMessages->setTextCursor(c);
  caretLabelRequest_ = 1;
}

void TMainForm::ShowStatusText(const char* text) { ED_StatusMessage->setText(QString::fromUtf8(text)); }

void TMainForm::ShowErrorFrameCount(int32_t n) { Lab_ErrorFrameCounter->setText(QString::number(n)); }

void TMainForm::AppendTestCommandText(const char* text) { TsCmdForm_AppendResult(text); }
bool TMainForm::WatchWindowVisible() { return WatchForm_Visible(); }
void TMainForm::UpdateWatches() { WatchForm_Update(); }

void TMainForm::UpdateCaretLabel() {
  if (!caretLabelRequest_) return;
  caretLabelRequest_ = 0;
  QTextCursor c = RichEd_ErrorsAndMessages->textCursor();
  // Qt counts from zero and the label from one, column first: position 4 in block 11 is shown as
  // "5:12".
  Lab_MsgCursorPos->setText(QString("%1:%2").arg(c.positionInBlock() + 1).arg(c.blockNumber() + 1));
}

void TMainForm::Btn_DeleteErrorMessagesClick() {
  // The Delete and Stop buttons have a second role in remote terminal mode: this one opens the
  // remote control menu at the mouse, the other leaves the mode. The messages stay untouched in
  // that case.
  if (MsgPanel.remoteTerminal) {
    Pop_RemoteControlTerminal->popup(QCursor::pos());
    return;
  }
  RichEd_ErrorsAndMessages->clear();
  MsgPanel.statusReserved = 0;
  // A command that the user is just typing into the status line must survive the deletion of the
  // messages.
  if (!MsgPanel.statusTyping) ED_StatusMessage->clear();
}

void TMainForm::Btn_StopErrorMessagesClick() {
  if (MsgPanel.remoteTerminal) {
    LeaveRemoteTerminalMode();
    return;
  }
  // The button names what the next click will do: "RUN" while the log is stopped, "Stop" while it
  // runs.
  MsgLog_SetStopped(!MsgLog_IsStopped());
  Btn_StopErrorMessages->setText(TranslateText(0, MsgLog_IsStopped() ? "RUN" : "Stop"));
}

void TMainForm::Chk_DecimalIDsClick() { MsgLogSwitch.decimalIds = Chk_DecimalIDs->isChecked(); }
void TMainForm::Chk_AddCommentsClick() { MsgLogSwitch.addComments = Chk_AddComments->isChecked(); }

void TMainForm::ED_StatusMessageDblClick() {
  MsgPanel.statusReserved = 0;
  ShowTab(MainTab::Errors);
}

// The first key only switches the field from showing messages to typing. The old text is cleared,
// and as eventFilter passes the event on, the field still receives the key: typing "r" leaves an
// "r" in the emptied field. Enter as the first key therefore runs nothing. Later Enter keys run
// the whole text, which stays in the field.
void TMainForm::ED_StatusMessageKeyDown(int key) {
  if (!MsgPanel.statusTyping) {
    ED_StatusMessage->clear();
    MsgPanel.statusTyping = 1;
    return;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // The byte array has to be a named variable: constData points into it, and the command reads
    // the text during the whole call.
    QByteArray command = ED_StatusMessage->text().toUtf8();
    ExecuteImmediateCommand(command.constData());
  }
}

// Sees the events of each object on which this window was installed as a filter. The first two
// handlers may consume an event by returning true. The blocks after them just react and let it
// pass, so the widgets still do their normal work with keys, clicks and resizing.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (MainWndProc(watched, event)) return true;
  if (RemoteTerminalPanelEvent(watched, event)) return true;
  if (watched == ED_StatusMessage) {
    if (event->type() == QEvent::KeyPress) ED_StatusMessageKeyDown(static_cast<QKeyEvent*>(event)->key());
    if (event->type() == QEvent::MouseButtonDblClick) ED_StatusMessageDblClick();
  }
  if (watched == Pnl_Mode && event->type() == QEvent::MouseButtonPress) Pnl_ModeClick();
  if (watched == TS_DisplayLines && event->type() == QEvent::Resize) TS_DisplayLinesResize();
  if ((watched == TS_GlobalEvents || watched == TS_EventDefs) && event->type() == QEvent::Resize)
    SetEventGridColumnWidths();
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == Ed_PageTextColor) Ed_PageTextColorDblClick();
    if (watched == Ed_PageBackgndColor) Ed_PageBackgndColorDblClick();
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- the heartbeat's window side ------------------------------------------

QWidget* TMainForm::TabWidget(MainTab tab) const {
  switch (tab) {
    case MainTab::Errors: return TS_Errors;
    case MainTab::AllPages: return TS_AllPages;
    case MainTab::CurrentPageDefs: return TS_CurrentPageDefs;
    case MainTab::Variables: return TS_Variables;
    case MainTab::Script: return TS_Script;
    case MainTab::GeneralSettings: return TS_GeneralSettings;
  }
  // Reached only for a value outside the enumeration; the messages page is the fallback.
  return TS_Errors;
}

// setCurrentWidget emits currentChanged before it returns, so PageControl1Change runs while the
// guard is still held and can tell this from a click by the user.
void TMainForm::ShowTab(MainTab tab) {
  UiUpdateGuard filling;
  PageControl1->setCurrentWidget(TabWidget(tab));
}

bool TMainForm::IsActiveTab(MainTab tab) { return PageControl1->currentWidget() == TabWidget(tab); }

// Hides the inner tabs and the notice alike. ShowCurrentPageTabs later makes exactly one of them
// visible again.
void TMainForm::HideCurrentPageControls() {
  PC_CurrentPage->hide();
  Pnl_NoCurrentPage->hide();
}

// Copies the message classes from the settings to the boxes; CopyChecksToSwitches goes the other
// way. Call this one first after the settings have changed, or the old state of the boxes would
// overwrite them.
void TMainForm::CopySwitchesToMessageChecks() {
  UiUpdateGuard filling;
  Chk_EnableMsg_CLI->setChecked(ToolSet.ShowIntprMessages);
  Chk_EnableMsg_CAN->setChecked(ToolSet.ShowCanDrMessages);
  Chk_EnableMsg_COP->setChecked(ToolSet.ShowCanPrMessages);
  Chk_EnableMsg_OtherProts->setChecked(ToolSet.ShowTransMessages);
  Chk_PageSwitchesAndTrace->setChecked(ToolSet.ShowPageSwitchTrace);
}

void TMainForm::CopyChecksToSwitches(bool messageClassesToo) {
  MsgLogSwitch.showRxFrames = Chk_ShowRxFrames->isChecked();
  MsgLogSwitch.showTxFrames = Chk_ShowTxFrames->isChecked();
  MsgLogSwitch.showErrorFrames = Chk_ShowErrorFrames->isChecked();
  // The frame switches are taken over in any case, the message classes on request. Pass false
  // while the boxes do not yet show the values of ToolSet.
  if (!messageClassesToo) return;
  ToolSet.ShowIntprMessages = Chk_EnableMsg_CLI->isChecked();
  ToolSet.ShowCanDrMessages = Chk_EnableMsg_CAN->isChecked();
  ToolSet.ShowCanPrMessages = Chk_EnableMsg_COP->isChecked();
  ToolSet.ShowTransMessages = Chk_EnableMsg_OtherProts->isChecked();
  ToolSet.ShowPageSwitchTrace = Chk_PageSwitchesAndTrace->isChecked();
  // These two classes exist in ToolSet and again in MsgLogSwitch, so both copies are written
  // together.
  MsgLogSwitch.protocolFrames = ToolSet.ShowCanPrMessages;
  MsgLogSwitch.pageSwitchesAndTrace = ToolSet.ShowPageSwitchTrace;
}

void TMainForm::ShowFrameCounters(int32_t rx, int32_t tx) {
  Lab_FrameRxCounter->setText(QString::number(rx));
  Lab_FrameTxCounter->setText(QString::number(tx));
}

void TMainForm::ShowModePanels(const ModePanels& p) {
  // The widths are the designed ones; a text in a larger font widens its panel.
  auto fit = [](QLabel* panel, const QString& text, int width) {
    panel->setText(text);
    // Text width plus 12 pixels of margin, but never less than the given width: with a width of 48
    // a text of 60 pixels gets 72, one of 30 pixels stays at 48. An empty text adds no margin, so
    // an idle panel can shrink to a few pixels.
    panel->setFixedWidth(std::max(width, text.isEmpty() ? 0 : panel->fontMetrics().horizontalAdvance(text) + 12));
  };
  // A mode width of 0 or less means that none is given. The panel then starts from its present
  // width and can only grow.
  fit(Pnl_Mode, QString::fromUtf8(p.mode), p.modeWidth > 0 ? p.modeWidth : Pnl_Mode->width());
  fit(Pnl_Progress, QString::fromUtf8(p.progress), p.progressWidth);
  QPalette pal = Pnl_Progress->palette();
  // Without the highlight the colour comes from the window's own palette and not from the label's,
  // which may still hold the highlight of an earlier call.
  pal.setColor(QPalette::Window, p.progressHighlight ? QColor(0xBF, 0xBF, 0xFF) : palette().color(QPalette::Button));
  Pnl_Progress->setPalette(pal);
  // A negative width leaves the fourth panel and its text alone; zero or more clears the text and
  // sets the width, which also undoes a widening by ShowStatus4Text.
  if (p.status4Width >= 0) {
    Pnl_Status4->clear();
    Pnl_Status4->setFixedWidth(p.status4Width);
  }
}

// Follows ToolSet.EnableSpeaker. 0 stops the audio threads, switches the sound off and closes
// MIDI; 2 switches the sound on and opens MIDI for the beeper; any other value switches the sound
// on with MIDI closed. It can be called again after each change of the setting.
void TMainForm::ApplyAudioOutput() {
  if (ToolSet.EnableSpeaker == 0) AUDIO_W32_StopThreads();
  SIM_SoundSwitch = ToolSet.EnableSpeaker != 0 ? 1 : 0;
  BEEP_UseMidi = ToolSet.EnableSpeaker == 2;
  if (ToolSet.EnableSpeaker != 2) {
    MIDI_Close();
  } else if (MIDI_Open()) {
    MIDI_ProgramChange(19);
  } else {
    LogPrintf(MSG_LEVEL_WARNING, "Problem: Could not open the MIDI Synth; can't simulate beeper.");
  }
}

int TMainForm::ShowAdminWarning() {
  // Both texts contain the path of the settings file. snprintf cuts a text that is too long for
  // the buffer instead of writing past its end.
  char text[5000];
  if (Language == LANGUAGE_GERMAN)
    std::snprintf(text, sizeof text,
                  "Das Programm kann seine Einstellungsdatei nicht schreiben:\r\n%s\r\n\r\n"
                  "Änderungen an den Einstellungen gehen beim Beenden verloren.\r\n"
                  "Siehe Kapitel \"Installation\" in der Hilfe.",
                  SettingsFilePath);
  else
    std::snprintf(text, sizeof text,
                  "The program cannot write its settings file:\r\n%s\r\n\r\n"
                  "Changes to the settings will be lost when the program closes.\r\n"
                  "See the chapter \"Installation\" in the help.",
                  SettingsFilePath);
  // The address of the flag is handed over together with the text, so the check mark in the box
  // can act on it. The caller sees mrOk for a nonzero answer and mrCancel otherwise.
  return ShowMessageWithCheckmark(nullptr, &DontCareAboutAdminPrivileges, text, 17) ? mrOk : mrCancel;
}

void TMainForm::CloseMainWindow() {
  // Closing is put off until control is back in the event loop. The caller may be the heartbeat
  // itself, and closeEvent stops its timer and shuts the window down, which should not happen in
  // the middle of a tick.
  QTimer::singleShot(0, this, [this] { close(); });
}

void TMainForm::InfoBox(const char* text) { ShowMessageBox(text, nullptr, MB_OK | MB_ICONINFORMATION, 0); }

// The :: is essential: without it the method would call itself without end.
void TMainForm::TranslateAllForms() { ::TranslateAllForms(); }

void TMainForm::ShowCurrentPageTabs(int32_t skill) {
  ShowTab(MainTab::CurrentPageDefs);
  // The guard inside ShowTab ended with that call, so the inner tabs need one of their own.
  UiUpdateGuard filling;
  // Skill 2 opens the display lines, any other value the graphic editor. The two lines below then
  // choose by the page number: 0 is a valid page and shows the tabs, -1 shows the notice.
  PC_CurrentPage->setCurrentWidget(skill == 2 ? TS_DisplayLines : TS_PageEditor);
  PC_CurrentPage->setVisible(CurrentPageNr >= 0);
  Pnl_NoCurrentPage->setVisible(CurrentPageNr < 0);
}

void TMainForm::ShowProgressText(const char* text) { Pnl_Progress->setText(QString::fromUtf8(text)); }
void TMainForm::ShowStatus4Text(const char* text) {
  Pnl_Status4->setText(QString::fromUtf8(text));
  // The panel only grows here, as its present width is the lower limit. With 40 pixels now and a
  // text of 50 it becomes 62, and it stays at 62 for a shorter text until ShowModePanels sets a
  // width again.
  Pnl_Status4->setFixedWidth(std::max(Pnl_Status4->width(), Pnl_Status4->fontMetrics().horizontalAdvance(Pnl_Status4->text()) + 12));
}

void TMainForm::ShowNmtState(const char* text) { Ed_CurrNMTstate->setText(QString::fromUtf8(text)); }
void TMainForm::ShowNmtTime(int32_t value) { Ed_CurrNMTtime->setText(QString::number(value)); }

void TMainForm::ShowDayNight(bool night) {
  // Both fonts start from the same label and set the bold flag explicitly, so it does not matter
  // which label was bold before and repeated calls change nothing.
  QFont bold = Lab_PageAtDaylight->font(), plain = bold;
  bold.setBold(true);
  plain.setBold(false);
  Lab_PageAtDaylight->setFont(night ? plain : bold);
  Lab_PageAtNight->setFont(night ? bold : plain);
}

// Bold and red are independent: pending sets the weight, red the colour. The normal colour is read
// from the window's palette, because the button's own one may still be red from the last call.
void TMainForm::ShowApplyVars(bool pending, bool red) {
  QFont f = Btn_ApplyVars->font();
  f.setBold(pending);
  Btn_ApplyVars->setFont(f);
  QPalette pal = Btn_ApplyVars->palette();
  pal.setColor(QPalette::ButtonText, red ? QColor(Qt::red) : palette().color(QPalette::WindowText));
  Btn_ApplyVars->setPalette(pal);
}

void TMainForm::WarnBusOff() {
  QApplication::beep();
  QApplication::beep();
  MsgBox_Show("Transfer aborted with CAN-BUS \"OFF\" !\nPlease check CAN driver, CAN baudrate,\n CAN cables and "
              "termination resistors.\nThen try again !",
              "Panelwright", MB_OK | MB_ICONWARNING);
}

void TMainForm::WarnMissingUserFonts() {
  // The tab is switched first, so the messages that the box refers to are already in view behind
  // it.
  ShowTab(MainTab::Errors);
  MsgBox_Show(TranslateText(0, "Some user-defined fonts are missing !\r\nPlease check the error tab."),
              TranslateText(0, "Panelwright : WARNING"), MB_OK | MB_ICONWARNING);
}

void TMainForm::SetCaption(const char* text) { setWindowTitle(QString::fromUtf8(text)); }

void TMainForm::UpdateSimulatorCaption(const char* text) {
  // The simulator window may not exist, in which case the caption is dropped.
  if (LcdEmuForm) LcdEmuForm->UpdateCaption(text);
}

void TMainForm::RefreshSimulatorNow() {
  if (LcdEmuForm) LcdEmuForm->RefreshNow();
}

void TMainForm::SwitchSimulatorPage(int32_t page) {
  EmptyUiHook();
  DISP_SwitchPage(1, page);
  // -1 stands for no pending page. It is reset after the switch has been made, so a request for
  // this page is not carried out a second time.
  PendingSimulatorPage = -1;
  EmptyUiHook();
  // Edits held back in the line panel are applied after the switch, when the new page is the one
  // displayed. The panel may not exist.
  if (LinePanel) LinePanel->ApplyDeferredEdits();
}

void TMainForm::Btn_CanInterfaceCfgClick() { CanIntf_SelectAndConfigure(this); }
void TMainForm::Menu_CANintfSelClick() { CanIntf_SelectAndConfigure(this); }

// ---- the script tab ----
void TMainForm::ShowScriptSource() {
  // The source is loaded into the editor only if FollowApplication returns false; when it returns
  // true nothing more is done here.
  if (!ScriptFrame->FollowApplication()) ScriptFrame->ShowScriptSource(ToolSet.ScriptEditorSyntaxHighlight);
}
void TMainForm::ApplyScriptAndRefresh() { ScriptFrame->ApplyAndRefresh(); }
void TMainForm::ScriptPeriodicUpdate() { ScriptFrame->PeriodicUpdate(); }
// Just raises a flag: the editor's contents do not change during this call.
void TMainForm::ReloadScriptEditor() { ScriptSourceReloaded = 1; }
void TMainForm::FocusScriptEditor() { ScriptFrame->Editor->setFocus(); }
