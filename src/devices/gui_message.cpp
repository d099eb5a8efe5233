// Messages of the window system: direct sends with the default handling, the
// input focus, the routing of system messages (keys, encoder, pen) and the
// window timers.
#include <cstring>

#include "devices/gui.h"
#include "devices/gui_internal.h"
#include "devices/msg_queue.h"
#include "base/common_text.h"

namespace {

constexpr uint32_t kDoubleTicks = 50;  // 500 ms between two releases

// Accepts null, so the focus walks can test a pointer that has run off the end of a sibling list.
bool Eligible(const GuiWindow* w) { return w && GUI_IsWindowVisible(w) && GUI_IsWindowEnabled(w); }
// A visible, enabled icon window can hold the focus itself; one without the icon style hands it on
// to a child.
bool Container(const GuiWindow* w) { return Eligible(w) && (w->style & GUI_WS_ICON); }

GuiWindow* LastChild(GuiWindow* w) {
  GuiWindow* c = w ? w->firstChild : nullptr;
  while (c && c->nextSibling) c = c->nextSibling;
  return c;
}

// Packs y into the high and x into the low 16 bits; DefaultButtonUp casts each half back to
// int16_t, so negative coordinates survive. For example x = -1, y = 2 becomes 0x0002FFFF.
GuiParam ClientPoint(int32_t x, int32_t y) { return GuiParam((uint32_t(y) & 0xFFFF) << 16 | (uint32_t(x) & 0xFFFF)); }

// Terminal key codes that the window system names differently.
struct KeyPair {
  int32_t terminal, window;
};
constexpr KeyPair kKeyTable[] = {
    {10, 41}, {12, 63}, {15, 47}, {20, 45}, {21, 46}, {22, 36}, {23, 35}, {24, 33}, {25, 34},
    {43, 107}, {46, 110}, {72, 38}, {75, 37}, {77, 39}, {80, 40},
};

// Key-state bits of the key codes that have one.
uint32_t KeyStateBit(int32_t key) {
  // Codes 112 to 115 take the bits from 0x1000 upward, so 114 gives 0x4000. Other keys give 0,
  // which makes SetKeyState change nothing.
  switch (key) {
    case 1: return 0x1;
    case 2: return 0x2;
    case 16: return 0x10;
    case 17: return 0x20;
    default: return key >= 112 && key <= 115 ? 0x1000u << (key - 112) : 0;
  }
}

void SetKeyState(uint32_t bit, bool down) {
  if (down) GuiState.keyState |= bit;
  else GuiState.keyState &= ~bit;
}

// Only 0 means consumed; a positive result such as a text length counts as unconsumed too.
bool Consumed(int32_t result) { return result == 0; }

// A second release counts as a double when it comes within 500 ms of the first.
bool WithinDouble(uint32_t stamp, uint32_t previous, bool sameTickCounts) {
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ticks.
  const uint32_t delta = stamp - previous;
  // Two releases in the same tick count as a double for the pen but not for the encoder.
  return delta <= kDoubleTicks && (sameTickCounts || delta > 0);
}

int32_t DefaultKeyDown(GuiWindow* w, GuiParam key) {
  if (key == GUI_VK_RETURN && (w->style & GUI_WS_ICON)) {
    // With closeLock set the window stays open, yet the key is still reported as consumed. The
    // close may destroy w, so it must not be touched afterwards.
    if (!w->closeLock) GUI_SendMessage(w, GUI_WM_SYSCOMMAND, GUI_SC_CLOSE, 0);
    return 0;
  }
  if (key == GUI_VK_LEFT || key == GUI_VK_UP) return GUI_NextFocus(w, -1) ? 0 : GUI_NOT_HANDLED;
  if (key == GUI_VK_RIGHT || key == GUI_VK_DOWN) return GUI_NextFocus(w, 1) ? 0 : GUI_NOT_HANDLED;
  return GUI_NOT_HANDLED;
}

int32_t DefaultSetFocus(GuiWindow* w) {
  if (!Eligible(w)) return GUI_NOT_HANDLED;
  if (w->style & GUI_WS_ICON) return 0;
  // GUI_SetFocus sends the child its own GUI_WM_SETFOCUS, so the focus sinks level by level until
  // a window keeps it.
  for (GuiWindow* c = w->firstChild; c; c = c->nextSibling)
    if (Eligible(c)) {
      GUI_SetFocus(c);
      return 0;
    }
  return GUI_NOT_HANDLED;
}

int32_t DefaultButtonDown(GuiWindow* w) {
  int32_t result = GUI_NOT_HANDLED;
  const bool visible = GUI_IsWindowVisible(w);
  if (visible && GUI_IsWindowEnabled(w) && !GUI_IsFocusWithin(w)) {
    GUI_SetFocus(w);
    // Checked afterwards because GUI_SetFocus returns the previous holder, which does not tell
    // whether the focus was taken.
    if (GUI_IsFocusWithin(w)) result = 0;
  }
  if (visible) GUI_BringToTop(w);
  return result;
}

int32_t DefaultButtonUp(GuiWindow* w, GuiParam point) {
  if (!(w->style & GUI_WS_ICON)) return GUI_NOT_HANDLED;
  const int32_t x = int16_t(point & 0xFFFF), y = int16_t((point >> 16) & 0xFFFF);
  int32_t iw = 16, ih = 16;
  GUI_ClassIconSize(w, &iw, &ih);
  const int32_t b = w->borderX;
  // The bounds are exclusive: with a border of 1 and an icon 16 wide, x from 2 to 16 hits.
  if (x > b && x < b + iw && y > b && y < b + ih && !w->closeLock) {
    GUI_SendMessage(w, GUI_WM_SYSCOMMAND, GUI_SC_CLOSE, 0);
    return 0;
  }
  return GUI_NOT_HANDLED;
}

int32_t DefaultPen(GuiWindow* w, uint32_t message, int32_t x, int32_t y) {
  int32_t cx = 0, cy = 0;
  // GUI_ScreenToClient takes the y output before the x output.
  const bool inside = GUI_ScreenToClient(w, x, y, &cy, &cx) != 0;
  switch (message) {
    case GUI_WM_PENDOWN:
    case GUI_WM_PENUP: {
      if (!inside) return GUI_NOT_HANDLED;
      if (message == GUI_WM_PENDOWN) GUI_BringToTop(w);
      const uint32_t button = message == GUI_WM_PENDOWN ? GUI_WM_BUTTONDOWN : GUI_WM_BUTTONUP;
      const int32_t r = GUI_SendMessage(w, button, GuiState.keyState, ClientPoint(cx, cy));
      // A press or release inside the window counts as consumed even when nobody handled the
      // button message, since the pen did hit this window.
      return r == GUI_NOT_HANDLED ? 0 : r;
    }
    case GUI_WM_PENMOVE: return inside ? 0 : GUI_NOT_HANDLED;
    default: return inside ? GUI_SendMessage(w, GUI_WM_CLIENTDOUBLETAP, cx, cy) : 0;
  }
}

int32_t DefaultEncoderTurn(GuiWindow* w, GuiParam steps) {
  if (w->style & GUI_WS_NOENCODERKEYS) return GUI_NOT_HANDLED;
  const int32_t key = steps > 0 ? GUI_VK_DOWN : GUI_VK_UP;
  const GuiParam count = steps < 0 ? -steps : steps;
  // Decided once, before the key goes down, so that the down and up messages stay a matching pair
  // even if the handler hides or disables the window.
  const bool plain = Eligible(w);
  // One turn makes one key press with the step count in param2: -3 steps send GUI_VK_UP with 3.
  // DefaultKeyDown gets no count, so by default a turn moves the focus once however far it went.
  const int32_t r = GUI_SendMessage(w, plain ? GUI_WM_KEYDOWN : GUI_WM_SYSKEYDOWN, key, count);
  GUI_SendMessage(w, plain ? GUI_WM_KEYUP : GUI_WM_SYSKEYUP, key, count);
  return r;
}

}  // namespace

