/*
 * Reports no grid row for any line and every wheel movement as unhandled.
 */
#include "pageeditor/ph_shell.h"

int32_t FindDisplayLineRow(int32_t) { return -1; }
int32_t FindCommandLineRow(int32_t) { return -1; }
int32_t PageEditor_HandleMouseWheel(int32_t) { return 0; }
