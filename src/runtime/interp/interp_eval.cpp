/*
 * Evaluates expressions by recursive descent: CalcSum takes operands from CalcProd, which takes
 * them from CalcArg, with Intp->ScanPtr as the shared reading position. Integers come back as
 * return values; type and double go to ArgRes, ProdRes or SumRes, which a later call at the same
 * level overwrites, so a caller must read them at once. A string operand travels in
 * Intp->StringBuf and a finished string sum in one of four rotating buffers. The wrappers run a
 * sum on a caller's own text, and the colour functions convert between colour text and packed
 * codes.
 */
#include "runtime/interp/interp_eval.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "base/common_numbers.h"
#include "base/common_text.h"
#include "model/terminal_memory.h"
#include "runtime/interp/interp_link.h"
#include "runtime/interp/interp_scan.h"

namespace {
// Lying in a region from TA_RegionPtr, a sum text can be handed out as a 32-bit terminal address,
// as Eval_SumAtCursor does. Sum rotates, so a text is overwritten by the fourth string sum after
// it; CondSave holds the first branch of a conditional.
struct EvalBuffers {
  char Sum[4][129];
  char CondSave[129];
};
EvalBuffers* const g_buf = TA_RegionPtr<EvalBuffers>("interp.sumbuffers");
int g_sumIndex = 0;
char* g_sumText = g_buf ? g_buf->Sum[0] : nullptr;
char g_colourText[32];

inline bool IsDouble(int32_t code) { return code == VT_FLOAT || code == VT_DOUBLE; }


// These go through unsigned because signed overflow is undefined: 2147483647 + 1 becomes
// -2147483648.
int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t WrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t WrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
// The quotient of INT32_MIN and -1 does not fit and would be undefined, so it is fixed here;
// callers have ruled out b == 0.
int32_t SafeDiv(int32_t a, int32_t b) { return (a == INT32_MIN && b == -1) ? INT32_MIN : a / b; }
int32_t SafeRem(int32_t a, int32_t b) { return (b == -1) ? 0 : a % b; }

int32_t Compare(int op, bool dbl, double e, double rd, int32_t c, int32_t r) {
  switch (op) {
    case 0: return dbl ? e == rd : c == r;
    case 1: return dbl ? e != rd : c != r;
    case 2: return dbl ? e < rd : c < r;
    case 3: return dbl ? e <= rd : c <= r;
    case 4: return dbl ? e > rd : c > r;
    default: return dbl ? e >= rd : c >= r;
  }
}

// Appends src to the sum buffer, keeping at most 127 characters.
void AppendSum(char* dst, int& len, const char* src) {
  while (*src && len < 127) dst[len++] = *src++;
  dst[len] = 0;
}
}  // namespace

const char* Eval_SumText() { return g_sumText; }

// ---------------------------------------------------------------- CalcSum

