/*
 * Parses and evaluates "crx" expressions over a small table of received CAN frames. An expression
 * that names an identifier assigns it a buffer; from then on Crx_StoreFrame fills that buffer with
 * matching frames, and later expressions read or overwrite its components. CalcCrx moves the
 * shared cursor Intp->ScanPtr as it parses, so its steps must keep the order of the syntax.
 */
#include "transfer/crx.h"

#include <cstring>

#include "can/ucan.h"
#include "base/common_bytes.h"
#include "base/msg_log.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"

// Free is -1 and not 0, because 0 can be a real identifier word.
CrxBuffer CrxBuffers[CRX_BUFFERS] = {{-1, 0, 0, 0, 0, {}}, {-1, 0, 0, 0, 0, {}}, {-1, 0, 0, 0, 0, {}},
                                     {-1, 0, 0, 0, 0, {}}, {-1, 0, 0, 0, 0, {}}, {-1, 0, 0, 0, 0, {}},
                                     {-1, 0, 0, 0, 0, {}}, {-1, 0, 0, 0, 0, {}}};

namespace {

enum Component { kNone, kCount, kLength, kTime, kByte, kWord, kDword };

struct ComponentName {
  const char* text;
  Component component;
};
// Longest first where one name begins another.
constexpr ComponentName kComponents[] = {{".cnt", kCount}, {".len", kLength}, {".tim", kTime},
                                         {".dw", kDword},  {".b", kByte},     {".w", kWord}};

constexpr uint32_t kBit29 = 1u << 29;

// A component name not followed by a letter or digit.
Component ReadComponent() {
  for (const ComponentName& c : kComponents) {
    const size_t n = std::strlen(c.text);
    // The cursor moves only on a full match: ".b[2]" is taken as ".b", ".bus" is not.
    if (std::strncmp(Intp->ScanPtr, c.text, n) == 0 && !Scan_IsAlnum(static_cast<unsigned char>(Intp->ScanPtr[n]))) {
      Intp->ScanPtr += n;
      return c.component;
    }
  }
  return kNone;
}

// Highest index of an indexed component.
int MaxIndex(Component c) { return c == kByte ? 7 : c == kWord ? 3 : c == kDword ? 1 : 0; }

// The index must have passed MaxIndex before; .w[1] takes data[2] and data[3], low byte first.
uint32_t ReadValue(const CrxBuffer& b, Component c, int index) {
  switch (c) {
    case kCount: return b.count;
    case kLength: return b.length;
    case kTime: return b.time;
    case kByte: return b.data[index];
    case kWord: return GetLE16(b.data + 2 * index);
    case kDword: return GetLE32(b.data + 4 * index);
    default: return b.newData;
  }
}

// Values are cut to the component's width, so 300 assigned to .len stores 44.
void StoreValue(CrxBuffer& b, Component c, int index, int32_t value) {
  switch (c) {
    case kCount: b.count = uint32_t(value); break;
    case kLength: b.length = uint8_t(value); break;
    case kTime: b.time = uint32_t(value); break;
    case kByte: b.data[index] = uint8_t(value); break;
    case kWord: PutLE16(b.data + 2 * index, uint16_t(value)); break;
    case kDword: PutLE32(b.data + 4 * index, uint32_t(value)); break;
    default: b.newData = value != 0 ? 1 : 0; break;
  }
}

}  // namespace

void Crx_ClearBuffers() {
  for (CrxBuffer& b : CrxBuffers) {
    b = CrxBuffer{};
    b.identifier = -1;
  }
}

int Crx_FindOrAllocSlot(int32_t identifier) {
  if (identifier == -1) return -1;
  // The whole table is searched before a free buffer is taken, so an identifier does not get two.
  for (int i = 0; i < CRX_BUFFERS; ++i)
    if (CrxBuffers[i].identifier == identifier) return i;
  for (int i = 0; i < CRX_BUFFERS; ++i)
    if (CrxBuffers[i].identifier == -1) {
      CrxBuffers[i] = CrxBuffer{};
      CrxBuffers[i].identifier = identifier;
      return i;
    }
  return -1;
}

