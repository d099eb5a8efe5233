// The graphic page editor's insert modes and the templates of new elements, the
// property dialog of each kind of element, the context menus' state and the
// point editor of polygon ("\li") elements.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/common_text.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "display/disp_line.h"
#include "display/lcd/lcd_driver.h"
#include "model/device_types.h"
#include "pageeditor/diagram_lines.h"
#include "pageeditor/line_templates.h"
#include "pageeditor/page_editor_model.h"
#include "pageeditor/page_tab.h"
#include "platform/guards.h"
#include "project/colour_names.h"
#include "project/interp_error_report.h"
#include "project/polygon_presets.h"
#include "project/project_editing.h"
#include "runtime/appl_reset.h"
#include "runtime/interp/interp_state.h"
#include "script/canvas.h"
#include "toolbase/rtf_buf.h"

namespace {
bool German() { return Language == LANGUAGE_GERMAN; }

// Tool button, caption and the noun of the prompt of each edit mode.
struct ModeRow {
  // Index into ui_.marked. Modes 6 to 9 share PET_OTHER, since they are all reached through that
  // button.
  int32_t button;
  const char* caption;
  const char* english;
  const char* german;  // Windows-1252
};
// The row number is the edit mode. Mode 0 has no noun and so gives an empty prompt, and modes 8
// and 9 show no caption in the mode panel.
constexpr ModeRow kModes[10] = {
    {PET_ARROW, "", nullptr, nullptr},
    {PET_TEXT, "Ins.Text", "a text", "einer Textanzeige"},
    {PET_ICON, "Ins.Icon", "an icon", "eines Icons"},
    {PET_BUTTON, "Ins.Button", "a button", "eines Buttons"},
    {PET_BARGRAPH, "Ins.Bargraph", "a bargraph", "einer Balkenanzeige"},
    {PET_DIAGRAM, "Ins.Diagram", "a diagram", "eines Diagramms"},
    {PET_OTHER, "Ins.Table", "a table", "einer Tabelle"},
    {PET_OTHER, "Ins.Polygon", "a polygon", "eines Polygons"},
    {PET_OTHER, "", "an analog meter", "eines Zeigerinstruments"},
    {PET_OTHER, "", "a canvas", "eines Canvas-Objekts"},
};

// Captions of the polygon presets 1..8 when the mode is entered (9 and 10 name their text).
constexpr const char* kPresetCaptions[9] = {"Insert Polygon", "Insert Polyline", "Empty Polygon",
                                            "Filled Polygon", "Insert Frame",    "Outlined Disk",
                                            "Insert Arrow",   "Ins. Checkmark",  "Warning Sign"};

// Point modes 1..4: caption in English and German (Windows-1252), and the
// context submenu's item.
struct PointModeRow {
  const char* english;
  const char* german;
};
// Row 0 is the fallback PolygonModeCaption uses for a mode outside 1 to 4.
constexpr PointModeRow kPointModes[5] = {{"Edit Poly", "Polygon-Editor"},
                                         {"Edit Pts", "Punkte verschieben"},
                                         {"Delete Pts", "Punkte l\xF6schen"},
                                         {"Insert Pts", "Punkte einf\xFCgen"},
                                         {"Append Pts", "Punkte hinzuf\xFCgen"}};
constexpr const char* kPointMenuItems[4] = {"Move / Resize", "Move points", "Delete points", "Insert points"};

constexpr uint32_t kLightGreen = 0xFF80FF00u;
constexpr uint32_t kPointRed = 0xFFFF0000u;
constexpr uint32_t kOrangeLine = 0xFFFF8000u;

// Rounds to a multiple of 8 when the grid is on: 4 becomes 7 and is cut to 0, 5 becomes 8, 12 goes
// down to 8 and 13 up to 16. Negative values pass unchanged.
int32_t SnapPoint(int32_t v) { return ToolSet.EditorSnapToGrid != 0 && v >= 0 ? (v + 3) & 0x7FF8 : v; }
int32_t Limit(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Pixels outside the bitmap are dropped, so the drawing helpers may be given points partly or
// wholly off the display.
void Plot(std::vector<uint32_t>& px, int32_t w, int32_t h, int32_t x, int32_t y, uint32_t colour) {
  if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * size_t(w) + size_t(x)] = colour;
}

// Draws a line with Bresenham's integer steps, both ends included. From (0,0) to (4,2) dx is 4, dy
// is -2 and err starts at 2, which plots (0,0), (1,1), (2,1), (3,2) and (4,2).
void Segment(std::vector<uint32_t>& px, int32_t w, int32_t h, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
             uint32_t colour) {
  const int32_t dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1), sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int32_t err = dx + dy;
  // The step limit bounds the loop when an end point lies far outside the display; such a line is
  // cut short.
  for (int32_t n = 0; n < 8192; ++n) {
    Plot(px, w, h, x1, y1, colour);
    if (x1 == x2 && y1 == y2) break;
    const int32_t e2 = 2 * err;
    if (e2 >= dy) err += dy, x1 += sx;
    if (e2 <= dx) err += dx, y1 += sy;
  }
}

