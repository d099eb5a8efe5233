// Script language: calls of int functions without stack places. A function
// whose body only computes ints from its parameters and int constants, tests
// them, calls such functions and returns (fib, gcd, ackermann and the like;
// the decoded form marks them) runs its calls on a compact copy of the stack:
// values only, four bytes a place, its frames' types known by where they lie.
// The stack's places are written once, where the run stops: at the end of
// the budget, before a line the debugger path must stop at, before an
// instruction whose fast form does not hold (it then runs in the decoded
// engine, which reports any error), and before a return to other code. What
// the places, depth, frame base, scopes, peak and budget are then is what the
// single instructions would have left.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"
#include "script/cli_script_decode.h"

// Runs from entry i, inside such a body, in the running frame; the entry to go
// on at (i itself, with nothing changed, when nothing ran). Lines: the line
// table on the debugger path, which then passes only lines it may pass
// quietly (*line: the line it is in; *crossed: it passed into a line), null on
// the fast path.
int32_t Script_RunFrameless(ScriptContext* ctx, const ScriptDecodedCode* dc, int32_t i, int32_t* budget,
                            int32_t* diag, const ScriptLineInfo* lines, int* line, bool* crossed);
