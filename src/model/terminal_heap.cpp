#include "model/terminal_heap.h"

#include <cstdint>

#include "base/msg_log.h"

namespace {

TAddr g_start = 0;  // head node; 0 when there is no range
TAddr g_end = 0;    // the tail node lies at g_end - 16

constexpr uint32_t kHdr = MEM_HEADER_SIZE;

inline TAddr Tail() { return g_end - kHdr; }
inline MEM_Node* Node(TAddr a) { return TA_Ptr<MEM_Node>(a); }

// A node address inside the current range with room for its header.
bool InRange(TAddr a) { return g_start && a >= g_start && a <= Tail() && (a & 3u) == 0; }

// For log messages: where a terminal address lies in host memory.
void* HostAddr(TAddr a) { return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(TA_Base()) + a); }

// Node address of a block pointer, 0 when the block cannot belong to the range.
TAddr NodeOf(const void* block) {
  TAddr b = TA_FromPtr(block);
  if (!g_start || b < g_start + kHdr) return 0;
  TAddr n = b - kHdr;
  return InRange(n) ? n : 0;
}

// One step down the chain from x: the next node and the gap between it and x.
// Returns 0 at the head's end (*next = 0) and -1 when the chain is broken.
int StepDown(TAddr x, TAddr* next, uint32_t* gap) {
  TAddr l = Node(x)->next;
  *next = l;
  if (l == 0) return 0;
  if (!InRange(l) || l >= x) return -1;
  uint64_t lEnd = uint64_t(l) + Node(l)->size;
  if (lEnd > x) return -1;
  *gap = uint32_t(x - lEnd);
  return 1;
}

void LogBrokenChain() { LogPrintf(MSG_LEVEL_FAILURE, "Error: MEM_Alloc: pointer exceeds legal range."); }

}  // namespace

void MEM_ResetModule() { g_start = g_end = 0; }

int MEM_HasRange() { return g_start != 0; }

void MEM_GetRange(TAddr* low, TAddr* high) {
  if (low) *low = g_start;
  if (high) *high = g_start ? g_end : 0;
}

int MEM_Init(void* start, void* end, int resetFlag) {
  if (!start || !end || static_cast<uint8_t*>(start) >= static_cast<uint8_t*>(end)) {
    MEM_ResetModule();
    return 0;
  }
  TAddr s = TA_FromPtr(start);
  TAddr last = TA_FromPtr(static_cast<uint8_t*>(end) - 1);
  if (!s || !last) {
    LogPrintf(MSG_LEVEL_ERROR, "Error: MEM_Init: range %p..%p lies outside the terminal memory.", start, end);
    MEM_ResetModule();
    return 0;
  }
  s = (s + 3u) & ~3u;
  TAddr e = (last + 1u) & ~3u;
  if (e < s || e - s < 2 * kHdr) {
    LogPrintf(MSG_LEVEL_ERROR, "Error: MEM_Init: range %p..%p is too small.", start, end);
    MEM_ResetModule();
    return 0;
  }
  if (resetFlag) MEM_ResetModule();
  if (s == g_start && e == g_end) return 1;

  // Keep the old allocations when the whole chain of them fits the new range.
  TAddr top = 0, bottom = 0;
  if (g_start) {
    TAddr oldHead = g_start, oldTail = Tail();
    TAddr t = Node(oldTail)->next, b = Node(oldHead)->prev;
    if (t != oldHead && b != oldTail && InRange(t) && InRange(b) && b >= s + kHdr &&
        uint64_t(t) + Node(t)->size <= uint64_t(e) - kHdr) {
      top = t;
      bottom = b;
    }
  }
  TAddr head = s, tail = e - kHdr;
  MEM_Node* T = Node(tail);
  *T = MEM_Node{};
  T->next = top ? top : head;
  MEM_Node* H = Node(head);
  *H = MEM_Node{};
  H->prev = bottom ? bottom : tail;
  H->size = kHdr;
  if (top) {
    Node(top)->prev = tail;
    Node(bottom)->next = head;
  }
  g_start = s;
  g_end = e;
  return 1;
}

void* MEM_Alloc(uint32_t size) {
  if (!g_start) {
    LogPrintf(MSG_LEVEL_ERROR, "Error: MEM_Alloc(%ld): no memory range available.", long(size));
    return nullptr;
  }
  if (size > UINT32_MAX - 3u - kHdr) {
    LogPrintf(MSG_LEVEL_ERROR, "Error: MEM_Alloc(%ld): size exceeds the memory range.", long(size));
    return nullptr;
  }
  uint32_t n = ((size + 3u) & ~3u) + kHdr;
  TAddr x = Tail();
  for (int passed = 0;; ++passed) {
    TAddr l;
    uint32_t gap = 0;
    int step = StepDown(x, &l, &gap);
    if (step == 0) {
      LogPrintf(MSG_LEVEL_ERROR, "Error: MEM_Alloc(%ld): reached last memory node, #%d.", long(n), passed);
      return nullptr;
    }
    if (step < 0) {
      LogBrokenChain();
      return nullptr;
    }
    if (gap >= n) {
      TAddr a = x - n;
      MEM_Node* N = Node(a);
      N->next = l;
      N->prev = x;
      N->size = n;
      N->flag = 0;
      N->reserved[0] = N->reserved[1] = N->reserved[2] = 0;
      Node(x)->next = a;
      Node(l)->prev = a;
      void* block = TA_ToPtr(a + kHdr, n - kHdr ? n - kHdr : 1);
      return MEM_NodeValid(block) ? block : nullptr;
    }
    x = l;
  }
}

int MEM_NodeValid(const void* block) {
  TAddr a = block ? NodeOf(block) : 0;
  if (!a) return 0;
  const MEM_Node* N = Node(a);
  if (!InRange(N->prev)) {
    LogPrintf(MSG_LEVEL_ERROR, "Error: MEM_NodeValid: node(%p) has no PREV node(%p).", HostAddr(a), HostAddr(N->prev));
    return 0;
  }
  if (!InRange(N->next)) {
    LogPrintf(MSG_LEVEL_ERROR, "Error: MEM_NodeValid: node(%p) has no NEXT node(%p).", HostAddr(a), HostAddr(N->next));
    return 0;
  }
  if (Node(N->prev)->next != a) {
    LogPrintf(MSG_LEVEL_ERROR, "Error: MEM_NodeValid: PREV doesnt point back.");
    return 0;
  }
  if (Node(N->next)->prev != a) {
    LogPrintf(MSG_LEVEL_ERROR, "Error: MEM_NodeValid: NEXT doesnt point back.");
    return 0;
  }
  return 1;
}

int MEM_Free(void* block) {
  TAddr a = block ? NodeOf(block) : 0;
  if (!a) return 0;
  if (!MEM_NodeValid(block)) return 0;  // never unlink a node that is not in the chain
  MEM_Node* N = Node(a);
  Node(N->prev)->next = N->next;
  Node(N->next)->prev = N->prev;
  N->next = N->prev = 0;  // a second free is refused at once
  N->size = 0;
  N->flag = 0xFF;
  return 1;
}

uint32_t MEM_Avail() {
  if (!g_start) return 0;
  uint32_t best = 0;
  TAddr x = Tail(), l;
  uint32_t gap = 0;
  while (StepDown(x, &l, &gap) > 0) {
    if (gap > kHdr && gap - kHdr > best) best = gap - kHdr;
    x = l;
  }
  return best;
}
