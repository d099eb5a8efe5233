/*
 * Writes script text into a grid of character cells and compiles and runs the keywords for it. The
 * primitives take a TextScreenState, change DISP_TextScreenCells in the current colours and report
 * whether a cell changed; the run operations apply them to the one shared screen and invalidate
 * the panels once at the end when something did. A compile operation emits its opcode behind the
 * code of its arguments, so the run operation pops the last argument first. Print differs: its
 * arguments are compiled in reverse with their count on top.
 */
#include "script/script_text.h"

#include <cstring>

#include "display/disp_text_panel.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"

namespace {
constexpr int kLastLine = 99;

int32_t Columns(const TextScreenState* s) { return s->columns > 0 ? s->columns : 1; }

TextScreenCell* CellAt(const TextScreenState* s, int32_t x, int32_t y) {
  if (x < 0 || y < 0) return nullptr;
  const int64_t index = int64_t(y) * Columns(s) + x;
  return index < TEXTSCR_CELLS ? &DISP_TextScreenCells[index] : nullptr;
}

// The cell takes the character and the current colours; 1 when that changed it.
int SetCell(TextScreenCell* c, uint8_t ch, const TextScreenState* s) {
  // The colours are cut to 16 bits before the comparison, as the cell stores them; otherwise
  // writing the same thing twice could count as a change.
  const uint16_t fg = uint16_t(s->text_fg), bg = uint16_t(s->text_bg);
  if (c->ch == ch && c->fg == fg && c->bg == bg) return 0;
  c->ch = ch, c->fg = fg, c->bg = bg;
  return 1;
}

TextScreenState* Screen() { return &DISP_TextScreen; }

void InvalidateWhen(int changed) {
  if (changed) DISP_InvalidatePanels();
}

int Fail(ScriptHost* c, int code) { return Script_CompileError(c, code); }

// A statement "(" expression "," expression ")" with the errors of setcolor and gotoxy.
int CompileTwoArguments(ScriptHost* c, uint8_t opcode) {
  ScriptContext* ctx = c->context;
  if (ctx->exprMode != 2) return Fail(c, IE_NOT_LVALUE);
  if (!Script_AcceptChar(c, '(')) return Fail(c, IE_MISSING_LPAREN);
  if (Script_CompileExpression(c, ctx)) return c->errorCode;
  if (!Script_AcceptComma(c)) return Fail(c, IE_COMMA_EXPECTED);
  if (Script_CompileExpression(c, ctx)) return c->errorCode;
  if (!Script_AcceptChar(c, ')')) return Fail(c, IE_MISSING_RPAREN);
  Script_EmitOpcode(ctx, opcode);
  return c->errorCode;
}

// A word that stands alone or with empty parentheses.
int CompileBareWord(ScriptHost* c, uint8_t opcode) {
  if (c->context->exprMode != 2) return Fail(c, IE_NOT_LVALUE);
  if (Script_SkipBlanksInLine(c) == '(') {
    ++c->source;
    if (!Script_AcceptChar(c, ')')) return Fail(c, IE_MISSING_RPAREN);
  }
  Script_EmitOpcode(c->context, opcode);
  return c->errorCode;
}

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }
}  // namespace

// ---- primitives -----------------------------------------------------------------------------

int TScreen_ClearLine(TextScreenState* s, int32_t x, int32_t y) {
  if (!s) return 0;
  int changed = 0;
  for (int32_t column = x < 0 ? 0 : x; column < Columns(s); ++column) {
    TextScreenCell* c = CellAt(s, column, y);
    // CellAt gives null once the index passes the end of the cell array, which ends the line
    // early; a negative y ends it at once.
    if (!c) break;
    changed |= SetCell(c, ' ', s);
  }
  return changed;
}

int TScreen_Clear(TextScreenState* s) {
  if (!s) return 0;
  int changed = 0;
  for (int32_t y = 0; y <= kLastLine; ++y) changed |= TScreen_ClearLine(s, 0, y);
  s->cursor_column = s->cursor_row = 0;
  return changed;
}

int TScreen_ScrollUp(TextScreenState* s) {
  if (!s) return 0;
  const int64_t columns = Columns(s);
  int changed = 0;
  for (int32_t i = 0; i + 1 < s->rows; ++i) {
    const int64_t from = (i + 1) * columns;
    if (from >= TEXTSCR_CELLS) break;
    // The last line may be cut short by the end of the cell array: with 30 columns and 10,000
    // cells, the line starting at 9,990 has 10 cells left to copy.
    const int64_t n = TEXTSCR_CELLS - from < columns ? TEXTSCR_CELLS - from : columns;
    TextScreenCell* source = &DISP_TextScreenCells[from];
    TextScreenCell* target = &DISP_TextScreenCells[from - columns];
    if (std::memcmp(target, source, size_t(n) * sizeof *source) == 0) continue;
    std::memmove(target, source, size_t(n) * sizeof *source);
    changed = 1;
  }
  // Has to follow the copying, since the last line is the source of the line above it.
  changed |= TScreen_ClearLine(s, 0, s->rows - 1);
  return changed;
}