int32_t CalcSum(uint8_t flags) {
  InterpState& s = *Intp;
  const char* p = s.ScanPtr;
  if (std::strncmp(p, "REM ", 4) == 0 || (p[0] == '/' && p[1] == '/')) {
    s.SumRes = {VT_NONE, 0.0};
    return 0;
  }
  int32_t c = CalcProd(flags);
  int32_t type = s.ProdRes.Type;
  int32_t code = VT_Code(type);
  double e = 0.0;
  bool stringLeft = false;
  switch (code) {
    case VT_NONE:
      s.SumRes = {type, 0.0};
      return c;
    case VT_INT:
    case VT_INTVAR:
      e = c;
      break;
    case VT_FLOAT:
    case VT_DOUBLE:
      e = s.ProdRes.Value;
      break;
    case VT_STRING: {
      // CalcProd left the first string in StringBuf; each further one after a plus is parsed into
      // the same buffer, so the text has to be appended before the next parse.
      g_sumIndex = (g_sumIndex + 1) & 3;
      g_sumText = g_buf->Sum[g_sumIndex];
      g_sumText[0] = 0;
      int len = 0;
      for (;;) {
        AppendSum(g_sumText, len, s.StringBuf);
        if (!Scan_AcceptChar('+')) break;
        if (!Scan_ParseStringExpr(s.StringBuf, 128, 0)) break;
      }
      int next = Scan_SkipBlanks();
      if (next != '=' && next != '!') {
        s.SumRes.Type = type;
        return 0;
      }
      stringLeft = true;
      c = 0;
      break;
    }
    case VT_ERROR:
      if (s.ErrorCode == 0) {
        s.ErrorCode = IE_MISSING_OPERAND;
        Interp_Report("CalcSum: %s .", Interp_ErrorText(IE_MISSING_OPERAND));
      }
      s.SumRes = {type, 0.0};
      return c;
    default:
      s.SumRes = {type, s.ProdRes.Value};
      return c;
  }

  // The operators here share one rank and work on the total so far: 1|2==2 gives (1|2)==2, which
  // is 0. q looks past blanks without moving the cursor, which therefore stays put when no
  // operator follows.
  for (;;) {
    const char* q = s.ScanPtr;
    while (*q == ' ' || static_cast<unsigned char>(*q) == 160) ++q;
    int op = -1, len = 0;  // 0 =, 1 !=, 2 <, 3 <=, 4 >, 5 >=
    char ch = q[0];
    if (stringLeft) {
      if (ch == '=' && q[1] == '=') op = 0, len = 2;
      else if (ch == '=') op = 0, len = 1;
      else if (ch == '!' && q[1] == '=') op = 1, len = 2;
      else break;
      Scan_SkipBlanks();
      s.ScanPtr += len;
      char right[129];
      if (!Scan_ParseStringExpr(right, 128, 0)) {
        Interp_SetError(IE_TYPE_CONFLICT);
        Interp_Report("CalcSum: Type conflict (expecting a string).");
        s.SumRes = {VT_ERROR, 0.0};
        return 0;
      }
      bool equal = std::strcmp(g_sumText, right) == 0;
      // True when operator and outcome agree: equal for op 0, different for op 1. The result is
      // then an integer that further operators can use.
      c = (op == 0) == equal ? 1 : 0;
      e = c;
      type = VT_INT;
      stringLeft = false;
      continue;
    }
    // These markers discard the value so far and start again from 0: 5<Sel>+3 gives 3. They must
    // be tested before the plain < comparison.
    if (ch == '<' && std::strncmp(q + 1, "SelectMe>", 9) == 0) {
      s.ScanPtr = q + 10, c = 0, e = 0, type = VT_INT;
      continue;
    }
    if (ch == '<' && std::strncmp(q + 1, "Sel>", 4) == 0) {
      s.ScanPtr = q + 5, c = 0, e = 0, type = VT_INT;
      continue;
    }
    enum { ADD, SUB, CMP, SHL, SHR, XOR, OR, LOR } kind;
    if (ch == '+') kind = ADD, len = 1;
    else if (ch == '-') kind = SUB, len = 1;
    else if (ch == '=' && q[1] == '=') kind = CMP, op = 0, len = 2;
    else if (ch == '=') kind = CMP, op = 0, len = 1;
    else if (ch == '!' && q[1] == '=') kind = CMP, op = 1, len = 2;
    else if (ch == '<' && q[1] == '>') kind = CMP, op = 1, len = 2;
    else if (ch == '<' && q[1] == '<') kind = SHL, len = 2;
    else if (ch == '<' && q[1] == '=') kind = CMP, op = 3, len = 2;
    else if (ch == '<') kind = CMP, op = 2, len = 1;
    else if (ch == '>' && q[1] == '>') kind = SHR, len = 2;
    else if (ch == '>' && q[1] == '=') kind = CMP, op = 5, len = 2;
    else if (ch == '>') kind = CMP, op = 4, len = 1;
    else if (ch == '^') kind = XOR, len = 1;
    else if (ch == '|' && q[1] == '|') kind = LOR, len = 2;
    else if (ch == '|') kind = OR, len = 1;
    else break;
    Scan_SkipBlanks();
    s.ScanPtr += len;
    int32_t r = CalcProd(flags);
    int32_t rcode = VT_Code(s.ProdRes.Type);
    if (rcode == VT_ERROR) {
      // a failed right operand fails the whole sum
      s.SumRes = {VT_ERROR, 0.0};
      return 0;
    }
    double rd = IsDouble(rcode) ? s.ProdRes.Value : double(r);
    int32_t lcode = VT_Code(type);
    bool dbl = IsDouble(lcode) || IsDouble(rcode);
    // c and e are updated together because the next operator may need either: shifts and bit
    // operators use c, float arithmetic uses e. Integer results overwrite e and thereby drop any
    // fraction.
    switch (kind) {
      case ADD:
        if (lcode == VT_DOUBLE || rcode == VT_DOUBLE) {
          e += rd, type = VT_DOUBLE, c = DoubleToInt32(e);
        } else if (dbl) {
          e += rd, type = VT_FLOAT, c = DoubleToInt32(e);
        } else {
          c = WrapAdd(c, r), e = c;
        }
        break;
      case SUB:
        if (dbl) {
          e -= rd, type = VT_FLOAT, c = DoubleToInt32(e);
        } else {
          c = WrapSub(c, r), e = c;
        }
        break;
      case CMP: c = Compare(op, dbl, e, rd, c, r), type = VT_INT, e = c; break;
      // The shift count is masked to 0..31, so 1<<33 gives 2.
      case SHL: c = int32_t(uint32_t(c) << (uint32_t(r) & 31u)), type = VT_INT, e = c; break;
      case SHR: c = c >> (uint32_t(r) & 31u), type = VT_INT, e = c; break;
      case XOR: c = c ^ r, type = VT_INT, e = c; break;
      case OR: c = c | r, type = VT_INT, e = c; break;
      case LOR: c = (c != 0 || r != 0) ? 1 : 0, type = VT_INT, e = c; break;
    }
  }
  s.SumRes = {type, e};
  return c;
}

