// The graphic page editor's editing: mouse gestures, keys, undo and redo, the
// clipboard and the line slots.
#include <cstring>

#include "model/appl_data.h"
#include "pageeditor/page_editor_model.h"
#include "pageeditor/page_lines.h"
#include "pageeditor/page_tab.h"
#include "runtime/appl_reset.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"

namespace {
// A value left of or above the display is not snapped: masking it would put it
// at the far edge; the clamp that follows makes it 0.
bool Snap(int32_t v) { return ToolSet.EditorSnapToGrid != 0 && v >= 0; }
// Rounds to a multiple of 8, with a remainder of 4 going down: 12 gives 8, 13 gives 16.
int32_t SnapPosition(int32_t v) { return Snap(v) ? (v + 3) & 0x7FF8 : v; }
// Rounds to the nearest multiple of 4, with a remainder of 2 going up: 5 gives 4, 6 gives 8. A
// size of 1 becomes 0, so callers must clamp afterwards.
int32_t SnapSize(int32_t v) { return Snap(v) ? (v + 2) & 0x7FFC : v; }
// Rounds up to a multiple of 8, so an advance never falls short of the element just placed: 16
// stays 16, 17 gives 24.
int32_t SnapAdvance(int32_t v) { return Snap(v) ? (v + 7) & 0x7FF8 : v; }
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
}  // namespace

// Objects move and go with their lines.
class PageEditorModel::ObjectMover final : public PageLineObserver {
 public:
  explicit ObjectMover(PageEditorObject* objects) : objects_(objects) {}
  // Objects are tied to lines only by their index, so selection and box would belong to the wrong
  // line if a move were not mirrored here.
  void LineMoved(int32_t from, int32_t to) override { objects_[to] = objects_[from]; }
  void LineCleared(int32_t slot) override { std::memset(&objects_[slot], 0, sizeof objects_[slot]); }

 private:
  PageEditorObject* objects_;
};

// ---- lines -------------------------------------------------------------------

int32_t PageEditorModel::FindFreeLine(uint8_t kind) const { return PageLines_FindFree(page_->cmd, 0, kind); }

int32_t PageEditorModel::InsertLine(int32_t slot, uint8_t kind, const EEP_Command* record) {
  ObjectMover mover(objects_);
  return PageLines_Insert(page_->cmd, slot, kind, record, &mover);
}

// Kind 254 accepts a line of any kind; another value must match the line's kind. Returns 0 for a
// bad slot, a wrong kind or a free line. No undo step is taken here, so the caller has to push one
// first.
int PageEditorModel::DeleteLine(int32_t slot, uint8_t kind, int copyToClipboard) {
  if (slot < 0 || slot >= MAX_COMMANDS_PER_PAGE) return 0;
  const EEP_Command& line = page_->cmd[slot];
  if (kind != 254 && line.kind != kind) return 0;
  if (PageLines_IsFree(line)) return 0;
  // The copy comes before the deletion because line refers to the slot that the deletion changes.
  // The box edges are inclusive: left 10 and right 19 make a width of 10.
  if (copyToClipboard) {
    const PageEditorObject& o = objects_[slot];
    ClipboardAdd(&line, o.right - o.left + 1, o.bottom - o.top + 1);
  }
  ObjectMover mover(objects_);
  if (!PageLines_Delete(page_->cmd, slot, &mover)) return 0;
  MarkModified();
  return 1;
}

// Records the geometry from which a drag starts and tells whether a display line is selected.
// MoveObjectTo and ResizeObjectTo add the mouse offset to these values, so this has to run before
// the first move of a drag.
bool PageEditorModel::UpdateObjectBoxes() {
  bool any = false;
  for (int32_t i = 0; i < MAX_COMMANDS_PER_PAGE; ++i) {
    PageEditorObject& o = objects_[i];
    const EEP_Command& line = page_->cmd[i];
    if (line.kind != CMD_DISPLAY_LINE) {
      o.dragX = o.dragY = 0;
      continue;
    }
    const EEP_DisplDef& d = line.def.displ;
    o.dragX = uint16_t(d.xp);
    o.dragY = uint16_t(d.yp);
    // A line without a size of its own takes that of its drawn box.
    o.dragW = d.wp > 0 ? d.wp : o.right - o.left + 1;
    o.dragH = d.hp > 0 ? d.hp : o.bottom - o.top + 1;
    any = any || o.selected > 0;
  }
  return any;
}

