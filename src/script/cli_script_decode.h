// Script language: the run slice's pre-decoded form of the compiled code.
// Every instruction start has an entry holding a fast form of the instruction
// with its operands read and its jump target resolved to an entry, and, where
// one starts there, a fast form of a run of plain number instructions on one
// source line ("push a; push b; operator ...; assign/jump if zero/for test").
// Fast forms check their operands when they run and the slice falls back to
// the instruction's run operation when a check fails, so the effects are
// always those of the single instructions.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"
#include "script/cli_script_keywords.h"

// Fast form of a single instruction.
enum ScriptFastKind : uint8_t {
  SFAST_GENERIC,        // the run operation
  SFAST_END,            // the end of the code: no instruction
  SFAST_JUMP,
  SFAST_JUMP_ZERO,      // pop an int; jump when it is 0
  SFAST_PUSH_CONST,     // an int, float or double constant (a double only inside a run)
  SFAST_PUSH_GLOBAL,    // an int or float global
  SFAST_PUSH_SLOT,      // an int or float frame slot
  SFAST_ASSIGN_GLOBAL,  // pop into a global of the same type
  SFAST_POP_SLOT,       // pop into a frame slot of the same type
  SFAST_BINARY,         // +, -, *, /, % or a comparison of two ints, floats or doubles
  SFAST_FOR_TEST,       // a for loop's test on an int global
  SFAST_NOTHING,        // an instruction without operands that does nothing
  SFAST_SELECT,         // select on an int: the case it leads to, from its case list
  SFAST_CALL,           // call a function: the return address, the scope, the jump
  SFAST_ENTER,          // a function header: its frame when called, else a jump over its body
  SFAST_RETURN,         // leave a function whose locals hold no storage
  SFAST_RETURN_VALUE,   // the same with the value on top as its result
  SFAST_DROP,           // drop n values
  SFAST_READ_ELEMENT,   // an element of a global array of numbers at the index on top
  SFAST_WRITE_ELEMENT,  // the value below the index into an element of a global array of numbers
  SFAST_READ_ELEMENTS,  // the same with two or three indices (the first on top)
  SFAST_WRITE_ELEMENTS,
  SFAST_READ_FIELD,     // an int or float field of an element of a global array of structures
  SFAST_WRITE_FIELD,
  SFAST_LIBRARY,        // a Math function of the int or float values on top (op: the member)
  // fused runs: an entry's handler when a run starts there
  SFAST_RUN,            // values by micro steps, any end
  SFAST_RUN_SET,        // g = a value of the run's shape
  SFAST_RUN_IF_BINARY,  // jump unless a op b
  SFAST_RUN_FOR,        // for test on end a and step b
  SFAST_RUN_NEXT,       // a jump to a for loop's step (SET of a binary shape) and test (FOR) on one line
  SFAST_LOOP,           // the backward jump of a loop made only of the forms above
  SFAST_APPEND,         // g = g + a text literal of g's encoding
  SFAST_RUN_VALUES,     // a run that leaves all its values on the stack
  SFAST_JUMP_NOTHING,   // a jump to an instruction that does nothing (endif, endselect), and that one
  SFAST_RUN_CALL,       // a call's values, the call and the function header: the function entered
  SFAST_RUN_RETURN,     // a value and the return with it
  SFAST_RUN_SELECT,     // select on a op b
  SFAST_LOOP_STEP,      // the start of a step of a loop: the loop entered there
  SFAST_FRAMELESS,      // inside the body of an int function: its calls run without stack places
  SFAST_RUN_PREFIX,     // (not stored) the first instructions of a run, for the end of a budget
};

