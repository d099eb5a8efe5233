/*
 * Declines each message, so MSG_DefaultHandler goes on to its own handling.
 */
#include "devices/ph_w12.h"

int32_t MENU_RedrawRequest = 0;

int GUI_HandleMessage(const SysMessage*) { return 0; }