// One drag is one undo step, taken just before its first real change.
void PageEditorModel::FirstChangeOfDrag() {
  if (!undoPending_) return;
  PushUndo();
  undoPending_ = 0;
}

bool PageEditorModel::MoveObjectTo(int32_t line, int32_t object, int32_t dy, int32_t dx) {
  if (line < 0 || line >= MAX_COMMANDS_PER_PAGE || object < 0 || object >= MAX_COMMANDS_PER_PAGE) return false;
  const PageEditorObject& o = objects_[object];
  EEP_DisplDef& d = page_->cmd[line].def.displ;
  // The offset counts from the start of the drag, not from the last position, so snapping errors
  // do not add up. With snapping on, dragX 10 and dx 5 give 15, which snaps to 16.
  const int32_t x = Clamp(SnapPosition(o.dragX + dx), 0, DisplayWidth() - 1);
  const int32_t y = Clamp(SnapPosition(o.dragY + dy), 0, DisplayHeight() - 1);
  // An unchanged position returns before the undo step is taken and the page is marked as
  // modified.
  if (x == d.xp && y == d.yp) return false;
  FirstChangeOfDrag();
  d.xp = int16_t(x);
  d.yp = int16_t(y);
  MarkModified();
  return true;
}

bool PageEditorModel::ResizeObjectTo(int32_t line, int32_t object, int32_t dy, int32_t dx) {
  if (line < 0 || line >= MAX_COMMANDS_PER_PAGE || object < 0 || object >= MAX_COMMANDS_PER_PAGE) return false;
  const PageEditorObject& o = objects_[object];
  EEP_DisplDef& d = page_->cmd[line].def.displ;
  int32_t w = o.dragW + dx, h = o.dragH + dy;
  // A size dragged below 1 is set to 1 before snapping, because negative values are not snapped.
  // Snapping can then make it 0, which the clamp raises to 1 again.
  if (w <= 0) w = 1;
  if (h <= 0) h = 1;
  w = Clamp(SnapSize(w), 1, DisplayWidth() - 1);
  h = Clamp(SnapSize(h), 1, DisplayHeight() - 1);
  if (w == d.wp && h == d.hp) return false;
  FirstChangeOfDrag();
  d.wp = int16_t(w);
  d.hp = int16_t(h);
  MarkModified();
  return true;
}

// ---- mouse --------------------------------------------------------------------

void PageEditorModel::RemoveInsertPoint(bool* redraw) {
  // A redraw is requested only if a point was set; -1 stands for no insert point. The flag is
  // never cleared here, so callers can collect several reasons in it.
  if (insertX_ >= 0 && redraw) *redraw = true;
  insertX_ = insertY_ = -1;
}

void PageEditorModel::Image1MouseDown(int32_t button, int32_t shift, int32_t X, int32_t Y) {
  if (postDialogCountdown_ > 0) return;
  MouseDownAt(button, shift, X, Y);
}

