#include "model/terminal_memory.h"

#include <sys/mman.h>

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

}  // namespace

std::atomic<uint8_t*> g_taArena{nullptr};

uint8_t* TA_MapArena() {
  // Reserved once per process (pages are committed on first touch) and never released, not even by a reset.
  static uint8_t* base = [] {
    void* p = mmap(nullptr, TA_ARENA_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  }();
  g_taArena.store(base, std::memory_order_relaxed);
  return base;
}

TAddr TA_Region(const char* name, uint32_t size) {
  if (!name || !TA_Base()) return 0;
  std::lock_guard<std::mutex> guard(g_lock);
  for (const Region& r : g_regions)
    if (r.name == name) return size <= r.size ? r.addr : 0;
  uint32_t addr = (g_next + 63u) & ~63u;
  if (uint64_t(addr) + size > TA_ARENA_SIZE) return 0;
  // No clearing: the arena is a fresh anonymous mapping and regions only ever
  // grow past g_next, so a new region was never written and reads as zero.
  // Writing it here would commit every page of it, used or not.
  g_next = addr + size;
  g_regions.push_back({name, addr, size});
  return addr;
}

uint32_t TA_BytesReserved() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_next - TA_FIRST_ADDR;
}
