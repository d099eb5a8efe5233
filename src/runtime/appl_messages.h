// The system message pump, HandleEvent (the one gate to the script's event
// handlers), the deferred handler calls and the script timers.
#pragma once
#include <cstdint>

struct SysMessage;
struct ScriptSymbol;
struct ScriptValueSlot;
struct ScriptContext;

// Handler kinds (index into the script's handler table).
enum : int32_t {
  EVK_OTHER = 1,
  EVK_KEY_DOWN = 3,
  EVK_KEY_UP = 4,
  EVK_KEY_MATRIX = 5,
  EVK_ENCODER_BUTTON = 6,
  EVK_ENCODER_DELTA = 7,
  EVK_PEN_DOWN = 8,
  EVK_PEN_UP = 9,
  EVK_PEN_MOVE = 10,
  EVK_GESTURE = 11,
  EVK_ERASE_BACKGROUND = 12,
  EVK_PAGE_QUIT = 15,
  EVK_SYSTEM_SHUTDOWN = 17,
  EVK_CONTROL = 18,
  EVK_HTTP_GET = 19,
  EVK_HTTP_POST = 20,
  EVK_TIMER = 22,
  EVK_SET_FOCUS = 23,
  EVK_KILL_FOCUS = 24,
};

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
