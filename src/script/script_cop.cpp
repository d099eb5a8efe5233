// The script's "cop" library. Local accesses complete at once; an SDO transfer
// puts the context into a wait that Cop_SdoWaitPoll ends. Failures are error
// values carrying an SDO abort code or one of the library's own codes.
#include "script/script_cop.h"

#include <cstring>

#include "canopen/cop_slave.h"
#include "canopen/node_scan.h"
#include "canopen/obd_kest.h"
#include "canopen/sdoc.h"
#include "display/disp_page.h"
#include "base/common_bytes.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "model/appl_run_state.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_keywords.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "transfer/xut_prot.h"

// The one request shared by all accesses. A wait keeps a pointer to it until the transfer ends,
// and its first-abort fields outlive single accesses until the script or a module reset changes
// them.
ScriptCopRequest ScriptCopReq;

namespace {

constexpr uint8_t kOpcode = 0xE5;
constexpr uint8_t kAssign = 0x80;
constexpr int32_t kOperationSdo = 2;
constexpr uint8_t kVisibleString = 9, kOctetString = 10, kDomain = 15;
// Used for local writes of a size that cannot be handled; Cop_ErrorToAbortCode turns it into the
// out-of-memory abort.
constexpr uint8_t kStackNoResource = 8;

enum Member : int32_t {
  kNmtState = 0,
  kNodeId = 1,
  kSdo = 2,
  kSdo2 = 3,
  kObd = 4,
  kSendNmt = 5,
  kSetPdoEvent = 6,
  kErrorCode = 7,
  kErrorIndex = 8,
  kErrorSubindex = 9,
  kSupported = 10,
};

ScriptCopRequest& R() { return ScriptCopReq; }

uint32_t Now() {
  const uint32_t now = uint32_t(Clock_Ticks40k());
  // The result is not 0; such a reading becomes 1. The 32-bit tick count wraps after about 30
  // hours, so times must be compared by their signed difference.
  return now ? now : 1;
}

bool StackFull(const ScriptContext* ctx) { return ctx->depth >= uint32_t(SCRIPT_STACK_SIZE); }

void KeepFirst(uint32_t abort, uint16_t index, uint8_t subindex) {
  ScriptCopRequest& r = R();
  // Later failures do not replace the first one. Recording starts again once the stored code is 0,
  // which a script gets by assigning 0 to error_code.
  if (abort == 0 || r.firstAbort != 0) return;
  r.firstAbort = abort;
  r.firstAbortIndex = index;
  r.firstAbortSubindex = subindex;
}

void PushError(ScriptContext* ctx, uint32_t code) { Script_PushTyped(ctx, STC_ERROR, code); }

// The value on top of the stack, popped: its type word, value word and text.
struct Popped {
  uint32_t type = 0;
  uint32_t word = 0;
  bool isString = false;
  char text[2048] = {};  // the most a transfer buffer takes
  int length = 0;
};

bool PopValue(ScriptContext* ctx, Popped* out) {
  ScriptValueSlot* top = Script_StackTop(ctx, 0);
  if (!top) {
    Script_Error(ctx, IE_STACK_UNDERFLOW);
    return false;
  }
  out->type = top->v.type & ST_ATTR_CLEAR;
  out->isString = out->type == STC_STRING;
  if (out->isString) {
    const char* text = Script_TextOf(&top->v);
    // One byte is held back for the terminating zero, so at most 2047 characters are taken and
    // longer texts are cut.
    out->length = text ? StrLenBounded(text, int(sizeof out->text) - 1) : 0;
    if (text) std::memcpy(out->text, text, size_t(out->length));
    out->text[out->length] = 0;
    Script_Pop(ctx);
    return true;
  }
  // The raw word is read before the pop, which delivers an integer: a float 1.5 has to go out as
  // 0x3FC00000.
  const uint32_t bits = top->v.value;
  int32_t v = 0;
  Script_PopInt(ctx, &v);
  out->word = out->type == STC_FLOAT ? bits : uint32_t(v);  // a float keeps its bits
  return true;
}

// A byte array of the received bytes on the stack.
int PushByteArray(ScriptContext* ctx, const uint8_t* bytes, int count) {
  ScriptValueSlot* e = Script_PushEmpty(ctx);
  if (!e) return IE_STACK_UNDERFLOW;
  uint8_t* data = Script_PrepareByteArray(&e->v, count, SOWN_STACK);
  if (!data) {
    // Out of memory leaves an empty array on the stack, whereas a full stack leaves nothing. A
    // caller that wants an error value instead has to pop the array first, as ObdRead does.
    e->v = {STC_BYTE | ST_ARRAY1, 0};
    return IE_OUT_OF_MEMORY;
  }
  if (count > 0) std::memcpy(data, bytes, size_t(count));
  return 0;
}

// The test list of a transfer; 0 when it may start.
uint32_t RefusedCode(int channel) {
  const bool usable = XUT_Prot_SdoClientUsable(channel) != 0;
  // The order of the tests decides which code is reported: an unusable channel counts as "not
  // started" while CANopen is not running, and as "no client" otherwise.
  if (!usable && !COP_IsRunning()) return COP_ERR_NOT_STARTED;
  if (!usable) return COP_ERR_NO_CLIENT;
  if (XUT_Prot_IsSdoBusy(channel)) return COP_ERR_BUSY;
  if (APPL_RunMode != 1 || DISP_Page.switch_lock) return COP_ERR_DISPLAY;
  if (COP_NodeScanState != 0 && COP_NodeScanState != 7) return COP_ERR_NODE_SCAN;
  return 0;
}

// ---- obd ----

void ObdRead(ScriptContext* ctx, uint8_t dataType, uint32_t size, uint32_t type) {
  ScriptCopRequest& r = R();
  // With a free slot ensured here, the element pushed for a string below can be used without a
  // null test.
  if (StackFull(ctx)) return void(Script_Error(ctx, IE_STACK_UNDERFLOW));
  if (dataType == kVisibleString || (type & ST_ATTR_CLEAR) == STC_STRING) {
    ScriptValueSlot* e = Script_PushEmpty(ctx);
    e->v = {STC_STRING, 0};
    if (size == 0) return;
    // The cap keeps the text and its terminating zero within a 16-bit length.
    const uint16_t room = uint16_t(size > 0xFFFE ? 0xFFFE : size);
    if (!Script_PrepareString(&e->v, room, SOWN_STACK)) {
      e->v = {STC_ERROR, kSdoAbortOutOfMemory};
      return;
    }
    char* text = static_cast<char*>(TA_ToPtr(e->v.value, uint32_t(room) + 1));
    // Goes in as the room available and comes back as the number of bytes read.
    uint16_t n = room;
    const tCopKernel code = CcmReadObjectValue(r.index, r.subindex, text, &n);
    if (code != kCopSuccessful) {
      // The string's storage is released before the slot is overwritten with the error value;
      // afterwards nothing would refer to it.
      Script_FreeValue(&e->v);
      e->v = {STC_ERROR, Cop_ErrorToAbortCode(code)};
      return;
    }
    text[n < room ? n : room] = 0;
    return;
  }
  if (dataType == kOctetString || dataType == kDomain || (type & ST_ATTR_CLEAR) == (STC_BYTE | ST_ARRAY1)) {
    uint8_t bytes[256] = {};
    // Byte arrays are cut to 256 bytes. A size of 0 skips the read and gives an empty array.
    uint16_t n = uint16_t(size > sizeof bytes ? sizeof bytes : size);
    const tCopKernel code = n ? CcmReadObjectValue(r.index, r.subindex, bytes, &n) : tCopKernel(kCopSuccessful);
    if (code != kCopSuccessful) {
      const uint32_t abort = Cop_ErrorToAbortCode(code);
      KeepFirst(abort, r.index, r.subindex);
      return PushError(ctx, abort);
    }
    if (PushByteArray(ctx, bytes, n) == IE_OUT_OF_MEMORY) {
      Script_Pop(ctx);
      PushError(ctx, kSdoAbortOutOfMemory);
    }
    return;
  }
  // Zeroed because the object may have fewer than four bytes: a one-byte object holding 0x80 then
  // reads as 0x00000080.
  uint8_t raw[4] = {};
  uint16_t n = 4;
  const tCopKernel code = CcmReadObjectValue(r.index, r.subindex, raw, &n);
  if (code != kCopSuccessful) {
    const uint32_t abort = Cop_ErrorToAbortCode(code);
    KeepFirst(abort, r.index, r.subindex);
    return PushError(ctx, abort);
  }
  Script_PushTyped(ctx, type, GetLE32(raw));
}

void ObdWrite(uint8_t dataType, uint32_t size, const Popped& v) {
  ScriptCopRequest& r = R();
  uint8_t code;
  if (dataType == kVisibleString) {
    const uint8_t zero = 0;
    // An empty text, or a value that is not a string, is written as a single zero byte.
    code = v.isString && v.length > 0 ? CcmWriteObjectValue(r.index, r.subindex, v.text, uint16_t(v.length))
                                      : CcmWriteObjectValue(r.index, r.subindex, &zero, 1);
  } else if (size >= 1 && size <= 4) {
    uint8_t raw[4];
    // The low bytes come first, so passing only the object's size cuts the value correctly: 0x1234
    // with size 2 writes 34 12.
    PutLE32(raw, v.word);
    code = CcmWriteObjectValue(r.index, r.subindex, raw, uint16_t(size));
  } else {
    code = kStackNoResource;
  }
  if (code != 0) {
    // The driver's own code is kept beside the abort code that the script sees.
    r.localWriteError = code;
    KeepFirst(Cop_ErrorToAbortCode(code), r.index, r.subindex);
  }
}

// ---- sdo, sdo2 ----

void SdoAccess(ScriptContext* ctx, bool write, int channel, uint32_t type, int32_t timeoutMs) {
  ScriptCopRequest& r = R();
  SdoClientParam& client = COP_SdoClients[channel];
  // Counted in tenths of a millisecond: 200 ms become 2000. Without a timeout from the script the
  // client's present one applies, and without that 5000, which is 500 ms.
  int32_t t = timeoutMs > 0 ? timeoutMs * 10 : int32_t(client.timeout);
  if (t <= 0) t = 5000;
  uint8_t dataType = Cop_DataTypeOf(type);
  if (const uint32_t refused = RefusedCode(channel)) {
    // A write has no result, so a refused one only drops its value; a refused read pushes the
    // reason in place of the data.
    if (write) Script_Pop(ctx);
    else PushError(ctx, refused);
    return;
  }
  SdoTransferSlot& slot = SdoSlots[channel];
  if (write) {
    Popped v;
    if (!PopValue(ctx, &v)) return;
    // When neither the script nor the library named a type, the type of the value itself decides
    // how it is sent.
    if (type == 0) type = v.type;
    if (dataType == 0) dataType = Cop_DataTypeOf(type);
    const int filled = dataType == kVisibleString
                           ? (v.isString ? XUT_Prot_SetSdoData(reinterpret_cast<const uint8_t*>(v.text), v.length,
                                                              kVisibleString, &slot)
                                         : XUT_Prot_SetSdoData(reinterpret_cast<const uint8_t*>(""), 1,
                                                              kVisibleString, &slot))
                           : XUT_Prot_PackSdoValue(int32_t(v.word), dataType, &slot);
    if (!filled) return KeepFirst(kSdoAbortParameter, r.index, r.subindex);
  }
  // Written into the client and not restored here, so a later access without its own timeout takes
  // this value over.
  client.timeout = uint32_t(t);
  // The wait is set up before the transfer starts, because it clears the completion code and would
  // otherwise wipe out an early completion. It lasts 50 ms longer than the transfer: 5000 tenths
  // give 550 ms.
  if (!Cop_StartSdoWait(ctx, &r, kOperationSdo, t / 10 + 50)) {
    if (!write) PushError(ctx, 20);
    return;
  }
  // Set before the start, since Cop_SdoDone ignores a completion that arrives while nothing is
  // waiting.
  r.waiting = 1;
  if (!XutProt(channel, r.index, r.subindex, Cop_SdoDone, 's', write ? 1 : 0, dataType)) {
    r.waiting = 0;
    if (write) KeepFirst(kSdoAbortGeneral, r.index, r.subindex);
    // The saved context on top of the stack has to go first, so that the error value lands where
    // the read's result is expected.
    Cop_CancelSdoWait(ctx);
    if (!write) PushError(ctx, 20);
  }
}

void RunAccess(ScriptContext* ctx, int32_t member, bool write) {
  ScriptCopRequest& r = R();
  r.writeFlag = write ? 1 : 0;
  r.reserved = 0;
  r.channel = 0;
  // Cop_PushSdoResult reads four bytes even for shorter numbers, so the bytes that a transfer does
  // not fill must be 0.
  std::memset(r.data, 0, 4);
  int channel = 0;
  if (member == kSdo2) {
    // The pops follow the compiled order: channel (sdo2 only), index, subindex, type, then the
    // timeout for transfers. A value to write lies deepest and is popped last.
    channel = Script_PopIntValue(ctx);
    // A channel outside 0 to 15 is replaced by 0, which keeps the later array accesses in range.
    if (channel < 0 || channel > 15) channel = 0;
  }
  r.index = uint16_t(Script_PopIntValue(ctx));
  r.subindex = uint8_t(Script_PopIntValue(ctx));
  uint32_t type = uint32_t(Script_PopIntValue(ctx));
  if (member == kObd) {
    uint8_t dataType = 0;
    uint32_t size = 0;
    if (!COP_GetEntryInfo(r.index, r.subindex, &dataType, &size)) {
      // After a failed lookup dataType holds the error code, not a type. It is therefore converted
      // here and then cleared.
      KeepFirst(Cop_ErrorToAbortCode(dataType), r.index, r.subindex);
      dataType = 0;
      size = 0;
    } else if (type == 0) {
      type = Cop_ScriptTypeOf(dataType);
    }
    if (!write) return ObdRead(ctx, dataType, size, type);
    Popped v;
    if (!PopValue(ctx, &v)) return;
    if (type == 0) type = v.type;
    if (dataType == 0) dataType = Cop_DataTypeOf(type);
    return ObdWrite(dataType, size, v);
  }
  r.channel = uint8_t(channel);
  const int32_t timeoutMs = Script_PopIntValue(ctx);
  SdoAccess(ctx, write, channel, type, timeoutMs);
}

// error_code, error_index, error_subindex: read, or set from the value on the stack.
void RunErrorMember(ScriptContext* ctx, int32_t member, bool write) {
  ScriptCopRequest& r = R();
  if (write) {
    const uint32_t v = uint32_t(Script_PopIntValue(ctx));
    // Assigning 0 lets KeepFirst record the next failure; any other value blocks it.
    if (member == kErrorCode) r.firstAbort = v;
    else if (member == kErrorIndex) r.firstAbortIndex = uint16_t(v);
    else r.firstAbortSubindex = uint8_t(v);
    return;
  }
  const uint32_t v = member == kErrorCode    ? r.firstAbort
                     : member == kErrorIndex ? r.firstAbortIndex
                                             : r.firstAbortSubindex;
  Script_PushInt(ctx, int32_t(v));
}

}  // namespace

