// The terminal's own objects 0x5000-0x5210: their rows in the manufacturer
// part and the variable table, their callbacks and the update services.
#include "canopen/cop_objects.h"

#include <cstring>

#include "canopen/ccm.h"
#include "model/appl_data.h"
#include "base/common_bytes.h"
#include "base/common_text.h"
#include "model/appl_run_state.h"
#include "model/terminal_leds.h"
#include "canopen/sdo_slots.h"
#include "base/msg_log.h"

// Holds the full page number; g_currPageNr is the one-byte copy that 0x5105.1 exposes.
// COP_StoreCurrentPage sets both, while a read of the object refreshes only the copy.
int32_t COP_CurrentPage = 0;
void (*COP_PageRequestHook)(int page) = nullptr;
void (*COP_StatusReadHook)(char* status, int size) = nullptr;
void (*COP_StatusWrittenHook)(char* status, int size) = nullptr;
// Its result is passed on as the result of the write to 0x5112; with no hook installed the write
// counts as successful.
tCopKernel (*COP_ConsoleWrittenHook)(const uint8_t* bytes, int32_t count) = nullptr;
void (*COP_ConsoleReadHook)(int32_t reads) = nullptr;

namespace {

constexpr int kStatusSize = XUT_LINE_SIZE;  // 3216
constexpr int kDomainSize = 2048;
constexpr int kPrintTextSize = 324;
constexpr uint8_t kVarRW = kObdAccRW | kObdAccPdo | kObdAccVar;
constexpr uint8_t kVarR = kObdAccRead | kObdAccPdo | kObdAccVar;
constexpr uint8_t kConstR = kObdAccRead | kObdAccConst;
constexpr uint8_t kDomainAccess = 0x43;  // r w v
constexpr uint16_t kVarFlags = kObdVarSize | kObdVarData | kObdVarCallback | kObdVarArgument;

// Module state.
uint8_t g_currPageNr = 0;
uint8_t g_inputGroups = 4;      // 0x5000.0
uint8_t g_matrixBytes = 6;      // 0x5001.0
uint8_t g_inputs[4];            // 0x5000.1-.4
uint8_t g_keys[4];              // 0x5001.1-.4, the last reported matrix
uint8_t g_outputs[4];           // 0x5200.1-.4
// Marks the bits of DigitalOutputs that ApplyOutputs replaces; all ones means the whole word.
uint32_t g_outputMask = 0xFFFFFFFFu;
uint8_t g_lamps[4];             // 0x5201.1 is lamp byte 0
// Starts at zero, so no LED is touched until a lamp byte is first written; that write opens the
// mask for its group of eight.
uint32_t g_lampMask = 0;
uint8_t g_backlightOn = 0, g_backlightIntensity = 0;
uint16_t g_backlightTimeoutValue = 0, g_backlightTimer = 0;
uint8_t g_printAttributes = 0;
char g_printText[kPrintTextSize];
char g_status[kStatusSize];

// Console domain.
uint8_t g_rx[kDomainSize];
int32_t g_rxCount = 0;
uint8_t g_out[kDomainSize];
int32_t g_outLength = 0;
int32_t g_readCount = 0;
// Its size has to follow g_outLength, so code that appends, clears or finishes a read updates
// both.
VarEntry g_domain;  // data = output buffer, size = output length

// Subindex tables; the 0x5112 table lives in RAM and is rebuilt at start.
const uint8_t kOne = 1, kFour = 4, kTwo = 2, kZero[4] = {};
const char* const kDomainDefault = "YModem ready.";
const ObdStringDefault kStatusDefault = {kStatusSize, "", nullptr};
const ObdStringDefault kPrintDefault = {kPrintTextSize, "", nullptr};
// Runs parallel to kVarRows: VarOfRow returns the entry at the position of the matching row, so a
// new row there needs a slot here.
VarEntry g_vars[22];
VarEntry g_printVar;
ObdSubindexEntry g_sub5000[5], g_sub5001[5], g_sub5105[2], g_sub5111[1], g_sub5112[1], g_sub5200[5], g_sub5201[2],
    g_sub5202[5], g_sub5210[3];
bool g_built = false;

unsigned long Addr(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }
uint8_t ByteOf(const ObdCbParam* p) { return p->data ? *static_cast<const uint8_t*>(p->data) : 0; }

// Keeps the new bytes and signals each one that changed (byte i: subindex i+1).
void SignalChangedBytes(uint16_t index, uint8_t stored[4], uint32_t value) {
  const uint32_t old = GetLE32(stored);
  // Stored before the signals, so the new bytes are in place when a signal is handled. For
  // example, 0x0101 changing to 0x0201 gives the difference 0x0300, which lies in byte 1, so only
  // subindex 2 is signalled.
  PutLE32(stored, value);
  for (int i = 0; i < 4; ++i) {
    if (((old ^ value) >> (8 * i)) & 0xFFu) {
      CcmEnterCritical();
      CcmSignalObjectChanged(index, uint8_t(i + 1));
      CcmLeaveCritical();
    }
  }
}

void ApplyOutputs() { DigitalOutputs = (DigitalOutputs & ~g_outputMask) | (GetLE32(g_outputs) & g_outputMask); }

// Walks lamps 0 to 15 and skips those outside g_lampMask, so their LEDs keep their state.
// Switching a lamp off clears only led[0]; the other three bytes stay as they were.
void ApplyLamps() {
  const uint32_t lamps = GetLE32(g_lamps);
  for (int n = 0; n < 16; ++n) {
    if (!((g_lampMask >> n) & 1u)) continue;
    uint8_t* led = SIM_LedTable[n];
    if ((lamps >> n) & 1u) {
      led[0] = 255;
      led[1] = led[2] = led[3] = 127;
    } else {
      led[0] = 0;
    }
  }
}

void OutputsChanged(uintptr_t) { ApplyOutputs(); }
void LampsChanged(uintptr_t) {
  // Only lamp byte 0 has a variable row, so an empty mask is opened for lamps 0 to 7.
  if ((g_lampMask & 0xFFu) == 0) g_lampMask |= 0xFFu;
  ApplyLamps();
}
void NothingChanged(uintptr_t) {}

void TraceAccess(const ObdCbParam* p) {
  trace("Accessing 0x%04X.%X, evt=%d, pArg=%08lX\n", p->index, p->subindex, p->event, Addr(p->data));
}

tCopKernel InputsCallback(ObdCbParam*) { return kCopSuccessful; }

tCopKernel KeysCallback(ObdCbParam* p) {
  if (p->event == kObdEvPreRead && p->subindex == 1 && p->data != g_keys)
    trace("Object 0x%04X.%X, evt=PreRead : WRONG ARGUMENT POINTER ! m_pArg=0x%08lX, &KEY_matrix[0]=0x%08lX . \n",
          p->index, p->subindex, Addr(p->data), Addr(g_keys));
  return kCopSuccessful;
}

tCopKernel PageCallback(ObdCbParam* p) {
  switch (p->event) {
    case kObdEvPreRead: {
      // The page shown now is fetched before the read, since g_currPageNr is the object's
      // variable. It is clamped to one byte: -1 reads as 0 and 300 as 255.
      const int page = DISP_GetCurrentPage();
      g_currPageNr = uint8_t(page < 0 ? 0 : page > 255 ? 255 : page);
      if (p->subindex == 1 && p->data != &g_currPageNr)
        trace("Object 0x%04X.%X, evt=PreRead : WRONG ARGUMENT POINTER ! m_pArg=0x%08lX, &aCurrPageNr=0x%08lX . \n",
              p->index, p->subindex, Addr(p->data), Addr(&g_currPageNr));
      break;
    }
    case kObdEvPostRead:
      trace("Object 0x%04X.%X was read, value =%d\n", p->index, p->subindex, int(ByteOf(p)));
      break;
    case kObdEvPreWrite:
      // Refused before the write: with 10 pages the value 9 passes and 10 is rejected, with an
      // abort code set.
      if (p->subindex == 1 && ByteOf(p) >= APPL_GetNrOfPages()) {
        trace("Error accessing 0x%04X.%X : write value %d rejected .\n", p->index, p->subindex, int(ByteOf(p)));
        p->abortCode = kSdoAbortValueTooHigh;
        return kCopObdValueToHigh;
      }
      break;
    case kObdEvPostWrite:
      // The switch itself is left to the hook, which is not called when the requested page is
      // already on display.
      if (p->subindex == 1 && ByteOf(p) != DISP_GetCurrentPage() && COP_PageRequestHook) COP_PageRequestHook(ByteOf(p));
      break;
    default: break;
  }
  return kCopSuccessful;
}

tCopKernel StatusCallback(ObdCbParam* p) {
  TraceAccess(p);
  if (p->event == kObdEvPreRead && p->data) {
    // The hook fills g_status, so it helps only if the read takes its bytes from there; any other
    // target gets the eight bytes of "!error!" with its terminator instead.
    if (p->data != g_status) {
      trace("Error accessing 0x%04X.%X, EvPreRead : m_pArg points to wrong location .\n", p->index, p->subindex);
      StrCopyBounded(static_cast<char*>(p->data), "!error!", 8);
    } else if (COP_StatusReadHook) {
      COP_StatusReadHook(g_status, kStatusSize);
    }
  } else if (p->event == kObdEvPostWrite && COP_StatusWrittenHook) {
    COP_StatusWrittenHook(g_status, kStatusSize);
  }
  return kCopSuccessful;
}

tCopKernel DomainCallback(ObdCbParam* p) {
  TraceAccess(p);
  // d is used only for PreRead, DomainPreRead and DomainPreWrite; in PostWrite data is compared
  // with g_rx as a plain byte pointer.
  auto* d = static_cast<ObdDomainTransfer*>(p->data);
  switch (p->event) {
    case kObdEvPreRead:
      if (!d) break;
      d->data = g_out;
      d->size = d->size2 = uint16_t(g_outLength > 0 ? g_outLength : 0);
      break;
    case kObdEvDomainPreRead:
      if (!d) break;
      d->data = g_out;
      // An empty buffer is offered as a single zero byte here, whereas PreRead above reports size
      // 0.
      if (g_outLength <= 0) {
        g_out[0] = 0;
        d->size = d->size2 = 1;
      } else {
        d->size = d->size2 = uint16_t(g_outLength);
      }
      break;
    case kObdEvPostRead: {
      // A finished read empties the buffer, after which ConsoleDomain_Free reports the full 2048
      // bytes again. The count handed to the hook stops at 255.
      g_outLength = 0;
      g_domain.size = 0;
      if (g_readCount < 255) ++g_readCount;
      if (COP_ConsoleReadHook) COP_ConsoleReadHook(g_readCount);
      break;
    }
    case kObdEvDomainPreWrite:
      if (!d) break;
      // The receive buffer holds 2048 bytes: a longer write is refused, not cut.
      if (d->size > kDomainSize) {
        p->abortCode = kSdoAbortTooLong;
        return kCopObdValueLengthError;
      }
      // Kept for PostWrite, which passes this count to the hook along with g_rx.
      g_rxCount = d->size;
      d->size2 = d->size;
      d->data = g_rx;
      break;
    case kObdEvPostWrite:
      if (p->data == g_rx) return COP_ConsoleWrittenHook ? COP_ConsoleWrittenHook(g_rx, g_rxCount) : kCopSuccessful;
      break;
    case kObdEvDomainEnd:
      // Sets type and access back to the values from BuildDomainEntry, so a change made to the
      // entry during a transfer does not last.
      g_sub5112[0].type = kObdTypDomain;
      g_sub5112[0].access = kDomainAccess;
      break;
    default: break;
  }
  return kCopSuccessful;
}

// The byte is taken over in PreWrite but reaches DigitalOutputs only in PostWrite. Subindex 0 is
// the constant count and is let through; the check also keeps the index into g_outputs within 0 to
// 3.
tCopKernel OutputsCallback(ObdCbParam* p) {
  if (p->subindex < 1 || p->subindex > 4) return kCopSuccessful;
  if (p->event == kObdEvPreRead && p->data) *static_cast<uint8_t*>(p->data) = g_outputs[p->subindex - 1];
  else if (p->event == kObdEvPreWrite) g_outputs[p->subindex - 1] = ByteOf(p);
  else if (p->event == kObdEvPostWrite) ApplyOutputs();
  return kCopSuccessful;
}

tCopKernel LampsCallback(ObdCbParam* p) {
  if (p->subindex < 1 || p->subindex > 4) return kCopSuccessful;
  const int group = p->subindex - 1;
  if (p->event == kObdEvPreRead && p->data) {
    *static_cast<uint8_t*>(p->data) = g_lamps[group];
  } else if (p->event == kObdEvPreWrite) {
    g_lamps[group] = ByteOf(p);
    // The first write to a group opens its eight mask bits: subindex 1 gives 0xFF, subindex 2
    // would give 0xFF00. Without this ApplyLamps would skip the lamps.
    if (((g_lampMask >> (8 * group)) & 0xFFu) == 0) g_lampMask |= 0xFFu << (8 * group);
  } else if (p->event == kObdEvPostWrite) {
    ApplyLamps();
  }
  return kCopSuccessful;
}

void* BacklightValue(uint8_t subindex) {
  switch (subindex) {
    case 1: return &g_backlightOn;
    case 2: return &g_backlightIntensity;
    case 3: return &g_backlightTimeoutValue;
    case 4: return &g_backlightTimer;
    default: return nullptr;
  }
}

tCopKernel BacklightCallback(ObdCbParam* p) {
  void* value = BacklightValue(p->subindex);
  if (!value || !p->data) return kCopSuccessful;
  const size_t size = p->subindex >= 3 ? 2 : 1;
  if (p->event == kObdEvPreRead) std::memcpy(p->data, value, size);
  else if (p->event == kObdEvPreWrite) std::memcpy(value, p->data, size);
  return kCopSuccessful;
}

tCopKernel PrintCallback(ObdCbParam*) { return kCopSuccessful; }

struct VarRow {
  uint16_t index;
  uint8_t subindex;
  uint16_t size;
  void* data;
  tObdVarCallback callback;
  const char* name;
};
const VarRow kVarRows[COP_TERMINAL_VAR_ROWS] = {
    {0x5000, 0, 1, &g_inputGroups, nullptr, "Number of digital input groups"},
    {0x5000, 1, 1, &g_inputs[0], nullptr, "Digital inputs 1..8 (optional)"},
    {0x5000, 2, 1, &g_inputs[1], nullptr, "Digital inputs 9..16 (optional)"},
    {0x5000, 3, 1, &g_inputs[2], nullptr, "Digital inputs 17..24 (optional)"},
    {0x5000, 4, 1, &g_inputs[3], nullptr, "Digital inputs 25..32 (optional)"},
    {0x5001, 0, 1, &g_matrixBytes, nullptr, "Number of matrix bytes"},
    {0x5001, 1, 1, &g_keys[0], nullptr, "Read Key 1 to 8"},
    {0x5001, 2, 1, &g_keys[1], nullptr, "Read Key 9 to 16"},
    {0x5001, 3, 1, &g_keys[2], nullptr, "Read Key 17 to 24"},
    {0x5001, 4, 1, &g_keys[3], nullptr, "Read Key 25 to 32"},
    {0x5105, 1, 1, &g_currPageNr, nullptr, "CurrPageNr"},
    {0x5111, 0, kStatusSize, g_status, nullptr, "XUT_program"},
    {0x5200, 1, 1, &g_outputs[0], OutputsChanged, "Digital outputs 1..8 (optional)"},
    {0x5200, 2, 1, &g_outputs[1], nullptr, "Digital outputs 9..16 (optional)"},
    {0x5200, 3, 1, &g_outputs[2], nullptr, "Digital outputs 17..24 (optional)"},
    {0x5200, 4, 1, &g_outputs[3], nullptr, "Digital outputs 25..32 (optional)"},
    {0x5201, 1, 1, &g_lamps[0], LampsChanged, "Front Panel Lamp 1 to 8"},
    {0x5202, 1, 1, &g_backlightOn, NothingChanged, "Backlight on/off"},
    {0x5202, 2, 1, &g_backlightIntensity, NothingChanged, "Backlight intensity"},
    {0x5202, 3, 2, &g_backlightTimeoutValue, NothingChanged, "Backlight Timeout Value"},
    {0x5202, 4, 2, &g_backlightTimer, NothingChanged, "Backlight Timeout Timer"},
    {0x5210, 1, 1, &g_printAttributes, nullptr, "Printing Attributes"},
};

VarEntry* VarOfRow(uint16_t index, uint8_t subindex) {
  for (int i = 0; i < COP_TERMINAL_VAR_ROWS; ++i)
    if (kVarRows[i].index == index && kVarRows[i].subindex == subindex) return &g_vars[i];
  return nullptr;
}

// The lookup happens only with kObdAccVar set, so constant entries pass index 0. A variable entry
// without a row in kVarRows would end up with a null pointer.
void Sub(ObdSubindexEntry& s, uint8_t subindex, uint8_t type, uint8_t access, const void* def, uint16_t index) {
  s = {subindex, type, access, def, (access & kObdAccVar) ? VarOfRow(index, subindex) : nullptr};
}

// Takes its size from g_outLength, so that has to be set before the call.
void BuildDomainEntry() {
  g_domain = VarEntry{g_out, uint16_t(g_outLength), NothingChanged, reinterpret_cast<uintptr_t>(&g_domain)};
  g_sub5112[0] = {0, kObdTypDomain, kDomainAccess, kDomainDefault, &g_domain};
}

void Build() {
  if (g_built) return;
  g_built = true;
  constexpr uint8_t kCountVar = kObdAccRead | kObdAccVar | kObdAccMark;
  Sub(g_sub5000[0], 0, kObdTypUInt8, kCountVar, &kOne, 0x5000);
  Sub(g_sub5001[0], 0, kObdTypUInt8, kCountVar, &kOne, 0x5001);
  for (uint8_t s = 1; s <= 4; ++s) {
    Sub(g_sub5000[s], s, kObdTypUInt8, kVarR, kZero, 0x5000);
    Sub(g_sub5001[s], s, kObdTypUInt8, kVarR, kZero, 0x5001);
    Sub(g_sub5200[s], s, kObdTypUInt8, kVarRW, kZero, 0x5200);
  }
  Sub(g_sub5105[0], 0, kObdTypUInt8, kConstR, &kOne, 0);
  Sub(g_sub5105[1], 1, kObdTypUInt8, kVarRW, kZero, 0x5105);
  Sub(g_sub5111[0], 0, kObdTypVString, kObdAccRW | kObdAccVar, &kStatusDefault, 0x5111);
  Sub(g_sub5200[0], 0, kObdTypUInt8, kConstR, &kFour, 0);
  Sub(g_sub5201[0], 0, kObdTypUInt8, kConstR, &kOne, 0);
  Sub(g_sub5201[1], 1, kObdTypUInt8, kVarRW, kZero, 0x5201);
  Sub(g_sub5202[0], 0, kObdTypUInt8, kConstR, &kFour, 0);
  Sub(g_sub5202[1], 1, kObdTypUInt8, kVarRW, kZero, 0x5202);
  Sub(g_sub5202[2], 2, kObdTypUInt8, kVarRW, kZero, 0x5202);
  Sub(g_sub5202[3], 3, kObdTypUInt16, kObdAccRW | kObdAccVar, kZero, 0x5202);
  Sub(g_sub5202[4], 4, kObdTypUInt16, kVarRW, kZero, 0x5202);
  Sub(g_sub5210[0], 0, kObdTypUInt8, kConstR, &kTwo, 0);
  Sub(g_sub5210[1], 1, kObdTypUInt8, kVarRW, kZero, 0x5210);
  // The text of 0x5210.2 keeps its own buffer, outside the variable table.
  g_printVar = VarEntry{g_printText, kPrintTextSize, nullptr, 0};
  g_sub5210[2] = {2, kObdTypVString, kVarRW, &kPrintDefault, &g_printVar};
  BuildDomainEntry();
}

}  // namespace

