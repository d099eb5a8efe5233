/*
 * Runs SDO transfers on 16 channels, each with one slot for the data buffer, the request and the
 * outcome. For a write, the pack functions fill the slot first; XutProt then hands the request to
 * the stack, and XUT_Prot_SdoCallback later stores length, state and abort code and calls the
 * owner's completion function if there is one. Channel n belongs to client object 0x1280 + n
 * throughout. Code that needs the answer at once stays in WaitSdo, which keeps the stack running
 * meanwhile.
 */
#include "canopen/sdo_slots.h"

#include <cstring>

#include "canopen/ccm.h"
#include "canopen/cop_common.h"
#include "canopen/cop_slave.h"
#include "can/can_timebase.h"
#include "base/common_bytes.h"
#include "base/common_text.h"
#include "base/msg_log.h"
#include "base/tool_state.h"
#include "runtime/interp/interp_state.h"

SdoTransferSlot SdoSlots[16];
int32_t SdoTimeoutFlag = 0;
uint16_t SdoTimeoutCount = 0;
int (*WaitSdo_PassHook)() = nullptr;

namespace {

constexpr uint8_t kVisibleString = 9;
constexpr uint8_t kDomain = 15;

bool ValidChannel(int channel) { return channel >= 0 && channel < 16; }

}  // namespace

int XutProt(int channel, uint16_t index, uint8_t subindex, void (*onComplete)(int), char requester, int flags,
            uint8_t dataType) {
  if (!COP_IsRunning() || !ValidChannel(channel)) return 0;
  SdoTransferSlot& s = SdoSlots[channel];
  s.requester = uint8_t(requester);
  s.onComplete = onComplete;
  s.request = SdocTransferParam{};
  s.request.clientIndex = uint16_t(0x1280 + channel);
  s.request.objIndex = index;
  s.request.objSubindex = subindex;
  s.request.data = s.data;
  s.dataType = dataType;
  if (flags & 1) {
    s.download = 1;
    // SdocInitTransfer refuses a size of 0, so an empty string goes out as one zero byte.
    if (s.length == 0 && dataType == kVisibleString) {
      s.data[0] = 0;
      s.request.size = 1;
    } else {
      s.request.size = s.length;
    }
  } else {
    s.download = 0;
    s.length = 2048;
    s.request.size = 2048;
  }
  s.request.timeout = COP_SdoClients[channel].timeout;
  s.request.callback = XUT_Prot_SdoCallback;
  // The stack counts the other way round from the slot: direction 0 is a download, 1 an upload.
  s.request.direction = (flags & 1) ? 0 : 1;
  s.abortCode = 0;
  s.state = 1;
  tCopKernel r = CcmSdocStartTransfer(&s.request);
  if (r != kCopSuccessful) {
    // The slot is free again, so that its owner can try later.
    s.state = 0;
    s.requester = 0;
    if (!Interp_IsSilent())
      LogPrintf(MSG_LEVEL_WARNING, "XutProt: CcmSdocStartTransfer failed, code=%d=\"%s\" .", int(r), CcmCopErrorToString(r));
    return 0;
  }
  return 1;
}

void XUT_Prot_SdoCallback(const SdocResult* result) {
  if (!result) return;
  // The low byte holds the channel: client 0x1283 gives 0x83 - 0x80 = 3.
  const int channel = int(result->clientIndex & 0xFF) - 0x80;
  if (!ValidChannel(channel)) return;
  SdoTransferSlot& s = SdoSlots[channel];
  s.abortCode = result->abortCode;
  uint16_t size = 0;
  // The byte count must be fetched here, inside the callback, because Finish clears it as soon as
  // the callback returns.
  if (SdocGetTransferSize(result->clientIndex, &size) == kCopSuccessful && result->abortCode == 0) {
    s.length = size;
    s.state = 4;
  } else {
    s.length = 0;
    s.state = 5;
    if (result->abortCode == kSdoAbortTimeout) {
      SdoTimeoutFlag = 1;
      if (SdoTimeoutCount < 0xFFFF) ++SdoTimeoutCount;
    }
  }
  if (s.onComplete) s.onComplete(channel);
}

// The COB-IDs follow from the server's node: node 5 answers on 0x585 and listens on 0x605. A
// time-out of 0 becomes 5000.
int XUT_Prot_DefineSdoClient(int channel, uint8_t serverNodeId, uint32_t timeout) {
  if (!ValidChannel(channel)) return 0;
  SdoClientParam& p = COP_SdoClients[channel];
  p = SdoClientParam{};
  p.flags = 0x0F;
  p.timeout = timeout ? timeout : 5000;
  p.clientIndex = uint16_t(0x1280 + channel);
  p.cobIdRx = 0x580u + serverNodeId;
  p.cobIdTx = 0x600u + serverNodeId;
  p.serverNodeId = serverNodeId;
  tCopKernel r = CcmDefineSdoClients(&p, 1);
  if (r != kCopSuccessful) {
    trace("XUT_PROT: Error defining SDO client: Ret = 0x%X \n", unsigned(r));
    SdoSlots[channel].state = 5;
    return 0;
  }
  SdoSlots[channel].state = 0;
  return 1;
}

