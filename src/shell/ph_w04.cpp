/*
 * Accepts either kind of beep and makes no sound.
 */
#include "shell/ph_w04.h"

void Shell_Beep(int) {}
