/*
 * Keeps the display variables up to date and gives the interpreter access to them. UpdVarImpl is
 * the cycle: it takes over finished SDO transfers, runs the time counters, raises read requests
 * and starts new transfers. An assignment travels the other way: it stores the scaled value and
 * sets write_pending, StartWrite turns that into a raw value and a write request, and
 * CompleteVarTransferImpl clears the request when the transfer has ended. Variables mapped to an
 * object of the own dictionary are copied directly. The flags in VarVals and the entries in
 * SdoSlots tie these steps together.
 */
#include "runtime/display_vars.h"
#include "model/appl_calls.h"

#include "devices/key_matrix.h"
#include "devices/tim_timebase.h"

#include <cstring>

#include "can/ucan.h"
#include "canopen/cop_slave.h"
#include "canopen/obd_kest.h"
#include "devices/sys_services.h"
#include "display/disp_coords.h"
#include "display/disp_page.h"
#include "model/appl_data.h"
#include "base/common_bytes.h"
#include "base/common_text.h"
#include "base/msg_log.h"
#include "net/abk_client.h"
#include "runtime/appl_events.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_tick.h"
#include "runtime/interp/interp_condtext.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "script/daq.h"
#include "transfer/xut_prot.h"


namespace {

// A variable takes part in the cycle when something refers to it or while one of its transfers is
// running; the others cost no bus traffic.
enum : uint8_t { kActive = VV_REFERENCED | VV_READING | VV_WRITING };
constexpr uint8_t kTextType = 9;

struct CycleState {
  uint8_t last_tick100;
  uint64_t last_ticks;
  // Index at which the next walk begins. It moves behind the variable served last, so variables
  // that share a channel take turns.
  int start;
};
CycleState cycle;

// Neither this nor Val checks the index; callers test it with ValidVar or stay below the variable
// count.
EEP_VarDef& Def(int var) { return APPL_VarDefs()[var]; }
VarVals& Val(int var) { return APPL_VarValues()[var]; }
bool ValidVar(int var) { return var >= 0 && var < MAX_NR_OF_VARIABLES; }
bool Silent() { return Interp_IsSilent(); }

void SetResult(int32_t type, double value) { Intp->ArgRes = {type, value}; }

int32_t StringResult(const char* text) {
  // The text is copied, cut to size, into the interpreter's single string buffer, so the next
  // string result overwrites it.
  StrCopyBounded(Intp->StringBuf, text, sizeof Intp->StringBuf);
  SetResult(3, 0.0);
  return 0;
}

// After 0x7FFF the counter goes on at 0x7F00, so counting neither turns it negative nor brings it
// back to 0.
void NextReadCounter(VarVals& v) { v.read_counter = v.read_counter == 0x7FFF ? int16_t(0x7F00) : int16_t(v.read_counter + 1); }

// A value of the own dictionary into the run-time record.
void StoreMappedValue(VarVals& v, double value, int32_t truncated, uint8_t type) {
  // Values of the own dictionary are taken unscaled, so raw and scaled integer are the same.
  v.raw_input = v.scaled_int = truncated;
  v.scaled_double = value;
  v.received = v.valid = 1;
  v.value_type = type;
}

void StartRead(int i, EEP_VarDef& d, VarVals& v) {
  int ch = d.CommChannel;
  if (ch <= 4) {
    SdoTransferSlot& s = SdoSlots[ch];
    // The slot may belong to another requester or still be busy. The read request then stays set
    // and is tried again in the next pass.
    if (XUT_Prot_IsSdoBusy(ch) || (s.requester != 'v' && s.requester != 0) || SdoTimeoutFlag) return;
    // Cleared before the start: if XutProt refuses, no immediate retry follows, and the next
    // run-out of the update countdown raises the request again.
    v.flags &= uint8_t(~VV_READ_REQUEST);
    s.variableIndex = uint16_t(i);
    cycle.start = (i + 1) % MAX_NR_OF_VARIABLES;
    if (XutProt(ch, d.SdoIndex, uint8_t(d.SdoSubindex), XUT_Prot_VarSdoCallback, 'v', 0, d.SDO_Data_Type))
      v.flags |= VV_READING;
  } else if (ch == 32) {
    AbkItemValue item{};
    // An item that cannot be looked up leaves the variable's last value and its valid mark
    // untouched.
    if (!ABK_LookupDaqItem(i, 3, 1, &item)) return;
    v.received = v.valid = 1;
    // The mask removes bits 19 to 21 before the comparison, so 0x00080002 is handled like type 2.
    switch (item.type & int32_t(0xFFC7FFFF)) {
      case 1:
        v.raw_input = v.scaled_int = item.int_value;
        v.scaled_double = item.int_value;
        v.value_type = 4;
        break;
      case 2:
      case 10:
        v.scaled_double = item.double_value;
        // The integer copies are cut towards zero, 12.9 becomes 12; the double keeps the full
        // value.
        v.raw_input = v.scaled_int = int32_t(item.double_value);
        v.value_type = (item.type & 0xFF) == 10 ? 17 : 8;
        break;
      case 3: APPL_SetVarTextSlot(i, item.text); break;
      default: break;
    }
  }
}

void StartWrite(int i, EEP_VarDef& d, VarVals& v) {
  // Several assignments between two passes end in one transfer with the latest value, because the
  // raw value is formed only here. A variable with access rights 0 never gets this far.
  if (v.write_pending && d.AccessRights != 0) {
    DISP_ScaledToRaw(i);
    v.flags |= VV_WRITE_REQUEST;
    v.write_pending = 0;
  }
  if (!(v.flags & VV_WRITE_REQUEST) || (v.flags & VV_WRITING)) return;
  int ch = d.CommChannel;
  if (ch <= 4) {
    SdoTransferSlot& s = SdoSlots[ch];
    // An occupied slot is simply left alone; VV_WRITE_REQUEST stays set, so the write is tried
    // again in a later pass.
    if (s.state != 0) return;
    cycle.start = (i + 1) % MAX_NR_OF_VARIABLES;
    s.variableIndex = uint16_t(i);
    if (d.SDO_Data_Type == kTextType) {
      // A text variable sends its own text.
      const char* text = APPL_GetVarText(i);
      // At most 127 characters are sent, and the length includes the closing zero: "ABC" gives 4.
      int n = StrLenBounded(text, 127);
      std::memcpy(s.data, text, size_t(n));
      s.data[n] = 0;
      s.length = n + 1;
    } else if (!XUT_Prot_PackSdoValue(v.raw_output, d.SDO_Data_Type, &s)) {
      return;
    }
    // If the start is refused, VV_WRITING stays clear and the request remains, unlike a refused
    // read.
    if (XutProt(ch, d.SdoIndex, uint8_t(d.SdoSubindex), XUT_Prot_VarSdoCallback, 'v', 1, d.SDO_Data_Type))
      v.flags |= VV_WRITING;
  } else if (ch >= 10 && ch <= 15) {
    cycle.start = (i + 1) % MAX_NR_OF_VARIABLES;
  }
}

}  // namespace

