/*
 * Evaluates names of the compiled script for the display interpreter. CalcScriptComponentImpl
 * reads a name with its arguments and tries script symbols, then library keywords, then constants.
 * CallFunction pushes the arguments, runs the script in slices and waits until
 * Interp_ScriptCallDone has copied the return value into g_displayResult.
 * Interp_ScriptValueToResult turns script values into a type and a 32-bit word, with strings and
 * doubles passed by address. The Eval_Arg functions evaluate an argument with the interpreter at a
 * caller's own cursor, and APPL_ScriptBridgeInstallCalls must run before the call table can reach
 * the evaluator.
 */
#include "runtime/script_bridge.h"
#include "model/appl_calls.h"

#include <cstdio>
#include <cstring>

#include "display/disp_page.h"
#include "model/appl_data.h"
#include "base/common_numbers.h"
#include "base/common_text.h"
#include "project/script_control.h"
#include "model/terminal_memory.h"
#include "platform/clock.h"
#include "runtime/appl_events.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_tick.h"
#include "runtime/interp_command.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_calls.h"
#include "script/cli_script_context.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_keywords.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_types.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "base/msg_log.h"

namespace {

// Clears bits 19 to 21 of a type word, so that the rest can be compared with the STC_ codes.
constexpr uint32_t kBaseMask = 0xFFC7FFFFu;
constexpr int kNameMax = 39;

// Two words in terminal memory for a double handed out by address.
double* DoubleSlot() { return TA_RegionPtr<double>("script.bridge.double"); }

void SetText(char* outText, int outSize, const char* text) {
  // Buffers of 20 bytes or less are left untouched rather than given a cut message.
  if (outText && outSize > 20) StrCopyBounded(outText, text, outSize);
}

uint32_t TextAddress(const char* text) { return TA_FromPtr(text); }

// Needs a buffer of kNameMax + 1 bytes. A longer name is cut to 39 characters, yet the cursor
// still moves past all of it.
int ReadName(const char** cursor, char* name) {
  const char* p = *cursor;
  int n = 0;
  while (Scan_IsAlnum(uint8_t(*p)) || *p == '_') {
    if (n < kNameMax) name[n++] = *p;
    ++p;
  }
  name[n] = 0;
  *cursor = p;
  return n;
}

// Up to three "[i]" integer indexes at the cursor.
int ReadIndexes(const char** cursor, int32_t idx[3], int wanted) {
  // Fewer brackets than wanted is no error: the loop stops and the remaining entries keep the
  // caller's values.
  int n = 0;
  for (; n < wanted; ++n) {
    const char* p = *cursor;
    Scan_PtrSkipBlanks(&p);
    if (*p != '[') break;
    ++p;
    idx[n] = Eval_SumIntAtPtr(&p);
    Scan_PtrSkipBlanks(&p);
    // Negated so that an error cannot be taken for a count; ReadVariable turns the sign back.
    if (*p != ']') return -IE_MISSING_RBRACKET;
    *cursor = p + 1;
  }
  return n;
}

int DimensionCount(uint32_t type) {
  return !!(type & ST_ARRAY1) + !!(type & ST_ARRAY2) + !!(type & ST_ARRAY3);
}

// "x = value": assigns a sum at the cursor to a script variable.
int AssignVariable(ScriptVariable* var, const char** cursor) {
  // The cursor moves on even when the evaluation fails, and the variable is written only after the
  // error check.
  EvalCursor c;
  Eval_InitCursor(&c, *cursor);
  int32_t type = 0, value = 0;
  Eval_SumAtCursor(&c, &type, &value);
  *cursor = c.Text;
  const int err = c.Error;
  Eval_DoneCursor(&c);
  if (err) return err;
  const uint32_t vt = var->value.type & kBaseMask;
  const int32_t t = VT_Code(type);
  float f;
  switch (vt) {
    case STC_INT:
      // A float result arrives as its bit pattern in value, while a double is taken from
      // Intp->SumRes, as 32 bits cannot hold it.
      if (t == VT_FLOAT || t == VT_DOUBLE) {
        std::memcpy(&f, &value, 4);
        var->value.value = uint32_t(DoubleToInt32(t == VT_DOUBLE ? Intp->SumRes.Value : f));
      } else {
        var->value.value = uint32_t(value);
      }
      return 0;
    case STC_FLOAT:
      if (t == VT_FLOAT || t == VT_DOUBLE) {
        f = float(Intp->SumRes.Value);
      } else {
        f = float(value);
      }
      std::memcpy(&var->value.value, &f, 4);
      return 0;
    case STC_STRING: {
      const char* text = static_cast<const char*>(TA_ToPtr(uint32_t(value), 1));
      // Numbers are not turned into text; a string variable takes only a string.
      if (t != VT_STRING) return IE_TYPE_CONFLICT;
      Script_SetString(&var->value, text ? text : "", 0, SOWN_DISPLAY);
      return 0;
    }
    default: Interp_Report("Unknown name of script-variable."); return 0;
  }
}

int ArrayHeaderMember(const ScriptVariable* var, const char** cursor, int32_t* outType, uint32_t* outValue) {
  // An array variable without a header has no members to show and ends in a type conflict.
  const ScriptArrayHeader* h = Script_Ptr<ScriptArrayHeader>(var->value.value);
  if (!h) return IE_TYPE_CONFLICT;
  const char* p = *cursor + 1;
  char member[16];
  // At most 15 characters are kept, and the caller's cursor moves only once a member has matched.
  int n = 0;
  while ((Scan_IsAlnum(uint8_t(*p)) || *p == '_') && n < 15) member[n++] = *p++;
  member[n] = 0;
  struct IntMember {
    const char* name;
    int32_t value;
  } ints[] = {{"type", int32_t(h->type)}, {"size", h->size[0]}, {"len", h->len[0]},
              {"fifo_mode", h->fifoMode}, {"fifo_head", h->fifoHead}, {"fifo_tail", h->fifoTail}};
  for (const IntMember& m : ints)
    if (std::strcmp(member, m.name) == 0) {
      *outType = VT_INT;
      *outValue = uint32_t(m.value);
      *cursor = p;
      return 0;
    }
  // The stored count is divided by 1e6, so 2500000 reads as 2.5. The result lies in the shared
  // double slot and lasts until the next double is put there.
  if (std::strcmp(member, "unix_time") == 0) {
    *DoubleSlot() = double(h->unixTime) / 1e6;
    *outType = VT_DOUBLE;
    *outValue = TA_FromPtr(DoubleSlot());
    *cursor = p;
    return 0;
  }
  if (std::strcmp(member, "t_sample") == 0) {
    *outType = VT_FLOAT;
    // The word carries the float's bits, not a converted integer.
    std::memcpy(outValue, &h->tSample, 4);
    *cursor = p;
    return 0;
  }
  return IE_UNKNOWN_COMPONENT;
}

int ReadVariable(ScriptVariable* var, const char** cursor, char* outText, int outSize, int32_t* outType,
                 uint32_t* outValue) {
  int32_t idx[3] = {0, 0, 0};
  const int dims = DimensionCount(var->value.type);
  const int n = ReadIndexes(cursor, idx, dims);
  if (n < 0) return -n;
  // Header members such as ".len" can follow the name directly, with no index given.
  if (dims && **cursor == '.' && outType && outValue) return ArrayHeaderMember(var, cursor, outType, outValue);
  const char* p = *cursor;
  Scan_PtrSkipBlanks(&p);
  // "x = 3" and "x := 3" assign, whereas "x == 3" stays a read and leaves the comparison at the
  // cursor for the caller.
  if ((p[0] == '=' && p[1] != '=') || (p[0] == ':' && p[1] == '=')) {
    p += p[0] == ':' ? 2 : 1;
    *cursor = p;
    return AssignVariable(var, cursor);
  }
  if (!outText && !outValue) return 34;
  // Indexes that were not written are 0, so "a[2]" on a two-dimensional array reads element
  // [2][0].
  return Interp_ScriptValueToResult(&var->value, dims ? idx : nullptr, outText, outType, outValue, outSize);
}

// The display's copy of the value a called function returned; only taken while
// the bridge waits for it.
ScriptValue g_displayResult{};
// Set just while CallFunction runs its loop; a call that completes after a timeout then finds it
// false and leaves g_displayResult alone.
bool g_waitingForResult = false;

// Code 16 goes with a readable reason in outText; CalcScriptComponentImpl then marks the result as
// a string.
int Refuse(char* outText, int outSize, const char* why) {
  SetText(outText, outSize, why);
  return 16;
}

// Pushes one argument converted to the parameter's declared type; false when it does not convert.
bool PushArgument(ScriptContext* ctx, uint32_t paramType, const char* text) {
  EvalCursor c;
  Eval_InitCursor(&c, text);
  int32_t type = 0, value = 0;
  const int got = Eval_SumAtCursor(&c, &type, &value);
  // An error left in the interpreter counts as well, not just one noted in the cursor.
  const int err = c.Error ? c.Error : Intp->ErrorCode;
  const double dbl = Intp->SumRes.Value;
  Eval_DoneCursor(&c);
  const int32_t t = VT_Code(type);
  if (!got || err || t == VT_ERROR) return false;
  const bool isFloat = t == VT_FLOAT || t == VT_DOUBLE;
  float f;
  switch (paramType & kBaseMask) {
    case STC_INT:
      if (t == VT_STRING) return false;
      // Real arguments are converted to integer for an integer parameter, and below an integer
      // such as 3 becomes the bits of 3.0.
      if (isFloat) {
        std::memcpy(&f, &value, 4);
        value = DoubleToInt32(f);
      }
      Script_PushInt(ctx, value);
      return true;
    case STC_FLOAT:
      if (t == VT_STRING) return false;
      if (!isFloat) {
        f = float(value);
        std::memcpy(&value, &f, 4);
      }
      Script_PushFloat(ctx, uint32_t(value));
      return true;
    case STC_STRING: {
      if (t != VT_STRING) return false;
      const char* p = static_cast<const char*>(TA_ToPtr(uint32_t(value), 1));
      Script_PushString(ctx, p ? p : "", 0);
      return true;
    }
    case STC_DOUBLE:
      // No widening here: an integer or float argument for a double parameter makes the whole call
      // fail.
      if (t != VT_DOUBLE) return false;
      Script_PushDouble(ctx, &dbl);
      return true;
    default: return false;
  }
}

// The range test must come first, since it guards the index into the line table.
bool LineHasBreakpoint(int line) { return line >= 0 && line < SCRIPT_MAX_LINES && (Script_LineTableView()[line].flags & 4u); }

int CallFunction(ScriptContext* ctx, const ScriptSymbol* symbol, const ScriptCallArgs& args, char* outText,
                 int outSize, int32_t* outType, uint32_t* outValue) {
  // The count must match exactly; there are no default arguments.
  if (args.Count != symbol->count) return 26;
  if (!Script_ContextInitialised(ctx)) return 125;
  if (!ctx->goFlag && !ctx->haltedFlag) return Refuse(outText, outSize, "<script not running>");
  if (APPL_RunMode != 1) return Refuse(outText, outSize, "<sim not running>");
  if ((DISP_OfflineRendering && !DISP_PreviewScriptCalls) || InterpGeneratingPreview) return Refuse(outText, outSize, "<generating preview>");
  if (ctx->haltedFlag) return Refuse(outText, outSize, "<single-stepping>");
  // One call from outside at a time: a handler in progress keeps the context.
  if (ctx->run.handlingEvent || ctx->run.completion) return Refuse(outText, outSize, "<script busy>");
  ScriptHost* host = ctx->host ? ctx->host : Script_Host();
  const int begun = Script_BeginOutsideCall(ctx, symbol);
  if (begun == 41) return 48;
  if (begun) return 16;
  // Pushed from last to first, so the first argument ends up nearest the top of the stack.
  for (int i = args.Count - 1; i >= 0; --i) {
    if (!PushArgument(ctx, symbol->params[i], args.Start[i]) || host->errorCode) {
      // The call has already begun, so it is abandoned here to keep a partly pushed argument list
      // from staying in the context.
      Script_AbandonOutsideCall(ctx);
      return 27;
    }
  }
  Script_FinishOutsideCall(ctx, args.Count, SCRIPT_CALL_FROM_DISPLAY, Interp_ScriptCallDone);
  // The previous result is released before the struct is cleared, as clearing alone would lose
  // what it refers to.
  Script_FreeValue(&g_displayResult);
  g_displayResult = ScriptValue{};
  g_waitingForResult = true;
  int stop = 0;
  bool timedOut = false, halted = false;
  for (;;) {
    stop = Script_RunSlice(host, 1, SCRIPT_CALLER_DISPLAY);
    MarkScriptLine(ctx->currentLine, stop);
    // Completion is tested before halt, error and deadline, so a call that finished in this slice
    // counts as returned. Interp_ScriptCallDone signals it by clearing handlingEvent.
    if (ctx->run.handlingEvent != SCRIPT_CALL_FROM_DISPLAY || host->errorCode == 1) break;
    if (ctx->haltedFlag) {
      halted = true;
      break;
    }
    if (stop || !ctx->running || ctx->run.mainEnded) break;
    if (Script_CallDeadlinePassed(ctx)) {
      timedOut = true;
      break;
    }
  }
  g_waitingForResult = false;
  const bool returned = ctx->run.handlingEvent != SCRIPT_CALL_FROM_DISPLAY || host->errorCode == 1;
  if (!returned) {
    // A run error also stops the script, so later calls are refused as "not running" unless it is
    // halted or started again.
    if (stop > 1) ctx->goFlag = 0;
    if (halted) {
      // A stop on a breakpoint line gives 126 and names the line; another halt is reported as
      // single-stepping with 16.
      if (LineHasBreakpoint(ctx->currentLine)) {
        if (outText && outSize > 20) std::snprintf(outText, size_t(outSize), "<breakpoint in line %d>", int(ctx->currentLine));
        if (outType) *outType = VT_STRING;
        return 126;
      }
      if (outType) *outType = VT_STRING;
      return Refuse(outText, outSize, "<single-stepping>");
    }
    // Code 123 is not logged as a run error; it shares the final return with the timeout and with
    // a script that stopped running.
    if (stop > 1 && stop != 123) {
      LogPrintf(MSG_LEVEL_ERROR, "Error in %s : %s", symbol->name, Interp_ErrorText(uint8_t(stop)));
      if (outText && outSize > 0) StrCopyBounded(outText, Interp_ErrorText(uint8_t(stop)), outSize);
      if (outType) *outType = VT_STRING;
      return stop;
    }
    if (timedOut) LogPrintf(MSG_LEVEL_ERROR, "Script-call timed out : %s", symbol->name);
    return 123;
  }
  if (host->errorCode == 1) host->errorCode = 0;
  // Converted before the value is freed, because a string result is copied out of it into outText.
  const int r = Interp_ScriptValueToResult(&g_displayResult, nullptr, outText, outType, outValue, outSize);
  Script_FreeValue(&g_displayResult);
  g_displayResult = ScriptValue{};
  return r;
}

// A function of the script's libraries: its member path and bracketed index
// arguments are read; none of the library routines runs on behalf of a display
// line yet, so the reference ends with 28 (cannot be called from here).
int LibraryReference(const ScriptKeyword* row, const char** cursorRef) {
  const char* p = *cursorRef;
  while (row->members && *p == '.') {
    ++p;
    char member[kNameMax + 1];
    ReadName(&p, member);
    const ScriptKeyword* next = Script_FindKeyword(member, row->members, nullptr);
    // The cursor is left behind the unknown member, so an error points at the place where reading
    // stopped.
    if (!next) return *cursorRef = p, 14;
    row = next;
  }
  // The keyword's flags hold the number of required indexes from bit 16 up; a field of 2 demands
  // two bracketed values.
  const int indexes = int((row->flags & KWF_INDEX_MASK) >> 16);
  for (int i = 0; i < indexes; ++i) {
    Scan_PtrSkipBlanks(&p);
    if (*p != '[') return *cursorRef = p, IE_MISSING_LBRACKET;
    ++p;
    EvalCursor c;
    Eval_InitCursor(&c, p);
    int32_t type = 0, value = 0;
    Eval_SumAtCursor(&c, &type, &value);
    p = c.Text;
    Eval_DoneCursor(&c);
    const int32_t t = VT_Code(type);
    if (t != VT_INT && t != VT_STRING) return *cursorRef = p, 21;
    Scan_PtrSkipBlanks(&p);
    if (*p != ']') return *cursorRef = p, IE_MISSING_RBRACKET;
    ++p;
  }
  ScriptCallArgs args{};
  // The arguments are read only to move the cursor past them.
  Interp_ParseScriptCallArgs(&p, &args);
  *cursorRef = p;
  return 28;
}

// Restores the script host's state word (1: a returned call waits for its
// completion) on every way out; a run error that a call left is kept.
struct HostStateGuard {
  ScriptHost* host;
  int32_t saved;
  explicit HostStateGuard(ScriptHost* h) : host(h), saved(h ? h->errorCode : 0) {
    // A waiting state of 1 has to be hidden during the evaluation: CallFunction would otherwise
    // reject the first argument because of it, or take the new call for finished.
    if (host && saved == 1) host->errorCode = 0;
  }
  ~HostStateGuard() {
    // If 1 was saved and the call ends with 0, the 1 comes back; any other code is a fresh error
    // and stays.
    if (host && (host->errorCode == 0 || host->errorCode == 1)) host->errorCode = saved;
  }
};

}  // namespace

