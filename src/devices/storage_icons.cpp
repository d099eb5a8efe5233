/*
 * Keeps the icons as a doubly linked list of blocks on the icon heap, each with a header followed
 * by its pixel rows. ICON_ResetMemory sets the heap's range, AllocateIcon appends to the list, the
 * select calls walk it from the head, and RemoveIcon unlinks and frees. Links are terminal
 * addresses with 0 as the end, which Record turns into PC pointers. The length is held apart in
 * general_settings.icon_count and has to change together with the links.
 */
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "devices/storage.h"
#include "model/terminal_heap.h"
#include "devices/text_menu.h"
#include "base/msg_log.h"

IconHeader CurrentIcon;
IconHeader* CurrentIconPtr = nullptr;

namespace {
constexpr int kMaxSide = 1024;
TAddr g_head = 0;
bool g_started = false;

IconHeader* Record(TAddr a) { return TA_Ptr<IconHeader>(a); }

void LogBadIcon(const IconHeader* icon) {
  LogPrintf(MSG_LEVEL_ERROR, "Error: Bad icon (%d * %d p.) !", int(icon->width), int(icon->height));
}

// Puts a text into the pending error text and flushes it; 0 for the caller.
int PendingError(const char* format, ...) __attribute__((format(printf, 1, 2)));
int PendingError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(APPL_PendingErrorText, sizeof APPL_PendingErrorText, format, args);
  va_end(args);
  APPL_FlushPendingMessage();
  return 0;
}

// The copy in CurrentIcon is a snapshot: later changes to the record show only through
// CurrentIconPtr.
int Select(IconHeader* r) {
  CurrentIconPtr = r;
  CurrentIcon = *r;
  return 1;
}
}  // namespace

// Rows are rounded up to whole bytes. A width of 17 takes 3 bytes at type 0, 9 at type 1, 17 at
// types 2 and 3, and 34 at type 4.
int ICON_GetBytesPerLine(const IconHeader* icon) {
  if (!icon) return 0;
  if (icon->width < 1 || icon->width > kMaxSide) LogBadIcon(icon);
  switch (icon->type) {
    case 0: return (icon->width + 7) / 8;
    case 1: return (icon->width + 1) / 2;
    case 2:
    case 3: return icon->width;
    case 4: return icon->width * 2;
    default:
      LogPrintf(MSG_LEVEL_ERROR, "Error: Icon type #%d not supported.", int(icon->type));
      return 0;
  }
}

// A result of 0 stands for a header without a usable size, and AllocateIcon refuses it. A 17 by 10
// icon of type 0 needs 3 * 10 = 30 bytes.
int ICON_GetDataSize(const IconHeader* icon) {
  const int perRow = ICON_GetBytesPerLine(icon);
  if (perRow <= 0) return 0;
  if (icon->height < 1 || icon->height > kMaxSide) {
    LogBadIcon(icon);
    return 0;
  }
  return perRow * icon->height;
}

int ICON_GetCount() { return general_settings.icon_count; }

int ICON_SelectByIndex(int index) {
  if (index < 0 || index >= ICON_GetCount()) return 0;
  TAddr a = g_head;
  for (int i = 0; i < index; ++i) {
    // AllocateIcon refuses odd blocks, so an odd link cannot lead to an icon and is not followed.
    if (a & 1u) {
      LogPrintf(MSG_LEVEL_ERROR, "Error: ODD address of icon #%d !", index);
      return 0;
    }
    IconHeader* r = Record(a);
    if (!r) return PendingError("Error: Icon #%d not in list", index);
    a = r->next;
  }
  IconHeader* r = Record(a);
  return r ? Select(r) : 0;
}

int ICON_SelectByName(const char* name) {
  if (!name) return 0;
  TAddr a = g_head;
  // The count limits the walk, so links that form a circle cannot keep it running.
  for (int i = 0; i < ICON_GetCount(); ++i) {
    IconHeader* r = Record(a);
    if (!r) return PendingError("Error: Icon \"%.16s\" not in list", name);
    // strncmp looks no further than the name array; the length test turns away a longer name that
    // agrees with a completely filled array.
    if (std::strncmp(r->name, name, sizeof r->name) == 0 && std::strlen(name) < sizeof r->name) return Select(r);
    a = r->next;
  }
  return 0;
}

