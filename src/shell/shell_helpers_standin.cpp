/*
 * Supplies a Shell_Beep that ignores its argument and does nothing.
 */
#include "shell/shell_helpers.h"

void Shell_Beep(int) {}
