/*
 * Reports no pressed key and no touch screen, and ignores the main-loop key.
 */
#include "devices/key_matrix.h"

uint8_t KEY_StateByte() { return 0; }
void KEY_SetMainLoopKey(uint8_t) {}
int TOUCH_Active() { return 0; }
