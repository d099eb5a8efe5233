// The shell's side of the terminal's waiting loops, and the tool links.
#pragma once
#include <cstdint>

#include "base/tool_link.h"
#include "toolbase/window_state.h"

// The window system's pending work (events, input included, and the repaints
// that widgets scheduled); returns non-zero while the tool shuts down.
// Installed by the main window; nothing is installed without a window.
using WindowEventsHook = int (*)();
void SetWindowEventsHook(WindowEventsHook hook);

// Lets the tool work from inside a waiting loop of the simulated terminal: with
// a window, the window system's pending work, then one communication poll (so
// the simulated clock, the keys and the CAN traffic go on while the firmware
// waits); without one, nothing.
// MainLoopBusyCount is raised meanwhile, a yield is not re-entered and none
// happens while the transfer thread runs. Returns non-zero when the messages
// panel serves as a remote terminal or the tool shuts down.
int MainWindowYield();
