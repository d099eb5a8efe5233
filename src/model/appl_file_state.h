// The application file's sizes and load flags, and the state its import leaves
// for the terminal: the user-font names, font errors and the pending PDO
// parameters; the application's file name and its modified mark. The file
// itself is written and read by project/appl_file.h.
#pragma once
#include <cstdint>

// Every section but the user-font data.
constexpr uint32_t SAVE_MASK_ALL = 0x7FFFDFFF;
constexpr int PROGRAM_LINE_MAX = 3200;

// The line the application file's generator produced last (zero-terminated).
extern char ProgramLine[PROGRAM_LINE_MAX + 8];

// Load flags of ImportProgramLine and LoadPages.
enum : int32_t {
  LOAD_PASSWORD_CHECKED = 0x01,
  LOAD_SHOW_PROGRESS = 0x02,
  LOAD_RAM_ONLY = 0x04,
};
// Sources of LoadPages.
enum : int32_t { LOAD_SRC_VOLUME6 = 0, LOAD_SRC_VOLUME6B = 1, LOAD_SRC_PC_FILE = 2, LOAD_SRC_VOLUME5 = 3 };

// Names of the ten user-font files that "f ufont" lines give.
extern char UserFontFileNames[10][10];
// Font errors of the last import.
extern int32_t FontImportErrors;
// Set when the PDO parameters wait for the CANopen stack's start.
extern int32_t PdoParamsPending;
// Set when the script source was reloaded by an import (the script editor clears it).
extern int32_t ScriptSourceReloaded;

// Set by every edit, cleared by a clear of the application and by a successful save.
extern int32_t ApplicationModified;
void MarkApplicationModified();
// The application's file; ToolModule_Init clears both.
extern char ToolAppFileName[512];
// The application that was current before the first system.exec of a script.
extern char ToolAppFileBeforeExec[512];
// The application's file becomes "unnamed.xut" in the user's programs folder.
void MakeUnnamedProgramPath();
