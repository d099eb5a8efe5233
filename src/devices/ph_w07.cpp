/*
 * Lets the LCD driver make its call without any table.
 */
#include "devices/ph_w07.h"

void CONTRAST_LoadTable() {}