int AllocateIcon(const IconHeader* header) {
  if (!header) return -1;
  const int size = ICON_GetDataSize(header);
  if (size == 0) {
    LogPrintf(MSG_LEVEL_ERROR, "Alloc-Error: Icon header corrupted (size=%d) !", size);
    return 0;
  }
  // Header and pixels share one block, so a single MEM_Free releases both. The 17 by 10 icon of
  // type 0 takes 28 + 30 = 58 bytes, with its pixels at addr + 28.
  auto* block = static_cast<uint8_t*>(MEM_Alloc(uint32_t(size) + sizeof(IconHeader)));
  if (!block) {
    LogPrintf(MSG_LEVEL_ERROR, "Alloc-Error: No icon memory");
    return 0;
  }
  const TAddr addr = TA_FromPtr(block);
  if (addr & 1u) {
    LogPrintf(MSG_LEVEL_ERROR, "Error: ODD alloc (%p) !", static_cast<void*>(block));
    return 0;
  }
  auto* icon = reinterpret_cast<IconHeader*>(block);
  *icon = *header;
  // The links and the data address copied from the caller's header do not apply to this block and
  // are replaced.
  icon->next = icon->prev = 0;
  icon->data = addr + uint32_t(sizeof(IconHeader));
  std::memset(block + sizeof(IconHeader), 0, size_t(size));
  // Checked before the tail walk, which would otherwise follow links through a block the heap no
  // longer knows. The new icon then starts a new list.
  if (g_head && !MEM_NodeValid(Record(g_head))) {
    LogPrintf(MSG_LEVEL_ERROR, "Error: AllocateIcon: icon list is no longer valid !!!!");
    general_settings.icon_count = 0;
    g_head = 0;
  }
  if (!g_head) {
    g_head = addr;
  } else {
    // Appending at the tail keeps the order of allocation, so the indexes of earlier icons stay
    // the same.
    TAddr tail = g_head;
    while (Record(tail)->next) tail = Record(tail)->next;
    Record(tail)->next = addr;
    icon->prev = tail;
  }
  ++general_settings.icon_count;
  // Only the pointer moves to the new icon; CurrentIcon keeps the header selected last.
  CurrentIconPtr = icon;
  return 1;
}

int RemoveIcon(IconHeader* icon) {
  if (!icon) return 0;
  if (general_settings.icon_count <= 0) {
    LogPrintf(MSG_LEVEL_INFO, "Error: RemoveIcon: general_settings say: there's no icon !!");
    return 0;
  }
  if (!MEM_NodeValid(icon)) {
    LogPrintf(MSG_LEVEL_INFO, "Error: RemoveIcon: Something's wrong with the memory allocation.");
    return 0;
  }
  if (!g_head) {
    LogPrintf(MSG_LEVEL_INFO, "Warning: RemoveIcon: cannot remove, list is empty.");
    return 0;
  }
  const TAddr addr = TA_FromPtr(icon);
  // Both neighbours and the head are relinked before MEM_Free, because the links are read from the
  // block being freed.
  if (icon->prev) Record(icon->prev)->next = icon->next;
  if (icon->next) Record(icon->next)->prev = icon->prev;
  if (g_head == addr) g_head = icon->next;
  if (general_settings.icon_count > 0) --general_settings.icon_count;
  if (CurrentIconPtr == icon) CurrentIconPtr = nullptr;
  if (!MEM_Free(icon)) {
    LogPrintf(MSG_LEVEL_FAILURE, "Error: RemoveIcon: \"MEM_Free()\" screwed up.");
    return 0;
  }
  return 1;
}

void ICON_ClearList() {
  g_head = 0;
  general_settings.icon_count = 0;
  CurrentIconPtr = nullptr;
  CurrentIcon = IconHeader{};
}

int ICON_ResetMemory() {
  const TAddr range = TA_Region("icon heap", MAX_ICON_MEMORY_SIZE);
  uint8_t* start = static_cast<uint8_t*>(TA_ToPtr(range, MAX_ICON_MEMORY_SIZE));
  // Has to be worked out before g_started is set and MEM_Init supplies a range, as both would hide
  // a first start.
  const bool fresh = !g_started || !MEM_HasRange();
  g_started = true;
  MEM_Init(start, start ? start + MAX_ICON_MEMORY_SIZE : nullptr, fresh ? 1 : 0);
  if (fresh) ICON_ClearList();
  return 1;
}

void ICON_ResetModule() {
  // Makes the next ICON_ResetMemory start with an empty heap and list.
  g_started = false;
  ICON_ClearList();
  MEM_ResetModule();
}

uint8_t* ICON_Pixels(const IconHeader* icon) {
  if (!icon || !icon->data) return nullptr;
  const int size = ICON_GetDataSize(icon);
  return size > 0 ? static_cast<uint8_t*>(TA_ToPtr(icon->data, uint32_t(size))) : nullptr;
}
