/*
 * Carries a display page through its life: a switch copies the page from eep_pages into
 * display_page, scales and classifies its lines, and UpdatePage then redraws what changed. A
 * request only stores pending_page; DISP_PageSwitchStep carries it out later, and DISP_SystemTick
 * runs the countdowns for page scan and update interval. Drawing follows the marks in
 * DISP_LineRedrawMark, which changed values, moved boxes and full redraws set and
 * UpdateDisplayLine clears. Script handlers run at quit, load, enter and update, so their place
 * between loading, clearing and drawing matters.
 */
#include "display/disp_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "canopen/node_scan.h"
#include "devices/adc_beeper.h"
#include "devices/key_matrix.h"
#include "devices/sys_menu.h"
#include "devices/sys_services.h"
#include "devices/tim_timebase.h"
#include "display/disp_bitmaps.h"
#include "display/disp_boxes.h"
#include "display/disp_button.h"
#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/disp_diagram.h"
#include "display/disp_edit.h"
#include "display/disp_line.h"
#include "display/disp_polygon.h"
#include "display/disp_state.h"
#include "display/disp_table.h"
#include "display/disp_text.h"
#include "display/disp_text_panel.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "platform/clock.h"
#include "model/appl_run_state.h"
#include "model/appl_tick_state.h"
#include "model/appl_calls.h"
#include "model/display_var_state.h"
#include "runtime/interp/interp_var_refs.h"
#include "runtime/interp/interp_link.h"
#include "runtime/interp/interp_state.h"
#include "model/script_access.h"
#include "model/terminal_script_types.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "transfer/transfer.h"

void (*DISP_PageShownHook)(int page) = nullptr;
void (*DISP_EventCycleHook)() = nullptr;

static void RunEventCycle() {
  if (DISP_EventCycleHook) DISP_EventCycleHook();
}
// Draw mode handed to the LCD before each command line; clearing the page background puts it back
// to 0.
int32_t DISP_DrawModeSetting = 0;
int32_t DISP_PreviewScriptCalls = 0;
int32_t DISP_PageChangeWord = 0;
uint8_t DISP_Contrast = 0;
int32_t DISP_PageUpdateDone = 0;
// In steps of 100 ms, like the countdown loaded from it; 0 or less turns the page scan off.
int32_t DISP_PageScanInterval = 0;
int32_t DISP_PageScanCountdown = 0;
int32_t DISP_UpdateCountdownMs = 0;
uint8_t DISP_Tick100msFlag = 0;
char DISP_PageSwitchReason[80] = "";
uint8_t DISP_LineRedrawMark[100] = {};
int32_t DISP_LineNumberValue[100] = {};
// Rectangle of the diagram part a line defines, null for other lines. After the diagram is drawn
// at the end of a pass it replaces the line's own drawn area.
DiagramRect* DISP_LineElement[100] = {};