// ---- sending ----

int32_t GUI_SendMessage(GuiWindow* w, uint32_t message, GuiParam param1, GuiParam param2) {
  // Handlers and the default handling send further messages from inside a send; the depth limit
  // stops such a chain before it can run without end.
  if (!GuiState.running || GuiState.sendDepth >= GUI_MAX_SEND_DEPTH) return GUI_NOT_HANDLED;
  // A null window is simply not handled, so the routing code can pass the result of GUI_GetFocus
  // without a check.
  if (!w || !w->windowClass) return GUI_NOT_HANDLED;
  ++GuiState.sendDepth;
  int32_t result = GUI_NOT_HANDLED;
  if (w->windowClass->procedure) result = w->windowClass->procedure(w, message, param1, param2);
  // The default handling runs only when the class procedure declines; any other result, 0
  // included, suppresses it.
  if (result == GUI_NOT_HANDLED) result = GUI_DefWindowProc(w, message, param1, param2);
  if (GuiState.sendDepth > 0) --GuiState.sendDepth;
  return result;
}

int32_t GUI_SendMessagePtr(GuiWindow* w, uint32_t message, GuiParam param1, const void* pointer) {
  return GUI_SendMessage(w, message, param1, reinterpret_cast<GuiParam>(pointer));
}

int32_t GUI_DefWindowProc(GuiWindow* w, uint32_t message, GuiParam param1, GuiParam param2) {
  if (!GUI_ValidateWindow(w)) return GUI_NOT_HANDLED;
  switch (message) {
    case GUI_WM_SETFOCUS: return DefaultSetFocus(w);
    case GUI_WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(param1);
      // Text that does not fit is refused whole with result 0, and the old text stays.
      if (!text || StrLenBounded(text, GUI_TEXT_MAX) >= GUI_TEXT_MAX) return 0;
      StrCopyBounded(w->text, text, GUI_TEXT_MAX);
      return 1;
    }
    case GUI_WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(param1);
      // param2 is the buffer size including the terminator; the result is the length of the text
      // copied.
      if (!buffer || param2 < 2) return 0;
      const int32_t size = param2 > GUI_TEXT_MAX + 1 ? GUI_TEXT_MAX + 1 : int32_t(param2);
      StrCopyBounded(buffer, w->text, size);
      return StrLenBounded(buffer, size);
    }
    case GUI_WM_CLOSE: GUI_DestroyWindow(w); return 0;
    case GUI_WM_ERASEBKGND:
      GUI_EraseBackground(w, reinterpret_cast<GfxCanvas*>(param1), w->windowClass->textColor,
                          w->windowClass->bgColor, 0);
      return 0;
    case GUI_WM_SHOWWINDOW:
      // Only the style bit changes here; this neither repaints nor moves the focus. GUI_GetFocus
      // deals with a hidden holder when it is next asked.
      if (param1) w->style |= GUI_WS_VISIBLE;
      else w->style &= ~GUI_WS_VISIBLE;
      return 0;
    case GUI_WM_KEYDOWN:
    case GUI_WM_SYSKEYDOWN: return DefaultKeyDown(w, param1);
    case GUI_WM_SYSCOMMAND:
      // Closing goes through GUI_WM_CLOSE, so a class procedure can handle that message and keep
      // the window from being destroyed.
      if (param1 == GUI_SC_CLOSE) return GUI_SendMessage(w, GUI_WM_CLOSE, 0, 0);
      return GUI_NOT_HANDLED;
    case GUI_WM_BUTTONDOWN: return DefaultButtonDown(w);
    case GUI_WM_BUTTONUP: return DefaultButtonUp(w, param2);
    case GUI_WM_PENDOWN:
    case GUI_WM_PENMOVE:
    case GUI_WM_PENUP:
    case GUI_WM_DOUBLETAP: return DefaultPen(w, message, int32_t(param1), int32_t(param2));
    case GUI_WM_ENCODERDOWN:
    case GUI_WM_ENCODERUP:
      // The encoder button acts as the Return key, so by default pushing it on an icon window
      // closes that window.
      return GUI_SendMessage(w, message == GUI_WM_ENCODERDOWN ? GUI_WM_KEYDOWN : GUI_WM_KEYUP, GUI_VK_RETURN, 0);
    case GUI_WM_ENCODERTURN: return DefaultEncoderTurn(w, param1);
    default: return GUI_NOT_HANDLED;
  }
}

