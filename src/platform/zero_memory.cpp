#include "platform/zero_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kMinBlock = 256u << 10;  // below this the look-up costs more than it saves
constexpr uint64_t kPresent = 1ull << 63, kSwapped = 1ull << 62;

// Clears the pages [first, first + count) that are in use; false when the
// kernel's page map could not be read (nothing was cleared then).
bool ZeroUsedPages(uint8_t* first, size_t count, size_t page) {
  const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint64_t entries[512];
  uint8_t* run = nullptr;  // start of the current run of used pages
  size_t done = 0;
  bool ok = true;
  while (done < count) {
    const size_t n = count - done < 512 ? count - done : 512;
    const off_t at = off_t((reinterpret_cast<uintptr_t>(first) / page + done) * sizeof(uint64_t));
    if (pread(fd, entries, n * sizeof(uint64_t), at) != ssize_t(n * sizeof(uint64_t))) {
      ok = false;
      break;
    }
    for (size_t i = 0; i < n; ++i) {
      uint8_t* here = first + (done + i) * page;
      const bool used = entries[i] & (kPresent | kSwapped);
      if (used && !run) run = here;
      if (!used && run) {
        std::memset(run, 0, size_t(here - run));
        run = nullptr;
      }
    }
    done += n;
  }
  close(fd);
  if (!ok) {
    // The pages before the failed read are done; the rest is cleared whole.
    uint8_t* from = run ? run : first + done * page;
    std::memset(from, 0, size_t(first + count * page - from));
    return true;
  }
  if (run) std::memset(run, 0, size_t(first + count * page - run));
  return true;
}

}  // namespace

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
  if (!ZeroUsedPages(first, size_t(last - first) / page, page)) std::memset(first, 0, size_t(last - first));
}