// Copies at most maxRows rows and returns how many, so the caller knows where its end marker goes.
// The rows point to the static subindex tables, so copying them is enough.
int COP_TerminalObjectRows(ObdEntry* rows, int maxRows) {
  Build();
  // The numbers are the lengths of the subindex tables, subindex 0 included, and have to change
  // with them.
  const ObdEntry all[COP_TERMINAL_OBJECTS] = {
      {0x5000, g_sub5000, 5, InputsCallback},  {0x5001, g_sub5001, 5, KeysCallback},
      {0x5105, g_sub5105, 2, PageCallback},    {0x5111, g_sub5111, 1, StatusCallback},
      {0x5112, g_sub5112, 1, DomainCallback},  {0x5200, g_sub5200, 5, OutputsCallback},
      {0x5201, g_sub5201, 2, LampsCallback},   {0x5202, g_sub5202, 5, BacklightCallback},
      {0x5210, g_sub5210, 3, PrintCallback},
  };
  int n = 0;
  for (; n < COP_TERMINAL_OBJECTS && n < maxRows; ++n) rows[n] = all[n];
  return n;
}

int COP_TerminalVarRows(ObdVarParam* rows, int maxRows) {
  int n = 0;
  for (; n < COP_TERMINAL_VAR_ROWS && n < maxRows; ++n) {
    const VarRow& r = kVarRows[n];
    // The row's name travels as the callback argument; the callbacks in this table ignore it.
    rows[n] = ObdVarParam{kVarFlags, r.index, r.subindex, r.size, r.data, r.callback, reinterpret_cast<uintptr_t>(r.name)};
  }
  return n;
}

