// Stand-ins for the terminal's window system routing and the text-menu engine's
// redraw request, used by the system message queue.
#pragma once
#include <cstdint>

struct SysMessage;

// Offers a message to the terminal's windows; 1 when one consumed it (the stand-in: never).
int GUI_HandleMessage(const SysMessage* message);

// Redraw request of the text-menu engine.
extern int32_t MENU_RedrawRequest;