int TScreen_PutChar(TextScreenState* s, uint32_t ch) {
  if (!s) return 0;
  int changed = 0;
  if (ch == 10) {
    s->cursor_column = 0;
    if (s->cursor_row < kLastLine) ++s->cursor_row;
    else if (s->auto_scroll) changed |= TScreen_ScrollUp(s);
    return changed;
  }
  if (ch == 13) {
    s->cursor_column = 0;
    return changed;
  }
  // Line feeds may take the cursor below the screen; the next character scrolls it up once.
  if (s->auto_scroll && s->cursor_row >= s->rows) {
    changed |= TScreen_ScrollUp(s);
    s->cursor_row = s->rows - 1;
    s->cursor_column = 0;
  }
  // Without auto_scroll, characters below the last row are dropped here and the cursor stays put.
  if (s->cursor_column < 0 || s->cursor_row < 0 || s->cursor_column >= Columns(s) || s->cursor_row >= s->rows)
    return changed;
  if (TextScreenCell* c = CellAt(s, s->cursor_column, s->cursor_row)) changed |= SetCell(c, uint8_t(ch), s);
  // Filling the last column of row 24 on a 25-row screen leaves the cursor on row 25. The scroll
  // waits for the next character, so a text that ends exactly there pushes nothing off the screen.
  if (++s->cursor_column >= Columns(s)) {
    s->cursor_column = 0;
    ++s->cursor_row;
  }
  return changed;
}

// ---- keywords -------------------------------------------------------------------------------

int ScriptText_CompileCls(ScriptHost* c) { return CompileBareWord(c, 0xA1); }
int ScriptText_CompileClrEol(ScriptHost* c) { return CompileBareWord(c, 0xA2); }

void ScriptText_Cls(ScriptContext*) { InvalidateWhen(TScreen_Clear(Screen())); }

void ScriptText_ClrEol(ScriptContext*) {
  TextScreenState* s = Screen();
  InvalidateWhen(TScreen_ClearLine(s, s->cursor_column, s->cursor_row));
}

int ScriptText_CompileSetColor(ScriptHost* c) { return CompileTwoArguments(c, 0xA3); }

void ScriptText_SetColor(ScriptContext* ctx) {
  const int32_t background = Script_PopIntValue(ctx);
  const int32_t foreground = Script_PopIntValue(ctx);
  TextScreenState* s = Screen();
  // A negative argument keeps the colour as it was, so a script can change one of the two alone.
  if (foreground >= 0) s->text_fg = foreground & 0xFFFF;
  if (background >= 0) s->text_bg = background & 0xFFFF;
}

int ScriptText_CompileGotoXY(ScriptHost* c) { return CompileTwoArguments(c, 0xA8); }

void ScriptText_GotoXY(ScriptContext* ctx) {
  const int32_t line = Script_PopIntValue(ctx);
  const int32_t column = Script_PopIntValue(ctx);
  TextScreenState* s = Screen();
  s->cursor_column = Clamp(column, 0, Columns(s) - 1);
  s->cursor_row = Clamp(line, 0, (s->rows > 0 ? s->rows : 1) - 1);
}

int ScriptText_CompilePrint(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  if (ctx->exprMode != 2) return Fail(c, IE_NOT_LVALUE);
  const char* positions[SCRIPT_MAX_ARGS];
  int n = 0;
  if (Script_ScanArgumentList(c, 0, SCRIPT_MAX_ARGS, &n, positions)) return c->errorCode;
  if (Script_CompileArgsReversed(c, n, 0, positions)) return c->errorCode;
  Script_EmitPushInt(ctx, n);
  Script_EmitOpcode(ctx, 0xAA);
  return c->errorCode;
}

void ScriptText_Print(ScriptContext* ctx) {
  int32_t count = Script_PopIntValue(ctx);
  TextScreenState* s = Screen();
  int changed = 0;
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static char text[1024];
  // The first argument lies on top because of the reversed compilation, so the values come out in
  // source order. An exhausted stack ends the loop whatever the count says.
  for (; count > 0 && Script_StackTop(ctx, 0); --count) {
    uint32_t encoding = 0;
    Script_FormatValue(ctx, &Script_StackTop(ctx, 0)->v, text, &encoding, 2, int(sizeof text));
    for (const char* p = text; *p; ++p) changed |= TScreen_PutChar(s, uint8_t(*p));
    Script_Pop(ctx);
  }
  InvalidateWhen(changed);
}

void ScriptText_Rgb(ScriptContext* ctx) {
  const int32_t blue = Clamp(Script_PopIntValue(ctx), 0, 255);
  const int32_t green = Clamp(Script_PopIntValue(ctx), 0, 255);
  const int32_t red = Clamp(Script_PopIntValue(ctx), 0, 255);
  // Packs 5 bits of red, 6 of green and 5 of blue: 255, 128, 64 gives 0xF800 | 0x0400 | 0x0008 =
  // 0xFC08.
  Script_PushTyped(ctx, STC_COLOR,
                   uint32_t(((red << 8) & 0xF800) | ((green << 3) & 0x07E0) | ((blue >> 3) & 0x001F)));
}

int ScriptText_CompileInput(ScriptHost* c) { return Fail(c, IE_NOT_IMPLEMENTED); }
void ScriptText_Input(ScriptContext* ctx) { Script_Error(ctx, IE_NOT_IMPLEMENTED); }
