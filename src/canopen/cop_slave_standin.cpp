#include "canopen/cop_slave.h"

#include "canopen/obd_kest.h"

ObdLocalArrays ObdArrays;
CanopenPhState CanopenPh;
int32_t COP_StubRunning = 0;

namespace {
int32_t g_ownNmtState = 0;
}  // namespace

int COP_IsRunning() { return COP_StubRunning; }
void COP_Start() { COP_StubRunning = 1; }
int32_t COP_GetBitRate() { return 125; }

int32_t COP_GetOwnNmtState() { return 0; }
int32_t COP_GetNmtTime() { return 0; }
int32_t COP_SetOwnNmtState(int32_t state) {
  int32_t old = g_ownNmtState;
  g_ownNmtState = state;
  return old;
}

int32_t COP_PdoErrorCount() { return 0; }
uint32_t COP_FirstPdoErrorId() { return 0; }

int COP_GetEntryInfo(uint16_t index, uint8_t subindex, uint8_t* dataType, uint32_t* size) {
  ObdSubindexEntry* sub = nullptr;
  tCopKernel r = ObdGetEntry(index, subindex, nullptr, &sub);
  if (r != 0 || !sub) {
    if (dataType) *dataType = r;
    return 0;
  }
  if (dataType) *dataType = sub->type;
  if (size) *size = ObdGetObjectSize(sub);
  return 1;
}
