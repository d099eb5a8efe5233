// Stand-ins for the shell's file password dialog and beeps that the file
// password check uses before the shell provides them.
#pragma once
#include <cstdint>

// Asks for a password (40 characters, password holds 41 bytes); remember (may be
// null) receives the "remember" choice. 1 OK, 0 cancelled.
int PasswordQueryDialog(const char* caption, const char* hint, char* password, int32_t* remember);
// Answers of the stand-in dialog (tests set them).
extern const char* PasswordQueryAnswer;  // null: cancelled
extern int32_t PasswordQueryRemember;
// 0 the default system beep, 1 the warning beep.
void Shell_Beep(int kind);
