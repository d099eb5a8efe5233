#include "shell/ph_w04.h"

#include "model/common_text.h"

int32_t Language = 44;
const char* PasswordQueryAnswer = nullptr;
int32_t PasswordQueryRemember = 0;

int PasswordQueryDialog(const char*, const char*, char* password, int32_t* remember) {
  if (!PasswordQueryAnswer) return 0;
  StrCopyBounded(password, PasswordQueryAnswer, 41);
  if (remember) *remember = PasswordQueryRemember;
  return 1;
}

const char* TranslateText(const char* english) { return english; }
void Shell_Beep(int) {}

HarmonizedColours HarmonizedColourSet = {0x400000FF, 0x400000FF, 0x400000FF, 0x400000FF,
                                         0x400000FF, 0x400000FF, 0x400000FF};
