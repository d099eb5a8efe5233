// Emergency producer and the pre-defined error field (0x1003).
#include <cstring>

#include "canopen/nmt.h"
#include "base/common_bytes.h"
#include "base/msg_log.h"

namespace {
// The emergency message. Its handle and data serve EmcpSendEmergency once EmcpDefineCob has
// succeeded.
CobParam g_emcyCob{};
uint32_t* g_cobId = nullptr;         // 0x1014
uint8_t* g_errorRegister = nullptr;  // 0x1001
uint8_t* g_errorCount = nullptr;     // 0x1003.0
// The caller's array of pointers is kept, not copied, so it must live as long as this module uses
// it.
uint32_t** g_field = nullptr;        // 0x1003.1..n
uint8_t g_fieldCount = 0;
}  // namespace

// Binds the module to the dictionary and must come before an emergency is sent. A missing 0x1014,
// 0x1001 or 0x1003.0 is an error; a null errorField is accepted and merely leaves the history off.
tCopKernel EmcpAddInstance(uint32_t** errorField, uint8_t count) {
  CobInitParam(&g_emcyCob);
  g_cobId = static_cast<uint32_t*>(ObdFindObjectData(0x1014, 0));
  if (!g_cobId) return kCopObdIndexNotExist;
  ObdSubindexEntry* s = nullptr;
  tCopKernel r = ObdGetEntry(0x1001, 0, nullptr, &s);
  if (r) return r;
  g_errorRegister = static_cast<uint8_t*>(ObdGetObjectDataPtr(s));
  r = ObdGetEntry(0x1003, 0, nullptr, &s);
  if (r) return r;
  g_errorCount = static_cast<uint8_t*>(ObdGetObjectDataPtr(s));
  g_field = errorField;
  g_fieldCount = 0;
  if (!errorField) {
    Cop_SoftCheck("EmcpAddInstance(): invalid address to PreDefinedErrorField!\n");
    return kCopSuccessful;
  }
  for (uint8_t i = 0; i < count; ++i) {
    // Stops at the first missing sub-index: a count of 8 with just 0x1003.1 to 4 present leaves
    // g_fieldCount at 4.
    if (ObdGetEntry(0x1003, uint8_t(i + 1), nullptr, &s) != kCopSuccessful) break;
    errorField[i] = static_cast<uint32_t*>(ObdGetObjectDataPtr(s));
    g_fieldCount = uint8_t(i + 1);
  }
  return kCopSuccessful;
}

tCopKernel EmcpDefineCob() {
  // Without 0x1014 the predefined identifier applies, 0x85 for node 5.
  uint32_t value = g_cobId ? *g_cobId : 0x80u + ObdGetNodeId();
  // Bit 31 marks the identifier as not valid, so having no message is the wanted outcome and
  // counts as success.
  if (value & 0x80000000u) return kCopSuccessful;
  tCopKernel r = CobDefineAs(&g_emcyCob, uint16_t(value & 0x7FF), kCobTypeSend, 8, nullptr, nullptr);
  if (r) trace("Error in EmcpDefineCob");
  return r;
}

// Release and definition are two steps of the reset sequence, so an identifier changed in between
// is picked up.
tCopKernel EmcpNmtEvent(uint8_t event) {
  if (event == kNmtEvResetCommBegin) CobRelease(&g_emcyCob);
  if (event == kNmtEvResetCommunication) return EmcpDefineCob();
  return kCopSuccessful;
}

