// Commands typed into the status line or the test-command window: "help",
// "run", "stop", "print", "sim_rx"; anything else runs as a command line of the
// display interpreter.
#pragma once
#include <cstdint>

class ToolCommandPort;

// 1 when the text was handled; 0 at once while controls are being filled.
int32_t ExecuteImmediateCommand(const char* text);

// The window that the tool's commands refresh; null means none (tests).
void SetActiveToolPort(ToolCommandPort* port);
ToolCommandPort& ActiveToolPort();