// Draws the outline of a 5 x 5 square around the point and leaves the inner 3 x 3 pixels visible.
void Square(std::vector<uint32_t>& px, int32_t w, int32_t h, int32_t x, int32_t y, uint32_t colour) {
  for (int32_t k = -2; k <= 2; ++k) {
    Plot(px, w, h, x + k, y - 2, colour);
    Plot(px, w, h, x + k, y + 2, colour);
    Plot(px, w, h, x - 2, y + k, colour);
    Plot(px, w, h, x + 2, y + k, colour);
  }
}

// Builds the size panel's text: prefix "pt", index 2 and position 10, 20 give "pt[2]: 10,20".
std::string PointText(const char* prefix, int32_t index, int32_t x, int32_t y) {
  return std::string(prefix) + "[" + std::to_string(index) + "]: " + std::to_string(x) + "," + std::to_string(y);
}

// Deletes and inserts through the editor, so the objects move with their lines
// and deleted lines go to the editor's clipboard.
class EditorLineWriter final : public DiagramLineWriter {
 public:
  explicit EditorLineWriter(PageEditorModel* model) : model_(model) {}
  int DeleteLine(int32_t slot) override { return model_->DeleteLine(slot, CMD_DISPLAY_LINE, 1); }
  int32_t InsertLine(int32_t slot, const EEP_Command* line) override {
    return model_->InsertLine(slot, CMD_DISPLAY_LINE, line);
  }

 private:
  PageEditorModel* model_;
};
}  // namespace

// ---- edit modes -------------------------------------------------------------------

void PageEditorModel::ShowPrompt(const std::string& text) {
  std::string stream;
  char storage[512];
  RtfBuf buf;
  RtfBuf_Init(&buf, storage, sizeof storage, &stream);
  RtfBuf_BeginDocument(&buf, "Courier New", 10);
  RtfBuf_AppendEscaped(&buf, text.c_str());
  RtfBuf_Append(&buf, "\\par }");
  RtfBuf_Flush(&buf);
  ui_.sourceRtf = text.empty() ? std::string() : stream;
}

// Switches the insert mode and brings button marks, prompt and mode caption in line with it. The
// caller cannot count on getting the mode it asked for: if no canvas is chosen for mode 9, the
// editor ends up in mode 0. Without permission to edit, the number is stored but no button is
// marked and no prompt appears.
void PageEditorModel::SetEditMode(int32_t mode) {
  ScopedCount<int32_t> filling(updateCounter_);
  const int32_t runMode = APPL_GetRunMode();
  const bool canEdit = CanEdit();
  // The marks are cleared on a change of mode or run mode and whenever editing is not possible, so
  // a stale button does not stay pressed.
  if (mode != editMode_ || !canEdit || runMode != lastRunMode_) {
    for (int32_t t : {PET_ARROW, PET_TEXT, PET_ICON, PET_BUTTON, PET_BARGRAPH, PET_DIAGRAM, PET_OTHER})
      ui_.marked[t] = false;
    lastRunMode_ = runMode;
  }
  const char* noun = nullptr;
  std::string caption;
  if (canEdit && mode >= 0 && mode <= 9) {
    if (mode == 9) {
      std::string name;
      if (dialogs_ && dialogs_->ChooseCanvas(&name) == 1) {
        canvasName_ = name;
      } else {
        mode = 0;
      }
    }
    const ModeRow& row = kModes[mode];
    ui_.marked[row.button] = true;
    noun = German() ? row.german : row.english;
    // Must be set before the caption is built, because InsertModeCaption reads editMode_.
    editMode_ = mode;
    caption = InsertModeCaption();
  }
  editMode_ = mode;
  ShowPrompt(noun ? (German() ? std::string("Klicken Sie zum Einf\xFCgen ") + noun + " in die Zeichenfl\xE4" "che"
                              : std::string("Click into drawing area to insert ") + noun)
                  : std::string());
  ui_.modeText = caption;
}

// For presets 9 and 10 the result points into captionBuffer_ and holds only until the next such
// call rebuilds it, so callers should copy it. Other polygon presets outside 1 to 8 use the first
// caption.
const char* PageEditorModel::InsertModeCaption() const {
  if (editMode_ < 0 || editMode_ > 9) return "";
  if (editMode_ != 7) return kModes[editMode_].caption;
  if (polygonPreset_ == 9 || polygonPreset_ == 10) {
    captionBuffer_ = "Vectorize '" + vectorText_ + "'";
    return captionBuffer_.c_str();
  }
  return kPresetCaptions[polygonPreset_ >= 1 && polygonPreset_ <= 8 ? polygonPreset_ : 0];
}

