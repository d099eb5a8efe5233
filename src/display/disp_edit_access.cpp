// The interpreters' access to display lines ("disp.li[n].xx"), page names and
// display variables.
#include <algorithm>
#include <cstring>

#include "display/disp_edit.h"
#include "display/disp_line.h"
#include "display/disp_page.h"
#include "display/disp_state.h"
#include "display/disp_text_panel.h"
#include "model/appl_data.h"
#include "base/common_numbers.h"
#include "base/common_text.h"
#include "model/appl_calls.h"
#include "model/display_var_state.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "model/script_access.h"
#include "model/terminal_script_types.h"

namespace {

// A reference, so that moving it moves the interpreter's own scan position.
const char*& Cur() { return Intp->ScanPtr; }

// The 0 returned is no sign of failure by itself; callers learn of it from the error code and the
// VT_ERROR result.
int32_t Fail(uint8_t code) {
  Interp_SetError(code);
  Intp->ArgRes = {VT_ERROR, 0.0};
  return 0;
}

int32_t IntResult(int32_t v) {
  Intp->ArgRes = {VT_INT, double(v)};
  return v;
}

// The text is handed over in StringBuf and the return value stays 0. The copy is limited by length
// plus terminator or by the buffer, whichever is smaller.
int32_t TextResult(const char* text, int length) {
  StrCopyBounded(Intp->StringBuf, text, std::min<int>(length + 1, sizeof Intp->StringBuf));
  Intp->ArgRes = {VT_STRING, 0.0};
  return 0;
}

// The line after "." : "li[" index "]" or a line name; -1 after an error.
int ParseLine(uint8_t flags) {
  // Both forms leave the scan position behind the line, so the caller goes on with the "." of the
  // component: ".li[3].fc" stops in front of ".fc".
  if (!Scan_AcceptChar('.')) return Fail(IE_MISSING_COMPONENT), -1;
  if (std::strncmp(Cur(), "li[", 3) == 0) {
    Cur() += 3;
    const int32_t index = CalcSum(uint8_t(flags | EF_INT_ONLY));
    if (!Scan_AcceptChar(']')) return Fail(IE_MISSING_RBRACKET), -1;
    if (index < 0 || index >= MAX_COMMANDS_PER_PAGE) return Fail(IE_ILLEGAL_INDEX), -1;
    return index;
  }
  constexpr int kNameLength = 20;
  char name[kNameLength + 1];
  Scan_ParseStringOrName(name, kNameLength);
  if (!name[0]) return Fail(IE_MISSING_COMPONENT), -1;
  // The comparison covers the whole name field, so a name filling it without a terminator still
  // matches. With duplicate names the first line wins.
  for (int i = 0; i < MAX_COMMANDS_PER_PAGE; ++i)
    if (std::strncmp(display_page.line[i].cmd.na, name, sizeof display_page.line[i].cmd.na) == 0) return i;
  return Fail(IE_ILLEGAL_INDEX), -1;
}

// A string or a word for a text field of the given size.
bool ReadText(char* field, int size) {
  char text[MAX_FORMAT_STRING_LEN + 1];
  // A failed parse leaves the field as it was.
  if (!Scan_ParseStringOrName(text, size - 1)) return false;
  StrCopyBounded(field, text, size);
  return true;
}

struct LineWrite {
  EEP_DisplDef& d;
  uint8_t flags;
  // Collected while the value is read and checked once behind the switch, so the cases need no
  // error exits of their own.
  bool failed = false;

  int32_t Integer() {
    const int32_t v = CalcSum(uint8_t(flags | EF_INT_ONLY));
    if (VT_Code(Intp->SumRes.Type) == VT_ERROR) failed = true;
    return v;
  }
  template <class T>
  bool Set(T& field, T value) {
    // Callers cast to the field's type first, so the comparison sees what will really be stored:
    // 256 for an 8-bit field counts as 0.
    const bool changed = field != value;
    field = value;
    return changed;
  }
};

}  // namespace

