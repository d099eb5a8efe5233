/*
 * Gathers log messages from many callers into one fixed ring that a reader empties with
 * MsgQueue_Get, and keeps a separate character FIFO. The formatting functions build a line in a
 * local buffer and hand it to MsgQueue_Put, which escapes it and stores it or drops it. Nothing is
 * stored until MsgQueue_Enable(true) has been called. The stop flag is tested by the callers and
 * not by MsgQueue_Put, so SimLogPrintf and trace still store lines while it is set. The ring works
 * under g_ringLock, whereas the FIFO relies on two atomic indices and one thread at each end.
 */
#include "base/msg_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "base/common_text.h"
#include "base/trace.h"
#include "platform/regular_file.h"
#include "platform/wsock.h"

uint8_t CurrentMessageSource = 0;

namespace {
// The text goes in as an argument, so a percent sign in it is not taken for a conversion.
void PutSocketLayerMessage(int level, const char* text) { LogPrintf(level, "%s", text); }
// The socket layer logs through the log once this module is part of the program.
struct InstallSocketLayerHook {
  // Runs during static initialisation, while g_enabled is still false. Messages arriving before
  // the ring is enabled are dropped, apart from the trace history copy LogPrintf makes of high
  // levels.
  InstallSocketLayerHook() { WSock_SetMessageHook(PutSocketLayerMessage); }
} g_installSocketLayerHook;
}  // namespace
int32_t APPL_TraceEnabled = 1;
MsgLogSwitches MsgLogSwitch;
std::atomic<int32_t> RxFrameCounter{0};
std::atomic<int32_t> TxFrameCounter{0};

namespace {
std::mutex g_ringLock;               // never destroyed before the process ends
std::atomic<bool> g_busy{false};     // a put in progress
std::atomic<bool> g_enabled{false};
std::atomic<bool> g_stopped{false};
MessageQueueEntry g_ring[MSG_RING_SIZE];
// g_head is the next slot to fill and g_tail the oldest entry; both change only under g_ringLock.
// Equal indices mean empty, so one slot stays unused and the ring holds at most 2047 messages.
int g_head = 0, g_tail = 0;

constexpr int kFifoSize = 32768;
char g_fifo[kFifoSize];
// Both indices run from 0 to 32767. The masks used on them need kFifoSize to be a power of two.
std::atomic<int> g_fifoWrite{0}, g_fifoRead{0};

// Copies text into out escaping control characters; an escape pair is written
// whole, so the result can reach maxlen characters.
void EscapeInto(char* out, const char* text, int maxlen) {
  // The loop leaves room for a pair: with maxlen 255 it may start one at o = 253 and end at 255,
  // with the terminator in out[255]. The buffer therefore needs maxlen + 1 bytes, which
  // MSG_TEXT_SIZE covers.
  int o = 0;
  for (const char* p = text; *p && o < maxlen - 1; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    char esc = c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : c == 27 ? 'e' : 0;
    if (esc) {
      out[o++] = '\\';
      out[o++] = esc;
    } else {
      out[o++] = c < 32 ? '.' : char(c);
    }
  }
  out[o] = '\0';
}
}  // namespace

int MsgQueue_Put(int32_t source, int32_t level, int32_t maxlen, const char* text) {
  if (!g_enabled) return 0;
  bool idle = false;
  // The flag turns away a second writer, including one that would otherwise queue up at the lock.
  // The lock then keeps this writer apart from Get, Clear and Enable.
  if (!g_busy.compare_exchange_strong(idle, true)) return 0;  // dropped, never waits
  std::lock_guard<std::mutex> guard(g_ringLock);
  int stored = 0;
  int next = (g_head + 1) % MSG_RING_SIZE;
  // When full, the new message is lost and the old ones stay: with g_head 2047 and g_tail 0, next
  // is 0 and nothing is stored.
  if (next != g_tail) {
    if (maxlen < 1 || maxlen > 254) maxlen = 255;
    MessageQueueEntry& e = g_ring[g_head];
    e.source = source;
    e.level = level;
    EscapeInto(e.text, text ? text : "", maxlen);
    g_head = next;
    stored = 1;
  }
  g_busy = false;
  return stored;
}

int MsgQueue_Get(int32_t* source, int32_t* level, char* text, int32_t textLen) {
  if (!g_enabled) return 0;
  std::lock_guard<std::mutex> guard(g_ringLock);
  if (g_tail < 0 || g_tail >= MSG_RING_SIZE) {
    g_tail = 0;
    return 0;
  }
  if (g_tail == g_head) return 0;
  // The entry is copied out before g_tail moves on, all under the lock, because a put may reuse
  // the slot once it is free.
  const MessageQueueEntry& e = g_ring[g_tail];
  if (source) *source = e.source;
  if (level) *level = e.level;
  if (text && textLen > 0) StrCopyBounded(text, e.text, textLen);
  g_tail = (g_tail + 1) % MSG_RING_SIZE;
  return 1;
}

