#include "runtime/appl_messages.h"
#include "model/appl_calls.h"
#include "script/cli_script_errors.h"
#include "display/lcd/lcd_text.h"
#include "display/lcd/lcd_driver.h"

#include <cstring>

#include "canopen/cop_objects.h"
#include "devices/gui.h"
#include "devices/key_matrix.h"
#include "devices/msg_queue.h"
#include "devices/sys_services.h"
#include "devices/text_menu.h"
#include "devices/tim_timebase.h"
#include "devices/vkbd.h"
#include "display/disp_boxes.h"
#include "display/disp_diagram.h"
#include "display/disp_edit.h"
#include "display/disp_page.h"
#include "display/disp_state.h"
#include "display/disp_table.h"
#include "model/appl_data.h"
#include "project/script_control.h"
#include "platform/clock.h"
#include "platform/guards.h"
#include "runtime/appl_events.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_startup.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_calls.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_events.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_timer.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"

int32_t APPL_PenMorseMode = 0;
int32_t APPL_LastUnhandledGesture = 0;

namespace {

constexpr int kRingSlots = 4;
QueuedEventCall g_ring[kRingSlots];
int g_ringWrite = 0, g_ringRead = 0;
uint16_t g_lastTimerTick = 0;
int32_t g_earliestTimerDue = 0;
int32_t g_handlerResult = 0;
TAddr g_timerOfCall = 0;  // the timer whose handler runs

// Handler kind and argument rule of a message type.
struct MessageRoute {
  int32_t type;
  int32_t kind;
  const char* name;  // null: the name of the kind
  int8_t args;       // -1 control event (4 values), -2 two coordinates, -3 parameter 2 only
};
constexpr MessageRoute kRoutes[] = {
    {7, EVK_SET_FOCUS, nullptr, 1},
    {8, EVK_KILL_FOCUS, nullptr, 1},
    {16, EVK_ERASE_BACKGROUND, nullptr, 1},
    {261, EVK_KEY_DOWN, nullptr, 1},
    {262, EVK_KEY_UP, nullptr, 1},
    {263, EVK_KEY_MATRIX, nullptr, 2},
    {264, EVK_ENCODER_DELTA, nullptr, 2},
    {265, EVK_ENCODER_BUTTON, nullptr, -3},
    {266, EVK_ENCODER_BUTTON, nullptr, -3},
    {320, 1, "OnPenMorse", 1},
    {336, EVK_GESTURE, nullptr, 2},
    {513, EVK_CONTROL, nullptr, -1},
    {514, EVK_CONTROL, nullptr, -1},
    {515, EVK_CONTROL, nullptr, -1},
    {528, EVK_CONTROL, nullptr, -1},
    {529, EVK_CONTROL, nullptr, -1},
    {8210, EVK_CONTROL, nullptr, -1},
    {8211, EVK_CONTROL, nullptr, -1},
    {8212, EVK_CONTROL, nullptr, -1},
    {8225, EVK_HTTP_GET, "OnHttpGetFile", 2},
    {8226, EVK_HTTP_POST, "OnHttpPostFile", 1},
};

const MessageRoute* RouteOf(int32_t type) {
  if ((type & ~3) == 272 || (type & ~3) == 288 || (type & ~3) == 304) {
    static const MessageRoute pen[3] = {{272, EVK_PEN_DOWN, nullptr, -2}, {288, EVK_PEN_UP, nullptr, -2},
                                        {304, EVK_PEN_MOVE, nullptr, -2}};
    return &pen[((type & ~3) - 272) / 16];
  }
  for (const MessageRoute& r : kRoutes)
    if (r.type == type) return &r;
  return nullptr;
}

bool AlwaysSetsKind(int32_t type) { return type == 336 || type == 8225 || type == 8226; }

ScriptContext* Ctx() { return Script_HostContext(); }
// Compiled, and the handlers enabled (after init_done when the script uses it).
bool ScriptReady(const ScriptContext* ctx) {
  return ctx && ctx->codeLength > 0 && ctx->running && ctx->run.handlersEnabled;
}
bool SystemMenuOpen() { return APPL_SystemMenuState != 0; }

// Called by the script runtime when a handler returns.
void HandlerReturned(ScriptContext* ctx, int kind, int result) {
  if (!ctx) return;
  ctx->run.handlingEvent = 0;
  ctx->run.completion = nullptr;
  g_handlerResult = result;
  if (kind != EVK_TIMER) return;
  // a non-zero result keeps the timer, zero stops it
  if (ScriptTimerRecord* t = Script_TimerAt(g_timerOfCall)) {
    if (result) t->expired = 0;
    else t->running = 0;
  }
  g_timerOfCall = 0;
}

// A declared parameter type that a handler argument can be converted to.
bool TakesArgument(uint32_t declared) {
  const uint32_t t = declared & ST_ATTR_CLEAR;
  return (t & ST_PTR) || Script_IsIntegerType(t) || t == STC_FLOAT || t == STC_STRING || t == STC_DOUBLE;
}

// One handler argument, converted to its parameter's declared type.
void PushArgument(ScriptContext* ctx, uint32_t declared, const ScriptValue& v) {
  const uint32_t t = declared & ST_ATTR_CLEAR;
  const uint32_t vt = v.type & ST_ATTR_CLEAR;
  if (t & ST_PTR) {
    // a reference or pointer goes on as it is; a plain number has no address to pass
    if (vt & (ST_REF | ST_PTR)) Script_PushTyped(ctx, v.type, v.value);
    else Script_PushPointer(ctx, 0, SOWN_NONE);
  } else if (t == STC_FLOAT) {
    Script_PushFloat(ctx, Script_FloatToBits(Script_ValueToFloat(&v)));
  } else if (t == STC_DOUBLE) {
    const double d = Script_ValueToDouble(&v);
    Script_PushDouble(ctx, &d);
  } else if (t == STC_STRING) {
    if (vt == STC_STRING) Script_PushString(ctx, Script_TextOf(&v), v.type & ST_ENC_MASK);
    else Script_PushString(ctx, nullptr, declared & ST_ENC_MASK);
  } else {
    Script_PushTyped(ctx, t, uint32_t(Script_ValueToInt(&v)));
  }
}

// Pushes the call of a handler; false when it could not start (the error is recorded).
bool StartHandler(ScriptContext* ctx, const ScriptSymbol* handler, const ScriptValueSlot* values, int32_t count,
                  int32_t kind) {
  // every type is checked first, so a refused call leaves no frame behind
  for (int i = 0; i < count; ++i)
    if (!TakesArgument(handler->params[i])) {
      Script_Error(ctx, 27);
      return false;
    }
  if (Script_Host()->errorCode == 1) Script_Host()->errorCode = 0;  // left from an earlier return
  const int begun = Script_BeginOutsideCall(ctx, handler);
  if (begun) {
    if (begun == 129) Script_ErrorWithText(ctx, 129, "bad opcode in event handler");
    return false;
  }
  for (int i = count - 1; i >= 0; --i) PushArgument(ctx, handler->params[i], values[i].v);
  Script_FinishOutsideCall(ctx, count, kind, HandlerReturned);
  return true;
}

void AdvanceWindowTimers() {
  uint16_t now = TIM_Ticks16.load();
  if (now == g_lastTimerTick) return;
  uint16_t elapsed = uint16_t(now - g_lastTimerTick);
  g_lastTimerTick = now;
  GUI_TimerTick(elapsed > 100 ? 1000 : elapsed * 10);
}

int32_t PenX(const SysMessage* m) { return m->param1; }
int32_t PenY(const SysMessage* m) { return m->param2; }

bool SelectedLineIsTable() {
  int line = DISP_Page.edit_line;
  return line >= 0 && line < 100 && DISP_RunState(&display_page.line[line])->kind == 6;
}

// In the system menu the cursor column; a keyboard left there comes back with letters.
void ShowKeyboardForGesture() {
  if (SystemMenuOpen()) VKBD_Show(&VKBD_Keyboard, VKBD_MODE_CURSOR_COLUMN);
  else if (VKBD_Keyboard.mode == VKBD_MODE_CURSOR_COLUMN) VKBD_Show(&VKBD_Keyboard, VKBD_MODE_LETTERS);
  else VKBD_Show(&VKBD_Keyboard, -1);
}

void ReleasePressedLine(int owner) {
  int pressed = ApplPageWork.pressed_line;
  if (pressed < 0) return;
  APPL_LockDisplay(owner);
  APPL_SetLineButtonState(pressed, 1, 0, 0, 0);
  APPL_UnlockDisplay(owner);
}

// Pen down, up and move: gestures, windows, script, menu, message box, then the page's lines.
bool HandlePen(const SysMessage* m, int owner, bool* offeredToWindows) {
  const int32_t base = m->type & ~3;
  if (base == 272) DISP_PenTrace.suppressed = 0;
  DISP_RestartPageScanTimer();
  if (!DISP_PenTrace.suppressed) {
    const uint32_t gesture = DISP_RecordPenGesture(m);
    DISP_TrackPenTrace(gesture);
    if (gesture == 0x36987) {
      ShowKeyboardForGesture();
      return true;
    }
    if (gesture == 0x1478963) {
      ApplLoop.system_menu_request = 1;
      return true;
    }
    if (gesture != 0) MSG_Post(0x10, 336, int32_t(gesture), 0);
  }
  bool consumed = GUI_HandleMessage(m) != 0;
  *offeredToWindows = true;
  if (!consumed) consumed = HandleEvent(m, nullptr, nullptr, 0, EVK_OTHER, 0) != 0;
  if (!consumed) consumed = MENU_HandlePointer(m) != 0;
  if (!consumed && DISP_MessageBoxShown()) consumed = DISP_MessageBoxTouch(m) != 0;
  if (!consumed && APPL_ScriptEventsAllowed()) {
    int dx = 0, dy = 0;
    int line = APPL_FindLineAtPoint(PenX(m), PenY(m), &dx, &dy);
    if (line >= 0) {
      LineRunState* rs = DISP_RunState(&display_page.line[line]);
      if (rs->kind == 4) consumed = DIA_HandleTouch(&DISP_Diagram, base, PenX(m), PenY(m)) != 0;
      if (!consumed && ApplPageWork.pressed_line >= 0 && ApplPageWork.pressed_line != line) ReleasePressedLine(owner);
      int state;
      if (base == 272) {
        state = 2;
        ApplPageWork.pressed_line = line;
        ApplPageWork.down_line = line;
      } else if (base == 288) {
        rs->button_state &= uint8_t(~0x02);
        state = ApplPageWork.down_line == line ? 4 : 1;
      } else {
        state = ApplPageWork.pressed_line == line ? 3 : 1;
      }
      if (!consumed) {
        int32_t id = DISP_LineControlId(line);
        if (id != 0) {
          int32_t code = base == 272 ? 528 : base == 288 ? 529 : 8210;
          consumed = APPL_HandleEventMessage(code, id, dx, dy) != 0;
        }
      }
      if (!consumed && rs->kind == 6) consumed = TABLE_TouchEvent(line, m) != 0;
      const uint8_t fl = display_page.line[line].cmd.def.displ.fl;
      if (!consumed && ((fl & 0x0A) || rs->is_button)) {
        consumed = true;
        APPL_LockDisplay(owner);
        APPL_SetLineButtonState(line, state, dx, 0, dy);
        APPL_UnlockDisplay(owner);
      }
    }
  }
  if (base == 288 && ApplPageWork.pressed_line >= 0) ReleasePressedLine(owner);
  return consumed;
}

// Pen-morse characters: mode switches, the virtual keyboard and key codes.
void HandlePenMorse(int32_t c) {
  if (c == '?') {
    APPL_PenMorseMode = 1;
    ApplLoop.system_menu_request = 1;
    VKBD_Show(&VKBD_Keyboard, -1);
    return;
  }
  if (c == 'S') {
    APPL_PenMorseMode = 1;
    return;
  }
  if (c == 'v') {
    VKBD_Show(&VKBD_Keyboard, -1);
    return;
  }
  if (!APPL_PenMorseMode) return;
  int32_t key = 0;
  switch (c) {
    case 'a': key = 59; break;
    case 'b': key = 60; break;
    case 'c': key = 61; break;
    case 'd': key = 80; break;
    case 'q': key = 27; break;
    case 'r': key = 13; break;
    case 'u': key = 72; break;
    default:
      if (c >= '0' && c <= '9') key = c;
      break;
  }
  if (key) {
    MSG_Post(0x10, 261, key, 0);
    MSG_Post(0x10, 262, key, 0);
  }
}

void HandleRedrawRequest() {
  LCD_SetZoom(1, 1);
  LCD_SetDrawMode(0);
  LCD_SetClipWindow(nullptr, 0);
  LCD_ClearScreen();
  DISP_Page.redraw_all = 1;
  MENU_RedrawRequest = 1;
  APPL_SystemScreenRedraw = 1;
}

void TableRule(const SysMessage* m, bool consumed) {
  if (!consumed && APPL_ScriptEventsAllowed() && SelectedLineIsTable()) TABLE_TouchEvent(DISP_Page.edit_line, m);
}

}  // namespace

