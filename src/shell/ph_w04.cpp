#include "shell/ph_w04.h"

#include "model/common_text.h"

const char* PasswordQueryAnswer = nullptr;
int32_t PasswordQueryRemember = 0;

namespace {
PasswordQueryWindow g_window = nullptr;
}

void SetPasswordQueryWindow(PasswordQueryWindow window) { g_window = window; }

int PasswordQueryDialog(const char* caption, const char* hint, char* password, int32_t* remember) {
  if (g_window) {
    char shownHint[41];
    StrCopyBounded(shownHint, hint ? hint : "", sizeof shownHint);
    return g_window(caption, remember, password, shownHint);
  }
  if (!PasswordQueryAnswer) return 0;
  StrCopyBounded(password, PasswordQueryAnswer, 41);
  if (remember) *remember = PasswordQueryRemember;
  return 1;
}

void Shell_Beep(int) {}
