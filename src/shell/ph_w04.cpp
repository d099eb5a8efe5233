#include "shell/ph_w04.h"

#include "model/common_text.h"

const char* PasswordQueryAnswer = nullptr;
int32_t PasswordQueryRemember = 0;

int PasswordQueryDialog(const char*, const char*, char* password, int32_t* remember) {
  if (!PasswordQueryAnswer) return 0;
  StrCopyBounded(password, PasswordQueryAnswer, 41);
  if (remember) *remember = PasswordQueryRemember;
  return 1;
}

void Shell_Beep(int) {}
