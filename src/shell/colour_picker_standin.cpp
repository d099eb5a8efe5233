/*
 * Answers a colour request from preset values in a shared record, without opening a window, and
 * notes each request there.
 */
#include "shell/colour_picker.h"

#include "base/common_text.h"

ColourPickerCalls ColourPickerPh = {0, "", 0, 0, 0};

int ColourPickerSelect(const char* title, int32_t* index) {
  ++ColourPickerPh.count;
  StrCopyBounded(ColourPickerPh.title, title ? title : "Select a colour (8 bit)", sizeof ColourPickerPh.title);
  ColourPickerPh.index = index ? *index : -1;
  if (ColourPickerPh.answer != 1 || !index) return 0;
  *index = ColourPickerPh.answerIndex;
  return 1;
}