double CalcSumAsFloat(uint8_t flags) {
  int32_t v = CalcSum(flags);
  return IsDouble(VT_Code(Intp->SumRes.Type)) ? Intp->SumRes.Value : double(v);
}

// ---------------------------------------------------------------- CalcProd

int32_t CalcProd_Fail(uint8_t code) {
  Intp->ProdRes.Type = VT_ERROR;
  Intp->ProdRes.Value = 0.0;
  Interp_SetError(code);
  return 0;
}

int32_t CalcProd(uint8_t flags) {
  InterpState& s = *Intp;
  EvalDepthGuard depth;
  if (!depth.ok()) {
    Interp_SetError(IE_NESTING);
    return CalcProd_Fail(IE_NESTING);
  }
  int32_t b = CalcArg(flags);
  int32_t type = s.ArgRes.Type;
  int32_t code = VT_Code(type);
  double d;
  switch (code) {
    case VT_NONE: d = 0.0; break;
    case VT_INT:
    case VT_INTVAR:
    case 8: d = b; break;
    case VT_FLOAT:
    case VT_DOUBLE:
    case VT_INT64: d = s.ArgRes.Value; break;
    case VT_STRING: s.ProdRes = {type, 0.0}; return 0;
    default:
      if (type & VT_VAR_ADDR) {
        s.ProdRes = {type, s.ArgRes.Value};
        return b;
      }
      if (s.ErrorCode == 0) {
        s.ErrorCode = IE_MISSING_OPERAND;
        Interp_Report("CalcProd: %s .", Interp_ErrorText(IE_MISSING_OPERAND));
      }
      s.ProdRes = {VT_ERROR, 0.0};
      return 0;
  }

  for (;;) {
    int ch = Scan_SkipBlanks();
    const char* q = s.ScanPtr;
    if (ch == '*' || (ch == '/' && q[1] != '/') || ch == '%') {
      s.ScanPtr = q + 1;
      int32_t r = CalcArg(flags);
      int32_t rtype = s.ArgRes.Type;
      int32_t rcode = VT_Code(rtype);
      if (rcode == VT_ERROR) return CalcProd_Fail(IE_MISSING_OPERAND);
      double rd = IsDouble(rcode) ? s.ArgRes.Value : double(r);
      int32_t lcode = VT_Code(type);
      bool dbl = IsDouble(lcode) || IsDouble(rcode);
      // The remainder works on the integer values even for float operands and takes the sign of
      // the left one: b = -7 and r = 3 give -1.
      if (ch == '%') {
        if (r == 0) return CalcProd_Fail(IE_DIV_ZERO);
        b = SafeRem(b, r), type = VT_INT, d = b;
      } else if (dbl) {
        if (ch == '*')
          d *= rd;
        else if (rd != 0.0)
          d /= rd;
        type = (rcode == VT_DOUBLE || lcode == VT_DOUBLE) ? VT_DOUBLE : VT_FLOAT;
        b = DoubleToInt32(d);
      } else if (ch == '*') {
        b = WrapMul(b, r), d = b;
      } else {
        if (r == 0) return CalcProd_Fail(IE_DIV_ZERO);
        b = SafeDiv(b, r), d = b;
      }
    } else if (ch == '&') {
      // The right side is a whole CalcProd and takes in the rest of the product, a conditional
      // included: 1&&0?5:6 is read as 1&&(0?5:6) and gives 1. Both sides are evaluated; && does
      // not stop early.
      bool logical = q[1] == '&';
      s.ScanPtr = q + (logical ? 2 : 1);
      int32_t r = CalcProd(flags);
      if (VT_Code(s.ProdRes.Type) == VT_ERROR) return CalcProd_Fail(IE_MISSING_OPERAND);
      b = logical ? (b != 0 && r != 0) : (b & r);
      type = VT_INT, d = b;
    } else if (ch == '?') {
      // Both branches are evaluated, as that is how the cursor gets past them, and only then is
      // one picked. The condition is the product to the left, not the sum: with x = 3, x>5?1:2
      // becomes x>(5?1:2), which is 1, so a comparison needs brackets.
      s.ScanPtr = q + 1;
      int32_t first = CalcProd(flags);
      EvalResult firstRes = s.ProdRes;
      // The second branch may overwrite StringBuf, so a string from the first is kept aside and
      // copied back if chosen.
      if (VT_Code(firstRes.Type) == VT_STRING) StrCopyBounded(g_buf->CondSave, s.StringBuf, 129);
      if (!Scan_AcceptChar(':')) {
        Scan_SkipBlanks();
        return CalcProd_Fail(IE_SYNTAX);
      }
      int32_t second = CalcProd(flags);
      if (b != 0) {
        s.ProdRes = firstRes;
        if (VT_Code(firstRes.Type) == VT_STRING) StrCopyBounded(s.StringBuf, g_buf->CondSave, 129);
        return first;
      }
      return second;
    } else {
      break;
    }
  }
  s.ProdRes = {type, d};
  return b;
}

