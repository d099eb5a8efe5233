/*
 * Gives the program a redraw flag and menu functions without any effect.
 */
#include "devices/text_menu.h"

int32_t MENU_RedrawRequest = 0;

void MENU_Printf(const char*, ...) {}
int MENU_HandlePointer(const SysMessage*) { return 0; }
void MENU_EndEdit() {}
void ErrList_Clear() {}
int32_t ErrList_Add(const char*) { return 1; }