static int CalcScriptComponentImpl(const char** cursorRef, char* outText, int outSize, int32_t* outType,
                                   uint32_t* outValue) {
  if (outText && outSize > 0) outText[0] = 0;
  if (outType) *outType = 0;
  if (!cursorRef || !*cursorRef) return IE_SYNTAX;
  ScriptContext* ctx = Script_HostContext();
  if (!ctx || ctx->codeLength <= 0) return 124;
  // Done before the guard below saves the host state, so that the guard records what is left after
  // this completion.
  Script_CompleteExternalCall(ctx);
  HostStateGuard keepState(ctx->host ? ctx->host : Script_Host());
  const char* p = *cursorRef;
  char name[kNameMax + 1];
  ReadName(&p, name);
  ScriptCallArgs args{};
  const char* q = p;
  // Blanks are skipped on a copy; without a bracket the cursor stays right behind the name, where
  // ReadVariable and LibraryReference go on reading.
  Scan_PtrSkipBlanks(&q);
  if (*q == '(') {
    Interp_ParseScriptCallArgs(&p, &args);
  }
  *cursorRef = p;
  if (!name[0]) return 14;
  // Script symbols come first, so a script variable hides a library or constant of the same name.
  if (const ScriptSymbol* symbol = Script_FindSymbol(ctx, 0, name)) {
    if (Script_SymbolIsCallable(symbol)) {
      int r = CallFunction(ctx, symbol, args, outText, outSize, outType, outValue);
      if (r == 16 && outType) *outType = VT_STRING;
      return r;
    }
    if (ScriptVariable* var = Script_FindVariable(ctx, 0, name)) {
      int r = ReadVariable(var, cursorRef, outText, outSize, outType, outValue);
      return r;
    }
  }
  if (const ScriptKeyword* library = Script_FindKeyword(name, kScriptKeywords, kScriptAliases)) {
    // A keyword with neither members nor the value flag is no library reference and falls through
    // to the constants.
    if (library->members || (library->flags & KWF_VALUE)) return LibraryReference(library, cursorRef);
  }
  ScriptValue constant{};
  if (Script_LookupConstant(ctx, name, &constant, nullptr))
    return Interp_ScriptValueToResult(&constant, nullptr, outText, outType, outValue, outSize);
  return 14;
}

