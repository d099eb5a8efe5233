// Stand-ins for the shell's password dialog, beeps, translation and language
// that the file password check uses before the shell provides them.
#pragma once
#include <cstdint>

// Selected user-interface language (49 German, else English).
extern int32_t Language;
// Asks for a password (40 characters, password holds 41 bytes); remember (may be
// null) receives the "remember" choice. 1 OK, 0 cancelled.
int PasswordQueryDialog(const char* caption, const char* hint, char* password, int32_t* remember);
// Answers of the stand-in dialog (tests set them).
extern const char* PasswordQueryAnswer;  // null: cancelled
extern int32_t PasswordQueryRemember;
// The user-interface text in the selected language.
const char* TranslateText(const char* english);
// 0 the default system beep, 1 the warning beep.
void Shell_Beep(int kind);

// The seven harmonised colours of the settings file (0x400000FF = not set).
struct HarmonizedColours {
  uint32_t Foreground_Day, Background_Day, Foreground_Night, Background_Night;
  uint32_t ButtonForeground, ButtonBackground1, ButtonBackground2;
};
extern HarmonizedColours HarmonizedColourSet;
