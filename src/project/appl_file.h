// The application file: a resumable line generator that writes the application in
// sections chosen by a portion mask, and a line importer that reads it back. The
// same line stream serves PC files, files of the simulated terminal and transfers.
#pragma once
#include <cstdint>

#include "model/appl_data.h"
#include "model/appl_file_link.h"  // ProgramHeaderInfo, ProgramHeaderCallback
#include "model/appl_file_state.h"  // ProgramLine

int SaveProgramFile(const char* path, uint32_t portionMask);
int BeginProgramExport(uint32_t portionMask);
int NextProgramLine(int commentFlag);
int GenerateProgramLine(int commentFlag);
// 1 while the line produced last is a line of the script's source (where empty
// lines count).
int ProgramExportInScript();
// Transfers set this; file saves leave out the "DateTime=" line.
void SetProgramExportIsFileSave(int isFileSave);

// Empty the application's tables that a file fills: the variables and their
// name index, the pages and global events, the text array.
void APPL_ClearVariables();
void APPL_ClearPages();
void APPL_ClearTextArray();

int BeginProgramImport();
// line is modified in place; 0, 1, or 2 (abort the load).
int ImportProgramLine(char* line, int maxLength, int progressFlag, int32_t loadFlags, ProgramHeaderCallback callback);
int FinishProgramImport();
// Marks the import as a transfer (the "DateTime=" line then sets the clock).
void SetProgramImportIsTransfer(int isTransfer);
// What a caller does at the two points of a load only LoadPages knows: the
// file is open (the caller clears the old application); every line is read.
struct LoadPagesSteps {
  void (*opened)(void* context);
  void (*finishing)(void* context);
  void* context;
};
// Reads an application file into the tables and nothing else: the clear, the
// display, the PDO parameters, the protocols and any progress are the caller's
// (APPL_LoadPages). Without an opened step only the tables the file fills are
// emptied first.
int LoadPages(int32_t source, const char* path, ProgramHeaderCallback callback, int32_t loadFlags,
              const LoadPagesSteps* steps = nullptr);
int ClampTerminalLimits(int reportFlag);
int ParseTerminalToken();
int ReadFileReference();
int LoadUserFontReference();
void ResetFontImport();
void FinishFontImport();
int IsValidFileReference(const FileReference* entry);
// Bytes written (the whole text), or -1 when the file took fewer.
int WriteFileString(int handle, const char* text);

// Why the last SaveProgramFile, LoadPages of a PC file or program file check
// failed: an errno value (kErrNotRegularFile for a FIFO or a device),
// PROGRAM_FILE_NOT_APPLICATION, or 0.
extern int32_t ProgramFileError;
enum : int32_t { PROGRAM_FILE_NOT_APPLICATION = 0x7E10 };
// "not an application file", the text of the open, read or write error, or for
// 0 that a record was refused.
const char* ProgramFileErrorText(int32_t error);
// 1 when a (descrambled) line is a record of an application file: a header
// line, the script's start, or a record letter with its number and a key with
// "=" (a two-letter key of the records, or a terminal setting's name).
int IsProgramRecordLine(const char* line);
// 1 when text is a safe font file name: a confined name without folders.