const char* PageEditorModel::PolygonModeCaption() const {
  if (polygonMode_ == 0) return "";
  const PointModeRow& row = kPointModes[polygonMode_ >= 1 && polygonMode_ <= 4 ? polygonMode_ : 0];
  return German() ? row.german : row.english;
}

void PageEditorModel::ArrowClick() {
  // While the counter is raised the controls are being filled by the program, so a click then is
  // not treated as the user's.
  if (updateCounter_ > 0) return;
  // If the page is not editable it is first loaded again. The editor is activated only when that
  // worked, but the mode returns to selecting in both cases.
  if (!CanEdit() && ReloadPageIntoEditor(CurrentPageNr)) {
    SetPageActive(1);
    UpdateView();
  }
  SetEditMode(0);
}

// Serves inserts picked from a menu, where no click in the drawing area follows. It acts as if the
// left button went down where it was last released.
void PageEditorModel::InsertAtLastRelease(int32_t mode) {
  SetEditMode(mode);
  // SetEditMode may have fallen back to 0, for example when the canvas choice was cancelled, and
  // then nothing may be inserted.
  if (editMode_ != mode) return;
  MouseDownAt(PE_LEFT, 0, releaseX_, releaseY_);
  // No release follows this simulated press, so the button state is reset by hand; otherwise the
  // next mouse move would look like a drag.
  buttonDown_ = 0;
}

void PageEditorModel::StartPolygonPreset(int32_t preset) {
  // Stored before the mode change, because the caption built there depends on the preset.
  polygonPreset_ = preset;
  SetEditMode(7);
}

void PageEditorModel::StartVectorizedText(int32_t preset) {
  std::string text = vectorText_;
  if (dialogs_ && dialogs_->AskVectorizeText(&text) == 1 && !text.empty()) {
    // Keeps at most 80 bytes of the text. A cancelled or empty entry leaves the old text alone and
    // returns to selecting.
    vectorText_ = text.substr(0, 80);
    polygonPreset_ = preset;
    SetEditMode(7);
  } else {
    SetEditMode(0);
  }
}

// ---- inserting ------------------------------------------------------------------------

void PageEditorModel::InsertElementAt(int32_t x, int32_t y) {
  EndPolygonModes();
  const int32_t px = SnapPoint(x), py = SnapPoint(y);
  const int32_t W = LCD_GetWidth(), H = LCD_GetHeight();
  EEP_Command line;
  // The text mode uses this line as it stands; the other kinds replace it. The variable name is
  // emptied below, so a new element is not tied to one.
  InitDisplayLineWithText(&line, "\\vvvvvv = *****.*");
  line.def.displ.vn[0] = 0;
  bool insert = true, dialog = true;
  const int32_t mode = editMode_;
  switch (mode) {
    case 2: {
      std::string name;
      insert = dialogs_ && dialogs_->ChooseIcon(&name) == 1 && !name.empty();
      if (insert) BuildIconLine(&line, name.c_str());
      // The chooser has already asked for the only thing needed, so no property dialog follows.
      dialog = false;
      break;
    }
    case 3:
      InitDisplayLineWithText(&line, "");
      InitNewButtonLine(&line);
      break;
    case 4: BuildEditorBargraphLine(&line, W, x); break;
    case 5: BuildDiagramLine(&line, InsertionWidth(W, x, 10, 80), InsertionWidth(H, y, 10, 30), false); break;
    case 6:
      InitDisplayLineWithText(&line, "");
      InitNewTableLine(&line, px, py);
      dialog = false;
      break;
    case 7:
      BuildPolygonPreset(&line, polygonPreset_, px, py, 100, 100, 0, vectorText_.c_str());
      dialog = false;
      break;
    case 8:
      InitDisplayLineWithText(&line, "");
      InitNewMeterLine(&line, px, py, InsertionWidth(W, px, 10, 80), InsertionWidth(H, py, 10, 30));
      break;
    case 9: {
      const std::string text = "\\canvas(\"" + canvasName_ + "\")";
      InitDisplayLineWithText(&line, text.c_str());
      // Without a known canvas size the element reaches to 8 pixels before the right and lower
      // edges: with W = 320 and x = 100 it is 212 wide. A canvas with positive width and height
      // brings its own size. The limit then keeps 2 to W, so x = 315, which gives -3, becomes 2.
      int32_t w = W - x - 8, h = H - y - 8;
      if (const CanvasRecord* c = Canvas_FindByName(canvasName_.c_str()); c && c->width > 0 && c->height > 0)
        w = c->width, h = c->height;
      line.def.displ.wp = int16_t(Limit(w, 2, W));
      line.def.displ.hp = int16_t(Limit(h, 2, H));
      break;
    }
    default: break;
  }
  if (insert) {
    // Remembered before MarkModified, so a cancelled insert does not leave an unchanged page
    // marked as modified.
    const int32_t wasModified = modified_;
    PushUndo();
    EEP_DisplDef& d = line.def.displ;
    // Position 0,0 counts as not set: a template that placed itself keeps its place, the others go
    // to the snapped click position.
    if (d.xp == 0 && d.yp == 0) d.xp = int16_t(px), d.yp = int16_t(py);
    const int32_t slot = InsertLine(-1, CMD_DISPLAY_LINE, &line);
    if (slot >= 0) {
      MarkModified();
      SelectObject(slot, 0);
      // The scale lines go in before the dialog opens, because EditDiagram gathers the diagram's
      // lines from the page.
      if (mode == 5) {
        for (const char* scale : kNewDiagramScales) {
          EEP_Command s;
          InitDisplayLineWithText(&s, scale);
          InsertLine(-1, CMD_DISPLAY_LINE, &s);
        }
      }
      RebuildObjectList(3);
      // A meter's "dialog" is the main window's tables; every other one can be cancelled.
      const bool cancellable = dialog && mode != 8;
      if (dialog && EditObjectProperties(slot, true)) {
        RebuildObjectList(3);
      } else if (cancellable) {
        DropLastUndo();  // Cancel inserts nothing
        modified_ = wasModified;
        RebuildObjectList(3);
        UpdateView();
      }
    }
  }
  SetEditMode(0);
}