// What a fused run does with its result. A run may also start with operators
// whose operands are already on the stack (where a slice ended inside a run).
enum ScriptFusedSink : uint8_t {
  SSINK_NONE,           // no run starts at the entry
  SSINK_PUSH,
  SSINK_ASSIGN_GLOBAL,
  SSINK_POP_SLOT,
  SSINK_JUMP_ZERO,
  SSINK_FOR_TEST,       // the run leaves end and step for the test
  SSINK_VALUES,         // the run leaves all its values, as the instructions would
  SSINK_WRITE_ELEMENT,  // value and index into an element of a global array of ints
  SSINK_SELECT,         // the select at entry sinkArg, on the int
  SSINK_CALL,           // the values stay; the call at entry sinkArg and its function's header follow
  SSINK_RETURN,         // the function returns the value
  SSINK_WRITE_ELEMENTS, // value and two or three indices into a global array of ints (the write at entry sinkArg)
  SSINK_WRITE_FIELD,    // value and index into an int field of a global array of structures (the same)
};

// A step of a fused run: an operand, a binary operator on the two top values,
// or the element of a global array of ints at the index on top (op 0) or at
// the op indices on top, the first on top (op 2 or 3).
enum ScriptMicroKind : uint8_t {
  SMICRO_CONST,
  SMICRO_GLOBAL,
  SMICRO_SLOT,
  SMICRO_OPERATOR,
  SMICRO_ELEMENT,
  SMICRO_FIELD,  // the int field op of the element of a global array of structures at the index on top
  SMICRO_LIBRARY,  // the Math function op of the numbers on top (not run by the steps on ints)
};
struct ScriptMicroStep {
  uint8_t kind;
  uint8_t op;             // operator opcode
  int32_t arg;            // global index (a variable's or an array's) or frame slot number
  ScriptValue constant;   // a constant's value (a double's value word: its bytes in the code)
  const ScriptValue* source;  // a constant's or global's value, null for other steps
};

// How a fused run computes its values: the common forms read their operands
// through pointers to values (globals and constants), ints, floats or doubles;
// others step through their micro steps, on ints only.
enum ScriptFusedShape : uint8_t {
  SSHAPE_STEPS,
  SSHAPE_ONE,        // a
  SSHAPE_TWO,        // a, b (a for loop's end and step)
  SSHAPE_BINARY,     // a op b
  SSHAPE_RIGHT,      // a op2 (b op1 c)
  SSHAPE_LEFT,       // (a op1 b) op2 c
  SSHAPE_ELEMENT,    // a op1 x[b], x a global array of ints
  SSHAPE_CALL,       // f(a) or f(a, b), f the Math function op1 of one or two numbers (b the first argument)
  SSHAPE_OP_CALL,    // a op1 f(b) or a op1 f(b, c), f the Math function op2 (c the first argument)
};

constexpr int SCRIPT_FUSED_MAX_STEPS = 16;
constexpr int SCRIPT_LOOP_MAX_STEPS = 16;
constexpr int SCRIPT_FUSED_MAX_DEPTH = 8;

// A case of a select block as the select sees it.
enum ScriptCaseKind : uint8_t { SCASE_VALUE, SCASE_RANGE, SCASE_DEFAULT, SCASE_END };
struct ScriptSelectCase {
  uint8_t kind;
  int32_t low, high;
  int32_t target;  // entry of the case's body, or of endselect
};

// The entry a select on the int goes to, as the select walks its n cases:
// the body of the first case that takes the value (a default takes every
// value), else endselect, its last case.
inline int32_t Script_CaseTarget(const ScriptSelectCase* c, int32_t n, int32_t value) {
  for (const ScriptSelectCase* end = c + n - 1; c < end; ++c) {
    if (c->kind == SCASE_DEFAULT || (c->kind == SCASE_VALUE && c->low == value) ||
        (c->kind == SCASE_RANGE && c->low <= value && value <= c->high))
      break;
  }
  return c->target;
}

