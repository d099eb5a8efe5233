/*
 * Widens raw CAN values to the evaluator's integers, and finds the variable a text refers to by
 * lending the scan cursor to the name scanner or to CalcArg.
 */
#include "runtime/interp/interp_var_refs.h"

#include <cstring>

#include "model/appl_data.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"

int32_t Interp_LastVariable = -1;

int32_t Interp_ConvertRawValue(int dataType, int32_t raw) {
  switch (dataType) {
    // Sign extension from bit 7: 0xFF becomes -1, 0x7F stays 127.
    case 2: return (raw & 0x80) ? int32_t(uint32_t(raw) | 0xFFFFFF00u) : raw;
    case 3: return (raw & 0x8000) ? int32_t(uint32_t(raw) | 0xFFFF0000u) : raw;
    case 8:
    case 17: {
      float f;
      std::memcpy(&f, &raw, 4);
      Intp->ArgRes = {2, f};
      return int32_t(f);
    }
    default: return raw;
  }
}

// Besides an index, 0x7FFF stands for empty or unusable text, 0x7FFE for a string, 0x7FFD for
// another expression.
int APPL_VarIndexOfReference(const char* text) {
  const char* saved = Intp->ScanPtr;
  Intp->ScanPtr = text;
  int result;
  while (*Intp->ScanPtr == ' ') Intp->ScanPtr++;
  const char* p = Intp->ScanPtr;
  if (uint8_t(*p) <= ' ') {
    result = 0x7FFF;
  } else if (*p >= 'A' && *p <= 'Z') {
    char name[MAX_VAR_NAME_LENGTH + 1];
    Scan_ParseStringOrName(name, MAX_VAR_NAME_LENGTH);
    Scan_SkipBlanks();
    const char* q = Intp->ScanPtr;
    if (*q == 0) result = APPL_FindVariable(name);
    else if (std::strchr("+-*|&", *q) || (q[0] == '.' && q[1] != '.')) result = 0x7FFD;
    else result = 0x7FFF;
  } else if (*p == '-' && uint8_t(p[1]) <= ' ') {
    result = 0x7FFF;
  } else {
    // Cleared first, or an index left by an earlier evaluation would pass the test below.
    Interp_LastVariable = -1;
    CalcArg(0x10);
    if (Interp_LastVariable >= 1 && Interp_LastVariable <= 254 && Intp->ArgRes.Type != 15) result = Interp_LastVariable;
    else result = Intp->ArgRes.Type == 3 ? 0x7FFE : 0x7FFD;
  }
  Intp->ScanPtr = saved;
  return result;
}
