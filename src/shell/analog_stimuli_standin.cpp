/*
 * Provides an EvaluateAnalogStimuli that does nothing, so calling it leaves ADC_Results unchanged.
 */
#include "shell/analog_stimuli.h"

void EvaluateAnalogStimuli() {}
