// The script event table: event codes, their names and the signature a
// handler function must have.
#pragma once
#include <cstdint>

struct ScriptSymbol;

// Event codes (their names are those of the handler functions).
enum : int32_t {
  EVK_NONE = 0,
  EVK_OTHER = 1,
  EVK_CALL_FROM_DISPLAY = 2,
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
  EVK_PAGE_LOADED = 13,
  EVK_PAGE_ENTER = 14,
  EVK_PAGE_QUIT = 15,
  EVK_PAGE_UPDATE = 16,
  EVK_SYSTEM_SHUTDOWN = 17,
  EVK_CONTROL = 18,
  EVK_HTTP_GET = 19,
  EVK_HTTP_POST = 20,
  EVK_CAN_RECEIVE = 21,
  EVK_TIMER = 22,
  EVK_SET_FOCUS = 23,
  EVK_KILL_FOCUS = 24,
  EVK_TABLE_CLICK = 25,
  EVK_TABLE_SCROLL = 26,
  EVK_SELECT_CELL = 27,
  EVK_GET_CELL_TEXT = 28,
  EVK_GET_EDIT_TEXT = 29,
  EVK_SET_EDIT_TEXT = 30,
  EVK_COUNT = 32,  // codes 0..31
};

// One event with a fixed handler signature: its code, the number of arguments,
// their exact type words and their names (for editors and hints; null where
// the argument has none). The table ends with a row whose code is 0 or less.
struct ScriptEventSignature {
  int32_t code;
  int32_t argCount;
  uint32_t argTypes[4];
  const char* argNames[4];
};
static_assert(sizeof(ScriptEventSignature) == 24 + 4 * sizeof(const char*));

extern const ScriptEventSignature kScriptEventSignatures[];

// Name of an event code ("" for 0, "??" for 31, negative codes and above).
const char* Script_EventName(int code);
// The code whose name equals the text exactly (case-sensitive), 0 when none.
int Script_EventCodeByName(const char* name);
// The first signature row of the code, null when the event has none.
const ScriptEventSignature* Script_FindEventSignature(int code);
// 1 when the function may handle the event: a function returning a value whose
// argument count and type words (attribute bits included) equal the row's.
int Script_FunctionMatchesEvent(const ScriptSymbol* function, int code);