// Handles one component of one display line: the line, two letters, and with EF_ASSIGN an
// assignment and a new value. Errors end in Fail; a written value is returned as the result as
// well.
int32_t DISP_ScriptLineAccess(uint8_t flags) {
  // The index and the new value are expressions of their own and must not inherit the assignment
  // flag.
  const uint8_t inner = uint8_t(flags & ~(EF_ASSIGN | EF_COMPONENT_READ));
  const int line = ParseLine(inner);
  if (line < 0) return 0;
  if (!Scan_AcceptChar('.')) return Fail(IE_MISSING_COMPONENT);
  const char c1 = Cur()[0], c2 = Cur()[1];
  if (!(c1 >= 'a' && c1 <= 'z') || !((c2 >= 'a' && c2 <= 'z') || (c2 >= '0' && c2 <= '9')))
    return Fail(IE_MISSING_COMPONENT);
  Cur() += 2;
  const bool assign = flags & EF_ASSIGN;
  if (assign && !Scan_AcceptAssign()) return Fail(IE_SYNTAX);
  XutCommand& l = display_page.line[line];
  if (l.cmd.kind != CMD_DISPLAY_LINE) return Fail(IE_ILLEGAL_INDEX);
  EEP_DisplDef& d = l.cmd.def.displ;
  // Both characters make one number for the switch: "fs" gives 0x66 * 256 + 0x73 = 0x6673.
  const uint16_t component = uint16_t(uint8_t(c1) * 256 + uint8_t(c2));
  if (!assign) {
    switch (component) {
      case VarComponent("ar"): return IntResult(d.ar);
      case VarComponent("b2"): return IntResult(int32_t(d.b2));
      case VarComponent("ba"): return IntResult(d.ba);
      case VarComponent("bc"): return IntResult(int32_t(d.bc));
      case VarComponent("dm"): return IntResult(d.dm);
      case VarComponent("fc"): return IntResult(int32_t(d.fc));
      case VarComponent("fl"): return IntResult(d.fl);
      case VarComponent("fn"): return IntResult(d.fn);
      case VarComponent("fs"): return TextResult(d.fs, 128);
      case VarComponent("hp"): return IntResult(d.hp);
      case VarComponent("na"): return TextResult(l.cmd.na, 128);
      case VarComponent("nr"): return IntResult(line);
      // The button state belongs to the running page and is kept outside the line definition.
      case VarComponent("sf"): return IntResult(DISP_RunState(&l)->button_state);
      case VarComponent("vn"): return TextResult(d.vn, 128);
      case VarComponent("wp"): return IntResult(d.wp);
      // Positions are read as unsigned, so a stored -1 comes back as 65535; the sizes hp and wp
      // keep their sign.
      case VarComponent("xp"): return IntResult(uint16_t(d.xp));
      case VarComponent("yp"): return IntResult(uint16_t(d.yp));
      // Both zooms are stored in steps of 16 and packed into one byte: zx 32 and zy 16 give 2 + 16
      // = 18. Writing 18 splits it the same way again.
      case VarComponent("zo"): return IntResult((d.zx / 16 & 0x0F) | (d.zy / 16 & 0x0F) << 4);
      default: return Fail(IE_SYNTAX);
    }
  }
  LineWrite w{d, inner};
  bool changed = false, redraw = true;
  int32_t value = 0;
  switch (component) {
    // The field takes the low 8 bits, while value keeps the full number for the result.
    case VarComponent("ar"): changed = w.Set(d.ar, uint8_t(value = w.Integer())); break;
    case VarComponent("ba"): changed = w.Set(d.ba, uint8_t(value = w.Integer())); break;
    case VarComponent("dm"): changed = w.Set(d.dm, uint8_t(value = w.Integer())); break;
    case VarComponent("fl"): changed = w.Set(d.fl, uint8_t(value = w.Integer())); break;
    case VarComponent("fn"): changed = w.Set(d.fn, uint8_t(value = w.Integer())); break;
    case VarComponent("sf"):
      changed = w.Set(DISP_RunState(&l)->button_state, uint8_t(value = w.Integer()));
      break;
    case VarComponent("hp"): changed = w.Set(d.hp, int16_t(value = w.Integer())); break;
    case VarComponent("wp"): changed = w.Set(d.wp, int16_t(value = w.Integer())); break;
    case VarComponent("xp"): changed = w.Set(d.xp, int16_t(value = w.Integer())); break;
    case VarComponent("yp"): changed = w.Set(d.yp, int16_t(value = w.Integer())); break;
    case VarComponent("b2"):
    case VarComponent("bc"):
    case VarComponent("fc"): {
      // One case serves the three colours, which differ just in the field they write.
      uint32_t& field = component == VarComponent("b2") ? d.b2 : component == VarComponent("bc") ? d.bc : d.fc;
      const uint32_t colour = CalcColour(inner);
      // An error type alone is not enough; an error code must be set as well.
      w.failed = VT_Code(Intp->ArgRes.Type) == VT_ERROR && Intp->ErrorCode;
      value = int32_t(colour);
      changed = w.Set(field, colour);
      break;
    }
    case VarComponent("zo"): {
      value = w.Integer();
      const bool x = w.Set(d.zx, uint8_t((value & 0x0F) * 16));
      // The Set call stands in front of ||, since the other way round a changed zx would skip
      // writing zy.
      changed = w.Set(d.zy, uint8_t(value & 0xF0)) || x;
      break;
    }
    case VarComponent("fs"):
      w.failed = !ReadText(d.fs, sizeof d.fs);
      // Analysed right after the text is replaced, because the line's run state was worked out
      // from the former format.
      DISP_AnalyseValueField(&l);
      changed = true;
      break;
    case VarComponent("na"):
      w.failed = !ReadText(l.cmd.na, sizeof l.cmd.na);
      // A new name or variable text does not make the line dirty by itself.
      redraw = false;
      break;
    case VarComponent("vn"):
      w.failed = !ReadText(d.vn, sizeof d.vn);
      redraw = false;
      break;
    // The number is evaluated and returned, but no field is written, as a line's number is its
    // place on the page.
    case VarComponent("nr"): value = w.Integer(); break;
    default: return Fail(IE_SYNTAX);
  }
  if (w.failed) return Fail(IE_SYNTAX);
  if (changed && redraw) {
    DISP_MarkLineDirty(line);
    // A line on one of the four text panels needs its whole panel redrawn; an index outside 0..3
    // means no panel.
    const int panel = DISP_RunState(&l)->panel_index;
    if (panel >= 0 && panel <= 3) DISP_TextPanels[panel].full_redraw = 1;
  }
  return IntResult(value);
}

