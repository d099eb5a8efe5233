/*
 * Forwards calls to a table of functions that the script supplies, so that callers need not depend
 * on the script itself. Each call checks its own entry and otherwise gives a neutral answer, which
 * also covers a partly filled table. The table starts zeroed, so calls made before SA_Install take
 * the fallbacks.
 */
#include "model/script_access.h"

ScriptAccess SA_Linked = {};

// The table is copied, so the caller's structure need not outlive the call. It is replaced as a
// whole: entries left null in the new table do not keep their earlier function.
void SA_Install(const ScriptAccess* access) { SA_Linked = access ? *access : ScriptAccess{}; }

// Without an installed function the value stays untouched, as with the setters below, and the
// caller is not told.
void SA_FreeValue(ScriptValue* v) {
  if (SA_Linked.freeValue) SA_Linked.freeValue(v);
}
void SA_SetInt(ScriptValue* v, int32_t n) {
  if (SA_Linked.setInt) SA_Linked.setInt(v, n);
}
void SA_SetFloat(ScriptValue* v, uint32_t floatBits) {
  if (SA_Linked.setFloat) SA_Linked.setFloat(v, floatBits);
}
void SA_SetDouble(ScriptValue* v, double d) {
  if (SA_Linked.setDouble) SA_Linked.setDouble(v, d);
}
// The 0 returned without a function is the only sign that v was not set.
int SA_SetString(ScriptValue* v, const char* text, uint32_t encodingBits, int32_t owner) {
  return SA_Linked.setString ? SA_Linked.setString(v, text, encodingBits, owner) : 0;
}
int32_t SA_ValueToInt(const ScriptValue* v) { return SA_Linked.valueToInt ? SA_Linked.valueToInt(v) : 0; }
float SA_ValueToFloat(const ScriptValue* v) { return SA_Linked.valueToFloat ? SA_Linked.valueToFloat(v) : 0.0f; }
double SA_ValueToDouble(const ScriptValue* v) { return SA_Linked.valueToDouble ? SA_Linked.valueToDouble(v) : 0.0; }
TAddr SA_ArrayElement(const ScriptValue* v, const int32_t* indices, int count, uint32_t* typeOut) {
  return SA_Linked.arrayElement ? SA_Linked.arrayElement(v, indices, count, typeOut) : 0;
}
int SA_FormatValue(const ScriptValue* v, char* buffer, uint32_t* encodingOut, int flags, int size) {
  if (SA_Linked.formatValue) return SA_Linked.formatValue(v, buffer, encodingOut, flags, size);
  // Callers may print the buffer without checking the result; encodingOut is not written in this
  // case.
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}
ScriptContext* SA_HostContext() { return SA_Linked.hostContext ? SA_Linked.hostContext() : nullptr; }
ScriptStatus SA_Status() {
  // Zeroing first gives the all-zero answer and also covers fields that an installed function
  // leaves alone.
  ScriptStatus s{};
  if (SA_Linked.status) SA_Linked.status(&s);
  return s;
}
ScriptSymbol* SA_FindSymbol(const char* name) { return SA_Linked.findSymbol ? SA_Linked.findSymbol(name) : nullptr; }
// Null without a function ends a caller's walk through the symbols at once; the index stays as it
// was.
ScriptSymbol* SA_NextSymbol(int* indexInOut) {
  return SA_Linked.nextSymbol ? SA_Linked.nextSymbol(indexInOut) : nullptr;
}
int SA_SymbolCount() { return SA_Linked.symbolCount ? SA_Linked.symbolCount() : 0; }
ScriptVariable* SA_FindVariable(const char* name) {
  return SA_Linked.findVariable ? SA_Linked.findVariable(name) : nullptr;
}
ScriptVariable* SA_Globals() { return SA_Linked.globals ? SA_Linked.globals() : nullptr; }
int32_t SA_ConstantAsInt(const char* name) {
  // The fallback is the lowest int32, since 0 could be a constant's real value.
  return SA_Linked.constantAsInt ? SA_Linked.constantAsInt(name) : int32_t(0x80000000u);
}
int SA_FunctionMatchesEvent(const ScriptSymbol* function, int code) {
  return SA_Linked.functionMatchesEvent ? SA_Linked.functionMatchesEvent(function, code) : 0;
}
// The fallback result 0 leaves both the cursor and out unchanged.
int SA_ConstExpression(const char** cursor, ScriptValue* out) {
  return SA_Linked.constExpression ? SA_Linked.constExpression(cursor, out) : 0;
}
void SA_CountHeapBlocks(int* used, int* total, int* peak) {
  if (SA_Linked.countHeapBlocks) return SA_Linked.countHeapBlocks(used, total, peak);
  // Each counter pointer may be null here; those given are set to 0 so that no caller reads stale
  // numbers.
  for (int* p : {used, total, peak})
    if (p) *p = 0;
}
TAddr SA_FrameBufferCanvas() { return SA_Linked.frameBufferCanvas ? SA_Linked.frameBufferCanvas() : 0; }
void SA_ResetFrameBufferCanvas() {
  if (SA_Linked.resetFrameBufferCanvas) SA_Linked.resetFrameBufferCanvas();
}
// The fallback -1 means that no such canvas exists, whereas 0 would mean that nothing was copied.
int SA_DrawCanvas(const char* name, int width, int height, int x1, int y1, int x2, int y2) {
  return SA_Linked.drawCanvas ? SA_Linked.drawCanvas(name, width, height, x1, y1, x2, y2) : -1;
}
