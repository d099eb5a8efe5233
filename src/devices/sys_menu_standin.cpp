/*
 * Keeps the system menu permanently closed and reports startup as done.
 */
#include "devices/sys_menu.h"

uint8_t SysMenu_GetState() { return 0; }
int SysMenu_StartupDone() { return 1; }
int SysMenu_RunMenu(const char*) { return 0; }
int SysMenu_RunState(int32_t) { return 0; }
void SysMenu_Select(const char*) {}