// ---------------------------------------------------------------- wrappers

int Eval_SumAtCursor(EvalCursor* cursor, int32_t* type, int32_t* value) {
  ScanCursorGuard guard;
  // Dynamic is exchanged for the duration: the cursor keeps what the evaluation changed, and the
  // outer value comes back.
  int32_t outerDynamic = Intp->Dynamic;
  Intp->ScanPtr = cursor->Text;
  Intp->Dynamic = cursor->Dynamic;
  int32_t v = CalcSum(uint8_t(cursor->Flags & 0xFF));
  cursor->Dynamic = Intp->Dynamic;
  Intp->Dynamic = outerDynamic;
  int32_t t = Intp->SumRes.Type;
  int32_t code = VT_Code(t);
  int32_t out = v;
  if (IsDouble(code)) {
    float f = float(Intp->SumRes.Value);
    std::memcpy(&out, &f, 4);
  } else if (code == VT_STRING) {
    out = int32_t(TA_FromPtr(g_sumText));
  } else if (code == VT_ERROR) {
    out = 0;
  }
  if (type) *type = t;
  if (value) *value = out;
  cursor->Text = Intp->ScanPtr;
  // Only VT_NONE gives 0: a failed expression returns 1 with value 0, so callers have to look at
  // the type.
  return code == VT_NONE ? 0 : 1;
}

// Accepts nothing but VT_INT and keeps an Error already set in the cursor, so the first cause
// survives.
int32_t Eval_SumIntAtCursor(EvalCursor* cursor) {
  int32_t type = 0, value = 0;
  if (!Eval_SumAtCursor(cursor, &type, &value)) {
    if (cursor->Error == 0) cursor->Error = IE_SYNTAX;
    return 0;
  }
  if (VT_Code(type) != VT_INT) {
    if (cursor->Error == 0) cursor->Error = IE_TYPE_CONFLICT;
    return 0;
  }
  return value;
}

// Returns 0 for an error as well as for a true 0, and moves *text in both cases.
int32_t Eval_SumIntAtPtrEx(const char** text, int32_t* dynamic) {
  EvalCursor cursor;
  Eval_InitCursor(&cursor, *text);
  int32_t v = Eval_SumIntAtCursor(&cursor);
  *text = cursor.Text;
  if (dynamic) *dynamic = cursor.Dynamic;
  Eval_DoneCursor(&cursor);
  return cursor.Error ? 0 : v;
}

int32_t Eval_SumIntAtPtr(const char** text) { return Eval_SumIntAtPtrEx(text, nullptr); }