// ---- pages and display variables for scripts ----

namespace {

int FindVar(const char* name) {
  const int v = name ? APPL_FindVariable(name) : -1;
  // A missing name, an unknown one and an index beyond the table all end as -1.
  return v >= 0 && v < MAX_NR_OF_VARIABLES ? v : -1;
}

uint16_t ComponentCode(const char* component) {
  // Code 0 stands for no component, also when fewer than two letters are given.
  return component && component[0] && component[1] ? VarComponent(component) : 0;
}

}  // namespace

int DISP_GetPageName(int page, const char* component, ScriptValue* result) {
  if (page < 0 || page >= APPL_GetNrOfPages() || page >= MAX_DISPLAY_PAGES_WOS) return IE_ILLEGAL_INDEX;
  // Compares four characters, so longer words starting with "name" are accepted too.
  if (!component || std::strncmp(component, "name", 4) != 0) return IE_UNKNOWN_COMPONENT;
  char name[MAX_PAGE_NAME_LENGTH + 1];
  StrCopyBounded(name, eep_pages[page].hdr.pn, sizeof name);
  return result && SA_SetString(result, name, 0, SOWN_STACK) ? 0 : 41;
}

int DISP_SetVariableByName(const char* name, const char* component, const ScriptValue* value) {
  const int var = FindVar(name);
  if (var < 0) return 33;
  if (!value) return IE_TYPE_CONFLICT;
  const uint16_t code = ComponentCode(component);
  // The encoding bits are masked out first, so strings of different encodings take the same
  // branch.
  const uint32_t type = value->type & ~ST_ENC_MASK & ST_BASE_MASK;
  int ok = 0;
  if (type == STC_FLOAT) {
    // A float travels as its bit pattern in the integer value field, so it is converted back by
    // bits and not by value.
    const float f = Script_BitsToFloat(value->value);
    ok = APPL_AssignVarComponent(var, code, VT_FLOAT, nullptr, f, DoubleToInt32(f));
  } else if (type == STC_STRING) {
    const char* text = Script_TextOf(value);
    // A string value without text is assigned as an empty string.
    ok = APPL_AssignVarComponent(var, code, VT_STRING, text ? text : "", 0.0, 0);
  } else if (type == STC_DOUBLE) {
    // A double whose value field is 0 is refused and ends as a type conflict.
    ok = value->value ? APPL_AssignVarComponent(var, code, VT_DOUBLE, nullptr, SA_ValueToDouble(value), 0) : 0;
  } else if (Script_IsIntegerType(type)) {
    const int32_t n = SA_ValueToInt(value);
    ok = APPL_AssignVarComponent(var, code, VT_INT, nullptr, n, n);
  }
  // A type matching none of the branches leaves ok at 0 and is reported the same way as a refused
  // assignment.
  return ok ? 0 : IE_TYPE_CONFLICT;
}