int XUT_Prot_GetSdoState(int channel) {
  if (!ValidChannel(channel)) return 0;
  SdoTransferSlot& s = SdoSlots[channel];
  uint8_t state = 0;
  uint32_t abort = 0;
  if (CcmSdocGetState(uint16_t(0x1280 + channel), &state, &abort) != kCopSuccessful) return 0;
  s.stackState = state;
  // SdocGetState clears an abort code once it is read, so the slot keeps the first non-zero one,
  // including one stored by the callback.
  if (s.abortCode == 0) s.abortCode = abort;
  return state;
}

int XUT_Prot_IsSdoBusy(int channel) { return XUT_Prot_GetSdoState(channel) == kSdocTransferRunning ? 1 : 0; }

int XUT_Prot_SdoClientUsable(int channel) {
  return COP_NmtStateMirror != 0 && SdocIsClientDefined(channel) ? 1 : 0;
}

// Each pass does its work before the end is tested, so at least one pass runs. The status text is
// saved and put back, since a pass may overwrite it.
int WaitSdo(int channel) {
  char saved[sizeof SYS_StatusText];
  StrCopyBounded(saved, SYS_StatusText, sizeof saved);
  SYS_YieldToGui("WaitSdo");
  const uint16_t start = TIM_Ticks16.load();
  int result = 0;
  for (;;) {
    if (WaitSdo_PassHook) {
      if (!WaitSdo_PassHook()) break;
    } else {
      COP_Process();
    }
    if (BreakRequest) break;
    // Both must have ended: the client in the stack, and the slot, whose state stays 1 until the
    // callback has stored the result.
    if (!XUT_Prot_IsSdoBusy(channel) && SdoSlots[ValidChannel(channel) ? channel : 0].state != 1) {
      result = 1;
      break;
    }
    // The 16-bit cast keeps the difference right across a counter wrap: start 65500 and now 100
    // give 136 ticks.
    if (uint16_t(TIM_Ticks16.load() - start) > 500) {
      if (ValidChannel(channel) && SdoSlots[channel].abortCode == 0) SdoSlots[channel].abortCode = kSdoAbortTimeout;
      break;
    }
  }
  StrCopyBounded(SYS_StatusText, saved, sizeof SYS_StatusText);
  return result;
}

// Numbers are cut to the width of their type, low byte first: -2 as type 3 becomes FE FF with
// length 2. A string comes from the interpreter's StringBuf instead of value, at most 127
// characters.
int XUT_Prot_PackSdoValue(int32_t value, uint8_t dataType, SdoTransferSlot* slot) {
  if (!slot) return 0;
  slot->dataType = dataType;
  std::memset(slot->data, 0, 4);
  int n;
  switch (dataType) {
    case 1:
    case 2:
    case 5: n = 1; break;
    case 3:
    case 6: n = 2; break;
    case 4:
    case 7:
    case 8: n = 4; break;
    case kVisibleString: {
      const int len = StrLenBounded(Intp->StringBuf, 127);
      std::memcpy(slot->data, Intp->StringBuf, size_t(len));
      slot->data[len] = 0;
      slot->length = uint16_t(len);
      return 1;
    }
    case 0: slot->length = 4; return 0;
    default: return 0;
  }
  PutLEBytes(slot->data, uint32_t(value), n);
  slot->length = uint16_t(n);
  return 1;
}

int XUT_Prot_SetSdoData(const uint8_t* bytes, int32_t length, uint8_t dataType, SdoTransferSlot* slot) {
  if (!slot || (dataType != kVisibleString && dataType != 10 && dataType != kDomain)) return 0;
  // Clipping to 2047 leaves room for the closing zero within 2048 bytes; the zero is not counted
  // in length.
  int32_t n = length < 0 ? 0 : length > 2047 ? 2047 : length;
  if (n && bytes) std::memcpy(slot->data, bytes, size_t(n));
  slot->data[n] = 0;
  slot->length = uint16_t(n);
  slot->dataType = dataType;
  return 1;
}

// Types 2 and 3 keep their sign: byte FF gives -1 as type 2 but 255 as type 5. Type 8 returns its
// four bytes as a raw bit pattern.
int XUT_Prot_UnpackSdoValue(const uint8_t* data, uint8_t dataType, int32_t* out) {
  if (!out) return 0;
  *out = 0;
  if (!data) return 0;
  switch (dataType) {
    case 0:
    case 4:
    case 7:
    case 8: *out = GetLEInt32(data); return 1;
    case 1:
    case 5: *out = data[0]; return 1;
    case 2: *out = int8_t(data[0]); return 1;
    case 3: *out = GetLEInt16(data); return 1;
    case 6: *out = GetLE16(data); return 1;
    default: return 0;
  }
}

void SdoSlots_ResetModule() {
  for (SdoTransferSlot& s : SdoSlots) std::memset(static_cast<void*>(&s), 0, sizeof s);
  SdoTimeoutFlag = 0;
  SdoTimeoutCount = 0;
}