namespace {

struct Geometry {
  int32_t x, y, w, h, visible;
};
// Box and visibility of each line when last compared; UpdatePage finds moved, resized or hidden
// lines by the difference.
Geometry g_geometry[100];
int g_tickCount = 0;
int g_pageBoxCountdown = 0;   // 100 ms steps the page-number box stays after a page was entered

constexpr double kNoValueYet = -3.0e37;
constexpr int kPerfSlot = 3;

Page_Header& Hdr() { return display_page.hdr; }
int CurrentPage() { return Hdr().page_nr; }

int LineLimit() { return DISP_LineLimit(); }

// A used slot is known by its header: the page number stored there must equal the index. The range
// tests come first so that eep_pages is not read outside its bounds.
bool PageExists(int page) {
  return page >= 0 && page < APPL_GetNrOfPages() && page < MAX_DISPLAY_PAGES_WOS && eep_pages[page].hdr.page_nr == page;
}

void SetPageColours() { DISP_SetColors(DISP_PageTextColor(), DISP_PageBackColor()); }

Geometry GeometryOf(const XutCommand& l) {
  const EEP_DisplDef& d = l.cmd.def.displ;
  return {d.xp, d.yp, d.wp, d.hp, d.active};
}

bool SameGeometry(const Geometry& a, const Geometry& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.visible == b.visible;
}

// Appends within the space that is left: 70 characters in an 80 byte buffer leave a bound of 10
// for the new part.
void Append(char* text, int size, const char* part) {
  const int n = StrLenBounded(text, size);
  StrCopyBounded(text + n, part, size - n);
}

void BuildReason(int quiet, const char* name) {
  char* r = DISP_PageSwitchReason;
  const int size = sizeof DISP_PageSwitchReason;
  const bool named = name && uint8_t(name[0]) > ' ';
  char part[48];
  // Emptied first because Append looks for the end of the existing text, and because the reason
  // stays empty when no case below applies.
  r[0] = 0;
  if (Intp->ErrEvent >= 0) {
    if (named) std::snprintf(r, size, "%s in ", name);
    std::snprintf(part, sizeof part, "global event #%d", int(Intp->ErrEvent));
    Append(r, size, part);
  } else if (Intp->ErrPage >= 0 && Intp->ErrLine >= 0 && !quiet) {
    if (named) std::snprintf(r, size, "%s on ", name);
    std::snprintf(part, sizeof part, "page %d, line %d", int(Intp->ErrPage), int(Intp->ErrLine));
    Append(r, size, part);
  } else if (name && name[0]) {
    StrCopyBounded(r, name, size);
  }
}

// Has to run before display_page.hdr is replaced, since the number of the old page is read from
// there.
void LogSwitch(int page) {
  if (!ToolSet.ShowPageSwitchTrace) return;
  char text[200];
  std::snprintf(text, sizeof text, " Switched from page %2d  to page %2d", CurrentPage(), page);
  if (page >= 0 && page <= 255) {
    char part[40];
    char pageName[MAX_PAGE_NAME_LENGTH + 1];
    StrCopyBounded(pageName, page < MAX_DISPLAY_PAGES_WOS ? eep_pages[page].hdr.pn : "", sizeof pageName);
    std::snprintf(part, sizeof part, " (\"%s\")", pageName);
    Append(text, sizeof text, part);
  }
  if (DISP_PageSwitchReason[0]) {
    Append(text, sizeof text, ", reason: ");
    Append(text, sizeof text, DISP_PageSwitchReason);
  }
  MsgQueue_Put(0, MSG_LEVEL_INFO, -1, text);
}

// PrepareLine narrows access_copy to what the lines of a page allow. Going back to the defined
// rights here keeps a limit set by the old page from lasting into the new one.
void ResetVariablesForPage() {
  EEP_VarDef* defs = APPL_VarDefs();
  VarVals* vals = APPL_VarValues();
  for (int v = 0; v < MAX_NR_OF_VARIABLES; ++v) {
    vals[v].flags &= uint8_t(~VV_REFERENCED);
    vals[v].countdown = 100;
    vals[v].access_copy = defs[v].AccessRights;
  }
  APPL_ClearVarUpdateFlags();
}

// Scaling and later changes work on this copy, while eep_pages keeps the design coordinates.
// Entering a page again therefore scales from the original and does not add up rounding errors.
void LoadLines(int page) {
  DISP_ResetLineValues();
  for (int i = 0; i < MAX_COMMANDS_PER_PAGE; ++i) {
    XutCommand& l = display_page.line[i];
    std::memset(&l, 0, sizeof l);
    // Index 0 is a valid variable, so "no variable" has to be set explicitly.
    DISP_RunState(&l)->var_index = VIDX_NONE;
    l.cmd = eep_pages[page].cmd[i];
  }
}

// A display line's run state from its definition alone: its kind, variable
// and value field (the panel index is the caller's).
void ClassifyLine(XutCommand& l, int i) {
  EEP_DisplDef& d = l.cmd.def.displ;
  d.line_nr = uint8_t(i);
  d.active = 1;
  LineRunState* rs = DISP_RunState(&l);
  rs->kind = DISP_ClassifyLine(d.fs, 0);
  rs->is_button = DISP_IsButtonLine(d.fs);
  rs->is_bargraph = DISP_IsBargraphLine(d.fs);
  rs->is_input = rs->is_button;
  // Bit 0x02 of fl takes the variable away from an ordinary value line only; buttons and bargraphs
  // look theirs up regardless of it.
  rs->var_index = ((d.fl & 0x02) && !rs->is_button && !rs->is_bargraph) ? VIDX_NONE : APPL_VarIndexOfReference(d.vn);
  DISP_AnalyseValueField(&l);
  rs->panel_index = -1;
  // For a bargraph, ar 1 or 2 makes it an input element; a button is one whatever its ar.
  if (rs->is_bargraph && (d.ar == 1 || d.ar == 2)) rs->is_input = 1;
}

// Scaling comes before classifying and before g_geometry is stored. If the unscaled box were
// stored, the next partial pass would take the scaling for a moved line and redraw the whole page.
void PrepareLine(int i, bool adapt) {
  XutCommand& l = display_page.line[i];
  if (l.cmd.kind != CMD_DISPLAY_LINE) return;
  EEP_DisplDef& d = l.cmd.def.displ;
  if (adapt) {
    DISP_ScaleDisplayLine(&l.cmd, i, Hdr().dw, LCD_GetHeight(), LCD_GetWidth(), Hdr().dh);
    DISP_ScalingActive = 1;
  }
  ClassifyLine(l, i);
  LineRunState* rs = DISP_RunState(&l);
  // An id that starts with a letter is looked up as a script constant, any other is read as a
  // decimal number: "12" gives control id 12, an unknown name gives 0.
  if (d.id[0]) {
    int32_t n = 0;
    if ((d.id[0] >= 'a' && d.id[0] <= 'z') || (d.id[0] >= 'A' && d.id[0] <= 'Z')) {
      char name[sizeof d.id];
      StrCopyBounded(name, d.id, sizeof name);
      n = SA_ConstantAsInt(name);
      if (n == int32_t(0x80000000u)) n = 0;   // no such constant
    } else {
      ParseDecimal(d.id, &n);
    }
    DISP_LineNumberValue[i] = n;
  }
  const int v = rs->var_index;
  if (v >= 0 && v < MAX_NR_OF_VARIABLES) {
    const EEP_VarDef& def = APPL_VarDefs()[v];
    VarVals& vv = APPL_VarValues()[v];
    // The stricter side wins: 0 on either side gives 0, otherwise 1 on either side gives 1, and
    // what is left gives 2. A variable with rights 2 on a line with ar 1 ends up with 1. When
    // several lines show the same variable, the last one prepared decides.
    const int mode = (def.AccessRights == 0 || d.ar == 0) ? 0 : (def.AccessRights == 1 || d.ar == 1) ? 1 : 2;
    vv.access_copy = uint8_t(mode);
    // In mode 2 a variable with an SDO data type starts from its default each time the page is
    // entered; other variables are rescaled from the raw value if one was received.
    if (mode == 2 && def.SDO_Data_Type) {
      vv.scaled_double = def.DefaultValue;
      vv.scaled_int = int32_t(def.DefaultValue);
    } else if (vv.received) {
      DISP_RawToScaled(v);
    }
  }
  g_geometry[i] = GeometryOf(l);
}

void EnterLines() {
  int panels = 0;
  // Scaling needs a known design size that differs from the LCD, and run mode 1. A page designed
  // for 320 x 240 on a 320 x 240 display keeps its coordinates untouched.
  const bool adapt = !(Hdr().fl & PG_DONT_SCALE) && Hdr().dw > 0 && Hdr().dh > 0 && APPL_RunMode == 1 &&
                     (Hdr().dw != LCD_GetWidth() || Hdr().dh != LCD_GetHeight());
  for (int i = 0; i < MAX_COMMANDS_PER_PAGE; ++i) {
    PrepareLine(i, adapt);
    XutCommand& l = display_page.line[i];
    if (l.cmd.kind == CMD_DISPLAY_LINE && DISP_RunState(&l)->kind == LK_PANEL) {
      // There are four panel indices, so further panel lines share the last: five panel lines get
      // 0, 1, 2, 3 and 3.
      DISP_RunState(&l)->panel_index = std::min(panels, 3);
      ++panels;
    }
  }
}

// Keys, encoder and button groups start fresh on a page that does not keep them.
void ForgetInputs() {
  // Both key latches and the key queue are emptied, or a key pressed for the old page would act on
  // the new one.
  std::memset(DISP_InputKeys.pressed, 0, sizeof DISP_InputKeys.pressed);
  std::memset(DISP_InputKeys.released, 0, sizeof DISP_InputKeys.released);
  while (KEY_KeyHit()) KEY_GetKey();
  APPL_LatchEncoderPosition(1);
  DISP_ActiveButtonGroup = 0;
}

// Every line's button and bargraph record from its box.
void InitElements() {
  for (int i = 0; i < MAX_COMMANDS_PER_PAGE; ++i) {
    // The address points into display_page, so the elements start from the working box with any
    // scaling applied, not from the one in eep_pages.
    int16_t* box = &display_page.line[i].cmd.def.displ.xp;
    BTN_Init(&DISP_LineButtons[i], box);
    BAR_Init(&DISP_LineBargraphs[i], box);
    DISP_LineElement[i] = nullptr;
  }
}

// UpdatePage starts every line with an inverted rectangle (32767 down to -1). If it is still
// inverted here, nothing was drawn and an empty area is stored.
void StoreDrawnArea(int i) {
  const DispDirtyRect& r = DISP_DirtyRect;
  DISP_DrawnArea[i] = r.x2 < r.x1 || r.y2 < r.y1 ? DispDrawnArea{} : DispDrawnArea{r.x1, r.x2, r.y1, r.y2, 0};
}

// Diagram lines drawn since the diagram was last drawn.
bool g_diagramPending = false;

// Drawing is put off until a line of another kind follows or the page ends, so several diagram
// lines in a row cost one DIA_Draw while later lines still lie on top of the diagram.
void DrawPendingDiagram(bool full) {
  if (!g_diagramPending) return;
  g_diagramPending = false;
  if (full) DISP_Diagram.redraw_all = 1;
  DIA_Draw(&DISP_Diagram, DIA_Channels);
}

// The drawing code works on the global copies DISP_CurLine and DISP_WorkValue; of the working
// value only the integer is taken back, as drawn_int. The result is the kind of line drawn, which
// UpdateDisplayLine uses to put off the diagram.
int DrawLine(int i, bool full) {
  XutCommand& l = display_page.line[i];
  DISP_LineButtons[i].redraw = 1;
  DISP_CurLine = l;
  DISP_CurLineNr = i;
  DISP_WorkValue = DISP_LineValues[i];
  // Reset before drawing, so a value of 0 or more afterwards was reported by this very line;
  // UpdateDisplayLine relies on that.
  DISP_Page.touched_digit = -1;
  DISP_Page.full_redraw_running = full;
  SetPageColours();
  const int kind = DISP_DrawDisplayLine(i);
  DISP_LineValues[i].drawn_int = DISP_WorkValue.int_value;
  DISP_Page.full_redraw_running = 0;
  return kind;
}

// A panel line redraws while the text screen changed for its panel (the first
// panel's flag stands for all of them).
bool PanelContentChanged(int panel) {
  return DISP_TextPanels[0].content_changed || DISP_TextPanels[std::clamp(panel, 0, 3)].content_changed;
}

// Fetches the value when the line is marked, the interval has run out or the page has none (ut 0
// or less), then marks the line if the value differs from what was drawn. The result is true when
// a mark was handled, even if an inactive line painted nothing; UpdatePage then stores its drawn
// area.
bool UpdateDisplayLine(int i, bool due, bool full) {
  XutCommand& l = display_page.line[i];
  LineValue& v = DISP_LineValues[i];
  if (DISP_LineRedrawMark[i] || display_page.hdr.ut <= 0 || due) {
    DISP_FetchLineValue(i);
    // Bit 0x04 of fl forces a redraw after every fetch, changed or not.
    if ((l.cmd.def.displ.fl & 0x04) || v.int_value != v.drawn_int || v.changed || v.value != v.drawn) {
      DISP_LineRedrawMark[i] = 1;
      v.drawn = v.value;
    }
  }
  if (DISP_RunState(&l)->kind == LK_PANEL && PanelContentChanged(DISP_RunState(&l)->panel_index))
    DISP_LineRedrawMark[i] = 1;
  if (!DISP_LineRedrawMark[i]) return false;
  if (l.cmd.def.displ.active || DISP_OfflineRendering) {
    // A waiting diagram must reach the screen before a line of another kind is painted, or it
    // would cover that line.
    if (DISP_RunState(&l)->kind != LK_DIAGRAM) DrawPendingDiagram(full);
    if (DrawLine(i, full) == LK_DIAGRAM) g_diagramPending = true;
    const int digit = DISP_Page.touched_digit;
    // A digit other than the edited one was touched, so the line is drawn once more and shows the
    // new edit position in the same pass.
    if (digit >= 0 && digit != DISP_Page.edit_pos) {
      DISP_Page.edit_pos = uint8_t(digit);
      DrawLine(i, full);
    }
  }
  // An inactive line gives up its mark too; otherwise it would be handled again in every pass.
  DISP_LineRedrawMark[i] = 0;
  v.drawn_int = v.int_value;
  v.changed = 0;
  // Called after the mark is cleared, so a handler that marks this line again gets its redraw in
  // the next pass.
  DISP_CallOnPageUpdate(i);
  return true;
}

void RunCommandLine(const char* text) {
  LCD_SetDrawMode(uint8_t(DISP_DrawModeSetting));
  LCD_SetZoom(1, 1);
  // ScanPtr is shared by all parsing, and a script may be in the middle of its own text when
  // drawing gets here, so its position is put back afterwards.
  const char* saved = Intp->ScanPtr;
  Intp->ScanPtr = text;
  Interp_RunLinkedCommandLine(0);
  Intp->ScanPtr = saved;
}

// A page handler the script defines with these parameter types (base type codes;
// a canvas parameter may be passed by reference or pointer).
ScriptSymbol* PageHandler(const char* name, const uint32_t* types, int count) {
  // A handler with another parameter count or type is treated as if it did not exist, and no error
  // is raised.
  ScriptSymbol* h = SA_FindSymbol(name);
  if (!h || !Script_SymbolIsCallable(h) || h->count != count) return nullptr;
  for (int i = 0; i < count; ++i) {
    // For integers and strings the array and pointer bits are compared as well, so a pointer to an
    // integer does not match.
    const uint32_t mask = types[i] == STC_CANVAS ? ST_BASE_MASK : ST_BASE_MASK | ST_ARRAY_MASK | ST_PTR;
    if ((h->params[i] & mask) != types[i]) return nullptr;
  }
  return h;
}

// Calls a handler with integers, at textAt the page name as a string and, as a
// fourth argument, the display canvas; the handler's result.
int32_t CallPageHandler(ScriptSymbol* h, int kind, const int32_t* ints, int count, int textAt) {
  ScriptValueSlot args[4] = {};
  for (int i = 0; i < count && i < 4; ++i) {
    if (i == textAt) {
      SA_SetString(&args[i].v, Hdr().pn, 0, SOWN_TEMP);
    } else if (i == 3) {
      args[i].v.type = ST_REF | STC_CANVAS;
      args[i].v.value = SA_FrameBufferCanvas();
    } else {
      SA_SetInt(&args[i].v, ints[i]);
    }
  }
  const int32_t result = HandleEvent(nullptr, h, args, 0, kind, count);
  // The page name was put into its slot as a temporary string and is released once the handler has
  // returned; a textAt of -1 means no name was passed.
  if (textAt >= 0 && textAt < count) SA_FreeValue(&args[textAt].v);
  return result;
}

}  // namespace

