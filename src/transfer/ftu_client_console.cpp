// The file-transfer client over the terminal's console object 0x5112: the
// engine's bytes go out as DOMAIN writes on SDO channel 0, the terminal's
// output comes back by DOMAIN reads, paced by the client's poll.
#include <cstring>

#include "model/common_text.h"
#include "transfer/ftu_client.h"
#include "transfer/xut_prot.h"

namespace {

constexpr int kBlockSize = 2048;
int32_t g_polls = 0;
int32_t g_readPending = 0;
uint32_t g_lastReadyRead = 0;
char g_command[64];  // a command line that goes out before the next read

bool ChannelFree() { return Transfer_SdoIdle() && !XutSdoResult.blockBusy; }

}  // namespace

int FTU_ConsoleSelected(int32_t mode) {
  return (mode & FTU_MODE_CONSOLE) && (mode & 0x0F) == FTU_TRANSPORT_CAN ? 1 : 0;
}

int FTU_ConsoleBusy() { return ChannelFree() ? 0 : 1; }

int32_t FTU_ConsoleTransmit(const uint8_t* bytes, int32_t length) {
  if (!bytes) return ChannelFree() ? kBlockSize : 0;
  if (length <= 0) return 0;
  if (length > kBlockSize || !ChannelFree()) return -1;
  return Transfer_SdoWriteBlock(bytes, length) ? 0 : -1;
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

void FTU_ConsoleQueueCommand(const char* line) { StrCopyBounded(g_command, line ? line : "", sizeof g_command); }

void FTU_ConsoleRequestRead(int32_t clientState, uint32_t now) {
  ++g_polls;
  if (g_command[0] && !g_readPending && ChannelFree()) {
    if (Transfer_SdoWriteBlock(reinterpret_cast<const uint8_t*>(g_command), StrLenBounded(g_command, sizeof g_command)))
      g_command[0] = 0;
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
  g_command[0] = 0;
}
