// Script language: the run slice's decoded form of the compiled code, a
// register form of the stack code. The instructions are cut into groups: a
// group is a run of instructions on one line that computes values and ends
// in what is done with them (a variable or element written, a jump, a for
// test, a select, a call, a return, values left on the stack), or one
// instruction alone. A group's operators and element reads become typed
// operations whose operands are places (a global, a constant, a frame slot,
// a value the group found on the stack, or a register holding an earlier
// result of the group), its end one operation that does what the last
// instructions do. Every group runs whole or not at all: its operations
// check their operands (types, indices, divisors, stack room) before its
// last one changes anything, and where a check fails its instructions run by
// their run operations, so the effects are always those of the single
// instructions.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"
#include "script/cli_script_keywords.h"

// Where a place's value lies.
enum ScriptPlaceBase : uint8_t {
  SPLACE_SPACE,  // a ScriptValue in the address space: a global's, a constant's, a register
  SPLACE_FRAME,  // a frame slot: offset bytes from the frame base's stack place
  SPLACE_STACK,  // a value the group took from the stack: offset bytes from the depth at its start
};
// How the instruction that pushes the place's value does it (for the owner
// word of a value the group leaves on the stack).
enum ScriptPlaceKind : uint8_t { SPK_CONSTANT, SPK_GLOBAL, SPK_SLOT, SPK_REGISTER, SPK_BORROWED, SPK_ADDRESS };
struct ScriptPlace {
  int32_t offset;
  uint8_t base;
  uint8_t kind;
  int16_t slot;  // SPK_SLOT: the frame slot's number; SPK_ADDRESS (a global's address): the global's;
                 // an element's index (other than an address): an int added to its value
};
static_assert(sizeof(ScriptPlace) == 8);

// What an operation does.
enum ScriptOpKind : uint8_t {
  SVM_GENERIC,       // the instruction alone, by its run operation
  SVM_END,           // the end of the code
  // values into register dst
  SVM_ADD, SVM_SUBTRACT, SVM_MULTIPLY, SVM_DIVIDE, SVM_MODULO,
  SVM_COMPARE,       // op: the comparison's opcode; aux2 bit c + 1 set where the three-way result c satisfies it
  SVM_LOGICAL,       // && or || (op), both sides computed
  SVM_BITWISE,       // & | ^ (op)
  SVM_SHIFT,         // << >> (op)
  SVM_NEGATE, SVM_NOT, SVM_COMPLEMENT,
  SVM_MATH,          // the Math function op of a (the first argument) and b
  SVM_ELEMENT,       // element of array variable arg at the n indices of the list (the first first),
                     // field op of it when op < 224; aux the array's type when decoded (a frame slot's: 0, its type
                     // once it ran typed), aux2 its element size;
                     // n 0: field op of variable arg (a global or a frame slot reference) or of what it points to
  // the end of a group
  SVM_SET_GLOBAL,    // arg = a; aux the variable's address
  SVM_SET_SLOT,      // frame slot arg = a
  SVM_WRITE_ELEMENT, // element of arg at the list's n indices (field op) = a
  SVM_BRANCH,        // on to target unless a holds; aux, aux2: the distances in bytes from it to the operations
                     // target and list (SVMF_ON_AT), which the engine goes to; n SVM_BRANCH_CHECKED where
                     // it takes no values and its head checked both ways (their budgets only)
  SVM_FOR,           // for variable arg (a reference) against end a and step b; target the exit
  SVM_SELECT,        // the case of the int a: cases list.. list + n; a table of targets aux.. aux + aux2 by value
  SVM_PUSH,          // the list's n values onto the stack
  SVM_CALL,          // the same, then the call and the function header: on at target (its body);
                     // arg the scope, aux the return address, aux2 the header's line, b.slot the
                     // debugger path's mark where it found that line quiet (0 none);
                     // a.offset: SVMF_RESUMES the operation of the caller's drop (below SVM_RESUME_OPS),
                     // else -SVM_RESUME_OPS; b.offset the body's distance in bytes
  SVM_RETURN_VALUE,  // a as the function's result, then its return
  SVM_RETURN,        // a return without value
  SVM_DROP,          // drop n values
  SVM_JUMP,          // on at target (aux2: its distance in bytes from it); SVMF_ON_BUDGETED: on at the
                     // operation aux bytes from it, arg instructions spent, list the last of them,
                     // b.slot the debugger path's mark where it found the lines before it quiet (0 none)
  SVM_NOTHING,       // an instruction that does nothing
  SVM_APPEND,        // string variable arg += the parts of the list (see ScriptAppendPart); SVMF_FRESH: arg = them
  SVM_LENGTH,        // strlen of the string a into register dst, read where it lies (op
                     // SCRIPT_OP_CHAR_AT: CharAt(a, b); op below 14: that text function member of
                     // a, b and the list's one place giving a number, its strings read where they lie)
  SVM_NEXT,          // a for loop's next: the jump back to target (the step's statement), the step a
                     // added to the variable at arg (a frame offset or an address; aux a global's
                     // variable), and the for test (the operation aux2 bytes from it; operation aux2
                     // till the form is made) against end b; n the instructions
                     // of all three, op those of the jump and the step, need the most values of either;
                     // borrowed: n and those of the loop body's first statement where the test runs on
                     // into it (SVMR_ON), else n, the budget both paths check for all of them;
                     // the head of its group checks those of the step's group too
  SVM_LOCALS,        // a function's n local variables of plain types pushed as their declaration makes
                     // them: {type, 0} (a double its zeroed block), the types the offsets of the list's places
  SVM_CALL_FRAME,    // an SVM_CALL whose list is the whole frame, whose group takes no values and which
                     // enters its body's first group (SVMF_FRAME from value 0 on, SVMF_ENTERS; made so
                     // with the distances)
  SVM_SKIP,          // a value operation after the truth (the register at arg) that an && / || aux operations on
                     // takes: where it decides that (op 1: ||, 0: &&) and a and b are ints, on there with the
                     // truth as its result (the operations between read no places but a, b and int constants)
  SVM_KIND_COUNT
};

