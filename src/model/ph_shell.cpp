#include "model/ph_shell.h"

#include <cstring>

#include "model/common_text.h"

namespace {
std::recursive_mutex* g_simLock = nullptr;

void CopyText(const char* text, char* output, int32_t maxLength) {
  if (!output || maxLength <= 0 || text == output) return;
  StrCopyBounded(output, text ? text : "", maxLength + 1);
}
}  // namespace

void ToolModule_Init() {
  if (!g_simLock) g_simLock = new std::recursive_mutex;  // lives for the whole process
}
std::recursive_mutex* ToolModule_SimulatorLock() { return g_simLock; }
int32_t ClampTerminalLimits(int32_t) { return 1; }
void ApplyTargetDisplayGeometry() {}
int32_t ReopenCanInterface() { return 1; }
void ScrambleText(const char* text, char* output, int32_t maxLength, uint16_t) { CopyText(text, output, maxLength); }
void DescrambleText(const char* text, char* output, int32_t maxLength, uint16_t) { CopyText(text, output, maxLength); }
const char* APPL_GetPageName(int32_t) { return ""; }
