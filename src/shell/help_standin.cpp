#include "shell/help.h"

#include <cstdio>
#include <cstring>

int Help_ShowTopic(int) { return 0; }
int32_t Help_ShowTopicByName(const char*) { return 0; }

int32_t Help_InsertLanguageNumber(const char* fileName, int32_t language, char* out) {
  std::snprintf(out, 256, "%s", fileName ? fileName : "");
  char* nn = std::strstr(out, "NN");
  if (!nn || language <= 0) return 0;
  char digits[12];
  std::snprintf(digits, sizeof digits, "%02d", int(language % 100));
  nn[0] = digits[0];
  nn[1] = digits[1];
  return 1;
}