bool APPL_ScriptEventsAllowed() { return APPL_RunMode == 1 && !SystemMenuOpen(); }

static int ProcessMessagesImpl(int owner) {
  AdvanceWindowTimers();
  int count = 0;
  while (SysMessage* m = MSG_Get(nullptr, 0, 0)) {
    ++count;
    bool consumed = false;
    bool offeredToWindows = false;  // the windows see each message once
    const int32_t type = m->type;
    if (type == 16) {
      HandleRedrawRequest();
    } else if (type >= 261 && type <= 263) {
      consumed = HandleEvent(m, nullptr, nullptr, 0, EVK_OTHER, 0) != 0;
      TableRule(m, consumed);
    } else if (type >= 264 && type <= 266) {
      if (APPL_ScriptEventsAllowed()) consumed = HandleEvent(m, nullptr, nullptr, 0, EVK_OTHER, 0) != 0;
      if (!consumed) consumed = GUI_HandleMessage(m) != 0;
      offeredToWindows = true;
      TableRule(m, consumed);
    } else if ((type & ~3) == 272 || (type & ~3) == 288 || (type & ~3) == 304) {
      consumed = HandlePen(m, owner, &offeredToWindows);
    } else if (type == 320) {
      HandlePenMorse(m->param1);
      consumed = true;
    } else if (type == 336) {
      consumed = HandleEvent(m, nullptr, nullptr, 0, EVK_GESTURE, 0) != 0;
      if (!consumed) APPL_LastUnhandledGesture = m->param1;
    }
    if (!consumed) {
      if (offeredToWindows) MSG_DefaultHandlerAfterWindows(m);
      else MSG_DefaultHandler(m);
    }
  }
  HandleScriptTimerEvents();
  COP_UpdateKeyMatrix(uint32_t(KEY_Matrix[0]) | uint32_t(KEY_Matrix[1]) << 8 | uint32_t(KEY_Matrix[2]) << 16 |
                      uint32_t(KEY_Matrix[3]) << 24);
  return count;
}