// Decides what a press starts and leaves the state that Image1MouseMove and Image1MouseUp act on.
// A left press is tried as a polygon point, then as the resize handle, then as an object. If none
// is hit, a rubber band is armed. With editMode_ other than 0, an element is inserted instead.
void PageEditorModel::MouseDownAt(int32_t button, int32_t shift, int32_t X, int32_t Y) {
  const bool left = button == PE_LEFT, ctrl = (shift & PE_CTRL) != 0;
  pressTime_ = millis_();
  if (left) buttonDown_ = 1;
  resizing_ = 0;
  pointDrag_ = 0;
  if (!loaded_ && CurrentPageValid()) LoadPage(CurrentPageNr, &eep_pages[CurrentPageNr]);
  int32_t x, y;
  if (!ScreenToDisplay(X, Y, &x, &y)) return;
  pressX_ = x, pressY_ = y;
  if (polygonMode_ && editMode_ == 0 && left && CanEdit() && editedPolygonLine_ >= 0 &&
      editedPolygonLine_ < MAX_COMMANDS_PER_PAGE) {
    const int32_t hit = HitTest(x, y);
    int32_t distance = 9999;
    NearestPolygonPoint(x, y, &distance);
    // A press up to 2 away from a point also counts when it hits no object, so points on the
    // polygon's rim can be grabbed from just outside.
    if (hit == editedPolygonLine_ || (hit < 0 && distance <= 2)) {
      PointModePress(x, y);
      return;
    }
  }
  bool redraw = false;
  int32_t target = -1;
  if (pointDrag_) {
    target = editedPolygonLine_;
  } else if (left && handleObj_ >= 0 && x >= handleX_ - 2 && x <= handleX_ + 2 && y >= handleY_ - 2 &&
             y <= handleY_ + 2) {
    // The handle reacts within 2 pixels each way, a 5 by 5 square, and is tested before the
    // objects so that it wins over one lying beneath it.
    target = handleObj_;
    resizing_ = 1;
    EndPolygonModes();
    if (objects_[target].kind == 7) LoadPolygonPoints(target);
    PageEditorObject& o = objects_[target];
    // A box that has no size yet takes the drawn one, so that the resize has a real size to start
    // from.
    if (o.dragW < 1) o.dragW = o.right - o.left + 1;
    if (o.dragH < 1) o.dragH = o.bottom - o.top + 1;
  } else if (left) {
    target = HitTest(x, y);
  }
  if (target < 0 || target >= MAX_COMMANDS_PER_PAGE) target = -1;
  dragging_ = rbActive_ = rbArmed_ = 0;
  if (pointDrag_ && left) {
    RemoveInsertPoint(&redraw);
    redraw = true;
  } else if (editMode_ == 0 && left) {
    if (target >= 0) {
      editedPolygonLine_ = target;
      LoadPolygonPoints(target);
      // A press on an unselected object only selects it. A press on a selected display line starts
      // a drag at once, unless Ctrl is held, which changes the selection instead.
      if (objects_[target].selected <= 0) {
        RemoveInsertPoint(&redraw);
        EndPolygonModes();
        SelectObject(target, ctrl ? 1 : 0);
      } else if (ctrl) {
        SelectObject(target, 2);
        RemoveInsertPoint(&redraw);
      } else if (page_->cmd[target].kind == CMD_DISPLAY_LINE && UpdateObjectBoxes()) {
        RemoveInsertPoint(&redraw);
        // The snapshot is left to FirstChangeOfDrag, so a click that moves nothing adds no undo
        // step.
        undoPending_ = 1;
        dragging_ = 1;
      }
      ShowObjectSource(editedPolygonLine_, currentPoint_);
      if (const char* caption = InsertModeCaption(); caption && caption[0]) ui_.modeText = caption;
    } else {
      if (DeselectAll()) redraw = true;
      editedPolygonLine_ = -1;
      // The rubber band is only armed here; Image1MouseMove activates it once the button has been
      // held longer than kClickMs, so a short click can set the insert point instead.
      rbArmed_ = 1;
      rbX1_ = rbX2_ = x;
      rbY1_ = rbY2_ = y;
      EndPolygonModes();
    }
  } else if (CanEdit() && left) {
    InsertElementAt(x, y);
  }
  if (redraw) RebuildObjectList(1);
}