// Unlike the integer version, this leaves *text where it was when there is no number, and returns
// EVAL_NO_VALUE.
double Eval_NumberAtPtr(const char** text) {
  EvalCursor cursor;
  Eval_InitCursor(&cursor, *text);
  int32_t type = 0, value = 0;
  Eval_SumAtCursor(&cursor, &type, &value);
  Eval_DoneCursor(&cursor);
  double result;
  switch (VT_Code(type)) {
    case VT_INT:
    case 8:
    case VT_INTVAR: result = value; break;
    case VT_FLOAT:
    case VT_DOUBLE: {
      float f;
      std::memcpy(&f, &value, 4);
      result = f;
      break;
    }
    default: return EVAL_NO_VALUE;
  }
  *text = cursor.Text;
  return result;
}

// ---------------------------------------------------------------- colours

uint32_t CalcColour(uint8_t flags) {
  // The form is kept in the upper bits: names give 0 to 7, rgb() sets bit 31, # sets bit 16, and
  // -1 and -2 get codes of their own. rgb(255,128,0) packs red lowest and becomes 0x800080FF.
  static constexpr const char* kNames[] = {"black", "blue", "green", "cyan", "red", "magenta", "yellow", "white"};
  Intp->ArgRes.Type = VT_INT;
  for (uint32_t i = 0; i < 8; ++i)
    if (Scan_AcceptText(kNames[i])) return i;
  if (Scan_AcceptText("rgb(")) {
    uint32_t r = uint32_t(CalcSum(flags));
    Scan_AcceptComma();
    uint32_t g = uint32_t(CalcSum(flags));
    Scan_AcceptComma();
    uint32_t b = uint32_t(CalcSum(flags));
    Scan_AcceptCloseParen();
    return r | (g << 8) | (b << 16) | 0x80000000u;
  }
  if (Scan_AcceptChar('#')) {
    uint32_t d[3] = {0, 0, 0};
    for (int i = 0; i < 3 && Scan_IsDigit(static_cast<unsigned char>(*Intp->ScanPtr)); ++i) {
      uint32_t v = uint32_t(*Intp->ScanPtr++ - '0');
      d[i] = v > 7 ? 7 : v;
    }
    // The first two digits keep three bits each, the third is reduced to two: #734 gives 7 + 24 +
    // 128, or 0x9F, plus bit 16. Fmt_ColourValue turns that 2 back into 4.
    return d[0] | (d[1] << 3) | (((3 * d[2] + 3) / 7) << 6) | 0x10000u;
  }
  int32_t v = CalcSum(flags);
  if (v == -2) return 0x400000FEu;
  if (v == -1) return 0x400000FFu;
  return uint32_t(v);
}

uint32_t Eval_ColourAtPtr(const char** text) {
  ScanCursorGuard guard;
  Intp->ScanPtr = *text;
  uint32_t colour = CalcColour(EF_INT_ONLY);
  *text = Intp->ScanPtr;
  return colour;
}

const char* Fmt_ColourValue(uint32_t colour) {
  // One digit for each two-bit step of the third # digit, and CalcColour packs it to the same step
  // again: 4 gives (3*4+3)/7 = 2.
  static constexpr int kBlue[4] = {0, 2, 4, 7};
  if (colour == 0x400000FFu) {
    StrCopyBounded(g_colourText, "-1", sizeof g_colourText);
  } else if (colour == 0x400000FEu) {
    StrCopyBounded(g_colourText, "-2", sizeof g_colourText);
  } else if (colour & 0x80000000u) {
    // Tested before bit 16, because that bit belongs to blue here: rgb(0,0,1) is 0x80010000.
    std::snprintf(g_colourText, sizeof g_colourText, "rgb(%u,%u,%u)", colour & 0xFFu, (colour >> 8) & 0xFFu,
                  (colour >> 16) & 0xFFu);
  } else if (colour & 0x10000u) {
    std::snprintf(g_colourText, sizeof g_colourText, "#%u%u%d", colour & 7u, (colour >> 3) & 7u,
                  kBlue[(colour >> 6) & 3u]);
  } else {
    std::snprintf(g_colourText, sizeof g_colourText, "%u", colour & 0xFFu);
  }
  return g_colourText;
}

// Clears the sum buffers as well, so texts handed out earlier become empty; resetBuiltins is
// optional and called only if linked.
void Eval_ResetModule() {
  g_sumIndex = 0;
  g_sumText = g_buf->Sum[0];
  std::memset(g_buf, 0, sizeof *g_buf);
  std::memset(Interp_LetterVars, 0, sizeof Interp_LetterVars);
  if (Interp_Linked.resetBuiltins) Interp_Linked.resetBuiltins();
}
