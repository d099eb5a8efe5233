// The script tab of the main window: the source editor with its sidebar of
// line numbers and marks, the tool bar, the status panels, the debugger pane's
// place on the right, and the commands that run, stop and step the script.
#pragma once
#include <QDialog>
#include <QPlainTextEdit>
#include <QWidget>

#include <cstdint>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QToolBar;
class ScriptFindDialog;
class TScriptEdFrame;

// The source editor: Tab by tab stops, the wheel by whole lines.
class ScriptSourceEdit : public QPlainTextEdit {
 public:
  explicit ScriptSourceEdit(TScriptEdFrame* frame);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  TScriptEdFrame* frame_;
};

// The sidebar left of the editor.
class ScriptSidebar : public QWidget {
 public:
  explicit ScriptSidebar(TScriptEdFrame* frame);
  // Centre of the marks of a visible line (widget coordinates); (-1,-1) when not shown.
  QPoint MarkCentre(int32_t line) const;
  // The editor line at y, -1 none.
  int32_t LineAt(int y) const;
  void UpdateWidth();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  TScriptEdFrame* frame_;
};

class TScriptEdFrame : public QWidget {
 public:
  explicit TScriptEdFrame(QWidget* parent);
  ~TScriptEdFrame() override;

  void PeriodicUpdate();
  // Shows the application's source and forgets what the editor showed of an
  // application that was replaced since (once per loaded, created or cleared
  // one); true when it did.
  bool FollowApplication();
  void ShowScriptSource(int highlight);
  void StoreAndCompile();
  void ApplyAndRefresh();
  void GotoLine(int32_t line);
  void ScrollToLine(int32_t line);
  void ScrollToExecLine();
  int32_t FindDeclaration(const char* name, const char* keyword);
  // 1 when the key (Qt::Key) was handled.
  int HandleFunctionKey(int key);
  void SetDebuggerWidth(int32_t width);
  void ShowHelpForWord(const char* word);

  // Commands.
  void RunScript();
  void StepScript(int step);
  void StopClick();
  void UndoClick();
  void RedoClick();
  // Import and export without their dialogs: filter index 1..6 as the save dialog's.
  int ImportFile(const char* path);
  int ExportFile(const char* path, int filterIndex);
  // The find dialog's search in the source (or the pane's text); 1 on a hit.
  int FindText(const QString& text, bool wholeWord, bool matchCase);
  void OpenFindDialog(bool inPane);

  // Status panels 0..2.
  void SetStatusText(int32_t kind, const char* text);
  QString PanelText(int panel) const;
  void RestoreStatusText();
  // Caret line and column, zero-based.
  int32_t CaretLine() const;
  int32_t CaretColumn() const;
  // The editor's line n as source bytes (Windows-1252).
  std::string LineBytes(int32_t n) const;
  // The editor text as the application's script source (Windows-1252, CR LF).
  std::string SourceBytes() const;

  // Popups, filled as on a right click.
  void FillEditorPopup(int32_t line, int32_t column);
  void FillSidebarPopup(int32_t line);
  QMenu* EditorPopup() const { return PM_SourcecodeEditor; }
  QMenu* SidebarPopup() const { return PM_Sidebar; }
  QMenu* ScriptMenu() const { return PM_Script; }
  void FillScriptPopup();

  // Hover hints (line, column; column -1 the sidebar).
  void StartHint(int32_t line, int32_t column);

  // The debugger pane's step of the periodic update (the pane installs it).
  static void SetPaneStepHook(void (*hook)(QWidget* pane));

  // Edit tracking.
  void NoteEdit();
  void SidebarClicked(int32_t line, Qt::MouseButton button, QPoint globalPos);
  void EditorClicked(int32_t line, int32_t column);
  void TabKey();
  // Panel 0 and the sidebar's request after a key in the editor.
  void AfterKey();

  ScriptSourceEdit* Editor = nullptr;
  ScriptSidebar* LeftMarginImage = nullptr;
  QSplitter* Splitter1 = nullptr;
  QWidget* DebugPane = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QComboBox* CB_DebugView = nullptr;
  QStatusBar* StatusBar = nullptr;
  QLabel* Panels[3] = {nullptr, nullptr, nullptr};
  QAction *Btn_Run, *Btn_Stop, *Btn_Step, *Btn_StepOver, *Btn_StepOut, *Btn_Disassembly, *Btn_Menu, *Btn_Find,
      *Btn_Cut, *Btn_Copy, *Btn_Paste, *Btn_Undo, *Btn_Redo, *Btn_Load, *Btn_Save, *Btn_Help, *Btn_DebugViewBack,
      *Btn_DebugViewForward;
  QMenu* PM_Script = nullptr;
  QMenu* PM_Help = nullptr;
  QMenu* PM_Sidebar = nullptr;
  QMenu* PM_SourcecodeEditor = nullptr;
  ScriptFindDialog* FindDialog1 = nullptr;

  // Key state of the editor.
  bool shiftHeld = false;
  bool ctrlHeld = false;
  bool overwrite = false;
  int32_t updateCounter = 0;  // raised while code changes the controls
  std::string helpWord;        // of the last hint
  std::string editorWord;      // under the last click
  int32_t clickedSidebarLine = -1;
  int32_t declarationTarget = -1;
  int32_t hintCountdown = 0, hintLine = -1, hintColumn = -1;
  int32_t lineCount = 0;
  int32_t lastFirstVisible = -1;
  bool findInPane = false;
  int32_t usageKind = 0;  // 0 stack, 1 memory

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* CreateDebugPane(QWidget* parent);
  void BuildToolBar();
  void BuildMenus();
  void UpdateEditPanel();
  void ShowUsage();
  void ApplySourceFont();
  void LoadEditorText(const QString& text);
  void ContentsChanged(int position, int removed, int added);
  void BuildHint();

  void ColourRange(int position, int end);
  bool colouring_ = false;
  int loading_ = 0;
  QString redoText_;
  QString savedStatus_;
  int32_t savedKind_ = 0;
  bool wasRunning_ = false;
  int32_t shownHistoryPos_ = -1, shownHistoryCount_ = -1;
};

// The frame in the main window (null before it is built).
extern TScriptEdFrame* ScriptEdFrame;

