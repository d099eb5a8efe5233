#include "shell/ph_shell.h"

#include "shell/main_form_state.h"

void SelectDisplayLine(int32_t line, int32_t) { HighlightedDisplayLine = line >= 0 && line <= 99 ? line : -1; }

void EvaluateAnalogStimuli() {}
