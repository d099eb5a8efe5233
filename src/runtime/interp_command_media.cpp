// Command words that draw gradients, icons and texts, hand keys to the page,
// play melodies and drive the audio recorder window.
#include <cstdio>
#include <cstring>

#include "devices/audio_recorder.h"
#include "devices/gui.h"
#include "devices/storage.h"
#include "devices/sys_services.h"
#include "display/disp_bitmaps.h"
#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/disp_page.h"
#include "display/disp_text.h"
#include "display/lcd/gfx_canvas.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "base/common_numbers.h"
#include "base/common_text.h"
#include "project/project_editing.h"
#include "runtime/appl_events.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_tick.h"
#include "runtime/interp_command_words.h"
#include "runtime/interp/interp_condtext.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "script/canvas.h"
#include "base/msg_log.h"
#include "base/tool_state.h"

namespace {

// Levels of hk that may be active at once: a ninth nested one still parses its argument but
// delivers no key.
constexpr int kMaxHotKeyNesting = 8;

// A reference to the shared scan pointer, so writing to it moves the interpreter itself.
const char*& Cur() { return Intp->ScanPtr; }
// A handler still has to parse its arguments when this is true, because the cursor must end behind
// the command in either case.
bool Check(const CmdRun& run) { return run.flags & EF_SYNTAX_ONLY; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// A sum read as text: texts as they are, numbers in their usual form. False for no value.
bool TextValue(const CmdRun& run, char* out, int size, bool* isText = nullptr) {
  // Integers are printed from i, but floats from SumRes.Value, since i cannot hold a fraction: 2.5
  // comes out as "2.5". isText is set before the no-value exit, so callers may read it even after
  // false.
  const int32_t i = CalcSum(uint8_t(Interp_SumFlags(run) | EF_STRING_CTX));
  const int32_t t = VT_Code(Intp->SumRes.Type);
  if (isText) *isText = t == VT_STRING;
  if (t == VT_STRING) StrCopyBounded(out, Eval_SumText(), size);
  else if (t == VT_FLOAT || t == VT_DOUBLE) std::snprintf(out, size_t(size), "%g", Intp->SumRes.Value);
  else if (t == VT_NONE || t == VT_ERROR) return out[0] = 0, false;
  else std::snprintf(out, size_t(size), "%d", int(i));
  return true;
}

// "audio.<member>" behind "audio".
void AudioMember(CmdRun& run) {
  GuiWindow* window = AudioRec_Window();
  const bool act = !Check(run) && !DISP_OfflineRendering;
  if (Interp_AcceptWord(".move")) {
    Scan_SkipBlanks();
    if (!Scan_AcceptOpenParen()) return;
    const int32_t x = CalcSum(Interp_SumFlags(run));
    if (!Scan_AcceptComma()) return;
    // The first entry is required and the other two may be missing, in which case -1 is passed on.
    // ".move(10, 20)" gives x = 10 and a = {20, -1, -1}.
    int32_t a[3] = {0, -1, -1};
    int n = 0;
    // The count is tested before the comma is taken, so a surplus argument stays in the text, the
    // ")" test fails and the command remains unrecognised.
    do a[n++] = CalcSum(Interp_SumFlags(run));
    while (n < 3 && Scan_AcceptComma());
    Scan_SkipBlanks();
    if (!Scan_AcceptCloseParen()) return;
    run.recognised = 1;
    if (act) GUI_MoveWindow(window, x, a[0], a[1], a[2], 1);
    return;
  }
  if (Interp_AcceptWord(".show")) {
    const int32_t v = CalcSum(Interp_SumFlags(run));
    run.recognised = 1;
    if (!act) return;
    // Zero or less hides the window. Otherwise the focus moves only if GUI_ShowWindow returns
    // non-zero.
    if (v <= 0) GUI_ShowWindow(window, 0);
    else if (GUI_ShowWindow(window, 5)) GUI_SetFocus(window);
    return;
  }
  if (Interp_AcceptWord(".stop")) {
    run.recognised = 1;
    if (act) GUI_SendMessage(window, GUI_WM_COMMAND, 104, 0);
    return;
  }
  const bool play = Interp_AcceptWord(".play");
  if (!play && !Interp_AcceptWord(".record")) return;
  char name[41] = "";
  Scan_SkipBlanks();
  if (Scan_AcceptOpenParen()) {
    bool isText = false;
    char text[260];
    TextValue(run, text, sizeof text, &isText);
    Scan_AcceptCloseParen();
    // A number in the parentheses is refused: leaving here keeps recognised unset.
    if (!isText) return;
    // The reference is registered during checks as well, and before the name is cut to 40
    // characters.
    RegisterFileReference(text);
    StrCopyBounded(name, text, sizeof name);
  }
  run.recognised = 1;
  // Nothing starts while definitions are only checked.
  if (Interp_Context() == IC_CHECK || Check(run) || DISP_OfflineRendering) return;
  // The message carries a pointer into AudioRecorder, not to the local buffer, which ends with
  // this call. Without a name the stored one is used again, so a bare ".play" repeats the last
  // name.
  char* stored = play ? AudioRecorder.playName : AudioRecorder.recordName;
  if (name[0]) StrCopyBounded(stored, name, AUDIOREC_NAME_MAX + 1);
  GUI_SendMessagePtr(window, GUI_WM_COMMAND, play ? 102 : 103, stored);
}

}  // namespace

// The caller has already consumed "au". If "dio" does not follow, the word is accepted without any
// effect.
void Interp_AudioCommand(CmdRun& run) {
  if (!Interp_AcceptWord("dio")) return void(run.recognised = 1);
  AudioMember(run);
}

void Interp_GradientCommand(CmdRun& run) {
  Scan_SkipBlanks();
  Scan_AcceptOpenParen();
  DISP_ParseRect(0, 0);
  const uint8_t flags = Interp_SumFlags(run);
  // Optional arguments depend on their commas: with the box alone, mode is 0 and the gradient runs
  // from the page's text colour to its background colour.
  const int32_t mode = Scan_AcceptComma() ? CalcSum(flags) : 0;
  const uint32_t top = Scan_AcceptComma() ? CalcColour(flags) : DISP_PageTextColor();
  const uint32_t bottom = Scan_AcceptComma() ? CalcColour(flags) : DISP_PageBackColor();
  Scan_AcceptCloseParen();
  run.recognised = 1;
  if (Check(run)) return;
  const DispRect4& r = DISP_LastRect;
  LCD_FillGradientRect(r.x1, r.y1, r.x2, r.y2, mode, DISP_ColorCodeToRGB565(top), DISP_ColorCodeToRGB565(bottom));
  Interp_MarkDrawn();
}

void Interp_HotKeyCommand(CmdRun& run) {
  Scan_SkipBlanks();
  const bool paren = Scan_AcceptOpenParen();
  char text[129];
  bool isText = false;
  const bool got = TextValue(run, text, sizeof text, &isText);
  // Taken from SumRes straight after TextValue, because evaluating another sum would replace it.
  const int32_t v = int32_t(Intp->SumRes.Type) == VT_STRING ? 0 : DoubleToInt32(Intp->SumRes.Value);
  if (paren) Scan_AcceptCloseParen();
  run.recognised = 1;
  if (Check(run) || !got) return;
  // A hot-key line whose command hands keys on again must not recurse without end.
  // Nesting of hot-key commands: raised and lowered around the call, so zero whenever none runs.
  static int depth = 0;
  if (depth >= kMaxHotKeyNesting) return;
  ++depth;
  // A number sends one key, its low byte: 321 arrives as 65. A text sends its characters one after
  // the other.
  if (!isText) APPL_HandlePageKey(v & 0xFF);
  else
    for (int i = 0; text[i] && i < 128; ++i) APPL_HandlePageKey(uint8_t(text[i]));
  --depth;
}

void Interp_IconCommand(CmdRun& run) {
  Scan_SkipBlanks();
  Scan_AcceptOpenParen();
  char name[9];
  Interp_SelectConditionalText(name, sizeof name, 0);
  // Coordinates that are not given keep what DISP_LastRect holds, so icons named one after the
  // other line up in a row through the advance of x1 further down.
  DispRect4& r = DISP_LastRect;
  int positional = 0;
  bool transparent = false;
  uint32_t transparentColour = 0;
  const uint8_t flags = Interp_SumFlags(run);
  while (Scan_AcceptComma()) {
    Scan_SkipBlanks();
    const char* p = Cur();
    const char* q = p + 1;
    while (*q == ' ') ++q;
    // One lower-case letter, optional blanks and a single "=" make a named option. "x==3" is a
    // comparison and is evaluated as a coordinate. Named options other than "t" are parsed and
    // dropped.
    if (IsLower(*p) && *q == '=' && q[1] != '=') {
      Cur() = q;
      Scan_AcceptAssign();
      const uint32_t v = CalcColour(flags);
      if (*p == 't') transparent = true, transparentColour = v;
    } else {
      const int32_t v = CalcSum(flags);
      if (positional == 0) r.x1 = v;
      else if (positional == 1) r.y1 = v;
      // Counts past two as well, so further positional values are evaluated but change nothing.
      ++positional;
    }
  }
  Scan_AcceptCloseParen();
  run.recognised = 1;
  if (Check(run)) return;
  LCD_Screen.displayChanged = 1;
  // The key is global drawing state. It is put back after the branches below, so a "t=" option
  // holds for this command only.
  const uint32_t savedKey = LCD_Screen.transparentKey;
  if (transparent) LCD_Screen.transparentKey = DISP_ColorCodeToRGB565(transparentColour);
  const int width = LCD_GetWidth(), height = LCD_GetHeight();
  // Icons are searched before canvases, so an icon hides a canvas of the same name.
  if (ICON_SelectByName(name)) {
    const IconHeader* icon = &CurrentIcon;
    if (DISP_PrepareBitmapBlit(icon, 1)) {
      LCD_BlitBitmap(r.x1, r.y1);
      DISP_ExtendDirtyRectBy(r.x1, r.y1, r.x1 + icon->width - 1, r.y1 + icon->height - 1);
    }
    // Moves to the place of the next icon: 32 pixels wide at x = 288 on a 320 pixel display gives
    // 320, which wraps to 0. The line y1 stays the same.
    r.x1 += icon->width;
    if (r.x1 >= width) r.x1 = 0;
  } else if (CanvasRecord* canvas = Canvas_FindByName(name)) {
    // A canvas size below 1 means up to the display edge. If the blit fails, the same box is
    // filled instead, and it is marked dirty in both cases.
    const int x2 = canvas->width < 1 ? width - 1 : r.x1 + canvas->width - 1;
    const int y2 = canvas->height < 1 ? height - 1 : r.y1 + canvas->height - 1;
    if (!Canvas_BlitToDisplay(canvas, r.x1, r.y1, x2, y2)) LCD_FillRectPattern(r.x1, r.y1, x2, y2, 0, 0);
    DISP_ExtendDirtyRectBy(r.x1, r.y1, x2, y2);
  } else {
    LogPrintf(MSG_LEVEL_WARNING, "Warning: Icon '%s' not found.", name);
  }
  LCD_Screen.transparentKey = savedKey;
}

void Interp_PrintAtCommand(CmdRun& run) {
  Scan_SkipBlanks();
  Scan_AcceptOpenParen();
  LcdDrawContext saved;
  LCD_SaveDrawContext(&saved);
  // The text cursor is kept beside the draw context and both are restored at the end, so later
  // output continues where it was before this command.
  const int cursorX = LCD_GetCursorX(), cursorY = LCD_GetCursorY();
  DISP_ParseXY(0, 0);
  const bool draw = !Check(run);
  if (draw) LCD_GotoXY(DISP_LastRect.x1, DISP_LastRect.y1);
  while (Scan_AcceptComma()) {
    char text[129];
    // The value is evaluated before draw is tested, so a syntax check also moves past every
    // argument.
    if (TextValue(run, text, sizeof text) && draw) DISP_DrawFormattedText(text, 0, -1);
  }
  Scan_AcceptCloseParen();
  run.recognised = 1;
  LCD_RestoreDrawContext(&saved);
  LCD_GotoXY(cursorX, cursorY);
  if (draw) LCD_Screen.displayChanged = 1;
}

void Interp_PlayCommand(CmdRun& run) {
  // The melody sequencer plays from this text until it ends; each play command writes it anew.
  static char melody[81];
  // Parsed into a local buffer first, so that a syntax check leaves the melody text now in use
  // untouched.
  char text[81];
  Scan_SkipBlanks();
  const bool paren = Scan_AcceptOpenParen();
  Interp_SelectConditionalText(text, sizeof text, 0);
  if (paren) Scan_AcceptCloseParen();
  run.recognised = 1;
  if (Check(run)) return;
  // Outside run mode 1, off-line or during a page walk the static text stays as it is and null is
  // passed instead.
  if (APPL_RunMode == 1 && !DISP_OfflineRendering && !PageWalkActive) {
    StrCopyBounded(melody, text, sizeof melody);
    APPL_StartMelody(melody);
  } else {
    APPL_StartMelody(nullptr);
  }
}
