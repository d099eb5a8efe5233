/*
 * Turns index text such as [2..5] into ranges over a three-dimensional float store, then reads,
 * writes, fills or prints the elements they cover. Array_InitRef binds a reference to an array,
 * Array_ParseRefRange sets its First and Last bounds, and its Current indices pick the element
 * that the value calls touch. Those calls go through the reference's two callbacks, so another
 * accessor can replace the plain store. Parsing and filling work on the scan cursor in Intp, so
 * they must run in the order of the text.
 */
#include "runtime/interp/interp_arrays.h"

#include <cstdio>
#include <cstring>

#include "base/common_text.h"
#include "model/terminal_memory.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"

float* Array_ElementPtr(FloatArray3* array, int i, int j, int k) {
  if (!array) return nullptr;
  if (i < 0 || j < 0 || k < 0 || i >= array->Size[0] || j >= array->Size[1] || k >= array->Size[2]) return nullptr;
  // Row-major, third index fastest: in a 2x3x4 array element (1,2,3) lands at 3 + 4*(2 + 1*3) =
  // 23, the last of 24.
  const int64_t n = int64_t(k) + int64_t(array->Size[2]) * (int64_t(j) + int64_t(i) * array->Size[1]);
  // The index tests only compare against the stored sizes; this one keeps the offset inside Data
  // even if their product exceeds the store.
  if (n >= ARRAY_MAX_ELEMENTS) return nullptr;
  return &array->Data[n];
}

// Takes the indices in reverse, third one first. Out of range, a read yields 0.0 and a write
// stores nothing; both return 0.
int Array_ElementAccess(FloatArray3* array, int mode, float* value, int k, int j, int i) {
  if (!value) return 0;
  float* e = Array_ElementPtr(array, i, j, k);
  if (!e) {
    if (mode == 0) *value = 0.0f;
    return 0;
  }
  if (mode == 0)
    *value = *e;
  else
    *e = *value;
  return 1;
}

// Clearing the whole reference also drops old LoopVar pointers, which Array_ParseRefRange does not
// reset, so call this before reusing a reference.
void Array_InitRef(ArrayRef* ref, FloatArray3* array) {
  if (!ref) return;
  *ref = ArrayRef{};
  ref->Array = array;
  ref->Read = Array_ElementAccess;
  ref->Write = Array_ElementAccess;
}

int Array_Dimension(FloatArray3* array, int size1, int size2, int size3) {
  if (!array || size1 < 1 || size2 < 1 || size3 < 1) return 0;
  const int64_t n = int64_t(size1) * int64_t(size2) * int64_t(size3);
  if (n > ARRAY_MAX_ELEMENTS) return 0;
  array->Size[0] = uint16_t(size1);
  array->Size[1] = uint16_t(size2);
  array->Size[2] = uint16_t(size3);
  for (int64_t e = 0; e < n; ++e) array->Data[e] = 0.0f;
  return 1;
}

namespace {

struct Dim {
  int16_t* first;
  int16_t* last;
  int16_t* current;
};

Dim DimOf(ArrayRef* ref, int d) {
  switch (d) {
    case 0: return {&ref->First1, &ref->Last1, &ref->Current1};
    case 1: return {&ref->First2, &ref->Last2, &ref->Current2};
    default: return {&ref->First3, &ref->Last3, &ref->Current3};
  }
}

// The upper limit goes first, so that a size of 0 gives -1 and then ends at 0 rather than
// negative.
int16_t Clip(int32_t v, int size) {
  if (v > size - 1) v = size - 1;
  if (v < 0) v = 0;
  return int16_t(v);
}

int Span(ArrayRef* ref, int d) {
  Dim m = DimOf(ref, d);
  return *m.last - *m.first + 1;
}

// Without a bracket the dimension covers its full size, so trailing indices may be left out.
void ParseDimension(ArrayRef* ref, int d, int dimMode) {
  Dim m = DimOf(ref, d);
  const int size = ref->Array->Size[d];
  Scan_SkipBlanks();
  if (!Scan_AcceptChar('[')) {
    *m.first = *m.current = 0;
    *m.last = int16_t(size > 0 ? size - 1 : 0);
    return;
  }
  Scan_SkipBlanks();
  const char* p = Intp->ScanPtr;
  // A form like [i=2..5] binds a letter variable to this dimension; the test for a second '='
  // leaves the comparison i==2 to CalcSum.
  if (*p >= 'a' && *p <= 'z' && p[1] == '=' && p[2] != '=') {
    ref->LoopVar[d] = &Interp_LetterVars[*p - 'a'];
    Intp->ScanPtr = p + 2;
  }
  int32_t value = CalcSum(0);
  // For a dimension statement [5] is a size and becomes 0..4, whose span is 5 again; otherwise it
  // is an index, clipped into the array.
  if (dimMode) {
    *m.first = *m.current = 0;
    *m.last = int16_t(value < 1 ? 0 : (value > 32767 ? 32767 : value - 1));
  } else {
    *m.first = *m.last = *m.current = Clip(value, size);
    if (ref->LoopVar[d]) *ref->LoopVar[d] = *m.first;
  }
  Scan_SkipBlanks();
  if (Scan_AcceptText("..") || Scan_AcceptChar('~')) {
    int32_t last = CalcSum(0);
    // A reversed range collapses to its first index, so the span stays at least 1; with size 10,
    // [7..20] is clipped to 7..9.
    if (last < *m.first) last = *m.first;
    *m.last = dimMode ? int16_t(last > 32767 ? 32767 : last) : Clip(last, size);
  }
  Scan_SkipBlanks();
  Scan_AcceptChar(']');
}

}  // namespace

