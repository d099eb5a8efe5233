#include "transfer/xut_prot.h"

#include <cstring>

#include "canopen/cop_slave.h"
#include "display/disp_boxes.h"
#include "devices/key_matrix.h"
#include "model/common_bytes.h"
#include "runtime/display_vars.h"
#include "shell/msg_log.h"

SdoTransferSlot SdoSlots[16];
int32_t SdoTimeoutSinceDisplayUpdate = 0;
int32_t XutProtStubAccept = 1;

int XutProt(int channel, uint16_t index, uint8_t subindex, void (*callback)(int), char tag, int flags, uint8_t dataType) {
  if (channel < 0 || channel > 15 || !XutProtStubAccept) return 0;
  SdoTransferSlot& s = SdoSlots[channel];
  s.tag = tag;
  s.callback = callback;
  s.index = index;
  s.subindex = subindex;
  s.data_type = dataType;
  s.state = 1;
  s.direction = flags & 1;
  return 1;
}

int XUT_Prot_IsSdoBusy(int channel) { return channel >= 0 && channel < 16 && SdoSlots[channel].state == 1; }

int XUT_Prot_PackSdoValue(int32_t value, uint8_t dataType, SdoTransferSlot* slot) {
  int n;
  switch (dataType) {
    case 1: case 2: case 5: n = 1; break;
    case 3: case 6: n = 2; break;
    case 4: case 7: case 8: n = 4; break;
    case 9: slot->data[0] = 0; slot->length = 1; return 1;
    default: return 0;
  }
  PutLEBytes(slot->data, uint32_t(value), n);
  slot->length = n;
  return 1;
}

int XUT_Prot_UnpackSdoValue(const uint8_t* data, uint8_t dataType, int32_t* out) {
  switch (dataType) {
    case 1: case 5: *out = data[0]; return 1;
    case 2: *out = int8_t(data[0]); return 1;
    case 3: *out = GetLEInt16(data); return 1;
    case 6: *out = GetLE16(data); return 1;
    case 4: case 7: case 8: *out = GetLEInt32(data); return 1;
    default: return 0;
  }
}

void XUT_Prot_VarSdoDone(int channel) { APPL_CompleteVarTransfer(channel); }

int XUT_Prot_WritePdoParams() { return 1; }
int XUT_Prot_SaveOd() { return 1; }
void XUT_Prot_ResetCanopen() {}
int32_t XUT_Prot_RestartCanopen() { return 1; }
void XUT_Prot_HandleCanRx(int32_t) {
  static bool running = false;
  if (running) {
    LogPrintf(127, "XUT_Prot_HandleCanRx: Illegal recursive call !");
    return;
  }
  running = true;
  COP_Process();
  running = false;
}
int XUT_Prot_HandleLine(const char* line, int32_t, int32_t, int32_t replySize, char* reply) {
  if (reply && replySize > 0) reply[0] = 0;
  // the one protocol message the terminal shows
  if (line && std::strncmp(line, "!remote_keyboard!", 17) == 0) DISP_MessageBoxPrintf(2, "%s", "Remote Control");
  return 0;
}
void XUT_Prot_ReceiveOnTerminal() {}

void APPL_ReopenCvUdpLink() {}
void APPL_CloseCvUdpLink() {}
int APPL_CvUdpLinkState(int32_t*, int32_t*, uint8_t*, uint16_t*) { return 0; }

namespace {
bool g_vt100Escape = false;
}  // namespace

void XUT_Prot_Vt100ToKey(uint8_t byte) {
  if (g_vt100Escape) {
    g_vt100Escape = false;
    static const struct { uint8_t byte, key; } kAfterEsc[] = {
        {'A', 72}, {'B', 80}, {'C', 77}, {'D', 75}, {'P', 59}, {'Q', 60}, {'R', 61}, {'S', 62}, {29, 27}};
    for (const auto& k : kAfterEsc)
      if (k.byte == byte) KEY_PutKey(k.key);
    return;
  }
  switch (byte) {
    case 27: g_vt100Escape = true; break;
    case 1: KEY_PutKey(59); break;
    case 2: KEY_PutKey(60); break;
    case 3: KEY_PutKey(61); break;
    case 19: KEY_PutKey(73); break;
    default: KEY_PutKey(byte); break;
  }
}