// In 100 ms steps; 0 switches the receive timeout off.
int32_t CanDbRxTimeoutSetting = 0;

void UpdVar_ResetModule() {
  cycle = CycleState{};
  CanDbRxTimeoutSetting = 0;
}

// Takes over the result of a finished transfer and frees its slot. State 5 is handled as a failure
// and state 4 as success; slots of other requesters are left alone.
static void CompleteVarTransferImpl(int slot) {
  if (slot < 0 || slot > 15) return;
  SdoTransferSlot& s = SdoSlots[slot];
  if (s.requester != 'v' || (s.state != 4 && s.state != 5)) return;
  int var = s.variableIndex;
  if (ValidVar(var)) {
    EEP_VarDef& d = Def(var);
    VarVals& v = Val(var);
    // The definition may have changed since the transfer began. Channel, index and subindex must
    // still match, otherwise the result is dropped and would not land in the wrong variable.
    bool same = (v.flags & kActive) && d.CommChannel == slot && d.SdoIndex == s.request.objIndex &&
                uint8_t(d.SdoSubindex) == s.request.objSubindex;
    if (same) {
      if (s.state == 5) {
        // A failed write also loses its request and is not repeated; a failed read loses just its
        // running mark and is asked for again by the countdown.
        v.flags &= uint8_t(s.download ? ~(VV_WRITE_REQUEST | VV_WRITING) : ~VV_READING);
      } else if (s.download) {
        v.flags &= uint8_t(~(VV_WRITE_REQUEST | VV_WRITING));
        // Sets all bits, of which the component "od" reads and clears bit 0 alone.
        v.write_done = 0xFF;
      } else if (v.flags & VV_READING) {
        int32_t raw = 0;
        XUT_Prot_UnpackSdoValue(s.data, s.dataType, &raw);
        v.raw_input = raw;
        v.input_updated = 0xFF;
        NextReadCounter(v);
        // While the variable is being edited only the raw value is refreshed, so the number under
        // the user's cursor does not jump.
        if (!(v.flags & VV_HELD_BY_EDIT)) {
          v.received = 1;
          if (DISP_RawToScaled(var)) v.valid = 1;
        }
        APPL_MarkVarLinesChanged(var);
        v.flags &= uint8_t(~VV_READING);
      }
    }
  }
  // Also reached for an invalid index or a changed definition; without it the slot would stay
  // occupied and block its channel.
  s.requester = 0;
  s.state = 0;
}