// Two cache lines, its dispatch fields first: the engine reads the entry of
// every form it runs.
struct alignas(64) ScriptDecodedEntry {
  uint8_t handler;      // ScriptFastKind: the loop, else the run's form, else the instruction's
  uint8_t count;        // instructions in the run (or the form)
  uint8_t sink;         // ScriptFusedSink of the fused run starting here
  uint8_t kind;         // ScriptFastKind of the instruction alone, up to SFAST_LIBRARY
  uint8_t runHandler;   // the handler without the loop
  uint8_t opcode;
  // the fused run starting here
  uint8_t steps;        // micro steps
  uint8_t depth;        // most values the run has on the stack at once, its operands from the stack counted
  uint8_t borrowed;     // operands the run takes from the stack, below its own values
  uint8_t shape;        // ScriptFusedShape
  bool intConstants;    // every constant of the run is an int: loops may take it
  bool slotSources;     // some source is a frame slot, found when the run runs
  uint8_t op1, op2;
  bool frameless;       // in an int function's body or its header (see cli_script_frameless.h)
  int16_t slot[3];      // the frame slot of a source that is one
  int32_t runNext;      // entry behind the run
  int32_t runTarget;    // entry of the run's jump target or loop exit
  int32_t runLast;      // offset of the run's last instruction
  int32_t sinkArg;      // global index, frame slot number, for loop variable or entry
  int32_t firstStep;
  int32_t array;        // SSHAPE_ELEMENT: the array's global index
  const ScriptValue* source[3];  // null for a frame slot
  // the instruction alone
  int32_t loop;         // loop whose backward jump this is, -1 none
  int32_t length;       // with its operands
  int32_t arg;          // global index, frame slot number, for loop variable, operator, scope, count or Math member
  int32_t offset;
  int32_t line;         // source line, -1 none
  int32_t next;         // entry behind the instruction
  int32_t target;       // entry of the jump target or loop exit
  ScriptValue constant; // a constant's value; the text literal an append adds
  int32_t textLength;   // of that literal; the indices of SFAST_READ_ELEMENTS and SFAST_WRITE_ELEMENTS, the
                        // component of SFAST_READ_FIELD and SFAST_WRITE_FIELD
  // a select's cases; where they name few values, the same as sorted
  // ranges of values with one target each (selectCases from firstRange on),
  // followed by the target of every other value
  int32_t firstCase, caseCount;
  int32_t firstRange, rangeCount;
};
static_assert(sizeof(ScriptDecodedEntry) == 128);

// What a step of a loop does. Operands are int values of globals or constants.
enum ScriptLoopForm : uint8_t {
  SLOOP_SET,            // g = a
  SLOOP_SET_BINARY,     // g = a op1 b
  SLOOP_SET_RIGHT,      // g = a op2 (b op1 c)
  SLOOP_SET_LEFT,       // g = (a op1 b) op2 c
  SLOOP_IF,             // test a op1 b
  SLOOP_FOR,            // test g against end a and step b
  SLOOP_NEXT,           // g = a op1 b, then test g against end c and step d
  // the same with op1 (op2 for SET_RIGHT) an addition
  SLOOP_SET_ADD,
  SLOOP_SET_RIGHT_ADD,
  SLOOP_NEXT_ADD,
  // g = a + b % c and g = a + b * c, the usual sums
  SLOOP_SET_ADD_REMAINDER,
  SLOOP_SET_ADD_PRODUCT,
  // g = a value of the step's shape on ints, floats or doubles, its types
  // checked each time (its operands are not among the loop's int globals)
  SLOOP_SET_NUMBER,
  SLOOP_SET_ELEMENT,    // g = a op1 x[b]
  SLOOP_WRITE_ELEMENT,  // x[b] = a
  // select on a op1 b, then the case's "g = a value of a shape" (a SET run of
  // the decoded entries) or none, and on from endselect
  SLOOP_SELECT,
  // g = a op1 x[i][j], g = a op1 x[i][j][k] or g = a op1 x[i].c on ints (g = x... without a),
  // and x[...] = a value of a shape on ints
  SLOOP_SET_ELEMENTS,
  SLOOP_WRITE_ELEMENTS,
};

