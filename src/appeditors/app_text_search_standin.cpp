// No search window yet: the request is kept.
#include "appeditors/app_text_search.h"

#include "base/common_text.h"

AppTextSearchCalls AppTextSearchPh = {};

void SearchApplicationText(const char* text, int32_t mode) {
  StrCopyBounded(AppTextSearchPh.text, text ? text : "", sizeof AppTextSearchPh.text);
  AppTextSearchPh.mode = mode;
  ++AppTextSearchPh.calls;
}
