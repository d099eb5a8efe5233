// The simulated terminal's 32-bit address space.
//
// The terminal was a 32-bit machine: script value words, string and array
// headers, heap links, interpreter references and records that scripts see hold
// 32-bit addresses. Here every table such an address can point at lives in one
// arena ("RAM") allocated once; a TAddr is an offset into it. Address 0 is null.
#pragma once
#include <cstddef>
#include <cstdint>

using TAddr = uint32_t;

constexpr uint32_t TA_ARENA_SIZE = 96u << 20;   // whole terminal RAM
constexpr uint32_t TA_FIRST_ADDR = 0x1000;       // nothing lives below: catches null+offset

// Host pointer of [addr, addr+len) or nullptr when addr is 0 or the range leaves the arena.
void* TA_ToPtr(TAddr addr, uint32_t len = 1);
template <typename T>
inline T* TA_Ptr(TAddr addr) { return static_cast<T*>(TA_ToPtr(addr, sizeof(T))); }

// Terminal address of a host pointer inside the arena, 0 for nullptr or outside.
TAddr TA_FromPtr(const void* p);

// True when [addr, addr+len) lies inside the arena and addr is not 0.
bool TA_IsValid(TAddr addr, uint32_t len = 1);

// A fixed region of the arena for one module's tables, found by name: the first
// call reserves it (zeroed, 64-byte aligned), later calls with the same name
// return the same address. Returns 0 when the arena is full or the name was
// reserved with a smaller size. Regions live for the whole process.
TAddr TA_Region(const char* name, uint32_t size);
template <typename T>
inline T* TA_RegionPtr(const char* name, uint32_t count = 1) {
  return static_cast<T*>(TA_ToPtr(TA_Region(name, uint32_t(sizeof(T) * count)), uint32_t(sizeof(T) * count)));
}

// Host base of the arena (for bulk operations such as a frame-buffer copy).
uint8_t* TA_Base();
uint32_t TA_BytesReserved();