// Stores pointers to where each argument begins, without copying or ending them, so the text must
// outlive the call. For (a, f(1,2), "x,y") three starts are stored, since commas inside brackets
// or quotes do not separate.
int Interp_ParseScriptCallArgs(const char** cursorRef, ScriptCallArgs* call) {
  if (!cursorRef || !*cursorRef || !call) return 0;
  call->Count = 0;
  const char* p = *cursorRef;
  Scan_PtrSkipBlanks(&p);
  if (*p != '(') return 0;
  ++p;
  int depth = 0;
  bool inText = false, started = false;
  for (; *p; ++p) {
    const char c = *p;
    if (!inText && depth == 0 && c == ')') {
      ++p;
      break;
    }
    if (c == ' ' && !inText) continue;
    if (c == '"') inText = !inText;
    if (!inText) {
      if (c == '(') ++depth;
      else if (c == ')') --depth;
      else if (c == ',' && depth == 0) {
        // The next start is stored only when a character follows, so an empty place between two
        // commas is not counted.
        started = false;
        continue;
      }
    }
    if (!started) {
      // At the limit the scan stops with the cursor on the argument that no longer fits.
      if (call->Count >= SCRIPT_CALL_MAX_ARGS - 1) break;
      call->Start[call->Count++] = p;
      started = true;
    }
  }
  *cursorRef = p;
  return call->Count;
}

