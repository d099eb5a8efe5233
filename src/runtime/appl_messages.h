// The system message pump, HandleEvent (the one gate to the script's event
// handlers), the deferred handler calls and the script timers.
#pragma once
#include <cstdint>

#include "script/cli_script_events.h"  // the event codes (EVK_)

struct SysMessage;
struct ScriptSymbol;
struct ScriptValueSlot;
struct ScriptContext;

int APPL_ProcessMessages(int owner);
int32_t HandleEvent(const SysMessage* message, ScriptSymbol* handler, const ScriptValueSlot* values, int queueIfBusy,
                    int32_t kind, int32_t count);
int APPL_HandleEventMessage(int type, int controlId, int param1, int param2);
int APPL_EventHandlerReadiness();
bool APPL_ScriptEventsAllowed();

// Deferred handler calls: a ring of 4 slots of which at most 3 wait.
struct QueuedEventCall {
  uint8_t message[24];
  ScriptSymbol* handler;
  int32_t values[4];
  int32_t count;
  int32_t kind;
};
QueuedEventCall* APPL_QueueEventCall();
QueuedEventCall* APPL_PeekQueuedEventCall();
void APPL_DropQueuedEventCall();
void APPL_DispatchQueuedEventCall();
void APPL_ClearQueuedEventCalls();

// Source line of the script's program counter (the context's line when the table has none).
int APPL_ScriptLineOfPc(const ScriptContext* ctx);

void HandleScriptTimerEvents();
void APPL_PollScriptTimers();

// Pen-morse mode and the last gesture no handler consumed.
extern int32_t APPL_PenMorseMode;
extern int32_t APPL_LastUnhandledGesture;

void APPL_MessagesResetModule();

// Installs this module's calls that the lower ranks make (model/appl_calls.h).
struct ApplCalls;
void APPL_MessagesInstallCalls(ApplCalls* calls);