// ---- property dialogs -----------------------------------------------------------------

int PageEditorModel::EditTextLine(int32_t slot) {
  return dialogs_ && dialogs_->EditLine(0, page_.get(), slot, [this] { OnDialogPreview(); }) == 1 ? 1 : 0;
}

int PageEditorModel::EditIconLine(int32_t slot) {
  if (!dialogs_ || dialogs_->EditLine(1, page_.get(), slot, [this] { OnDialogPreview(); }) != 1) return 0;
  MarkModified();
  return 1;
}

int PageEditorModel::EditButtonLine(int32_t slot) {
  return dialogs_ && dialogs_->EditLine(2, page_.get(), slot, [this] { OnDialogPreview(); }) == 1 ? 1 : 0;
}

int PageEditorModel::EditBargraphLine(int32_t slot) {
  EEP_DisplDef& d = page_->cmd[slot].def.displ;
  BargraphRecord record{};
  std::string variable;
  uint32_t colours[3] = {DISPLAY_COLOR_DEFAULT, DISPLAY_COLOR_DEFAULT, DISPLAY_COLOR_DEFAULT};
  if (!dialogs_ || dialogs_->EditBargraph(d, &record, &variable, colours) != 1) return 0;
  // The old definition is copied out because the new text is formed from it and then written to
  // the same field. Until the formatting has succeeded the page line stays untouched.
  char old[256];
  StrCopyBounded(old, d.fs, sizeof old);
  std::string text;
  if (!FormatBargraphDefinition(&record, old, &text)) return 0;
  StrCopyBounded(d.fs, text.c_str(), sizeof d.fs);
  StrCopyBounded(d.vn, variable.c_str(), sizeof d.vn < 65 ? sizeof d.vn : 65);
  SetElementColoursFromPage(colours, &d);
  d.wp = int16_t(record.width);
  d.hp = int16_t(record.height);
  MarkModified();
  return 1;
}

// A diagram is spread over several display lines. They are gathered into one record, edited there
// and written back through EditorLineWriter, so objects and clipboard follow the changed lines.
// Nothing is written when the dialog is cancelled.
int PageEditorModel::EditDiagram(int32_t slot) {
  auto record = std::make_unique<DiagramElement>();
  auto set = std::make_unique<DiagramLineSet>();
  DiagramEditScope editing;
  DiagramLines_Gather(page_->cmd, slot, record.get(), set.get());
  if (!dialogs_ || dialogs_->EditDiagram(record.get(), -1) != 1) return 0;
  EditorLineWriter writer(this);
  if (DiagramLines_Rewrite(page_->cmd, *set, slot, record.get(), &writer) < 0) return 0;
  MarkModified();
  return 1;
}

// Chooses the editor by the kind of line and returns true only for an accepted change. Tables and
// meters are shown in the main window's tables and therefore return false although nothing was
// cancelled, which InsertElementAt allows for with meters.
bool PageEditorModel::EditObjectProperties(int32_t slot, bool fromMenu) {
  int result = 0;
  if (slot >= 0 && slot < MAX_COMMANDS_PER_PAGE && page_->cmd[slot].kind == CMD_DISPLAY_LINE) {
    const char* fs = page_->cmd[slot].def.displ.fs;
    switch (DISP_ClassifyLine(fs, 1)) {
      case LK_TEXT: case LK_PANEL: case LK_CANVAS: result = EditTextLine(slot); break;
      case LK_ICON: result = EditIconLine(slot); break;
      case LK_BUTTON: result = EditButtonLine(slot); break;
      case LK_BARGRAPH: result = EditBargraphLine(slot); break;
      case LK_DIAGRAM: result = EditDiagram(slot); break;
      case LK_TABLE: case LK_METER: ShowLineInTables(slot); break;
      case LK_POLYGON:
        // Opened other than from the menu, a "\li" polygon toggles its point mode; from the menu
        // it opens the text dialog like the other polygons.
        if (StartsWith(fs, "\\li") && !fromMenu) {
          if (polygonMode_) LeavePolygonMode();
          else SetPolygonMode(slot, 1);
        } else {
          result = EditTextLine(slot);
        }
        break;
      default: break;
    }
  }
  // Runs after Cancel as well, since a preview may have left the display different from the page.
  AfterPropertiesDialog();
  if (result == 1) MarkModified();
  return result == 1;
}

