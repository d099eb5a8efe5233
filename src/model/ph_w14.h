// Stand-ins for the application file's writer and reader and the file password
// check, as far as the file menu needs them.
#pragma once
#include <cstdint>

constexpr uint32_t SAVE_MASK_ALL = 0x7FFFDFFF;
enum : int32_t { LOAD_PASSWORD_CHECKED = 0x01 };
enum : int32_t { LOAD_SRC_PC_FILE = 2 };

struct ProgramHeaderInfo {
  int32_t kind;
  int32_t value;
  const char* text;
};
using ProgramHeaderCallback = int (*)(const ProgramHeaderInfo* info);

// Writes the application to path; 1 on success (clears the modified mark).
int SaveProgramFile(const char* path, uint32_t portionMask);
// Reads an application file; 1 on success.
int LoadPages(int32_t source, const char* path, ProgramHeaderCallback callback, int32_t loadFlags);

constexpr int REMEMBERED_PWD_SIZE = 96;
enum : int {
  PWD_FILE_UNREADABLE = 0,
  PWD_NONE = 1,
  PWD_REMEMBERED = 2,
  PWD_ENTERED = 3,
  PWD_CANCELLED = -1,
  PWD_WRONG = -2,
};
// remembered holds REMEMBERED_PWD_SIZE bytes (in/out).
int CheckProgramFilePassword(const char* path, char* remembered);
// Sets the terminal application name to the unnamed default path.
void MakeUnnamedProgramPath();

struct EEP_VarDef;
// Reads a variable record at the scan cursor into var; 1 when well formed.
int ImportParser(EEP_VarDef* var);

// A colour text: "#" and up to three digits (red, green, blue) as an 8-bit colour,
// or -2 (transparent), -1 (default), 0..255; anything else gives defaultColour.
// *end (when given) is set behind what was read.
uint32_t TextToColour(const char* text, const char** end, uint32_t defaultColour);