static int EventHandlerReadinessImpl() {
  ScriptContext* ctx = Ctx();
  if (APPL_RunMode != 1) return 1;
  if (APPL_ResetRequest) return 2;
  if (SystemMenuOpen()) return 3;
  if (!ctx) return 4;
  if (ctx->codeLength <= 0 || !ctx->running) return 5;
  if (!ctx->run.handlersEnabled) return 6;
  if (!ctx->goFlag) return 7;
  if (ctx->run.handlingEvent) return 8;
  if (ctx->run.completion) return 9;
  if (ctx->haltedFlag) return 10;
  return 0;
}

static int32_t HandleEventImpl(const SysMessage* message, ScriptSymbol* handler, const ScriptValueSlot* values,
                               int queueIfBusy, int32_t kind, int32_t count) {
  ScriptContext* ctx = Ctx();
  // 1. may a handler run now?
  if (APPL_RunMode != 1 || APPL_ResetRequest || SystemMenuOpen() || !ScriptReady(ctx) || ctx->haltedFlag) return 0;
  Script_CompleteExternalCall(ctx);
  // 2. passed values count only with an array
  if (count <= 0 || !values) {
    count = 0;
    values = nullptr;
  }
  // 3. kind and arguments
  const char* name = nullptr;
  ScriptValueSlot args[4] = {};
  if (message) {
    const MessageRoute* r = RouteOf(message->type);
    if (r && (kind == EVK_OTHER || AlwaysSetsKind(message->type))) kind = r->kind;
    if (r) name = r->name;
    int n = 0;
    auto push = [&](int32_t v) {
      if (n < 4) Script_SetInt(&args[n++].v, v);
    };
    if (!r) {
      push(message->param1);
    } else if (r->args == -1) {
      push(message->type);
      push(message->reserved);  // control id
      push(message->param1);
      push(message->param2);
    } else if (r->args == -3) {
      push(message->param2);
    } else if (r->args == -2 || r->args == 2) {
      push(message->param1);
      push(r->type == 8225 ? 0 : message->param2);
    } else {
      push(message->param1);
    }
    // the web server passes its request record: the handler gets a reference to it
    if (r && (r->type == 8225 || r->type == 8226))
      args[0].v = ScriptValue{ST_REF | STC_HTTPREQ, uint32_t(message->param1)};
    count = n;
    values = args;
  } else {
    if (!handler) return 0;
    if (!values) count = 0;
    else if (handler->count > 0 && handler->params[0] == 2081) {
      if (kind == EVK_OTHER) kind = EVK_TIMER;
      count = 1;
    }
    if (std::strcmp(handler->name, "OnSystemShutdown") == 0) kind = EVK_SYSTEM_SHUTDOWN;
  }
  // 4. the handler
  if (!name && kind != EVK_OTHER) name = Script_EventName(kind);
  if (!name || !name[0]) {
    if (!handler) return 0;
    name = handler->name;
  }
  if (!handler) {
    if (kind < 0 || kind > 31) return 0;
    handler = message && message->type == 320 ? Script_FindSymbol(ctx, 0, name) : Script_EventHandler(kind);
  }
  if (!handler || !Script_SymbolIsCallable(handler)) return 0;
  // 5. the same kind runs already
  if (ctx->run.handlingEvent == kind) return 0;
  // 6. another handler runs
  if (ctx->run.completion) {
    if (queueIfBusy) {
      if (QueuedEventCall* slot = APPL_QueueEventCall()) {
        std::memset(slot, 0, sizeof *slot);
        if (message) std::memcpy(slot->message, message, sizeof slot->message);
        slot->handler = handler;
        slot->count = count > 4 ? 4 : count;
        for (int i = 0; i < slot->count; ++i) slot->values[i] = int32_t(values[i].v.value);
        slot->kind = kind;
      }
    } else {
      LogPrintf(MSG_LEVEL_ERROR, "HandleEvent(%s): Busy from %s !", name, Script_EventName(ctx->run.handlingEvent));
    }
    return 0;
  }
  // 7. signature
  if (count > handler->count) count = handler->count;
  if (handler->count > count) {
    LogPrintf(MSG_LEVEL_ERROR, "HandleEvent: Incompatible Handler (%s)", name);
    return 0;
  }
  if ((kind == EVK_HTTP_GET && handler->params[0] != 2087) || (kind == EVK_HTTP_POST && handler->params[0] != 1063)) {
    LogPrintf(MSG_LEVEL_ERROR, "HandleEvent: Incompatible 1st argument (%s)", name);
    return 0;
  }
  // 8..10. push the call and start the handler
  const int32_t savedResult = g_handlerResult;
  if (!StartHandler(ctx, handler, values, count, kind)) return 0;
  if (kind == EVK_TIMER && count > 0) g_timerOfCall = values[0].v.value;
  g_handlerResult = 0;
  // 11. run slices until the handler returns
  int stop = 0;
  bool timedOut = false;
  for (;;) {
    stop = Script_RunSlice(Script_Host(), 500, 1);
    if (ctx->run.handlingEvent != kind) break;  // returned
    MarkScriptLine(APPL_ScriptLineOfPc(ctx), stop);
    if (stop) {
      if (stop == 1) Script_Host()->errorCode = 0;
      else ctx->goFlag = 0;
      break;
    }
    if (ctx->run.waitFlag || ctx->haltedFlag || !ctx->goFlag) break;
    if (Script_CallDeadlinePassed(ctx)) {
      timedOut = true;
      break;
    }
  }
  // 12. still running: it goes on in the main flow's slices
  if (ctx->run.handlingEvent == kind) {
    if (stop > 1) LogPrintf(MSG_LEVEL_ERROR, "Error in %s : %s", handler->name, Interp_ErrorText(uint8_t(stop)));
    else if (timedOut) LogPrintf(MSG_LEVEL_ERROR, "Event-Handler timed out : %s", handler->name);
    return 0;
  }
  const int32_t result = g_handlerResult;
  g_handlerResult = savedResult;
  return result;
}

