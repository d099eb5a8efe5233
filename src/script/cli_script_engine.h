// Script language: the decoded engine of the run slice. It runs the groups of
// the decoded form (cli_script_decode.h) from the program counter, and the
// instructions of a group whose checks fail by their run operations, so the
// effects are always those of the single instructions.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"
#include "script/cli_script_decode.h"

struct ScriptLineState;

// Runs the decoded groups from the program counter until the budget is spent
// or something needs the slice's own loop: an error, an operation that ended
// the slice, a halt, a step command or a line that is not the current line.
// False, with nothing run, when there is no decoded form or that line is not
// current.
bool Script_RunDecodedDebugger(ScriptContext* ctx, ScriptHost* host, const ScriptDecodedCode* dc, int32_t* budgetIo,
                               ScriptLineState* ls);

// The fast path of a run slice: at most budget instructions by the decoded
// engine, and by their run operations where it has no form for them; the
// host's error code. The slice calls it with the program counter inside the
// code and the run flag set.
int Script_RunFastPath(ScriptContext* ctx, ScriptHost* host, int32_t budget);
