/*
 * Reads the icon list of a display line by placing the interpreter's scan cursor behind the first
 * backslash of the text; a guard restores the cursor on return.
 */
#include "project/icon_reference.h"

#include <cstring>

#include "base/common_text.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"

int ParseIconReference(const char* text, IconRefList* list) {
  if (!list) return 0;
  std::memset(list, 0, sizeof *list);
  // A text without a reference keeps these numbers and count 0.
  for (int i = 0; i < 8; ++i) list->numbers[i] = i;
  if (!text) return 1;
  const char* p = text;
  while (uint8_t(*p) >= 0x20 && *p != '\\') ++p;
  if (*p != '\\') return 1;
  ScanCursorGuard guard;
  Intp->ScanPtr = p + 1;
  Scan_AcceptChar('i');
  int result = 1;
  int entries = 0;
  // "\i(0)name:(1)other,selector" takes two turns: number 0 with "name", then number 1 with
  // "other" and the selector, which leaves count 2 and current 1.
  for (;;) {
    const int slot = entries < 8 ? entries : 7;
    if (entries >= 8) result = 0;
    bool last = false;
    int32_t number = -1;
    Scan_SkipBlanks();
    if (*Intp->ScanPtr == '(') {
      number = CalcArg(EF_NO_OUTSIDE_EFFECT);  // the parenthesised expression
    } else {
      last = true;  // an entry without a number ends the list
    }
    Scan_ParseStringOrName(list->names[slot], sizeof list->names[slot] - 1);
    if (entries < 8) list->numbers[slot] = number;
    if (Scan_AcceptChar(',')) {
      list->hasSelector = 1;
      const char* start = Intp->ScanPtr;
      // Evaluated only to find where the selector ends; its text is kept, cut at 80 characters.
      CalcArg(EF_NO_OUTSIDE_EFFECT);
      int n = int(Intp->ScanPtr - start);
      if (n > 80) n = 80;
      if (n > 0) StrCopyBounded(list->selector, start, n + 1);
    }
    if (entries < 8) ++entries;
    else entries = 8;
    if (last || !Scan_AcceptChar(':')) break;
  }
  list->count = entries;
  list->current = entries - 1 >= 0 && entries - 1 <= 7 ? entries - 1 : 0;
  return result;
}
