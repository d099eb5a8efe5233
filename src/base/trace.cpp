/*
 * Keeps the latest trace entries in a fixed ring and turns them into text lines. A writer takes
 * the lock, gets a time-stamped slot from TakeSlot and fills it before letting go, so readers do
 * not see half an entry. Trace_EntryToText copies one slot under the lock and formats the copy
 * outside it. The enable mask, the stop switch and the CAN blacklist are atomics outside that
 * lock; the functions that add entries do not test the mask, which is left to their callers.
 */
#include "base/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/common_bytes.h"
#include "base/common_text.h"
#include "platform/clock.h"

std::atomic<uint32_t> Trace_EnableMask{0x43};
std::atomic<int32_t> Trace_StopWhenFull{0};
std::atomic<int32_t> Trace_CanBlacklist[TRACE_BLACKLIST_SIZE] = {{-1}, {-1}, {-1}, {-1}, {-1},
                                                                 {-1}, {-1}, {-1}, {-1}, {-1}};

namespace {
constexpr uint32_t kDefaultMask = 0x43;
// The data field of an entry must hold these bytes plus the 4-byte length in front of them.
constexpr int kStoredBytes = 60;
constexpr int kShownLimit = 64;  // bytes are added while the line is shorter

std::mutex g_lock;  // one lock for taking, filling and copying slots
TraceEntry g_ring[TRACE_RING_SIZE];
// The slot that is written next; g_count grows up to the ring size and then stays there.
int g_head = 0;
int g_count = 0;

// Steps 1..5 of taking the next slot; the caller holds the lock and fills it.
TraceEntry& TakeSlot() {
  if (g_head < 0 || g_head >= TRACE_RING_SIZE) g_head = 0;
  if (g_count < TRACE_RING_SIZE) ++g_count;
  // The entry being taken is still stored; the zero mask tells callers to stop. Trace_Clear does
  // not bring the mask back, but Trace_Init does.
  if (Trace_StopWhenFull && g_count >= TRACE_VISIBLE_ENTRIES) Trace_EnableMask = 0;
  TraceEntry& e = g_ring[g_head];
  g_head = (g_head + 1) % TRACE_RING_SIZE;
  // Cut to 32 bits, the time wraps after 2^32 / 40000 seconds, a little under 30 hours.
  e.time = uint32_t(Clock_Ticks40k());
  return e;
}

const char* PacketTypeName(uint8_t type) {
  static const char* const kNames[] = {"str", "cmd", "CAN", "TFTP", "XUT"};
  return type >= 2 && type <= 6 ? kNames[type - 2] : nullptr;
}

// Bytes from 127 up also count as text, so only control characters other than tab, line feed and
// carriage return force hex.
bool IsPlainTextByte(uint8_t c) { return c >= 32 || c == '\t' || c == '\n' || c == '\r'; }

void AppendDatagram(const TraceEntry& e, char* out, int size, int* n) {
  StrAppendCut(out, size, n, (e.type & TRACE_TX) ? " TX" : " RX");
  const int32_t length = int32_t(GetLE32(e.data));
  StrAppendCut(out, size, n, " dgram L=%03d", int(length));
  // The line shows the full length, but only stored bytes can follow: a length of 200 prints L=200
  // and draws on the first 60 bytes.
  int stored = length < 0 ? 0 : length > kStoredBytes ? kStoredBytes : length;
  const uint8_t* bytes = e.data + 4;
  int first = 0;
  // Byte 0 selects the name, and the first four bytes are then left out of the dump, so all four
  // must exist. An unknown type is dumped from byte 0.
  if ((e.type & TRACE_CVUDP_PACKET) && length > 3) {
    if (const char* name = PacketTypeName(bytes[0])) {
      StrAppendCut(out, size, n, " CvUDP:%s", name);
      first = 4;
    }
  }
  // A single byte that is not text switches the whole dump to hex. With no bytes to show, text
  // stays true and empty quotes appear.
  bool text = true;
  for (int i = first; i < stored; ++i) text = text && IsPlainTextByte(bytes[i]);
  if (text) {
    StrAppendCut(out, size, n, " \"");
    for (int i = first; i < stored && *n < kShownLimit; ++i) {
      uint8_t c = bytes[i];
      if (c == '\t') StrAppendCut(out, size, n, "\\t");
      else if (c == '\n') StrAppendCut(out, size, n, "\\n");
      else if (c == '\r') StrAppendCut(out, size, n, "\\r");
      else StrAppendCut(out, size, n, "%c", char(c));
    }
    StrAppendCut(out, size, n, "\"");
  } else {
    for (int i = first; i < stored && *n < kShownLimit; ++i) StrAppendCut(out, size, n, " %02X", unsigned(bytes[i]));
  }
}
}  // namespace

void Trace_Init() {
  Trace_EnableMask = kDefaultMask;
  for (auto& id : Trace_CanBlacklist) id = -1;
}

void Trace_Clear() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_count = 0;
  g_head = 0;
}

void Trace_ResetModule() {
  Trace_Init();
  Trace_StopWhenFull = 0;
  std::lock_guard<std::mutex> guard(g_lock);
  std::memset(g_ring, 0, sizeof g_ring);
  g_count = 0;
  g_head = 0;
}