// ---- focus ----

GuiWindow* GUI_GetFocus() {
  if (!GuiState.running) return nullptr;
  GuiWindow* f = GuiState.focus;
  if (!f || GUI_IsWindowVisible(f)) return f;
  // This getter can move the focus: a hidden holder passes it to the next eligible window. If
  // there is none, the focus is cleared without a GUI_WM_KILLFOCUS.
  if (GUI_NextFocus(f, 1)) return GuiState.focus;
  GuiState.focus = nullptr;
  return nullptr;
}

GuiWindow* GUI_SetFocus(GuiWindow* w) {
  if (!GuiState.running) return nullptr;
  // Null is a valid argument and clears the focus. A refused window also returns null, the same as
  // when nothing had the focus before.
  if (w && (!GUI_IsWindowVisible(w) || !GUI_IsWindowEnabled(w))) return nullptr;
  GuiWindow* previous = GuiState.focus;
  if (previous) GUI_SendMessagePtr(previous, GUI_WM_KILLFOCUS, reinterpret_cast<GuiParam>(w), nullptr);
  // Must be set between the two messages: the old holder still owns the focus while it handles
  // GUI_WM_KILLFOCUS, and DefaultSetFocus may move it on to a child during GUI_WM_SETFOCUS, which
  // a later assignment would undo.
  GuiState.focus = w;
  if (w) GUI_SendMessagePtr(w, GUI_WM_SETFOCUS, reinterpret_cast<GuiParam>(previous), nullptr);
  return previous;
}