static void UpdVarImpl() {
  char savedLabel[16];
  // SYS_YieldToGui takes a label, so the present one is copied first and given back in the closing
  // call.
  StrCopyBounded(savedLabel, SYS_WaitLabel, sizeof savedLabel);
  SYS_YieldToGui("UpdVar");

  // The 8-bit difference survives the wrap of the counter: from 250 to 4 it is 10.
  int ticks = uint8_t(APPL_Tick100Counter - cycle.last_tick100);
  cycle.last_tick100 = APPL_Tick100Counter;
  TIM_UpdateTicks();
  const uint64_t now40k = TIM_Ticks40k.load();
  int64_t ms = (int64_t(now40k) - int64_t(cycle.last_ticks)) / 40;
  // The clock counts 40 ticks per millisecond. A step back or a gap above 200 ms counts as 100 ms,
  // so a long pause does not distort the countdowns.
  if (ms < 0 || ms > 200) ms = 100;
  // Gaps under 5 ms leave last_ticks where it is, so they add up: two passes 3 ms apart are
  // counted as 6 ms in the second.
  if (ms >= 5) cycle.last_ticks = now40k;
  else ms = 0;

  // Done before the walk below, so slots freed here can carry new transfers in the same pass.
  for (int slot = 0; slot < 16; slot++) APPL_CompleteVarTransfer(slot);

  int count = nr_of_variables;
  if (count > MAX_NR_OF_VARIABLES) count = MAX_NR_OF_VARIABLES;
  for (int i = 0; i < count; i++) {
    EEP_VarDef& d = Def(i);
    VarVals& v = Val(i);
    if (!(v.flags & kActive)) continue;
    // A counter below 0 is not counted further, so a variable on channel 30 loses its valid mark
    // once per timeout.
    if (ticks > 0 && CanDbRxTimeoutSetting > 0 && v.rx_timeout >= 0) {
      v.rx_timeout = int16_t(v.rx_timeout - ticks);
      if (d.CommChannel == 30 && v.rx_timeout < 0) {
        v.valid = 0;
        APPL_MarkVarLinesChanged(i);
      }
    }
    if (ms > 0) {
      if (v.countdown > 0) v.countdown -= int32_t(ms);
      if (v.countdown <= 0) {
        // Without an update time the variable is asked for every 20 ms.
        v.countdown = d.UpdateTime_ms > 0 ? d.UpdateTime_ms : 20;
        // No read is requested while the value is being edited or still has to be written, since
        // an old value read back would overwrite the new one; access rights 2 exclude reading
        // altogether.
        if (!(v.flags & (VV_HELD_BY_EDIT | VV_WRITE_REQUEST | VV_WRITING)) && d.AccessRights != 2 && !v.write_pending)
          v.flags |= VV_READ_REQUEST;
      }
    }
  }

  ABKcli_Poll(&ABK_Client);

  // In other run modes no transfer is started, but finished ones are still taken over and the
  // countdowns go on.
  if (APPL_RunMode == 1 || APPL_RunMode == 2) {
    // The walk wraps at the variable count, so no variable below the start is skipped.
    int start = count > 0 ? cycle.start % count : 0;
    for (int k = 0; k < count; k++) {
      int i = (start + k) % count;
      EEP_VarDef& d = Def(i);
      VarVals& v = Val(i);
      if (!(v.flags & kActive)) continue;
      // A read starts only if VV_READ_REQUEST is all that remains under the mask and no write
      // waits. StartWrite returns at once when there is nothing to write.
      if (!v.write_pending && (v.flags & 0x62) == VV_READ_REQUEST) StartRead(i, d, v);
      else StartWrite(i, d, v);
    }
  }
  SYS_YieldToGui(savedLabel);
}