int Interp_ScriptValueToResult(const ScriptValue* value, const int32_t* indices, char* outText, int32_t* outType,
                               uint32_t* outValue, int outSize) {
  if (!value) return IE_TYPE_CONFLICT;
  if (outType) *outType = int32_t(value->type);
  if (outText && outSize > 0) outText[0] = 0;
  // The word of a string result is the address of outText, so it is good only as long as the
  // caller's buffer; without a buffer it is 0.
  auto copyText = [&](const char* text) {
    if (outText && outSize >= 2) StrCopyBounded(outText, text ? text : "", outSize);
    if (outValue) *outValue = outText ? TextAddress(outText) : 0;
  };
  if (value->type & ST_ARRAY_MASK) {
    if (!indices) return IE_TYPE_CONFLICT;
    uint32_t et = 0;
    const TAddr a = Script_GetArrayElement(value, indices, DimensionCount(value->type), &et);
    if (!a) return IE_ILLEGAL_INDEX;
    // The element-reference flag is removed before the type reaches the caller.
    et &= ~uint32_t(VT_ELEMENT_REF);
    if (outType) *outType = int32_t(et);
    const uint32_t base = et & kBaseMask;
    const int32_t size = Script_ElementSize(base);
    const void* ptr = TA_ToPtr(a, uint32_t(size > 0 ? size : 1));
    if (!ptr) return IE_TYPE_CONFLICT;
    switch (base) {
      case STC_INT: case STC_DWORD: case STC_BOOL: case STC_COLOR:
      case STC_FLOAT: {
        uint32_t w;
        std::memcpy(&w, ptr, 4);
        if (outValue) *outValue = w;
        return 0;
      }
      case STC_BYTE: case STC_CHAR:
        if (outValue) *outValue = *static_cast<const uint8_t*>(ptr);
        return 0;
      case STC_WORD: case STC_INT16: {
        uint16_t w;
        std::memcpy(&w, ptr, 2);
        // A 16-bit 0xFFFE becomes -2 for the signed type and 65534 for the unsigned one.
        if (outValue) *outValue = base == STC_INT16 ? uint32_t(int32_t(int16_t(w))) : w;
        return 0;
      }
      case STC_STRING: {
        const ScriptValue* element = static_cast<const ScriptValue*>(TA_ToPtr(a, sizeof(ScriptValue)));
        copyText(element ? Script_TextOf(element) : "");
        return 0;
      }
      default: return IE_TYPE_CONFLICT;
    }
  }
  switch (value->type & kBaseMask) {
    case STC_INT: case STC_BOOL: case STC_COLOR:
      if (outValue) *outValue = value->value;
      return 0;
    case STC_FLOAT:
      if (outValue) *outValue = value->value;
      return 0;
    case STC_STRING: copyText(Script_TextOf(value)); return 0;
    case STC_DOUBLE: {
      // A caller that asks for the type gets the full double through the shared slot. Without
      // outType it gets the value narrowed to float bits, and a bad pointer yields zero.
      const bool valid = Script_IsValidPointer(value->value);
      if (valid && outType) {
        *DoubleSlot() = Script_DoubleAt(value->value);
        if (outValue) *outValue = TA_FromPtr(DoubleSlot());
        *outType = VT_DOUBLE;
      } else {
        if (outValue) {
          float f = valid ? float(Script_DoubleAt(value->value)) : 0.0f;
          *outValue = 0;
          if (valid) std::memcpy(outValue, &f, 4);
        }
        if (outType) *outType = VT_FLOAT;
      }
      return 0;
    }
    default: return IE_TYPE_CONFLICT;
  }
}

