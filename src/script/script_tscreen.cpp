// The "tscreen" library (opcode 0xDD): cells, geometry, cursor and scrolling of
// the text screen.
#include <cstring>

#include "display/disp_text_panel.h"
#include "script/cli_script_bytes.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "script/script_text.h"

namespace {
// These are the low 7 bits of the member byte behind the opcode; ScriptTScreen_Run rejects 0 and
// numbers above 17 as an illegal subtoken.
enum : uint8_t {
  kFirst = 0, kCell = 1, kFill = 2, kFrame = 3, kScroll = 4, kCx = 5, kCy = 6, kCs = 7, kXmax = 8, kYmax = 9,
  kScrollPosX = 10, kScrollPosY = 11, kVisWidth = 12, kVisHeight = 13, kCellWidth = 14, kCellHeight = 15,
  kModified = 16, kAutoScroll = 17,
};
// Component number that stands for the whole cell; ScriptTScreen_Compile emits it when the path
// names no component from 0 to 5.
constexpr uint8_t kWholeCell = 6;
constexpr int32_t kMaxColumns = 100;

// The scroll, size and modified members act on the panel named by last_panel; an index outside
// 0..3 falls back to panel 0 and so stays inside the array.
TextPanel& CurrentPanel() {
  const int32_t i = DISP_TextScreen.last_panel;
  return DISP_TextPanels[i >= 0 && i <= 3 ? i : 0];
}

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// A value the member may only show: an assignment is refused.
void ReadOnly(ScriptContext* ctx, bool write, int32_t value) {
  if (!Script_RefuseWrite(ctx, write)) Script_PushInt(ctx, value);
}

// Read, or an assignment that invalidates the panels when it changed the value.
void ReadWrite(ScriptContext* ctx, bool write, int32_t* target) {
  if (!write) return Script_PushInt(ctx, *target);
  const int32_t v = Script_PopIntValue(ctx);
  // Assigning the present value leaves the panels alone, so a script may repeat it without causing
  // redraws.
  if (v == *target) return;
  *target = v;
  DISP_InvalidatePanels();
}

void Cell(ScriptContext* ctx, bool write, uint8_t component) {
  TextScreenState& s = DISP_TextScreen;
  const int32_t column = Clamp(Script_PopIntValue(ctx), 0, (s.columns > 0 ? s.columns : 1) - 1);
  const int32_t line = Clamp(Script_PopIntValue(ctx), 0, (s.rows > 0 ? s.rows : 1) - 1);
  const int64_t index = int64_t(line) * (s.columns > 0 ? s.columns : 1) + column;
  // Reached when the geometry is larger than the cell array. The read still pushes one value and
  // the write still takes one off, so the stack keeps its balance.
  if (index >= TEXTSCR_CELLS) return void(write ? Script_Pop(ctx) : Script_PushInt(ctx, 0));
  uint8_t* cell = reinterpret_cast<uint8_t*>(&DISP_TextScreenCells[index]);
  ScriptTypeDesc* desc = Script_GetTypeDescriptor(STC_SCREENCELL);
  const bool whole = component >= kWholeCell || !desc || component >= desc->count;
  if (!write) {
    if (whole) return Script_PushRawTyped(ctx, STC_SCREENCELL, cell);
    ScriptValueSlot* e = Script_PushEmpty(ctx);
    if (!e) return void(Script_Error(ctx, IE_NESTING));
    const int err = Script_LoadComponentBytes(&Script_DescComponents(desc)[component], cell, &e->v);
    if (err) Script_Error(ctx, err);
    return;
  }
  ScriptValueSlot* value = Script_StackTop(ctx, 0);
  if (!value) return void(Script_Error(ctx, IE_STACK_UNDERFLOW));
  if (whole) {
    // A whole cell is copied from a screen-cell value, held directly or by reference; pointers,
    // arrays and a null address are a type conflict.
    const bool isCell = (value->v.type & ST_ATTR_CLEAR & ~ST_REF) == STC_SCREENCELL &&
                        !(value->v.type & (ST_PTR | ST_ARRAY_MASK));
    const void* data = isCell && value->v.value ? TA_ToPtr(value->v.value, sizeof(TextScreenCell)) : nullptr;
    if (data) std::memcpy(cell, data, sizeof(TextScreenCell));
    else Script_Error(ctx, IE_TYPE_CONFLICT);
  } else if (const int err = Script_StoreComponentBytes(&Script_DescComponents(desc)[component], &value->v, cell)) {
    Script_Error(ctx, err);
  }
  Script_Pop(ctx);
}

void SetColumns(ScriptContext* ctx) {
  TextScreenState& s = DISP_TextScreen;
  // The script assigns the highest column index, so 79 means 80 columns.
  const int32_t columns = Clamp(Script_PopIntValue(ctx) + 1, 1, kMaxColumns);
  // The rows give way so that rows times columns stays within the cell array: with 10,000 cells,
  // going from 80 to 100 columns cuts 125 rows to 100. The cells themselves are not moved, so
  // existing text falls on other columns afterwards.
  if (s.rows > TEXTSCR_CELLS / columns) s.rows = int16_t(TEXTSCR_CELLS / columns);
  if (columns == s.columns) return;
  s.columns = int16_t(columns);
  DISP_InvalidatePanels();
}

void SetLines(ScriptContext* ctx) {
  TextScreenState& s = DISP_TextScreen;
  const int32_t columns = Clamp(s.columns, 1, kMaxColumns);
  // Here the columns stay and the lines are limited: 80 columns allow at most 125 lines of the
  // 10,000 cells.
  const int32_t lines = Clamp(Script_PopIntValue(ctx) + 1, 1, TEXTSCR_CELLS / columns);
  if (lines == s.rows) return;
  s.rows = int16_t(lines);
  DISP_InvalidatePanels();
}
}  // namespace

