/*
 * Evaluates an expression text with the shared display interpreter and renders its value as text,
 * and runs assignments built from two texts. Both paths work on the global state behind Intp, so
 * each first takes a SavedInterp, whose destructor puts that state back on any return. The result
 * path evaluates, tries again with the "script." prefix where that can help, turns the format into
 * flags and a width, and prints according to the type left in SumRes. Two small converters protect
 * texts with a leading quote on their way through the settings.
 */
#include "scripteditor/watch_eval.h"

#include <cstdio>
#include <cstring>

#include "model/appl_data.h"
#include "base/common_text.h"
#include "runtime/display_vars.h"
#include "runtime/interp/interp_arrays.h"
#include "runtime/interp_command.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_format.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_context.h"
#include "script/cli_script_types.h"
#include "script/cli_script_values.h"

namespace {

// The interpreter state an evaluation changes.
struct SavedInterp {
  // The initialisers take the snapshot where the object is declared, so it has to be declared
  // before Interp_SetContext or the first write to Intp; later it would save the changed state.
  uint8_t context = Interp_Context();
  // Evaluation leaves ScanPtr inside a local buffer or the caller's text. Without the restore it
  // would still point there after the function has returned.
  const char* scan = Intp->ScanPtr;
  char* out = Intp->OutPtr;
  uint8_t error = Intp->ErrorCode;
  int32_t errEvent = Intp->ErrEvent, errPage = Intp->ErrPage, errLine = Intp->ErrLine;
  EvalResult arg = Intp->ArgRes, prod = Intp->ProdRes, sum = Intp->SumRes;
  ~SavedInterp() {
    Interp_SetContext(context);
    Intp->ScanPtr = scan;
    Intp->OutPtr = out;
    Intp->ErrorCode = error;
    Intp->ErrEvent = errEvent;
    Intp->ErrPage = errPage;
    Intp->ErrLine = errLine;
    Intp->ArgRes = arg;
    Intp->ProdRes = prod;
    Intp->SumRes = sum;
  }
};

const char* TypeTag(int dataType) {
  switch (dataType) {
    case 1: return "[BOOL]";
    case 2: return "[INT8]";
    case 3: return "[INT16]";
    case 4: return "[INT32]";
    case 5: return "[UNS8]";
    case 6: return "[UNS16]";
    case 7: return "[UNS32]";
    case 8: return "[FLT32]";
    case 9: return "[STRING]";
    case 10: return "[OCTETS]";
    case 17: return "[FLT64]";
    default: return nullptr;
  }
}

// CalcSum of the whole text from a cleared error code.
int32_t Evaluate(const char* text) {
  Intp->ScanPtr = text;
  Intp->ErrorCode = 0;
  // The integer value is returned; the type, the real value and the error stay in Intp and must be
  // read before the next evaluation.
  return CalcSum(0);
}

// The text begins with the name of a global script variable or array (a
// letter or "_", then letters, digits and "_", and one type suffix).
bool StartsWithScriptVariable(const char* text) {
  char name[64];
  int n = 0;
  if (!Scan_IsNameStart(uint8_t(*text))) return false;
  while (n < 60 && (Scan_IsAlnum(uint8_t(*text)) || *text == '_')) name[n++] = *text++;
  // The loop stops at 60 characters, so the suffix lands at index 60 at the latest and the
  // terminator at 61, inside name[64].
  if (*text == '%' || *text == '!' || *text == '$') name[n++] = *text;
  name[n] = 0;
  const ScriptVariable* var = Script_FindVariable(Script_HostContext(), 0, name);
  return var && (var->kind == SVK_SCALAR || var->kind == SVK_ARRAY);
}

}  // namespace