constexpr uint8_t SVM_BRANCH_CHECKED = 1;    // SVM_BRANCH's n: see there
constexpr uint8_t SCRIPT_OP_CHAR_AT = 0xBB;  // the CharAt instruction: SVM_LENGTH's op for it
constexpr uint8_t SCRIPT_OP_STRLEN = 0xB6;   // the strlen instruction: the same

// Group flags.
constexpr uint8_t SVMF_SLOTS = 1;   // reads or writes frame slots (slotLow.. slotLow + slotReach - borrowed)
constexpr uint8_t SVMF_GLOBAL_TARGET = 2;  // SVM_APPEND: the target is a global (else a frame slot)
constexpr uint8_t SVMF_FRESH = 4;          // SVM_APPEND: the parts replace the target's text ("s = a + b ...")
constexpr int32_t SVM_RESUME_OPS = 1 << 24;  // SVMF_RESUMES: a call whose caller's drop is an operation below it
// The mark of the decoded runs' call continuations (in steps of SVM_RESUME_OPS): a run
// keeps it, so its calls' marks hold across slices; a call from outside, a rebuilt form
// and a slice's preparation take a new one.
extern uint64_t g_scriptResumeMark;
inline void Script_NewResumeMark() { g_scriptResumeMark += uint64_t(SVM_RESUME_OPS); }
// The frame at base, built by a function header's run operation, has no decoded call's continuation.
void Script_ForgetResume(uint32_t base);
constexpr uint8_t SVMF_RESUMES = 2;         // SVM_CALL: its group's checks hold those of the group after the
                                           // caller's drop, where a return that runs the drop goes on
constexpr uint8_t SVMF_ON_AT = 2;          // SVM_BRANCH: where a holds, on at operation list (a loop's
                                           // condition that its jump back runs on into), else the next one
constexpr uint8_t SVMF_ON_CHECKED = 4;     // SVM_JUMP, SVM_BRANCH of SVMF_ON_AT: its group's head checks those
                                           // of the group it goes on at (target, list) too; SVM_BRANCH of
                                           // SVMF_FALLS_ON alone: aux2 is the next operation's distance
