/*
 * Empty body: a call leaves the analog inputs as they are.
 */
#include "shell/ph_shell.h"

void EvaluateAnalogStimuli() {}