uint32_t Cop_ScriptTypeOf(uint8_t dataType) {
  // Not an exact inverse of Cop_DataTypeOf: codes 1, 2 and 5 all become a byte, and a byte goes
  // back as 5. Unknown codes give 0, which callers treat as "no type given".
  switch (dataType) {
    case 1:
    case 2:
    case 5: return STC_BYTE;
    case 3: return STC_INT16;
    case 4: return STC_INT;
    case 6: return STC_WORD;
    case 7: return STC_DWORD;
    case 8: return STC_FLOAT;
    case kVisibleString: return STC_STRING;
    case kOctetString:
    case kDomain: return STC_BYTE | ST_ARRAY1;
    default: return 0;
  }
}

uint8_t Cop_DataTypeOf(uint32_t scriptType) {
  // The encoding bits are masked out, so a string maps to the same code in each encoding. Arrays
  // and other types give 0.
  switch (scriptType & ~ST_ENC_MASK) {
    case STC_INT: return 4;
    case STC_FLOAT: return 8;
    case STC_STRING: return kVisibleString;
    case STC_BYTE: return 5;
    case STC_WORD: return 6;
    case STC_DWORD: return 7;
    case STC_INT16: return 3;
    default: return 0;
  }
}

uint32_t Cop_ErrorToAbortCode(uint8_t e) {
  struct Row {
    uint8_t first, last;
    uint32_t abort;
  };
  static constexpr Row kRows[] = {
      {8, 8, kSdoAbortOutOfMemory}, {160, 160, kSdoAbortOutOfMemory}, {9, 9, kSdoAbortParameter},
      {32, 36, kSdoAbortValueRange}, {37, 37, kSdoAbortDeviceState}, {64, 71, kSdoAbortDeviceState},
      {48, 49, kSdoAbortNoObject}, {50, 50, kSdoAbortNoSubindex}, {51, 51, kSdoAbortWriteOnly},
      {52, 52, kSdoAbortReadOnly}, {53, 53, kSdoAbortNoAccess}, {54, 55, kSdoAbortInternal},
      {56, 56, kSdoAbortValueTooLow}, {57, 57, kSdoAbortValueTooHigh}, {58, 58, kSdoAbortLength},
  };
  // The ranges do not overlap, so the order of the rows does not matter: 35 falls into 32 to 36
  // and gives the value range abort. Code 0 would give the general abort, so this is to be called
  // only after a failure.
  for (const Row& row : kRows)
    if (e >= row.first && e <= row.last) return row.abort;
  return kSdoAbortGeneral;
}

