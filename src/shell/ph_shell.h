// Stand-in for the simulated analog inputs.
#pragma once

// Drives the simulated analog inputs from their expressions; nothing yet.
void EvaluateAnalogStimuli();