void Trace_AddText(uint32_t kind, const char* text) {
  std::lock_guard<std::mutex> guard(g_lock);
  TraceEntry& e = TakeSlot();
  e.type = kind;
  // Slots are reused, so without this the rest of an older, longer entry would remain behind the
  // new text.
  std::memset(e.data, 0, sizeof e.data);
  if (text) StrCopyBounded(reinterpret_cast<char*>(e.data), text, sizeof e.data);
}

void Trace_Printf(uint32_t kind, const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  // Longer output is cut to 511 characters, and a null format gives an empty text.
  std::vsnprintf(text, sizeof text, format ? format : "", ap);
  va_end(ap);
  Trace_AddText(kind, text);
}

void Trace_AddCvUdp(uint32_t typeBits, const uint8_t* data, int32_t length) {
  std::lock_guard<std::mutex> guard(g_lock);
  TraceEntry& e = TakeSlot();
  e.type = typeBits | TRACE_KIND_DATAGRAM;
  std::memset(e.data, 0, sizeof e.data);
  // The uncut length is stored even when fewer bytes are copied. A negative length copies nothing.
  PutLE32(e.data, uint32_t(length));
  if (data && length > 0) std::memcpy(e.data + 4, data, size_t(length < kStoredBytes ? length : kStoredBytes));
}

int Trace_GetOldestIndex() {
  std::lock_guard<std::mutex> guard(g_lock);
  // Above the visible limit the start moves 20 slots past the oldest entry, which leaves the
  // writer some distance before it overwrites what is being read. In a full ring of more than 25
  // slots with the head at 5, the result is negative and wraps to slot 25.
  int oldest = g_count > TRACE_VISIBLE_ENTRIES ? g_head - g_count + 20 : g_head - g_count;
  return oldest < 0 ? oldest + TRACE_RING_SIZE : oldest;
}

int Trace_GetHeadIndex() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_count > TRACE_VISIBLE_ENTRIES ? g_head : g_count;
}

int Trace_GetCount() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_count;
}

int Trace_GetHeadSlot() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_head;
}

int Trace_FormatEntry(const TraceEntry& e, char* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  int n = 0;
  const uint32_t kind = e.type & 15;
  if (kind != TRACE_KIND_TEXT && kind != TRACE_KIND_ERROR && kind != TRACE_KIND_WARNING &&
      kind != TRACE_KIND_DATAGRAM) {
    StrAppendCut(out, size, &n, "Type=%04u??", unsigned(e.type % 10000));
    return n;
  }
  // Ticks become seconds and milliseconds at 40000 per second: 100060 prints as 0002.501. The
  // seconds start again at 0 after 9999.
  StrAppendCut(out, size, &n, "%04u.%03u", unsigned(e.time / 40000 % 10000), unsigned(e.time / 40 % 1000));
  char text[64];
  StrCopyBounded(text, reinterpret_cast<const char*>(e.data), sizeof text);
  switch (kind) {
    case TRACE_KIND_TEXT: StrAppendCut(out, size, &n, " %s", text); break;
    case TRACE_KIND_ERROR: StrAppendCut(out, size, &n, " E: %s", text); break;
    case TRACE_KIND_WARNING: StrAppendCut(out, size, &n, " W: %s", text); break;
    default: AppendDatagram(e, out, size, &n); break;
  }
  return n;
}

int Trace_EntryToText(int index, char* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  if (index == -1) {
    StrCopyBounded(out, "; Time Bus ID    Rx/Tx d Len  CAN data field (hex)", size);
    return StrLenBounded(out, size);
  }
  if (index == -2) {
    StrCopyBounded(out, ";-------------------------------------------------", size);
    return StrLenBounded(out, size);
  }
  TraceEntry copy;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // Filling starts at slot 0 after a clear, so slots from g_count up hold no current entry.
    if (index < 0 || index >= g_count || index >= TRACE_RING_SIZE) return 0;
    copy = g_ring[index];
  }
  return Trace_FormatEntry(copy, out, size);
}

int Trace_SetBlacklistEntry(int place, int32_t id) {
  if (place < 0 || place >= TRACE_BLACKLIST_SIZE) return 0;
  // Identifiers from 2048 up do not fit the 11 bits of a standard CAN frame, so bit 29 marks them
  // as extended: 0x800 becomes 0x20000800. The value -1 already has that bit set and so still
  // means an unused place.
  if ((uint32_t(id) & 0x1FFFFFFFu) >= 2048u) id = int32_t(uint32_t(id) | 0x20000000u);
  Trace_CanBlacklist[place] = id;
  return 1;
}

int32_t Trace_GetBlacklistEntry(int place) {
  return place >= 0 && place < TRACE_BLACKLIST_SIZE ? Trace_CanBlacklist[place].load() : -1;
}

int Trace_IsBlacklisted(uint32_t idWord) {
  for (const auto& place : Trace_CanBlacklist) {
    int32_t id = place;
    // Compares the 29 identifier bits and the extended mark, so 0x123 and 0x20000123 differ, while
    // the top two bits are ignored. The test for -1 comes first because a masked -1 would match
    // 0x3FFFFFFF.
    if (id != -1 && (uint32_t(id) & 0x3FFFFFFFu) == (idWord & 0x3FFFFFFFu)) return 1;
  }
  return 0;
}