constexpr uint8_t SVMF_TARGET_CHECKED = 32; // SVM_BRANCH: its group's head checks those of the group at target too
constexpr uint8_t SVMF_ON_BUDGETED = 32;    // SVM_NOTHING, SVM_JUMP (of SVMF_ON_CHECKED): its budget check holds
                                           // the statement it goes on at (the next one, which SVMR_ON marks, or
                                           // target), which then runs unchecked
constexpr uint8_t SVMF_BRANCH_NEXT = 4;    // SVM_COMPARE, SVM_LOGICAL, SVM_NOT: the next operation is the branch on
                                           // its result, or the skip (SVM_SKIP) after it
constexpr uint8_t SVMF_CHECKED_NEXT = 32;  // the same where that branch is of SVM_BRANCH_CHECKED
constexpr uint8_t SVMF_TRUTH_NEXT = 16;    // SVM_COMPARE, SVM_LOGICAL, SVM_NOT: the next operation is the && / || of
                                           // its result (b) and a truth an earlier one of these wrote (a)
constexpr uint8_t SVMF_AS_INT = 4;         // SVM_ELEMENT: only an operator takes its value, a byte as the int
                                           // it stands for
constexpr uint8_t SVMF_ENTERS = 4;         // SVM_CALL: the frame it builds holds the slots of the callee's first
                                           // group, which takes no values: only its budget and room are checked
constexpr uint8_t SVMF_HANDED_A = 1;       // an operator inside a statement: its a (SVMF_HANDED_B: its b) is the
constexpr uint8_t SVMF_HANDED_B = 2;       // register the operation just before it writes
constexpr uint8_t SVMF_TAKES = 8;          // group: takes values from the stack
constexpr uint8_t SVMF_STACK = 16;         // a statement's end: it has values on the stack or takes some
constexpr uint8_t SVMF_STORE_NEXT = 32;    // a value operation: the next one writes its result to a variable
constexpr uint8_t SVMF_ON_NEXT = 32;       // SVM_SET_GLOBAL, SVM_SET_SLOT, SVM_WRITE_ELEMENT: it takes no values and
                                           // the next statement runs on unchecked (SVMR_ON), its budget held
                                           // by this statement's (see statement)
constexpr uint8_t SVMF_FALLS_ON = 64;      // SVM_BRANCH: it takes no values, and the next statement, where it goes on
                                           // there, runs on with its budget checked only (SVMR_ON)
constexpr uint8_t SVMF_GENERIC = 64;       // a value operation that stays generic (no typed form, or one missed)
constexpr uint8_t SVMF_NEXT_FRAME = 2;     // SVM_NEXT: the variable is a frame slot (else a global, aux its address)
constexpr uint8_t SVMF_NEXT_TEST = 4;      // SVM_NEXT: the test's end is place b, its step a (else its
                                           // statement runs from operation list)
constexpr uint8_t SVMF_NEXT_SUM = 32;       // SVM_NEXT without SVMF_NEXT_TEST: the test's statement is the sum of
                                           // place b and the place b of operation list (its a), then the test
                                           // against it
constexpr uint8_t SVMF_NEXT_DIFFERENCE = 16;  // SVM_NEXT of SVMF_NEXT_SUM: their difference a - b
constexpr uint8_t SVMF_FRAME = 128;        // SVM_CALL: the list ends with the whole frame from value op on:
                                           // 0 (the result slot), the arguments, their count
constexpr uint8_t SVMF_PINNED = 128;       // group head, a value operation: its typed operations read the values
                                           // it takes as frame places, at the depth need - 1 above the frame
                                           // base only (elsewhere its instructions run alone)

// Runs: groups in which no statement moves the stack or the frame (values,
// element reads and writes, variables written, branches, for tests, selects,
// jumps), of one function, with at most other groups between them; a group
// ending in a call or a return is one as well, its end leaving the run. A
// group's head checks (room, slots) cover the run's groups after it too, so the
// run goes on into its next group, or by a jump to one of them, with its budget
// checked only.
constexpr uint8_t SVMR_PURE = 1;  // group: one of a run
constexpr uint8_t SVMR_ON = 2;    // a statement that the one before it runs on into with the budget checked only
constexpr int SVMR_SPAN_SHIFT = 2;  // group of a run: 1 + the operations of the run after it (at most
                                    // SVMR_SPAN_MAX); 0 for a group of no run