int32_t GUI_NextFocus(GuiWindow* w, int32_t direction) {
  if (!GUI_ValidateWindow(w)) return 0;
  // An icon window is a stop in the ring of its children. With P holding eligible children A, B
  // and C, forward steps run P, A, B, C, P and backward steps P, C, B, A, P.
  const bool holds = Container(w) && GuiState.focus == w;
  GuiWindow* candidate = nullptr;
  if (direction > 0) {
    if (holds) {
      candidate = w->firstChild;
    } else {
      candidate = w->nextSibling;
      if (!candidate) {
        GuiWindow* p = w->parent;
        if (!p) return 0;
        if (Container(p)) candidate = p;
        else if (GUI_IsWindowVisible(p)) candidate = p->firstChild;
        else return 0;
      }
    }
    while (candidate && !Eligible(candidate)) candidate = candidate->nextSibling;
  } else {
    if (holds) {
      candidate = LastChild(w);
    } else {
      candidate = w->prevSibling;
      if (!candidate) {
        GuiWindow* p = w->parent;
        if (!p) return 0;
        candidate = Container(p) ? p : LastChild(p);
      }
    }
    while (candidate && !Eligible(candidate)) candidate = candidate->prevSibling;
  }
  // An only child wraps round to itself. In that case, or when the walk ends without an eligible
  // window, w's own first child is the last resort; 0 means the focus did not move.
  if (!candidate || candidate == w) {
    candidate = w->firstChild;
    if (!candidate || candidate == w || !Eligible(candidate)) return 0;
  }
  GUI_SetFocus(candidate);
  return 1;
}

int32_t GUI_IsFocusWithin(const GuiWindow* w) {
  if (!w) return 0;
  for (const GuiWindow* f = GuiState.focus; f; f = f->parent)
    if (f == w) return 1;
  return 0;
}

// ---- routing of system messages ----

int32_t GUI_TranslateKey(int32_t key) {
  // The table goes before the ranges below, and codes that match neither pass through unchanged.
  for (const KeyPair& k : kKeyTable)
    if (k.terminal == key) return k.window;
  // Maps 59 to 70 onto 112 to 123.
  if (key >= 59 && key <= 70) return key - 59 + 112;
  if (key >= 'a' && key <= 'z') return key - 32;
  return key;
}

int32_t GUI_HandleMessage(const SysMessage* m) {
  if (!m || !GuiState.running) return 0;
  // The low two bits of a pen message are the pointer's index.
  const int32_t base = m->type & ~3;
  // Only pen messages lose their low bits; for other types these bits are part of the number.
  const int32_t type = base == MSG_PEN_DOWN || base == MSG_PEN_UP || base == MSG_PEN_MOVE ? base : m->type;
  switch (type) {
    case 7:
    case 8: return Consumed(GUI_SendMessage(GUI_GetFocus(), uint32_t(m->type), 0, 0)) ? 1 : 0;
    case MSG_KEY_DOWN:
    case MSG_KEY_UP: {
      const bool down = m->type == MSG_KEY_DOWN;
      const int32_t key = GUI_TranslateKey(m->param1);
      // Updated before the send, so a handler already sees the new key state.
      SetKeyState(KeyStateBit(key), down);
      return Consumed(GUI_SendMessage(GUI_GetFocus(), down ? GUI_WM_KEYDOWN : GUI_WM_KEYUP, key, 0)) ? 1 : 0;
    }
    case MSG_ENCODER_TURN:
      // The cast restores the sign of a 16-bit step count: 0xFFFF is one step back.
      return Consumed(GUI_SendMessage(GUI_GetFocus(), GUI_WM_ENCODERTURN, int16_t(m->param1), m->param2)) ? 1 : 0;
    case MSG_ENCODER_PUSH:
      SetKeyState(0x1, true);
      return Consumed(GUI_SendMessage(GUI_GetFocus(), GUI_WM_ENCODERDOWN, 0, m->param2)) ? 1 : 0;
    case MSG_ENCODER_RELEASE: {
      SetKeyState(0x1, false);
      const int32_t r = GUI_SendMessage(GUI_GetFocus(), GUI_WM_ENCODERUP, 0, m->param2);
      if (WithinDouble(m->time_stamp, GuiState.lastEncoderUpTick, false)) {
        // Asked for again because the release just handled may have moved the focus or closed its
        // holder.
        GuiWindow* target = GUI_GetFocus();
        if (!target) target = GUI_FindTopLevelByClass("VirtualKeyboard");
        GUI_SendMessage(target, GUI_WM_ENCODERDBLCLK, 0, m->param2);
      }
      // Kept after a double as well, so a third quick release makes another double.
      GuiState.lastEncoderUpTick = m->time_stamp;
      return Consumed(r) ? 1 : 0;
    }
    case MSG_PEN_DOWN:
    case MSG_PEN_MOVE:
    case MSG_PEN_UP: {
      GuiWindow* target = GUI_WindowFromPoint(m->param1, m->param2, 1);
      if (!target) return 0;
      const uint32_t message = type == MSG_PEN_DOWN ? GUI_WM_PENDOWN : type == MSG_PEN_MOVE ? GUI_WM_PENMOVE : GUI_WM_PENUP;
      const int32_t r = GUI_SendMessage(target, message, m->param1, m->param2);
      if (type == MSG_PEN_UP) {
        if (WithinDouble(m->time_stamp, GuiState.lastPenUpTick, true))
          GUI_SendMessage(target, GUI_WM_DOUBLETAP, m->param1, m->param2);
        GuiState.lastPenUpTick = m->time_stamp;
      }
      return Consumed(r) ? 1 : 0;
    }
    default: return 0;
  }
}