void MsgQueue_Enable(bool enable) {
  std::lock_guard<std::mutex> guard(g_ringLock);
  // Entries left from before a disable are discarded here, before the flag lets puts in again.
  if (enable) g_head = g_tail = 0;
  g_enabled = enable;
}
bool MsgQueue_IsEnabled() { return g_enabled; }

void MsgQueue_Clear() {
  std::lock_guard<std::mutex> guard(g_ringLock);
  g_head = g_tail = 0;
}

void MsgLog_SetStopped(bool stopped) { g_stopped = stopped; }
bool MsgLog_IsStopped() { return g_stopped; }

void LogPrintf(int32_t level, const char* format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  // Tested before the stop flag, so errors reach the trace history even while the log is stopped.
  // Only the low eight bits of the level count.
  if ((level & 255) >= MSG_LEVEL_ERROR) Trace_AddText(TRACE_KIND_ERROR, buf);
  if (!g_stopped) MsgQueue_Put(CurrentMessageSource, level & 255, -1, buf);
}

void LogPrintfWithTime(int32_t source, int32_t level, const char* format, ...) {
  char buf[1040];
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm utc{};
  gmtime_r(&ts.tv_sec, &utc);
  // The stamp is UTC with hundredths of a second: 987654321 ns gives .98. With a four-digit year
  // it takes 23 characters, and the message is written straight behind it.
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%02d ", utc.tm_year + 1900, utc.tm_mon + 1,
                        utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, int(ts.tv_nsec / 10000000));
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf + n, sizeof buf - size_t(n), format, ap);
  va_end(ap);
  if (!g_stopped) MsgQueue_Put(source, level, -1, buf);
}

void SimLogPrintf(int32_t flags, const char* format, ...) {
  // The prefix fills the first five bytes; formatting starts on its terminator.
  char buf[256] = "SIM: ";
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf + 5, sizeof buf - 5, format, ap);
  va_end(ap);
  // Warning and error win over note, so flags 3 give MSG_LEVEL_ALERT.
  const int level = (flags & (SIM_LOG_WARNING | SIM_LOG_ERROR)) ? MSG_LEVEL_ALERT
                    : (flags & SIM_LOG_NOTE)                  ? MSG_LEVEL_NOTE
                                                              : MSG_LEVEL_TRACE;
  MsgQueue_Put(4, level, -1, buf);
}

void LogOpenError(const char* path, int error) {
  LogPrintf(MSG_LEVEL_WARNING, "Error: Cannot open \"%.400s\": %s.", path ? path : "", OpenErrorText(error));
}

void FormatSerialFrameDump(const uint8_t* frame, uint16_t size, char* out, int outlen) {
  if (!out || outlen <= 0) return;
  out[0] = '\0';
  if (!frame) return;
  int n = 0;
  auto room = [&] { return outlen - n; };
  // snprintf returns the length it wanted, not what it wrote. After a cut, n is set to outlen - 1,
  // so room() is 1 and later calls add nothing.
  auto add = [&](const char* fmt, auto... args) {
    if (room() > 1) {
      int w = std::snprintf(out + n, size_t(room()), fmt, args...);
      n = w < room() ? n + w : outlen - 1;
    }
  };
  // Frames starting with "HD" and longer than 8 bytes are shown in hex: bytes 2 to 5 as one
  // big-endian number, then bytes 6 and 7, then the data. In an 80-byte buffer the head takes 23
  // characters and 16 data bytes follow.
  if (size > 8 && outlen > 20 && frame[0] == 'H' && frame[1] == 'D') {
    unsigned long v = (unsigned long)frame[2] << 24 | (unsigned long)frame[3] << 16 |
                      (unsigned long)frame[4] << 8 | frame[5];
    add("%c%c 0x%08lX 0x%02X 0x%02X", frame[0], frame[1], v, unsigned(frame[6]), unsigned(frame[7]));
    int i = 8;
    for (; i < size && n < 70 && room() >= 8; ++i) add(" %02X", unsigned(frame[i]));
    if (i < size && room() >= 15) add(" ..");
    uint8_t sum = 0;
    // The sum runs over the whole frame, including bytes not shown, and must be 0 modulo 256. "HD"
    // alone gives 0x8C, so the remaining bytes have to add up to 0x74.
    for (int k = 0; k < size; ++k) sum = uint8_t(sum + frame[k]);
    if (sum != 0 && room() >= 12) add(" CS-ERROR !");
    return;
  }
  int nonText = 0, firstNonText = -1, i = 0;
  for (; i < size; ++i) {
    // Stops early to keep space for the notes added after the loop; more is held back once a
    // non-text byte has been seen.
    if (room() < (nonText ? 35 : 15)) break;
    uint8_t c = frame[i];
    // LF, CR and 16 are matched before the test for c < 32, otherwise they would count as
    // non-text. A zero byte is only counted, never written, as it would end the string.
    if (c == '\n') add("\\n");
    else if (c == '\r') add("\\r");
    else if (c == 16) add("<ACK>");
    else if (c < 32) {
      if (firstNonText < 0) firstNonText = i;
      ++nonText;
    } else add("%c", c);
  }
  if (i < size && room() >= 13) add(" [%d byte%c]", int(size), size == 1 ? ' ' : 's');
  if (nonText && room() >= 20) {
    add("<%d non-text byte%c>", nonText, nonText == 1 ? ' ' : 's');
    if (nonText < 5)
      for (int k = 0; k < nonText && firstNonText + k < size && room() >= 20; ++k)
        add(" %02X", unsigned(frame[firstNonText + k]));
  }
}

