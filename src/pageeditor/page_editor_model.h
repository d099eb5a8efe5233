// The graphic page editor without its widgets: a private copy of one page drawn
// by the terminal's own display engine, one object per line slot with the box
// the engine drew, the view (zoom, grid, selection marks, insert point, rubber
// band) as 32-bit pixels, selection, mouse editing with snapping on an injected
// millisecond clock, 20 undo and 10 redo snapshots, the clipboard and the line
// insertion rules. TPageEditorFrame shows it and forwards its events.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/disp_button.h"
#include "display/disp_polygon.h"
#include "model/appl_data.h"
#include "pageeditor/element_codecs.h"
#include "project/icon_reference.h"

struct DiagramElement;
struct EngineLineState;

// The points of the polygon being edited, with what a drag or rescale starts from.
struct PolygonEditState {
  PolygonElement record;
  int32_t startX[POLY_MAX_POINTS], startY[POLY_MAX_POINTS], startW[POLY_MAX_POINTS];
  uint8_t current[POLY_MAX_POINTS];
  int32_t initialW, initialH;
  int32_t dragX, dragY;  // the press that started a point drag
};

struct PageEditorObject {
  int32_t left, top, right, bottom;  // the box the engine drew, borders included; 0 when none
  char text[84];
  ButtonElement button;              // lines beginning with "\btn"
  IconRefList icon;                  // lines beginning with "\i"
  int32_t kind;
  int32_t selected;
  int32_t dragX, dragY, dragW, dragH;
};

struct PageEditorClipEntry {
  EEP_Command line;
  int32_t width, height;
};

struct PageEditorSnapshot {
  EEP_PageDef page;
  PageEditorObject objects[MAX_COMMANDS_PER_PAGE];
};

// The tool buttons of the frame.
enum PageEditorTool : int32_t {
  PET_ARROW, PET_TEXT, PET_ICON, PET_BUTTON, PET_BARGRAPH, PET_DIAGRAM, PET_OTHER, PET_CUT, PET_COPY, PET_PASTE,
  PET_UNDO, PET_REDO, PET_COUNT
};

// What the frame's controls show.
struct PageEditorUi {
  bool enabled[PET_COUNT];
  bool marked[PET_COUNT];
  std::string iconHint = "insert an ICON";
  std::string modeText, coordText, sizeText;
  std::string sourceRtf;                 // Ed_Source
  std::vector<std::string> elements;     // CB_VisualElements
  int32_t currentElement = -1;
  uint32_t elementsGeneration = 0;       // changes whenever the list was refilled
  bool contextMenuRequested = false;     // a non-left button was released
  bool focusSource = false;              // the wheel stepped a polygon point
};

// Mouse buttons and shift states of the frame's events; key flags of HandleKey.
enum : int32_t { PE_LEFT = 0, PE_RIGHT = 1, PE_MIDDLE = 2 };
enum : int32_t { PE_SHIFT = 4, PE_CTRL = 8 };
// Virtual-key numbers HandleKey understands.
enum : int32_t { PE_VK_ESCAPE = 0x1B, PE_VK_UP = 0x26, PE_VK_DOWN = 0x28, PE_VK_DELETE = 0x2E, PE_VK_F1 = 0x70 };

// The dialogs the editor opens (the frame installs them; without, every dialog
// is cancelled). Each returns 1 after OK.
class PageEditorDialogs {
 public:
  virtual ~PageEditorDialogs() = default;
  // An in-place dialog on a line of the page copy (dialog 0 text, 1 icon, 2
  // button); preview runs after every change.
  virtual int EditLine(int32_t dialog, EEP_PageDef* page, int32_t slot, std::function<void()> preview) = 0;
  // The bargraph dialog on the line: its record, variable and colours.
  virtual int EditBargraph(const EEP_DisplDef& line, BargraphRecord* record, std::string* variable,
                           uint32_t colours[3]) = 0;
  virtual int EditDiagram(DiagramElement* record, int32_t channel) = 0;
  // "Insert Icon": a loaded icon's name.
  virtual int ChooseIcon(std::string* name) = 0;
  // "Select a Canvas object": a canvas of the compiled script.
  virtual int ChooseCanvas(std::string* name) = 0;
  // "Insert vectorized text": at most 80 characters, preset in *text.
  virtual int AskVectorizeText(std::string* text) = 0;
};