void Interp_ScriptCallDone(ScriptContext* ctx, int, int) {
  if (!ctx) return;
  if (ctx->run.handlingEvent == SCRIPT_CALL_FROM_DISPLAY && ctx->depth > 1 && g_waitingForResult) {
    // The top slot holds the argument count n and the return value lies n + 1 slots below it. With
    // two arguments that is slot 3, which needs a depth of at least 4.
    const ScriptValueSlot* count = Script_StackTop(ctx, 0);
    const int32_t n = Script_ValueToInt(&count->v);
    if (n >= 0 && ctx->depth >= uint32_t(n) + 2) {
      Script_FreeValue(&g_displayResult);
      g_displayResult = ScriptValue{};
      Script_CopyValue(&Script_StackTop(ctx, n + 1)->v, &g_displayResult, SOWN_DISPLAY);
    }
  }
  // Cleared even when no result was copied, as this releases the context for the next outside call
  // and ends the loop in CallFunction.
  ctx->run.handlingEvent = 0;
  ctx->run.completion = nullptr;
  ScriptHost* host = ctx->host ? ctx->host : Script_Host();
  if (host->errorCode == 1) host->errorCode = 0;
}

int Eval_ArgAtCursor(EvalCursor* cursor, int32_t* outType, uint32_t* outValue) {
  if (!cursor) return 0;
  ScanCursorGuard keep;
  // CalcArg overwrites both of these, so they are put back before returning; the caller's own
  // dynamic mark travels in cursor->Dynamic.
  const EvalResult savedArg = Intp->ArgRes;
  const int32_t savedDynamic = Intp->Dynamic;
  Intp->ScanPtr = cursor->Text;
  Intp->Dynamic = cursor->Dynamic;
  const int32_t i = CalcArg(uint8_t(cursor->Flags));
  cursor->Dynamic = Intp->Dynamic;
  const int32_t type = Intp->ArgRes.Type;
  int result = 1;
  uint32_t v = 0;
  switch (VT_Code(type)) {
    case VT_NONE: result = 0; break;
    case VT_FLOAT: case VT_DOUBLE: {
      // Doubles are narrowed as well, so the word holds float bits even when the reported type is
      // VT_DOUBLE.
      float f = float(Intp->ArgRes.Value);
      std::memcpy(&v, &f, 4);
      break;
    }
    // Points into the interpreter's shared string buffer; use or copy the text before another
    // evaluation writes there.
    case VT_STRING: v = TA_FromPtr(Intp->StringBuf); break;
    default: v = uint32_t(i); break;
  }
  if (Intp->ScanPtr == cursor->Text) result = 0;  // nothing there to evaluate
  if (outType) *outType = type;
  if (outValue) *outValue = v;
  cursor->Text = Intp->ScanPtr;
  Intp->ArgRes = savedArg;
  Intp->Dynamic = savedDynamic;
  return result;
}