int Array_ParseRefRange(ArrayRef* ref, int dimMode) {
  if (!ref) return -1;
  if (!ref->Array) {
    ref->Count = 0;
    return -2;
  }
  for (int d = 0; d < 3; ++d) ParseDimension(ref, d, dimMode);
  const int32_t count = int32_t(Span(ref, 0)) * Span(ref, 1) * Span(ref, 2);
  ref->Count = int16_t(count > 32767 ? 32767 : count);
  // The first index takes precedence when several span a range, and a range in the second index
  // alone falls through to 3.
  if (Span(ref, 0) > 1) return 0;
  if (Span(ref, 2) > 1) return 2;
  return 3;
}

// Bound letter variables follow the indices, so this must run before the element's expression is
// evaluated.
void Array_SetCurrent(ArrayRef* ref, int i, int j, int k) {
  if (!ref) return;
  ref->Current1 = int16_t(i);
  ref->Current2 = int16_t(j);
  ref->Current3 = int16_t(k);
  const int idx[3] = {i, j, k};
  for (int d = 0; d < 3; ++d)
    if (ref->LoopVar[d]) *ref->LoopVar[d] = idx[d];
}

// Inverse of the row-major order within the range: with spans 2, 3, 4 and all firsts 0, n = 17
// gives third 17%4 = 1, second 4%3 = 1, first 17/12 = 1. Loop letters are not updated.
int Array_RefLinearToIndex(ArrayRef* ref, int n) {
  if (!ref || n < 0) return 0;
  const int s1 = Span(ref, 0), s2 = Span(ref, 1), s3 = Span(ref, 2);
  if (s1 < 1 || s2 < 1 || s3 < 1 || n >= s1 * s2 * s3) return 0;
  ref->Current3 = int16_t(ref->First3 + n % s3);
  ref->Current2 = int16_t(ref->First2 + (n / s3) % s2);
  ref->Current1 = int16_t(ref->First1 + n / (s3 * s2));
  return 1;
}

double Array_RefReadValue(ArrayRef* ref) {
  if (!ref || !ref->Read) return 0.0;
  // Stays 0.0 when the callback refuses the index, so a caller cannot tell that from a stored
  // zero.
  float v = 0.0f;
  ref->Read(ref->Array, 0, &v, ref->Current3, ref->Current2, ref->Current1);
  return v;
}

void Array_RefWriteValue(ArrayRef* ref, float value) {
  if (!ref || !ref->Write) return;
  ref->Write(ref->Array, 1, &value, ref->Current3, ref->Current2, ref->Current1);
}

namespace {

// Writes the sum just evaluated: as a float for float results, else its integer.
void WriteSum(ArrayRef* ref, int32_t intValue) {
  const int32_t t = VT_Code(Intp->SumRes.Type);
  const bool isFloat = t == VT_FLOAT || t == VT_DOUBLE;
  Array_RefWriteValue(ref, isFloat ? float(Intp->SumRes.Value) : float(intValue));
}

// Recurses one dimension per call and evaluates an expression at the third. Only dimensions
// spanning more than one index look for braces, so [0][0..1][0..2] matches {{1,2,3},{4,5,6}}; as
// inner braces are optional, {1,2,3,4,5,6} fills it alike.
void FillBraces(ArrayRef* ref, int d, int idx[3]) {
  Dim m = DimOf(ref, d);
  const bool braces = Span(ref, d) > 1;
  Scan_SkipBlanks();
  if (braces) Scan_AcceptChar('{');
  for (int x = *m.first; x <= *m.last; ++x) {
    idx[d] = x;
    if (d < 2) {
      FillBraces(ref, d + 1, idx);
    } else {
      Array_SetCurrent(ref, idx[0], idx[1], idx[2]);
      WriteSum(ref, CalcSum(0));
    }
    Scan_SkipBlanks();
    Scan_AcceptChar(',');
  }
  Scan_SkipBlanks();
  if (braces) Scan_AcceptChar('}');
}

}  // namespace

