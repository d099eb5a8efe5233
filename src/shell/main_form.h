// The tool's main window: tabs, tool bar, status panels, the messages panel and
// the 20 ms heartbeat.
#pragma once
#include <QColor>
#include <QMainWindow>
#include <QPointer>
#include <vector>

#include "appeditors/settings_tables_view.h"
#include "pageeditor/icon_convert.h"
#include "pageeditor/line_panel_view.h"
#include "pageeditor/page_tab.h"
#include "shell/heartbeat.h"
#include "shell/message_panel.h"
#include "shell/new_program.h"
#include "shell/page_list_commands.h"
#include "shell/tool_commands.h"
#include "shell/transfer_commands.h"
#include "base/tool_settings.h"

class QAction;
class QEvent;
class QImage;
class QPoint;
class QKeyEvent;
class QScrollArea;
class QMenu;
class QSpinBox;
class TPageEditorFrame;
class TDisplayLinePanel;
class QSplitter;
class QTreeWidget;
struct PropertyRow;
class QCheckBox;
class QGroupBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPoint;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TScriptEdFrame;
class QTableWidget;
class QTimer;
class QToolBar;
class QWidget;

class TMainForm : public QMainWindow, public MainWindowPort, public MessagePanelSink, public ToolCommandPort,
                  public NewProgramPort, public PageTabPort, public TransferUiPort, public DisplayLinePanelHost,
                  public TerminalSettingsHost {
 public:
  // commandLine: the program's arguments after its name.
  explicit TMainForm(const std::vector<std::string>& commandLine = {}, QWidget* parent = nullptr);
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
  // The messages panel's Help: the remote terminal's topic while it is one.
  void Btn_HelpOnErrorsClick();
  void Chk_DecimalIDsClick();
  void Chk_AddCommentsClick();
  void ED_StatusMessageDblClick();
  void ED_StatusMessageChange() {}
  void ED_StatusMessageKeyDown(int key);

  void SwitchSimulatorPage(int32_t page) override;
  void RefreshSimulatorNow() override;

  // Window hook, help and the event breakpoint.
  bool MainWndProc(QObject* watched, QEvent* event);
  // The main window sees every key first: the graphic editor gets them while shown.
  bool PassKeyToPageEditor(QObject* watched, QEvent* event);
  bool AppHelp(int32_t command, int32_t data, const char* keyword);
  // F1 in this window or its menus: help on the active menu item or the focused control.
  void HelpKey();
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
  int32_t ShowDisplayLineProperties(int32_t line) override;
  void LeavePageEditorTab();
  void ApplyAudioOutput() override;
  void ApplyUserSkillLevel(int32_t level) override;

  const Heartbeat& HeartbeatState() const { return heartbeat_; }
  // True once the main window closes (the tool shuts down).
  bool Closing() const { return closing_; }

  // Run, stop and closing.
  void RunClick();
  void StopClick();
  void Pnl_ModeClick();
  // The Simulator menu's tool windows and the web server's switch and port (ToolCmd_*).
  void BuildSimulatorTools(QMenu* menu);
  void Btn_CanInterfaceCfgClick();
  void Menu_CANintfSelClick();
  bool FormCloseQuery();
  void FormClose();
  int32_t GetComboCanBaudrate(int32_t index) const;

  // File menu (FileCmd_*).
  void File1Click();
  int ChooseSavePortions(bool checked[14]) override;
  void PageControl1Changing();
  void PageControl1Change();
  // The Help menu's topic entries, the tabs' help buttons and F2.
  void BuildHelpMenuEntries();
  // The command help: the word at the position (negative: none) looked up by name.
  void ShowHelpOnKeyword(const char* text, int position);

  // Transfer menu.
  void BuildTransferMenu();
  void Transfer1Click();
  int SendProgramToTerminal(int withFlash);
  int Menu_ReadFromTerminalClick();
  int Menu_UpdateFontsClick();
  int MI_ConnectRemoteDeviceClick();
  void Menu_SelectComPortClick();
  void StartFileTransferUtility(const char* preselected, const char* localFolder, int32_t option,
                                const char* remoteMask);
  // TransferUiPort
  void CloseSimulatorWindow() override;
  void ShowErrorsTab() override;
  int ConfirmApplication(const char* caption) override { return ConfirmFaultyApplication(caption); }
  QMenu* Transfer1 = nullptr;
  QMenu* MI_ConnectionParameters = nullptr;
  QMenu* MI_openABK = nullptr;
  QAction* MI_ConnectRemoteDevice = nullptr;
  QAction* MI_Disconnect = nullptr;
  QAction* MI_ConnMediumCAN = nullptr;
  QAction* MI_ConnMediumSerialPort = nullptr;
  QAction* MI_ConnMedium_UDP_IP = nullptr;
  QAction* Menu_SelectComPort = nullptr;
  QAction* MI_Conn_LocalIP = nullptr;
  QAction* MI_Conn_RemoteIP = nullptr;
  QAction* MI_Conn_RemoteSerialNumber = nullptr;
  QAction* MI_openABK_EnableBuiltInServer = nullptr;
  QAction* MI_openABK_EnableBuiltInClient = nullptr;
  QAction* Menu_SendToTerminal = nullptr;
  QAction* Menu_SendToTerminal_NoFlash = nullptr;
  QAction* Menu_ReadFromTerminal = nullptr;
  QAction* MI_FileTransferUtility = nullptr;
  void LoadProgramFile(const char* path, int fromRecent);
  void UpdateRecentFilesMenu() override;
  void AddRecentFile(const char* path) override;
  void PlaceSimulatorWindow();

  // New program.
  void New1Click();
  void NewProgramAssistant(int32_t simple);

  // NewProgramPort
  int SelectTargetProfile(char* hardware, char* software) override;
  int EditGraphicFunctionSupport() override;
  int EditGeneralOptions() override;
  int32_t EditNumber(const char* caption, const char* prompt1, const char* prompt2, int32_t initial,
                     int* modalResult) override;
  void ShowAllPagesTab() override { ShowTab(MainTab::AllPages); }
  void ShowGlobalEventsTab() override;
  void ShowReservedStatus(const char* text) override { ShowStatusMessage(text); }
  void RunGlobalEventCatalog() override;
  void ShowNoIcons() override;
  void RebuildDisplayLinesGrid(int32_t flags) override { UpdateDisplayLinesGrid(flags); }
  void ShowStatusLine(const char* text) override { ShowStatusMessage(text); }

  // ---- memory distribution, device and LCD dialogs and their Options menu items ----
  void BuildDeviceDialogItems();
  int EditMemoryDistribution() override;
  // The device and LCD dialog with its defaults box preset from bit 0; 1 when confirmed.
  int EditLcdSettings(int32_t defaultsFlag) override;
  int EditDisplaySetup();
  void MemoryDistribution1Click();
  void GeneralXUTOptions1Click();
  void MI_DisplaySetupClick();
  void MI_CheckBuiltInFontsClick();
  void Menu_LcdSettingsClick();
  void Menu_SupportedGraphicFunctionsClick();
  QAction* Menu_LcdSettings = nullptr;
  QAction* Menu_SupportedGraphicFunctions = nullptr;
  QAction* MI_CheckBuiltInFonts = nullptr;
  QAction* GeneralXUTOptions1 = nullptr;
  QAction* MI_DisplaySetup = nullptr;
  QAction* MemoryDistribution1 = nullptr;

  // ---- the page tab ----
  // PageTabPort: the tables of the main window and the graphic editor.
  void UpdatePageHeaderPanel(int32_t flags) override;
  void UpdateDisplayLinesGrid(int32_t flags) override;
  void UpdateGeneralCommandsGrid(int32_t flags) override;
  void UpdateLocalEventsGrid(int32_t flags) override;
  void UpdateCanopenChannelGrids(int32_t flags) override;
  void UpdateVarDefsGrid(int32_t flags) override;
  void UpdateGlobalEventsGrid(int32_t flags) override;
  void UpdateTerminalSettingsGrids(int32_t flags) override;
  void UpdateIconList(int32_t flags) override;
  void UpdateTextArrayGrid(int32_t flags) override;
  void ShowScriptTab() override;
  void ActivateCurrentPageTab() override { ActivateTab(TS_CurrentPageDefs); }
  void ActivateScriptTab() override { ActivateTab(TS_Script); }
  void FocusScriptEditor() override;
  PageSheet ActiveSheet() override;
  void SetActiveSheet(PageSheet sheet) override;
  void ShowGridRow(PageSheet sheet, int32_t row, bool focus) override;
  void LoadEditorPage(int32_t page) override;
  int SetEditorPageActive(int flag) override;
  bool StoreEditorPage(int32_t page, EEP_PageDef* destination) override;
  int32_t EditorPageNr() override;

  void ActivateTab(QWidget* sheet);
  void SetPageTabCaption(int32_t page);
  void ApplyPageHeaderEdits(int commit);
  void PageHeaderPropsChanged();
  void Btn_ApplyPageHeaderClick();
  void Btn_UndoPageHeaderClick();
  void Btn_HelpOnPageHeaderClick();
  void Ed_PageTextColorDblClick();
  void Ed_PageBackgndColorDblClick();
  void PC_CurrentPageChange();
  void TS_EventDefsEnter();
  void MI_PE_SnapToGridClick();
  void MI_PE_ShowGridClick();
  void MI_PE_AlertOnDifferentScreenSizeClick();
  // The display-line table.
  int32_t InsertDisplayLine(int32_t line, const EEP_Command* record);
  void FillMissingElementSizes();
  void SG_DisplayLinesSelectCell(int32_t col, int32_t row);
  void SG_DisplayLinesSetEditText(int32_t col, const QString& text, int32_t row);
  void SG_DisplayLinesDblClick();
  void SG_DisplayLinesRowMoved(int32_t from, int32_t to);
  void TS_DisplayLinesResize();
  void Btn_UndoPageDispClick();
  void Btn_InsertDisplayLineClick();
  void Btn_DeleteDisplayLineClick();
  void Btn_ApplyPageDispClick();
  void Btn_CopyDisplayLineClick();
  void Btn_PasteDisplayLineClick();
  void Btn_PopupDisplayLinesClick();
  void Btn_HelpDisplayLinesClick();
  // The display-line property panel and the element dialogs the table opens.
  void CheckDisplayLineInputs();
  void ComposeIconLineText();
  void UpdateDisplayLinePanelLists();
  void HideDisplayLineProperties();
  int32_t DisplayLinePanelHelpTopic();
  void ShowDisplayLineKindTab(int32_t kindItem);
  void EditDisplayLineText(int32_t line);
  void EditIconLine(int32_t line);
  void EditButtonLine(int32_t line);
  void EditBargraphLine(int32_t line);
  void EditDiagramLines(int32_t line);
  void RunVarReplaceDialog(int32_t page, int32_t line);
  void RunMenuLinkDialog(int32_t page, int32_t line);
  void ConnectLineVariable(int32_t line);
  // The status label under the display-line panel's text tab.
  void ShowTextPanelInfo(const QString& text, bool red) override;
  bool HostVisible() const override { return isVisible(); }
  // ---- the display-line insertion popup and the display-line menu ----
  void BuildInsertDisplayLinePopup();
  void BuildDisplayLinesMenu();
  void InsertTextOrMenuLines(int32_t mode);
  void Pop_InsertDisplayLineChange();
  void Pop_DL_InsertTextClick();
  void Pop_DL_InsertNDummyLinesClick() { InsertTextOrMenuLines(0); }
  void Pop_DL_InsertMenuClick() { InsertTextOrMenuLines(1); }
  void Pop_DL_InsertButtonClick();
  void Pop_DL_InsertIconClick();
  void Pop_DL_InsertBargraphClick();
  void Pop_DL_InsertDiagramClick();
  void Pop_INSMarkSelectionInSimulatorClick();
  void PM_SimulatorSettingsClick();
  void Btn_MoreDiagramPropsClick();
  void Pop_DisplayLinesPopup();
  void SortbyYPosition1Click();
  void PM_InsertDisplayLinesClick();
  void Pop_DLCheckMenuLinksClick();
  void Pop_DLCheckVARNamesClick();
  void MI_DispLineFindVarDefClick();
  void MI_DispLineFindScriptFuncClick();
  void Pop_DLMarkSelectionInSimulatorClick();
  void DispLine_FindGloballyClick();
  QAction* Pop_DL_InsertText = nullptr;
  QAction* Pop_DL_InsertNDummyLines = nullptr;
  QAction* Pop_DL_InsertMenu = nullptr;
  QAction* Pop_DL_InsertButton = nullptr;
  QAction* Pop_DL_InsertIcon = nullptr;
  QAction* Pop_DL_InsertBargraph = nullptr;
  QAction* Pop_DL_InsertDiagram = nullptr;
  QAction* Pop_INSMarkSelectionInSimulator = nullptr;
  QAction* PM_SimulatorSettings = nullptr;
  QAction* SortbyYPosition1 = nullptr;
  QAction* PM_InsertDisplayLines = nullptr;
  QAction* Pop_DLCheckMenuLinks = nullptr;
  QAction* Pop_DLCheckVARNames = nullptr;
  QAction* MI_DispLineFindVarDef = nullptr;
  QAction* MI_DispLineFindScriptFunc = nullptr;
  QAction* Pop_DLMarkSelectionInSimulator = nullptr;
  QAction* DispLine_FindGlobally = nullptr;
  QAction* HelponDisplayCommand1 = nullptr;
  QPushButton* Btn_MoreDiagramProps = nullptr;
  std::string ScriptFunctionTarget;
  std::string DisplayLineFindText;
  // ---- the variables tab ----
  void ApplyVarDefsGrid();
  void RefreshVariableValues() override;
  void SG_VarDefsSelectCell(int32_t col, int32_t row);
  void SG_VarDefsSetEditText(int32_t col, const QString& text, int32_t row);
  void Btn_ApplyVarsClick();
  void Btn_UndoVarsClick();
  void Btn_HelpOnVarsClick();
  void PlaceVarGridCombo();
  // A button release more than two whole seconds after its press re-places the type list.
  void SG_VarDefsMouseDown();
  void SG_VarDefsMouseUp();
  uint64_t VarGridPressSecond = 0;
  void FillDataTypeCombo(QComboBox* combo, const std::string& text);
  void CB_VarGridCombo_DataTypeDropDown();
  void CB_VarGridCombo_DataTypeChange();
  void MI_SearchVarByNameClick();
  void MI_SearchVarReferencesClick();
  // The text search's messages and list window.
  void InstallSearchWindows();
  void ShowVarAsWatchClick();
  void MI_Vars_Show_ValuesClick();
  void Pop_VariablesPopup();
  QTableWidget* SG_VarDefs;
  QComboBox* CB_VarGridCombo_DataType;
  QLabel* Lab_VarDefErrorMsg;
  QPushButton* Btn_VarsMenu;
  QPushButton* Btn_HelpOnVars;
  QMenu* Pop_Variables;
  QAction* MI_SearchVarReferences;
  QAction* MI_Vars_Show_Values;
  QAction* ShowVarAsWatch;
  QAction* Pop_VAR_ShowInCANdb;
  QAction* MI_ConnectVarToOwnOD;
  QAction* Pop_VAR_DeleteMe;
  QAction* Pop_VAR_DeleteCANdbVars;
  int32_t VarDefsGridFill = 0;
  // ---- the variable panel and the table's cell dialogs ----
  class TVarPanel* VarPanel = nullptr;
  // The selected cell: "OD-Index" picks an own-OD object, "ValueTable" edits
  // the value table, any other column opens the popup menu at globalPos.
  void SG_VarDefsDblClick(const QPoint& globalPos);
  // Enter in the "OD-Index" or "ValueTable" column acts as a double click.
  bool SG_VarDefsKeyDown(int key);
  void MI_ConnectVarToOwnODClick();
  // ---- the event tables ----
  void ShowGlobalEventLine(int32_t index);
  void SG_GlobalEventsSelectCell(int32_t col, int32_t row);
  void SG_GlobalEventsSetEditText(int32_t col, const QString& text, int32_t row);
  void SG_GlobalEventsRowMoved(int32_t from, int32_t to);
  void ED_GlobalEventStringChange();
  void ED_GlobalReactionStringChange();
  void Btn_AddGlobalEventClick();
  void Btn_AddGlobalReactionClick();
  void Btn_InsertGlobalEventClick();
  void Btn_ExecGlobalEvtNowClick();
  void Chk_BrkOnGlobalEventClick();
  void Btn_GlobalEventCatalogClick();
  void GlobalEventCatalog1Click();
  void SG_EventLinesSelectCell(int32_t col, int32_t row);
  void SG_EventLinesSetEditText(int32_t col, const QString& text, int32_t row);
  void SG_EventLinesRowMoved(int32_t from, int32_t to);
  void ED_EventStringChange();
  void ED_ReactionStringChange();
  void Btn_AddEventClick();
  void Btn_AddReactionClick();
  void Btn_ApplyEventDefClick();
  void Btn_ExecLocalEvtNowClick();
  void Chk_BrkOnLocalEventClick();
  void SG_GeneralCommandsSelectCell(int32_t col, int32_t row);
  void SG_GeneralCommandsSetEditText(int32_t col, const QString& text, int32_t row);
  void SG_GeneralCommandsRowMoved(int32_t from, int32_t to);
  QLabel* Lab_GlobalEventGridPos;
  QLabel* Lab_GlobalEventNr;
  QCheckBox* Chk_BrkOnGlobalEvent;
  QLineEdit* ED_GlobalEventString;
  QLineEdit* ED_GlobalReactionString;
  QPushButton* Btn_AddGlobalEvent;
  QPushButton* Btn_AddGlobalReaction;
  QPushButton* Btn_InsertGlobalEvent;
  QPushButton* Btn_DeleteGlobalEvent;
  QPushButton* Btn_ApplyGlobalEvent;
  QPushButton* Btn_UndoGlobalEvent;
  QPushButton* Btn_ExecGlobalEvtNow;
  QPushButton* Btn_GlobalEventCatalog;
  QLabel* Lab_EventGridPos;
  QWidget* Pnl_EventDetails;
  QLabel* Lab_EventNr;
  QCheckBox* Chk_BrkOnLocalEvent;
  QLineEdit* ED_EventString;
  QLineEdit* ED_ReactionString;
  QPushButton* Btn_AddEvent;
  QPushButton* Btn_AddReaction;
  QPushButton* Btn_ExecLocalEvtNow;
  QPushButton* Btn_InsertEventDef;
  QPushButton* Btn_DeleteEventDef;
  QPushButton* Btn_CopyEventDef;
  QPushButton* Btn_PasteEventDef;
  QPushButton* Btn_UndoEventDef;
  QPushButton* Btn_ApplyEventDef;
  int32_t EventGridsFill = 0;
  // ---- the display-line property panel ----
  void WriteDisplayLineText(int32_t line, const QString& text);
  void SelectDisplayLinesColumn(int32_t column);
  void FillTableProperties(QTableWidget* list, int32_t line);
  void FillMeterProperties(QTableWidget* list, int32_t line);
  void FillPropertyList(QTableWidget* list, const std::vector<PropertyRow>& rows);
  void PropertyListChanged(QTableWidget* list);
  void PropertyListDblClick(QTableWidget* list, int32_t row);
  void Pop_DL_InsertAnalogMeterClick();
  void Chk_MarkEditedLineClick();
  QCheckBox* Chk_MarkEditedLine = nullptr;
  void Pop_DL_InsertCanvasObjectClick();
  QAction* Pop_DL_InsertAnalogMeter = nullptr;
  QAction* Pop_DL_InsertCanvasObject = nullptr;
  TDisplayLinePanel* LinePanel = nullptr;
  QSplitter* Split_CANdb = nullptr;
  QTabWidget* PC_CANdbLeft = nullptr;
  QTreeWidget* TV_CANdb = nullptr;
  int32_t TableEventRows[2] = {-1, -1};  // first and last event row of the table list

  // ---- the text array tab ----
  void BuildTextArrayTab();
  void SG_TextArraySetEditText(int32_t col, const QString& text, int32_t row);
  void Btn_ImportTextArrayClick();
  void Btn_ExportTextArrayClick();
  void Btn_HelpOnTextArrayClick();
  QWidget* TS_TextArray = nullptr;
  QTableWidget* SG_TextArray = nullptr;
  QPushButton* Btn_ImportTextArray = nullptr;
  QPushButton* Btn_ExportTextArray = nullptr;
  QPushButton* Btn_HelpOnTextArray = nullptr;
  int32_t TextArrayGridFill = 0;

  // ---- the icons tab ----
  void BuildIconsTab();
  void BuildUserFontMenu();
  // The icon of the index shown (-1: the picture stays, its zoom is read again).
  void ShowIcon(int32_t n);
  // Makes the icons tab active and the row current (the search's "go there").
  void ShowIconRow(int32_t row);
  void ActivateIconsTab();
  int32_t IconGridFill = 0;
  QWidget* TS_Icons = nullptr;
  QTableWidget* SG_IconList = nullptr;
  QLabel* Img_IconDisplay = nullptr;
  QLineEdit* Ed_IconZoomFactor = nullptr;
  QSpinBox* Ud_IconZoomFactor = nullptr;
  QLabel* Lab_IconName = nullptr;
  QLabel* Lab_IconGridPos = nullptr;
  QLabel* Lab_IconMousePos = nullptr;
  QLabel* Lab_Mem1 = nullptr;
  QLabel* Lab_MemOverSize = nullptr;  // shown while the icons need more than the icon memory holds
  QPushButton* Btn_InvertIcon = nullptr;
  QPushButton* Btn_IconMemory = nullptr;
  QPushButton* BTN_ImportIcon = nullptr;
  QPushButton* Btn_ExportIcon = nullptr;
  QPushButton* BTN_InsertIcon = nullptr;
  QPushButton* BTN_DeleteIcon = nullptr;
  QPushButton* Btn_ApplyIconEdits = nullptr;
  QMenu* Icons = nullptr;
  QAction* IconImport = nullptr;
  QAction* Menu_Import16ColorBitmap = nullptr;
  QAction* Menu_Import256ColorBitmap = nullptr;
  QAction* IconExport = nullptr;
  QAction* Menu_ExportIconAsSourcefile = nullptr;
  QAction* IconCreateNew = nullptr;

  // ---- day and night view, harmonized colours ----
  void BuildDayNight();
  void Ed_PageTextColorAtNightDblClick();
  void Ed_PageBackgndColorAtNightDblClick();
  void MI_ToggleDayNightClick();
  void Lab_PageAtDaylightClick();
  void Lab_PageAtNightClick();
  bool SelectHarmonizedColours();
  void MI_SelectHarmonizedColoursClick();
  void MI_HarmonizeColoursClick();
  void MI_HarmonizeAllColoursClick();
  QAction* MI_ToggleDayNight = nullptr;
  QAction* MI_SelectHarmonizedColours = nullptr;
  QAction* MI_HarmonizeColours = nullptr;
  QAction* MI_HarmonizeAllColours = nullptr;
  // ---- the "Other Commands" sheet ----
  void BuildCommandLinesTab();
  // No property panel for command lines: nothing to show.
  int32_t ShowCommandLineProperties(int32_t line) { (void)line; return 0; }
  int32_t InsertCommandLine(int32_t paste);
  void CommitPageEdits();
  void Btn_InsertCommandDefClick();
  void Btn_PasteCommandDefClick();
  void Btn_DeleteCommandDefClick();
  void Btn_CopyCommandDefClick();
  void Btn_UndoCommandDefClick();
  void Btn_ApplyCommandDefClick();
  void Chk_ShowAllTypesOfDisplayCmdsClick();
  QTableWidget* SG_GeneralCommands = nullptr;
  QCheckBox* Chk_ShowAllTypesOfDisplayCmds = nullptr;
  QLabel* Lab_CmdGridPos = nullptr;
  // The "Drawing tools" box: x and y through the panel's own position handlers.
  QSpinBox* Edit2 = nullptr;
  QSpinBox* Edit3 = nullptr;
  QPushButton* Btn_UndoCommandDef = nullptr;
  QPushButton* Btn_InsertCommandDef = nullptr;
  QPushButton* Btn_DeleteCommandDef = nullptr;
  QPushButton* Btn_ApplyCommandDef = nullptr;
  QPushButton* Btn_CopyCommandDef = nullptr;
  QPushButton* Btn_PasteCommandDef = nullptr;
  QPushButton* Btn_HelpCommandDef = nullptr;
  int32_t GeneralCommandsGridFill = 0;
  // ---- the overview ("All Pages"), the checks and the gallery ----
  void BuildOverviewTab();
  void RenderPagesOverview(int32_t flags) override;
  void Btn_UpdatePreviewPageClick();
  void Chk_ShowMiniPageOverviewClick();
  void Chk_PgOvwSideEffectsClick();
  void MI_FindGloballyClick();
  void Pop_OV_CopyToClipboardAsBitmapClick();
  void Menu_CheckDisplayPagesClick();
  void CheckApplication(int32_t flags) override;
  int ConfirmFaultyApplication(const char* caption);
  // The check of the CANopen channel definitions: true when they are correct.
  bool CheckChannelDefinitions();
  int LoadPageFromGallery(const char* hint, int32_t page) override;
  int LoadPageFromGallery(const char* caption, int32_t target, int32_t flags);
  int SavePageToGallery(int32_t slot);
  void Btn_GetPageFromGalleryClick();
  void Pop_GetPageFromGalleryClick() { Btn_GetPageFromGalleryClick(); }
  void Pop_PutPageIntoGalleryClick();
  // The overview's last picture and the last mouse point over it.
  QImage* OverviewPicture = nullptr;
  int32_t OverviewMouseX = 0, OverviewMouseY = 0;
  QScrollArea* Sb_PagePreview = nullptr;
  QWidget* Img_AllPages = nullptr;
  QWidget* Shp_PageCursor = nullptr;
  QPushButton* Btn_UpdatePreviewPage = nullptr;
  QPushButton* Btn_NewPage = nullptr;
  QPushButton* Btn_GetPageFromGallery = nullptr;
  QLabel* Lab_PreviewMousePos = nullptr;
  QCheckBox* Chk_ShowMiniPageOverview = nullptr;
  QCheckBox* Chk_PgOvwSideEffects = nullptr;
  QAction* Pop_OV_CopyToClipboardAsBitmap = nullptr;
  QAction* Pop_OV_CheckMenuLinks = nullptr;
  QAction* Pop_OV_CheckVARrefs = nullptr;
  QAction* Pop_GetPageFromGallery = nullptr;
  QAction* Pop_PutPageIntoGallery = nullptr;
  QAction* NewPage1 = nullptr;
  QAction* MI_FindGlobally = nullptr;
  QAction* Menu_CheckDisplayPages = nullptr;
  QAction* Menu_ModifyLinksOnCurrentPage = nullptr;
  QAction* Menu_CheckVarRefsOnCurrentPage = nullptr;

  // ---- the "Settings" tab's tool settings group and directories table ----
  void BuildToolSettingsGroup();
  // Steps 3..7 of UpdateTerminalSettingsGrids: the group's controls, the
  // directories table and the help language.
  void FillToolSettingsGroup();
  void ApplyDirectoryTable() override;
  void SG_DirectoriesClick();
  void SG_DirectoriesDblClick(int32_t row);
  void SG_DirectoriesExit();
  void Menu_DirectoriesClick();
  void CB_SerialBaudrateChange();
  void CB_AudioOutputChange();
  void Cb_SerialInterfaceChange();
  void Chk_EnableHttpServerClick();
  void Ed_HttpPortChange();
  void Btn_TestWebServerClick();
  void Combo_LanguageChange();
  QGroupBox* GB_ToolSettings = nullptr;
  QGroupBox* GB_Directories = nullptr;
  // Where the node-ID fields and the tool's CAN rate go in the group.
  QWidget* Pnl_NodeIdAndCanRate = nullptr;
  QTableWidget* SG_Directories = nullptr;
  QComboBox* CB_SerialBaudrate = nullptr;
  QLabel* Lab_SerialInterface = nullptr;
  QComboBox* Cb_SerialInterface = nullptr;
  QComboBox* CB_AudioOutput = nullptr;
  QCheckBox* Chk_EnableHttpServer = nullptr;
  QLineEdit* Ed_HttpPort = nullptr;
  QPushButton* Btn_TestWebServer = nullptr;
  QComboBox* Combo_Language = nullptr;
  QAction* Menu_Directories = nullptr;
  // ---- the messages panel as a remote terminal; its jumps to error locations ----
  void BuildRemoteTerminalControls();
  void EnterRemoteTerminalMode() override;
  bool RemoteTerminalActive() override;
  void RemoteTerminalOutput() override;
  void LeaveRemoteTerminalMode() override;
  // The panel's keys and mouse; true when the event was handled.
  bool RemoteTerminalPanelEvent(QObject* watched, QEvent* event);
  void RichEd_ErrorsAndMessagesMouseUp(Qt::MouseButton button, const QPoint& position);
  QLabel* LAB_ErrorMessages = nullptr;
  QLabel* Lab_ErrMsgUsage = nullptr;
  QWidget* Gb_EnableErrors = nullptr;
  QWidget* Grp_FrameMonitor = nullptr;
  QMenu* Pop_RemoteControlTerminal = nullptr;
  QAction* MI_RemCtrl_ClearScreen = nullptr;
  QAction* MI_RemCtrl_Pause = nullptr;
  QAction* MI_RemCtrl_CopyToClipboard = nullptr;
  // Clock_Millis of the last left-button release on the panel (double clicks).
  uint32_t PanelLeftReleaseMs = 0;
  bool PanelLeftReleased = false;
  // ---- the CANopen tabs, the node IDs, the tool's CAN rate and the CAN commands ----
  void BuildCanopenTabs();
  // The node-ID fields and the tool's CAN rate with its interface button, in one
  // box for the settings tab's tool group to host.
  QWidget* AddNodeIdAndCanRateControls(QWidget* parent);
  void FillNodeIdAndCanRateControls();
  // The PDO grid's cell (model row): the mapping or communication dialog of the row.
  void SG_PDOChannelsDblClick(int32_t col, int32_t row);
  void Btn_PdoChnlsClick();
  void Cb_ToolCanBaudrateChange();
  void ShowToolCanRate(int32_t kbit) override;
  int EditTerminalCanBus() override;
  void CANsettings1Click();
  QWidget* Pnl_NodeIdsAndCanRate = nullptr;
  QLineEdit* Ed_TerminalNodeID = nullptr;
  QLineEdit* Ed_SimulatedNodeID = nullptr;
  QLabel* Lab_NodeIdTerm = nullptr;
  QLabel* Lab_NodeIdSim = nullptr;
  QPushButton* Btn_ApplyChannels = nullptr;
  QPushButton* Btn_UndoChannels = nullptr;
  QRadioButton* RB_IdFormatDec = nullptr;
  QRadioButton* RB_IdFormatHex = nullptr;
  QLineEdit* Ed_ChnStatusMsg = nullptr;
  QTabWidget* PC_Channels = nullptr;
  QWidget* TS_SDOClients = nullptr;
  QWidget* TS_SDOServers = nullptr;
  QWidget* TS_PDOChannels = nullptr;
  QTableWidget* SG_SDOClients = nullptr;
  QTableWidget* SG_SDOServers = nullptr;
  QTableWidget* SG_PDOChannels = nullptr;
  QPushButton* ApplyPdoChannels = nullptr;
  QPushButton* UndoPdoChannels = nullptr;
  QPushButton* Btn_PdoDefaultIDs = nullptr;
  QPushButton* Btn_PdoCommPar = nullptr;
  QPushButton* Btn_PdoMapping = nullptr;
  QPushButton* Btn_ExportAsDCF = nullptr;
  QAction* PDOConfigurationDialog1 = nullptr;
  QCheckBox* Chk_ReceiveSync = nullptr;
  QCheckBox* Chk_SendSync = nullptr;
  QLineEdit* Ed_SyncID = nullptr;
  QLineEdit* Ed_SyncInterval = nullptr;
  QCheckBox* Chk_NmtSlave = nullptr;
  QCheckBox* Chk_NmtMaster = nullptr;
  QLineEdit* Ed_NmtBootupTime = nullptr;
  QPushButton* Btn_ClearFrameCounters = nullptr;
  QMenu* MI_GenerateEDSorDCF = nullptr;
  QAction* MI_GenerateEDS = nullptr;
  QAction* MI_GenerateDCF = nullptr;
  QAction* CANsettings1 = nullptr;
  QAction* MI_ResetCAN = nullptr;
  int32_t ChannelGridsFill = 0;

  // ToolCommandPort
  void UpdateAllTables(int32_t flags) override;

  void ShowScriptSource() override;
  void ApplyScriptAndRefresh() override;
  void ScriptPeriodicUpdate() override;
  void ReloadScriptEditor() override;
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
  // Polls the communication between the main timer's passes, so the simulated
  // 10 ms tick keeps pace with the clock; runs only while Timer1 runs.
  QTimer* PollTimer;
  QTabWidget* PageControl1;
  QWidget* TS_Errors;
  QWidget* TS_AllPages;
  QWidget* TS_CurrentPageDefs;
  QWidget* TS_Variables;
  QWidget* TS_Script;
  TScriptEdFrame* ScriptFrame = nullptr;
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
  TPageEditorFrame* TPageEditorFrame1;
  QWidget* TS_PageHeader;
  QComboBox* CB_PageSwitcher;
  QPushButton* Btn_PrevPage;
  QPushButton* Btn_NextPage;
  QLineEdit* Ed_PageNumber;
  QLineEdit* Ed_PageName;
  QLineEdit* Ed_GroupNumber;
  QLineEdit* Ed_SubgroupNumber;
  QLineEdit* Ed_PgUpdIntv;
  QLineEdit* Ed_PageTextColor;
  QLineEdit* Ed_PageBackgndColor;
  QLineEdit* Ed_PageTextColorAtNight;
  QLineEdit* Ed_PageBackgndColorAtNight;
  QSpinBox* Ud_PageTextColor;
  QSpinBox* Ud_PageBackgndColor;
  QSpinBox* Ud_PageTextColorAtNight;
  QSpinBox* Ud_PageBackgndColorAtNight;
  QLabel* Lab_PageTextColor;
  QLabel* Lab_PageBackgndColor;
  QLineEdit* Ed_PageBackgroundFiller;
  QLabel* Lab_DesignedFor;
  QCheckBox* CB_PageCompleteRedraw;
  QCheckBox* CB_DoNotClearScreen;
  QCheckBox* Cb_DoNotClearKeys;
  QCheckBox* CB_DontUpdatePageIfKeyBufferFull;
  QCheckBox* Chk_WrapCursorUpDown;
  QCheckBox* Chk_InverseScreen;
  QCheckBox* Chk_IncludePageInScanSequence;
  QCheckBox* Chk_PageHdr_DontScale;
  QPushButton* Btn_ApplyPageHeader;
  QPushButton* Btn_UndoPageHeader;
  QPushButton* Btn_HelpOnPageHeader;
  QAction* MI_PE_SnapToGrid;
  QAction* MI_PE_ShowGrid;
  QAction* MI_PE_AlertOnDifferentScreenSize;
  QMenu* Popup_AllPages;
  QAction* Pop_CreateNewPage;
  QAction* Pop_DeletePage;
  QAction* Pop_CopyPage;
  QAction* Pop_InsertPageFromBuffer;
  QAction* Pop_RenamePage;
  QAction* Pop_FindPageName;
  QPushButton* Btn_AllPageMenu;
  QTableWidget* SG_DisplayLines;
  QLabel* LAB_DisplGridPos;
  QPushButton* Btn_UndoPageDisp;
  QPushButton* Btn_InsertDisplayLine;
  QPushButton* Btn_DeleteDisplayLine;
  QPushButton* Btn_ApplyPageDisp;
  QPushButton* Btn_CopyDisplayLine;
  QPushButton* Btn_PasteDisplayLine;
  QPushButton* Btn_PopupDisplayLines;
  QPushButton* Btn_HelpDisplayLines;
  QMenu* Pop_DisplayLines;
  // Counts the refills of SG_DisplayLines: a cell editor opened before the last
  // refill belongs to rows that are gone and writes nothing.
  int32_t DisplayLinesGridFill = 0;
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
  QPushButton* Btn_HelpOnErrors;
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
  QAction* MI_FileTransfer;
  QAction* MI_PlayCANLogfile;
  QAction* MI_CanMessageGenerator;
  QAction* MI_DeviceDiscovery;
  QAction* MI_WebServer;
  QAction* MI_WebServerPort;
  QAction* Menu_CANintfSel;

  // ---- the View menu, the main window's keys, the information boxes, and the
  // Options items of the skill level, simulated inputs, DAQ, script editor and shutdown ----
  void BuildViewMenuEntries();
  void InstallFormKeyPreview();
  // Every key of the window's controls passes here first; it is never consumed.
  bool FormKeyPreview(QObject* watched, QEvent* event);
  void FormKeyDown(QObject* watched, QKeyEvent* event);
  void ClearF2Highlight();
  // F2: the command help on the focused edit field or the grid cell under the mouse.
  void CommandHelpKey();
  void LCDsimulator1Click();
  void Btn_ToSimulatorClick();
  void WatchWindow2Click();
  void TestCommandWindow1Click();
  void MI_ShowTraceWindowClick();
  void MI_ExternalFileRefsClick();
  void ShowCompatibilityInfo();
  void ShowSystemInfo();
  void BuildSimulationOptions();
  void UpdateSimulationOptionCaptions();
  void MI_SimAinClick(int input);
  void SelectDaqChannelSource(int32_t channel);
  void MI_DAQSamplesPerSecondClick();
  void MI_ScriptEditor_TabSizeClick();
  void SelectScriptFont(int debugger);
  QAction* LCDsimulator1 = nullptr;
  QAction* WatchWindow2 = nullptr;
  QAction* TestCommandWindow1 = nullptr;
  QAction* MI_ShowTraceWindow = nullptr;
  QAction* MI_ExternalFileRefs = nullptr;
  QAction* MI_CompatibilityInfo = nullptr;
  QAction* MI_SystemInfo = nullptr;
  QPushButton* Btn_ToSimulator = nullptr;
  int32_t F2Highlighted = 0;
  QMenu* MI_UserLevel = nullptr;
  QAction* MI_UserLevel_Novice = nullptr;
  QAction* MI_UserLevel_Intermediate = nullptr;
  QAction* MI_UserLevel_Expert = nullptr;
  QAction* MI_SimMemoryCard = nullptr;
  QMenu* MI_SimAnalogInputs = nullptr;
  QAction* MI_SimAin[4] = {};
  QMenu* MI_DAQ = nullptr;
  QAction* MI_DAQ_Ch[8] = {};
  QAction* MI_DAQSamplesPerSecond = nullptr;
  QMenu* MI_ScriptEditorOptions = nullptr;
  QAction* MI_ScriptEditor_TabSize = nullptr;
  QAction* MI_ScriptEditor_TabInOverwriteMovesCursor = nullptr;
  QAction* MI_ScriptEditor_TabInOverwriteInsertsSpaces = nullptr;
  QAction* MI_Options_SelectFontForSource = nullptr;
  QAction* MI_Options_SelectFontForDebugger = nullptr;
  // The key press last handled and its first receiver: its parents see it again.
  const QEvent* lastKeyEvent_ = nullptr;
  QPointer<QWidget> lastKeyReceiver_;
  QObject* formKeyFilter_ = nullptr;  // goes before the window's parts do
  // ---- options, access levels, disclaimer, file types, firmware update, first-run note ----
  void BuildOptionsMenus();
  void Options1Click();
  void Menu_AccessAuthorisationClick();
  void Menu_ToolsClick();
  void RemoveDisclaimerClick();
  void Menu_Help_DisclaimerClick();
  void MI_RegisterFilesAndExtensionsClick();
  void MI_TogglePwdClick();
  void MI_FileDescriptionClick();
  void DefineHTMLBrowserClick();
  void ShowLastBrowserCommandClick();
  void Menu_UpdateFirmwareViaSerialPortClick();
  // Every activation writes the version mark; the first one of the run shows
  // the compatibility note when this version had not been started before.
  void FormActivate();
  int32_t FirstActivationPending = 1;
  QAction* Menu_AccessAuthorisation = nullptr;
  QAction* MI_OptionsDayNight = nullptr;
  QAction* MI_EnableCanCommandPort = nullptr;
  QAction* MI_CanCommandPortRx = nullptr;
  QAction* MI_CanCommandPortTx = nullptr;
  QAction* MI_ToolsPlayCANLogfile = nullptr;
  QAction* MI_CanLoggerConfig = nullptr;
  QAction* RemoveDisclaimer = nullptr;
  QMenu* MI_ProtectViaPwd = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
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
  void AppendTestCommandText(const char* text) override;
  // MainWindowPort: the watch window's refresh.
  bool WatchWindowVisible() override;
  void UpdateWatches() override;

  QWidget* TabWidget(MainTab tab) const;
  void BuildErrorsTab();
  void BuildStatusBar();
  void BuildToolBarAndMenus();
  void BuildEditingControls();
  void BuildPageTab();
  void BuildPageHeaderTab();
  void BuildDisplayLinesTab();
  void BuildVariablesTab();
  void BuildEventTabs();
  void BuildLinePanel();
  void BuildCanDbTab();
  void ApplyCanDbLayout(int32_t splitX, int32_t useTreeView);
  void CanDbLayout(int32_t* splitX, int32_t* useTreeView) const;
  void RunEventWizard(bool global, int32_t reaction);
  void AfterDisplayLineChange(int32_t line);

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

// The page tab and the overview for the page list's commands (PageCmd_*).
class PageListView : public PageListPort {
 public:
  explicit PageListView(TMainForm& form);
  bool OverviewShown() override;
  void UpdateAllTables(int32_t flags) override;
  bool AskPageName(const char* current, std::string* chosen) override;
  void OpenPageSheets() override;
  void TakeBackEditorChanges() override;
  void CheckMenuLinks(int32_t page) override;
  void CheckVariables(int32_t page) override;

 private:
  TMainForm& form_;
};

// The main window created by the entry, or null.
extern TMainForm* MainForm;

// Fills a combo box with the serial ports present as "COM<n>  <path>"; a wanted
// port that is not there is added as "COM<n> *INVALID*" and selected.
void FillComPortCombo(QComboBox* combo, int wanted);
