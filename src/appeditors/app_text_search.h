// Searching a text through the whole application (pages, events, script).
#pragma once
#include <cstdint>

// mode 1: whole words (a variable's references).
void SearchApplicationText(const char* text, int32_t mode);

// What the search was last asked (kept by its stand-in).
struct AppTextSearchCalls {
  char text[81];
  int32_t mode;
  int32_t calls;
};
extern AppTextSearchCalls AppTextSearchPh;
