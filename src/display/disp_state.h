// State that display texts, display lines and the page engine share: the copy of
// the line being drawn, its run-time words and its value record.
#pragma once
#include <cstdint>
#include "model/appl_data.h"

// Run-time words of a line of the working page (the 28 bytes behind its EEP_Command).
struct LineRunState {
  uint8_t digit_places;
  uint8_t decimals;
  uint8_t fill_char;
  uint8_t button_state;
  int32_t kind;
  int32_t is_button;
  int32_t is_bargraph;
  int32_t is_input;
  int32_t var_index;
  int32_t panel_index;
};
static_assert(sizeof(LineRunState) == 28, "line run-time words are 28 bytes");

inline LineRunState* DISP_RunState(XutCommand* line) { return reinterpret_cast<LineRunState*>(line->run_state); }
inline const LineRunState* DISP_RunState(const XutCommand* line) {
  return reinterpret_cast<const LineRunState*>(line->run_state);
}

// Variable index markers of a line.
constexpr int32_t VIDX_EXPRESSION = 32765;
constexpr int32_t VIDX_STRING_EXPR = 32766;
constexpr int32_t VIDX_NONE = 32767;

// Value record of a line.
struct LineValue {
  double value, drawn;
  double minimum, min_candidate, maximum, max_candidate;
  int32_t int_value, drawn_int;
  int16_t min_hold, max_hold;
  uint8_t type;            // 0 none, 1 integer, 2 float, 3 string, 10 double; 4..7 unsigned integers
  uint8_t var_type;        // CiA 301 type of the display variable
  int32_t valid;
  int32_t changed;
  const void* array_ref;
};

// The line being drawn: a copy of the working page's line, its number (-1 none)
// and its working value record.
extern XutCommand DISP_CurLine;
extern int32_t DISP_CurLineNr;
extern LineValue DISP_WorkValue;