int Cop_StartSdoWait(ScriptContext* ctx, ScriptCopRequest* request, int32_t operation, int32_t timeoutMs) {
  // The context is pushed before any wait field changes. On failure nothing has been altered, and
  // the caller must not start a transfer.
  if (!ctx || !request || !Script_PushContext(ctx)) return 0;
  // 40 ticks make a millisecond, so 550 ms are 22000 ticks. The cap at 0x7FFFFFFF is the longest
  // span that the signed comparison in Cop_SdoWaitPoll can tell from a time already past.
  int64_t ticks = int64_t(timeoutMs) * 40;
  if (ticks < 0) ticks = 0;
  if (ticks > 0x7FFFFFFF) ticks = 0x7FFFFFFF;
  ctx->run.waitFlag = 1;
  ctx->run.waitOperation = operation;
  const char* label = operation == kOperationSdo ? "cop.sdo" : "cop.xyz";
  StrCopyBounded(ctx->run.waitLabel, label, int(sizeof ctx->run.waitLabel));
  ctx->run.waitObject = request;
  ctx->run.waitCallback = Cop_SdoWaitPoll;
  ctx->run.runFlag = 0;
  ctx->run.wakeTick = Now() + uint32_t(ticks);
  // A code left from an earlier transfer would make the first poll end the wait at once.
  request->completion = 0;
  return 1;
}