void PageEditorModel::AfterPropertiesDialog() {
  RebuildObjectList(3);
  UpdateView();
  // The integer division gives 2, so the countdown lasts two timer ticks.
  postDialogCountdown_ = 500 / 200;  // PageEditTimer runs every 200 ms
}

void PageEditorModel::PropertiesClick() {
  // The run mode is changed before CanEdit is asked, because the answer may depend on it.
  if (APPL_GetRunMode() == 1) APPL_SetRunMode(2);
  const int32_t i = FirstSelected();
  if (i < 0 || !CanEdit()) return;
  // The dialogs write straight into the page's line, so the old state must be saved before one
  // opens.
  PushUndo();
  if (EditObjectProperties(i, true)) {
    MarkModified();
    RebuildObjectList(3);
  }
}

// Works out which menu items apply without changing the editor. Inserting needs edit permission, a
// free display line and an empty selection, while pasting is also offered on a full page if
// something is selected. When only the free line is missing, the insert caption gives no reason.
PageEditorMenuState PageEditorModel::ContextMenuState() const {
  PageEditorMenuState s{};
  const int32_t n = CountSelected(), first = FirstSelected();
  const bool canEdit = CanEdit(), canInsert = canEdit && FindFreeLine(CMD_DISPLAY_LINE) >= 0;
  const int32_t kind = first >= 0 ? objects_[first].kind : -1;
  s.insertTextCaption = TranslateText(0, "Insert Text");
  s.insertText = canInsert && n == 0;
  const char* reason = !canEdit ? (German() ? "kann bei laufender Simulation nichts einfügen"
                                            : "can't edit while simulator 'runs'")
                       : n > 0  ? (German() ? "kann bei selektierten Objekten nichts einfügen"
                                            : "can't insert when objects are selected")
                                : nullptr;
  if (!s.insertText && reason) s.insertTextCaption += std::string(" (") + reason + ")";
  s.insertPolygons = canInsert && n == 0;
  s.cut = canEdit && n > 0;
  s.copy = n > 0;
  s.paste = canEdit && clipCount_ > 0 && (canInsert || n > 0);
  s.properties = n == 1;
  s.polygon = canEdit && kind == LK_POLYGON;
  s.checkedPointMode = polygonMode_ >= 0 && polygonMode_ <= 3 ? polygonMode_ : -1;
  s.polygonCaption = std::string("Polygon : ") + (s.checkedPointMode >= 0 ? kPointMenuItems[s.checkedPointMode] : "??");
  return s;
}

// ---- polygon points ----------------------------------------------------------------------

const PolygonElement& PageEditorModel::Polygon() const { return poly_->record; }

// Reads the line's definition into the shared point record and returns the parser's result, or 0
// for a line that is not a "\li" polygon. It also takes a snapshot of points, line widths and box
// size, from which StorePolygonPoints later scales. The current point goes back to 0, so callers
// that want to keep it must save it.
int PageEditorModel::LoadPolygonPoints(int32_t slot) {
  editedPolygonLine_ = slot;
  if (slot < 0 || slot >= MAX_COMMANDS_PER_PAGE) {
    editedPolygonLine_ = -1;
    return 0;
  }
  PolygonEditState& p = *poly_;
  PolygonElement& r = p.record;
  std::memset(&r, 0, sizeof r);
  const EEP_DisplDef& d = page_->cmd[slot].def.displ;
  // Position and size from the line are set first as defaults, and the parser may then replace
  // them.
  r.origin_x = d.xp, r.origin_y = d.yp, r.box_w = d.wp, r.box_h = d.hp;
  p.initialW = d.wp, p.initialH = d.hp;
  int result = 0;
  if (page_->cmd[slot].kind == CMD_DISPLAY_LINE && StartsWith(d.fs, "\\li")) {
    ScanCursorGuard cursor;
    const char* end = d.fs;
    result = DISP_ParsePolygonArgs(d.fs, &end, &r, 0);
  }
  currentPoint_ = 0;
  // The larger of the line's size and the parsed box becomes the reference size for scaling.
  if (r.box_w > p.initialW) p.initialW = r.box_w;
  if (r.box_h > p.initialH) p.initialH = r.box_h;
  for (int32_t i = 0; i < POLY_MAX_POINTS; ++i) {
    p.startX[i] = r.points[i].x, p.startY[i] = r.points[i].y, p.startW[i] = r.points[i].width;
    p.current[i] = 0;
  }
  return result;
}

