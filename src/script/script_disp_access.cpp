// Opcode 0xD9 of the display library: properties of pages, the display elements
// of the current page by line, name or control ID, display variables by name
// and the diagram of the current page with its script polygons.
#include <cmath>
#include <cstring>

#include "devices/tim_timebase.h"
#include "display/disp_colors.h"
#include "display/disp_diagram.h"
#include "display/disp_edit.h"
#include "display/disp_page.h"
#include "display/disp_state.h"
#include "display/disp_text_panel.h"
#include "model/appl_data.h"
#include "base/common_numbers.h"
#include "base/common_text.h"
#include "runtime/interp/interp_arrays.h"
#include "runtime/interp/interp_eval.h"
#include "script/cli_script_bytes.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "script/script_disp.h"
#include "base/msg_log.h"

namespace {
// These values arrive in the byte after the length and must equal the tokens the compile side
// writes. Bit 7 of that byte is the assignment flag, but the diagram carries its flag in a later
// byte.
enum : uint8_t {
  kSubPage = 7, kSubElem = 18, kSubElemById = 19, kSubDia = 20, kSubVarValue = 21, kSubVarComponent = 22,
  kSubVarByTextRead = 27, kSubVarByTextWrite = 28,
};
enum : uint8_t {
  kDiaClear = 50, kDiaRun = 51, kDiaReady = 52, kDiaCh = 53, kDiaScale = 54, kDiaPoly = 55, kDiaUnixTime = 56,
  kDiaTimespan = 57, kDiaWidth = 58, kDiaHeight = 59, kDiaZoomFactor = 60, kDiaZoomOffset = 61,
  kMin = 0x46, kMax = 0x47, kPolyWidth = 0x48, kPolyColor = 0x49, kPolyText = 0x4A, kPolyDraw = 0x4B,
};
constexpr int kLines = MAX_COMMANDS_PER_PAGE;
constexpr int kMaxNameWarnings = 20;
constexpr uint32_t kCp850 = 1u << 20;

int32_t g_nameWarnings = 0;

// ---- element properties --------------------------------------------------------------

enum class Field : uint8_t { Name, X, Y, W, H, Font, DrawMode, Fg, Bg, Bg2, Zoom, Base, Access, Flags, Visible,
                             VarName, Format, Id, Number, SelFlags };
struct PropertyRow {
  char code[3];
  Field field;
  uint32_t type;
  int32_t width;  // bytes of the field (texts: with their terminator)
};
// One row fixes how a property is read and stored. "na" with 21 bytes holds 20 characters, the
// length FindElement enforces. "zo" is one byte for scripts although the line keeps two, which
// StoredBytes accounts for.
const PropertyRow kProperties[] = {
    {"na", Field::Name, STC_STRING, 21},     {"xp", Field::X, STC_INT16, 2},
    {"yp", Field::Y, STC_INT16, 2},          {"wp", Field::W, STC_INT16, 2},
    {"hp", Field::H, STC_INT16, 2},          {"fn", Field::Font, STC_BYTE, 1},
    {"dm", Field::DrawMode, STC_BYTE, 1},    {"fc", Field::Fg, STC_COLOR, 4},
    {"bc", Field::Bg, STC_COLOR, 4},         {"b2", Field::Bg2, STC_COLOR, 4},
    {"zo", Field::Zoom, STC_BYTE, 1},        {"ba", Field::Base, STC_BYTE, 1},
    {"ar", Field::Access, STC_BYTE, 1},      {"fl", Field::Flags, STC_BYTE, 1},
    {"vi", Field::Visible, STC_BYTE, 1},     {"vn", Field::VarName, STC_STRING, MAX_DISPL_EXPR_LENGTH + 1},
    {"fs", Field::Format, STC_STRING | kCp850, MAX_FORMAT_STRING_LEN + 1},
    {"id", Field::Id, STC_INT, 4},           {"nr", Field::Number, STC_INT, 4},
    {"sf", Field::SelFlags, STC_BYTE, 1},
};

const PropertyRow* FindProperty(const char* code) {
  if (!code) return nullptr;
  // The characters are tested in order, so a short text is not read past its zero byte: "x" fails
  // at the second character, "xpos" at the third.
  for (const PropertyRow& r : kProperties)
    if (code[0] == r.code[0] && code[0] && code[1] == r.code[1] && code[2] == 0) return &r;
  return nullptr;
}

// Colours sit in the line as colour codes while scripts work in RGB565, so these fields bypass the
// generic load and store.
bool IsColorField(Field f) { return f == Field::Fg || f == Field::Bg || f == Field::Bg2; }

// Bytes the field occupies in the line: the zoom holds both axes.
int32_t StoredBytes(const PropertyRow& p) { return p.field == Field::Zoom ? 2 : p.width; }

// The line's number, read through a field like the others (assignments to it go nowhere).
int32_t g_lineNumberScratch = 0;

// Returns a pointer into the page given, so a store through it changes the line itself. The line
// must be in range and a display element; ScriptDisp_ElementField sees to both before it calls.
uint8_t* FieldAddress(DisplayPage* page, int line, Field f) {
  XutCommand& l = page->line[line];
  EEP_DisplDef& d = l.cmd.def.displ;
  switch (f) {
    case Field::Name: return reinterpret_cast<uint8_t*>(l.cmd.na);
    case Field::X: return reinterpret_cast<uint8_t*>(&d.xp);
    case Field::Y: return reinterpret_cast<uint8_t*>(&d.yp);
    case Field::W: return reinterpret_cast<uint8_t*>(&d.wp);
    case Field::H: return reinterpret_cast<uint8_t*>(&d.hp);
    case Field::Font: return &d.fn;
    case Field::DrawMode: return &d.dm;
    case Field::Fg: return reinterpret_cast<uint8_t*>(&d.fc);
    case Field::Bg: return reinterpret_cast<uint8_t*>(&d.bc);
    case Field::Bg2: return reinterpret_cast<uint8_t*>(&d.b2);
    case Field::Zoom: return &d.zx;  // zx, zy
    case Field::Base: return &d.ba;
    case Field::Access: return &d.ar;
    case Field::Flags: return &d.fl;
    case Field::Visible: return &d.active;
    case Field::VarName: return reinterpret_cast<uint8_t*>(d.vn);
    case Field::Format: return reinterpret_cast<uint8_t*>(d.fs);
    case Field::Id: return reinterpret_cast<uint8_t*>(&DISP_LineNumberValue[line]);
    case Field::Number:
      // Filled at the moment of asking; a second request for a line number overwrites the first.
      g_lineNumberScratch = line;
      return reinterpret_cast<uint8_t*>(&g_lineNumberScratch);
    case Field::SelFlags: return &DISP_RunState(&l)->button_state;
  }
  return nullptr;
}

// Both integer parts of the zoom as one code: vertical high nibble, horizontal low nibble.
uint8_t ZoomCode(const uint8_t* zoom) { return uint8_t((zoom[1] & 0xF0) | (zoom[0] >> 4)); }

// ---- finding an element ----------------------------------------------------------------

bool IsElement(const XutCommand& l) { return l.cmd.kind == CMD_DISPLAY_LINE; }

// Returns a line index or -1. An integer without byId is passed back untested, since
// ScriptDisp_ElementField rejects a line out of range; with byId an integer is compared with the
// numeric ids and a text with the text ids.
int FindElement(bool byId, const ScriptValueSlot* selector) {
  const uint32_t t = selector->v.type & ST_ATTR_CLEAR;
  if (Script_IsIntegerType(t)) {
    const int32_t x = Script_ValueToInt(&selector->v);
    if (!byId) return x;
    // Zero counts as no id; it would otherwise match the first element whose number is 0.
    if (x == 0) return -1;
    for (int i = 0; i < kLines; ++i)
      if (IsElement(display_page.line[i]) && DISP_LineNumberValue[i] == x) return i;
    return -1;
  }
  if (!Script_IsPlainString(selector->v)) return -1;
  const char* text = Script_TextOf(&selector->v);
  if (!text) text = "";
  const size_t length = std::strlen(text);
  if (!byId && length > 20 && g_nameWarnings < kMaxNameWarnings) {
    ++g_nameWarnings;
    LogPrintf(MSG_LEVEL_ERROR, "Script: Display element name \"%.200s\" is too long (max. 20 chars)", text);
  }
  if (length > 20 || (byId && length == 0)) return -1;
  for (int i = 0; i < kLines; ++i) {
    const XutCommand& l = display_page.line[i];
    if (!IsElement(l)) continue;
    const char* candidate = byId ? l.cmd.def.displ.id : l.cmd.na;
    // Comparing 21 characters takes in the terminator, so "Key" does not find "Key1". Elements
    // with an empty name or id are skipped, and the lowest matching line wins.
    if (std::strncmp(candidate, text, 21) == 0 && candidate[0]) return i;
  }
  return -1;
}

void PushField(ScriptContext* ctx, const PropertyRow& p, const uint8_t* field) {
  static const uint8_t kZeros[MAX_FORMAT_STRING_LEN + 1] = {};
  // A missing element must still push one value; reading it as zero bytes gives 0 or an empty text
  // in the property's own type.
  if (!field) field = kZeros;
  if (IsColorField(p.field)) return Script_PushTyped(ctx, STC_COLOR, ScriptDisp_ColorToScript(GetLE32(field)));
  if (p.field == Field::Zoom) return Script_PushInt(ctx, field == kZeros ? 0 : ZoomCode(field));
  ScriptValueSlot* e = Script_PushEmpty(ctx);
  if (!e) return void(Script_Error(ctx, IE_NESTING));
  const int err = Script_LoadValueFromMemory(p.type, p.width, field, &e->v, SOWN_STACK);
  if (err) Script_Error(ctx, err);
}

// New bytes of the field from the value; false when the value cannot be stored.
bool FieldBytes(const PropertyRow& p, const ScriptValue& value, const uint8_t* old, uint8_t* bytes) {
  // Starting from the old bytes keeps those equal that the conversion does not touch, so the
  // caller's comparison reacts only to real changes.
  std::memcpy(bytes, old, size_t(StoredBytes(p)));
  const uint32_t t = value.type & ST_ATTR_CLEAR;
  if (IsColorField(p.field)) {
    const bool numeric = Script_IsIntegerType(t) || t == STC_FLOAT || t == STC_DOUBLE;
    if (!numeric) return false;
    PutLE32(bytes, ScriptDisp_ColorFromScript(uint32_t(Script_ValueToInt(&value))));
    return true;
  }
  if (p.field == Field::Zoom) {
    if (t == STC_STRING) return false;
    const int32_t v = Script_ValueToInt(&value);
    // The value packs both axes: 0x21 stores 0x10 for horizontal and 0x20 for vertical, and
    // ZoomCode makes 0x21 of them again. The low nibbles of both stored bytes are cleared.
    bytes[0] = uint8_t((v & 0x0F) << 4);
    bytes[1] = uint8_t(v & 0xF0);
    return true;
  }
  if (p.field == Field::Number) return false;
  return Script_StoreValueAs(&value, p.type, p.width, bytes) == 0;
}

void MarkLineChanged(int line) {
  DISP_MarkLineDirty(line);
  // A line shown in one of the four text panels needs the panel's own redraw flag as well; an
  // index outside 0 to 3 means there is none to set.
  const int panel = DISP_RunState(&display_page.line[line])->panel_index;
  if (panel >= 0 && panel <= 3) DISP_TextPanels[panel].full_redraw = 1;
}

void ElementAccess(ScriptContext* ctx, bool byId, bool write, const char* code) {
  ScriptValueSlot* selector = Script_StackTop(ctx, 0);
  // Both operands are tested before one is popped. In an assignment the selector lies on top and
  // the value below it.
  if (!selector || (write && !Script_StackTop(ctx, 1)))
    return void(Script_Error(ctx, write ? IE_RPN_STACK_UNDERFLOW : IE_STACK_UNDERFLOW));
  const int line = FindElement(byId, selector);
  // Popped only after the search, which reads the selector's text in its slot.
  Script_Pop(ctx);
  uint8_t* field = nullptr;
  const int valid = ScriptDisp_ElementField(&display_page, line, code, nullptr, &field, nullptr);
  const PropertyRow* p = FindProperty(code);
  if (!write) {
    if (!p) return Script_PushTyped(ctx, 0, 0);
    return PushField(ctx, *p, valid ? field : nullptr);
  }
  if (valid && p) {
    uint8_t bytes[MAX_FORMAT_STRING_LEN + 1];
    const size_t stored = size_t(StoredBytes(*p));
    // Assigning what is already stored causes no redraw, so a script may repeat the assignment in
    // each cycle without making the line dirty.
    if (FieldBytes(*p, Script_StackTop(ctx, 0)->v, field, bytes) && std::memcmp(bytes, field, stored) != 0) {
      std::memcpy(field, bytes, stored);
      MarkLineChanged(line);
    }
  }
  Script_Pop(ctx);
}

// ---- pages and display variables ---------------------------------------------------------

void PageProperty(ScriptContext* ctx, bool write, const char* component) {
  const int32_t page = Script_PopIntValue(ctx);
  if (write) {
    Script_Pop(ctx);
    return void(Script_Error(ctx, IE_READ_ONLY));
  }
  ScriptValueSlot* e = Script_PushEmpty(ctx);
  if (!e) return void(Script_Error(ctx, IE_NESTING));
  const int err = DISP_GetPageName(page, component, &e->v);
  if (err) Script_Error(ctx, err);
}

void VariableAccess(ScriptContext* ctx, bool write, const char* component, const char* name) {
  if (write) {
    ScriptValueSlot* value = Script_StackTop(ctx, 0);
    if (!value) return void(Script_Error(ctx, IE_RPN_STACK_UNDERFLOW));
    DISP_SetVariableByName(name, component, &value->v);
    return Script_Pop(ctx);
  }
  ScriptValueSlot* e = Script_PushEmpty(ctx);
  if (!e) return void(Script_Error(ctx, IE_NESTING));
  DISP_VariableComponent(name, component, &e->v);
}

// ---- the page diagram ------------------------------------------------------------------------

int32_t PopSubscript(ScriptContext* ctx, bool* ok) {
  *ok = Script_StackTop(ctx, 0) != nullptr;
  if (!*ok) {
    Script_Error(ctx, IE_RPN_STACK_UNDERFLOW);
    return 0;
  }
  return Script_PopIntValue(ctx);
}

void PushFloat(ScriptContext* ctx, float f) { Script_PushFloat(ctx, Script_FloatToBits(f)); }

float PopFloat(ScriptContext* ctx) {
  float f = 0.0f;
  Script_PopFloat(ctx, &f);
  return f;
}

// A float member of the diagram: read, or an assignment that runs changed() when the value differs.
template <typename Changed>
void FloatMember(ScriptContext* ctx, bool write, float* target, Changed changed) {
  // A null target stands for a subscript out of range: reading gives 0, and an assignment pops its
  // value and ends.
  if (!write) return PushFloat(ctx, target ? *target : 0.0f);
  const float v = PopFloat(ctx);
  if (!target || *target == v) return;
  *target = v;
  // Runs after the store and only with a valid target, so the callers' lambdas may read *target
  // and use their channel or scale without a null test.
  changed();
}

void ChannelMember(ScriptContext* ctx, uint8_t sub, bool write, int32_t i) {
  DiagramElement& d = DISP_Diagram;
  DaqChannel* ch = i >= 0 && i < DIA_CHANNELS ? &DIA_Channels[i] : nullptr;
  if ((sub & 0x7F) != kMin && (sub & 0x7F) != kMax) return void(Script_Error(ctx, IE_ILLEGAL_SUBTOKEN));
  float* target = ch ? ((sub & 0x7F) == kMin ? &ch->minimum : &ch->maximum) : nullptr;
  FloatMember(ctx, write, target, [&] {
    ch->flags |= 1;
    d.redraw_all = 1;
  });
}

void ScaleMember(ScriptContext* ctx, uint8_t sub, bool write, int32_t i) {
  DiagramElement& d = DISP_Diagram;
  DiagramScale* s = i >= 1 && i <= 5 ? &d.scales[i] : nullptr;
  if ((sub & 0x7F) != kMin && (sub & 0x7F) != kMax) return void(Script_Error(ctx, IE_ILLEGAL_SUBTOKEN));
  const bool isMin = (sub & 0x7F) == kMin;
  float* target = s ? (isMin ? &s->def_min : &s->def_max) : nullptr;
  FloatMember(ctx, write, target, [&] {
    s->locked |= 1;
    // While the view is unmodified the shown limit follows the definition: assigning a maximum of
    // 80 sets both def_max and view_max to 80. A modified view keeps its own limits.
    if (!d.view_modified) (isMin ? s->view_min : s->view_max) = *target;
    d.redraw_all = 1;
  });
}

// The arguments of poly[i].width, color and text (and of a polygon out of range).
void DropCountedArguments(ScriptContext* ctx) {
  int32_t n = 0;
  if (!Script_PopInt(ctx, &n)) return;
  Script_PopN(ctx, n);
}

void PolyMember(ScriptContext* ctx, uint8_t sub, int32_t i) {
  switch (sub & 0x7F) {
    case kPolyDraw:
      if (i >= 0 && i < DIA_POLYLINES) ScriptDisp_DrawPolygon(ctx, i);
      else DropCountedArguments(ctx);
      return;
    case kPolyWidth: case kPolyColor: case kPolyText: Script_Pop(ctx); return;
    default: Script_Error(ctx, IE_ILLEGAL_SUBTOKEN); return;
  }
}

const DiagramRect& PlotRect() { return DISP_Diagram.scales[DIA_SC_PLOT].rect; }

void UnixTime(ScriptContext* ctx, bool write) {
  DiagramElement& d = DISP_Diagram;
  if (!write) {
    int64_t stamp = 0;
    TIM_TicksToTimestamp(int64_t(d.view_time), &stamp);
    // Timestamps count microseconds: 1500000 reads as 1.5 seconds, and the assignment below
    // multiplies by the inverse factor.
    const double seconds = double(stamp) * 1e-6;
    return Script_PushDouble(ctx, &seconds);
  }
  double seconds = 0.0;
  Script_PopDouble(ctx, &seconds);
  int64_t ticks = 0;
  TIM_TimestampToTicks(DoubleToInt64(seconds * 1e6), &ticks);
  // Compared before view_time is overwritten. Setting view and stop time alike, ending the run and
  // clearing the offset then holds the diagram at the given time.
  if (uint64_t(ticks) != d.view_time) d.redraw_all = 1;
  d.view_time = d.stop_time = uint64_t(ticks);
  d.running = 0;
  d.h_offset = 0.0f;
}

void ReadOnlyNumber(ScriptContext* ctx, bool write, bool isFloat, double v) {
  if (write) return Script_Pop(ctx);
  if (isFloat) return PushFloat(ctx, float(v));
  Script_PushInt(ctx, int32_t(v));
}
}  // namespace

