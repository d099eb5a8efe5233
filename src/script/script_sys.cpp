/*
 * Compiles and runs the script's access to device values, sound, LEDs, stored numbers and program
 * control. ScriptSys_Compile puts arguments, an assigned value and indices on the stack and emits
 * one instruction; ScriptSys_Run reads its member byte and takes the values off in the opposite
 * order, so both must change together. The members work on global state such as the LED table, the
 * digital outputs and user_settings. Exec goes further: it loads another application and, once
 * that has succeeded, ends the calling script.
 */
#include "script/script_sys.h"
#include "model/appl_calls.h"

#include <cstring>

#include "devices/adc_beeper.h"
#include "devices/key_matrix.h"
#include "devices/tim_timebase.h"
#include "model/appl_data.h"
#include "model/appl_file_state.h"
#include "base/common_path.h"
#include "base/common_text.h"
#include "model/appl_run_state.h"
#include "model/sys_value_state.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "base/msg_log.h"

namespace {
// These numbers are compared with the keyword tokens when compiling and with the low seven bits of
// the member byte when running, so they must stay below 128; bit 7 marks a write.
enum : int32_t {
  kTimestamp = 0, kTimestampSec = 1, kTiMs = 2, kUnixTime = 3, kUnixTimeBoot = 4, kInputs = 5, kOutputs = 6,
  kFirmware = 7, kVersion = 8, kBeep = 9, kPlayNotes = 10, kAudioVol = 11, kBlTimeout = 16, kLed = 17,
  kResources = 18, kNv = 19, kNvSave = 20, kSerialNr = 21, kShutdown = 22, kAudioPtt = 23, kFeedWatchdog = 24,
  kKeyMatrix = 25, kAnalogIn = 26, kVsup = 27, kVcap = 28, kTemp = 29, kReboot = 30, kExec = 31,
  kCounterMode = 32, kCounterGateTime = 33, kCounterFrequency = 34, kCounterValue = 35,
};
constexpr int32_t kShutdownByScript = 0x20000;

char g_melody[80];

// ---- compiling ----------------------------------------------------------------------

// beep and led: one to five arguments, the missing ones from their defaults.
int CompileFiveArguments(ScriptHost* c, const ScriptKeyword* member) {
  ScriptContext* ctx = c->context;
  const char* positions[SCRIPT_MAX_ARGS];
  int n = 0;
  if (Script_ScanArgumentList(c, 0, 5, &n, positions)) return c->errorCode;
  if (n < 1) return Script_CompileError(c, IE_MISSING_ARG);
  const bool led = member->token == kLed;
  // Runs from the last argument to the first, which leaves the first on top, where ScriptSys_Run
  // pops it first. With one argument, beep gets time 0, volume 100 and both modulations 0, while
  // led gets -1 for pattern and colours, which ScriptSys_SetLed takes as unchanged.
  for (int i = 4; i >= 0 && !c->errorCode; --i) {
    if (i < n) Script_CompileArgsInOrder(c, 1, positions + i);
    else Script_EmitPushInt(ctx, led && i > 0 ? -1 : !led && i == 2 ? 100 : 0);
  }
  return c->errorCode;
}

// ---- running ------------------------------------------------------------------------

void PushDouble(ScriptContext* ctx, double d) { Script_PushDouble(ctx, &d); }
void PushFloat(ScriptContext* ctx, double d) { Script_PushFloat(ctx, Script_FloatToBits(float(d))); }

// The low 32 bits of the 40 kHz tick count.
uint32_t Now() {
  TIM_UpdateTicks();
  // At 40000 ticks a second the 32 bits wrap after about 29.8 hours; read as a signed number the
  // count turns negative after half that time.
  return uint32_t(TIM_Ticks40k.load());
}

// A member the simulated terminal has no hardware for: reads 0, ignores writes.
void NoHardware(ScriptContext* ctx, bool write) {
  // The assigned value is already on the stack, so even an ignored write must pop it.
  if (write) Script_Pop(ctx);
  else Script_PushInt(ctx, 0);
}

// The file of another application: inside the simulated volumes or the folder
// of the current application; a name that could leave them is refused. The
// file's name or path goes into loaded.
int LoadApplication(const char* name, char* loaded, int size) {
  if (!IsConfinedName(name)) return 0;
  StrCopyBounded(loaded, name, size_t(size));
  // The simulated volumes come first; only when they fail is the name joined to the folder of the
  // current application, and loaded then holds that path instead of the bare name.
  if (APPL_LoadPages(LOAD_SRC_VOLUME6, name, nullptr, LOAD_RAM_ONLY)) return 1;
  char folder[512];
  StrCopyBounded(folder, ToolAppFileName, sizeof folder);
  char* slash = std::strrchr(folder, '/');
  char* backslash = std::strrchr(folder, '\\');
  // Takes whichever separator comes last, so a path with both kinds is cut correctly: a/b\c leaves
  // a/b. Without a separator the folder is empty.
  if (backslash && (!slash || backslash > slash)) slash = backslash;
  if (slash) *slash = 0;
  else folder[0] = 0;
  if (!JoinConfinedPath(loaded, size, folder, name)) return 0;
  return APPL_LoadPages(LOAD_SRC_PC_FILE, loaded, nullptr, LOAD_RAM_ONLY);
}

void Exec(ScriptContext* ctx) {
  char name[256] = "";
  const ScriptValueSlot* top = Script_StackTop(ctx, 0);
  // The type is read before the pop, which gives up the slot that top points to.
  const bool isText = top && (top->v.type & ST_ATTR_CLEAR) == STC_STRING;
  if (!top) {
    Script_Error(ctx, IE_STACK_UNDERFLOW);
    return;
  }
  if (isText) Script_PopString(ctx, name, 255, nullptr);
  else Script_Pop(ctx);
  if (!isText) return;
  // Unsaved changes end the script with an error, whereas an unacceptable name further down is
  // only logged and the script goes on.
  if (ApplicationModified) {
    LogPrintf(MSG_LEVEL_WARNING, "File modified but not saved. Refused to call system.exec(\"%s\").", name);
    ctx->stopRequested = 1;
    Script_Error(ctx, IE_FUNC_UNAVAILABLE);
    return;
  }
  if (!IsConfinedName(name)) {
    LogPrintf(MSG_LEVEL_WARNING, "system.exec(\"%s\"): only a file of the terminal's volumes or the application's folder.", name);
    return;
  }
  // Only the first exec of a chain is recorded: if A starts B and B starts C, the name stays A
  // until it is emptied, as ScriptSys_ResetModule does.
  if (!ToolAppFileBeforeExec[0]) StrCopyBounded(ToolAppFileBeforeExec, ToolAppFileName, sizeof ToolAppFileBeforeExec);
  APPL_SetSystemExecState(1);
  char loaded[256];
  if (!LoadApplication(name, loaded, int(sizeof loaded))) return;  // the script goes on; the watchdog ends the state
  APPL_SetSystemExecState(2);
  // Changed only after a successful load, because LoadApplication derives the folder for relative
  // names from it.
  StrCopyBounded(ToolAppFileName, loaded, 255);
  APPL_ResetRequest = 1;
  ctx->goFlag = 0;
  ctx->stopRequested = 1;
  ctx->run.runFlag = 0;
  ctx->run.mainEnded = 1;
}
}  // namespace