int PageEditorModel::SetPolygonMode(int32_t slot, int32_t mode) {
  // Done first, as it writes the mode panel itself and would overwrite the text set below.
  SetEditMode(0);
  editedPolygonLine_ = -1;
  // Cleared before loading, so a failed load leaves the editor outside the point modes.
  polygonMode_ = 0;
  pointDrag_ = 0;
  if (slot < 0 || slot >= MAX_COMMANDS_PER_PAGE || !LoadPolygonPoints(slot)) return 0;
  currentPoint_ = 0;
  polygonMode_ = mode;
  ui_.modeText = "Move/Size";
  return 1;
}

void PageEditorModel::EnterPolygonPointMode(int32_t mode) {
  // Ends keyboard stepping, so the mouse position decides again which point is meant.
  pointStepping_ = 0;
  const int32_t i = FirstSelected();
  if (i < 0 || page_->cmd[i].kind != CMD_DISPLAY_LINE || !StartsWith(page_->cmd[i].def.displ.fs, "\\li")) return;
  SelectObject(i, 0);
  SetPolygonMode(i, mode);
  ShowObjectSource(i, currentPoint_);
  RebuildObjectList(1);
}

int PageEditorModel::LeavePolygonMode() {
  // Taken before the mode is cleared; the result tells whether a valid polygon was being edited.
  const int result = polygonMode_ && editedPolygonLine_ >= 0 && editedPolygonLine_ < MAX_COMMANDS_PER_PAGE;
  polygonMode_ = 0;
  pointDrag_ = 0;
  hoveredPoint_ = -1;
  ui_.modeText = "Move/Size";
  RebuildObjectList(1);
  return result;
}

// Resets the same state without redrawing or touching the mode panel, which suits InsertElementAt,
// where both follow anyway.
void PageEditorModel::EndPolygonModes() {
  polygonMode_ = 0;
  pointDrag_ = 0;
  hoveredPoint_ = hoveredSegmentStart_ = -1;
}

// Writes the edited points back into the page line as text and returns 1 on success. Flag value 2
// first scales the points to the present box size. The scaling starts from the snapshot and not
// from the last result, so repeated resizing adds up no rounding errors.
int PageEditorModel::StorePolygonPoints(int32_t flags) {
  const int32_t line = editedPolygonLine_;
  if (line < 0 || line >= MAX_COMMANDS_PER_PAGE) return 0;
  PolygonEditState& p = *poly_;
  PolygonElement& r = p.record;
  const int32_t count = Limit(r.count, 0, POLY_MAX_POINTS);
  if (flags & 2) {
    // Sizes count pixels, so the last coordinate is one less: from width 101 to 201 the factor is
    // 200 / 100 = 2, and x = 100 lands on 200. Boxes below 3 pixels are not scaled, which also
    // avoids a division by zero.
    const double sx = p.initialW < 3 ? 1.0 : double(r.box_w - 1) / double(p.initialW - 1);
    const double sy = p.initialH < 3 ? 1.0 : double(r.box_h - 1) / double(p.initialH - 1);
    for (int32_t i = 0; i < count; ++i) {
      PolygonPoint& pt = r.points[i];
      pt.x = int32_t(p.startX[i] * sx + 0.5);
      pt.y = int32_t(p.startY[i] * sy + 0.5);
      // The line width follows the mean of both factors: width 4 with factors 2 and 1 becomes 6.
      // It is held within 1 to 255 to fit its byte, and a width of 0 stays as it is.
      if (p.startW[i] > 0) pt.width = uint8_t(Limit(int32_t(p.startW[i] * (sx + sy) / 2 + 0.5), 1, 255));
    }
  }
  // Static to keep 8 KB off the stack, so the function must not be entered twice at once.
  static char text[8192];
  const int n = DISP_WritePolygonDefinition(&r, -1, 0, sizeof text, text);
  EEP_DisplDef& d = page_->cmd[line].def.displ;
  // Checked before the copy, as a bounded copy would cut the definition in the middle. On failure
  // the page still has the old text, so the points are read back from it, the current point is
  // kept and the drag is ended.
  if (n <= 0 || n > MAX_FORMAT_STRING_LEN) {
    LogPrintf(MSG_LEVEL_WARNING, TranslateText(0, "Warning: The polygon would need %d characters (at most %d): not changed."), n,
              MAX_FORMAT_STRING_LEN);
    const int32_t current = currentPoint_;
    LoadPolygonPoints(line);
    currentPoint_ = current;
    pointDrag_ = 0;
    return 0;
  }
  StrCopyBounded(d.fs, text, sizeof d.fs);
  MarkModified();
  ShowObjectSource(line, currentPoint_);
  return 1;
}