// What the context menu shows (ContextMenuPopup).
struct PageEditorMenuState {
  std::string insertTextCaption;
  bool insertText, insertPolygons, cut, copy, paste, properties, polygon;
  int32_t checkedPointMode;      // 0..3, -1 none
  std::string polygonCaption;
};

class PageEditorModel final {
 public:
  static constexpr int32_t kUndoSlots = 20;
  static constexpr int32_t kRedoSlots = 10;
  static constexpr int32_t kClipSlots = 100;
  static constexpr uint32_t kClickMs = 300;

  PageEditorModel();
  ~PageEditorModel();
  PageEditorModel(const PageEditorModel&) = delete;
  PageEditorModel& operator=(const PageEditorModel&) = delete;

  // The millisecond clock of the gesture machine (the platform clock by default).
  void SetClock(uint32_t (*millis)()) { millis_ = millis; }
  // Size of the drawing area in pixels (the picture is that size).
  void SetImageSize(int32_t width, int32_t height);
  // While set, plain redraws (flags 1) only mark the view due and call due once;
  // FlushRedraw then draws it, so that many mouse moves cost one render.
  void SetDeferredRedraw(std::function<void()> due) { redrawDue_ = std::move(due); }
  void FlushRedraw();

  // ---- page ----
  int LoadPage(int32_t pageNr, const EEP_PageDef* page);
  int SetPageActive(int flag);
  bool StoreEditedPage(int32_t pageNr, EEP_PageDef* destination);
  int32_t PageNr() const { return pageNr_; }
  bool Loaded() const { return loaded_ != 0; }
  bool Modified() const { return modified_ != 0; }
  const EEP_PageDef& Page() const { return *page_; }
  EEP_PageDef& MutablePage() { return *page_; }

  // ---- view ----
  // Bit 0 redraw, bit 1 also refill the element list.
  void RebuildObjectList(int32_t flags);
  void OnDialogPreview() { RebuildObjectList(1); }
  void UpdateView();
  bool CanEdit() const;
  bool ScreenToDisplay(int32_t X, int32_t Y, int32_t* x, int32_t* y) const;
  int32_t DisplayToScreenX(int32_t x) const;
  int32_t DisplayToScreenY(int32_t y) const;
  int32_t HitTest(int32_t x, int32_t y) const;
  void ShowObjectSource(int32_t line, int32_t point);
  void ShowHelp();
  // Every 200 ms.
  void PageEditTimerTimer();
  void FrameResize() { RebuildObjectList(1); }
  void ElementListClick(const std::string& entry);

  // ---- selection ----
  bool SelectObject(int32_t index, int32_t mode);
  bool DeselectAll();
  int32_t CountSelected() const;
  int32_t FirstSelected() const;
  // The first selected object's line (and its index and kind), null when none.
  const EEP_Command* FirstSelectedLine(int32_t* index, int32_t* kind) const;
  const PageEditorObject& Object(int32_t i) const { return objects_[i]; }

  // ---- mouse and keys ----
  void Image1MouseDown(int32_t button, int32_t shift, int32_t X, int32_t Y);
  void MouseDownAt(int32_t button, int32_t shift, int32_t X, int32_t Y);
  void Image1MouseMove(int32_t shift, int32_t X, int32_t Y);
  void Image1MouseUp(int32_t button, int32_t shift, int32_t X, int32_t Y);
  void Image1DblClick();
  int HandleKey(int32_t virtualKey, int32_t flags);
  // Wheel delta in eighths of a degree; nonzero when handled.
  int32_t HandleMouseWheel(int32_t delta);

  // ---- undo, redo, clipboard ----
  void PushUndo();
  void PushRedo();
  void Undo();
  void Redo();
  void ClearUndo();
  void ClearRedo();
  // Puts the page back as the last undo step holds it and forgets that step
  // (an insertion whose dialog was cancelled).
  void DropLastUndo();
  int32_t UndoCount() const { return undoCount_; }
  int32_t RedoCount() const { return redoCount_; }
  // Empties both rings (and disables Undo and Redo) when another application
  // was loaded, created or cleared since they were filled.
  void DropHistoryOfOtherApplication();
  void CopySelected();
  void DeleteSelected();
  void PasteClipboard();
  int ClipboardAdd(const EEP_Command* line, int32_t width, int32_t height);
  const PageEditorClipEntry* ClipboardEntry(int32_t index) const;
  int32_t ClipboardCount() const { return clipCount_; }
  void ClearClipboard() { clipCount_ = 0; }