// Clears the module's own copies without signalling any change; DigitalOutputs and the LED table
// are not written here.
void COP_InitTerminalObjects() {
  Build();
  g_currPageNr = 0;
  COP_CurrentPage = 0;
  std::memset(g_keys, 0, sizeof g_keys);
  g_status[0] = 0;
  std::memset(g_rx, 0, sizeof g_rx);
  g_rxCount = 0;
  static const char kHello[] = "Moppelkotze .";
  // The terminator is copied but not counted: sizeof is 14, so the length is 13. Until this text
  // is read or cleared ConsoleDomain_Free returns 0, although ConsoleDomain_Append still takes up
  // to 2048 - 13 = 2035 bytes.
  std::memcpy(g_out, kHello, sizeof kHello);
  g_outLength = int32_t(sizeof kHello - 1);
  g_readCount = 0;
  BuildDomainEntry();
  std::memset(g_inputs, 0, sizeof g_inputs);
  std::memset(g_outputs, 0, sizeof g_outputs);
  g_outputMask = 0xFFFFFFFFu;
  std::memset(g_lamps, 0, sizeof g_lamps);
  g_lampMask = 0;
  g_backlightOn = g_backlightIntensity = 0;
  g_backlightTimeoutValue = g_backlightTimer = 0;
}

