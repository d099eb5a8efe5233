// Stand-in for the shell's beeps that the file password check uses.
#pragma once

// 0 the default system beep, 1 the warning beep.
void Shell_Beep(int kind);
