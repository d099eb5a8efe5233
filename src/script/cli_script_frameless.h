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

// A value of a form: a, or a op b where op is not 0; an operand is a frame
// slot, or the constant beside it where the slot is INT16_MIN.
enum ScriptFramelessShape : uint8_t {
  SFV_CONSTANT,        // a constant
  SFV_SLOT,            // a slot
  SFV_SLOT_CONSTANT,   // slot op constant
  SFV_ANY,
};
struct ScriptFramelessValue {
  int16_t aSlot, bSlot;
  uint8_t op;
  uint8_t shape;
  uint32_t aValue, bValue;
};
static_assert(sizeof(ScriptFramelessValue) == 16);
// How the fused run starting at an entry of such a body runs.
enum ScriptFramelessKind : uint8_t {
  SFL_SINGLE,      // no run: the instruction alone
  SFL_TEST,        // "if v[0] then"
  SFL_CALL,        // the values pushed, the call and its function's header
  SFL_RETURN,      // "return v[0]"
  SFL_RETURN_TOP,  // the two values on top, op, returned ("return f(a) + f(b)")
  SFL_STEPS,       // any other run, by its micro steps
  SFL_DROP,        // instructions alone: drop op values, nothing
  SFL_NOTHING,
};
constexpr int SCRIPT_FRAMELESS_VALUES = 4;    // values a call form pushes at most
constexpr int SCRIPT_FRAMELESS_COMPUTED = 3;  // of them no constants
// What the run needs of an entry, in one place: the form, the entry's
// instructions, most values and line, where it goes on.
struct alignas(128) ScriptFramelessForm {
  uint8_t kind;
  uint8_t count;
  uint8_t depth;
  uint8_t values;    // SFL_CALL: values pushed, constants[k] where k is not among which[0..computed)
  uint8_t computed;
  uint8_t op;        // SFL_RETURN_TOP: the operator; SFL_DROP: the values dropped
  bool frameless;    // the entry is in such a body or its header
  uint8_t which[SCRIPT_FRAMELESS_COMPUTED];
  int32_t next, target, last, line;  // the entry behind it, its jump's target, its last offset, its line
  // SFL_TEST: where its jump goes to an instruction that does nothing (an
  // endif), the entry behind that one, its offset and line; else past is -1.
  // SFL_CALL: past is the entry behind the call; where that drops values (its
  // arguments), target is the entry behind it, op how many, pastOffset and
  // pastLine its offset and line; else target is -1
  int32_t past, pastOffset, pastLine;
  // SFL_CALL: the call's return address and scope; its function's header (offset, line) and first entry
  uint32_t ret;
  int32_t scope, headerOffset, headerLine, enterAt;
  uint32_t constants[SCRIPT_FRAMELESS_VALUES];
  ScriptFramelessValue v[SCRIPT_FRAMELESS_COMPUTED];  // SFL_CALL: the values computed; else v[0]
};
static_assert(sizeof(ScriptFramelessForm) == 128);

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
