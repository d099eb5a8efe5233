// Script language: calls of int functions without stack places. A function
// whose body only computes ints from its parameters and int constants, tests
// them, calls such functions and returns (fib, gcd, ackermann and the like)
// runs its calls on a compact copy of the stack: values only, four bytes a
// place, its frames' types known by where they lie. The stack's places are
// written once, where the run stops: at the end of the budget, before a line
// the debugger path must stop at, before an instruction whose fast form does
// not hold (it then runs in the decoded engine, which reports any error), and
// before the return of the frame the run started in. What the places, depth,
// frame base, scopes, peak and budget are then is what the single
// instructions would have left.
#pragma once
#include <cstdint>
#include <vector>

#include "script/cli_script_context.h"
#include "script/cli_script_decode.h"

// An operand of a form: a frame slot, or the constant value where slot is INT32_MIN.
struct ScriptFramelessOperand {
  int32_t slot;
  uint32_t value;
};
// a, or a op b where op is not 0
enum ScriptFramelessShape : uint8_t {
  SFV_CONSTANT,        // a constant
  SFV_SLOT,            // a slot
  SFV_SLOT_CONSTANT,   // slot op constant
  SFV_ANY,
};
struct ScriptFramelessValue {
  ScriptFramelessOperand a, b;
  uint8_t op;
  uint8_t shape;
};
// How the fused run starting at an entry of such a body runs.
enum ScriptFramelessKind : uint8_t {
  SFL_SINGLE,      // no run: the instruction alone
  SFL_TEST,        // "if v[0] then"
  SFL_CALL,        // the values v[0..values) pushed, the call and its function's header
  SFL_RETURN,      // "return v[0]"
  SFL_RETURN_TOP,  // the two values on top, op, returned ("return f(a) + f(b)")
  SFL_STEPS,       // any other run, by its micro steps
  SFL_DROP,        // instructions alone: drop values, nothing
  SFL_NOTHING,
};
constexpr int SCRIPT_FRAMELESS_VALUES = 6;
struct ScriptFramelessForm {
  uint8_t kind;
  uint8_t values;
  uint8_t op;
  uint8_t computed;  // SFL_CALL: values that are no constant, their indices in which
  uint8_t which[SCRIPT_FRAMELESS_VALUES];
  uint32_t constants[SCRIPT_FRAMELESS_VALUES];  // SFL_CALL: the values that are constants
  int32_t past;  // SFL_TEST: where the jump goes to an instruction that does nothing, the entry behind it; else -1
  // SFL_CALL: the call's return address and scope; its function's header
  // (offset, line) and first entry
  uint32_t ret;
  int32_t scope, headerOffset, headerLine, enterAt;
  ScriptFramelessValue v[SCRIPT_FRAMELESS_VALUES];
};

// Marks the headers and body entries of such functions (frameless), gives the
// body entries that start no loop form the handler SFAST_FRAMELESS, and makes
// the forms of their runs (forms: one per entry).
void Script_MarkFramelessBodies(ScriptDecodedEntry* entries, int32_t count, int32_t codeLength,
                                const ScriptMicroStep* steps, std::vector<ScriptFramelessForm>* forms);

// Runs from entry i, inside such a body, in the running frame; the entry to go
// on at (i itself, with nothing changed, when nothing ran). Lines: the line
// table on the debugger path, which then passes only lines it may pass
// quietly (*line: the line it is in; *crossed: it passed into a line), null on
// the fast path.
int32_t Script_RunFrameless(ScriptContext* ctx, const ScriptDecodedCode* dc, int32_t i, int32_t* budget,
                            int32_t* diag, const ScriptLineInfo* lines, int* line, bool* crossed);