// ---- interface -------------------------------------------------------------------------------

void ScriptDisp_ResetNameWarnings() { g_nameWarnings = 0; }

uint32_t ScriptDisp_ColorToScript(uint32_t code) {
  return code == DCOL_TRANSPARENT ? DCOL_TRANSPARENT : DISP_ColorCodeToRGB565(code);
}

uint32_t ScriptDisp_ColorFromScript(uint32_t rgb565) {
  return rgb565 == DCOL_TRANSPARENT ? DCOL_TRANSPARENT : DISP_RGB565ToColorCode(int32_t(rgb565));
}

int ScriptDisp_ElementField(DisplayPage* page, int line, const char* code, int32_t* width, uint8_t** field,
                            uint32_t* type) {
  const PropertyRow* p = FindProperty(code);
  if (field) *field = nullptr;
  if (!p || !page) return 0;
  if (width) *width = p->width;
  if (type) *type = p->type;
  const bool inRange = line >= 0 && line < kLines;
  const int described = inRange ? line : 0;
  if (!IsElement(page->line[described])) return 0;
  if (field) *field = FieldAddress(page, described, p->field);
  return inRange ? 1 : 0;
}

int ScriptDisp_VarByText(ScriptContext* ctx, uint8_t sub, const char* text) {
  if (sub != kSubVarByTextRead) {
    Script_Pop(ctx);
    return Script_Error(ctx, IE_READ_ONLY);
  }
  // The evaluator reports through the shared ErrorCode. Saving and clearing it separates an error
  // of this text from one that was already set, which is put back afterwards.
  const uint8_t outerError = Intp->ErrorCode;
  Intp->ErrorCode = 0;
  EvalCursor cursor;
  Eval_InitCursor(&cursor, text);
  int32_t type = 0, value = 0;
  const int got = Eval_SumAtCursor(&cursor, &type, &value);
  Eval_DoneCursor(&cursor);
  const uint8_t error = Intp->ErrorCode;
  Intp->ErrorCode = outerError;
  const int32_t code = VT_Code(type);
  if (error || !got || code == VT_ERROR) return Script_Error(ctx, error ? int(error) : int(IE_SYNTAX));
  switch (code) {
    // A float comes back as its bit pattern in the integer, which Script_PushFloat takes as it is.
    case VT_FLOAT: Script_PushFloat(ctx, uint32_t(value)); break;
    case VT_DOUBLE: case VT_INT64: {
      // These types do not fit the 32-bit value, so the number is taken from the interpreter's
      // sum; a 64-bit integer reaches the script as a double.
      const double d = Intp->SumRes.Value;
      Script_PushDouble(ctx, &d);
      break;
    }
    case VT_STRING: Script_PushString(ctx, Eval_SumText(), uint32_t(type) & ST_ENC_MASK); break;
    default: Script_PushInt(ctx, value); break;
  }
  return 0;
}