// A step of a loop: one fused run, or a for loop's step and test, with the
// jump that may follow it.
struct ScriptLoopStep {
  uint8_t form;          // ScriptLoopForm
  uint8_t shape;         // SLOOP_SET_NUMBER: ScriptFusedShape
  uint8_t op1, op2;
  uint8_t count;         // instructions
  bool exitOnTrue;       // a test leaves the loop when its condition holds
  bool crossesInside;    // its instructions are on more than one line
  bool crossesToNext;    // the next step starts on another line
  bool call;             // a call's step: a function's frame built and left
  uint8_t depth;         // most values on the stack at once
  int8_t stepSign;       // SLOOP_NEXT*: 1 a constant step of 0 or more, -1 a negative one, 0 read it
  bool spares;           // SLOOP_SELECT of a loop of two steps: its cases write neither its b nor the
                         // other step's globals (the for step's variable and addend)
  const ScriptValue* a;
  const ScriptValue* b;
  const ScriptValue* c;
  const ScriptValue* d;
  ScriptVariable* target;
  int32_t array;         // x of the element forms
  int32_t entry;         // where the step starts
  int32_t exit;          // entry a test leaves the loop for, -1 none
  int32_t last;          // offset of its last instruction
  int32_t lastLine;      // line of its last instruction
  int32_t scope;         // a call step's: the function's scope
  int32_t join;          // a select step's: the entry of endselect
  int32_t longest;       // a select step's: its instructions on its longest way
  // SLOOP_SET_ELEMENTS and SLOOP_WRITE_ELEMENTS: the indices in axis order (an
  // int zero for an axis the array has not), their number, and the field's
  // component (-1 for the elements of more indices)
  const ScriptValue* index[3];
  int8_t indices;
  int16_t component;
  // SLOOP_SELECT that spares, of cases on few values: the entry each value
  // from caseLow on goes to (caseSpan of them, loopTargets from firstTarget
  // on), followed by that of every other value; caseSpan 0 without
  int32_t caseLow, caseSpan, firstTarget;
};

// An innermost loop, closed by a backward jump, whose every step is a fused
// run on int globals and constants, or an assignment of numbers of any kind,
// or a select whose every case is one such run on ints or nothing,
// or at most one "g = f(a, ...)" of a function whose body returns such a run
// on its arguments (the step computes g from the call's values; its frame is
// built and left as the instructions would, but in no stack place):
// it runs as one form while its int steps' globals hold ints and, on the
// debugger path, its lines have run before and have no breakpoint. It is
// entered at the jump, which goes to its first step.
struct ScriptDecodedLoop {
  int32_t firstStep, stepCount;
  int32_t firstGlobal, globalCount;  // globals its int steps read or write
  int32_t firstLine, lineCount;      // its lines
  uint32_t depth;                    // most values on the stack at once
  int32_t callStep;                  // the step that calls a function, -1 none
  bool jumpCrosses;                  // the first step is on another line than the jump
  bool anyCross;                     // a full round passes a line
};

// The forms of the bodies of int functions, whose calls run without stack
// places (cli_script_frameless.h).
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

struct ScriptDecodedCode {
  const ScriptDecodedEntry* entries;  // the last one is the end of the code
  const ScriptMicroStep* steps;
  const ScriptDecodedLoop* loops;
  const ScriptLoopStep* loopSteps;
  const int32_t* loopGlobals;
  const int32_t* loopLines;
  const ScriptSelectCase* selectCases;
  const int32_t* entryAt;             // entry by code offset, -1 inside an instruction
  // by entry: loop * SCRIPT_LOOP_MAX_STEPS + step of the loop step starting there, -1 none
  const int32_t* loopStepAt;
  int32_t codeLength;
  const ScriptFramelessForm* frameless;  // by entry: the form of an int function's body
  const int32_t* loopTargets;            // the case targets of select steps by value
};

// The decoded form of the context's code, built when the code, the run table or
// the code's place changed since the last call; null when the code cannot be
// walked instruction by instruction.
const ScriptDecodedCode* Script_DecodedCode(const ScriptContext* ctx, const ScriptRunOp* runOps);
// Every writer of the code area or the run table calls this.
void Script_NoteCodeChange();
// Changes with every such write: a decoded form taken earlier is stale when it differs.
uint32_t Script_CodeStamp();
