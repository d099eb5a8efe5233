// The script's "file" (opcode 0xE1) and "directory" (opcode 0xE2) libraries on
// the simulated terminal's volumes: four file slots (handles 1..4) that read
// through a 2048-byte ring each, and two directory listings (handles 5, 6).
#pragma once
#include <cstdint>

#include "devices/file_system.h"
#include "script/cli_script_context.h"

constexpr int SCRIPT_FILE_SLOTS = 4;
constexpr int SCRIPT_FILE_RING = 2048;
constexpr int SCRIPT_DIR_FIRST_HANDLE = 5;
constexpr int SCRIPT_DIR_SLOTS = 2;
constexpr int SCRIPT_FILE_MAX_SEPARATORS = 4;

// Open flags the scripts give (O_TEXT).
constexpr int32_t SCRIPT_O_TEXT = 0x4000;
// Character classes of the formatted reader.
constexpr uint32_t SCRIPT_FILE_CLASS_NAME = 0x80000000u;
constexpr uint32_t SCRIPT_FILE_CLASS_NUMBER = 0x40000000u;
constexpr uint32_t SCRIPT_FILE_CLASS_SEPARATOR = 0x20000000u;

struct ScriptFileSlot {
  char name[80];
  int32_t eof;
  int32_t flags;         // the flags of open, or the maximum size of create
  uint8_t ring[SCRIPT_FILE_RING];
  int32_t writeIndex, readIndex;
  int32_t filePos;       // bytes read from the file so far (the file position of the write index)
  int32_t posCounter;    // file position counter of writes and seeks
  int32_t separatorCount;
  char separators[SCRIPT_FILE_MAX_SEPARATORS];
  FileHandle file;
};

// First call: the slots cleared and their handles initialised; later calls close everything.
void ScriptFile_Init();
// Closes every open file slot and directory listing.
void ScriptFile_CloseAll();

int ScriptFile_Compile(ScriptHost* cursor);
void ScriptFile_Run(ScriptContext* ctx);

// The slot of a file handle 1..4, null otherwise.
ScriptFileSlot* ScriptFile_Slot(int32_t handle);
// Ring primitives of a slot.
int32_t ScriptFile_Held(const ScriptFileSlot* slot);
int32_t ScriptFile_FillRing(ScriptFileSlot* slot);
int32_t ScriptFile_TakeFromRing(ScriptFileSlot* slot, int32_t n, char* text);
void ScriptFile_UnreadRing(ScriptFileSlot* slot, int32_t n);
int32_t ScriptFile_ReadPosition(const ScriptFileSlot* slot);
// Scans a field from the read index (see the formatted reader); the characters
// before the delimiter plus the delimiter's length, 0 when the scan failed.
int32_t ScriptFile_ScanToken(ScriptFileSlot* slot, int32_t maxLength, int32_t* lengthOut, uint32_t characterClass,
                             const char* delimiter, int32_t delimiterLength);
// Script string encoding (1 DOS, 2 ANSI, 3 UTF-8, 0 none) of a file's encoding.
int32_t ScriptFile_EncodingFlags(int32_t fileEncoding);
// One line of the slot's file as read_line gives it, into text (room bytes); the
// line's bytes, or -1 when no complete line is there yet (serial port).
int32_t ScriptFile_ReadLine(ScriptFileSlot* slot, char* text, int32_t room);
// The formatted reader with its items on the stack (first item on top); the
// bytes consumed, 0 on failure.
int32_t ScriptFile_FormattedRead(ScriptContext* ctx, ScriptFileSlot* slot, int32_t items);
// The length of the longest line above 390 characters that read_line returned.
int32_t ScriptFile_LongestLine();
