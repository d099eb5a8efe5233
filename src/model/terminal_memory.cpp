#include "model/terminal_memory.h"

#include <sys/mman.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {
struct Region {
  std::string name;
  TAddr addr;
  uint32_t size;
};

std::mutex g_lock;
std::vector<Region> g_regions;
uint32_t g_next = TA_FIRST_ADDR;

uint8_t* Arena() {
  // Reserved once; pages are committed by the kernel on first touch.
  static uint8_t* base = [] {
    void* p = mmap(nullptr, TA_ARENA_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  }();
  return base;
}
}  // namespace

uint8_t* TA_Base() { return Arena(); }

bool TA_IsValid(TAddr addr, uint32_t len) {
  return addr != 0 && addr >= TA_FIRST_ADDR && uint64_t(addr) + len <= TA_ARENA_SIZE;
}

void* TA_ToPtr(TAddr addr, uint32_t len) {
  if (!TA_IsValid(addr, len) || !Arena()) return nullptr;
  return Arena() + addr;
}

TAddr TA_FromPtr(const void* p) {
  const uint8_t* b = Arena();
  const uint8_t* q = static_cast<const uint8_t*>(p);
  if (!p || !b || q < b + TA_FIRST_ADDR || q >= b + TA_ARENA_SIZE) return 0;
  return TAddr(q - b);
}

TAddr TA_Region(const char* name, uint32_t size) {
  if (!name || !Arena()) return 0;
  std::lock_guard<std::mutex> guard(g_lock);
  for (const Region& r : g_regions)
    if (r.name == name) return size <= r.size ? r.addr : 0;
  uint32_t addr = (g_next + 63u) & ~63u;
  if (uint64_t(addr) + size > TA_ARENA_SIZE) return 0;
  std::memset(Arena() + addr, 0, size);
  g_next = addr + size;
  g_regions.push_back({name, addr, size});
  return addr;
}

uint32_t TA_BytesReserved() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_next - TA_FIRST_ADDR;
}
