// The script editor's debugger pane: a view box, back and forward buttons and
// the text pane (Mem_Debug) that shows one of the eleven debugger views. The
// views are built headless as RTF (debug_views.h) and shown through RtfToHtml;
// the view state, its history and the watch list live in DbgView and ToolSet.
//
// The hosting frame
//  - calls RefreshStep() from its periodic update (about every 0.1 s): it takes
//    the editor's debugger and variables refresh requests, shows or hides the
//    text pane for the current view and rebuilds the views whose flag is set;
//  - calls UpdateHistoryButtons() there too, and WidthChanged() after a
//    splitter move;
//  - fulfils the pane's requests (onRequest; the last one stays readable in
//    LastRequest()): showing and marking a source line, finding a text in the
//    source or in the pane, the status-line usage texts, showing or hiding the
//    pane's column in its splitter.
#pragma once
#include <QWidget>

#include <functional>
#include <string>

#include "scripteditor/debug_views.h"

class QAction;
class QComboBox;
class QMenu;
class QTextEdit;
class QToolButton;

class ScriptDebugPane : public QWidget {
 public:
  explicit ScriptDebugPane(QWidget* parent = nullptr);
  ~ScriptDebugPane() override;

  struct Request {
    enum Kind {
      None,
      ShowLine,      // line: make it the marked line and show it (GotoLine)
      FindInSource,  // text: the find text; open the find dialog on the source
      FindInPane,    // open the find dialog on the pane (Mem_Debug)
      StatusText,    // text for status panel 2, line: the status kind (4 stack, 5 memory usage)
      PaneVisible,   // line: 1 show the pane's column and the splitter, 0 hide them
      Message,       // text: told the user in a message box
    };
    Kind kind = None;
    int line = -1;
    std::string text;
  };
  // Called for every request (may be empty). A ShowLine without a handler
  // sets ScriptEd_MarkedLine and calls ScriptEd_GotoLine.
  std::function<void(const Request&)> onRequest;
  const Request& LastRequest() const { return lastRequest_; }

  // Step 9 of the frame's periodic update.
  void RefreshStep();
  // Step 13: back enabled above position 0, forward while position + 1 < count.
  void UpdateHistoryButtons();
  // The pane became wider or narrower: disassembly and symbol views are rebuilt.
  void WidthChanged();
  // Debugger font of the settings (defaults "Courier New" 11).
  void ApplyDebuggerFont();

  // View switching and its history.
  void SelectDebugView(const ViewHistoryEntry& entry);
  void PushViewHistory();
  ViewHistoryEntry SaveViewState() const;
  void ViewHistoryBack();
  void ViewHistoryForward();
  // View 1 at the disassembly target (-1 the program counter).
  void ShowDisassemblyView();
  // Btn_Disassembly: view 0 <-> view 1 (the target becomes -1 when shown).
  void ToggleDisassembly();
  // MI_ShowTraceHistory: the running trace, shown again.
  void ShowTraceHistoryView();
  // MI_ShowWatches and the symbol popup: the watch list (view 9).
  void ShowWatchView();

  // Builders of the views into the pane.
  void ShowDisassembly();
  void ShowTraceHistory();
  void ShowTextPanelBuffer();
  void ShowStack();
  void ShowSymbolTable();
  void ShowWatches();
  void ShowMemoryBlocks();
  // Status-line usage (usage kind 0 stack, 1 memory): a StatusText request.
  void ShowStackUsage();
  void ShowMemoryUsage();
  void ShowUsage();
  int32_t usageKind = 0;

  // Characters a pane line holds (20..1024).
  int CharsPerPaneLine() const;
  // A click into the pane (Mem_DebugMouseDown) at a viewport position; true
  // when it replaced the pane's content (the click then sets no caret).
  bool ClickAt(const QPoint& viewportPos, Qt::MouseButton button);
  // MI_TraceExcludeCanID: the selected identifier into the first unused place;
  // the place, or -1 (told in a message) when all ten are in use.
  int ExcludeSelectedCanId();
  // The trace popup's captions and check marks for the present state.
  void UpdateTracePopup();
  // MI_TraceHistoryOptions: the trace popup at the mouse.
  void OpenTracePopup();
  // The pane's content as one RTF document: the view's RTF, the trace lines
  // in the views' font.
  const std::string& DisplayRtf() const { return paneRtf_; }
  // MI_SaveDebuggerDisplay: DisplayRtf() into a file; 1 when written.
  int SaveDisplay(const char* path) const;

  QComboBox* CB_DebugView;
  QToolButton* Btn_DebugViewBack;
  QToolButton* Btn_DebugViewForward;
  QTextEdit* Mem_Debug;
  QMenu* PM_DebugDefault;
  QMenu* PM_TraceHistory;
  QMenu* PM_DebugSymTabValue;
  QMenu* PM_DebugWatchTable;
  QMenu* PM_TraceExcludedIDs;
  QAction* MI_TraceShowCAN1;
  QAction* MI_TraceShowCAN2;
  QAction* MI_TraceShowCAN_UDP;
  QAction* MI_TraceShowUDP;
  QAction* MI_TraceShowTCP;
  QAction* MI_TracePaused;
  QAction* MI_TraceExcludeCanID;
  QAction* MI_TraceExcludeID[10];
  QAction* MI_TraceExcludeNothing;
  QAction* MI_Trace_FindInSourcecode;
  QAction* PM_WatchTab_DeleteEntry;
  // The popup opened last by a click (null none), for the frame and tests.
  QMenu* lastPopup = nullptr;
  // Raised while controls change: the view box's signal is ignored then.
  int updateCounter = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Emit(Request::Kind kind, int line, const std::string& text = {});
  void ShowRtf(const std::string& rtf, bool keepPosition);
  void SetPaneVisible(bool visible);
  void ShowBoxItem(int view);
  void ShowPopup(QMenu* menu);
  void EditExcludedCanId(int place);
  void BuildMenus();
  void ShowLine(int line);

  Request lastRequest_;
  std::string disasmRtf_;
  std::string paneRtf_;
  int32_t lastHistoryPosition_ = -1;
  int32_t lastHistoryCount_ = -1;
};

// The pane the frame shows (null none): ScriptEd_AddWatch and the editor's
// refresh requests reach it through DbgView; this is for the frame's commands.
ScriptDebugPane* ScriptDebugPane_Instance();