// ---- timers ----

int32_t GUI_SetTimer(GuiWindow* w, int32_t intervalMs) {
  if (!GUI_ValidateWindow(w)) return 0;
  // A window has at most one timer. Freeing first restarts a running one and guarantees it a slot
  // even when the table was full.
  GUI_FreeTimers(w);
  for (GuiTimerSlot& s : GuiState.timers)
    if (!s.window) {
      s = GuiTimerSlot{w, intervalMs, intervalMs};
      return 1;
    }
  return 0;
}

int32_t GUI_KillTimer(GuiWindow* w) {
  if (!GUI_ValidateWindow(w)) return 0;
  GUI_FreeTimers(w);
  return 1;
}

void GUI_FreeTimers(const GuiWindow* w) {
  for (GuiTimerSlot& s : GuiState.timers)
    if (s.window == w) s = GuiTimerSlot{};
}

void GUI_TimerTick(int32_t elapsedMs) {
  if (!GuiState.running) return;
  for (GuiTimerSlot& s : GuiState.timers) {
    if (!s.window) continue;
    s.remaining -= elapsedMs;
    if (s.remaining > 0) continue;
    // Reloaded before the send, so a handler that kills or resets the timer is not overwritten.
    // Missed periods are dropped: an interval of 100 with 250 ms elapsed sends one message and
    // starts again at 100.
    s.remaining = s.interval;
    GUI_SendMessage(s.window, GUI_WM_TIMER, 0, 0);
  }
}

int32_t GUI_NotifyParent(GuiWindow* control, int32_t code) {
  if (!GUI_ValidateWindow(control)) return GUI_NOT_HANDLED;
  // Notification code in the high half, control id in the low half: code 768 from id 5 gives
  // 0x03000005.
  const GuiParam param = GuiParam((uint32_t(code) & 0xFFFF) << 16 | (uint16_t(control->id)));
  return GUI_SendMessagePtr(control->parent, GUI_WM_COMMAND, param, control);
}

void GUI_EraseBackground(GuiWindow* w, GfxCanvas* c, uint32_t textColor, uint32_t bgColor, int32_t keepColors) {
  if (!w || !c) return;
  c->fg = textColor;
  c->bg = bgColor;
  // The parent may replace fg and bg in the canvas while handling this, so the colours are read
  // back from the canvas below, not from the arguments.
  if (w->parent) GUI_SendMessagePtr(w->parent, GUI_WM_CTLCOLOR, reinterpret_cast<GuiParam>(c), w);
  if (keepColors) GUI_SetWindowColors(w, c->fg, c->bg);
  GFX_FillRect(c, 0, 0, c->width - 1, c->height - 1, c->bg);
  // Drawn after the fill, which covers the border pixels too.
  if (GUI_HasBorder(w->style)) GFX_DrawRect(c, 0, 0, c->width - 1, c->height - 1, c->fg);
}