int ScriptDisp_FitPolygonStore(FloatArray3* store, int32_t polygons, int32_t points, int32_t components) {
  if (!store) return 0;
  const int32_t oldP = store->Size[0], oldN = store->Size[1], oldC = store->Size[2];
  if (polygons <= oldP && points <= oldN && components <= oldC) return 1;
  int32_t p = polygons > oldP ? polygons : oldP;
  int32_t n = points > oldN ? points : oldN;
  int32_t c = components > oldC ? components : oldC;
  if (p < 1) p = 1;
  if (n < 1) n = 1;
  if (c < 1) c = 1;
  // Over the limit, one dimension gives way. With 4000 cells, a store of 10 x 100 x 2 asked for
  // 300 points becomes 6 x 300 x 2 (4000 / 600); asked for 25 polygons it becomes 25 x 80 x 2.
  // When points and polygons both grow, the polygons are cut, so a caller must check the sizes
  // after a successful call.
  if (int64_t(p) * n * c > ARRAY_MAX_ELEMENTS) {
    if (c > 4) c = 4;
    if (n > oldN) p = ARRAY_MAX_ELEMENTS / (n * c);
    else n = ARRAY_MAX_ELEMENTS / (p * c);
    // 2500 points of two components need 5000 cells: p comes out as 0 and the store stays as it
    // was.
    if (p < 1 || n < 1) return 0;
  }
  // The points of the other polygons stay where they fit.
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static float saved[ARRAY_MAX_ELEMENTS];
  // New dimensions move the cells, so the old contents are set aside whole and put back by their
  // coordinates.
  std::memcpy(saved, store->Data, sizeof saved);
  if (!Array_Dimension(store, p, n, c)) return 0;
  const int64_t oldCells = int64_t(oldP) * oldN * oldC;
  for (int32_t i = 0; i < oldP && i < p; ++i)
    for (int32_t j = 0; j < oldN && j < n; ++j)
      for (int32_t k = 0; k < oldC && k < c; ++k) {
        // Flat position in the old shape, with the component running fastest: in a 2 x 3 x 2
        // store, component 0 of point 1 in polygon 1 is at 0 + 2 * (1 + 1 * 3) = 8.
        const int64_t from = int64_t(k) + int64_t(oldC) * (int64_t(j) + int64_t(i) * oldN);
        if (from < oldCells && from < ARRAY_MAX_ELEMENTS)
          if (float* to = Array_ElementPtr(store, i, j, k)) *to = saved[from];
      }
  return 1;
}