namespace {
void LogSerialFrame(std::atomic<int32_t>& counter, int32_t show, int32_t level, const uint8_t* frame, uint16_t size) {
  // Counted before the switch is looked at, so hidden frames are included.
  ++counter;
  if (!show || g_stopped) return;
  char dump[80];
  FormatSerialFrameDump(frame, size, dump, sizeof dump);
  MsgQueue_Put(4, level, -1, dump);
}
}  // namespace

void LogSerialRxFrame(const uint8_t* frame, uint16_t size) {
  LogSerialFrame(RxFrameCounter, MsgLogSwitch.showRxFrames, MSG_LEVEL_RX_FRAME, frame, size);
}

void LogSerialTxFrame(const uint8_t* frame, uint16_t size) {
  LogSerialFrame(TxFrameCounter, MsgLogSwitch.showTxFrames, MSG_LEVEL_TX_FRAME, frame, size);
}

void LogProtocolFrame(const uint8_t* frame, uint16_t size) {
  // Unlike the serial traces, this leaves both frame counters alone.
  if (!MsgLogSwitch.protocolFrames || g_stopped) return;
  char dump[80];
  FormatSerialFrameDump(frame, size < 3216 ? size : uint16_t(3216), dump, sizeof dump);
  MsgQueue_Put(4, MSG_LEVEL_TX_FRAME, -1, dump);
}

void CharFifo_Put(char c) {
  int w = g_fifoWrite.load() & (kFifoSize - 1);
  int next = (w + 1) % kFifoSize;
  if (next == g_fifoRead.load()) return;
  // The character must be in place before g_fifoWrite moves, since the reader may fetch it as soon
  // as the index changes.
  g_fifo[w] = c;
  g_fifoWrite = next;
}

int CharFifo_PutString(const char* text) {
  int stored = 0;
  for (const char* p = text; p && *p; ++p) {
    int before = g_fifoWrite.load();
    CharFifo_Put(*p);
    // CharFifo_Put reports nothing, so an unchanged write index is the sign that the FIFO was
    // full. The rest of the text is then not tried.
    if (g_fifoWrite.load() == before) break;
    ++stored;
  }
  return stored;
}

int CharFifo_Get(char* c) {
  int r = g_fifoRead.load() & (kFifoSize - 1);
  if (r == g_fifoWrite.load()) return 0;
  if (c) *c = g_fifo[r];
  g_fifoRead = (r + 1) % kFifoSize;
  return 1;
}

// The mask corrects for wrap-around: write 5 and read 32760 give -32755, which becomes 13.
int CharFifo_Count() { return (g_fifoWrite.load() - g_fifoRead.load()) & (kFifoSize - 1); }

void MsgLog_ResetModule() {
  // The ring stays disabled afterwards; logging needs a new MsgQueue_Enable(true).
  // APPL_TraceEnabled keeps its value.
  MsgQueue_Enable(false);
  g_busy = false;
  g_stopped = false;
  for (std::atomic<int32_t>* sw : {&MsgLogSwitch.showRxFrames, &MsgLogSwitch.showTxFrames,
                                    &MsgLogSwitch.showErrorFrames, &MsgLogSwitch.protocolFrames,
                                    &MsgLogSwitch.pageSwitchesAndTrace, &MsgLogSwitch.decimalIds,
                                    &MsgLogSwitch.addComments})
    *sw = 0;
  RxFrameCounter = TxFrameCounter = 0;
  g_fifoWrite = g_fifoRead = 0;
  CurrentMessageSource = 0;
}

void trace(const char* format, ...) {
  if (!APPL_TraceEnabled || !MsgQueue_IsEnabled()) return;
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  const char* p = buf;
  while (*p) {
    const char* end = p;
    while (*end && *end != '\r' && *end != '\n') ++end;
    int length = int(end - p);
    // Empty pieces are skipped, so CR LF counts as one line break and blank lines vanish:
    // "a\r\n\nb" gives two messages.
    if (length > 0) {
      char line[255];
      StrCopyBounded(line, p, length + 1 < int(sizeof line) ? length + 1 : int(sizeof line));
      MsgQueue_Put(5, MSG_LEVEL_TRACE, 255, line);
    }
    p = *end ? end + 1 : end;
  }
}