  // ---- lines ----
  int32_t FindFreeLine(uint8_t kind) const;
  int32_t InsertLine(int32_t slot, uint8_t kind, const EEP_Command* record);
  int DeleteLine(int32_t slot, uint8_t kind, int copyToClipboard);
  bool UpdateObjectBoxes();
  bool MoveObjectTo(int32_t line, int32_t object, int32_t dy, int32_t dx);
  bool ResizeObjectTo(int32_t line, int32_t object, int32_t dy, int32_t dx);

  // ---- element insertion and polygons (their dialogs and modes) ----
  void SetDialogs(PageEditorDialogs* dialogs) { dialogs_ = dialogs; }
  // 0 select, 1 text, 2 icon, 3 button, 4 bargraph, 5 diagram, 6 table, 7
  // polygon (the preset), 8 meter, 9 canvas (asks for the canvas first).
  void SetEditMode(int32_t mode);
  int32_t EditMode() const { return editMode_; }
  void ArrowClick();
  // Menu items that insert at once where the button was last released (1, 8, 9).
  void InsertAtLastRelease(int32_t mode);
  void StartPolygonPreset(int32_t preset);
  // Presets 9 (simplex) and 10 (duplex) ask for the text first.
  void StartVectorizedText(int32_t preset);
  int32_t PolygonPreset() const { return polygonPreset_; }
  const std::string& VectorizeText() const { return vectorText_; }
  const std::string& CanvasName() const { return canvasName_; }
  void InsertElementAt(int32_t x, int32_t y);
  // True when the element was changed.
  bool EditObjectProperties(int32_t index, bool fromMenu);
  int EditTextLine(int32_t slot);
  int EditIconLine(int32_t slot);
  int EditButtonLine(int32_t slot);
  int EditBargraphLine(int32_t slot);
  int EditDiagram(int32_t slot);
  void PropertiesClick();
  PageEditorMenuState ContextMenuState() const;
  bool InsertOtherEnabled() const { return CanEdit() && FindFreeLine(CMD_DISPLAY_LINE) >= 0; }
  // Polygon points of a "\li" line.
  int LoadPolygonPoints(int32_t line);
  int SetPolygonMode(int32_t slot, int32_t mode);
  void EnterPolygonPointMode(int32_t mode);
  int LeavePolygonMode();
  // Flag 2 rescales the points to the box first. 0 when the text would pass
  // 511 characters: the old text stays and the points are read again.
  int StorePolygonPoints(int32_t flags);
  int32_t NearestPolygonPoint(int32_t x, int32_t y, int32_t* distance) const;
  int StepPolygonPoint(int32_t direction);
  void SetCurrentListEntry(int32_t point);
  const char* PolygonModeCaption() const;
  const char* InsertModeCaption() const;
  bool PolygonModeActive() const { return polygonMode_ != 0; }
  int32_t PolygonMode() const { return polygonMode_; }
  int32_t EditedPolygonLine() const { return editedPolygonLine_; }
  int32_t CurrentPoint() const { return currentPoint_; }
  int32_t HoveredPoint() const { return hoveredPoint_; }
  bool PointDragging() const { return pointDrag_ != 0; }
  const PolygonElement& Polygon() const;
  void EndPolygonModes();