namespace {
// The array an argument of poly[i].draw designates (two dimensions of int,
// float, byte or double in script memory), null otherwise.
ScriptArrayHeader* PointArray(ScriptContext* ctx, const ScriptValue& v) {
  if (!(v.type & ST_ARRAY_MASK) || Script_MemoryKindOf(ctx, v.value) <= 0) return nullptr;
  ScriptArrayHeader* h = Script_Ptr<ScriptArrayHeader>(v.value);
  if (!h || h->size[0] <= 0 || h->size[1] <= 0 || h->size[2] > 0) return nullptr;
  switch (h->type & ST_BASE_MASK) {
    case STC_INT: case STC_FLOAT: case STC_BYTE: case STC_DOUBLE: return h;
    default: return nullptr;
  }
}

bool IsPlainInt(const ScriptValue& v) {
  const uint32_t t = v.type & ST_ATTR_CLEAR;
  return !(v.type & (ST_PTR | ST_REF | ST_ARRAY_MASK)) && t != STC_COLOR && Script_IsIntegerType(t);
}

// Copies count points of the array into the polygon from point first on; true when a coordinate changed.
bool CopyPoints(FloatArray3* store, int32_t polygon, int32_t first, ScriptArrayHeader* h, int32_t count) {
  bool changed = false;
  for (int32_t m = 0; m < count; ++m)
    for (int32_t k = 0; k < 2; ++k) {
      float* cell = Array_ElementPtr(store, polygon, first + m, k);
      if (!cell) continue;
      const float v = float(Script_ArrayElementAsDouble(h, m, k, 0));
      // Compared bit by bit: a NaN with the same bits as the stored one counts as unchanged,
      // whereas != would report a change on each call.
      if (std::memcmp(cell, &v, sizeof v) != 0) changed = true;
      *cell = v;
    }
  return changed;
}
}  // namespace