void Cop_SdoDone(int channel) {
  if (channel < 0 || channel >= 16) return;
  SdoTransferSlot& slot = SdoSlots[channel];
  ScriptCopRequest& r = R();
  // A late completion of a transfer whose wait already ended completes nothing.
  const bool own = r.waiting && r.channel == channel && r.index == slot.request.objIndex &&
                   r.subindex == slot.request.objSubindex;
  if (own) {
    r.lastAbort = slot.abortCode;
    KeepFirst(slot.abortCode, r.index, r.subindex);
    if (!r.writeFlag) {
      // Longer answers are cut to 128 bytes; the closing zero is added only when there is room for
      // it.
      r.count = slot.length > 128 ? 128 : slot.length;
      std::memcpy(r.data, slot.data, r.count);
      if (r.count < 128) r.data[r.count] = 0;
      r.dataType = slot.dataType;
    }
    // Code 0 means "still running" to the poll, so a slot state of 0 is reported as 5, a failure.
    r.completion = slot.state ? slot.state : 5;
    r.waiting = 0;
  }
  // The slot is cleared in either case, also when the completion did not belong to the present
  // wait.
  slot.state = 0;
  slot.requester = 0;
}

int32_t Cop_SdoWaitPoll(ScriptContext* ctx) {
  auto* r = static_cast<ScriptCopRequest*>(ctx->run.waitObject);
  if (!r) r = &R();
  // The signed difference holds across the wrap of the tick count: with a wake tick of 0x10 and a
  // present tick of 0xFFFFFFF0 it is -32, so the wait goes on.
  if (r->completion == 0 && int32_t(Now() - ctx->run.wakeTick) >= 0) {
    // The deadline passed: a time-out, whatever an earlier transfer left.
    r->completion = 5;
    r->lastAbort = kSdoAbortTimeout;
    // From here on a late answer no longer counts as the request's own, so it cannot complete a
    // wait that has ended.
    r->waiting = 0;
    KeepFirst(kSdoAbortTimeout, r->index, r->subindex);
  }
  if (r->completion == 0) return 0;
  // The context is restored before the result is pushed, because its saved copy lies on top of the
  // stack.
  Script_RestoreContext(ctx);
  if (!r->writeFlag) Cop_PushSdoResult(r, ctx);
  // Consumes the completion. The return value is 0 in both cases; the end of the wait shows only
  // in the restored context.
  r->completion = 0;
  return 0;
}