// Clears the inputs without signalling, so the next COP_UpdateDigitalInputs reports every byte
// that is not zero. The keys keep their last matrix.
void COP_TerminalObjectsConnected() {
  g_inputGroups = 4;
  std::memset(g_inputs, 0, sizeof g_inputs);
  std::memset(g_outputs, 0, sizeof g_outputs);
}

void COP_UpdateKeyMatrix(uint32_t matrix) { SignalChangedBytes(0x5001, g_keys, matrix); }

void COP_UpdateDigitalInputs(uint32_t inputs) { SignalChangedBytes(0x5000, g_inputs, inputs); }

void COP_StoreCurrentPage(int page) {
  COP_CurrentPage = page;
  g_currPageNr = uint8_t(page);
}

void COP_SetCurrentPage(int page) {
  const uint8_t before = g_currPageNr;
  COP_StoreCurrentPage(page);
  // The comparison is made on the byte that 0x5105.1 shows, so storing the same page again sends
  // no signal.
  if (g_currPageNr == before) return;
  CcmEnterCritical();
  CcmSignalObjectChanged(0x5105, 1);
  CcmLeaveCritical();
}

void COP_SetTransferStatus(const char* text) { StrCopyBounded(g_status, text ? text : "", kStatusSize); }

void ConsoleDomain_Clear() {
  g_outLength = 0;
  g_domain.size = 0;
}

// All or nothing: a buffer holding even one byte reports 0, not the remaining room.
int32_t ConsoleDomain_Free() { return g_outLength == 0 ? kDomainSize : 0; }

// The result has two meanings: with null bytes it is the free room, otherwise 1 for appended and 0
// for refused.
int ConsoleDomain_Append(const uint8_t* bytes, int32_t length) {
  if (!bytes) return ConsoleDomain_Free();
  // Only a length that cannot be is reset: a full buffer waits for its read.
  if (g_outLength < 0 || g_outLength > kDomainSize) g_outLength = 0;
  // Refuses the whole block instead of cutting it: with 2000 bytes waiting, 48 more fit exactly
  // and 49 are refused.
  if (length <= 0 || g_outLength + length > kDomainSize) return 0;
  std::memcpy(g_out + g_outLength, bytes, size_t(length));
  g_outLength += length;
  g_domain.size = uint16_t(g_outLength);
  return 1;
}

// Goes beyond COP_InitTerminalObjects by also restoring the input group count and clearing the
// print attributes and text.
void COP_ResetTerminalObjects() {
  COP_InitTerminalObjects();
  g_inputGroups = 4;
  g_printAttributes = 0;
  g_printText[0] = 0;
}