int ScriptDisp_DrawPolygon(ScriptContext* ctx, int32_t index) {
  FloatArray3* store = Array_InterpArray();
  if (!store || index < 0 || index >= DIA_POLYLINES) return 0;
  ScriptDisp_FitPolygonStore(store, index + 1, 0, 0);
  if (!Script_StackTop(ctx, 0)) return Script_Error(ctx, IE_STACK_UNDERFLOW), 0;
  int32_t count = Script_PopIntValue(ctx);
  if (count < 0) count = 0;
  // The count itself comes from the stack; limiting it to the depth keeps the walk and the final
  // pop within the stack.
  if (uint32_t(count) > ctx->depth) count = int32_t(ctx->depth);
  DiagramElement& d = DISP_Diagram;
  DiagramPolyline& poly = d.polylines[index];
  const DiagramPolyline before = poly;
  int32_t points = 0;
  bool copied = false, moved = false;
  // Offset 0 is the top of the stack, so the arguments are visited from there downward. If a
  // label, colour or flags value occurs twice, the one visited last stays.
  for (int32_t a = 0; a < count; ++a) {
    const ScriptValue v = *Script_FollowPointer(ctx, Script_StackTop(ctx, a)->v);
    const uint32_t t = v.type & ST_ATTR_CLEAR;
    if (ScriptArrayHeader* h = PointArray(ctx, v)) {
      int32_t n = h->len[0];
      if (a + 1 < count) {
        const ScriptValue next = *Script_FollowPointer(ctx, Script_StackTop(ctx, a + 1)->v);
        // Consumed together with the array, so it does not also become the flags. For an array of
        // 100 rows, 25 copies 25 points and 150 is cut to 100; without this integer len[0]
        // applies.
        if (IsPlainInt(next)) n = Script_ValueToInt(&next), ++a;
      }
      if (n > h->size[0]) n = h->size[0];
      if (n <= 0) continue;
      ScriptDisp_FitPolygonStore(store, index + 1, points + n, 2);
      // Making room for points may have cost polygon rows, this one included.
      if (index >= store->Size[0] || store->Size[2] < 2) continue;
      if (n > store->Size[1] - points) n = store->Size[1] - points;
      if (n <= 0) continue;
      // Several arrays join into one polygon: each continues at the point where the one before
      // ended. The operator |= has no short circuit, so the copy also runs when moved is already
      // true.
      moved |= CopyPoints(store, index, points, h, n);
      points += n;
      copied = true;
    } else if (Script_IsPlainString(v)) {
      const char* text = Script_TextOf(&v);
      StrCopyBounded(poly.label, text ? text : "", sizeof poly.label);
    } else if (t == STC_COLOR && !(v.type & (ST_PTR | ST_REF))) {
      poly.colour = ScriptDisp_ColorFromScript(v.value);
    } else if (IsPlainInt(v)) {
      poly.flags = uint8_t(Script_ValueToInt(&v));
    }
  }
  Script_PopN(ctx, count);
  // Without an array the stored points stay in use, so label, colour or flags can be changed
  // alone. Arrays of 3 and 4 points give a last_index of 6.
  if (copied) {
    poly.array_number = index;
    poly.first_index = 0;
    poly.last_index = points - 1;
    d.polylines_enabled = 1;
  }
  const bool changed = moved || std::memcmp(&before, &poly, sizeof poly) != 0;
  if (changed) d.polyline_redraw = 1;
  return changed ? 1 : 0;
}

