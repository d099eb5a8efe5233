// Script language: what the operator instructions compute on plain numbers.
// Their run operations and the decoded forms of the run slice both use these,
// so that a fast form cannot compute otherwise than the instruction.
#pragma once
#include <climits>
#include <cstdint>

// Operator opcodes.
enum : uint8_t {
  SOP_ADD = 0x24, SOP_SUBTRACT, SOP_MULTIPLY, SOP_DIVIDE, SOP_MODULO,
  SOP_GE, SOP_LE, SOP_EQ, SOP_NE, SOP_GT, SOP_LT,
};

inline bool Script_IsComparison(uint8_t op) { return op >= SOP_GE && op <= SOP_LT; }

// -1, 0 or 1; values that do not order (NaN) compare equal.
template <typename T>
inline int Script_Compare3(T a, T b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// Whether a three-way result satisfies the comparison opcode.
inline bool Script_CompareHolds(uint8_t op, int c) {
  switch (op) {
    case SOP_GE: return c >= 0;
    case SOP_LE: return c <= 0;
    case SOP_EQ: return c == 0;
    case SOP_NE: return c != 0;
    case SOP_GT: return c == 1;
    case SOP_LT: return c == -1;
    default: return false;
  }
}

// +, -, * or / in T: an int's 32 bits (+, - and * wrap), a float or a double;
// false for a division by zero or another operator.
template <typename T>
[[gnu::always_inline]] inline bool Script_Arith(uint8_t op, T a, T b, T* r) {
  switch (op) {
    case SOP_ADD: *r = a + b; return true;
    case SOP_SUBTRACT: *r = a - b; return true;
    case SOP_MULTIPLY: *r = a * b; return true;
    case SOP_DIVIDE:
      if (b == T(0)) return false;
      *r = a / b;
      return true;
    default: return false;
  }
}

// An arithmetic operator or a comparison (1 or 0; any other opcode counts as
// "<") on two ints; false for a division or remainder by zero, which the
// instruction reports.
[[gnu::always_inline]] inline bool Script_IntOperate(uint8_t op, uint32_t a, uint32_t b, uint32_t* r) {
  switch (op) {
    case SOP_ADD:
    case SOP_SUBTRACT:
    case SOP_MULTIPLY: return Script_Arith(op, a, b, r);
    case SOP_DIVIDE:
      if (!b) return false;
      *r = int32_t(a) == INT_MIN && int32_t(b) == -1 ? a : uint32_t(int32_t(a) / int32_t(b));
      return true;
    case SOP_MODULO:
      if (!b) return false;
      *r = int32_t(b) == -1 ? 0 : uint32_t(int32_t(a) % int32_t(b));
      return true;
    case SOP_GE: *r = int32_t(a) >= int32_t(b); return true;
    case SOP_LE: *r = int32_t(a) <= int32_t(b); return true;
    case SOP_EQ: *r = a == b; return true;
    case SOP_NE: *r = a != b; return true;
    case SOP_GT: *r = int32_t(a) > int32_t(b); return true;
    default: *r = int32_t(a) < int32_t(b); return true;
  }
}
