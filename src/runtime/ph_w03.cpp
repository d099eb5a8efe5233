/*
 * Gives the interpreter fixed answers for arrays, script components and system values, and records
 * command lines instead of running them.
 */
#include "runtime/ph_w03.h"

#include <cstring>

#include "model/ph_w03.h"
#include "model/terminal_memory.h"
#include "runtime/interp_eval.h"
#include "runtime/interp_scan.h"

RuntimePhState RuntimePh;

void Array_InitRef(ArrayRef* ref, FloatArray3* array) {
  if (!ref) return;
  *ref = ArrayRef{array, 0};
}

// The range text is not looked at: -1 means no reference was passed, -2 is the answer for any
// other.
int Array_ParseRefRange(ArrayRef* ref, int) {
  if (!ref) return -1;
  return -2;
}

double Array_RefReadValue(ArrayRef*) { return 0.0; }

FloatArray3* Array_InterpArray() { return TA_RegionPtr<FloatArray3>("ph.interp.array"); }

// Slots wrap at four, so slot 5 shares its reference with slot 1.
ArrayRef* Array_RingRef(int slot) {
  static ArrayRef ring[4];
  return &ring[slot & 3];
}

// Moves the cursor behind the name, clears the outputs and reports an uninitialised script.
int CalcScriptComponent(const char** cursorRef, char* outText, int outSize, int32_t* outType, uint32_t* outValue) {
  const char* p = *cursorRef;
  while (Scan_IsAlnum(static_cast<unsigned char>(*p)) || *p == '_') ++p;
  *cursorRef = p;
  if (outText && outSize > 0) outText[0] = 0;
  if (outType) *outType = 0;
  if (outValue) *outValue = 0;
  return IE_SCRIPT_NOT_INIT;
}

int32_t CalcSysName(uint8_t) {
  return Interp_IntResult(0);
}

int32_t CalcCard(uint8_t) {
  return Interp_IntResult(0);
}

uint8_t InterpExecFlagsSeen[16];
int32_t InterpExecCount = 0;

// Keeps the flags of the first 16 calls while the count runs on, and consumes the rest of the
// line.
int32_t Interp_ExecCommandLine(uint8_t flags) {
  if (InterpExecCount < 16) InterpExecFlagsSeen[InterpExecCount] = flags;
  InterpExecCount++;
  if (Intp->ScanPtr) Intp->ScanPtr += std::strlen(Intp->ScanPtr);
  return 0;
}
