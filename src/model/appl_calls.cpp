/*
 * Forwards calls from lower layers to the runtime through the function table APPL_Calls, so those
 * layers need no link to the runtime itself. Each wrapper tests its own pointer, which lets a
 * partly filled table work. With a null entry, void calls do nothing and the others return a
 * neutral value, mostly zero. Arguments and results pass through unchanged, and no state is kept
 * here besides the table.
 */
#include "model/appl_calls.h"

// Static storage is zero-initialised, so every pointer is null before anything is installed and
// the wrappers can already be called during early start-up.
ApplCalls APPL_Calls;

void APPL_PollCommunication(int unused) {
  if (APPL_Calls.pollCommunication) APPL_Calls.pollCommunication(unused);
}

// Without a hook this returns immediately; no time passes, so callers can't rely on it as a
// minimum delay.
void APPL_DelayWithUpdates(int32_t ms) {
  if (APPL_Calls.delayWithUpdates) APPL_Calls.delayWithUpdates(ms);
}

// A null result is the normal answer when no hook is installed, so callers have to test it before
// use.
FtuContext* APPL_ShellTransfer() {
  return APPL_Calls.shellTransfer ? APPL_Calls.shellTransfer() : nullptr;
}

void APPL_StartTransferMode(int32_t medium, const char* fileName) {
  if (APPL_Calls.startTransferMode) APPL_Calls.startTransferMode(medium, fileName);
}

void APPL_RequestTransferStop() {
  if (APPL_Calls.requestTransferStop) APPL_Calls.requestTransferStop();
}

int APPL_ProcessMessages(int owner) {
  return APPL_Calls.processMessages ? APPL_Calls.processMessages(owner) : 0;
}

// Without a hook the handler isn't run and nothing is queued, whatever queueIfBusy says; the
// result is then 0.
int32_t HandleEvent(const SysMessage* message, ScriptSymbol* handler, const ScriptValueSlot* values, int queueIfBusy,
                    int32_t kind, int32_t count) {
  return APPL_Calls.handleEvent ? APPL_Calls.handleEvent(message, handler, values, queueIfBusy, kind, count) : 0;
}

int APPL_HandleEventMessage(int type, int controlId, int param1, int param2) {
  return APPL_Calls.handleEventMessage ? APPL_Calls.handleEventMessage(type, controlId, param1, param2) : 0;
}

// The one predicate whose fallback is 1 rather than 0.
int APPL_EventHandlerReadiness() {
  return APPL_Calls.eventHandlerReadiness ? APPL_Calls.eventHandlerReadiness() : 1;  // as outside run mode 1
}

void APPL_PollScriptTimers() {
  if (APPL_Calls.pollScriptTimers) APPL_Calls.pollScriptTimers();
}

int APPL_ScriptLineOfPc(const ScriptContext* ctx) {
  return APPL_Calls.scriptLineOfPc ? APPL_Calls.scriptLineOfPc(ctx) : 0;
}

void APPL_DrawBootScreen(uint32_t flags) {
  if (APPL_Calls.drawBootScreen) APPL_Calls.drawBootScreen(flags);
}

void APPL_ShowStatusScreen(const char* text) {
  if (APPL_Calls.showStatusScreen) APPL_Calls.showStatusScreen(text);
}

void APPL_ShowMessageNow(const char* text) {
  if (APPL_Calls.showMessageNow) APPL_Calls.showMessageNow(text);
}

int32_t APPL_ShowSoftkeyButton(int32_t index, int32_t x, int32_t y, const char* label, int32_t keyCode, int32_t flags,
                               int32_t width) {
  return APPL_Calls.showSoftkeyButton ? APPL_Calls.showSoftkeyButton(index, x, y, label, keyCode, flags, width) : 0;
}

void APPL_HideSoftkeyButtons() {
  if (APPL_Calls.hideSoftkeyButtons) APPL_Calls.hideSoftkeyButtons();
}

// Without a hook the question counts as declined, so an action that depends on the answer doesn't
// go ahead unconfirmed.
bool APPL_AskAreYouSure(const char* text) {
  return APPL_Calls.askAreYouSure ? APPL_Calls.askAreYouSure(text) : false;
}

