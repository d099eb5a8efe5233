// Stand-ins for the shared selection of the display line the simulator highlights
// and the simulated analog inputs.
#pragma once
#include <cstdint>

// Makes line the display line that the simulator highlights (HighlightedDisplayLine);
// selecting its grid row and showing its properties come with the line grids.
void SelectDisplayLine(int32_t line, int32_t selectRow);

// Drives the simulated analog inputs from their expressions; nothing yet.
void EvaluateAnalogStimuli();