// A negative value keeps the table entry, so pattern -1 with red 255 changes only the red of that
// LED. Larger values keep their low 8 bits (256 becomes 0), and an index outside 0 to 15 is
// ignored.
void ScriptSys_SetLed(int32_t index, int32_t pattern, int32_t red, int32_t green, int32_t blue) {
  if (index < 0 || index > 15) return;
  const int32_t values[4] = {pattern, red, green, blue};
  for (int i = 0; i < 4; ++i)
    if (values[i] >= 0) SIM_LedTable[index][i] = uint8_t(values[i]);
}

void ScriptSys_ResetModule() {
  std::memset(SIM_LedTable, 0, sizeof SIM_LedTable);
  g_melody[0] = 0;
  ToolAppFileBeforeExec[0] = 0;
}

int ScriptSys_Compile(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  int level = 0;
  const ScriptKeyword* member = Script_LibraryMember(c, &level);
  if (!member) return c->errorCode;
  if (ctx->exprMode > 2) return Script_CompileError(c, IE_NOT_LVALUE);
  const bool write = ctx->exprMode == 1;
  const bool indexed = (member->flags & KWF_INDEX_MASK) != 0;
  if (member->token == kBeep || member->token == kLed) {
    if (CompileFiveArguments(c, member)) return c->errorCode;
  } else if (!indexed && member->argCount > 0) {
    const char* positions[SCRIPT_MAX_ARGS];
    int n = 0;
    if (Script_ScanArgumentList(c, 0, member->argCount, &n, positions)) return c->errorCode;
    if (n < member->argCount) return Script_CompileError(c, IE_MISSING_ARG);
    if (Script_CompileArgsReversed(c, n, 0, positions)) return c->errorCode;
  }
  // The value is compiled before the index, so the index ends on top: for nv[3] = 7 the stack gets
  // 7, then 3, and ScriptSys_Run pops 3 first.
  if (write && Script_CompileAssignedValue(c)) return c->errorCode;
  if (indexed) {
    const ScriptMemberPath* path = Script_CompilerMemberPath();
    if (path->level[level].indexCount < 1) return Script_CompileError(c, IE_BAD_SUBSCRIPT);
    if (Script_CompileIndexArgs(c, path, level)) return c->errorCode;
  }
  Script_EmitLibraryMember(ctx, 0xD7, member);
  return c->errorCode;
}

