// The terminal's runtime as the ranks below it call it: the display's update,
// the main loop's waits and polls, the message pump and the script's event
// handlers, the status and soft-key screens, power and the protocols'
// restart, the application's clear and load, the page's lines, the display
// variables' transfers, the display interpreter's script names and the
// beeper. The runtime installs them at start (APPL_InstallHooks). Without
// them a call does nothing and returns 0 (null, false; the event handlers'
// readiness 1, the script names 124 as without a script), so a waiting loop
// ends at once.
#pragma once
#include <cstdint>

#include "model/terminal_script_types.h"  // the event codes (EVK_) of HandleEvent

struct FtuContext;
struct ProgramHeaderInfo;
struct ScriptContext;
struct ScriptSymbol;
struct ScriptValueSlot;
struct SysMessage;

struct ApplCalls {
  // runtime/appl_mainloop.h
  void (*pollCommunication)(int unused);
  void (*delayWithUpdates)(int32_t ms);
  FtuContext* (*shellTransfer)();
  void (*startTransferMode)(int32_t medium, const char* fileName);
  void (*requestTransferStop)();
  // runtime/appl_messages.h
  int (*processMessages)(int owner);
  int32_t (*handleEvent)(const SysMessage* message, ScriptSymbol* handler, const ScriptValueSlot* values,
                         int queueIfBusy, int32_t kind, int32_t count);
  int (*handleEventMessage)(int type, int controlId, int param1, int param2);
  int (*eventHandlerReadiness)();
  void (*pollScriptTimers)();
  int (*scriptLineOfPc)(const ScriptContext* ctx);
  // runtime/appl_startup.h
  void (*drawBootScreen)(uint32_t flags);
  void (*showStatusScreen)(const char* text);
  void (*showMessageNow)(const char* text);
  int32_t (*showSoftkeyButton)(int32_t index, int32_t x, int32_t y, const char* label, int32_t keyCode,
                               int32_t flags, int32_t width);
  void (*hideSoftkeyButtons)();
  bool (*askAreYouSure)(const char* text);
  // runtime/appl_reset.h
  void (*showRunModeStatus)();
  uint32_t (*millisSinceStart)();
  void (*restartProtocols)(int32_t unused);
  void (*setPowerState)(uint8_t on);
  void (*shutdown)(int32_t reason);
  void (*prepareReboot)();
  // runtime/appl_clear.h, runtime/appl_load.h
  void (*clear)(int full);
  int (*loadPages)(int32_t source, const char* path, int (*callback)(const ProgramHeaderInfo* info),
                   int32_t loadFlags);
  // runtime/appl_events.h
  void (*setLineButtonState)(int line, int state, int offsetX, int pointer, int offsetY);
  void (*markVarLinesChanged)(int variable);
  // runtime/display_vars.h
  void (*updVar)();
  int (*readMappedVar)(uint16_t var);
  int (*writeMappedVar)(uint16_t var);
  int (*latchEncoderPosition)(int both);
  int (*assignVarComponent)(int var, uint16_t component, int32_t valueType, const char* text, double doubleValue,
                            int32_t intValue);
  void (*completeVarTransfer)(int slot);
  // runtime/script_bridge.h
  int (*calcScriptComponent)(const char** cursorRef, char* outText, int outSize, int32_t* outType,
                             uint32_t* outValue);
  // runtime/appl_tick.h
  void (*startBeep)(int32_t frequency, int32_t duration, int32_t volume, int32_t volumeSlide,
                    int32_t frequencySlide);
  void (*startMelody)(const char* melody);
};
// The installed functions; each may be null.
extern ApplCalls APPL_Calls;

// The calls through APPL_Calls; what each does is told at its owner's header.
void APPL_PollCommunication(int unused);
void APPL_DelayWithUpdates(int32_t ms);
FtuContext* APPL_ShellTransfer();
void APPL_StartTransferMode(int32_t medium, const char* fileName);
void APPL_RequestTransferStop();

int APPL_ProcessMessages(int owner);
int32_t HandleEvent(const SysMessage* message, ScriptSymbol* handler, const ScriptValueSlot* values, int queueIfBusy,
                    int32_t kind, int32_t count);
int APPL_HandleEventMessage(int type, int controlId, int param1, int param2);
int APPL_EventHandlerReadiness();
void APPL_PollScriptTimers();
int APPL_ScriptLineOfPc(const ScriptContext* ctx);

void APPL_DrawBootScreen(uint32_t flags);
void APPL_ShowStatusScreen(const char* text);
void APPL_ShowMessageNow(const char* text);
int32_t APPL_ShowSoftkeyButton(int32_t index, int32_t x, int32_t y, const char* label, int32_t keyCode, int32_t flags,
                               int32_t width);
void APPL_HideSoftkeyButtons();
bool APPL_AskAreYouSure(const char* text);

void APPL_ShowRunModeStatus();
uint32_t APPL_MillisSinceStart();
void APPL_RestartProtocols(int32_t unused);
void APPL_SetPowerState(uint8_t on);
void APPL_Shutdown(int32_t reason);
void APPL_PrepareReboot();

void APPL_Clear(int full);
int APPL_LoadPages(int32_t source, const char* path, int (*callback)(const ProgramHeaderInfo* info),
                   int32_t loadFlags);

void APPL_SetLineButtonState(int line, int state, int offsetX, int pointer, int offsetY);
void APPL_MarkVarLinesChanged(int variable);

void UpdVar();
int APPL_ReadMappedVar(uint16_t var);
int APPL_WriteMappedVar(uint16_t var);
int APPL_LatchEncoderPosition(int both);
int APPL_AssignVarComponent(int var, uint16_t component, int32_t valueType, const char* text, double doubleValue,
                            int32_t intValue);
void APPL_CompleteVarTransfer(int slot);

int CalcScriptComponent(const char** cursorRef, char* outText, int outSize, int32_t* outType, uint32_t* outValue);

void APPL_StartBeep(int32_t frequency, int32_t duration, int32_t volume, int32_t volumeSlide, int32_t frequencySlide);
void APPL_StartMelody(const char* melody);