int32_t Eval_ArgIntAtCursor(EvalCursor* cursor) {
  int32_t type = 0;
  uint32_t v = 0;
  if (!Eval_ArgAtCursor(cursor, &type, &v)) {
    // The first error is kept; a later one does not replace it.
    if (cursor && cursor->Error == 0) cursor->Error = IE_SYNTAX;
    return 0;
  }
  switch (VT_Code(type)) {
    case VT_FLOAT: case VT_DOUBLE: {
      float f;
      std::memcpy(&f, &v, 4);
      return DoubleToInt32(f);
    }
    case VT_STRING: case VT_ERROR:
      if (cursor->Error == 0) cursor->Error = VT_Code(type) == VT_ERROR ? IE_SYNTAX : IE_TYPE_CONFLICT;
      return 0;
    default: return int32_t(v);
  }
}

// Failures show only as 0, because the error noted in the local cursor is not passed on; the
// caller's pointer still moves to where reading ended.
int32_t Eval_ArgIntAtPtr(const char** textRef) {
  if (!textRef || !*textRef) return 0;
  EvalCursor c;
  Eval_InitCursor(&c, *textRef);
  c.Flags = 0;
  const int32_t v = Eval_ArgIntAtCursor(&c);
  *textRef = c.Text;
  Eval_DoneCursor(&c);
  return v;
}

// The evaluator is static, so other modules reach it through this table entry.
void APPL_ScriptBridgeInstallCalls(ApplCalls* calls) {
  calls->calcScriptComponent = CalcScriptComponentImpl;
}
