// The application file's line stream as the ranks below the file code use it
// (the transfer protocols, the node's protocol objects, the terminal's data
// flash and system menu): project/appl_file.h's generator and importer. The
// runtime installs them at start (APPL_InstallHooks); without them nothing is
// generated (no line), imported or clamped, and each call answers 0.
#pragma once
#include <cstdint>

#include "model/appl_file_state.h"

// What the header callback is told: kind 1 the "Encryption=" key (value), 2 the
// password, 3 the hint (text). Its result becomes the line's result (2 aborts).
struct ProgramHeaderInfo {
  int32_t kind;
  int32_t value;
  const char* text;
};
using ProgramHeaderCallback = int (*)(const ProgramHeaderInfo* info);

struct ApplFileLink {
  int (*beginExport)(uint32_t portionMask);                // BeginProgramExport
  int (*nextLine)(int commentFlag);                        // NextProgramLine, into ProgramLine
  int (*exportInScript)();                                 // ProgramExportInScript
  void (*countLines)(uint32_t portionMask);                // GenerateProgramLines
  int (*beginImport)();                                    // BeginProgramImport
  int (*importLine)(char* line, int maxLength, int progressFlag, int32_t loadFlags,
                    ProgramHeaderCallback callback);       // ImportProgramLine
  int (*finishImport)();                                   // FinishProgramImport
  void (*resetFontImport)();                               // ResetFontImport
  void (*finishFontImport)();                              // FinishFontImport
  int (*clampTerminalLimits)(int reportFlag);              // ClampTerminalLimits
};

// Installs the file code's functions (null removes them).
void ApplFile_InstallLink(const ApplFileLink* link);

int ApplFile_BeginExport(uint32_t portionMask);
int ApplFile_NextLine(int commentFlag);
int ApplFile_ExportInScript();
void ApplFile_CountLines(uint32_t portionMask);
int ApplFile_BeginImport();
int ApplFile_ImportLine(char* line, int maxLength, int progressFlag, int32_t loadFlags, ProgramHeaderCallback callback);
int ApplFile_FinishImport();
void ApplFile_ResetFontImport();
void ApplFile_FinishFontImport();
int ApplFile_ClampTerminalLimits(int reportFlag);
