#include "platform/zero_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kMinBlock = 256u << 10;  // below this the look-up costs more than it saves
constexpr size_t kChunk = 4096;           // pages looked up at a time
constexpr uint64_t kPresent = 1ull << 63, kSwapped = 1ull << 62;

std::atomic<bool> g_assumeSwap{false};

bool SwapConfigured() {
  if (g_assumeSwap) return true;
  struct sysinfo info {};
  return sysinfo(&info) != 0 || info.totalswap != 0;  // unknown counts as configured
}

// Marks in used[] the pages of [first, first + count) that are in memory or
// swapped out, from the kernel's page map; false when it could not be read.
bool ReadPageMap(const uint8_t* first, size_t count, size_t page, unsigned char* used) {
  const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint64_t entries[512];
  size_t done = 0;
  while (done < count) {
    const size_t n = count - done < 512 ? count - done : 512;
    const off_t at = off_t((reinterpret_cast<uintptr_t>(first) / page + done) * sizeof(uint64_t));
    if (pread(fd, entries, n * sizeof(uint64_t), at) != ssize_t(n * sizeof(uint64_t))) break;
    for (size_t i = 0; i < n; ++i) used[done + i] = (entries[i] & (kPresent | kSwapped)) ? 1 : 0;
    done += n;
  }
  close(fd);
  return done == count;
}

// Which pages of one chunk are in use: resident ones by mincore (cheap); a
// page that is not resident was never touched unless it is swapped out, which
// only the page map tells. False when neither could be asked.
bool UsedPages(uint8_t* first, size_t count, size_t page, unsigned char* used) {
  if (mincore(first, count * page, used) != 0) return ReadPageMap(first, count, page, used);
  bool anyAbsent = false;
  for (size_t i = 0; i < count; ++i) {
    used[i] &= 1;
    anyAbsent |= !used[i];
  }
  if (!anyAbsent || !SwapConfigured()) return true;
  unsigned char mapped[kChunk];
  if (!ReadPageMap(first, count, page, mapped)) return false;
  for (size_t i = 0; i < count; ++i) used[i] |= mapped[i];
  return true;
}

}  // namespace

void Mem_AssumeSwapForTests(bool on) { g_assumeSwap = on; }

void Mem_ZeroBlock(void* p, size_t n) {
  if (!p || n == 0) return;
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (n < kMinBlock || pageSize <= 0) {
    std::memset(p, 0, n);
    return;
  }
  const size_t page = size_t(pageSize);
  uint8_t* begin = static_cast<uint8_t*>(p);
  uint8_t* end = begin + n;
  uint8_t* first = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(begin) + page - 1) & ~uintptr_t(page - 1));
  uint8_t* last = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(end) & ~uintptr_t(page - 1));
  if (last <= first) {
    std::memset(p, 0, n);
    return;
  }
  std::memset(begin, 0, size_t(first - begin));
  std::memset(last, 0, size_t(end - last));
  unsigned char used[kChunk];
  for (uint8_t* chunk = first; chunk < last; chunk += kChunk * page) {
    const size_t count = size_t(last - chunk) / page < kChunk ? size_t(last - chunk) / page : kChunk;
    if (!UsedPages(chunk, count, page, used)) {
      std::memset(chunk, 0, count * page);
      continue;
    }
    // Clear the runs of used pages.
    for (size_t i = 0; i < count;) {
      if (!used[i]) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < count && used[j]) ++j;
      std::memset(chunk + i * page, 0, (j - i) * page);
      i = j;
    }
  }
}
