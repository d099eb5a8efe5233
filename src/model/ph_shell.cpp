#include "model/ph_shell.h"

#include <cstring>

#include "model/common_text.h"

namespace {
void CopyText(const char* text, char* output, int32_t maxLength) {
  if (!output || maxLength <= 0 || text == output) return;
  StrCopyBounded(output, text ? text : "", maxLength + 1);
}
}  // namespace

int32_t ClampTerminalLimits(int32_t) { return 1; }
void ScrambleText(const char* text, char* output, int32_t maxLength, uint16_t) { CopyText(text, output, maxLength); }
void DescrambleText(const char* text, char* output, int32_t maxLength, uint16_t) { CopyText(text, output, maxLength); }
const char* APPL_GetPageName(int32_t) { return ""; }