int Cop_CancelSdoWait(ScriptContext* ctx) {
  ScriptValueSlot* top = ctx ? Script_StackTop(ctx, 0) : nullptr;
  // Anything but a saved context on top is left alone and answered with 0, so a value of the
  // script is not removed by mistake.
  if (!top || (top->v.type & ST_ATTR_CLEAR) != STC_EXCONTEXT) return 0;
  Script_RestoreContext(ctx);
  return 1;
}

int Cop_PushSdoResult(ScriptCopRequest* r, ScriptContext* ctx) {
  if (StackFull(ctx)) return IE_STACK_UNDERFLOW;
  if (r->completion != 4) {
    // Code 4 is success. For 5 the abort code is pushed if there is one; each other outcome gives
    // the error value 16.
    PushError(ctx, r->completion == 5 && r->lastAbort != 0 ? r->lastAbort : 16);
    return 0;
  }
  switch (r->dataType) {
    case 0:
      // Without a known type the number of bytes decides: the three bytes 11 22 33 become the
      // DWORD 0x332211. With no bytes, or more than four, an empty value is pushed.
      switch (r->count) {
        case 1: Script_PushTyped(ctx, STC_BYTE, r->data[0]); break;
        case 2: Script_PushTyped(ctx, STC_WORD, GetLE16(r->data)); break;
        case 3: Script_PushTyped(ctx, STC_DWORD, GetLE24(r->data)); break;
        case 4: Script_PushTyped(ctx, STC_DWORD, GetLE32(r->data)); break;
        default: Script_PushEmptyValue(ctx, 0); break;
      }
      return 0;
    case kVisibleString: {
      // Holds the 128 bytes that Cop_SdoDone stores at most, plus the closing zero.
      char text[129];
      std::memcpy(text, r->data, r->count);
      text[r->count] = 0;
      const uint32_t before = ctx->depth;
      Script_PushString(ctx, text, 0);
      // An unchanged depth shows that nothing was pushed. A text that is not empty but has value 0
      // on the stack found no storage.
      if (ctx->depth == before) return IE_STACK_UNDERFLOW;
      return text[0] && Script_StackTop(ctx, 0)->v.value == 0 ? IE_OUT_OF_MEMORY : 0;
    }
    case kOctetString:
    case kDomain: return PushByteArray(ctx, r->data, r->count);
    default: Script_PushTyped(ctx, Cop_ScriptTypeOf(r->dataType), GetLE32(r->data)); return 0;
  }
}