  // ---- state the frame and tests read ----
  PageEditorUi& Ui() { return ui_; }
  const std::vector<uint32_t>& Bitmap() const { return bitmap_; }   // W x H with the marks
  const std::vector<uint32_t>& Picture() const { return picture_; } // image size
  int32_t ImageWidth() const { return imageW_; }
  int32_t ImageHeight() const { return imageH_; }
  int32_t DisplayWidth() const;
  int32_t DisplayHeight() const;
  int32_t ShownWidth() const { return shownW_; }
  int32_t ShownHeight() const { return shownH_; }
  int32_t OffsetX() const { return offsetX_; }
  int32_t OffsetY() const { return offsetY_; }
  bool InsertPointSet() const { return insertX_ >= 0; }
  int32_t InsertX() const { return insertX_; }
  int32_t InsertY() const { return insertY_; }
  void SetInsertPoint(int32_t x, int32_t y) { insertX_ = x, insertY_ = y; }
  bool Dragging() const { return dragging_ != 0; }
  bool Resizing() const { return resizing_ != 0; }
  bool RubberBandActive() const { return rbActive_ != 0; }
  int32_t HandleObject() const { return handleObj_; }
  int32_t PostDialogCountdown() const { return postDialogCountdown_; }
  // Renders done by RebuildObjectList (a benchmark counts them).
  uint64_t RenderCount() const { return renders_; }

 private:
  class ObjectMover;
  void Snapshot(PageEditorSnapshot* s) const;
  void Restore(const PageEditorSnapshot& s);
  void RenderPage(int32_t flags);
  void DrawMarks();
  void ComposePicture();
  void MarkModified() { modified_ = 1; }
  void FirstChangeOfDrag();
  void RemoveInsertPoint(bool* redraw);
  bool PointInDisplay(int32_t X, int32_t Y, int32_t* x, int32_t* y) const;
  void ShowPrompt(const std::string& text);
  void AfterPropertiesDialog();
  void PointModePress(int32_t x, int32_t y);
  void PointDragMove(int32_t x, int32_t y);
  void PolygonHover(int32_t x, int32_t y);
  void DrawPolygonPoints();

  uint32_t (*millis_)();
  std::unique_ptr<EEP_PageDef> page_;
  int32_t pageNr_ = -1;
  int32_t loaded_ = 0;
  int32_t modified_ = 0;
  int32_t editMode_ = -1;
  PageEditorObject objects_[MAX_COMMANDS_PER_PAGE];
  int32_t updateCounter_ = 0;
  int32_t postDialogCountdown_ = 0;
  uint64_t renders_ = 0;

  // View
  int32_t imageW_ = 0, imageH_ = 0;
  int32_t shownW_ = 0, shownH_ = 0, offsetX_ = 0, offsetY_ = 0;
  int32_t lastImageW_ = -1, lastImageH_ = -1;
  std::vector<uint32_t> bitmap_, picture_;
  std::unique_ptr<DisplayPage> saveArea_;
  std::unique_ptr<EngineLineState> saveLines_;

  // Clipboard, rings
  std::unique_ptr<PageEditorClipEntry[]> clip_;
  int32_t clipCount_ = 0;
  std::unique_ptr<PageEditorSnapshot[]> undo_, redo_;
  int32_t undoIndex_ = 0, undoCount_ = 0, redoIndex_ = 0, redoCount_ = 0, redoInProgress_ = 0;
  uint32_t generation_ = 0;  // ApplicationGeneration of the rings' snapshots

  // Mouse
  int32_t buttonDown_ = 0;
  uint32_t pressTime_ = 0;
  int32_t pressX_ = 0, pressY_ = 0, lastX_ = 0, lastY_ = 0;
  int32_t dragging_ = 0, undoPending_ = 0, resizing_ = 0;
  int32_t rbArmed_ = 0, rbActive_ = 0, rbX1_ = 0, rbY1_ = 0, rbX2_ = 0, rbY2_ = 0;
  int32_t handleX_ = -1, handleY_ = -1, handleObj_ = -1;
  int32_t insertX_ = -1, insertY_ = -1;
  int32_t releaseX_ = 0, releaseY_ = 0;

  // Polygons and insertion
  int32_t polygonMode_ = 0, pointDrag_ = 0, pointStepping_ = 0, currentPoint_ = -1, editedPolygonLine_ = -1;
  int32_t hoveredPoint_ = -1, hoveredSegmentStart_ = -1;
  int32_t polygonPreset_ = 4, lastRunMode_ = -1;
  std::string vectorText_ = "Test", canvasName_;
  mutable std::string captionBuffer_;
  std::unique_ptr<PolygonEditState> poly_;
  PageEditorDialogs* dialogs_ = nullptr;

  PageEditorUi ui_;
  std::function<void()> redrawDue_;
  bool redrawPending_ = false;
};