void DISP_ResetLineValues() {
  for (int i = 0; i < MAX_COMMANDS_PER_PAGE; ++i) {
    DISP_LineNumberValue[i] = 0;
    DISP_LineValues[i] = LineValue{};
    DISP_LineValues[i].value = kNoValueYet;
  }
}

// A setting of 0, a negative one or one beyond the array gives the full array size, so the result
// can be used as a loop bound. Marking and UpdatePage's line loops stop here, while loading and
// preparing cover all slots.
int DISP_LineLimit() {
  const int n = terminal_constants.max_commands_per_page;
  return n > 0 && n < MAX_COMMANDS_PER_PAGE ? n : MAX_COMMANDS_PER_PAGE;
}

// Draws a single line outside UpdatePage. The value is fetched into an emptied slot, and slot and
// current line are put back afterwards, so the shown page does not take the preview's value for
// its own. The result is the line's kind, or 0 when it is no display line.
int DISP_DrawPreviewLine(int i) {
  if (i < 0 || i >= MAX_COMMANDS_PER_PAGE) return 0;
  XutCommand& l = display_page.line[i];
  if (l.cmd.kind != CMD_DISPLAY_LINE) return 0;
  ClassifyLine(l, i);
  if (DISP_RunState(&l)->kind == LK_PANEL) {
    int panels = 0;
    // The kinds of the earlier lines are read from their run state, not from their text, so those
    // lines must have been classified before for the panel index to come out right.
    for (int j = 0; j < i; ++j)
      if (display_page.line[j].cmd.kind == CMD_DISPLAY_LINE && DISP_RunState(&display_page.line[j])->kind == LK_PANEL)
        ++panels;
    DISP_RunState(&l)->panel_index = std::min(panels, 3);
  }
  // The line's value slot and the current line belong to the shown page.
  const LineValue savedValue = DISP_LineValues[i];
  const XutCommand savedLine = DISP_CurLine;
  const int32_t savedLineNr = DISP_CurLineNr;
  DISP_LineValues[i] = LineValue{};
  DISP_LineValues[i].value = kNoValueYet;
  DISP_FetchLineValue(i);
  const int kind = DrawLine(i, true);
  DISP_LineValues[i] = savedValue;
  DISP_CurLine = savedLine;
  DISP_CurLineNr = savedLineNr;
  return kind;
}