int ScriptCop_Compile(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  const ScriptKeyword* member = Script_LibraryMember(c);
  if (!member) return c->errorCode;
  if (member->argCount > 6) return Script_CompileError(c, IE_TOO_MANY_ARGS);
  int mode = ctx->exprMode;
  if (mode > 2) return Script_CompileError(c, IE_NOT_LVALUE);
  const char* positions[SCRIPT_MAX_ARGS];
  int n = 0;
  if (member->argCount > 0 && Script_ScanArgumentList(c, 0, member->argCount, &n, positions)) return c->errorCode;
  // In a statement the target is recognised only by the sign after the arguments: "=" or ":="
  // turns it into an assignment, while "==" does not.
  if (mode == 2 && (member->flags & KWF_WRITABLE)) {
    const char ch = Script_SkipBlanks(c);
    if ((ch == '=' && c->source[1] != '=') || (ch == ':' && c->source[1] == '=')) mode = 1;
  }
  if (mode == 1) {
    if (!(member->flags & KWF_WRITABLE)) return Script_CompileError(c, IE_NOT_LVALUE);
    // Compiled before the arguments, so the value ends up below them, where the run side pops it
    // last.
    if (Script_CompileAssignedValue(c)) return c->errorCode;
  }
  // Left-out arguments are filled with 0, pushed first because the arguments follow in reverse.
  // With four declared and one given, three zeros go below the first argument. A type of 0 lets
  // the access work it out, a timeout of 0 uses the client's.
  for (int i = member->argCount - 1; i >= n; --i) Script_EmitPushInt(ctx, 0);
  if (n > 0 && Script_CompileArgsReversed(c, n, 0, positions)) return c->errorCode;
  Script_EmitOpcode(ctx, kOpcode);
  Script_EmitByte(ctx, uint8_t((member->token & 0x7F) | (mode == 1 ? kAssign : 0)));
  // A statement uses no result, so what the member pushes is dropped again.
  if (mode == 2 && member->resultCount > 0) Script_EmitDrop(ctx, member->resultCount);
  return c->errorCode;
}