static int ScriptLineOfPcImpl(const ScriptContext* ctx) {
  if (!ctx) return -1;
  int line = Script_LineFromCodeAddress(int32_t(ctx->pc - ctx->codeStart));
  return line < 0 ? ctx->currentLine : line;
}

static int HandleEventMessageImpl(int type, int controlId, int param1, int param2) {
  SysMessage m{};
  m.type = type;
  m.reserved = controlId;
  m.param1 = param1;
  m.param2 = param2;
  return HandleEvent(&m, nullptr, nullptr, 1, EVK_OTHER, 0);
}

QueuedEventCall* APPL_QueueEventCall() {
  int next = (g_ringWrite + 1) % kRingSlots;
  if (next == g_ringRead) return nullptr;
  QueuedEventCall* slot = &g_ring[g_ringWrite];
  g_ringWrite = next;
  return slot;
}

QueuedEventCall* APPL_PeekQueuedEventCall() { return g_ringRead == g_ringWrite ? nullptr : &g_ring[g_ringRead]; }

void APPL_DropQueuedEventCall() {
  if (g_ringRead == g_ringWrite) return;
  g_ring[g_ringRead] = QueuedEventCall{};
  g_ringRead = (g_ringRead + 1) % kRingSlots;
}

void APPL_ClearQueuedEventCalls() {
  for (QueuedEventCall& c : g_ring) c = QueuedEventCall{};
  g_ringWrite = g_ringRead = 0;
}