void ScriptDisp_DiagramRun(ScriptContext* ctx, const uint8_t* instruction) {
  DiagramElement& d = DISP_Diagram;
  // The bytes are 0xD9, length, 20, member and, for channels, scales and polygons, a second token.
  // The length counts itself, so the member needs 3 and the second token 4; in a shorter record
  // they read as 0, which ends as an illegal sub-token.
  const int length = instruction[1];
  const uint8_t member = length >= 3 ? instruction[3] : 0;
  const uint8_t code = member & 0x7F;
  if (code == kDiaCh || code == kDiaScale || code == kDiaPoly) {
    const uint8_t sub = length >= 4 ? instruction[4] : 0;
    bool ok = false;
    const int32_t i = PopSubscript(ctx, &ok);
    if (!ok) return;
    const bool write = (sub & 0x80) != 0;
    if (code == kDiaCh) return ChannelMember(ctx, sub, write, i);
    if (code == kDiaScale) return ScaleMember(ctx, sub, write, i);
    return PolyMember(ctx, sub, i);
  }
  const bool write = (member & 0x80) != 0;
  const DiagramRect& plot = PlotRect();
  switch (code) {
    case kDiaClear:
      Script_Pop(ctx);
      DIA_ClearPlot(&d);
      return;
    case kDiaRun:
      if (write) DIA_SetRunning(&d, Script_PopIntValue(ctx) != 0 ? 1 : 0);
      else Script_PushInt(ctx, d.running);
      return;
    case kDiaReady:
      if (write) d.ready = Script_PopIntValue(ctx) != 0 ? 1 : 0;
      else Script_PushInt(ctx, d.ready);
      return;
    case kDiaUnixTime: return UnixTime(ctx, write);
    case kDiaTimespan:
      // Time per pixel times plot width: 0.01 per pixel over 400 pixels gives 4.
      return ReadOnlyNumber(ctx, write, true, double(DIA_GetTimePerPixel(&d)) * double(plot.x2 - plot.x1));
    case kDiaWidth: return ReadOnlyNumber(ctx, write, false, plot.x2 - plot.x1);
    case kDiaHeight: return ReadOnlyNumber(ctx, write, false, plot.y2 - plot.y1);
    case kDiaZoomFactor: {
      if (!write) return PushFloat(ctx, d.h_zoom);
      float v = PopFloat(ctx);
      // The negated comparison also turns a NaN into 0.01; with the next line the factor ends up
      // between 0.01 and 100.
      if (!(v >= 0.01f)) v = 0.01f;
      if (v > 100.0f) v = 100.0f;
      if (v != d.h_zoom) d.redraw_all = 1;
      d.h_zoom = v;
      return;
    }
    case kDiaZoomOffset:
      return FloatMember(ctx, write, &d.h_offset, [&] { d.redraw_all = 1; });
    default: Script_Error(ctx, IE_ILLEGAL_SUBTOKEN); return;
  }
}