constexpr int32_t SVMR_SPAN_MAX = 63;

struct alignas(64) ScriptOp {
  uint8_t kind;      // ScriptOpKind
  uint8_t count;     // instructions of the group this operation starts; 0 inside a group
  uint8_t need;      // a statement's end: 1 + its most values beyond the depth at the group's start,
                     // 0 where it had none and took none; a pinned head: see SVMF_PINNED
  uint8_t borrowed;  // values the group takes from the stack (SVM_NEXT: the budget it checks)
  uint8_t op;        // operator opcode, Math member, component, where a call's frame starts in its list
  uint8_t n;         // places in the list
  uint8_t dst;       // register of a value
  uint8_t flags;
  int16_t slotLow;     // group: its lowest frame slot
  uint16_t slotReach;  // group: its highest frame slot above the lowest, and the values it takes
  int16_t line;      // group: the line of its instructions
  uint8_t quiet;     // the debugger path's mark where it found its line quiet (0 none)
  uint8_t quietWay;  // an int for's next: the same where the lines it goes on into are quiet
  int32_t entry;     // group: offset of its first instruction
  int32_t last;      // group: offset of its last instruction
  int32_t target;    // operation to go on at
  int32_t arg;
  int32_t list;      // first place of the list
  int32_t aux, aux2;
  ScriptPlace a, b;
  uint8_t run;       // SVMR_* bits
  uint8_t statement; // a statement's first operation: the budget its way in checks, its instructions and
                     // those of the statements it goes on into unchecked (SVMF_ON_NEXT)
  uint16_t limit;    // group: the highest depth at which it has the room it and the rest of its run need
                     // (slotLow, slotReach: their slots too); a later statement of a group that a made
                     // group goes on at: the operations back to its head, whose checks the run makes there
};
static_assert(sizeof(ScriptOp) == 64);
static_assert(SCRIPT_MAX_LINES <= INT16_MAX);  // a group's line fits its 16 bits

// A part of a string chain "s = s + a + b ..." appended in place, or of
// "s = a + b ..." built apart and then assigned: a place holding a string
// (n 0), or the instructions from offset on (n of them, a text function
// last) whose result is one; the group's operations before the chain compute
// the function's arguments that are not places.
enum ScriptTextFunction : uint8_t {
  STF_NONE, STF_ITOA, STF_FTOA, STF_SUBSTR, STF_HEX, STF_BINARY, STF_CHR_DOS, STF_CHR_ANSI
};
struct ScriptAppendPart {
  ScriptPlace place;
  int32_t offset;
  int32_t n;
  int32_t last;       // the part's last instruction (the place's push or the function)
  int32_t end;        // the instruction after it (the addition, where one follows)
  int32_t args;       // the first of the function's argc argument places in the place list
  uint8_t function;   // ScriptTextFunction: one computed from its arguments' values, else by its instructions
  uint8_t argc;       // a function's arguments
  uint8_t values;     // a function's: the most values its instructions have on the stack
};

// The frame slot of a variable reference to one (0x8000 and the slot's 15-bit offset).
inline int32_t Script_SlotOfRef(int32_t ref) {
  const int32_t n = ref & 0x7FFF;
  return n & 0x4000 ? n - 0x8000 : n;
}

// A case of a select block as the select sees it (an entry of a select's
// table of values: low the value, high the place in the list of its case).
enum ScriptCaseKind : uint8_t { SCASE_VALUE, SCASE_RANGE, SCASE_DEFAULT, SCASE_END };
struct ScriptSelectCase {
  uint8_t kind;
  int32_t low, high;
  int32_t target;  // operation of the case's body, or of endselect
};

// The case a select on the int goes to, as the select walks its n cases, by
// its place in the list: the first case that takes the value (a default takes
// every value), else endselect, its last case.
inline int32_t Script_CaseOf(const ScriptSelectCase* c, int32_t n, int32_t value) {
  int32_t k = 0;
  for (; k < n - 1; ++k) {
    if (c[k].kind == SCASE_DEFAULT || (c[k].kind == SCASE_VALUE && c[k].low == value) ||
        (c[k].kind == SCASE_RANGE && c[k].low <= value && value <= c[k].high))
      break;
  }
  return k;
}