// Works from left to right: in crx2(123.x).w[1] the finished identifier word is 0x60000123. With
// EF_COMPONENT_READ the component's value is returned, otherwise the call may store and its result
// is 0.
int32_t CalcCrx(uint8_t flags) {
  // 1. bus digit
  uint32_t bus = 0;
  const char digit = *Intp->ScanPtr;
  if (digit >= '0' && digit <= '4') {
    ++Intp->ScanPtr;
    // Digits 0 and 1 leave the bus bits at 0, just as no digit does.
    bus = digit == '2' ? 1u << 30 : digit == '3' ? 1u << 31 : digit == '4' ? 3u << 30 : 0;
  }
  // 2. "("
  if (!Scan_AcceptOpenParen()) {
    ReportInterpreterError(MSG_LEVEL_WARNING, "Missing left parenthesis after \"crx\".");
    return Interp_IntResult(0);
  }
  // 3. identifier, hexadecimal by default
  const int32_t value = CalcSum(uint8_t((flags & (EF_SYNTAX_ONLY | EF_NO_OUTSIDE_EFFECT)) | EF_HEX));
  if (VT_Code(Intp->SumRes.Type) != VT_INT) {
    ReportInterpreterError(MSG_LEVEL_WARNING, "crx() : missing CAN-ID .");
    Interp_SetError(IE_SYNTAX);
    Intp->ArgRes = {VT_ERROR, 0.0};
    return 0;
  }
  uint32_t identifier = uint32_t(value) | bus;
  if (Scan_AcceptText(".s")) identifier &= ~kBit29;
  else if (Scan_AcceptText(".x")) identifier |= kBit29;
  Scan_AcceptCloseParen();
  // 4. buffer
  const int slot = Crx_FindOrAllocSlot(int32_t(identifier));
  // 5. component and index
  const Component component = ReadComponent();
  int32_t index = 0;
  // Without brackets the index is 0. A negative index is raised to 0; one too large reads 0 and
  // stores nothing.
  if (MaxIndex(component) > 0 && Scan_AcceptChar('[')) {
    index = CalcSum(uint8_t(flags & (EF_SYNTAX_ONLY | EF_NO_OUTSIDE_EFFECT)));
    if (index < 0) index = 0;
    Scan_AcceptChar(']');
  }
  const bool inRange = index <= MaxIndex(component);
  if (flags & EF_COMPONENT_READ) {
    // 6. read
    if (slot < 0 || !inRange) return Interp_IntResult(0);
    return Interp_IntResult(int32_t(ReadValue(CrxBuffers[slot], component, index)));
  }
  // 7. assignment
  if (Scan_AcceptAssign()) {
    // Without an assignment sign PendingInt keeps its earlier value, and the store below uses
    // that.
    Intp->PendingInt = CalcSum(uint8_t(flags & (EF_SYNTAX_ONLY | EF_NO_OUTSIDE_EFFECT)));
    Intp->PendingType = uint8_t(VT_INT);
  }
  if ((flags & EF_ASSIGN) && !(flags & EF_SYNTAX_ONLY) && slot >= 0 && inRange)
    StoreValue(CrxBuffers[slot], component, index, Intp->PendingInt);
  return Interp_IntResult(0);
}

void Crx_StoreFrame(const CanMessage* frame) {
  if (!frame) return;
  for (CrxBuffer& b : CrxBuffers) {
    // The whole word is compared, so the same CAN-ID on another bus or in the other frame format
    // does not match.
    if (b.identifier == -1 || uint32_t(b.identifier) != frame->id) continue;
    b.length = frame->length > 8 ? 8 : frame->length;
    // All eight bytes are copied whatever the length, so none are left over from an earlier frame.
    std::memcpy(b.data, frame->data, sizeof b.data);
    ++b.count;
    b.time = frame->timestamp;
    // Reading does not clear this; assigning 0 to crx(...) without a component does.
    b.newData = 1;
    return;
  }
}
