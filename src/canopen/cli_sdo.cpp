// "sdo" and "obd" of the display interpreter. They read their arguments at the
// interpreter's scan cursor, just behind the name.
#include "canopen/cli_sdo.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "canopen/cop_slave.h"
#include "canopen/node_scan.h"
#include "canopen/obd_kest.h"
#include "canopen/sdoc.h"
#include "can/can_timebase.h"
#include "base/common_bytes.h"
#include "base/common_numbers.h"
#include "base/common_text.h"
#include "model/appl_run_state.h"
#include "runtime/interp/interp_var_refs.h"
#include "runtime/interp/interp_condtext.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "base/tool_settings.h"
#include "base/msg_log.h"
#include "canopen/sdo_slots.h"

CliSdoState CliSdo;
CliObdState CliObd;

namespace {

constexpr uint8_t kBoolean = 1, kInt8 = 2, kInt16 = 3, kInt32 = 4, kUns8 = 5, kUns16 = 6, kUns32 = 7, kReal32 = 8,
                  kString = 9, kReal64 = 17;
constexpr uint8_t kErrValueTooLong = 0x3A;  // the stack's "value length" error
constexpr uint8_t kFunctionFailed = 20;
constexpr uint8_t kCommaOrParenExpected = 24;

// Returns the scan pointer by reference, so incrementing or assigning the result moves the
// interpreter's own cursor.
inline const char*& Cur() { return Intp->ScanPtr; }

// Sets the result type alone; a caller that also wants an error code must set it itself.
int32_t ErrorResult() {
  Intp->ArgRes = {VT_ERROR, 0.0};
  return 0;
}
// The copy stops at 127 bytes so that the terminator still fits at index 127: a length of 200
// copies 127 bytes, a negative one gives an empty string.
int32_t StringResult(const char* text, int length) {
  const int n = length < 0 ? 0 : length > 127 ? 127 : length;
  std::memcpy(Intp->StringBuf, text, size_t(n));
  Intp->StringBuf[n] = 0;
  Intp->ArgRes = {VT_STRING, 0.0};
  return 0;
}
// The exact value travels in ArgRes; the returned integer is only its converted form.
int32_t FloatResult(double value) {
  Intp->ArgRes = {VT_FLOAT, value};
  return DoubleToInt32(value);
}

// Reports unless silent or in syntax-check mode.
void Report(uint8_t flags, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Report(uint8_t flags, const char* format, ...) {
  if ((flags & EF_SYNTAX_ONLY) || Interp_IsSilent()) return;
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  // The finished text goes through "%s" so that percent signs that came in with the arguments are
  // not read as format directives again.
  ReportInterpreterError(MSG_LEVEL_WARNING, "%s", text);
}

// Flags for nested evaluations: the check mode and the outside-effect refusal only.
uint8_t NestedFlags(uint8_t flags) { return uint8_t(flags & (EF_SYNTAX_ONLY | EF_NO_OUTSIDE_EFFECT)); }

// Index [ "." subindex ], hexadecimal, integers only.
void ParseObject(uint8_t flags, uint16_t* index, uint8_t* subindex) {
  // Both numbers are read as hexadecimal without a prefix: 1018.1 gives index 0x1018 and subindex
  // 1. The casts keep only the low 16 and 8 bits.
  const uint8_t f = uint8_t(NestedFlags(flags) | EF_HEX | EF_INT_ONLY);
  *index = uint16_t(CalcSum(f));
  *subindex = 0;
  // Only a single dot starts a subindex. At two dots the cursor stays in front of them and the
  // subindex remains 0.
  if (Cur()[0] == '.' && Cur()[1] != '.') {
    ++Cur();
    *subindex = uint8_t(CalcSum(f));
  }
}

// A value the function may hand back: integer, float or text.
struct Value {
  // The type decides which of the other fields counts; VT_NONE means that no value was given.
  int32_t type = VT_NONE;
  int32_t integer = 0;
  double real = 0.0;
  char text[129] = {};
};

// CalcSum returns the integer form and leaves the typed result in SumRes, which has to be picked
// up before another evaluation replaces it. VT_DOUBLE is folded into VT_FLOAT so that later steps
// test for one float type only.
void TakeSum(uint8_t flags, Value* v) {
  v->integer = CalcSum(NestedFlags(flags));
  v->type = VT_Code(Intp->SumRes.Type);
  v->real = Intp->SumRes.Value;
  if (v->type == VT_DOUBLE) v->type = VT_FLOAT;
  if (v->type == VT_STRING) StrCopyBounded(v->text, Eval_SumText(), sizeof v->text);
}

// The value assigned by the command interpreter when the text has no "=".
void TakePending(Value* v) {
  v->integer = Intp->PendingInt;
  // EVAL_NO_VALUE marks that no floating value is pending; the integer then stands in, so real is
  // usable for every numeric type.
  v->real = Intp->PendingDouble == EVAL_NO_VALUE ? double(Intp->PendingInt) : Intp->PendingDouble;
  v->type = Intp->PendingType == VT_STRING ? VT_STRING
            : (Intp->PendingType == VT_FLOAT || Intp->PendingType == VT_DOUBLE) ? VT_FLOAT
                                                                                 : VT_INT;
  StrCopyBounded(v->text, Intp->PendingText ? Intp->PendingText : "", sizeof v->text);
}

// Types other than string and float, VT_NONE included, come back as the integer field.
int32_t ReturnValue(const Value& v) {
  switch (v.type) {
    case VT_STRING: return StringResult(v.text, StrLenBounded(v.text, 127));
    case VT_FLOAT: return FloatResult(v.real);
    default: return Interp_IntResult(v.integer);
  }
}

// The "=" value, else the command interpreter's assigned value (assignment context).
int32_t AssignedInteger(uint8_t flags) {
  if (Scan_AcceptAssign()) return CalcSum(NestedFlags(flags));
  return Intp->PendingInt;
}

// Data type by the received length when the server gave none.
uint8_t TypeByLength(uint16_t length) {
  // One byte is taken as unsigned, two and four bytes as signed. Other lengths, such as 3 or 8,
  // become text, and length 0 leaves the type open.
  switch (length) {
    case 1: return kUns8;
    case 2: return kInt16;
    case 4: return kInt32;
    default: return length ? kString : 0;
  }
}

bool ToolSideEvaluation() { return DISP_OfflineRendering != 0; }

// ---------------------------------------------------------------- sdo

SdoResultRecord* FindSlot(uint16_t index, uint8_t subindex, uint8_t channel) {
  // Index, subindex and channel form the key together, so the same object read over two channels
  // has two records. Index 0 marks a free slot and must not be searched for.
  for (SdoResultRecord& r : CliSdo.cache)
    if (r.index == index && r.subindex == subindex && r.channel == channel) return &r;
  return nullptr;
}
// Returns null once all 100 slots are taken. Transfers still work then, with their result kept
// only in the current record.
SdoResultRecord* FreeSlot() {
  for (SdoResultRecord& r : CliSdo.cache)
    if (r.index == 0) return &r;
  return nullptr;
}

// The channel of the transfer the interpreter waits for; -1 none.
int g_waitingChannel = -1;

// Completion of an interpreter transfer: the slot's result into the current
// record. A transfer whose wait was given up fills nothing.
void CliSdoCallback(int channel) {
  if (channel < 0 || channel >= 16) return;
  SdoTransferSlot& s = SdoSlots[channel];
  // Nobody waits for this transfer any more. The channel's state is cleared, but the current
  // record stays untouched so that a late answer cannot pass for the result of a newer request.
  if (channel != g_waitingChannel) {
    s.state = 0;
    s.requester = 0;
    return;
  }
  SdoResultRecord& r = CliSdo.current;
  // The end state must be saved before the slot's state is cleared below; Finish judges success by
  // this copy.
  CliSdo.resultState = s.state;
  r.index = s.request.objIndex;
  r.subindex = s.request.objSubindex;
  r.abortCode = s.abortCode;
  r.channel = uint8_t(channel);
  r.length = s.length > 128 ? 128 : s.length;
  std::memcpy(r.data, s.data, r.length);
  // Data of exactly 128 bytes gets no terminator, which is why readers of the record pass a
  // bounded length.
  if (r.length < 128) r.data[r.length] = 0;
  r.dataType = s.dataType;
  s.state = 0;
  s.requester = 0;
}

// The error code is set in every case; the flags only decide whether the message appears.
int32_t FailWith16(uint8_t flags) {
  Interp_SetError(IE_FUNC_UNAVAILABLE);
  Report(flags, "CliSdo: %s .", Interp_ErrorText(IE_FUNC_UNAVAILABLE));
  return ErrorResult();
}

// Collects what SdoAccess has parsed and carries it through the numbered steps. It starts zeroed,
// so channel 0, an open data type and no cache slot are the defaults.
struct SdoCall {
  uint8_t flags;
  int channel;
  uint16_t index;
  uint8_t subindex;
  uint8_t dataType;
  bool typeGiven;
  Value def;      // type VT_NONE: no default
  Value write;
  // With this set, a transfer that cannot start, or a wait that fails, does not raise an error.
  bool quiet;
  // Points into CliSdo.cache, or is null when the index is 0 or no slot could be had.
  SdoResultRecord* slot;
};

// A default whose own evaluation failed counts as not given.
bool ValidDefault(const SdoCall& c) { return c.def.type != VT_NONE && c.def.type != VT_ERROR; }

// Steps 5 and 7: a wait or start that failed.
int32_t WaitOrStartFailed(const SdoCall& c, const char* what) {
  Report(c.flags, "%s", what);
  // The caller's default comes first. An error is raised only when none is recorded yet, so the
  // earlier cause is not overwritten; otherwise the result is 0.
  if (ValidDefault(c)) return ReturnValue(c.def);
  if (!c.quiet && Intp->ErrorCode == 0) return FailWith16(c.flags);
  return Interp_IntResult(0);
}

// Step 9: no transfer possible now.
int32_t NoTransfer(const SdoCall& c) {
  const bool syntax = (c.flags & EF_SYNTAX_ONLY) != 0;
  // At most ten of these messages are issued until CliSdoResetSlots clears the counter; the tenth
  // ends in "(....)" to show that further ones are dropped.
  if (APPL_RunMode == 1 && !ToolSideEvaluation() && !syntax && CliSdo.cantUseReports < 10) {
    ++CliSdo.cantUseReports;
    Report(c.flags, "Can't use \"sdo\" at the moment !%s", CliSdo.cantUseReports == 10 ? " (....)" : "");
  }
  if (ValidDefault(c)) return ReturnValue(c.def);
  // Syntax checks and tool-side evaluation have quiet set, so they end here with 0 and raise no
  // error.
  if (c.quiet) return Interp_IntResult(0);
  // The last cached value serves in place of a new read when the interpreter is silent or the
  // application is not in run mode 1.
  if (c.slot && (Interp_IsSilent() || APPL_RunMode != 1 || ToolSideEvaluation())) return CliSdoReturnValue(c.slot);
  // The placeholder keeps the result a string, as the requested type demands.
  if (c.dataType == kString) return StringResult("< string >", 10);
  if (!syntax) return FailWith16(c.flags);
  return c.slot ? CliSdoReturnValue(c.slot) : Interp_IntResult(0);
}

// Step 6: the value to write into the channel's buffer; false when it cannot.
bool PrepareWrite(SdoCall& c) {
  // Runs only after WaitSdo has succeeded for the channel, because it fills the buffer a running
  // transfer would still be using.
  SdoTransferSlot& s = SdoSlots[c.channel];
  if (c.dataType == 0) c.dataType = kInt32;
  // A string object accepts only a string value, and at most 128 characters of it are written.
  if (c.dataType == kString) {
    if (c.write.type != VT_STRING ||
        !XUT_Prot_SetSdoData(reinterpret_cast<const uint8_t*>(c.write.text), StrLenBounded(c.write.text, 128),
                             kString, &s)) {
      Report(c.flags, "Couldn't set SDO write data (STRING) .");
      return false;
    }
    return true;
  }
  int32_t raw = c.write.integer;
  if (c.dataType == kReal32) {
    const float f = float(c.write.type == VT_FLOAT ? c.write.real : double(c.write.integer));
    // The pack function takes a 32-bit integer, so the float's bit pattern is moved over
    // unchanged: 1.5 becomes 0x3FC00000, not 1.
    std::memcpy(&raw, &f, 4);
  } else if (c.write.type == VT_FLOAT) {
    // A float meant for an integer type is converted by value, unlike the bit copy above.
    raw = DoubleToInt32(c.write.real);
  }
  if (!XUT_Prot_PackSdoValue(raw, c.dataType, &s)) {
    Report(c.flags, "Couldn't set SDO write data .");
    return false;
  }
  return true;
}

// Step 8: the transfer has ended.
int32_t Finish(SdoCall& c, bool download) {
  SdoResultRecord& r = CliSdo.current;
  const bool finished = CliSdo.resultState == 4;
  if (finished) {
    if (c.slot) {
      c.slot->index = c.index;
      c.slot->subindex = c.subindex;
      c.slot->channel = uint8_t(c.channel);
    }
  } else {
    // Silent mode hides failed reads but not failed writes.
    const bool quietRead = !download && Interp_IsSilent();
    if (!quietRead && !(c.flags & EF_SYNTAX_ONLY) && (ToolSet.ShowCanPrMessages || CliSdo.errorReports < 10)) {
      ++CliSdo.errorReports;
      // Called directly and not through Report, which would also swallow a failed write in silent
      // mode.
      ReportInterpreterError(MSG_LEVEL_WARNING, "SDO transfer %s obj 0x%04X.%02X finished with error #%d, abort code = 0x%08lX .",
                             download ? "to" : "from", unsigned(c.index), unsigned(c.subindex),
                             int(CliSdo.resultState), static_cast<unsigned long>(r.abortCode));
    }
  }
  if (r.abortCode != 0) {
    CliSdo.lastAbort = r.abortCode;
    CliSdo.lastAbortIndex = c.index;
    CliSdo.lastAbortSubindex = c.subindex;
    // The count stops at 0x7FFF so that it cannot wrap to 0 and hide a lasting timeout from
    // "sdo.abort".
    if (r.abortCode == kSdoAbortTimeout && CliSdo.timeoutCount < 0x7FFF) ++CliSdo.timeoutCount;
  } else {
    // A transfer without an abort code ends the series of timeouts, while lastAbort keeps its
    // value for the script.
    CliSdo.timeoutCount = 0;
  }
  // A write yields 0 whether or not it succeeded; a script learns of an abort through "sdo.abort".
  if (download) return Interp_IntResult(0);
  if (finished) {
    // Must come before the type is copied to the slot, so that the cached record can be decoded
    // later without a new transfer.
    if (r.dataType == 0) r.dataType = TypeByLength(r.length);
    // Without a cache slot the answer comes straight from the current record.
    if (!c.slot) return CliSdoReturnValue(&r);
    c.slot->dataType = r.dataType;
    c.slot->length = r.length > 128 ? 128 : r.length;
    std::memcpy(c.slot->data, r.data, c.slot->length);
    if (c.slot->length < 128) c.slot->data[c.slot->length] = 0;
    return CliSdoReturnValue(c.slot);
  }
  if (ValidDefault(c)) return ReturnValue(c.def);
  // A failed read has not touched the slot's data, so the value of the last good read is still
  // there to return.
  if (c.slot && (Interp_IsSilent() || APPL_RunMode != 1 || ToolSideEvaluation())) return CliSdoReturnValue(c.slot);
  return FailWith16(c.flags);
}

// Parses "(", an optional "#channel,", the object, then an optional type name and default. The
// whole text is scanned before any test of whether a transfer is possible, so the cursor also
// advances on calls that transfer nothing.
int32_t SdoAccess(uint8_t flags) {
  SdoCall c{};
  c.flags = flags;
  const bool assign = (flags & EF_ASSIGN) != 0;
  const bool syntax = (flags & EF_SYNTAX_ONLY) != 0;
  if (!Scan_AcceptOpenParen()) {
    Interp_SetError(IE_MISSING_LPAREN);
    return ErrorResult();
  }
  if (Scan_AcceptChar('#')) {
    c.channel = CalcSum(NestedFlags(flags));
    if (!Scan_AcceptComma()) {
      Interp_SetError(IE_COMMA_EXPECTED);
      return ErrorResult();
    }
  }
  ParseObject(flags, &c.index, &c.subindex);
  Scan_SkipBlanks();
  // Only a comma or the closing parenthesis may follow the object; other text is an error before
  // anything is sent.
  if (*Cur() != ',' && *Cur() != ')') {
    Interp_SetError(kCommaOrParenExpected);
    return ErrorResult();
  }
  if (Scan_AcceptComma()) {
    // The type name is tried on a copy of the cursor. If it is none, the same text is evaluated
    // from its start as the default value.
    const char* p = Cur();
    const int type = Interp_ParseDataTypeName(&p);
    if (type >= 0) {
      Cur() = p;
      c.dataType = uint8_t(type);
      c.typeGiven = true;
      if (Scan_AcceptComma()) TakeSum(flags, &c.def);
    } else {
      TakeSum(flags, &c.def);
    }
  }
  Scan_AcceptCloseParen();
  // A valid default, a syntax check, tool-side evaluation or the check context makes failures
  // quiet.
  c.quiet = ValidDefault(c) || syntax || ToolSideEvaluation() || Interp_Context() == IC_CHECK;

  // 1. the value to write
  if (assign) {
    if (Scan_AcceptAssign()) {
      TakeSum(flags, &c.write);
      if (c.write.type == VT_ERROR) {
        c.dataType = 0;
      } else if (!c.typeGiven) {
        // Without a type name the value chooses the type: a text goes out as string, 1.5 as 32-bit
        // float and 7 as 32-bit integer.
        c.dataType = c.write.type == VT_STRING ? kString : c.write.type == VT_FLOAT ? kReal32 : kInt32;
      }
    } else {
      TakePending(&c.write);
      // For a string object the pending text is used even if the pending value is marked as a
      // number.
      if (c.dataType == kString && c.write.type != VT_STRING) c.write.type = VT_STRING;
    }
  }
  // 2. channel
  if (c.channel < 0 || c.channel > 15) {
    // Everything below uses the channel as an index into 16 slots, so it has to be checked before
    // the cache and the transfer.
    Report(flags, "Illegal SDO client index (%ld) .", long(c.channel));
    return ValidDefault(c) ? ReturnValue(c.def) : Interp_IntResult(0);
  }
  // 3. cache slot
  if (c.index != 0) {
    c.slot = FindSlot(c.index, c.subindex, uint8_t(c.channel));
    // A new slot is claimed only in run mode 1 and outside tool-side evaluation. It is claimed
    // before the transfer, so an object whose read fails occupies one too.
    if (!c.slot && APPL_RunMode == 1 && !ToolSideEvaluation() && (c.slot = FreeSlot()) != nullptr) {
      *c.slot = SdoResultRecord{};
      c.slot->index = c.index;
      c.slot->subindex = c.subindex;
      c.slot->channel = uint8_t(c.channel);
      c.slot->dataType = c.dataType;
    }
  }
  // 4. is a transfer possible?
  const int32_t scan = COP_NodeScanState;
  // The node scan blocks transfers in every state except 0 and 7.
  if (syntax || !XUT_Prot_SdoClientUsable(c.channel) || APPL_RunMode != 1 || ToolSideEvaluation() ||
      SdoTimeoutFlag || (scan != 0 && scan != 7))
    return NoTransfer(c);
  // 5. a transfer still running on the channel
  if (!WaitSdo(c.channel)) return WaitOrStartFailed(c, "Waiting for SDO failed .");
  // 6. write data
  if (assign && !PrepareWrite(c)) return ErrorResult();
  // 7. the transfer
  CliSdo.resultState = 0;
  // Set before the start, because CliSdoCallback compares against it and would throw away a
  // completion that arrived before the channel was noted.
  g_waitingChannel = c.channel;
  if (!XutProt(c.channel, c.index, c.subindex, CliSdoCallback, 's', assign ? 1 : 0, c.dataType)) {
    g_waitingChannel = -1;
    return WaitOrStartFailed(c, "Couldn't start SDO transfer .");
  }
  const int ended = WaitSdo(c.channel);
  // Cleared before the outcome is tested, so that the answer to a wait given up here is dropped by
  // the callback.
  g_waitingChannel = -1;
  if (!ended) return WaitOrStartFailed(c, "Waiting for SDO transfer failed .");
  // The state was set to 0 before the start; if it still is, no completion was recorded and the
  // transfer counts as failed.
  if (CliSdo.resultState == 0) CliSdo.resultState = 5;  // ended without its completion
  // 8. result
  return Finish(c, assign);
}

int32_t SdoComponent(uint8_t flags) {
  ++Cur();  // "."
  int channel = 0;
  if (*Cur() == '#') {
    ++Cur();
    channel = int(Scan_PtrParseDecimal(&Cur()));
  }
  if (channel > 15) {
    Report(flags, "Illegal SDO client index (%ld) .", long(channel));
    return Interp_IntResult(0);
  }
  const bool assign = (flags & EF_ASSIGN) != 0;
  if (Scan_PtrAcceptText(&Cur(), "abort")) {
    if (Scan_PtrAcceptText(&Cur(), ".index")) return Interp_IntResult(CliSdo.lastAbortIndex);
    if (Scan_PtrAcceptText(&Cur(), ".subindex")) return Interp_IntResult(CliSdo.lastAbortSubindex);
    if (assign) CliSdo.lastAbort = uint32_t(AssignedInteger(flags));
    // A timeout abort is held back until it has happened three times in a row: with a count of 1
    // or 2 the script reads 0, from 3 on 0x05040000. Other abort codes show at once.
    const uint32_t code = CliSdo.lastAbort == kSdoAbortTimeout && CliSdo.timeoutCount < 3 ? 0 : CliSdo.lastAbort;
    return Interp_IntResult(int32_t(code));
  }
  // Tested ahead of "time", which is the beginning of this name.
  if (Scan_PtrAcceptText(&Cur(), "timeout_ms")) {
    SdoClientParam& p = COP_SdoClients[channel];
    if (assign) {
      // The client parameter counts tenths of a millisecond: 500 ms is stored as 5000.
      p.timeout = uint32_t(AssignedInteger(flags)) * 10u;
      return ErrorResult();
    }
    // Rounds up, so a small nonzero timeout does not read as 0: a stored 15 gives 2 ms.
    return Interp_IntResult(int32_t((p.timeout + 9) / 10));
  }
  if (Scan_PtrAcceptText(&Cur(), "time")) return Interp_IntResult(int32_t(TIM_GetTime100us()));
  if (Scan_PtrAcceptText(&Cur(), "cn")) {
    // Accepts "cnt" as well as "cn"; both yield 0.
    if (*Cur() == 't') ++Cur();
    return Interp_IntResult(0);
  }
  if (*Cur() != 'a' && Scan_IsLetter(static_cast<unsigned char>(*Cur())))
    Report(flags, "sdo.%s : unknown component.", Cur());
  return ErrorResult();
}

// ---------------------------------------------------------------- obd

// Bytes of a data type as "obd" writes it; 0 when it has no fixed size.
int TypeSize(uint8_t type) {
  switch (type) {
    case kBoolean:
    case kInt8:
    case kUns8: return 1;
    case kInt16:
    case kUns16: return 2;
    case kInt32:
    case kUns32:
    case kReal32: return 4;
    case kReal64: return 8;
    default: return 0;
  }
}

int32_t ObdComponent(uint8_t flags) {
  ++Cur();  // "."
  if (Scan_PtrAcceptText(&Cur(), "abort")) {
    if (Scan_PtrAcceptText(&Cur(), ".index") || Scan_PtrAcceptText(&Cur(), ".subindex")) return Interp_IntResult(0);
    // Scripts set and read this value; failed dictionary accesses are recorded in copErr instead.
    if (flags & EF_ASSIGN) CliObd.abortValue = AssignedInteger(flags);
    return Interp_IntResult(CliObd.abortValue);
  }
  // Holds the code of the last failed access; a later success does not clear it.
  if (Scan_PtrAcceptText(&Cur(), "coperr")) return Interp_IntResult(CliObd.copErr);
  return ErrorResult();
}

int32_t ObdWrite(uint16_t index, uint8_t subindex, uint8_t type, const Value& v) {
  uint8_t data[8] = {};
  int size = TypeSize(type);
  // A type without fixed size is still writable if the value is text; a number for such a type is
  // a conflict, since its byte count is unknown.
  const bool text = type == kString || (size == 0 && v.type == VT_STRING);
  if (text) {
    size = StrLenBounded(v.text, 128);
  } else if (size == 0) {
    Interp_SetError(IE_TYPE_CONFLICT);
    return Interp_IntResult(0);
  }
  const void* source = data;
  if (text) {
    source = v.text;
  } else if (type == kReal32) {
    const float f = float(v.real);
    std::memcpy(data, &f, 4);
  } else if (type == kReal64) {
    std::memcpy(data, &v.real, 8);
  } else {
    // In little-endian order the low bytes come first, so a shorter type simply uses the front of
    // the buffer: 0x1234 written to a one-byte entry stores 0x34.
    PutLE32(data, uint32_t(v.integer));
  }
  const tCopKernel code = CcmWriteObjectValue(index, subindex, source, uint16_t(size));
  if (code != kCopSuccessful) {
    CliObd.copErr = uint8_t(code);
    // The call still returns 0 after a failure, so this code is what tells the interpreter.
    Intp->ErrorCode = kFunctionFailed;
  }
  return Interp_IntResult(0);
}

int32_t ObdRead(uint16_t index, uint8_t subindex, uint8_t type, uint32_t size, bool typeGiven) {
  if (type == kString) {
    // With an explicit type the entry's size was not looked up, so the first try offers 4 bytes
    // and a longer text is fetched by the retry below.
    uint32_t room = typeGiven ? 4 : size;
    if (room > 127) room = 127;
    char text[128] = {};
    uint16_t n = uint16_t(room);
    tCopKernel code = room ? CcmReadObjectValue(index, subindex, text, &n) : tCopKernel(kCopSuccessful);
    // An entry of size 0 is not read at all and gives an empty string.
    if (!room) n = 0;
    // The retry offers 127 bytes, which leaves the last of the 128 zeroed bytes as terminator.
    if (code == kErrValueTooLong) {
      n = 127;
      code = CcmReadObjectValue(index, subindex, text, &n);
    }
    if (code != kCopSuccessful) {
      CliObd.copErr = uint8_t(code);
      return ErrorResult();
    }
    return StringResult(text, StrLenBounded(text, n > 127 ? 127 : n));
  }
  uint8_t raw[8] = {};
  uint16_t n = type == kReal64 ? 8 : 4;
  tCopKernel code = CcmReadObjectValue(index, subindex, raw, &n);
  // The value does not fit the numeric buffer, so it is read again and returned as text whatever
  // type was asked for.
  if (code == kErrValueTooLong) {
    char text[128] = {};
    n = 127;
    code = CcmReadObjectValue(index, subindex, text, &n);
    if (code == kCopSuccessful) return StringResult(text, StrLenBounded(text, n > 127 ? 127 : n));
  }
  if (code != kCopSuccessful) {
    CliObd.copErr = uint8_t(code);
    return ErrorResult();
  }
  if (type == kReal64) {
    double d;
    std::memcpy(&d, raw, 8);
    return FloatResult(d);
  }
  if (type == 0) type = TypeByLength(uint16_t(size));
  if (type == kString) return StringResult(reinterpret_cast<const char*>(raw), StrLenBounded((const char*)raw, n));
  const int32_t value = GetLEInt32(raw);
  // Preset to integer so that the test below can tell whether the conversion itself left a float
  // result, which must not be overwritten.
  Intp->ArgRes = {VT_INT, 0.0};
  const int32_t converted = Interp_ConvertRawValue(type, value);
  if (Intp->ArgRes.Type != VT_FLOAT) Interp_IntResult(converted);
  return converted;
}

int32_t ObdAccess(uint8_t flags) {
  const bool assign = (flags & EF_ASSIGN) != 0;
  if (!Scan_AcceptOpenParen()) {
    Interp_SetError(IE_MISSING_LPAREN);
    return ErrorResult();
  }
  uint16_t index;
  uint8_t subindex;
  ParseObject(flags, &index, &subindex);
  uint8_t type = 0;
  bool typeGiven = false;
  if (Scan_AcceptComma()) {
    const char* p = Cur();
    const int t = Interp_ParseDataTypeName(&p);
    if (t >= 0) {
      Cur() = p;
      type = uint8_t(t);
      typeGiven = true;
    }
  }
  Scan_AcceptCloseParen();
  // 1. type and size of the entry
  uint32_t size = 4;
  uint8_t missing = 0;
  if (!typeGiven) {
    uint8_t entryType = 0;
    // When the lookup fails, the type byte carries the stack's error code instead. It is kept
    // aside until the remaining text has been scanned.
    if (COP_GetEntryInfo(index, subindex, &entryType, &size)) type = entryType;
    else missing = entryType;
  }
  // 2. the value to write
  Value v;
  bool badValue = false;
  // The value is scanned before the access test so that a syntax check also moves past it.
  if (assign) {
    if (Scan_AcceptAssign()) {
      TakeSum(flags, &v);
      if (v.type == VT_ERROR) badValue = true;
      // ObdWrite takes real for the float types, so an integer value such as 3 must be present
      // there as 3.0.
      if (v.type != VT_FLOAT) v.real = double(v.integer);
    } else {
      TakePending(&v);
    }
    if (type == kString && v.type != VT_STRING) badValue = true;
  }
  // 3. is an access possible?
  if ((flags & EF_SYNTAX_ONLY) || !COP_IsRunning() || ToolSideEvaluation() || APPL_RunMode < 0 || APPL_RunMode > 1)
    return type == kString ? StringResult("< string >", 10) : Interp_IntResult(0);
  // Judged only after the running test, so a missing entry raises no error during a syntax check
  // or while the stack is stopped.
  if (missing) {
    CliObd.copErr = missing;
    if (assign) Intp->ErrorCode = kFunctionFailed;
    return ErrorResult();
  }
  if (assign) {
    if (badValue) return ErrorResult();
    return ObdWrite(index, subindex, type, v);
  }
  return ObdRead(index, subindex, type, size, typeGiven);
}

}  // namespace

// ---------------------------------------------------------------- interfaces

int32_t CliSdoReturnValue(const SdoResultRecord* record) {
  if (!record) return Interp_IntResult(0);
  if (record->dataType == kString) {
    const char* text = reinterpret_cast<const char*>(record->data);
    return StringResult(text, StrLenBounded(text, record->length > 127 ? 127 : record->length));
  }
  int32_t value = 0;
  if (!XUT_Prot_UnpackSdoValue(record->data, record->dataType, &value)) {
    Interp_SetError(IE_TYPE_CONFLICT);
    ReportInterpreterError(MSG_LEVEL_WARNING, "CliSdoReturnValue: %s .", Interp_ErrorText(IE_TYPE_CONFLICT));
    return ErrorResult();
  }
  // The unpacked integer holds the float's bits, the reverse of PrepareWrite: 0x3FC00000 comes
  // back as 1.5.
  if (record->dataType == kReal32) {
    float f;
    std::memcpy(&f, &value, 4);
    return FloatResult(double(f));
  }
  return Interp_IntResult(value);
}

// A dot directly behind the name selects a component; anything else is parsed as an object access
// in parentheses.
int32_t CalcSdo(uint8_t flags) {
  Intp->Dynamic = 1;
  return *Cur() == '.' ? SdoComponent(flags) : SdoAccess(flags);
}

int32_t CalcObd(uint8_t flags) {
  Intp->Dynamic = 1;
  return *Cur() == '.' ? ObdComponent(flags) : ObdAccess(flags);
}

void CliSdoResetSlots() {
  CliSdo = CliSdoState{};
  // A transfer still under way loses its waiter, so its completion cannot refill the cleared
  // record.
  g_waitingChannel = -1;
}