int DISP_VariableComponent(const char* name, const char* component, ScriptValue* result) {
  const int var = FindVar(name);
  if (var < 0) return 33;
  if (!result) return IE_TYPE_CONFLICT;
  const EEP_VarDef& d = APPL_VarDefs()[var];
  VarVals& v = APPL_VarValues()[var];
  // Marks the variable as used by a script, except while the interpreter runs silently.
  if (!Interp_IsSilent()) v.flags |= VV_REFERENCED;
  switch (ComponentCode(component)) {
    // This and the next three lines answer with constants that do not depend on the variable.
    case VarComponent("bo"): case VarComponent("fb"): case VarComponent("nb"): SA_SetInt(result, 0); return 0;
    case VarComponent("ci"): case VarComponent("st"): SA_SetInt(result, -1); return 0;
    case VarComponent("sf"): SA_SetFloat(result, Script_FloatToBits(1.0f)); return 0;
    case VarComponent("so"): SA_SetFloat(result, Script_FloatToBits(0.0f)); return 0;
    case VarComponent("de"): SA_SetFloat(result, Script_FloatToBits(d.DefaultValue)); return 0;
    case VarComponent("mi"): SA_SetFloat(result, Script_FloatToBits(d.MinValue)); return 0;
    case VarComponent("ma"): SA_SetFloat(result, Script_FloatToBits(d.MaxValue)); return 0;
    case VarComponent("di"): SA_SetInt(result, d.ScaleDivisor); return 0;
    case VarComponent("fa"): SA_SetInt(result, d.ScaleFactor); return 0;
    case VarComponent("of"): SA_SetInt(result, d.ScaleOffset); return 0;
    case VarComponent("ic"): SA_SetInt(result, v.read_counter); return 0;
    case VarComponent("in"): SA_SetInt(result, v.raw_input); return 0;
    case VarComponent("ou"): SA_SetInt(result, v.raw_output); return 0;
    case VarComponent("ti"): SA_SetInt(result, v.countdown); return 0;
    case VarComponent("uo"): SA_SetInt(result, v.write_pending); return 0;
    case VarComponent("va"): SA_SetInt(result, v.valid); return 0;
    case VarComponent("iu"): SA_SetInt(result, v.input_updated & 1); return 0;
    case VarComponent("od"): SA_SetInt(result, v.write_done & 1); return 0;
    // Rounded to the nearest hundred for a positive countdown: 149 gives 1, 150 gives 2.
    case VarComponent("ut"): SA_SetInt(result, (v.countdown + 50) / 100); return 0;
    default: break;
  }
  // No component, or an unknown one, yields the variable's value in the form its data type asks
  // for.
  const int type = d.SDO_Data_Type;
  if (type >= 1 && type <= 7) SA_SetInt(result, v.scaled_int);
  else if (type == 8) SA_SetFloat(result, Script_FloatToBits(float(v.scaled_double)));
  else if (type == 9) return SA_SetString(result, APPL_GetVarText(var), 0x100000, SOWN_STACK) ? 0 : 41;
  else if (type == 17) SA_SetDouble(result, v.scaled_double);
  else return IE_TYPE_CONFLICT;
  return 0;
}
