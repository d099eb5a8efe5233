// The simulated terminal's 32-bit address space.
//
// The terminal was a 32-bit machine: script value words, string and array
// headers, heap links, interpreter references and records that scripts see hold
// 32-bit addresses. Here every table such an address can point at lives in one
// arena ("RAM") allocated once; a TAddr is an offset into it. Address 0 is null.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

using TAddr = uint32_t;

constexpr uint32_t TA_ARENA_SIZE = 96u << 20;   // whole terminal RAM
constexpr uint32_t TA_FIRST_ADDR = 0x1000;       // nothing lives below: catches null+offset

// Host base of the arena, set by its first use. The conversions below are
// inline: the script VM converts on nearly every instruction.
extern std::atomic<uint8_t*> g_taArena;
uint8_t* TA_MapArena();
inline uint8_t* TA_Base() {
  uint8_t* b = g_taArena.load(std::memory_order_relaxed);
  return b ? b : TA_MapArena();
}

// True when [addr, addr+len) lies inside the arena and addr is not 0.
inline bool TA_IsValid(TAddr addr, uint32_t len = 1) {
  return addr >= TA_FIRST_ADDR && uint64_t(addr) + len <= TA_ARENA_SIZE;
}

// Host pointer of [addr, addr+len) or nullptr when addr is 0 or the range leaves the arena.
inline void* TA_ToPtr(TAddr addr, uint32_t len = 1) {
  if (!TA_IsValid(addr, len)) return nullptr;
  uint8_t* b = TA_Base();
  return b ? b + addr : nullptr;
}
template <typename T>
inline T* TA_Ptr(TAddr addr) { return static_cast<T*>(TA_ToPtr(addr, sizeof(T))); }

// Terminal address of a host pointer inside the arena, 0 for nullptr or outside.
inline TAddr TA_FromPtr(const void* p) {
  const uint8_t* b = TA_Base();
  const uint8_t* q = static_cast<const uint8_t*>(p);
  if (!p || !b || q < b + TA_FIRST_ADDR || q >= b + TA_ARENA_SIZE) return 0;
  return TAddr(q - b);
}

// A fixed region of the arena for one module's tables, found by name: the first
// call reserves it (zeroed, 64-byte aligned), later calls with the same name
// return the same address. Returns 0 when the arena is full or the name was
// reserved with a smaller size. Regions live for the whole process.
TAddr TA_Region(const char* name, uint32_t size);
template <typename T>
inline T* TA_RegionPtr(const char* name, uint32_t count = 1) {
  return static_cast<T*>(TA_ToPtr(TA_Region(name, uint32_t(sizeof(T) * count)), uint32_t(sizeof(T) * count)));
}

uint32_t TA_BytesReserved();
