/*
 * Turns an event code into its name by indexing a fixed table.
 */
#include "script/cli_script_events.h"

const char* Script_EventName(int code) {
  // The position is the code, so order matters: OnTimer is entry 22, and an insertion would rename
  // every later event.
  static const char* const kNames[31] = {
      "",           "other",        "CallFromDisplay", "OnKeyDown",      "OnKeyUp",          "OnKeyMatrixChange",
      "OnEncoderButton", "OnEncoderDelta", "OnPenDown", "OnPenUp",       "OnPenMove",        "OnGesture",
      "OnEraseBackgnd", "OnPageLoaded", "OnPageEnter",   "OnPageQuit",     "OnPageUpdate",     "OnSystemShutdown",
      "OnControlEvent", "OnHttpGet",   "OnHttpPost",     "OnCanReceive",   "OnTimer",          "OnSetFocus",
      "OnKillFocus",  "OnTableClick", "OnTableScroll",  "OnSelectCell",   "OnGetCellText",    "OnGetEditText",
      "OnSetEditText"};
  // The bounds test runs first, so no outside code indexes the table.
  return code >= 0 && code < 31 ? kNames[code] : "??";
}
