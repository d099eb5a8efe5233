// The DAQ sampler as the interpreter and the scripts see it: channel sources
// and their names, the display interpreter's "daq[n]" and the "daq" library.
#include <cstdio>
#include <cstring>

#include "devices/tim_timebase.h"
#include "model/appl_data.h"
#include "base/common_numbers.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_types.h"
#include "script/cli_script_vm.h"
#include "script/daq.h"

// An entry of -1 fails the channel range test in Daq_FeedAnalogInputs, so after a reset an analog
// input feeds no channel until it is assigned again.
void Daq_ResetAssignments() {
  for (int32_t& a : DaqAnalogInputChannel) a = -1;
  for (int32_t& d : DaqDigitalInputChannel) d = -1;
}

// Takes at most the first 8 values. The result counts inputs without a channel too, so it says how
// many values were looked at, not how many samples were stored; null values or a count of 0 or
// less give 0.
int Daq_FeedAnalogInputs(const int16_t* values, int count, uint32_t time) {
  if (!values || count <= 0) return 0;
  const int n = count < 8 ? count : 8;
  for (int i = 0; i < n; ++i) {
    const int32_t ch = DaqAnalogInputChannel[i];
    if (ch < 0 || ch >= DAQ_CHANNELS) continue;
    // Full scale 32767 becomes 1.0 and -32768 lands just below -1.0.
    float v = float(values[i]) / 32767.0f;
    uint32_t bits;
    // The sample is handed over as the float's bit pattern; a plain conversion to uint32_t would
    // lose the fraction and the sign.
    std::memcpy(&bits, &v, 4);
    Daq_PutSample(ch, bits, 1, time);
  }
  return n;
}

// Reserves nothing: until the caller sets the channel's source, a second call returns the same
// channel.
int Daq_FindFreeChannel() {
  for (int i = 0; i < DAQ_CHANNELS; i++)
    if (DaqChannelSource[i] == 0) return i;
  return -1;
}

const char* Daq_ChannelSourceName(int32_t channel) {
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  static char text[48];
  if (channel < 0 || channel >= DAQ_CHANNELS) {
    std::snprintf(text, sizeof text, "unknown[%d]", int(channel));
    return text;
  }
  const int32_t source = DaqChannelSource[channel];
  struct Range {
    int32_t first, last;
    const char* format;
  };
  // The index shown is the source minus the first number of its range, so 1012 gives
  // "digital_in[2]". 1009 lies in no range and stays unknown.
  static const Range kRanges[] = {
      {1000, 1007, "analog_in[%d]"},      {1008, 1008, "mic_in"},
      {1010, 1013, "digital_in[%d]"},     {1014, 1017, "frequency_in[%d]"},
      {1018, 1021, "pulse_counter[%d]"},
  };
  if (source == 0) {
    std::snprintf(text, sizeof text, "unused");
  } else if (source >= 1 && source <= 255) {
    // Variable sources count from 1 and the table from 0, so source 5 is entry 4. The name is cut
    // at 40 characters to fit the buffer.
    const EEP_VarDef& v = APPL_VarDefs()[source - 1];
    if (VarSlotInUse(v)) std::snprintf(text, sizeof text, "%.40s", v.Name);
    else std::snprintf(text, sizeof text, "var[%d]", int(source - 1));
  } else {
    // Written first as the default; a matching range below overwrites it.
    std::snprintf(text, sizeof text, "unknown[%d]", int(source));
    for (const Range& r : kRanges)
      if (source >= r.first && source <= r.last) std::snprintf(text, sizeof text, r.format, int(source - r.first));
  }
  return text;
}

int32_t Daq_ParseChannelArg(uint8_t) {
  if (!Scan_AcceptChar('[')) {
    Interp_SetError(IE_SYNTAX);
    Intp->ArgRes = {VT_ERROR, 0.0};
    return 0;
  }
  Scan_SkipBlanks();
  const uint32_t channel = Scan_PtrParseDecimal(&Intp->ScanPtr);
  Scan_AcceptChar(']');
  float value = 0.0f;
  // The number is unsigned, so one comparison covers the whole range. A channel out of range gives
  // 0.0 without an error.
  if (channel < uint32_t(DAQ_CHANNELS)) {
    uint32_t time = 0;
    Daq_ReadChannel(int(channel), 1, 0, nullptr, &time, 0, DAQ_TYPE_FLOAT, &value, 0.0f);
  }
  // The caller gets the sample twice: as a float in ArgRes with its fraction, and as an integer in
  // the return value.
  Intp->ArgRes = {VT_FLOAT, double(value)};
  return DoubleToInt32(value);
}

// ---- the "daq" library -------------------------------------------------------------------

