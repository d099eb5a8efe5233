// The script's "message" library (opcode 0xE3): the call forms of registering,
// reading and sending system messages. This terminal exchanges no messages:
// every call returns 0 (peek and get also write 0 to their three outputs).
#pragma once

#include "script/cli_script_context.h"

int ScriptMsg_Compile(ScriptHost* cursor);
void ScriptMsg_Run(ScriptContext* ctx);
