// The terminal's system menu.
#pragma once
#include <cstdint>

// State byte of the system menu (0 closed).
uint8_t SysMenu_GetState();
int SysMenu_StartupDone();
int SysMenu_RunMenu(const char* name);
int SysMenu_RunState(int32_t state);
void SysMenu_Select(const char* name);
