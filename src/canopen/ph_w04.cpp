#include "canopen/ph_w04.h"

#include <cstring>

ObdLocalArrays ObdArrays;
ObdStubEntry ObdStubEntries[8];
int32_t COP_StubRunning = 0;

int COP_IsRunning() { return COP_StubRunning; }

namespace {
ObdStubEntry* Find(uint16_t index, uint8_t subindex) {
  for (auto& e : ObdStubEntries)
    if (e.index == index && e.subindex == subindex && e.size > 0) return &e;
  return nullptr;
}
}  // namespace

int COP_GetEntryInfo(uint16_t index, uint8_t subindex, uint8_t* dataType, uint32_t* size) {
  ObdStubEntry* e = Find(index, subindex);
  if (!e) {
    if (dataType) *dataType = 0;
    return 0;
  }
  if (dataType) *dataType = e->data_type;
  if (size) *size = e->size;
  return 1;
}

uint8_t CcmReadObjectValue(uint16_t index, uint8_t subindex, void* data, uint32_t* sizeInOut) {
  ObdStubEntry* e = Find(index, subindex);
  if (!e || *sizeInOut < e->size) return 1;
  std::memcpy(data, e->value, e->size);
  *sizeInOut = e->size;
  return 0;
}

uint8_t CcmWriteObjectValue(uint16_t index, uint8_t subindex, const void* data, uint32_t size) {
  ObdStubEntry* e = Find(index, subindex);
  if (!e || size != e->size) return 1;
  std::memcpy(e->value, data, size);
  return 0;
}