int32_t DISP_LineControlId(int line) { return line >= 0 && line < MAX_COMMANDS_PER_PAGE ? DISP_LineNumberValue[line] : 0; }

// BuildReason reads this place, so a page switch requested while a line runs can name that line;
// -1 for both means no line is running.
void DISP_SetErrorLocation(int page, int line) {
  Intp->ErrPage = page;
  Intp->ErrLine = line;
}

int DISP_IsButtonLine(const char* text) { return text && std::strncmp(text, "\\btn", 4) == 0; }
int DISP_IsBargraphLine(const char* text) { return text && std::strncmp(text, "\\bar", 4) == 0; }

// Only books the switch and its reason. The result is no success flag: an accepted page is
// returned, but so is one that is out of range, already shown or already pending; while switches
// are locked it is the pending page, and outside run mode 1 the run mode. Asking for the shown
// page does not cancel a pending switch.
int DISP_RequestPageSwitch(int page, int quiet, const char* name) {
  if (page < 0 || page >= APPL_GetNrOfPages() || page == CurrentPage() || page == DISP_Page.pending_page) return page;
  if (DISP_Page.switch_lock || DISP_OfflineRendering) return DISP_Page.pending_page;
  if (APPL_RunMode != 1) return APPL_RunMode;
  DISP_Page.pending_page = page;
  BuildReason(quiet, name);
  if (DISP_PageNumberBoxShown()) DISP_ShowPageNumberBox();
  DISP_RestartPageScanTimer();
  return page;
}

namespace {
// Goes in one direction, wrapping at the ends, to the next existing page with PG_IN_PAGE_SCAN. The
// start page is tried last, at k equal to n, and -1 means no page takes part in the scan.
int StepScanPage(int page, int step) {
  const int n = APPL_GetNrOfPages();
  if (n <= 0) return -1;
  for (int k = 1; k <= n; ++k) {
    // The remainder keeps the sign of its left side in C++, so n is added once more: from page 0
    // with step -1 and 5 pages, -1 becomes 4.
    const int p = ((page + step * k) % n + n) % n;
    if (PageExists(p) && (eep_pages[p].hdr.fl & PG_IN_PAGE_SCAN)) return p;
  }
  return -1;
}
}  // namespace

int DISP_NextScanPage(int page) { return StepScanPage(page, 1); }
int DISP_PrevScanPage(int page) { return StepScanPage(page, -1); }

// A requested page gets twice the usual time before the scan moves on: an interval of 50 loads 100
// steps, which is 10 s.
int DISP_RestartPageScanTimer() {
  if (DISP_PageScanInterval > 0) DISP_PageScanCountdown = 2 * DISP_PageScanInterval;
  return DISP_PageScanInterval;
}

// Number and name come from display_page, so the quit handler has to be called while the old page
// is still loaded.
int DISP_CallPageEventHandler(int kind) {
  if (kind != EVK_PAGE_ENTER && kind != EVK_PAGE_QUIT) return 0;
  static const uint32_t types[2] = {STC_INT, STC_STRING};
  ScriptSymbol* h = PageHandler(kind == EVK_PAGE_ENTER ? "OnPageEnter" : "OnPageQuit", types, 2);
  if (!h) return 0;
  const int32_t ints[2] = {CurrentPage(), 0};
  return CallPageHandler(h, kind, ints, 2, 1);
}

// The reason is 0 before the lines of a pass, 255 after them, and the line's index after a line
// was handled. A handler with three parameters is tried first, then one that also takes the
// canvas. Nothing is called outside run mode 1, during a transfer or while the system menu is
// active.
int DISP_CallOnPageUpdate(int reason) {
  if (APPL_RunMode != 1 || TransferThreadActive() || SysMenu_GetState() != 0) return 0;
  static const uint32_t types[4] = {STC_INT, STC_STRING, STC_INT, STC_CANVAS};
  int count = 3;
  ScriptSymbol* h = PageHandler("OnPageUpdate", types, 3);
  if (!h) h = PageHandler("OnPageUpdate", types, count = 4);
  if (!h) return 0;
  const int32_t ints[4] = {CurrentPage(), 0, reason, 0};
  return CallPageHandler(h, EVK_PAGE_UPDATE, ints, count, 1);
}