void PageEditorModel::Image1MouseMove(int32_t, int32_t X, int32_t Y) {
  int32_t x, y;
  if (!ScreenToDisplay(X, Y, &x, &y)) return;
  const uint32_t t = millis_();
  lastX_ = x, lastY_ = y;
  const int32_t hit = HitTest(x, y);
  bool redraw = false;
  if (buttonDown_ && !rbArmed_) {
    if (pointDrag_) {
      PointDragMove(x, y);
    } else if (editMode_ == 0 && CanEdit()) {
      // Covers a press that has just selected the object: MouseDownAt started no drag then, so it
      // begins here once the button has been held longer than kClickMs.
      if (!dragging_ && t - pressTime_ > kClickMs && hit >= 0 && objects_[hit].selected > 0 && UpdateObjectBoxes()) {
        RemoveInsertPoint(&redraw);
        undoPending_ = 1;
        dragging_ = 1;
      }
      if (dragging_) {
        const int32_t dx = x - pressX_, dy = y - pressY_;
        for (int32_t i = 0; i < MAX_COMMANDS_PER_PAGE; ++i) {
          // All selected display lines follow the same offset, each from its own start box. Lines
          // whose position or size stays the same cause no redraw.
          if (objects_[i].selected <= 0 || page_->cmd[i].kind != CMD_DISPLAY_LINE) continue;
          if (!(resizing_ ? ResizeObjectTo(i, i, dy, dx) : MoveObjectTo(i, i, dy, dx))) continue;
          redraw = true;
          // a resized polygon's points follow its box
          if (resizing_ && i == editedPolygonLine_ && objects_[i].kind == 7) {
            poly_->record.box_w = page_->cmd[i].def.displ.wp;
            poly_->record.box_h = page_->cmd[i].def.displ.hp;
            StorePolygonPoints(2);
          }
        }
      }
    }
  }
  if (buttonDown_ && rbArmed_ && t - pressTime_ > kClickMs) {
    rbActive_ = 1;
    if (rbX2_ != x || rbY2_ != y) redraw = true;
    rbX2_ = x, rbY2_ = y;
    // The corners are sorted because the band can be drawn in any direction from the press point.
    const int32_t x1 = rbX1_ < rbX2_ ? rbX1_ : rbX2_, x2 = rbX1_ < rbX2_ ? rbX2_ : rbX1_;
    const int32_t y1 = rbY1_ < rbY2_ ? rbY1_ : rbY2_, y2 = rbY1_ < rbY2_ ? rbY2_ : rbY1_;
    for (int32_t i = 0; i < MAX_COMMANDS_PER_PAGE; ++i) {
      const EEP_Command& line = page_->cmd[i];
      const int32_t lx = uint16_t(line.def.displ.xp), ly = uint16_t(line.def.displ.yp);
      // Only the line's own position has to lie in the band, edges included, not its whole box.
      // The selection is worked out anew at each move, so lines that the band leaves are
      // deselected again.
      const int32_t want =
          line.kind == CMD_DISPLAY_LINE && lx >= x1 && lx <= x2 && ly >= y1 && ly <= y2 ? 1 : 0;
      if ((objects_[i].selected > 0) != (want > 0)) redraw = true;
      objects_[i].selected = want;
    }
  }
  if (buttonDown_) {
    if (!pointDrag_) ShowObjectSource(hit, currentPoint_);
  } else {
    ui_.coordText = std::string(Language == LANGUAGE_GERMAN ? "Maus: " : "Mouse: ") + std::to_string(x) + ":" + std::to_string(y);
    PolygonHover(x, y);
  }
  if (redraw) RebuildObjectList(1);
}

void PageEditorModel::Image1MouseUp(int32_t button, int32_t, int32_t X, int32_t Y) {
  releaseX_ = X, releaseY_ = Y;
  buttonDown_ = 0;
  resizing_ = 0;
  pointDrag_ = 0;
  bool redraw = false;
  if (rbActive_) {
    // The redraw is needed to remove the band from the picture.
    rbActive_ = 0;
    redraw = true;
  }
  // A short click on an empty place sets the insert point that PasteClipboard uses. With a
  // selection, or outside the display, the point is removed instead.
  if (millis_() - pressTime_ < kClickMs) {
    int32_t x, y;
    const bool inside = ScreenToDisplay(X, Y, &x, &y);
    if (CountSelected() > 0 || !inside) {
      RemoveInsertPoint(&redraw);
    } else {
      // The clamp comes after snapping, which can round a position up to the display's width.
      insertX_ = Clamp(SnapPosition(x), 0, DisplayWidth() - 1);
      insertY_ = Clamp(SnapPosition(y), 0, DisplayHeight() - 1);
      redraw = true;
    }
  }
  rbArmed_ = 0;
  if (button != PE_LEFT) ui_.contextMenuRequested = true;
  if (redraw) RebuildObjectList(1);
}

void PageEditorModel::Image1DblClick() {
  const int32_t i = FirstSelected();
  if (APPL_GetRunMode() == 1) APPL_SetRunMode(2);
  // Ends the press before the properties are edited; otherwise a later mouse move could carry on
  // as a drag.
  buttonDown_ = 0;
  pointStepping_ = 0;
  if (i < 0 || !CanEdit()) return;
  // Taken before the edit, since the snapshot has to hold the page as it was.
  PushUndo();
  if (EditObjectProperties(i, false)) {
    MarkModified();
    RebuildObjectList(3);
  }
}

