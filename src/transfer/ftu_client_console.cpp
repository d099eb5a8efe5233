// The file-transfer client over the terminal's console object 0x5112: the
// engine's bytes go out as DOMAIN writes on SDO channel 0, the terminal's
// output comes back by DOMAIN reads, paced by the client's poll. What is sent
// while the channel carries a read waits in the client and goes out before the
// next read, in order and each as a write of its own (the terminal takes a
// command only from the start of a write).
#include <cstring>

#include "base/common_text.h"
#include "transfer/ftu_client.h"
#include "transfer/xut_prot.h"

namespace {

constexpr int kBlockSize = 2048;
int32_t g_polls = 0;
int32_t g_readPending = 0;
uint32_t g_lastReadyRead = 0;
// The writes that go out before the next read: their bytes one after the
// other, and their lengths.
constexpr int kWaitingWrites = 8;
uint8_t g_waiting[2 * kBlockSize];
int32_t g_waitingLengths[kWaitingWrites];
int g_waitingCount = 0;

bool ChannelFree() { return Transfer_SdoIdle() && !XutSdoResult.blockBusy; }

int32_t WaitingBytes() {
  int32_t n = 0;
  for (int i = 0; i < g_waitingCount; ++i) n += g_waitingLengths[i];
  return n;
}

bool Keep(const uint8_t* bytes, int32_t length) {
  const int32_t used = WaitingBytes();
  if (g_waitingCount == kWaitingWrites || length > int32_t(sizeof g_waiting) - used) return false;
  std::memcpy(g_waiting + used, bytes, size_t(length));
  g_waitingLengths[g_waitingCount++] = length;
  return true;
}

// The first waiting write, started when the channel takes it.
void SendFirstWaiting() {
  const int32_t n = g_waitingLengths[0];
  if (!Transfer_SdoWriteBlock(g_waiting, n)) return;
  std::memmove(g_waiting, g_waiting + n, size_t(WaitingBytes() - n));
  std::memmove(g_waitingLengths, g_waitingLengths + 1, sizeof g_waitingLengths[0] * size_t(--g_waitingCount));
}

}  // namespace

int FTU_ConsoleSelected(int32_t mode) {
  return (mode & FTU_MODE_CONSOLE) && (mode & 0x0F) == FTU_TRANSPORT_CAN ? 1 : 0;
}

int FTU_ConsoleBusy() { return ChannelFree() && !g_waitingCount ? 0 : 1; }

int32_t FTU_ConsoleTransmit(const uint8_t* bytes, int32_t length) {
  if (!bytes) return FTU_ConsoleBusy() ? 0 : kBlockSize;
  if (length <= 0) return 0;
  if (length > kBlockSize) return -1;
  if (!FTU_ConsoleBusy() && Transfer_SdoWriteBlock(bytes, length)) return 0;
  return Keep(bytes, length) ? 0 : -1;
}

int32_t FTU_ConsoleTakeBlock(uint8_t* out, int32_t size) {
  if (!g_readPending || XutSdoResult.blockBusy) return 0;
  g_readPending = 0;
  int32_t n = XutSdoResult.blockLength;
  if (n > size) n = size;
  if (n > 0) std::memcpy(out, XutSdoResult.block, size_t(n));
  XutSdoResult.blockLength = 0;
  return n;
}

void FTU_ConsoleQueueCommand(const char* line) {
  const int32_t n = StrLenBounded(line ? line : "", 64);
  if (n > 0) Keep(reinterpret_cast<const uint8_t*>(line), n);
}

void FTU_ConsoleRequestRead(int32_t clientState, uint32_t now) {
  ++g_polls;
  if (g_waitingCount && !g_readPending && ChannelFree()) {
    SendFirstWaiting();
    return;
  }
  if (g_readPending || !ChannelFree() || g_polls % 16 == 0) return;
  if ((clientState == FTU_CL_LIST_PENDING || clientState == FTU_CL_CONNECTING) && (g_polls & 1)) return;
  if (clientState == FTU_CL_READY) {
    if (now - g_lastReadyRead < FTU_TICKS_1S) return;
    g_lastReadyRead = now;
  }
  if (Transfer_SdoReadBlock()) g_readPending = 1;
}

void FTU_ConsoleReset() {
  g_polls = 0;
  g_readPending = 0;
  g_lastReadyRead = 0;
  g_waitingCount = 0;
}