void ScriptCop_Run(ScriptContext* ctx) {
  const uint8_t memberByte = Script_ReadMemberByte(ctx);
  const bool write = (memberByte & kAssign) != 0;
  const int32_t member = memberByte & 0x7F;
  switch (member) {
    case kNmtState:
      if (!Script_RefuseWrite(ctx, write)) Script_PushInt(ctx, COP_GetNmtState());
      return;
    case kNodeId:
      if (!Script_RefuseWrite(ctx, write)) Script_PushInt(ctx, COP_GetNodeId());
      return;
    case kSdo:
    case kSdo2:
    case kObd: return RunAccess(ctx, member, write);
    case kSendNmt: {
      // The first argument is on top, so the node is popped before the state.
      const int32_t node = Script_PopIntValue(ctx);
      const int32_t state = Script_PopIntValue(ctx);
      Script_PushInt(ctx, COP_SendNmtCommand(node, state) ? 1 : 0);
      return;
    }
    case kSetPdoEvent: Script_PushInt(ctx, COP_RequestTpdo(Script_PopIntValue(ctx)) ? 1 : 0); return;
    case kErrorCode:
    case kErrorIndex:
    case kErrorSubindex: return RunErrorMember(ctx, member, write);
    case kSupported:
      if (!Script_RefuseWrite(ctx, write)) Script_PushInt(ctx, 1);
      return;
    default: Script_Error(ctx, IE_ILLEGAL_SUBTOKEN); return;
  }
}

// Clears the recorded first abort and the waiting mark as well, so an answer still under way no
// longer counts as the request's own.
void ScriptCop_ResetModule() { ScriptCopReq = ScriptCopRequest{}; }
