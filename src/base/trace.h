// The trace history: one ring of 256 entries that the message log, the CAN
// layer, the CAN-via-UDP link, the socket library and scripts write, with the
// trace settings (enable mask, stop-when-full, CAN identifier blacklist) and the
// one formatter that every reader uses.
//
// Writers may run on any thread: a writer takes and fills its slot under one
// lock, and readers format from a copy of the slot taken under the same lock.
#pragma once
#include <atomic>
#include <cstdint>

struct TraceEntry {
  uint32_t type;     // bits 0..3 kind; bit 8 transmitted datagram; bit 9 CAN-via-UDP packet
  uint32_t time;     // low 32 bits of the 40 kHz tick count
  uint8_t data[64];  // text kinds: text (63 characters) and zeros; datagram: u32 length, first 60 bytes
};
static_assert(sizeof(TraceEntry) == 72, "TraceEntry is 72 bytes");

constexpr int TRACE_RING_SIZE = 256;
constexpr int TRACE_VISIBLE_ENTRIES = 236;  // readers never show more
constexpr int TRACE_BLACKLIST_SIZE = 10;
constexpr int TRACE_TEXT_SIZE = 80;  // room a formatted entry needs

// Kinds and type bits.
constexpr uint32_t TRACE_KIND_TEXT = 1;
constexpr uint32_t TRACE_KIND_ERROR = 2;
constexpr uint32_t TRACE_KIND_WARNING = 3;
constexpr uint32_t TRACE_KIND_DATAGRAM = 5;
constexpr uint32_t TRACE_TX = 0x100;
constexpr uint32_t TRACE_CVUDP_PACKET = 0x200;

// Bits of the enable mask that the sources test before they trace.
constexpr uint32_t TRACE_CAN1 = 0x1;
constexpr uint32_t TRACE_CAN2 = 0x2;
constexpr uint32_t TRACE_CAN_UDP = 0x4;
constexpr uint32_t TRACE_FLEXRAY = 0x8;
constexpr uint32_t TRACE_UDP = 0x10;
constexpr uint32_t TRACE_TCP = 0x20;
constexpr uint32_t TRACE_ABK = 0x40;

// Trace settings. The mask becomes 0 when stop-when-full is set and the ring
// reaches 236 entries; texts are still recorded then.
extern std::atomic<uint32_t> Trace_EnableMask;
extern std::atomic<int32_t> Trace_StopWhenFull;
// CAN identifiers the tool's CAN trace leaves out (-1 unused place); bits 0..28
// identifier, bit 29 29-bit frame, bits 30..31 bus.
extern std::atomic<int32_t> Trace_CanBlacklist[TRACE_BLACKLIST_SIZE];

// Enable mask 0x43 and an empty blacklist; the ring is kept.
void Trace_Init();
// Count and head to 0; settings and blacklist stay.
void Trace_Clear();

// Writers. A text is cut to 63 characters, a datagram to its first 60 bytes.
void Trace_AddText(uint32_t kind, const char* text);
void Trace_Printf(uint32_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Trace_AddCvUdp(uint32_t typeBits, const uint8_t* data, int32_t length);

// Readers walk from the oldest index up to the head index, wrapping at 256.
int Trace_GetOldestIndex();
int Trace_GetHeadIndex();
int Trace_GetCount();      // entries written since the last clear, at most 256
int Trace_GetHeadSlot();   // the slot the next entry takes
// One entry as a text line (-1 the column header, -2 the separator, an empty
// text for other indexes and slots not written since the last clear). The
// length written; out holds at least TRACE_TEXT_SIZE characters.
int Trace_EntryToText(int index, char* out, int size);
// The formatter itself, on a copy of an entry.
int Trace_FormatEntry(const TraceEntry& entry, char* out, int size);

// Places 0..9 of the blacklist; an identifier whose low 29 bits are 2048 or
// more is marked as a 29-bit one. Places outside 0..9 are not written (0).
int Trace_SetBlacklistEntry(int place, int32_t id);
// -1 for a place outside 0..9.
int32_t Trace_GetBlacklistEntry(int place);
// 1 when the frame identifier word (bus bits ignored) is on the blacklist.
int Trace_IsBlacklisted(uint32_t idWord);

// Program start: empty ring, default settings (tests).
void Trace_ResetModule();
