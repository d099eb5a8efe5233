/*
 * Forwards the line-stream calls through one table of function pointers, g_link, which
 * ApplFile_InstallLink replaces as a whole. Each forwarder tests only its own pointer, so a partly
 * filled table works too.
 */
#include "model/appl_file_link.h"

namespace {
ApplFileLink g_link = {};
}  // namespace

// The table is copied, so the caller's struct need not outlive the call; null puts back all null
// pointers.
void ApplFile_InstallLink(const ApplFileLink* link) { g_link = link ? *link : ApplFileLink{}; }

int ApplFile_BeginExport(uint32_t portionMask) { return g_link.beginExport ? g_link.beginExport(portionMask) : 0; }

int ApplFile_NextLine(int commentFlag) {
  if (g_link.nextLine) return g_link.nextLine(commentFlag);
  // Empties the shared buffer, so a reader of ProgramLine does not take an earlier line for a new
  // one.
  ProgramLine[0] = 0;
  return 0;
}

int ApplFile_ExportInScript() { return g_link.exportInScript ? g_link.exportInScript() : 0; }

void ApplFile_CountLines(uint32_t portionMask) {
  if (g_link.countLines) g_link.countLines(portionMask);
}

int ApplFile_BeginImport() { return g_link.beginImport ? g_link.beginImport() : 0; }

int ApplFile_ImportLine(char* line, int maxLength, int progressFlag, int32_t loadFlags, ProgramHeaderCallback callback) {
  return g_link.importLine ? g_link.importLine(line, maxLength, progressFlag, loadFlags, callback) : 0;
}

int ApplFile_FinishImport() { return g_link.finishImport ? g_link.finishImport() : 0; }

void ApplFile_ResetFontImport() {
  if (g_link.resetFontImport) g_link.resetFontImport();
}

void ApplFile_FinishFontImport() {
  if (g_link.finishFontImport) g_link.finishFontImport();
}

int ApplFile_ClampTerminalLimits(int reportFlag) {
  return g_link.clampTerminalLimits ? g_link.clampTerminalLimits(reportFlag) : 0;
}
