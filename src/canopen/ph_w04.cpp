/*
 * Looks up entries of the own object dictionary for their type and size, and defines the run flag
 * and local arrays that other code uses directly.
 */
#include "canopen/ph_w04.h"

#include "canopen/obd_kest.h"

ObdLocalArrays ObdArrays;
int32_t COP_StubRunning = 0;

int COP_IsRunning() { return COP_StubRunning; }

int COP_GetEntryInfo(uint16_t index, uint8_t subindex, uint8_t* dataType, uint32_t* size) {
  ObdSubindexEntry* sub = nullptr;
  tCopKernel r = ObdGetEntry(index, subindex, nullptr, &sub);
  if (r != 0 || !sub) {
    // The error code takes the place of the type; size stays unwritten.
    if (dataType) *dataType = r;
    return 0;
  }
  if (dataType) *dataType = sub->type;
  if (size) *size = ObdGetObjectSize(sub);
  return 1;
}