// ---- mapped variables ----

namespace {
// Element of the application variable block (0x4001..0x4008) that the variable maps to, -1 when none.
int LocalElement(const EEP_VarDef& d) {
  // Subindex 1..40 becomes element 0..39; subindex 0 gives -1 and goes through the general
  // dictionary access.
  bool local = d.CopIndex >= 0x4001 && d.CopIndex <= 0x4008 && d.CopSubindex >= 1 && d.CopSubindex <= 40;
  return local ? d.CopSubindex - 1 : -1;
}

// A variable mapped to an object: its value, the object and the element of the
// application variable block (-1 when the object is another one).
struct MappedVar {
  VarVals* v;
  uint16_t index;
  uint8_t sub;
  int element;
};

// False when the variable does not exist or maps to no object.
bool Mapped(uint16_t var, MappedVar* m) {
  if (!ValidVar(var) || Def(var).CopIndex == 0) return false;
  const EEP_VarDef& d = Def(var);
  *m = MappedVar{&Val(var), d.CopIndex, d.CopSubindex, LocalElement(d)};
  return true;
}
}  // namespace

// Returns 1 when a value was stored. On 0 the variable keeps its former value and valid mark.
static int ReadMappedVarImpl(uint16_t var) {
  MappedVar m;
  if (!Mapped(var, &m)) return 0;
  VarVals& v = *m.v;
  const uint16_t index = m.index;
  const uint8_t sub = m.sub;
  if (const int e = m.element; e >= 0) {
    const CopAppVarBlock& a = COP_AppVars;
    int32_t value = 0;
    switch (index) {
      case 0x4001: value = a.AppVarBool[e]; break;
      case 0x4002: value = a.AppVarInt8[e]; break;
      case 0x4003: value = a.AppVarInt16[e]; break;
      case 0x4004: value = a.AppVarInt32[e]; break;
      case 0x4005: value = a.AppVarUns8[e]; break;
      case 0x4006: value = a.AppVarUns16[e]; break;
      case 0x4007: value = int32_t(a.AppVarUns32[e]); break;
      default: StoreMappedValue(v, a.AppVarFlt32[e], int32_t(a.AppVarFlt32[e]), 8); return 1;
    }
    // The type code follows from the index: 0x4003 gives 3, the CANopen code for INTEGER16.
    StoreMappedValue(v, value, value, uint8_t(index - 0x4000));
    return 1;
  }
  uint8_t type = 0;
  uint32_t size = 0;
  if (!COP_GetEntryInfo(index, sub, &type, &size) || !COP_IsRunning()) return 0;
  uint8_t data[8] = {};
  uint16_t got = sizeof data;
  // An entry without a size (the own dictionary gives REAL64 none) is not read: the value stays.
  if (size == 0 || size > sizeof data || CcmReadObjectValue(index, sub, data, &got) != 0 || got == 0) return 0;
  if (type == 8) {
    float f;
    std::memcpy(&f, data, 4);
    StoreMappedValue(v, f, int32_t(f), 8);
    return 1;
  }
  if (type == 17 && got == 8) {
    // REAL64 keeps its double.
    double x;
    std::memcpy(&x, data, 8);
    StoreMappedValue(v, x, int32_t(x), 17);
    return 1;
  }
  // Types 2 and 3 are CANopen's INTEGER8 and INTEGER16 and pass on their type for sign handling.
  // The buffer starts zeroed, so a single byte 0xFF arrives as 0x000000FF.
  int32_t value = Interp_ConvertRawValue(type == 2 || type == 3 ? type : 0, GetLEInt32(data));
  StoreMappedValue(v, value, value, type);
  return 1;
}