namespace {
// Runs when the lines are copied but not yet scaled or classified, so changes the handler makes to
// them still pass through EnterLines.
void CallOnPageLoaded(int previous) {
  static const uint32_t types[2] = {STC_INT, STC_INT};
  if (ScriptSymbol* h = PageHandler("OnPageLoaded", types, 2)) {
    const int32_t ints[2] = {CurrentPage(), previous};
    CallPageHandler(h, EVK_PAGE_LOADED, ints, 2, -1);
  }
}
}  // namespace

void DISP_MarkLineDirty(int line) {
  if (line >= 0 && line < MAX_COMMANDS_PER_PAGE) DISP_LineRedrawMark[line] = 1;
}

// Buttons, bargraphs, the diagram and the text panels carry redraw flags of their own, so these
// are set along with the line marks.
void DISP_MarkAllLinesDirty() {
  for (int i = 0; i < LineLimit(); ++i) DISP_LineRedrawMark[i] = 1;
  for (ButtonElement& b : DISP_LineButtons) b.redraw = 1;
  for (BargraphElement& b : DISP_LineBargraphs) b.redraw = 1;
  DISP_Diagram.redraw_all = 1;
  for (TextPanel& p : DISP_TextPanels) p.full_redraw = 1;
}

// Lets later full redraws of the page run the event cycle before the lines are drawn, not just the
// first pass after entry; the next page switch clears it.
void DISP_RequestSecondRedraw() { DISP_Page.redraw_by_events = 1; }

// Bit 0 of button_state is set for buttons of the new group and cleared for those of the old one,
// and just these two groups are redrawn. Group 0 stands for no group: changing from 0 to 2 touches
// only the buttons of group 2.
void DISP_SetActiveButtonGroup(uint8_t group) {
  const uint8_t old = DISP_ActiveButtonGroup;
  if (group == old) return;
  DISP_ActiveButtonGroup = group;
  for (int i = 0; i < MAX_COMMANDS_PER_PAGE; ++i) {
    ButtonElement& b = DISP_LineButtons[i];
    XutCommand& l = display_page.line[i];
    if (l.cmd.kind != CMD_DISPLAY_LINE || !DISP_RunState(&l)->is_button || b.group == 0) continue;
    if (b.group != old && b.group != group) continue;
    LineRunState* rs = DISP_RunState(&l);
    rs->button_state = uint8_t(b.group == group ? rs->button_state | 0x01 : rs->button_state & ~0x01);
    b.redraw = 1;
    DISP_LineRedrawMark[i] = 1;
  }
}

void DISP_ClearPageBackground() {
  if (!(Hdr().fl & PG_NO_AUTO_CLEAR) || DISP_OfflineRendering) {
    DISP_DrawModeSetting = 0;
    LCD_SetZoom(1, 1);
    // A nonzero answer means the message was handled and the background is left alone. Otherwise
    // the page's filler command paints it, or without one the screen is cleared in the page
    // colours.
    if (!APPL_HandleEventMessage(16, 0, 0, 0)) {
      if (Hdr().bf[0]) {
        char filler[sizeof Hdr().bf + 1];
        // Run from a local copy, so a filler command that changes the page header cannot alter the
        // text being parsed.
        StrCopyBounded(filler, Hdr().bf, sizeof filler);
        Hdr().fl = int16_t(Hdr().fl | PG_FILLING_BACKGROUND);
        RunCommandLine(filler);
      } else {
        SetPageColours();
        LCD_SetDrawMode(0);
        LCD_SetClipWindow(nullptr, 0);
        LCD_ClearScreen();
      }
    }
    g_pageBoxCountdown = 0;
  }
  // Done even when the page is not cleared automatically, since the lines that follow define the
  // diagram parts again.
  DISP_Diagram.redraw_all = 1;
  for (DiagramRect*& e : DISP_LineElement) e = nullptr;
}

namespace {
// A polygon line's points follow the display size; the definition is written back into the text.
void AdaptPolygon(EEP_DisplDef& d, int designWidth, int displayHeight, int displayWidth, int designHeight) {
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static PolygonElement record;
  record = PolygonElement{};
  record.origin_x = d.xp, record.origin_y = d.yp, record.box_w = d.wp, record.box_h = d.hp;
  const char* start = std::strstr(d.fs, "\\li");
  const char* end = nullptr;
  // A text without "\li", or one that does not parse, is left as it stands.
  if (!start || !DISP_ParsePolygonArgs(start, &end, &record, 0)) return;
  // The factor maps the last pixel onto the last pixel: from 320 to 640 it is 639 / 319, so x 319
  // lands on 639. Design sizes below 3 are not scaled.
  const float sx = designWidth < 3 ? 1.0f : float(displayWidth - 1) / float(designWidth - 1);
  const float sy = designHeight < 3 ? 1.0f : float(displayHeight - 1) / float(designHeight - 1);
  DISP_ScalePolygon(&record, sx, sy);
  // The definition is replaced in place; the text around it stays.
  char text[MAX_FORMAT_STRING_LEN + 1];
  const int prefix = int(start - d.fs);
  std::memcpy(text, d.fs, size_t(prefix));
  const int written = DISP_WritePolygonDefinition(&record, -1, 0, int(sizeof text) - prefix, text + prefix);
  if (written <= 0) return;
  const int at = prefix + written;
  // end still points into d.fs, so the rest of the text must be copied from there before d.fs is
  // overwritten.
  StrCopyBounded(text + at, end, int(sizeof text) - at);
  StrCopyBounded(d.fs, text, sizeof d.fs);
}
}  // namespace

