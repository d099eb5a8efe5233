/*
 * Draws a private copy of one page with the terminal's own display engine and turns the result
 * into a picture with selection marks, grid and rubber band. RebuildObjectList drives the path:
 * RenderPage lends the copy to the engine's global display_page, reads back the box of each drawn
 * line and restores the globals, then the frame buffer goes into bitmap_, DrawMarks marks it and
 * ComposePicture scales it into picture_. Selection lives in objects_, one entry per line slot,
 * and shows only after another rebuild. A page has to be loaded first, because without one a
 * rebuild returns at once.
 */
#include "pageeditor/page_editor_model.h"

#include <cstdio>
#include <cstring>

#include "devices/storage.h"
#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/disp_diagram.h"
#include "display/disp_line.h"
#include "display/disp_page.h"
#include "display/disp_state.h"
#include "display/lcd/lcd_driver.h"
#include "project/interp_error_report.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "platform/guards.h"
#include "pageeditor/page_lines.h"
#include "runtime/appl_reset.h"
#include "runtime/display_vars.h"
#include "runtime/interp/interp_state.h"
#include "toolbase/rtf_buf.h"
#include "toolbase/help.h"
#include "toolbase/edited_marker.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"

namespace {
// Indexed by the object kind in RenderPage, so the order has to follow the kind numbers; the bound
// of 10 is repeated there.
const char* const kKindNames[] = {"TEXT",     "ICON",  "BUTTON",  "BARGRAPH", "DIAGRAM",
                                  "TEXT-PANEL", "TABLE", "POLYGON", "METER",    "CANVAS"};

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kOrange = 0xFFFF8000u;
constexpr uint32_t kLightRed = 0xFFFF8080u;
constexpr uint32_t kBlue = 0xFF0000FFu;

uint32_t DefaultMillis() { return Clock_Millis(); }

// Brightens a channel by up, or darkens it when that would pass 255, so the tint stays visible on
// light and dark alike: with 64, 191 becomes 255 but 192 becomes 128.
int32_t Tint(int32_t c, int32_t up) { return c + up > 255 ? c - up : c + up; }

uint32_t GridTint(uint32_t p) {
  const int32_t r = Tint((p >> 16) & 255, 64), g = Tint((p >> 8) & 255, 64), b = Tint(p & 255, 64);
  return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// Shifts a pixel towards red while what lies below stays recognisable: white becomes 191, 223, 223
// and black becomes 64, 0, 0.
uint32_t BandTint(uint32_t p) {
  const int32_t r = Tint((p >> 16) & 255, 64);
  int32_t g = int32_t((p >> 8) & 255) - 32, b = int32_t(p & 255) - 32;
  if (g < 0) g = 0;
  if (b < 0) b = 0;
  return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// Digit places and decimals of a format text: "#", "*" and "0" outside
// parentheses (not a "0" right behind a backslash); a "." starts the decimals.
void CountFormatDigits(const char* text, uint8_t* digits, uint8_t* decimals) {
  // "##0.00" gives 5 places and 2 decimals, because places counts the digits on both sides of the
  // point.
  int depth = 0, places = 0, after = 0;
  bool point = false;
  char previous = 0;
  // The cast keeps characters above 127 from looking negative and ending the scan; any control
  // character, the terminating zero included, ends it.
  for (int i = 0; i < MAX_FORMAT_STRING_LEN && uint8_t(text[i]) >= 32; ++i) {
    const char c = text[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // A stray ")" must not take the depth below zero, or the digits after it would no longer
      // count.
      if (depth > 0) --depth;
    } else if (depth == 0) {
      // A further "." restarts the decimals, so only digits behind the last one count: "#.##.#"
      // gives 4 places and 1 decimal.
      if (c == '.') {
        point = true;
        after = 0;
      } else if (c == '#' || c == '*' || (c == '0' && previous != '\\')) {
        ++places;
        if (point) ++after;
      }
    }
    previous = c;
  }
  *digits = uint8_t(places);
  *decimals = uint8_t(point ? after : 0);
}
}  // namespace

// The display engine's per-line values and diagram of the simulated terminal's
// page, which a render of the page copy borrows like the page itself.
struct EngineLineState {
  LineValue values[MAX_COMMANDS_PER_PAGE];
  int32_t numberValues[MAX_COMMANDS_PER_PAGE];
  DiagramElement diagram;
  DaqChannel channels[DIA_CHANNELS];
  DiagramRect* lineElements[MAX_COMMANDS_PER_PAGE];
};

// The large buffers live on the heap and are allocated once, so renders and snapshots reuse them.
PageEditorModel::PageEditorModel()
    : millis_(DefaultMillis),
      page_(new EEP_PageDef()),
      saveArea_(new DisplayPage()),
      saveLines_(new EngineLineState()),
      clip_(new PageEditorClipEntry[kClipSlots]),
      undo_(new PageEditorSnapshot[kUndoSlots]),
      redo_(new PageEditorSnapshot[kRedoSlots]),
      poly_(new PolygonEditState()) {
  // objects_ and the two tool arrays have no initialisers of their own, so they get their first
  // values here. Undo and Redo start disabled because both rings are empty.
  std::memset(objects_, 0, sizeof objects_);
  for (bool& e : ui_.enabled) e = true;
  for (bool& m : ui_.marked) m = false;
  ui_.enabled[PET_UNDO] = ui_.enabled[PET_REDO] = false;
  generation_ = ApplicationGeneration;
}

// Defined here and not in the header because EngineLineState is only declared there, and its
// unique_ptr needs the complete type to delete it.
PageEditorModel::~PageEditorModel() = default;

int32_t PageEditorModel::DisplayWidth() const { return LCD_Screen.viewWidth; }
int32_t PageEditorModel::DisplayHeight() const { return LCD_Screen.viewHeight; }

// Only stores the size, with negatives taken as 0; the picture follows at the next rebuild, which
// FrameResize asks for.
void PageEditorModel::SetImageSize(int32_t width, int32_t height) {
  imageW_ = width > 0 ? width : 0;
  imageH_ = height > 0 ? height : 0;
}

// ---- page ----------------------------------------------------------------

int PageEditorModel::LoadPage(int32_t pageNr, const EEP_PageDef* page) {
  // A raised counter makes ElementListClick ignore clicks that the refilled list may send while
  // the page is being set up.
  ++updateCounter_;
  // With a null page the present copy stays, while selection, objects and the modified flag are
  // still reset.
  if (page) *page_ = *page;
  DropHistoryOfOtherApplication();
  // Reloading the same page number keeps its undo and redo steps; steps of another page would
  // restore the wrong content.
  if (pageNr != pageNr_) {
    ClearUndo();
    ClearRedo();
  }
  pageNr_ = pageNr;
  modified_ = 0;
  loaded_ = 1;
  // No real width is -1, so ComposePicture repaints the background around the page as well.
  lastImageW_ = -1;
  DeselectAll();
  std::memset(objects_, 0, sizeof objects_);
  RebuildObjectList(3);
  UpdateView();
  SetEditMode(0);
  updateCounter_ = 0;
  return 1;
}

// Returns the former state so that a caller can put it back. On switching off, the rebuild returns
// early and the last picture stays, while UpdateView still disables the editing tools.
int PageEditorModel::SetPageActive(int flag) {
  const int previous = loaded_;
  loaded_ = flag ? 1 : 0;
  if (loaded_ != previous) {
    RebuildObjectList(3);
    UpdateView();
  }
  return previous;
}

// Copies out only when this very page is loaded and was changed. The editor counts as unloaded
// afterwards in either case, so rebuilds do nothing until LoadPage or SetPageActive.
bool PageEditorModel::StoreEditedPage(int32_t pageNr, EEP_PageDef* destination) {
  const bool copy = destination && pageNr == pageNr_ && loaded_ && modified_;
  if (copy) *destination = *page_;
  loaded_ = 0;
  modified_ = 0;
  return copy;
}

// ---- drawing ---------------------------------------------------------------

void PageEditorModel::RenderPage(int32_t flags) {
  ScanCursorGuard cursor;
  const int32_t savedErrPage = Intp->ErrPage, savedErrLine = Intp->ErrLine, savedErrEvent = Intp->ErrEvent;
  *saveArea_ = display_page;
  // The copy's lines start from values and a diagram of their own, as on
  // entering the page: nothing of a slot's earlier line (a diagram that an
  // undo took away, a value a moved line left) is drawn into it.
  EngineLineState& lines = *saveLines_;
  // The saves have to come before the resets below, since the engine's arrays are the only other
  // place that holds the simulated terminal's values.
  std::memcpy(lines.values, DISP_LineValues, sizeof lines.values);
  std::memcpy(lines.numberValues, DISP_LineNumberValue, sizeof lines.numberValues);
  lines.diagram = DISP_Diagram;
  std::memcpy(lines.channels, DIA_Channels, sizeof lines.channels);
  std::memcpy(lines.lineElements, DISP_LineElement, sizeof lines.lineElements);
  DISP_ResetLineValues();
  DIA_InitDiagram(&DISP_Diagram);
  display_page.hdr = page_->hdr;
  for (int32_t i = 0; i < MAX_COMMANDS_PER_PAGE; ++i) {
    XutCommand& w = display_page.line[i];
    std::memset(&w, 0, sizeof w);
    LineRunState* rs = DISP_RunState(&w);
    rs->var_index = VIDX_NONE;
    w.cmd = page_->cmd[i];
    PageEditorObject& o = objects_[i];
    // An all-zero box means nothing was drawn, and HitTest skips it. Slots that hold no display
    // line keep this state.
    o.left = o.top = o.right = o.bottom = 0;
    o.text[0] = 0;
    std::memset(&o.button, 0, sizeof o.button);
    std::memset(&o.icon, 0, sizeof o.icon);
    o.kind = 0;
    // Sets the error position to this page and line, with no event, while the line's texts are
    // parsed; the saved position returns at the end.
    Intp->ErrPage = pageNr_;
    Intp->ErrLine = i;
    Intp->ErrEvent = -1;
    if (w.cmd.kind != CMD_DISPLAY_LINE) continue;
    // d refers to the engine's copy of the line, so the changes made through it never reach page_
    // or a stored page.
    EEP_DisplDef& d = w.cmd.def.displ;
    d.active = 1;
    d.line_nr = uint8_t(i);
    o.kind = rs->kind = DISP_ClassifyLine(d.fs, 1);
    if (StartsWith(d.fs, "\\btn")) {
      rs->is_button = 1;
      BTN_Init(&o.button, &d.xp);
      Intp->ScanPtr = d.fs;
      if (BTN_ParseArgs(&o.button) == 1) StrCopyBounded(o.text, o.button.text, 81);
      // The object outlives the borrowed display page, so no pointer from the parse is kept in it.
      o.button.geometry = nullptr;
      o.button.arg_pos = nullptr;
    } else if (StartsWith(d.fs, "\\i")) {
      ParseIconReference(d.fs, &o.icon);
    } else if (d.fs[0] != '\\') {
      StrCopyBounded(o.text, d.fs, 17);
    }
    // Flag 0x02 leaves a line without a variable, except for a button, whose reference is looked
    // up regardless.
    rs->var_index = ((d.fl & 0x02) && !rs->is_button) ? VIDX_NONE : APPL_VarIndexOfReference(d.vn);
    CountFormatDigits(d.fs, &rs->digit_places, &rs->decimals);
    rs->fill_char = '0';
    // An icon is listed by its first name instead of its format text.
    if (o.kind == 1) StrCopyBounded(o.text, o.icon.names[0], 79);
    // The entry reads like "[12] ICON: pump". ElementListClick gets the slot back from the number
    // behind the bracket, so the two have to change together.
    if (flags & 2) {
      std::string entry = "[";
      entry += std::to_string(i);
      entry += "] ";
      entry += kKindNames[o.kind >= 0 && o.kind < 10 ? o.kind : 0];
      if (o.text[0]) {
        char text[MAX_FORMAT_STRING_LEN + 1];
        TerminalToAnsiCharset(o.text, text, MAX_FORMAT_STRING_LEN);
        entry += ": ";
        entry += text;
      }
      // Taken before the push, the list size is the index this entry is about to get. With several
      // objects selected no entry becomes current.
      if (o.selected > 0 && CountSelected() == 1) ui_.currentElement = int32_t(ui_.elements.size());
      ui_.elements.push_back(entry);
    }
  }
  // The engine is about to draw a page that was swapped in beneath it, so everything has to be
  // drawn anew.
  DISP_RedrawAllRequest = 1;
  UpdatePage();
  ++renders_;
  // Boxes exist only after UpdatePage has drawn. The kind is read again too, so that the object
  // carries the one the engine ended up with.
  for (int32_t i = 0; i < MAX_COMMANDS_PER_PAGE; ++i) {
    const XutCommand& w = display_page.line[i];
    if (w.cmd.kind != CMD_DISPLAY_LINE) continue;
    const DispDrawnArea& a = DISP_DrawnArea[i];
    PageEditorObject& o = objects_[i];
    o.left = a.x1, o.right = a.x2, o.top = a.y1, o.bottom = a.y2;
    o.kind = DISP_RunState(&w)->kind;
  }
  // Has to follow the loop above, which still reads the borrowed lines. The drawn pixels are not
  // restored: RebuildObjectList takes them from the frame buffer next.
  display_page = *saveArea_;
  std::memcpy(DISP_LineValues, lines.values, sizeof lines.values);
  std::memcpy(DISP_LineNumberValue, lines.numberValues, sizeof lines.numberValues);
  DISP_Diagram = lines.diagram;
  std::memcpy(DIA_Channels, lines.channels, sizeof lines.channels);
  std::memcpy(DISP_LineElement, lines.lineElements, sizeof lines.lineElements);
  Intp->ErrPage = savedErrPage, Intp->ErrLine = savedErrLine, Intp->ErrEvent = savedErrEvent;
}

void PageEditorModel::FlushRedraw() {
  if (!redrawPending_) return;
  redrawPending_ = false;
  // The callback is taken out during the rebuild, because with it in place a plain redraw would
  // only be deferred again.
  std::function<void()> due = std::move(redrawDue_);
  RebuildObjectList(1);
  redrawDue_ = std::move(due);
}

void PageEditorModel::RebuildObjectList(int32_t flags) {
  if (pageNr_ < 0 || !loaded_) return;
  // Only a plain redraw can wait. One that refills the list runs at once, and by clearing
  // redrawPending_ below it also settles a redraw that was waiting.
  if (redrawDue_ && flags == 1) {
    // Ten mouse moves before the next flush thus give one call of redrawDue_ and one render.
    if (!redrawPending_) {
      redrawPending_ = true;
      redrawDue_();
    }
    return;
  }
  redrawPending_ = false;
  // Refilling the list may report a click, which ElementListClick ignores while this count is
  // above zero.
  ScopedCount<int32_t> filling(updateCounter_);
  if (flags & 2) {
    ui_.elements.clear();
    ui_.currentElement = -1;
  }
  RenderPage(flags);
  if (flags & 2) ++ui_.elementsGeneration;
  const int32_t w = DisplayWidth(), h = DisplayHeight();
  bitmap_.assign(size_t(w > 0 ? w : 0) * size_t(h > 0 ? h : 0), 0xFF000000u);
  // the buffer the display shows: fills go only there while a second buffer blinks
  if (w > 0 && h > 0) LCD_FrameBufferToRGB32(LCD_ShownBuffer(), bitmap_.data());
  // Marks go into the unscaled bitmap, so they are enlarged together with the page, unlike the
  // grid and the rubber band.
  DrawMarks();
  ComposePicture();
}

namespace {
// Axis-parallel line from (x1, y1) to (x2, y2), both ends included; dashed
// draws 3 pixels of every 6.
void Line(std::vector<uint32_t>& px, int32_t w, int32_t h, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
          uint32_t colour, bool dashed) {
  // Each step moves by at most one pixel per axis and the loop ends only on the exact end point,
  // so a line of another slope could miss it and run on. Equal ends draw one pixel.
  const int32_t dx = x2 > x1 ? 1 : x2 < x1 ? -1 : 0, dy = y2 > y1 ? 1 : y2 < y1 ? -1 : 0;
  for (int32_t n = 0, x = x1, y = y1;; ++n, x += dx, y += dy) {
    // Clipping is done per pixel while n keeps counting, so a line that starts outside keeps its
    // dash pattern.
    if (x >= 0 && y >= 0 && x < w && y < h && (!dashed || n % 6 < 3)) px[size_t(y) * size_t(w) + size_t(x)] = colour;
    if (x == x2 && y == y2) break;
  }
}
}  // namespace

void PageEditorModel::DrawMarks() {
  const int32_t w = DisplayWidth(), h = DisplayHeight();
  // During a resize the handle keeps its object and position; otherwise it is found anew with each
  // drawing.
  if (!resizing_) handleObj_ = -1;
  const int32_t selected = CountSelected();
  const bool polygon = polygonMode_ != 0;
  const uint32_t outline = polygon ? kLightRed : kRed;
  for (int32_t i = 0; i < MAX_COMMANDS_PER_PAGE; ++i) {
    const PageEditorObject& o = objects_[i];
    if (o.selected <= 0) continue;
    const int32_t l = o.left, t = o.top, r = o.right, b = o.bottom;
    // Runs round the box from beside the lower right corner and stops short of it again, leaving
    // the corner to the handle or to the two closing strokes below.
    Line(bitmap_, w, h, r - 2, b, l, b, outline, polygon);
    Line(bitmap_, w, h, l, b, l, t, outline, polygon);
    Line(bitmap_, w, h, l, t, r, t, outline, polygon);
    Line(bitmap_, w, h, r, t, r, b - 2, outline, polygon);
    // Each selected object overwrites the marker, so with several selected it holds the one in the
    // highest slot.
    EditedObjectMarker = {ToolSet.MarkEditedLine ? 1 : 0, l, t, r, b};
    const EEP_DisplDef& d = page_->cmd[i].def.displ;
    // A handle needs exactly one selected object outside polygon mode, and either a kind that has
    // a size or a width and height set in the line.
    if (selected == 1 && !polygon && (ElementKindHasSize(o.kind) || (d.wp > 0 && d.hp > 0))) {
      const uint32_t colour = resizing_ ? kOrange : kRed;
      // Fills a block of 5 by 5 pixels centred on the corner: for a corner at 100:50 it covers 98
      // to 102 and 48 to 52.
      for (int32_t y = b - 2; y <= b + 2; ++y) Line(bitmap_, w, h, r - 2, y, r + 2, y, colour, false);
      if (!resizing_) handleX_ = r, handleY_ = b, handleObj_ = i;
    } else {
      Line(bitmap_, w, h, r, b - 2, r, b, outline, polygon);
      Line(bitmap_, w, h, r, b, r - 2, b, outline, polygon);
    }
  }
  DrawPolygonPoints();
  if (selected == 0) EditedObjectMarker.shown = 0;
  // A coordinate of -1 stands for no insert point. The upper bounds matter as well, because the
  // display size is read anew for each drawing.
  if (insertX_ >= 0 && insertX_ < w && insertY_ >= 0 && insertY_ < h)
    bitmap_[size_t(insertY_) * size_t(w) + size_t(insertX_)] = kRed;
}

void PageEditorModel::ComposePicture() {
  const int32_t W = DisplayWidth(), H = DisplayHeight(), iw = imageW_, ih = imageH_;
  // A shown size of 0 also makes ScreenToDisplay refuse every point while there is no drawing
  // area.
  if (iw <= 0 || ih <= 0) {
    picture_.clear();
    shownW_ = shownH_ = offsetX_ = offsetY_ = 0;
    return;
  }
  // The background is painted only when the size changed or LoadPage asked for it, since the page
  // covers the same part each time.
  if (iw != lastImageW_ || ih != lastImageH_ || picture_.size() != size_t(iw) * size_t(ih))
    picture_.assign(size_t(iw) * size_t(ih), kBlue);
  if (W <= 0 || H <= 0) return;
  // Enlarges only when both directions offer more than one and a half times the display. A 320x240
  // display in a 640x600 area is limited by the width: it is shown as 640x480 with offsetY_ 60.
  // Otherwise it is drawn 1:1, and a smaller area cuts off its right and bottom.
  if (W * 3 / 2 < iw && H * 3 / 2 < ih) {
    // enlarged by one factor for both axes (a circle stays round), as far as
    // the narrower direction allows, centred in the other
    if (int64_t(iw) * H <= int64_t(ih) * W) shownW_ = iw, shownH_ = int32_t(int64_t(H) * iw / W);
    else shownW_ = int32_t(int64_t(W) * ih / H), shownH_ = ih;
  } else {
    shownW_ = W, shownH_ = H;
  }
  offsetX_ = (iw - shownW_) / 2 > 0 ? (iw - shownW_) / 2 : 0;
  offsetY_ = (ih - shownH_) / 2 > 0 ? (ih - shownH_) / 2 : 0;
  lastImageW_ = iw, lastImageH_ = ih;
  for (int32_t Y = 0; Y < shownH_ && Y + offsetY_ < ih; ++Y) {
    // Picks the source row without blending. The product comes before the division to keep
    // precision: at double height, rows 0 and 1 both take source row 0.
    const int32_t y = int32_t(int64_t(Y) * H / shownH_);
    uint32_t* row = &picture_[size_t(Y + offsetY_) * size_t(iw)];
    const uint32_t* src = &bitmap_[size_t(y) * size_t(W)];
    for (int32_t X = 0; X < shownW_ && X + offsetX_ < iw; ++X) row[X + offsetX_] = src[int64_t(X) * W / shownW_];
  }
  // The grid is laid over the scaled picture, so its lines stay one pixel wide at any zoom, 8
  // display pixels apart. Crossings are tinted twice.
  if (ToolSet.EditorShowGrid) {
    for (int32_t x = 0; x < W; x += 8) {
      const int32_t X = DisplayToScreenX(x);
      if (X < 0 || X >= iw) continue;
      for (int32_t Y = offsetY_; Y < offsetY_ + shownH_ && Y < ih; ++Y)
        picture_[size_t(Y) * size_t(iw) + size_t(X)] = GridTint(picture_[size_t(Y) * size_t(iw) + size_t(X)]);
    }
    for (int32_t y = 0; y < H; y += 8) {
      const int32_t Y = DisplayToScreenY(y);
      if (Y < 0 || Y >= ih) continue;
      uint32_t* row = &picture_[size_t(Y) * size_t(iw)];
      for (int32_t X = offsetX_; X < offsetX_ + shownW_ && X < iw; ++X) row[X] = GridTint(row[X]);
    }
  }
  if (rbActive_) {
    int32_t x1 = DisplayToScreenX(rbX1_), x2 = DisplayToScreenX(rbX2_);
    int32_t y1 = DisplayToScreenY(rbY1_), y2 = DisplayToScreenY(rbY2_);
    // The band may have been drawn in any direction, so its corners are ordered first and then cut
    // to the picture; a band wholly outside leaves the loops empty.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = x1 < 0 ? 0 : x1, y1 = y1 < 0 ? 0 : y1;
    x2 = x2 >= iw ? iw - 1 : x2, y2 = y2 >= ih ? ih - 1 : y2;
    for (int32_t Y = y1; Y <= y2; ++Y)
      for (int32_t X = x1; X <= x2; ++X)
        picture_[size_t(Y) * size_t(iw) + size_t(X)] = BandTint(picture_[size_t(Y) * size_t(iw) + size_t(X)]);
  }
}

// Points past the right or bottom edge are held to the last pixel and give false. To the left or
// above there is no such limit: the result is zero or negative with true, so a caller has to check
// the sign. Both outputs are 0 when nothing is shown.
bool PageEditorModel::ScreenToDisplay(int32_t X, int32_t Y, int32_t* x, int32_t* y) const {
  const int32_t W = DisplayWidth(), H = DisplayHeight();
  *x = *y = 0;
  if (shownW_ <= 0 || shownH_ <= 0 || W <= 0 || H <= 0) return false;
  bool inside = true;
  *x = int32_t(double(X - offsetX_) * W / shownW_);
  *y = int32_t(double(Y - offsetY_) * H / shownH_);
  if (*x >= W) *x = W - 1, inside = false;
  if (*y >= H) *y = H - 1, inside = false;
  return inside;
}

// Adding half the width rounds to the nearest pixel. Without a display width the offset alone is
// returned, which avoids a division by zero.
int32_t PageEditorModel::DisplayToScreenX(int32_t x) const {
  const int32_t W = DisplayWidth();
  return W > 0 ? (x * shownW_ + W / 2) / W + offsetX_ : offsetX_;
}

int32_t PageEditorModel::DisplayToScreenY(int32_t y) const {
  const int32_t H = DisplayHeight();
  return H > 0 ? (y * shownH_ + H / 2) / H + offsetY_ : offsetY_;
}

// Takes display pixels, not picture pixels. The search runs from the highest slot down, so where
// boxes overlap the later line wins; the edges belong to the box.
int32_t PageEditorModel::HitTest(int32_t x, int32_t y) const {
  for (int32_t i = MAX_COMMANDS_PER_PAGE - 1; i >= 0; --i) {
    if (page_->cmd[i].kind != CMD_DISPLAY_LINE) continue;
    const PageEditorObject& o = objects_[i];
    if (o.left == 0 && o.right == 0 && o.top == 0 && o.bottom == 0) continue;  // nothing drawn
    if (o.left <= x && x <= o.right && o.top <= y && y <= o.bottom) return i;
  }
  return -1;
}

// ---- selection ---------------------------------------------------------------

int32_t PageEditorModel::CountSelected() const {
  int32_t n = 0;
  for (const PageEditorObject& o : objects_) n += o.selected > 0 ? 1 : 0;
  return n;
}

int32_t PageEditorModel::FirstSelected() const {
  for (int32_t i = 0; i < MAX_COMMANDS_PER_PAGE; ++i)
    if (objects_[i].selected > 0) return i;
  return -1;
}

// With nothing selected, index receives -1 and kind stays untouched. The pointer leads into the
// page copy, so later edits of that line show through it.
const EEP_Command* PageEditorModel::FirstSelectedLine(int32_t* index, int32_t* kind) const {
  const int32_t i = FirstSelected();
  if (index) *index = i;
  if (i < 0) return nullptr;
  if (kind) *kind = objects_[i].kind;
  return &page_->cmd[i];
}

// Returns whether anything was selected. It does not redraw, so the old marks stay until the
// caller rebuilds.
bool PageEditorModel::DeselectAll() {
  bool any = false;
  for (PageEditorObject& o : objects_) {
    any = any || o.selected > 0;
    o.selected = 0;
  }
  currentPoint_ = -1;
  ui_.sizeText.clear();
  ui_.sourceRtf.clear();
  return any;
}

// Mode 0 selects only this object, 1 adds it and 2 toggles it. An index outside the slots clears
// the selection and returns false without a redraw; a wrong mode changes nothing. True means the
// request was valid, not that something changed.
bool PageEditorModel::SelectObject(int32_t index, int32_t mode) {
  if (index < 0 || index >= MAX_COMMANDS_PER_PAGE) {
    DeselectAll();
    return false;
  }
  if (mode < 0 || mode > 2) return false;
  bool changed = false;
  if (mode == 0) {
    for (int32_t i = 0; i < MAX_COMMANDS_PER_PAGE; ++i) {
      const int32_t want = i == index ? 1 : 0;
      if ((objects_[i].selected > 0) != (want > 0)) changed = true;
      objects_[i].selected = want;
    }
  } else {
    const int32_t want = mode == 1 ? 1 : (objects_[index].selected > 0 ? 0 : 1);
    changed = (objects_[index].selected > 0) != (want > 0);
    objects_[index].selected = want;
  }
  // Flags 3 refill the list as well, because its current entry depends on the selection.
  if (changed) RebuildObjectList(3);
  return true;
}

void PageEditorModel::ElementListClick(const std::string& entry) {
  if (updateCounter_ > 0) return;
  // An entry without a leading bracket gives -1, which SelectObject turns into an empty selection.
  const int32_t line = !entry.empty() && entry[0] == '[' ? ParseDecimalValue(entry.c_str() + 1) : -1;
  editedPolygonLine_ = line;
  // The points are loaded before the selection, whose redraw also draws polygon points.
  LoadPolygonPoints(line);
  SelectObject(line, 0);
  ShowObjectSource(line, currentPoint_);
}

// ---- status panels and source ------------------------------------------------------

void PageEditorModel::ShowObjectSource(int32_t line, int32_t point) {
  // Builds the line's source as RTF in stream, with storage as the working buffer. A line outside
  // the slots gives an empty document and clears the coordinates.
  std::string stream;
  char storage[1024];
  RtfBuf buf;
  RtfBuf_Init(&buf, storage, sizeof storage, &stream);
  RtfBuf_BeginDocument(&buf, "Courier New", 10);
  RtfBuf_Flush(&buf);
  std::string coord, size;
  if (line >= 0 && line < MAX_COMMANDS_PER_PAGE) {
    const EEP_DisplDef& d = page_->cmd[line].def.displ;
    coord = "Obj[" + std::to_string(line) + "]: " + std::to_string(d.xp) + ":" + std::to_string(d.yp);
    if (ElementKindHasSize(objects_[line].kind) || (d.wp > 0 && d.hp > 0))
      size = std::to_string(d.wp) + "x" + std::to_string(d.hp) + (Language == LANGUAGE_GERMAN ? " Pixel" : " pixel");
    (void)point;
    char text[MAX_FORMAT_STRING_LEN + 1];
    TerminalToAnsiCharset(d.fs, text, MAX_FORMAT_STRING_LEN);
    RtfBuf_AppendEscaped(&buf, text);
  }
  const char* mode = polygonMode_ ? PolygonModeCaption() : InsertModeCaption();
  // An empty caption leaves the last mode text standing.
  if (mode && mode[0]) ui_.modeText = mode;
  ui_.coordText = coord;
  // During a point drag the size field is left alone, so its present text is not overwritten.
  if (!pointDrag_) ui_.sizeText = size;
  RtfBuf_Append(&buf, "\\par ");
  // The brace closes the RTF document, and the flush has to come before stream is read, or text
  // still in the buffer would be missing.
  RtfBuf_Append(&buf, "\\par }");
  RtfBuf_Flush(&buf);
  ui_.sourceRtf = stream;
}

// Derives the tools from edit right, free slots, selection and clipboard, so it has to run after a
// change to one of them. Undo and Redo are not handled here.
void PageEditorModel::UpdateView() {
  const bool canEdit = CanEdit();
  const bool canInsert = canEdit && FindFreeLine(CMD_DISPLAY_LINE) >= 0;
  const int32_t n = CountSelected();
  if (!canEdit)
    for (int32_t t : {PET_ARROW, PET_TEXT, PET_ICON, PET_BUTTON, PET_BARGRAPH, PET_DIAGRAM, PET_OTHER})
      ui_.marked[t] = false;
  for (int32_t t : {PET_TEXT, PET_BUTTON, PET_BARGRAPH, PET_DIAGRAM, PET_OTHER}) ui_.enabled[t] = canInsert;
  ui_.iconHint = "insert an ICON";
  // Needs a first icon besides a free slot; the hint tells the user which of the two is lacking.
  ui_.enabled[PET_ICON] = canInsert && ICON_SelectByIndex(0);
  if (canInsert && !ui_.enabled[PET_ICON]) ui_.iconHint = "Can't insert ICON (no icons loaded)";
  ui_.enabled[PET_CUT] = canEdit && n > 0;
  // Copying changes nothing on the page, so it works without the right to edit.
  ui_.enabled[PET_COPY] = n > 0;
  ui_.enabled[PET_PASTE] = canEdit && clipCount_ > 0 && (canInsert || n > 0);
}

bool PageEditorModel::CanEdit() const {
  const int32_t mode = APPL_GetRunMode();
  return loaded_ && (mode == 0 || mode == 2);
}

void PageEditorModel::ShowHelp() {
  // Kinds without a case of their own, and an empty selection, keep this general topic; polygon
  // mode goes before the selected object's kind.
  int32_t topic = 102;
  if (polygonMode_) {
    topic = 106;
  } else if (const int32_t i = FirstSelected(); i >= 0) {
    switch (objects_[i].kind) {
      case 1: topic = 105; break;
      case 2: topic = 104; break;
      case 3: topic = 103; break;
      case 4: case 6: topic = 107; break;
      case 7: topic = 106; break;
      case 8: topic = 108; break;
      default: break;
    }
  }
  Help_ShowTopic(topic);
}

void PageEditorModel::PageEditTimerTimer() {
  // A render borrows display_page, so it must not start while the engine is in the middle of
  // updating that page. The countdown below runs on regardless and stops at 0.
  if (!DISP_Page.update_running) {
    RebuildObjectList(1);
    UpdateView();
  }
  if (postDialogCountdown_ > 0) --postDialogCountdown_;
}