// Integers are taken from raw_output and floating types from scaled_double, so the caller has to
// run DISP_ScaledToRaw first, as AssignVarComponentImpl does.
static int WriteMappedVarImpl(uint16_t var) {
  MappedVar m;
  if (!Mapped(var, &m)) return 0;
  const VarVals& v = *m.v;
  const uint16_t index = m.index;
  const uint8_t sub = m.sub;
  if (const int e = m.element; e >= 0) {
    CopAppVarBlock& a = COP_AppVars;
    int32_t raw = v.raw_output;
    switch (index) {
      case 0x4001: a.AppVarBool[e] = raw != 0; break;
      case 0x4002: a.AppVarInt8[e] = int8_t(raw); break;
      case 0x4003: a.AppVarInt16[e] = int16_t(raw); break;
      case 0x4004: a.AppVarInt32[e] = raw; break;
      case 0x4005: a.AppVarUns8[e] = uint8_t(raw); break;
      case 0x4006: a.AppVarUns16[e] = uint16_t(raw); break;
      case 0x4007: a.AppVarUns32[e] = uint32_t(raw); break;
      default: a.AppVarFlt32[e] = float(v.scaled_double); break;
    }
    return 1;
  }
  uint8_t type = 0;
  uint32_t size = 0;
  if (!COP_GetEntryInfo(index, sub, &type, &size) || size == 0 || size > 8) return 0;
  uint8_t data[8] = {};
  if (type == 8) {
    float f = float(v.scaled_double);
    std::memcpy(data, &f, 4);
  } else if (type == 17 && size == 8) {
    double x = v.scaled_double;
    std::memcpy(data, &x, 8);
  } else {
    int32_t raw = Interp_ConvertRawValue(type == 2 || type == 3 ? type : 0, v.raw_output);
    PutLE32(data, uint32_t(raw));
  }
  // CcmWriteObjectValue reports success as 0; it is turned into the 1 that callers here expect.
  return CcmWriteObjectValue(index, sub, data, uint16_t(size)) == 0 ? 1 : 0;
}

void APPL_AssignVarChannels() {
  // A source of 0 marks a free channel. Variables are entered as index + 1, analog inputs from
  // 1000 and digital inputs from 1010, so variable 0 differs from a free channel.
  for (int32_t& s : DaqChannelSource) s = 0;
  for (int32_t& a : DaqAnalogInputChannel) a = -1;
  for (int32_t& d : DaqDigitalInputChannel) d = -1;
  for (int i = 0; i < MAX_NR_OF_VARIABLES; i++) {
    if (!VarSlotInUse(Def(i)) || Def(i).DAQ_Channel < 0) continue;
    int d = Def(i).DAQ_Channel;
    // The wished channel is given if it is still free, otherwise any free one. Lower variables
    // choose first, and the inputs below get what is left.
    int ch = (d < DAQ_CHANNELS && DaqChannelSource[d] == 0) ? d : Daq_FindFreeChannel();
    if (ch >= 0) DaqChannelSource[ch] = i + 1;
  }
  for (int j = 0; j < 9; j++) {
    if (!((general_settings.DAQ_analog_inputs >> j) & 1)) continue;
    int ch = Daq_FindFreeChannel();
    if (ch < 0) continue;
    DaqChannelSource[ch] = 1000 + j;
    DaqAnalogInputChannel[j] = ch;
  }
  for (int j = 0; j < 12; j++) {
    if (!((general_settings.DAQ_digital_inputs >> j) & 1)) continue;
    int ch = Daq_FindFreeChannel();
    if (ch < 0) continue;
    DaqChannelSource[ch] = 1010 + j;
    DaqDigitalInputChannel[j] = ch;
  }
}

int StringToCan(CanMessage* message) {
  if (!message) return 0;
  uint32_t id = uint32_t(CalcSum(0x01));
  // A text that does not begin with an integer leaves the message untouched.
  if (VT_Code(Intp->SumRes.Type) != VT_INT) return 0;
  const char*& cur = Intp->ScanPtr;
  if (cur[0] == '.' && cur[1] == 's') {
    // Bit 29 marks a 29-bit identifier: 0x123 with ".x" becomes 0x20000123, and ".s" removes the
    // mark again. Without a suffix the number decides by itself.
    id &= ~(1u << 29);
    cur += 2;
  } else if (cur[0] == '.' && cur[1] == 'x') {
    id |= 1u << 29;
    cur += 2;
  }
  message->id = id;
  Scan_SkipBlanks();
  if (*cur == ',') cur++;
  Scan_SkipBlanks();
  if (*cur == 'r') cur++;
  message->length = uint8_t(Scan_ParseDataBytes(message->data, 8));
  return Intp->ErrorCode == 0 ? 1 : 0;
}

