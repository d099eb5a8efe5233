/*
 * Maps event codes to handler names and back, and checks whether a script function has the
 * parameters its event passes. A name's position in the name array is its code, and that code
 * finds the row of expected argument types in the signature table. The matcher then compares the
 * function's parameters with that row. All tables are constant, so the lookups keep no state and
 * may be called in any order.
 */
#include "script/cli_script_events.h"

#include <cstring>

#include "script/cli_script_symbols.h"
#include "script/cli_script_types.h"

namespace {
// Order matters: moving an entry changes the code of its event. OnKeyDown, for instance, stands at
// index 3 and so has code 3.
const char* const kEventNames[31] = {
    "",                "other",          "CallFromDisplay", "OnKeyDown",        "OnKeyUp",
    "OnKeyMatrixChange", "OnEncoderButton", "OnEncoderDelta", "OnPenDown",      "OnPenUp",
    "OnPenMove",       "OnGesture",      "OnEraseBackgnd",  "OnPageLoaded",     "OnPageEnter",
    "OnPageQuit",      "OnPageUpdate",   "OnSystemShutdown", "OnControlEvent",  "OnHttpGet",
    "OnHttpPost",      "OnCanReceive",   "OnTimer",         "OnSetFocus",       "OnKillFocus",
    "OnTableClick",    "OnTableScroll",  "OnSelectCell",    "OnGetCellText",    "OnGetEditText",
    "OnSetEditText"};

constexpr uint32_t kInt = STC_INT;
constexpr uint32_t kCanMsgPtr = ST_PTR | STC_CANMSG;
constexpr uint32_t kTimerPtr = ST_PTR | STC_TIMER;
constexpr uint32_t kTablePtr = ST_PTR | STC_TABLE;
constexpr uint32_t kStringPtr = ST_PTR | STC_STRING;
}  // namespace

// Each row holds the code, the argument count, the argument types and their names, where a null
// name leaves an argument unnamed. The row with code 0 ends the search and must stay last.
const ScriptEventSignature kScriptEventSignatures[] = {
    {EVK_KEY_DOWN, 1, {kInt}, {"keyCode"}},
    {EVK_KEY_UP, 1, {kInt}, {"keyCode"}},
    {EVK_KEY_MATRIX, 2, {kInt, kInt}, {"oldMatrix", "newMatrix"}},
    {EVK_ENCODER_BUTTON, 1, {kInt}, {"button"}},
    {EVK_ENCODER_DELTA, 1, {kInt}, {"delta"}},
    {EVK_PEN_DOWN, 2, {kInt, kInt}, {"x", "y"}},
    {EVK_PEN_UP, 2, {kInt, kInt}, {"x", "y"}},
    {EVK_PEN_MOVE, 2, {kInt, kInt}, {"x", "y"}},
    {EVK_GESTURE, 2, {kInt, kInt}, {"gestureCode", "gestureSize"}},
    {EVK_ERASE_BACKGROUND, 1, {STC_ANY}, {nullptr}},
    {EVK_PAGE_LOADED, 2, {kInt, kInt}, {"iNewPage", "iOldPage"}},
    {EVK_SYSTEM_SHUTDOWN, 2, {kInt, kInt}, {"iReason", nullptr}},
    {EVK_CONTROL, 4, {kInt, kInt, kInt, kInt}, {"event", "controlID", "param1", "param2"}},
    {EVK_HTTP_GET, 0, {}, {}},
    {EVK_HTTP_POST, 0, {}, {}},
    {EVK_CAN_RECEIVE, 1, {kCanMsgPtr}, {"pRcvdCANmsg"}},
    {EVK_TIMER, 1, {kTimerPtr}, {"pTimer"}},
    {EVK_SET_FOCUS, 0, {}, {}},
    {EVK_KILL_FOCUS, 0, {}, {}},
    {EVK_TABLE_CLICK, 3, {kTablePtr, kInt, kInt}, {"pTable", "iRow", "iColumn"}},
    {EVK_TABLE_SCROLL, 3, {kTablePtr, kInt, kInt}, {"pTable", "iNewTopRow", "iNewTopColumn"}},
    {EVK_SELECT_CELL, 3, {kTablePtr, kInt, kInt}, {"pTable", "iRow", "iColumn"}},
    {EVK_GET_CELL_TEXT, 4, {kTablePtr, kInt, kInt, kStringPtr}, {"pTable", "iRow", "iColumn", "sText"}},
    {EVK_GET_EDIT_TEXT, 4, {kTablePtr, kInt, kInt, kStringPtr}, {"pTable", "iRow", "iColumn", "sText"}},
    {EVK_SET_EDIT_TEXT, 4, {kTablePtr, kInt, kInt, kStringPtr}, {"pTable", "iRow", "iColumn", "sText"}},
    {0, 0, {}, {}},
};

const char* Script_EventName(int code) { return code >= 0 && code < 31 ? kEventNames[code] : "??"; }

// Zero means not found, and also results from a null or empty name. The comparison is
// case-sensitive.
int Script_EventCodeByName(const char* name) {
  if (!name) return 0;
  for (int code = 0; code < EVK_COUNT; ++code)
    if (std::strcmp(Script_EventName(code), name) == 0) return code;
  return 0;
}

// Code 0 and negative codes match no row, since the scan stops at the first code that is not
// positive.
const ScriptEventSignature* Script_FindEventSignature(int code) {
  for (const ScriptEventSignature* row = kScriptEventSignatures; row->code > 0; ++row)
    if (row->code == code) return row;
  return nullptr;
}

// Returns 1 only if both callable flags are set and the count and types agree exactly; parameter
// names play no part. For a table click, three integers fail at the first parameter, which must be
// a table pointer.
int Script_FunctionMatchesEvent(const ScriptSymbol* function, int code) {
  const ScriptEventSignature* row = Script_FindEventSignature(code);
  if (!row || !function) return 0;
  constexpr uint32_t kValueFunction = SSYM_CALLABLE | SSYM_FUNCTION;
  if ((function->flags & kValueFunction) != kValueFunction) return 0;
  if (function->count != row->argCount) return 0;
  // An event without arguments skips this loop, so a function with no parameters matches it.
  for (int i = 0; i < row->argCount && i < 4; ++i)
    if (function->params[i] != row->argTypes[i]) return 0;
  return 1;
}