int ScriptTScreen_Compile(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  int deepest = 0;
  const ScriptKeyword* member = Script_LibraryMember(c, &deepest);
  if (!member) return c->errorCode;
  const ScriptMemberPath* path = Script_CompilerMemberPath();
  // The assigned value is compiled before the index arguments, which puts the indexes on top when
  // Cell pops them.
  if (ctx->exprMode == 1 && Script_CompileAssignedValue(c)) return c->errorCode;
  if (member->argCount > 0) {
    if (path->level[deepest].indexCount != member->argCount) return Script_CompileError(c, IE_BAD_SUBSCRIPT);
    if (Script_CompileIndexArgs(c, path, deepest)) return c->errorCode;
  }
  if (ctx->exprMode == 2) return Script_CompileError(c, IE_FUNC_AS_PROC);
  if (ctx->exprMode > 2) return Script_CompileError(c, IE_NOT_LVALUE);
  Script_EmitOpcode(ctx, 0xDD);
  Script_EmitByte(ctx, uint8_t((member->token & 0x7F) | (ctx->exprMode == 1 ? 0x80 : 0)));
  // kCell carries a second byte, which ScriptTScreen_Run reads right after the member byte; both
  // sides must agree on it, or the program counter ends up inside an instruction.
  if (member->token == kCell) {
    const int32_t component = path->level[deepest].component;
    Script_EmitByte(ctx, component >= 0 && component < kWholeCell ? uint8_t(component) : kWholeCell);
  }
  return c->errorCode;
}

void ScriptTScreen_Run(ScriptContext* ctx) {
  const uint8_t memberByte = Script_ReadMemberByte(ctx);
  const bool write = (memberByte & 0x80) != 0;
  TextScreenState& s = DISP_TextScreen;
  TextPanel& panel = CurrentPanel();
  switch (memberByte & 0x7F) {
    case kCell: Cell(ctx, write, Script_ReadMemberByte(ctx)); return;
    case kFill: case kFrame: case kScroll: return;
    case kCx: return ReadOnly(ctx, write, s.cursor_column);
    case kCy: return ReadOnly(ctx, write, s.cursor_row);
    case kCs: {
      // ReadWrite works on an int32_t, so the mode goes through a local copy and back; the low 8
      // bits of an assigned value are kept.
      int32_t shape = s.cursor_mode;
      ReadWrite(ctx, write, &shape);
      s.cursor_mode = uint8_t(shape);
      return;
    }
    case kXmax:
      if (write) return SetColumns(ctx);
      return Script_PushInt(ctx, s.columns - 1);
    case kYmax:
      if (write) return SetLines(ctx);
      return Script_PushInt(ctx, s.rows - 1);
    case kScrollPosX: return ReadWrite(ctx, write, &panel.scroll_column);
    case kScrollPosY: return ReadWrite(ctx, write, &panel.scroll_row);
    case kVisWidth: return ReadOnly(ctx, write, panel.visible_columns);
    case kVisHeight: return ReadOnly(ctx, write, panel.visible_rows);
    case kCellWidth: return ReadOnly(ctx, write, panel.cell_width);
    case kCellHeight: return ReadOnly(ctx, write, panel.cell_height);
    case kModified:
      if (!write) return Script_PushInt(ctx, panel.content_changed || panel.full_redraw ? 1 : 0);
      // Writing a non-zero value asks for a redraw; zero is popped and changes nothing.
      if (Script_PopIntValue(ctx) != 0) DISP_InvalidatePanels();
      return;
    case kAutoScroll:
      if (write) s.auto_scroll = Script_PopIntValue(ctx) != 0 ? 1 : 0;
      else Script_PushInt(ctx, s.auto_scroll);
      return;
    case kFirst:
    default: Script_Error(ctx, IE_ILLEGAL_SUBTOKEN); return;
  }
}