void ScriptDisp_ObjectRun(ScriptContext* ctx) {
  // The counter stands on the length byte, one after the opcode.
  const uint8_t* instruction = Script_PcPtr(ctx) - 1;
  const int length = instruction[1];
  if (length < 2) return void(Script_Error(ctx, IE_ILLEGAL_SUBTOKEN));
  // Advanced before the operation, so the counter is at the next instruction even when the
  // operation ends in an error. A length of 5 passes the length byte and four more.
  ctx->pc += TAddr(length);
  const uint8_t sub = instruction[2];
  const bool write = (sub & 0x80) != 0;
  char text[64];
  int n = 0;
  // The copy ends at the record's end, at a zero byte or when only the terminator still fits. The
  // diagram sub-code reads its bytes from the instruction instead of this text.
  for (const uint8_t* p = instruction + 3; p < instruction + 1 + length && *p && n < int(sizeof text) - 1; ++p)
    text[n++] = char(*p);
  text[n] = 0;
  switch (sub & 0x7F) {
    case kSubPage: return PageProperty(ctx, write, text);
    case kSubElem: return ElementAccess(ctx, false, write, text);
    case kSubElemById: return ElementAccess(ctx, true, write, text);
    case kSubDia: return ScriptDisp_DiagramRun(ctx, instruction);
    case kSubVarValue: return VariableAccess(ctx, write, "", text);
    case kSubVarComponent: {
      // "flSpeed" splits into component "fl" and name "Speed"; with fewer than two characters the
      // name is empty.
      const char component[3] = {text[0], n > 0 ? text[1] : char(0), 0};
      return VariableAccess(ctx, write, component, n >= 2 ? text + 2 : "");
    }
    case kSubVarByTextRead: case kSubVarByTextWrite: ScriptDisp_VarByText(ctx, sub, text); return;
    default: Script_Error(ctx, IE_ILLEGAL_SUBTOKEN); return;
  }
}