void WatchEval_Result(const char* expression, const char* format, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  // The minimum of 48 keeps the later width limit positive: room is then 48 - 32 = 16. Smaller
  // buffers just get the empty text.
  if (!expression || !expression[0] || expression[0] == ' ' || size < 48) return;
  SavedInterp saved;
  Interp_SetContext(IC_SILENT);
  const int var = APPL_VarIndexOfReference(expression);
  // 0 stands for an expression that is no display variable; it gives neither a type tag nor the
  // unsigned default below.
  const int dataType = var >= 0 && var < MAX_NR_OF_VARIABLES ? APPL_VarDefs()[var].SDO_Data_Type : 0;

  Intp->ErrEvent = Intp->ErrPage = Intp->ErrLine = -1;
  int32_t value = Evaluate(expression);
  // The error code outranks the type, because SumRes may hold something unrelated after a failure.
  int32_t type = Intp->ErrorCode ? VT_ERROR : VT_Code(Intp->SumRes.Type);
  if (type == VT_ERROR && StartsWithScriptVariable(expression)) {
    // a name the display interpreter does not know: the script's global, as "script." reads it
    char prefixed[WATCH_RESULT_SIZE + 16];
    std::snprintf(prefixed, sizeof prefixed, "script.%s", expression);
    value = Evaluate(prefixed);
    type = Intp->ErrorCode ? VT_ERROR : VT_Code(Intp->SumRes.Type);
  }
  // Read after the possible second evaluation, so that it belongs to the same run as value and
  // type.
  const double real = Intp->SumRes.Value;

  // Format: first character, then the width; the width is kept to the room of the result.
  const char kind = format ? format[0] : 0;
  // -1 means that no width was given. "H4" gives kind 'H' and width 4, "d0" is raised to width 1,
  // and the digits stop counting once the width reaches 1000, so a long number cannot overflow.
  int width = -1;
  if (kind && format[1] >= '0' && format[1] <= '9') {
    width = 0;
    for (const char* p = format + 1; *p >= '0' && *p <= '9'; ++p)
      if (width < 1000) width = width * 10 + (*p - '0');
    if (width <= 0) width = 1;
  }
  int flags = 0, defaultWidth = 14;
  switch (kind) {
    case '$': case 'H': case 'h': flags = FMT_HEX | FMT_PREFIX; defaultWidth = 8; break;
    case '%': case 'B': case 'b': flags = FMT_BIN | FMT_PREFIX; defaultWidth = 32; break;
    case '+': case '-': flags = FMT_SIGN; defaultWidth = 5; break;
    case 'D': case 'd': flags = FMT_NO_NEG_SIGN; defaultWidth = 6; break;
    // Without a known format character the variable's own type decides: the unsigned types 5 to 7
    // are printed without a negative sign.
    default: flags = (dataType >= 5 && dataType <= 7) ? FMT_NO_NEG_SIGN : 0; break;
  }
  if (width < 0) width = defaultWidth;
  // A 256 byte result leaves room for a width of 224, so a format such as "D500" is cut to 224.
  const int room = (size < WATCH_RESULT_SIZE ? size : WATCH_RESULT_SIZE) - 32;
  if (width > room) width = room;

  char text[WATCH_RESULT_SIZE + 64];
  text[0] = 0;
  switch (type) {
    case VT_NONE: StrCopyBounded(text, "DONT CARE?", int(sizeof text)); break;
    case VT_STRING: std::snprintf(text, sizeof text, "\"%.250s\"", Eval_SumText()); break;
    case 8:
    case 12: {
      ScriptValue v = {0, 0};
      if (type == 12)
        Script_SetColor(&v, uint32_t(value));
      else
        v = {8, uint32_t(value)};
      Script_FormatSimpleValue(&v, text, 40, 0);
      break;
    }
    case VT_ERROR: StrCopyBounded(text, "CALCULATION ERROR", int(sizeof text)); break;
    case 16: case 17: case 18: case 19:
      // Types 16 to 19 carry the array reference in the type itself: 18 prints reference 2 of the
      // ring.
      Array_PrintRef(Array_RingRef(type - 16), text, 255);
      break;
    case VT_FLOAT:
    case VT_DOUBLE: {
      // Small values get more decimals. At the default width 14, 0.5 shows 14 - 3 = 11 decimals
      // and 2.5 shows 14 / 3 + 1 = 5; a width below 3 would go negative and is held at 0 when
      // printing.
      const int decimals = (real < -1.0 || real > 1.0) ? width / 3 + 1 : width - 3;
      // As the interpreter's float field: the sign, then the number in the width.
      std::snprintf(text, sizeof text, "%c%*.*f", real < 0 ? '-' : '+', width, decimals < 0 ? 0 : decimals,
                    real < 0 ? -real : real);
      break;
    }
    default:
      Fmt_Integer(text, value, uint8_t(width > 255 ? 255 : width), flags);
      break;
  }
  // Short texts are padded so that the tags line up at column 20: "42" gets 18 blanks. A text that
  // already reaches that column gets one blank.
  if (const char* tag = dataType ? TypeTag(dataType) : nullptr) {
    size_t n = std::strlen(text);
    do text[n++] = ' ';
    while (n < 20 && n + 1 < sizeof text);
    text[n] = 0;
    std::snprintf(text + n, sizeof text - n, "%s", tag);
  }
  StrCopyBounded(out, text, size);
}

int WatchEval_Assign(const char* expression, const char* text) {
  char command[600];
  // Each side is cut to 255 characters, so the longest command takes 513 bytes with "@", "=" and
  // the terminator.
  std::snprintf(command, sizeof command, "@%.255s=%.255s", expression ? expression : "", text ? text : "");
  SavedInterp saved;
  Interp_SetContext(IC_COMMANDS);
  Intp->ScanPtr = command;
  Intp->ErrorCode = 0;
  const int32_t error = Interp_ExecCommandLine(0);
  // The value is worked out before saved is destroyed, so ErrorCode is still the one of this
  // command and not the restored one.
  return int(error ? error : Intp->ErrorCode);
}

std::string WatchEval_ToSetting(const std::string& text) {
  return !text.empty() && text[0] == '"' ? "$" + text : text;
}

std::string WatchEval_FromSetting(const std::string& stored) {
  // The "$" is taken off only in front of a quote, so a text such as "$1F" comes back unchanged.
  return stored.size() >= 2 && stored[0] == '$' && stored[1] == '"' ? stored.substr(1) : stored;
}