void APPL_DispatchQueuedEventCall() {
  if (APPL_EventHandlerReadiness() != 0) return;
  QueuedEventCall* call = APPL_PeekQueuedEventCall();
  if (!call) return;
  SysMessage m;
  std::memcpy(&m, call->message, sizeof m);
  ScriptValueSlot values[4] = {};
  for (int i = 0; i < call->count && i < 4; ++i) Script_SetInt(&values[i].v, call->values[i]);
  HandleEvent(m.type ? &m : nullptr, call->handler, call->count < 1 ? nullptr : values, 0, call->kind, call->count);
  APPL_DropQueuedEventCall();
}

void HandleScriptTimerEvents() {
  ScriptContext* ctx = Ctx();
  if (!ScriptReady(ctx)) return;
  const uint32_t now = uint32_t(Clock_Ticks40k());
  uint32_t earliest = now + 2000;  // 50 ms
  TAddr node = ctx->timerList;
  for (int walked = 0; node && walked < SCRIPT_MAX_TIMERS; ++walked) {
    ScriptTimerRecord* t = Script_TimerAt(node);
    if (!t) break;
    if (t->running && ctx->goFlag) {
      if (int32_t(t->nextExpiry - now) < 1) {
        t->nextExpiry += t->periodTicks;
        if (int32_t(t->nextExpiry - now) <= 0) t->nextExpiry = now + t->periodTicks;
        t->expired = 1;
        t->pending = 1;
      }
      if (t->pending && t->handler && !ctx->run.completion) {
        ScriptValueSlot arg{};
        arg.v = ScriptValue{ST_REF | STC_TIMER, node};
        auto* handler = static_cast<ScriptSymbol*>(TA_ToPtr(t->handler, sizeof(ScriptSymbol)));
        HandleEvent(nullptr, handler, &arg, 0, EVK_TIMER, 1);
        t = Script_TimerAt(node);  // the handler may have released it
        if (!t) break;
        t->pending = 0;
      }
      if (t->running && int32_t(t->nextExpiry - earliest) < 0) earliest = t->nextExpiry;
    }
    node = t->next;
  }
  if (node) LogPrintf(MSG_LEVEL_WARNING, "HandleScriptTimerEvents: linked list of timers corrupted ?");
  g_earliestTimerDue = int32_t(earliest);
}

static void PollScriptTimersImpl() {
  const int32_t now = int32_t(uint32_t(Clock_Ticks40k()));
  if (int32_t(uint32_t(g_earliestTimerDue) - uint32_t(now)) <= 0) HandleScriptTimerEvents();
}

void APPL_MessagesResetModule() {
  APPL_ClearQueuedEventCalls();
  APPL_PenMorseMode = 0;
  APPL_LastUnhandledGesture = 0;
  g_lastTimerTick = TIM_Ticks16.load();
  g_earliestTimerDue = 0;
  g_handlerResult = 0;
  g_timerOfCall = 0;
  DISP_PenTrace.suppressed = 0;
}

void APPL_MessagesInstallCalls(ApplCalls* calls) {
  calls->processMessages = ProcessMessagesImpl;
  calls->handleEvent = HandleEventImpl;
  calls->handleEventMessage = HandleEventMessageImpl;
  calls->eventHandlerReadiness = EventHandlerReadinessImpl;
  calls->pollScriptTimers = PollScriptTimersImpl;
  calls->scriptLineOfPc = ScriptLineOfPcImpl;
}