int Daq_Compile(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  const ScriptKeyword* row = Script_CompilerRow();
  if (!row || row->token != 0) return Script_CompileError(c, IE_MISSING_COMPONENT);
  if (ctx->exprMode == 1) return Script_CompileError(c, IE_NOT_LVALUE);
  const char* positions[SCRIPT_MAX_ARGS];
  int n = 0;
  if (Script_ScanArgumentList(c, 0, 4, &n, positions)) return c->errorCode;
  if (n < 2) return Script_CompileError(c, IE_MISSING_ARG);
  if (Script_CompileArgsReversed(c, n, 0x2, positions)) return c->errorCode;
  // The count goes on last because Daq_Run pops it first. Below it, from the top down, lie the
  // channel, the array, and then the optional start time and length.
  Script_EmitPushInt(ctx, n);
  Script_EmitOpcode(ctx, 0xE6);
  Script_EmitByte(ctx, uint8_t(row->token));
  if (ctx->exprMode == 2) Script_EmitDrop(ctx, 1);
  return c->errorCode;
}

namespace {
// The float array a pointer entry names, null when it names no array; error 22
// for an array outside script memory, 11 for one of another element type.
ScriptArrayHeader* TargetArray(ScriptContext* ctx, const ScriptValue& ref, int* error) {
  *error = 0;
  const ScriptValue* target = &ref;
  // A plain pointer leads to another value that holds the array, while a reference carries the
  // array's address in itself.
  if ((ref.type & ST_PTR) && !(ref.type & ST_REF)) target = Script_Ptr<ScriptValue>(ref.value);
  if (!target || !(target->type & ST_ARRAY_MASK)) return nullptr;
  // The address is checked before it is used as a header, since the caller reads sizes and writes
  // samples through it.
  if (Script_MemoryKindOf(ctx, target->value) <= 0) return *error = IE_ILLEGAL_POINTER, nullptr;
  if ((target->type & ST_BASE_MASK) != STC_FLOAT) return *error = IE_TYPE_CONFLICT, nullptr;
  return Script_Ptr<ScriptArrayHeader>(target->value);
}
}  // namespace

void Daq_Run(ScriptContext* ctx) {
  const uint8_t member = *Script_PcPtr(ctx);
  ctx->pc += 1;
  // The low seven bits select the member and 0 is the one that exists here; the top bit marks an
  // assignment.
  if ((member & 0x7F) != 0) return void(Script_Error(ctx, IE_ILLEGAL_SUBTOKEN));
  if (member & 0x80) return void(Script_Error(ctx, IE_READ_ONLY));
  int32_t argc = 0, channel = 0;
  if (!Script_PopInt(ctx, &argc) || !Script_PopInt(ctx, &channel)) return;
  if (channel < 0 || channel >= DAQ_CHANNELS) return void(Script_Error(ctx, IE_ILLEGAL_CHANNEL));
  const ScriptValueSlot* top = Script_StackTop(ctx, 0);
  if (!top || !(top->v.type & (ST_PTR | ST_REF)) || Script_MemoryKindOf(ctx, top->v.value) <= 0)
    return void(Script_Error(ctx, IE_ILLEGAL_ARRAY_TYPE));
  // Copied before the pop, because the slot is free for other values afterwards.
  const ScriptValue ref = top->v;
  Script_Pop(ctx);
  int flags = 0;
  uint32_t start = 0;
  int32_t len = 0;
  if (argc >= 3) {
    double seconds = 0.0;
    if (!Script_PopDouble(ctx, &seconds)) return;
    // Seconds become microseconds before the tick conversion, so 2.5 is passed as 2500000. Zero or
    // a negative time leaves start at 0.
    if (seconds > 0.0) start = TIM_TimestampToTicks32(DoubleToInt64(seconds * 1e6));
  } else {
    flags |= DAQ_RD_NEWEST;
  }
  if (argc >= 4) {
    if (!Script_PopInt(ctx, &len)) return;
    flags |= DAQ_RD_FIXED_LENGTH;
  }
  int error = 0;
  ScriptArrayHeader* h = TargetArray(ctx, ref, &error);
  if (error) return void(Script_Error(ctx, error));
  int count = 0;
  if (h) {
    // The product is formed in 64 bits, and unused dimensions of 0 are skipped: sizes 10, 3, 0
    // hold 30 elements. A length argument can lower this number but not raise it.
    int64_t n = h->size[0];
    if (h->size[1] > 0) n *= h->size[1];
    if (h->size[2] > 0) n *= h->size[2];
    if (argc >= 4 && len < n) n = len;
    const TAddr data = h->externalData ? h->externalData : TA_FromPtr(h) + 64;
    float* values = n > 0 ? static_cast<float*>(TA_ToPtr(data, uint32_t(n) * 4u)) : nullptr;
    uint32_t time = 0;
    int status = 0;
    if (values) count = Daq_ReadChannel(channel, int(n), start, &status, &time, flags, DAQ_TYPE_FLOAT, values, 0.0f);
    const float period = Daq_GetPeriod(channel);
    h->tSample = period;
    int64_t stamp = 0;
    TIM_Ticks32ToTimestamp(time, &stamp);
    // Moves the stamp back by the length of the block: 10 samples with a period of 0.5 s take off
    // 5000000 microseconds.
    if (count > 0) stamp -= DoubleToInt64(double(count) * double(period) * 1e6);
    h->len[0] = count;
    h->unixTime = stamp;
    ctx->globalsChanged = 1;
  }
  // Also reached without a target array; the script then gets 0.
  Script_PushInt(ctx, count);
}