// Registers of the groups' values: a ScriptValue each in the address space,
// a double's value the address of its real.
constexpr int SCRIPT_REGISTERS = 64;
struct ScriptRegisters {
  ScriptValue cell[SCRIPT_REGISTERS];
  double real[SCRIPT_REGISTERS];
};

struct ScriptDecodedCode {
  ScriptOp* ops;  // the last one is the end of the code; the engine turns an operation into
                  // its typed form for the operand types it meets (cli_script_engine.cpp)
  const ScriptPlace* places;
  const ScriptAppendPart* parts;
  const ScriptSelectCase* cases;
  const int32_t* opAt;                  // by code offset: the operation of the group starting there, -1 none
  int32_t codeLength;
  ScriptRegisters* registers;
  // the groups made on demand (Script_DecodedStart): by code offset, the one from there (below 0:
  // none); where a statement's first instructions' groups lie in prefixes, by their count (-1 none)
  const int32_t* partAt;
  const int32_t* prefixesAt;
  const int32_t* prefixes;
};

// What the decoded form was built from (the code stamp, the code's place, the
// run table) and the form, null where the code cannot be walked instruction by instruction.
struct ScriptDecodedKey {
  uint32_t stamp;
  TAddr codeStart;
  int32_t codeLength;
  const ScriptRunOp* runOps;
  const ScriptDecodedCode* form;
};
extern ScriptDecodedKey g_scriptDecodedKey;
extern uint32_t g_scriptCodeStamp;
const ScriptDecodedCode* Script_BuildDecodedCode(const ScriptContext* ctx, const ScriptRunOp* runOps);
// The decoded form of the context's code, built anew when the code, the run table or
// the code's place changed since it was built.
inline const ScriptDecodedCode* Script_DecodedCode(const ScriptContext* ctx, const ScriptRunOp* runOps) {
  const ScriptDecodedKey& k = g_scriptDecodedKey;
  if (ctx && runOps && k.stamp == g_scriptCodeStamp && k.codeStart == ctx->codeStart &&
      k.codeLength == ctx->codeLength && k.runOps == runOps) [[likely]]
    return k.form;
  return Script_BuildDecodedCode(ctx, runOps);
}
// The operation a run from code offset on with the budget starts at: the
// group there, or one made for it (kept while the code stays) where the offset
// lies inside a group, taking the values the instructions before it left, or
// where the budget ends inside the statement starting there, leaving its
// values on the stack as its instructions do; -1 where the instructions run
// by their run operations. Making a group may move the form's arrays.
int32_t Script_DecodedStart(const ScriptDecodedCode* dc, int32_t offset, int32_t budget);
// The same where the group was made before (a run goes on where its last slice ended), else -1.
inline int32_t Script_DecodedMade(const ScriptDecodedCode* dc, int32_t offset, int32_t budget) {
  if (uint32_t(offset) >= uint32_t(dc->codeLength) || budget <= 0) return -1;
  int32_t group = dc->opAt[offset];
  if (group < 0 && (group = dc->partAt[offset]) < 0) return -1;
  if (budget >= dc->ops[group].statement) return group;
  const int32_t at = dc->prefixesAt[offset];
  return at < 0 ? -1 : dc->prefixes[at + budget];
}
// The debugger path's mark of an operation whose line was found quiet (run before, no
// breakpoint); Script_DecodedQuietMarks takes all back where the line table changed
// since it last did (g_scriptLineStamp). An int for's next holds it in quietWay too where the
// step's line and the loop body's first line, where the test runs on into it, are quiet.
constexpr uint8_t SCRIPT_QUIET_MARK = 1;
void Script_DecodedQuietMarks();
// Every writer of the code area or the run table calls this.
void Script_NoteCodeChange();
// Changes with every such write: a decoded form taken earlier is stale when it differs.
inline uint32_t Script_CodeStamp() { return g_scriptCodeStamp; }