// Mind the parameter order: the design size encloses the display size, with the display height
// before its width. All are integers, so swapped arguments compile without complaint. The line is
// changed in place and must still hold design coordinates, as a second call would scale it again.
int DISP_ScaleDisplayLine(EEP_Command* line, int number, int designWidth, int displayHeight, int displayWidth,
                          int designHeight) {
  if (!line || line->kind != CMD_DISPLAY_LINE || designWidth <= 0 || designHeight <= 0) return 0;
  EEP_DisplDef& d = line->def.displ;
  // Zoom counts in sixteenths: 16 is natural size, 0 is read as 16, and a cell 8 pixels wide at
  // zoom 32 becomes 16 wide.
  int zx = std::clamp(d.zx ? int(d.zx) : 16, 1, 255);
  int zy = std::clamp(d.zy < 1 ? 16 : int(d.zy), 1, 255);
  int cw = 0, ch = 0;
  DISP_GetFontCellSize(d.fn, &cw, &ch);
  cw = cw * zx / 16, ch = ch * zy / 16;
  zx = displayWidth * zx / designWidth;
  zy = displayHeight * zy / designHeight;
  const int targetW = displayWidth * cw / designWidth, targetH = displayHeight * ch / designHeight;
  int font = 0, fzy = 0, fzx = 0;
  // Fonts 0 to 9 and 16 to 20 may be exchanged for one that fits the target cell better, with
  // whole zoom factors turned back into sixteenths. Any other font, or a failed choice, keeps its
  // number and takes the scaled zoom from above.
  if ((d.fn < 10 || (d.fn >= 16 && d.fn <= 20)) && DISP_ChooseFontForCell(targetW, targetH, &font, &fzy, &fzx)) {
    d.fn = uint8_t(font);
    zx = 16 * fzx, zy = 16 * fzy;
  }
  const int kind = DISP_ClassifyLine(d.fs, 0);
  // Must come before the box is scaled below, because the polygon is read against xp, yp, wp and
  // hp in design units.
  if (kind == LK_POLYGON) AdaptPolygon(d, designWidth, displayHeight, displayWidth, designHeight);
  // The position goes first because width and height are cut to the room left beside it. From 320
  // to 640 wide, xp 300 becomes 600 and wp 50 would become 100, but is cut to 40.
  d.xp = int16_t(std::min(displayWidth * d.xp / designWidth, displayWidth - 1));
  d.yp = int16_t(std::min(displayHeight * d.yp / designHeight, displayHeight - 1));
  // If either side is 2 or less, both keep their values and are not scaled.
  if (d.wp > 2 && d.hp > 2) {
    d.wp = int16_t(std::min(displayWidth * d.wp / designWidth, displayWidth - d.xp));
    d.hp = int16_t(std::min(displayHeight * d.hp / designHeight, displayHeight - d.yp));
  }
  d.zx = uint8_t(std::clamp(zx, 1, 255));
  d.zy = uint8_t(std::clamp(zy, 1, 255));
  if ((kind == LK_BUTTON || kind == LK_BARGRAPH) && number >= 0 && number < MAX_COMMANDS_PER_PAGE) {
    // The element reads its definition again over the adapted box.
    const char* saved = Intp->ScanPtr;
    Intp->ScanPtr = d.fs;
    if (kind == LK_BUTTON) {
      BTN_Init(&DISP_LineButtons[number], &d.xp);
      BTN_ParseArgs(&DISP_LineButtons[number]);
    } else {
      BAR_Init(&DISP_LineBargraphs[number], &d.xp);
      BAR_ParseArgs(&DISP_LineBargraphs[number]);
    }
    Intp->ScanPtr = saved;
  }
  return 1;
}

// Makes a page the shown one and normally draws it at once; the shown page may be entered again
// the same way. The result is 0 for a page that does not exist, with the shown page left loaded,
// otherwise 1.
int DISP_SwitchPage(int mode, int page) {
  const int32_t oldRunMode = APPL_RunMode;
  // Outside run mode 1 the lines are not scaled, the key buffers are kept and OnPageUpdate is not
  // called, so the editor works on the page as it is stored.
  if (mode == DISP_SWITCH_BY_EDITOR && APPL_RunMode == 1) APPL_SetRunMode(2);
  // As a destructor this also restores the run mode on the early return for a missing page.
  struct RunModeGuard {
    int mode;
    int32_t old;
    ~RunModeGuard() {
      if (mode == DISP_SWITCH_BY_EDITOR) APPL_SetRunMode(old);
    }
  } guard{mode, oldRunMode};
  // Skipped only when the shown page is entered again; it takes effect even if the requested page
  // turns out not to exist.
  if (!(PageExists(page) && page == CurrentPage())) DISP_CloseOrphanWindows();
  if (!PageExists(page)) return 0;
  const int previous = CurrentPage();
  // Only a change of the shown page is logged; a reason goes with one switch.
  if (mode != DISP_SWITCH_BY_EDITOR && page != previous) LogSwitch(page);
  DISP_PageSwitchReason[0] = 0;
  if (page != previous) std::memset(DISP_BitmapMissing, 0, sizeof DISP_BitmapMissing);
  display_page.hdr = eep_pages[page].hdr;
  Hdr().page_nr = page;
  if (DISP_PageShownHook) DISP_PageShownHook(page);
  ResetVariablesForPage();
  DIA_ResetChannels(&DISP_Diagram);
  DIA_InitDiagram(&DISP_Diagram);  // no diagram (and none of the old page's scales) until a "\dia" line is drawn
  DISP_Page.touched_line = -1;
  DISP_Boxes.keyRead = 0;  // the popup's key is read anew on the new page
  DISP_ForgetShownPanelCells();
  // Read again: the shown hook lets the page editor store its page into
  // eep_pages first, this header included.
  display_page.hdr = eep_pages[page].hdr;
  Hdr().page_nr = page;
  if (mode != DISP_SWITCH_BY_SCRIPT) APPL_PollScriptTimers();
  LoadLines(page);
  CallOnPageLoaded(previous);
  Hdr().scale_x = Hdr().scale_y = 1.0f;
  // A display 480 wide with a page designed for 320 gives 1.5; with a size of 31 or less on either
  // side the factor stays 1.
  if (Hdr().dw > 31 && LCD_GetWidth() > 31) Hdr().scale_x = float(LCD_GetWidth()) / float(Hdr().dw);
  if (Hdr().dh > 31 && LCD_GetHeight() > 31) Hdr().scale_y = float(LCD_GetHeight()) / float(Hdr().dh);
  DISP_ScalingActive = 0;
  EnterLines();
  DISP_Page.redraw_all = 1;
  DISP_Page.update_counter = 0;
  DISP_Page.entry_ms = int64_t(Clock_Millis());
  DISP_CloseEditKeyboard();
  DISP_Page.edit_mode = DISP_Page.edit_line = DISP_Page.edit_pos = 0;
  if (!(Hdr().fl & PG_KEEP_KEY_BUFFERS) && APPL_RunMode == 1) ForgetInputs();
  for (DispDrawnArea& a : DISP_DrawnArea) a = {};
  InitElements();
  DISP_Page.entered = 1;
  DISP_Page.enter_handler = 1;
  DISP_Page.redraw_by_events = 0;
  DISP_Page.switch_lock = 0;
  // With input still waiting, only the page-number box is shown, so paging quickly does not have
  // to draw every page on the way. redraw_all and entered stay set, so the next UpdatePage draws
  // the page and runs its enter handler; the 10 steps keep the box for about a second.
  if ((Hdr().fl & PG_NO_UPDATE_KEYS_PENDING) && !DISP_OfflineRendering &&
      (DISP_CheckInputActivity() > 1 || DISP_PageNumberBoxShown())) {
    DISP_ShowPageNumberBox();
    g_pageBoxCountdown = 10;
  } else {
    UpdatePage();
    RunEventCycle();
  }
  return 1;
}