// Measures the distance as horizontal plus vertical steps. Points are stored relative to the
// object, so for an object at 100,50 and a point at 10,5 the mouse at 111,56 is 1 + 1 = 2 away. On
// a tie the lower index wins; with no points the result is -1 and the distance 9999.
int32_t PageEditorModel::NearestPolygonPoint(int32_t x, int32_t y, int32_t* distance) const {
  int32_t best = -1, bestDistance = 9999;
  if (editedPolygonLine_ >= 0 && editedPolygonLine_ < MAX_COMMANDS_PER_PAGE) {
    const PageEditorObject& o = objects_[editedPolygonLine_];
    const PolygonElement& r = poly_->record;
    for (int32_t i = 0; i < Limit(r.count, 0, POLY_MAX_POINTS); ++i) {
      const int32_t d = std::abs(r.points[i].x + o.left - x) + std::abs(r.points[i].y + o.top - y);
      if (best < 0 || d < bestDistance) best = i, bestDistance = d;
    }
  }
  if (distance) *distance = bestDistance;
  return best;
}

// Keeps currentPoint_ and the per-point flags in step, since dragging goes by the flags and
// stepping by the index.
void PageEditorModel::SetCurrentListEntry(int32_t point) {
  currentPoint_ = point;
  for (int32_t i = 0; i < POLY_MAX_POINTS; ++i) poly_->current[i] = i == point ? 1 : 0;
}

int PageEditorModel::StepPolygonPoint(int32_t direction) {
  if (!polygonMode_ || editedPolygonLine_ < 0 || editedPolygonLine_ >= MAX_COMMANDS_PER_PAGE) return 0;
  // From here on a press acts on the current point wherever the mouse is, and hovering no longer
  // changes the display.
  pointStepping_ = 1;
  const PolygonElement& r = poly_->record;
  const int32_t count = Limit(r.count, 0, POLY_MAX_POINTS);
  int32_t c = currentPoint_;
  // Wraps at both ends: with 5 points, 4 steps forward to 0 and 0 steps back to 4. Without any
  // points the backward step gives -1, which the limit below raises to 0.
  if (direction > 0) c = c + 1 >= count ? 0 : c + 1;
  else if (direction < 0) c = c - 1 < 0 ? count - 1 : c - 1;
  c = Limit(c, 0, POLY_MAX_POINTS - 1);
  SetCurrentListEntry(c);
  ShowObjectSource(editedPolygonLine_, c);
  ui_.sizeText = PointText("pt", c, r.points[c].x, r.points[c].y);
  RebuildObjectList(1);
  return 1;
}

// Handles a press in the point modes: mode 1 starts a drag, 2 deletes and 3 inserts a point.
// editedPolygonLine_ must be valid here, because it is used as an index without a check.
void PageEditorModel::PointModePress(int32_t x, int32_t y) {
  PolygonEditState& p = *poly_;
  PolygonElement& r = p.record;
  const PageEditorObject& o = objects_[editedPolygonLine_];
  const int32_t dx = x - o.left, dy = y - o.top;
  int32_t candidate, distance = 0;
  // The distance stays 0 in this case, so a point chosen by stepping counts as near for a press at
  // any position. Otherwise the mouse has to be within 2 steps of a point.
  if (pointStepping_) candidate = Limit(currentPoint_, 0, POLY_MAX_POINTS - 1);
  else candidate = NearestPolygonPoint(x, y, &distance);
  const bool near = candidate >= 0 && distance <= 2;
  switch (polygonMode_) {
    case 1:
      if (!near) break;
      pointDrag_ = 1;
      // No undo step is stored on the press itself; PointDragMove calls FirstChangeOfDrag before
      // it moves anything.
      undoPending_ = 1;
      SetCurrentListEntry(candidate);
      // A fresh snapshot at each press gives the drag its starting positions.
      for (int32_t i = 0; i < POLY_MAX_POINTS; ++i)
        p.startX[i] = r.points[i].x, p.startY[i] = r.points[i].y, p.startW[i] = r.points[i].width;
      p.dragX = x, p.dragY = y;
      break;
    case 2:
      pointDrag_ = 0;
      if (!near) break;
      PushUndo();
      DeletePolygonPoint(&r, candidate);
      StorePolygonPoints(1);
      RebuildObjectList(1);
      break;
    case 3: {
      pointDrag_ = 0;
      int32_t segmentStart = -1, segmentDistance = 0;
      int32_t index = DISP_PolygonHitTest(&r, x, y, &segmentStart, &segmentDistance);
      // A press that hits no segment adds the point at the end. If the polygon is already full,
      // the range check below leaves it unchanged.
      if (index < 0) index = r.count;
      if (index < 0 || index >= POLY_MAX_POINTS) break;
      PushUndo();
      if (InsertPolygonPoint(&r, index, dx, dy)) StorePolygonPoints(1);
      RebuildObjectList(1);
      break;
    }
    default: break;  // appending: a press changes nothing
  }
}

