// Lists the objects of the simulated terminal's dictionary that can be mapped
// into a PDO (mode 1 or 2) or connected to a display variable (mode 4).
#pragma once
#include <cstdint>

struct PdoMapObjectInfo {
  uint16_t index;
  uint8_t subindex;
  uint8_t lengthBits;
  char name[41];
};

enum : int32_t { PDOMAP_MAPPABLE = 3, PDOMAP_CONNECTABLE = 4 };

using PdoMapCallback = void (*)(const PdoMapObjectInfo* info, void* context);
// Walks the generic, manufacturer and device parts; returns the number of
// objects reported to the callback.
int32_t PdoMapEnumerator_Enumerate(int32_t mode, PdoMapCallback callback, void* context = nullptr);
// The name of (index, subindex) in the variable table: the first row whose name
// begins with 'A'..'z', "NoName" for a row without name, "" without a row.
void PdoMapEnumerator_Name(uint16_t index, uint8_t subindex, char* out, int size);