// Parses the diagram lines again in page order to rebuild the definition and each line's
// rectangle; DIA_Draw is not called here. The shared scan position and the rereading flag are put
// back at the end.
void DISP_DrawDiagramsOfPage() {
  DIA_InitDiagram(&DISP_Diagram);
  const char* saved = Intp->ScanPtr;
  const int32_t rereading = DIA_Rereading;
  DIA_Rereading = 1;
  for (int i = 0; i < MAX_COMMANDS_PER_PAGE; ++i) {
    XutCommand& l = display_page.line[i];
    if (l.cmd.kind != CMD_DISPLAY_LINE || DISP_ClassifyLine(l.cmd.def.displ.fs, 1) != LK_DIAGRAM) continue;
    const EEP_DisplDef& d = l.cmd.def.displ;
    Intp->ScanPtr = d.fs;
    if (DIA_ParseDefinition(&DISP_Diagram, DIA_Channels, d.xp, 19, &DISP_LineValues[i], d.vn, d.hp, d.wp, d.yp))
      DISP_LineElement[i] = DIA_LastPartRect(&DISP_Diagram);
  }
  DIA_Rereading = rereading;
  Intp->ScanPtr = saved;
}

// Books the next scan page when the countdown is over, but never replaces a switch that is already
// pending.
void DISP_PageScanStep() {
  if (DISP_PageScanInterval <= 0 || DISP_Page.pending_page >= 0 || DISP_PageScanCountdown > 0) return;
  // The current page, when it is the only one in the scan, is entered again.
  const int next = DISP_NextScanPage(CurrentPage());
  if (next >= 0) {
    DISP_Page.pending_page = next;
    StrCopyBounded(DISP_PageSwitchReason, "PageScan-timer", sizeof DISP_PageSwitchReason);
  }
  // Reloaded even when no page was found, so the search is repeated once per interval and not on
  // every call.
  DISP_PageScanCountdown = DISP_PageScanInterval;
}

int DISP_PageSwitchStep(int switchWasUnderWay) {
  if (DISP_Page.pending_page < 0 || APPL_RunMode != 1) return 0;
  if (!switchWasUnderWay) {
    // While locked, DISP_RequestPageSwitch turns down other pages, so the quit handler and the
    // event cycle cannot change the target through it.
    DISP_Page.switch_lock = 1;
    DISP_CallPageEventHandler(EVK_PAGE_QUIT);
    RunEventCycle();
  }
  const int page = DISP_Page.pending_page;
  // Cleared before the switch, not after: DISP_SwitchPage lifts the lock before its first
  // UpdatePage, so an enter handler may already request another page, and that request must
  // survive.
  DISP_Page.pending_page = -1;
  DISP_SwitchPage(1, page);
  DISP_Page.switch_lock = 0;
  LCD_Update();
  return 1;
}

// Counts on being called every 10 ms. It only counts down and raises a flag; UpdatePage does the
// work that hangs on the 100 ms step.
void DISP_SystemTick() {
  if (DISP_UpdateCountdownMs > 0) DISP_UpdateCountdownMs -= 10;
  if (++g_tickCount >= 10) {
    g_tickCount = 0;
    DISP_Tick100msFlag = 1;
    if (DISP_PageScanCountdown > 0) --DISP_PageScanCountdown;
  }
}

