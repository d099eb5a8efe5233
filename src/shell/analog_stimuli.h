// The simulated analog inputs driven from their expressions.
#pragma once

// Evaluates the four analog-input expressions and feeds the inputs (every main tick).
void EvaluateAnalogStimuli();
