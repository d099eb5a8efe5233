/*
 * Counts 8 pixels per byte of text; null measures 0.
 */
#include "display/disp_text.h"

int DISP_TextWidth(const char* text, int) {
  int n = 0;
  while (text && text[n]) ++n;
  return n * 8;
}