// Returns 1 when the key was used and 0 when the caller may handle it.
int PageEditorModel::HandleKey(int32_t virtualKey, int32_t flags) {
  switch (virtualKey) {
    case PE_VK_ESCAPE: {
      // Read before the modes are ended, as the result depends on whether there was one to end.
      const bool wasPolygon = polygonMode_ || pointDrag_;
      EndPolygonModes();
      pointDrag_ = 0;
      pointStepping_ = 0;
      currentPoint_ = -1;
      if (editMode_ != 0) {
        SetEditMode(0);
        return 1;
      }
      return wasPolygon ? 1 : 0;
    }
    case PE_VK_UP: return StepPolygonPoint(1) ? 1 : 0;
    case PE_VK_DOWN: return StepPolygonPoint(-1) ? 1 : 0;
    case PE_VK_DELETE:
      if (!CanEdit()) return 0;
      DeleteSelected();
      return 1;
    case 'C':
    case 'V':
      // The flags must equal PE_CTRL exactly, so Ctrl together with another flag is not taken.
      if (flags != PE_CTRL || !CanEdit()) return 0;
      if (virtualKey == 'C') CopySelected();
      else PasteClipboard();
      return 1;
    case PE_VK_F1: ShowHelp(); return 1;
    default: return 0;
  }
}

int32_t PageEditorModel::HandleMouseWheel(int32_t delta) {
  // Only the direction counts: a delta of 240 steps one point, just as 120 does.
  const int32_t d = delta > 0 ? 1 : delta < 0 ? -1 : 0;
  const int handled = StepPolygonPoint(d);
  if (handled) ui_.focusSource = true;
  return handled;
}

// ---- undo and redo ---------------------------------------------------------------

void PageEditorModel::Snapshot(PageEditorSnapshot* s) const {
  s->page = *page_;
  // The objects are saved with the page so that selection and boxes return together with the lines
  // they belong to.
  std::memcpy(s->objects, objects_, sizeof objects_);
}

void PageEditorModel::Restore(const PageEditorSnapshot& s) {
  *page_ = s.page;
  std::memcpy(objects_, s.objects, sizeof objects_);
}

// Saves the current state in a ring, where undoIndex_ is the next slot to write. When all
// kUndoSlots are used, the oldest step is overwritten and the count stays. Must be called before
// the change it is meant to undo.
void PageEditorModel::PushUndo() {
  undoIndex_ %= kUndoSlots;
  Snapshot(&undo_[undoIndex_]);
  undoIndex_ = (undoIndex_ + 1) % kUndoSlots;
  if (undoCount_ < kUndoSlots) ++undoCount_;
  ui_.enabled[PET_UNDO] = true;
  // A new edit makes the redo steps obsolete. Redo itself also pushes here and must keep them.
  if (!redoInProgress_) ClearRedo();
}

// Goes back to the newest undo step and discards it without a redo entry, so the state left behind
// cannot be brought back.
void PageEditorModel::DropLastUndo() {
  if (undoCount_ <= 0) return;
  --undoCount_;
  // Steps back in the ring: from index 0 it goes to the last slot.
  undoIndex_ = undoIndex_ - 1 < 0 ? kUndoSlots - 1 : undoIndex_ - 1;
  Restore(undo_[undoIndex_]);
  if (undoCount_ == 0) ui_.enabled[PET_UNDO] = false;
}

// Works as a ring like PushUndo; redoIndex_ is the next slot to write.
void PageEditorModel::PushRedo() {
  redoIndex_ %= kRedoSlots;
  Snapshot(&redo_[redoIndex_]);
  redoIndex_ = (redoIndex_ + 1) % kRedoSlots;
  if (redoCount_ < kRedoSlots) ++redoCount_;
  ui_.enabled[PET_REDO] = true;
}

void PageEditorModel::ClearUndo() {
  // Resetting the counters is enough, because a snapshot is read only while the count is above 0.
  undoIndex_ = undoCount_ = 0;
  ui_.enabled[PET_UNDO] = false;
}

void PageEditorModel::ClearRedo() {
  redoIndex_ = redoCount_ = 0;
  ui_.enabled[PET_REDO] = false;
}

void PageEditorModel::DropHistoryOfOtherApplication() {
  // Snapshots hold whole pages, so one taken under another generation would overwrite the current
  // page with foreign content. Undo and Redo therefore call this before they look at their counts.
  if (generation_ == ApplicationGeneration) return;
  generation_ = ApplicationGeneration;
  ClearUndo();
  ClearRedo();
}

void PageEditorModel::Undo() {
  DropHistoryOfOtherApplication();
  if (undoCount_ > 0) {
    // The current state must be saved for Redo before Restore overwrites it.
    PushRedo();
    --undoCount_;
    undoIndex_ = undoIndex_ - 1 < 0 ? kUndoSlots - 1 : undoIndex_ - 1;
    Restore(undo_[undoIndex_]);
    RebuildObjectList(3);
    UpdateView();
  }
  if (undoCount_ == 0) ui_.enabled[PET_UNDO] = false;
}