void Array_ParseInitialiser(ArrayRef* ref) {
  if (!ref) return;
  Scan_SkipBlanks();
  if (*Intp->ScanPtr == '{') {
    int idx[3] = {0, 0, 0};
    FillBraces(ref, 0, idx);
    return;
  }
  const char* start = Intp->ScanPtr;
  const char* end = nullptr;
  for (int i = ref->First1; i <= ref->Last1; ++i)
    for (int j = ref->First2; j <= ref->Last2; ++j)
      for (int k = ref->First3; k <= ref->Last3; ++k) {
        // The same text is evaluated anew for each element, because its result may depend on the
        // loop letters just set.
        Intp->ScanPtr = start;
        Array_SetCurrent(ref, i, j, k);
        WriteSum(ref, CalcSum(0));
        end = Intp->ScanPtr;
      }
  if (end) {
    Intp->ScanPtr = end;
  } else {
    // With an empty range no element was evaluated, so the expression is still parsed once,
    // without a write.
    CalcSum(EF_SYNTAX_ONLY);
  }
}

namespace {

struct Printer {
  ArrayRef* ref;
  char* out;
  int size;
  int len;
  void Put(const char* s) {
    while (*s && len < size - 1) out[len++] = *s++;
    out[len] = 0;
  }
  // The 20 characters kept back hold one more number, its comma, the dots and a closing brace; Put
  // cuts whatever still does not fit.
  bool Full() const { return len > size - 20; }
  // Returns true when printing stopped at this level.
  bool Level(int d, int idx[3]) {
    Dim m = DimOf(ref, d);
    const bool braces = Span(ref, d) > 1;
    bool stopped = false;
    if (braces) Put("{");
    for (int x = *m.first; x <= *m.last; ++x) {
      idx[d] = x;
      if (d < 2) {
        // A stop inside ends the outer levels too, each adding its own dots and closing brace, as
        // in {{1,2,...},...}.
        if (Level(d + 1, idx)) {
          Put(",...");
          stopped = true;
          break;
        }
      } else {
        float* e = Array_ElementPtr(ref->Array, idx[0], idx[1], idx[2]);
        float v = 0.0f;
        bool ok = e != nullptr;
        if (ref->Read != Array_ElementAccess && ref->Read) ok = ref->Read(ref->Array, 0, &v, idx[2], idx[1], idx[0]) != 0;
        else if (e) v = *e;
        char num[40];
        if (ok)
          std::snprintf(num, sizeof num, "%g", double(v));
        else
          StrCopyBounded(num, "??", sizeof num);
        Put(num);
      }
      Put(",");
      if (Full()) {
        Put("...");
        stopped = true;
        break;
      }
    }
    // Each element leaves a comma behind; the last is removed before the brace, unless dots
    // already follow it.
    if (!stopped && len > 0 && out[len - 1] == ',') out[--len] = 0;
    if (braces) Put("}");
    return stopped;
  }
};

}  // namespace

int Array_PrintRef(ArrayRef* ref, char* out, int size) {
  if (!ref || !out || size <= 30) return 0;
  out[0] = 0;
  if (!ref->Array) return 1;
  Printer p{ref, out, size, 0};
  int idx[3] = {0, 0, 0};
  p.Level(0, idx);
  return 1;
}

FloatArray3* Array_InterpArray() { return TA_RegionPtr<FloatArray3>("interp.array"); }

namespace {
ArrayRef g_ring[4];  // the interpreter's four array references, used in turn
}  // namespace

// The slot wraps modulo 4, so slot 4 reuses the reference of slot 0 and overwrites a user still
// holding it.
ArrayRef* Array_RingRef(int slot) { return &g_ring[slot & 3]; }

void Array_ResetRing() {
  for (ArrayRef& r : g_ring) r = ArrayRef{};
}