static int LatchEncoderPositionImpl(int both) {
  int32_t pos = KEY_GetEncoderPosition();
  EncoderRefPositions[0] = EncoderRefPositions[1] = pos;
  if (both) EncoderRefPositions[2] = EncoderRefPositions[3] = pos;
  return both;
}

// ---- components ----

uint16_t Interp_ParseVarComponent(const char** cursor) {
  const char* p = *cursor;
  // The tests run left to right and stop at the first mismatch, so nothing behind the end of the
  // text is read. Two dots in a row are no component.
  if (p[0] != '.' || p[1] == '.') return 0;
  auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  // Exactly two small letters are accepted; a third one makes it a longer word. The cursor moves
  // only on success.
  if (!lower(p[1]) || !lower(p[2]) || lower(p[3])) return 0;
  // ".va" gives 0x76 * 256 + 0x61 = 0x7661, comparable with VarComponent("va").
  uint16_t code = uint16_t(uint8_t(p[1]) * 256 + uint8_t(p[2]));
  if (code == VarComponent("iw") || code == VarComponent("il") || code == VarComponent("mw") ||
      code == VarComponent("ml"))
    return 0;
  *cursor = p + 3;
  return code;
}

int32_t Interp_ReadVarComponent(int var, uint16_t component, const char* nameText) {
  SetResult(1, 0.0);
  if (!ValidVar(var)) {
    if (Silent()) {
      SetResult(15, 0.0);
    } else {
      ReportInterpreterError(MSG_LEVEL_ERROR, "Invalid var-reference (%s).", nameText ? nameText : "");
      // While checking, the bad reference also becomes an error; at run time it is just reported
      // and the result stays the integer 0.
      if (Interp_Context() == IC_CHECK) {
        SetResult(15, 0.0);
        Interp_SetError(33);
      }
    }
    return 0;
  }
  EEP_VarDef& d = Def(var);
  VarVals& v = Val(var);
  // Puts the variable into the update cycle. A silent evaluation must leave no trace, so it does
  // not set the flag.
  if (!Silent()) v.flags |= VV_REFERENCED;
  // A mapped variable is fetched fresh at each access, except while an edit holds its value.
  if (d.CopIndex && !(v.flags & VV_HELD_BY_EDIT)) APPL_ReadMappedVar(uint16_t(var));
  bool real = d.SDO_Data_Type == 8 || d.SDO_Data_Type == 17;
  auto value = [&](bool edit) -> int32_t {
    if (d.SDO_Data_Type == kTextType) return StringResult(APPL_GetVarText(var));
    if (real) {
      SetResult(2, v.scaled_double);
      return edit ? v.scaled_int : int32_t(v.scaled_double);
    }
    SetResult(1, v.scaled_int);
    return v.scaled_int;
  };
  auto integer = [&](int32_t x) {
    SetResult(1, x);
    return x;
  };
  auto floating = [&](double x) {
    SetResult(2, x);
    return int32_t(x);
  };
  switch (component) {
    case 0: return value(false);
    case VarComponent("ed"): return value(true);
    case VarComponent("va"): return integer(v.valid);
    case VarComponent("fl"): return integer(v.flags);
    case VarComponent("in"):
      if (d.SDO_Data_Type == 7) {
        // Unsigned 32-bit values go out as a double, so a raw -1 appears as 4294967295.
        SetResult(6, double(uint32_t(v.raw_input)));
        return v.raw_input;
      }
      if (real) {
        float f;
        std::memcpy(&f, &v.raw_input, 4);
        return floating(f);
      }
      return integer(v.raw_input);
    case VarComponent("ou"): return integer(v.raw_output);
    case VarComponent("ic"): return integer(v.read_counter);
    case VarComponent("iu"): return integer(v.input_updated & 1);
    case VarComponent("od"): {
      int32_t bit = v.write_done & 1;
      // Reading resets the bit, so a finished write is reported once; silent evaluation leaves it
      // for the real read.
      if (!Silent()) v.write_done &= uint8_t(~1u);
      return integer(bit);
    }
    case VarComponent("uo"): return integer(v.write_pending);
    case VarComponent("ti"): return integer(v.countdown);
    // Rounded to 100 ms steps: 249 gives 2 and 250 gives 3.
    case VarComponent("ut"): return integer((v.countdown + 50) / 100);
    case VarComponent("cy"): return integer(d.UpdateTime_ms * 100);
    case VarComponent("ty"): return integer(d.SDO_Data_Type);
    case VarComponent("un"): return StringResult(d.Unit);
    case VarComponent("de"): return floating(d.DefaultValue);
    case VarComponent("mi"): return floating(d.MinValue);
    case VarComponent("ma"): return floating(d.MaxValue);
    case VarComponent("fa"): return integer(d.ScaleFactor);
    case VarComponent("di"): return integer(d.ScaleDivisor);
    case VarComponent("of"): return integer(d.ScaleOffset);
    // These names are accepted without a message but carry no value; assigning to them has no
    // effect either.
    case VarComponent("bo"):
    case VarComponent("ci"):
    case VarComponent("fb"):
    case VarComponent("nb"):
    case VarComponent("sf"):
    case VarComponent("so"):
    case VarComponent("st"): return integer(0);
    default: {
      int32_t r = 0;
      if (v.valid == 1) r = d.SDO_Data_Type == 8 ? floating(v.scaled_double) : integer(v.scaled_int);
      if (Silent()) SetResult(15, 0.0);
      else ReportInterpreterError(MSG_LEVEL_WARNING, "Invalud var-component .");
      return r;
    }
  }
}