void PageEditorModel::Redo() {
  DropHistoryOfOtherApplication();
  if (redoCount_ > 0) {
    // Without this flag PushUndo would clear the redo ring, including the snapshot that is
    // restored below.
    redoInProgress_ = 1;
    PushUndo();
    --redoCount_;
    redoIndex_ = redoIndex_ - 1 < 0 ? kRedoSlots - 1 : redoIndex_ - 1;
    Restore(redo_[redoIndex_]);
    RebuildObjectList(3);
    UpdateView();
    redoInProgress_ = 0;
  }
  if (redoCount_ == 0) ui_.enabled[PET_REDO] = false;
}

// ---- clipboard -----------------------------------------------------------------------

int PageEditorModel::ClipboardAdd(const EEP_Command* line, int32_t width, int32_t height) {
  if (!line || clipCount_ >= kClipSlots) return 0;
  clip_[clipCount_++] = PageEditorClipEntry{*line, width, height};
  return 1;
}

const PageEditorClipEntry* PageEditorModel::ClipboardEntry(int32_t index) const {
  return index >= 0 && index < clipCount_ ? &clip_[index] : nullptr;
}

void PageEditorModel::CopySelected() {
  bool first = true;
  for (int32_t i = 0; i < MAX_COMMANDS_PER_PAGE; ++i) {
    if (objects_[i].selected <= 0) continue;
    // Cleared only when the first selected object is found, so copying without a selection keeps
    // the old content.
    if (first) ClearClipboard(), first = false;
    const PageEditorObject& o = objects_[i];
    ClipboardAdd(&page_->cmd[i], o.right - o.left + 1, o.bottom - o.top + 1);
  }
  UpdateView();
}

void PageEditorModel::DeleteSelected() {
  bool pushed = false, deleted = false;
  // Goes downwards because a deletion may move lines from higher slots down; the slots still to be
  // visited then keep their contents. The lines reach the clipboard in this order too, highest
  // slot first.
  for (int32_t i = MAX_COMMANDS_PER_PAGE - 1; i >= 0; --i) {
    if (objects_[i].selected <= 0) continue;
    if (!pushed) PushUndo(), pushed = true;
    if (DeleteLine(i, 254, 1)) deleted = true;
  }
  if (deleted) {
    RebuildObjectList(3);
    UpdateView();
  }
}

// Pastes in two passes that share next, so each entry is used at most once. Entries first replace
// the selected lines, and the rest go to free slots. With three entries and one selected line,
// entry 0 replaces it and entries 1 and 2 fill free slots. Entries left over when the slots run
// out are not pasted.
void PageEditorModel::PasteClipboard() {
  const int32_t limit = PageLines_Limit();
  int32_t next = 0;
  bool pasted = false, pushed = false;
  for (int32_t i = 0; i < limit && next < clipCount_; ++i) {
    if (objects_[i].selected <= 0) continue;
    if (!pushed) PushUndo(), pushed = true;  // the overwritten lines can come back
    page_->cmd[i] = clip_[next++].line;
    pasted = true;
  }
  for (int32_t i = 0; i < limit && next < clipCount_; ++i) {
    if (!PageLines_IsFree(page_->cmd[i])) continue;
    const PageEditorClipEntry& e = clip_[next++];
    page_->cmd[i] = e.line;
    pasted = true;
    // Without an insert point a line keeps the position it was copied with; other kinds of line
    // have none to set.
    if (insertX_ < 0 || e.line.kind != CMD_DISPLAY_LINE) continue;
    EEP_DisplDef& d = page_->cmd[i].def.displ;
    d.xp = int16_t(insertX_);
    d.yp = int16_t(insertY_);
    // Moves the insert point below the pasted line; a height under 2 counts as 16. With snapping
    // on, y 16 and height 10 give 26, rounded up to 32.
    const int32_t y = SnapAdvance(insertY_ + (e.height < 2 ? 16 : e.height));
    if (y < DisplayHeight()) {
      insertY_ = y;
    } else if (e.width > 1) {
      // With no room below, the point moves right by the line's width and keeps its y. If there is
      // no room there either, it stays, and the next line lands on the same spot.
      const int32_t x = SnapAdvance(insertX_ + e.width);
      if (x < DisplayWidth()) insertX_ = x;
    }
  }
  if (!pasted) return;
  MarkModified();
  RebuildObjectList(3);
  UpdateView();
}