// Sending and recording are separate: the history is updated even when the node is stopped or
// CobSend fails, and the send result is returned afterwards.
tCopKernel EmcpSendEmergency(const EmcyRecord* record) {
  if (!g_errorRegister) {
    Cop_SoftCheck("EmcpSendEmergency(): invalid address to error register (0x1001/0)!\n");
    return kCopSuccessful;
  }
  if (!g_errorCount) {
    Cop_SoftCheck("EmcpSendEmergency(): invalid address to error count (0x1003/0)!\n");
    return kCopSuccessful;
  }
  tCopKernel r = kCopSuccessful;
  if (ObdGetNmtState() != kNmtStateStopped && g_emcyCob.handle != kCobNoHandle && g_emcyCob.data) {
    // The frame holds the error code in bytes 0 and 1, low byte first, the register in byte 2 and
    // manufacturer data in bytes 3 to 7.
    PutLE16(g_emcyCob.data, record->errorCode);
    g_emcyCob.data[2] = record->errorRegister;
    std::memcpy(g_emcyCob.data + 3, record->manufacturer, 5);
    *g_errorRegister = record->errorRegister;
    r = CobSend(g_emcyCob.handle, 1);
  }
  if (g_field && g_fieldCount > 0) {
    // The count stops at the number of slots, while the shift below drops the oldest error.
    if (*g_errorCount < g_fieldCount) ++*g_errorCount;
    // Runs from the oldest slot down so that no value is overwritten before it has moved; slot 0
    // becomes free for the newest.
    for (int i = g_fieldCount - 1; i > 0; --i)
      if (g_field[i] && g_field[i - 1]) *g_field[i] = *g_field[i - 1];
    // Additional 0x0012 with code 0x8130 is stored as 0x00128130.
    if (g_field[0]) *g_field[0] = uint32_t(record->additional) << 16 | record->errorCode;
  }
  return r;
}

tCopKernel EmcpCbConfigEmergencyId(ObdCbParam* p) {
  if (p->index != 0x1014) {
    Cop_SoftCheck("EmcpCbConfigEmergencyId(): was called with wrong Index!\n");
    return kCopSuccessful;
  }
  if (p->event == kObdEvPreWrite) {
    if (!p->data) {
      Cop_SoftCheck("EmcpCbConfigEmergencyId(): Pointer to data is set to zero!\n");
      return kCopSuccessful;
    }
    uint32_t value = *static_cast<const uint32_t*>(p->data);
    // An identifier being switched off needs no check.
    if (!(value & 0x80000000u)) {
      tCopKernel r = CobCheck(value, &g_emcyCob);
      if (r) {
        p->abortCode = kSdoAbortParameter;
        return r;
      }
    }
    // Released after the check has passed, so a refused write leaves the present message working.
    CobRelease(&g_emcyCob);
    return kCopSuccessful;
  }
  // Runs after the write because EmcpDefineCob reads the new identifier from the dictionary.
  if (p->event == kObdEvPostWrite) return EmcpDefineCob();
  return kCopSuccessful;
}

// The one write let through is 0 to sub-index 0, which erases the history. The count is not
// touched here, as it is the very value being written.
tCopKernel EmcpCbPreDefinedErrorField(ObdCbParam* p) {
  if (p->index != 0x1003) {
    Cop_SoftCheck("EmcpCbPreDefinedErrorField(): was called with wrong Index!\n");
    return kCopSuccessful;
  }
  if (p->event != kObdEvPreWrite) return kCopSuccessful;
  if (!p->data) {
    Cop_SoftCheck("EmcpCbPreDefinedErrorField(): Pointer to data is set to zero!\n");
    return kCopSuccessful;
  }
  if (p->subindex != 0) {
    p->abortCode = kSdoAbortReadOnly;
    return kCopObdWriteViolation;
  }
  if (*static_cast<const uint8_t*>(p->data) != 0) {
    p->abortCode = kSdoAbortValueRange;
    return kCopObdAccessViolation;
  }
  for (uint8_t i = 0; g_field && i < g_fieldCount; ++i)
    if (g_field[i]) *g_field[i] = 0;
  return kCopSuccessful;
}

void EmcpShutDown() { CobRelease(&g_emcyCob); }

void EmcpResetModule() {
  CobInitParam(&g_emcyCob);
  g_cobId = nullptr;
  g_errorRegister = g_errorCount = nullptr;
  g_field = nullptr;
  g_fieldCount = 0;
}