static int AssignVarComponentImpl(int var, uint16_t component, int32_t valueType, const char* text,
                                  double doubleValue, int32_t intValue) {
  if (!ValidVar(var)) {
    ReportInterpreterError(MSG_LEVEL_WARNING, "Cannot assign a value to variable !");
    return 0;
  }
  EEP_VarDef& d = Def(var);
  VarVals& v = Val(var);
  bool changed = false;
  switch (component) {
    case VarComponent("cy"): d.UpdateTime_ms = intValue; break;
    case VarComponent("ic"): v.read_counter = int16_t(intValue); break;
    case VarComponent("in"):
      v.raw_input = intValue;
      v.received = 1;
      break;
    // Only bit 0 is replaced; the other bits keep their state.
    case VarComponent("iu"): v.input_updated = uint8_t((v.input_updated & ~1u) | (intValue != 0)); break;
    case VarComponent("od"): v.write_done = uint8_t((v.write_done & ~1u) | (intValue != 0)); break;
    case VarComponent("ti"): v.countdown = intValue; break;
    case VarComponent("ut"): v.countdown = intValue * 100; break;
    case VarComponent("uo"): v.write_pending = intValue; break;
    case VarComponent("va"):
      changed = v.valid != intValue;
      v.valid = intValue;
      break;
    case VarComponent("bo"):
    case VarComponent("ci"):
    case VarComponent("fb"):
    case VarComponent("nb"):
    case VarComponent("sf"):
    case VarComponent("so"):
    case VarComponent("st"): break;
    default:
      if (d.SDO_Data_Type == kTextType) {
        APPL_SetVarTextSlot(var, text);
      } else {
        changed = v.scaled_int != intValue;
        v.scaled_int = intValue;
        // Types 2 and 10 bring their own double; for the rest the double follows the integer, so
        // both stay consistent.
        if (valueType == 2 || valueType == 10) {
          changed |= v.scaled_double != doubleValue;
          v.scaled_double = doubleValue;
        } else {
          v.scaled_double = intValue;
        }
        if (d.CopIndex) {
          // The raw value must be renewed before the write, because the integer objects are filled
          // from it.
          DISP_ScaledToRaw(var);
          APPL_WriteMappedVar(uint16_t(var));
        }
      }
      v.valid = 1;
      // A read-only variable is never written: no write stays pending to block its reads.
      if (d.AccessRights != 0) v.write_pending = 1;
      // An assignment from a command counts as a sign of life and restarts the receive timeout;
      // from other contexts it does not.
      if (Interp_Context() == IC_COMMANDS && CanDbRxTimeoutSetting > 0) v.rx_timeout = int16_t(CanDbRxTimeoutSetting);
      break;
  }
  if (changed) APPL_MarkVarLinesChanged(var);
  return 1;
}