void APPL_ShowRunModeStatus() {
  if (APPL_Calls.showRunModeStatus) APPL_Calls.showRunModeStatus();
}

// Without a hook each reading is 0, so the difference between two readings is 0 as well.
uint32_t APPL_MillisSinceStart() {
  return APPL_Calls.millisSinceStart ? APPL_Calls.millisSinceStart() : 0;
}

void APPL_RestartProtocols(int32_t unused) {
  if (APPL_Calls.restartProtocols) APPL_Calls.restartProtocols(unused);
}

void APPL_SetPowerState(uint8_t on) {
  if (APPL_Calls.setPowerState) APPL_Calls.setPowerState(on);
}

// Control comes back to the caller when no hook is installed, so code after this call can still
// run.
void APPL_Shutdown(int32_t reason) {
  if (APPL_Calls.shutdown) APPL_Calls.shutdown(reason);
}

void APPL_PrepareReboot() {
  if (APPL_Calls.prepareReboot) APPL_Calls.prepareReboot();
}

void APPL_Clear(int full) {
  if (APPL_Calls.clear) APPL_Calls.clear(full);
}

// The callback is handed on to the hook; without one it is never called and the result is 0.
int APPL_LoadPages(int32_t source, const char* path, int (*callback)(const ProgramHeaderInfo* info),
                   int32_t loadFlags) {
  return APPL_Calls.loadPages ? APPL_Calls.loadPages(source, path, callback, loadFlags) : 0;
}

void APPL_SetLineButtonState(int line, int state, int offsetX, int pointer, int offsetY) {
  if (APPL_Calls.setLineButtonState) APPL_Calls.setLineButtonState(line, state, offsetX, pointer, offsetY);
}

void APPL_MarkVarLinesChanged(int variable) {
  if (APPL_Calls.markVarLinesChanged) APPL_Calls.markVarLinesChanged(variable);
}

void UpdVar() {
  if (APPL_Calls.updVar) APPL_Calls.updVar();
}

int APPL_ReadMappedVar(uint16_t var) {
  return APPL_Calls.readMappedVar ? APPL_Calls.readMappedVar(var) : 0;
}

int APPL_WriteMappedVar(uint16_t var) {
  return APPL_Calls.writeMappedVar ? APPL_Calls.writeMappedVar(var) : 0;
}

int APPL_LatchEncoderPosition(int both) {
  return APPL_Calls.latchEncoderPosition ? APPL_Calls.latchEncoderPosition(both) : 0;
}

// When this returns 0 for lack of a hook, neither the text nor the numeric values have been stored
// anywhere.
int APPL_AssignVarComponent(int var, uint16_t component, int32_t valueType, const char* text, double doubleValue,
                            int32_t intValue) {
  if (!APPL_Calls.assignVarComponent) return 0;
  return APPL_Calls.assignVarComponent(var, component, valueType, text, doubleValue, intValue);
}

void APPL_CompleteVarTransfer(int slot) {
  if (APPL_Calls.completeVarTransfer) APPL_Calls.completeVarTransfer(slot);
}

int CalcScriptComponent(const char** cursorRef, char* outText, int outSize, int32_t* outType, uint32_t* outValue) {
  if (APPL_Calls.calcScriptComponent)
    return APPL_Calls.calcScriptComponent(cursorRef, outText, outSize, outType, outValue);
  // The fallback still leaves defined outputs: an empty text, if there is room for the terminator,
  // and type 0. The cursor and *outValue stay untouched, so a caller must check the result before
  // using the value.
  if (outText && outSize > 0) outText[0] = 0;
  if (outType) *outType = 0;
  return 124;  // as without a compiled script
}

void APPL_StartBeep(int32_t frequency, int32_t duration, int32_t volume, int32_t volumeSlide, int32_t frequencySlide) {
  if (APPL_Calls.startBeep) APPL_Calls.startBeep(frequency, duration, volume, volumeSlide, frequencySlide);
}

void APPL_StartMelody(const char* melody) {
  if (APPL_Calls.startMelody) APPL_Calls.startMelody(melody);
}
