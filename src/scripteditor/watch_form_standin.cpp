// No watch window yet: a list of expressions and a shown flag.
#include "scripteditor/watch_form.h"

#include <cstring>

#include "base/common_text.h"

WatchFormState WatchFormPh = {};

int WatchForm_AddWatch(const char* expression, const char*) {
  if (WatchFormPh.count >= WATCH_LIST_SIZE) return 0;
  StrCopyBounded(WatchFormPh.expressions[WatchFormPh.count++], expression ? expression : "", 81);
  return 1;
}

void WatchForm_ShowAndUpdate(int32_t) { WatchFormPh.shown = 1; }

void WatchForm_ResetStandIn() { std::memset(&WatchFormPh, 0, sizeof WatchFormPh); }