// One pass over the shown page: timers and boxes first, then the decision between full and partial
// redraw, the clearing, the enter handler, the lines in order and last a diagram still waiting.
// Lines are painted in index order, so a higher line lies over a lower one.
int UpdatePage() {
  SYS_PerfStart(kPerfSlot, "UpdatePage");
  char savedStatus[sizeof SYS_StatusText];
  // The yield below brings its own status text, so the present one is kept and handed back at the
  // end of the pass.
  StrCopyBounded(savedStatus, SYS_StatusText, sizeof savedStatus);
  SYS_YieldToGui("UpdPage");
  DISP_Page.update_running = 1;
  Hdr().fl = int16_t(Hdr().fl & ~PG_FILLING_BACKGROUND);
  ADC_PollChannels();
  if (DISP_Page.entered) DISP_Page.enter_handler = 1, TABLE_PageEnteredNotice = 1;
  bool boxClosed = false;
  if (DISP_Tick100msFlag) {
    DISP_Tick100msFlag = 0;
    for (LineValue& v : DISP_LineValues) {
      if (v.min_hold > 0) --v.min_hold;
      if (v.max_hold > 0) --v.max_hold;
    }
    // Closing the box uncovers the part of the page beneath it, hence boxClosed leads to a full
    // redraw.
    if (g_pageBoxCountdown > 0 && --g_pageBoxCountdown == 0 && DISP_PageNumberBoxShown() && !DISP_CheckInputActivity()) {
      DISP_CloseTextBoxes();
      boxClosed = true;
    }
  }
  LCD_SetClipWindow(nullptr, 0);
  DISP_ServiceTextBoxes();
  LCD_SetInverseDisplay((Hdr().fl & PG_INVERSE) ? 1 : 0);
  LCD_SetDrawMode(0);
  SetPageColours();
  bool due = false;
  if (!DISP_OfflineRendering && Hdr().ut > 0) {
    // A countdown above ut is left over from a page with a longer interval. Without this test,
    // 5000 ms left on entering a page with ut 500 would hold its values for five seconds.
    due = DISP_UpdateCountdownMs <= 0 || DISP_UpdateCountdownMs > Hdr().ut;
    if (due) DISP_UpdateCountdownMs = Hdr().ut;
  }
  bool full = DISP_Page.redraw_all || DISP_RedrawAllRequest || boxClosed;
  // Both requests are cleared before anything is drawn, so one made by a handler during this pass
  // is kept for the next.
  DISP_Page.redraw_all = 0;
  DISP_RedrawAllRequest = 0;
  // On a page with an interval the permanent redraw keeps to it; without one every pass is a full
  // redraw.
  if ((Hdr().fl & PG_ALWAYS_REDRAW) && (Hdr().ut <= 0 || due)) full = true;
  DISP_TrackPanelCursorBlink();
  if (full) {
    DISP_MarkAllLinesDirty();
    DISP_ClearPageBackground();
    NodeScanRequestRedraw();
  }
  // The enter handler runs after the background was cleared and before the lines, so what it draws
  // is not wiped and values it sets appear in the first picture.
  if (DISP_Page.entered || (full && DISP_Page.redraw_by_events)) {
    if (DISP_Page.enter_handler) DISP_CallPageEventHandler(EVK_PAGE_ENTER);
    RunEventCycle();
    if (DISP_Page.entered) DISP_Page.enter_handler = 0;
    DISP_Page.entered = 0;
  }
  // A moved or hidden line leaves its old picture behind, so the whole page is cleared and drawn
  // again. The background is cleared once, however many lines have changed.
  if (!full) {
    bool cleared = false;
    for (int i = 0; i < LineLimit(); ++i) {
      const XutCommand& l = display_page.line[i];
      if (l.cmd.kind != CMD_DISPLAY_LINE) continue;
      const Geometry g = GeometryOf(l);
      if (SameGeometry(g, g_geometry[i])) continue;
      g_geometry[i] = g;
      DISP_MarkAllLinesDirty();
      if (!cleared) DISP_ClearPageBackground(), cleared = true;
      full = true;
    }
  }
  if (!DISP_OfflineRendering) ++DISP_Page.update_counter;
  g_diagramPending = false;
  DISP_CallOnPageUpdate(0);
  for (int i = 0; i < LineLimit(); ++i) {
    XutCommand& l = display_page.line[i];
    DISP_RowWrapLimit = LCD_GetWidth() - 1;
    DISP_DirtyTracking = 1;
    DISP_DirtyRect = {32767, -1, 32767, -1};
    DISP_SetErrorLocation(CurrentPage(), i);
    bool ended = false;
    if (l.cmd.kind == CMD_DISPLAY_LINE) {
      ended = UpdateDisplayLine(i, due, full);
    } else if (l.cmd.kind == CMD_COMMAND_LINE) {
      // Command lines have no redraw mark or value to compare; they run in every pass.
      RunCommandLine(l.cmd.def.cmdline.cm);
      ended = true;
    }
    DISP_DirtyTracking = 0;
    // A line that was not redrawn keeps the area stored when it last was.
    if (ended) StoreDrawnArea(i);
  }
  DISP_SetErrorLocation(-1, -1);
  DISP_CurLineNr = -1;
  // Catches a diagram whose lines came last on the page, or one that needs a redraw though none of
  // its lines did.
  if (DISP_Diagram.defined && (g_diagramPending || DIA_NeedsRedraw(&DISP_Diagram))) {
    g_diagramPending = true;
    DrawPendingDiagram(full);
    // The diagram was drawn outside the lines' own tracking, so their areas are now taken from the
    // part rectangles.
    for (int i = 0; i < MAX_COMMANDS_PER_PAGE; ++i)
      if (const DiagramRect* e = DISP_LineElement[i]) DISP_DrawnArea[i] = {e->x1, e->x2, e->y1, e->y2, 0};
  }
  DISP_CallOnPageUpdate(255);
  // Lines drawn in a partial pass may have painted over the box, so it is shown again on top.
  if (!full && DISP_PageNumberBoxShown()) DISP_ShowPageNumberBox();
  TABLE_PageEnteredNotice = 0;
  LCD_SetClipWindow(nullptr, 0);
  SetPageColours();
  SYS_YieldToGui(savedStatus);
  DISP_PageUpdateDone = 1;
  DISP_Page.update_running = 0;
  SdoTimeoutFlag = 0;  // the variable cycle may read again
  SYS_PerfStop(kPerfSlot);
  return 1;
}

// With full 0 the diagram channels are not initialised and open text boxes stay, along with the
// time left for the page-number box.
void DISP_ResetState(int full) {
  DISP_PageScanInterval = 0;
  DISP_PageScanCountdown = 0;
  DISP_UpdateCountdownMs = 0;
  DISP_DrawModeSetting = 0;
  for (int i = 0; i < MAX_COMMANDS_PER_PAGE; ++i) BAR_Init(&DISP_LineBargraphs[i], &display_page.line[i].cmd.def.displ.xp);
  DIA_InitDiagram(&DISP_Diagram);
  if (full) DIA_InitChannels();
  std::memset(DISP_LineElement, 0, sizeof DISP_LineElement);
  g_diagramPending = false;
  SA_ResetFrameBufferCanvas();
  TABLE_Init(TABLE_SpareRecord(), nullptr);
  DISP_ResetTextPanels();
  if (full) {
    DISP_CloseTextBoxes();
    g_pageBoxCountdown = 0;
  }
  DISP_ResetBoxes(full);
}

void DISP_ResetPageModule() {
  DIA_ResetModule();
  DISP_Page = DispPageState{};
  // Index 0 is a real page or line, so "none" is -1 and has to be set after the whole state was
  // replaced.
  DISP_Page.pending_page = -1;
  DISP_Page.touched_line = -1;
  DISP_ResetButtons();
  DISP_Page.pen_line = -1;
  DISP_Page.touched_digit = -1;
  DISP_ResetState(1);
  DISP_OfflineRendering = 0;
  DISP_PageChangeWord = 0;
  DISP_Contrast = 0;
  DISP_PageUpdateDone = 0;
  DISP_Tick100msFlag = 0;
  g_tickCount = 0;
  DISP_PageSwitchReason[0] = 0;
  std::memset(DISP_LineRedrawMark, 0, sizeof DISP_LineRedrawMark);
  std::memset(DISP_LineNumberValue, 0, sizeof DISP_LineNumberValue);
  std::memset(g_geometry, 0, sizeof g_geometry);
  DISP_ResetColorState();
  DISP_ResetCoordState();
  DISP_ResetTextState();
  DISP_ResetLineState();
  DISP_ResetEditState();
  DISP_ResetBitmapModule();
  DISP_ResetBoxModule();
  TABLE_ResetModule();
  TABLE_PageEnteredNotice = 0;
  // With all three at -1, BuildReason sees neither an event nor a line and falls back to the bare
  // name.
  Intp->ErrPage = Intp->ErrLine = Intp->ErrEvent = -1;
}