void ScriptSys_Run(ScriptContext* ctx) {
  const uint8_t memberByte = Script_ReadMemberByte(ctx);
  const bool write = memberByte & 0x80;
  const int32_t member = memberByte & 0x7F;
  switch (member) {
    case kTimestamp:
      if (!Script_RefuseWrite(ctx, write)) Script_PushInt(ctx, int32_t(Now()));
      return;
    case kTimestampSec:
      // One tick is 1/40000 s, or 0.000025 s, so 80000 ticks read as 2.0.
      if (!Script_RefuseWrite(ctx, write)) PushDouble(ctx, double(Now()) * 0.000025);
      return;
    case kTiMs:
      if (!Script_RefuseWrite(ctx, write)) Script_PushInt(ctx, int32_t(APPL_MillisSinceStart()));
      return;
    case kUnixTime:
      // Pushed as a double because a float has 24 significant bits: near 1.7e9 its steps would be
      // 128 seconds.
      if (!Script_RefuseWrite(ctx, write)) PushDouble(ctx, double(TIM_GetTimestamp(nullptr)) * 1e-6);
      return;
    case kUnixTimeBoot:
      if (!Script_RefuseWrite(ctx, write)) Script_PushInt(ctx, int32_t(TIM_BaseSeconds.load()));
      return;
    case kInputs:
      if (!Script_RefuseWrite(ctx, write)) Script_PushInt(ctx, int32_t(DigitalInputs));
      return;
    case kOutputs:
      if (write) DigitalOutputs = uint32_t(Script_PopIntValue(ctx));
      else Script_PushInt(ctx, int32_t(DigitalOutputs));
      return;
    case kFirmware:
      if (write) Script_Pop(ctx);
      else Script_PushInt(ctx, APPL_FirmwareArticle);
      return;
    case kVersion:
      if (write) {
        Script_Pop(ctx);
      } else {
        uint32_t packed = 0;
        // The first part ends up highest: parts 1, 2, 3 give 0x010203, or 66051. The mask keeps a
        // part from spilling into its neighbours.
        for (int part : APPL_FirmwareVersion) packed = packed << 8 | (uint32_t(part) & 0xFF);
        Script_PushInt(ctx, int32_t(packed));
      }
      return;
    case kBeep: {
      // Declarators are evaluated from left to right, so the pops follow the argument order; as
      // arguments of one call their order would be open.
      const int32_t frequency = Script_PopIntValue(ctx), time = Script_PopIntValue(ctx), volume = Script_PopIntValue(ctx);
      const int32_t frequencyMod = Script_PopIntValue(ctx), amplitudeMod = Script_PopIntValue(ctx);
      APPL_StartBeep(frequency, time, volume, amplitudeMod, frequencyMod);
      return;
    }
    case kPlayNotes: {
      const ScriptValueSlot* top = Script_StackTop(ctx, 0);
      if (top && (top->v.type & ST_ATTR_CLEAR) == STC_STRING) {
        Script_PopString(ctx, g_melody, int32_t(sizeof g_melody), nullptr);
        APPL_StartMelody(g_melody);
      } else {
        Script_Pop(ctx);
      }
      return;
    }
    case kLed: {
      const int32_t index = Script_PopIntValue(ctx), pattern = Script_PopIntValue(ctx), red = Script_PopIntValue(ctx), green = Script_PopIntValue(ctx);
      ScriptSys_SetLed(index, pattern, red, green, Script_PopIntValue(ctx));
      return;
    }
    case kResources:
      if (write) Script_Pop(ctx);
      else Script_PushInt(ctx, Script_FreeMemoryPercent(ctx));
      return;
    case kNv: {
      const int32_t i = Script_PopIntValue(ctx);
      if (i < 0 || i >= NR_NV_VALUES) {
        // A write also drops its value before the error is recorded, since only the index has been
        // popped so far.
        if (write) Script_Pop(ctx);
        Script_Error(ctx, IE_ILLEGAL_INDEX);
        return;
      }
      if (!write) {
        Script_PushInt(ctx, user_settings.nv_value[i]);
        return;
      }
      const int32_t v = Script_PopIntValue(ctx);
      // Storing an equal value leaves the flag alone, so it causes no save by itself.
      if (user_settings.nv_value[i] != v) user_settings.nv_changed = 1;
      user_settings.nv_value[i] = v;
      return;
    }
    case kNvSave:
      // While a save is pending the flag stays set, so a later call can still save the change.
      if (user_settings.nv_changed && !APPL_NvSavePending()) {
        user_settings.nv_changed = 0;
        APPL_StartNvSave();
      }
      return;
    case kShutdown:
      APPL_Shutdown(kShutdownByScript);
      return;
    case kFeedWatchdog:
      // The argument is in milliseconds at 40 ticks each: 500 sets the deadline 20000 ticks ahead.
      // The unsigned sum wraps as the tick count does.
      ctx->callDeadline = Now() + uint32_t(Script_PopIntValue(ctx)) * 40u;
      return;
    case kKeyMatrix:
      if (write) {
        Script_Pop(ctx);
      } else {
        uint32_t matrix = 0;
        // Goes downwards so that entry 0 lands in the low byte: entries 1, 2, 0, 0 give 0x0201, or
        // 513.
        for (int i = 3; i >= 0; --i) matrix = matrix << 8 | KEY_Matrix[i].load();
        Script_PushInt(ctx, int32_t(matrix));
      }
      return;
    case kAnalogIn: {
      const int32_t i = Script_PopIntValue(ctx);
      if (write) Script_Pop(ctx);
      else PushFloat(ctx, i >= 0 && i < 4 ? ADC_Results[i] * 0.0009775171 : 0.0);
      return;
    }
    case kVsup: case kVcap: case kTemp:
      if (write) {
        Script_Pop(ctx);
      } else {
        PushFloat(ctx, member == kVsup ? ADC_SupplyVoltage * 0.1
                       : member == kVcap ? SysValues.CapacitorVoltage * 0.001 : ADC_BoardTemperature * 0.1);
      }
      return;
    case kReboot:
      APPL_PrepareReboot();
      return;
    case kExec:
      Exec(ctx);
      return;
    case kCounterFrequency: case kCounterValue: {
      // Popped although unused, because it lies above the assigned value of a write.
      Script_PopIntValue(ctx);  // the counter's number
      if (write) Script_Pop(ctx);
      else if (member == kCounterFrequency) PushFloat(ctx, 0.0);
      else Script_PushInt(ctx, 0);
      return;
    }
    default:
      // The range covers 11 to 16, including numbers without a name here; what is left over is an
      // error and leaves the stack as it was.
      if ((member >= kAudioVol && member <= kBlTimeout) || member == kSerialNr || member == kAudioPtt ||
          member == kCounterMode || member == kCounterGateTime) {
        NoHardware(ctx, write);
        return;
      }
      Script_Error(ctx, IE_ILLEGAL_SUBTOKEN);
      return;
  }
}