void PageEditorModel::PointDragMove(int32_t x, int32_t y) {
  PolygonEditState& p = *poly_;
  PolygonElement& r = p.record;
  FirstChangeOfDrag();
  int32_t first = -1;
  for (int32_t i = 0; i < Limit(r.count, 0, POLY_MAX_POINTS); ++i) {
    if (!p.current[i]) continue;
    // The new place is the start plus the whole distance from the press, not a step from the last
    // place: start 40, press at 100 and mouse at 107 give 47. Moves that were missed therefore
    // cause no drift.
    r.points[i].x = p.startX[i] + (x - p.dragX);
    r.points[i].y = p.startY[i] + (y - p.dragY);
    if (first < 0) first = i;
  }
  if (first >= 0) ui_.sizeText = PointText("pt", first, r.points[first].x, r.points[first].y);
  if (polygonMode_) StorePolygonPoints(1);
  RebuildObjectList(1);
}

// Shows the point under the mouse while it moves over the edited polygon. In mode 3 hoveredPoint_
// is not an existing point but the index a new one would get.
void PageEditorModel::PolygonHover(int32_t x, int32_t y) {
  int32_t i = FirstSelected();
  if (i < 0) i = HitTest(x, y);
  if (i < 0 || i != editedPolygonLine_ || pointStepping_ || page_->cmd[i].kind != CMD_DISPLAY_LINE ||
      !StartsWith(page_->cmd[i].def.displ.fs, "\\li"))
    return;
  const PolygonElement& r = poly_->record;
  const PageEditorObject& o = objects_[i];
  const int32_t before = hoveredPoint_;
  std::string text;
  hoveredPoint_ = -1;
  if (polygonMode_ == 3) {
    int32_t start = -1, distance = 0;
    const int32_t index = DISP_PolygonHitTest(&r, x, y, &start, &distance);
    hoveredSegmentStart_ = -1;
    if (index >= 0) {
      hoveredPoint_ = index;
      hoveredSegmentStart_ = start;
      text = PointText("new pt", index, x - o.left, y - o.top);
    }
  } else {
    int32_t distance = 0;
    const int32_t c = NearestPolygonPoint(x, y, &distance);
    if (c >= 0 && distance <= 2) {
      hoveredPoint_ = c;
      text = PointText("pt", c, r.points[c].x, r.points[c].y);
    }
  }
  ShowObjectSource(i, hoveredPoint_);
  ui_.sizeText = text;
  // Modes 3 and 4 are redrawn on each move because their helper lines follow the mouse; the other
  // modes only when another point is hovered.
  if (polygonMode_ && (before != hoveredPoint_ || polygonMode_ >= 3)) RebuildObjectList(1);
}

// Paints the point markers and helper lines into the finished bitmap, so they never become part of
// the page. Only a selected polygon in a point mode gets them.
void PageEditorModel::DrawPolygonPoints() {
  const int32_t line = editedPolygonLine_;
  if (!polygonMode_ || line < 0 || line >= MAX_COMMANDS_PER_PAGE || objects_[line].selected <= 0) return;
  const int32_t w = DisplayWidth(), h = DisplayHeight();
  const PolygonEditState& p = *poly_;
  const PolygonElement& r = p.record;
  const PageEditorObject& o = objects_[line];
  const int32_t count = Limit(r.count, 0, POLY_MAX_POINTS);
  for (int32_t i = 0; i < count; ++i) {
    // While stepping, only the current point is highlighted; with the mouse it is the flagged
    // points and the hovered one.
    const bool current = pointStepping_ ? i == currentPoint_ : (p.current[i] || i == hoveredPoint_);
    Square(bitmap_, w, h, r.points[i].x + o.left, r.points[i].y + o.top, current ? kLightGreen : kPointRed);
  }
  if ((polygonMode_ != 3 && polygonMode_ != 4) || count == 0) return;
  // The first helper line starts at the last point, or in mode 3 at the hovered index if that
  // point exists. For an index equal to count, meaning an append, the last point remains the
  // start.
  int32_t from = count - 1;
  if (polygonMode_ == 3 && hoveredPoint_ >= 0 && hoveredPoint_ < count) from = hoveredPoint_;
  const int32_t fx = r.points[from].x + o.left, fy = r.points[from].y + o.top;
  Segment(bitmap_, w, h, fx, fy, lastX_, lastY_, kOrangeLine);
  // In mode 3 the second line runs from the mouse to the start of the hit segment, previewing both
  // new edges. In mode 4 it returns to the same point and covers the first line.
  const int32_t back = polygonMode_ == 3 && hoveredSegmentStart_ >= 0 && hoveredSegmentStart_ < count ? hoveredSegmentStart_ : from;
  Segment(bitmap_, w, h, lastX_, lastY_, r.points[back].x + o.left, r.points[back].y + o.top, kOrangeLine);
}
