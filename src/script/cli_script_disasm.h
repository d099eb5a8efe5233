// Script language: the instruction walker and the bytecode disassembler.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"

// The instruction after the one at code, or null outside the code area. A
// declaration block whose length is 0 ends the code: the end of the code area.
const uint8_t* Script_NextInstruction(const uint8_t* code);

// One line of text for the instruction at code: "0x%04X: ", the instruction's
// bytes in hex, then at the text column ((width - 40) / 2 + 21, at least 20)
// the mnemonic. Uses at most 255 bytes of the buffer (40 or more); returns the
// instruction's length, 0 when code is outside the code area or the buffer too
// small. A procedure or function header makes its local names known to the
// lines that follow, up to its end.
int Script_DisassembleInstruction(ScriptContext* ctx, const uint8_t* code, int width, int bufferSize, char* buffer);