int Interp_AssignPendingToVar(int var, uint16_t component) {
  if (!ValidVar(var)) {
    ReportInterpreterError(MSG_LEVEL_WARNING, "Cannot assign a value to variable !");
    return 0;
  }
  // Without this flag UpdVarImpl would skip the variable, and the assigned value would never be
  // sent.
  Val(var).flags |= VV_REFERENCED;
  int r = APPL_AssignVarComponent(var, component, Intp->PendingType, Intp->PendingText, Intp->PendingDouble,
                                  Intp->PendingInt);
  if (r == 1) APPL_MarkVarLinesChanged(var);
  return r;
}

// Handles a variable whose name is computed: a bracketed text, optionally a component, and with
// flag 0x40 an assignment. Error 4 stands for the missing opening bracket and 5 for the closing
// one.
int32_t Interp_IndirectVar(uint8_t flags) {
  const char*& cur = Intp->ScanPtr;
  auto fail = [&](uint8_t code) {
    Interp_SetError(code);
    SetResult(15, 0.0);
    return 0;
  };
  Scan_SkipBlanks();
  if (*cur != '(') return fail(4);
  cur++;
  char text[16];
  Interp_SelectConditionalText(text, 15, 0);
  Scan_SkipBlanks();
  if (*cur != ')') return fail(5);
  cur++;
  // Stays at this value when the text does not begin with a capital letter; the text is then
  // evaluated as an expression at the end.
  int var = 0x7FFD;
  uint16_t component = 0;
  if (text[0] >= 'A' && text[0] <= 'Z') {
    // Splits at the last dot: "Speed.va" gives the name "Speed" and the component "va". A
    // component behind the bracket is looked at only if the text had none.
    char* dot = std::strrchr(text, '.');
    if (dot) {
      const char* c = dot;
      component = Interp_ParseVarComponent(&c);
      *dot = 0;
    }
    var = APPL_FindVariable(text);
  }
  if (!component && *cur == '.') component = Interp_ParseVarComponent(&cur);
  if (!component && ValidVar(var)) Interp_LastVariable = var;
  if (flags & 0x40) {
    Scan_SkipBlanks();
    if (cur[0] == ':' && cur[1] == '=') cur += 2;
    else if (cur[0] == '=') cur++;
    else return 0;
    int32_t value = CalcSum(0);
    Intp->PendingInt = value;
    int32_t code = VT_Code(Intp->SumRes.Type);
    Intp->PendingType = uint8_t(code);
    Intp->PendingText = code == VT_STRING ? Eval_SumText() : nullptr;
    Intp->PendingDouble = (code == VT_FLOAT || code == VT_DOUBLE) ? Intp->SumRes.Value : EVAL_NO_VALUE;
    // Only a variable or its component can be the target; a run-time text is never run as a command.
    if (ValidVar(var)) Interp_AssignPendingToVar(var, component);
    else if (!Silent()) ReportInterpreterError(MSG_LEVEL_WARNING, "Cannot assign a value to variable !");
    return 0;
  }
  // A known or unknown variable name reads (or reports) the variable; other texts are expressions.
  if (var != 0x7FFD) return Interp_ReadVarComponent(var, component, text);
  const char* saved = cur;
  // The scanner is pointed at the local text and must be set back before returning, since that
  // buffer ends with this function.
  cur = text;
  int32_t r = CalcArg(flags);
  cur = saved;
  return r;
}


void APPL_DisplayVarsInstallCalls(ApplCalls* calls) {
  calls->updVar = UpdVarImpl;
  calls->readMappedVar = ReadMappedVarImpl;
  calls->writeMappedVar = WriteMappedVarImpl;
  calls->latchEncoderPosition = LatchEncoderPositionImpl;
  calls->assignVarComponent = AssignVarComponentImpl;
  calls->completeVarTransfer = CompleteVarTransferImpl;
}
