/*
 * Runs one COM port without a worker thread: a reader that finds the receive ring empty pulls in
 * what the port holds. SER_Open empties the ring, closes the old port, opens the configured device
 * and then applies the bit rate, while sending goes straight to the port. One mutex guards the
 * port and the ring. It is not recursive, so the two local helpers rely on their caller holding
 * it.
 */
#include "transfer/serial_driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "model/common_text.h"
#include "platform/serial_port.h"
#include "platform/sys_error.h"
#include "shell/msg_log.h"

char SerialDeviceName[64] = "";
int32_t ComPortBitRate = 19200;
int32_t ComPortOpen = 0;
uint8_t SerialModeFlags[2] = {0, 0};
int32_t SentCharCount = 0;
char SerialLastError[160] = "";

namespace {
std::mutex g_lock;  // the port and its receive ring
int g_fd = -1;
uint8_t g_rx[SER_RING_SIZE];
int g_rxHead = 0, g_rxTail = 0;

void ClosePort() {
  SerialPort_Close(g_fd);
  g_fd = -1;
  ComPortOpen = 0;
}

// Moves what the port holds into the receive ring.
void FillRing() {
  for (;;) {
    // The longest run that can be read in one piece, keeping one slot free. With head 2040 and
    // tail 100 it is 8 bytes; the head then wraps to 0 and the next round offers 99. With tail 0
    // it is 7, since filling up to the end would make the ring look empty.
    int space = g_rxTail <= g_rxHead ? SER_RING_SIZE - g_rxHead - (g_rxTail == 0 ? 1 : 0)
                                     : g_rxTail - g_rxHead - 1;
    if (space <= 0 || g_fd < 0) return;
    int32_t n = SerialPort_Read(g_fd, g_rx + g_rxHead, space);
    if (n <= 0) return;
    g_rxHead = (g_rxHead + n) % SER_RING_SIZE;
  }
}
}  // namespace

void SerWin_Init() {}

void SerWin_Exit() {
  std::lock_guard<std::mutex> guard(g_lock);
  ClosePort();
}

int SER_Open(int32_t, int32_t baudrate, int32_t flags) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    SerialModeFlags[0] = uint8_t(flags);
    g_rxHead = g_rxTail = 0;
    ClosePort();
    if (SerialDeviceName[0]) {
      g_fd = SerialPort_Open(SerialDeviceName, baudrate);
      if (g_fd >= 0) {
        ComPortOpen = 1;
      } else {
        std::snprintf(SerialLastError, sizeof SerialLastError, "Problem with \"%s\" : %s", SerialDeviceName,
                      FormatSystemErrorText(errno));
        SimLogPrintf(2, "%s", SerialLastError);
      }
    }
  }
  // Outside the block above, because SER_SetBaudrate takes the same lock and would otherwise
  // deadlock.
  SER_SetBaudrate(baudrate);
  return ComPortOpen;
}

int32_t SER_GetBaudrate(int32_t) { return ComPortBitRate; }

int SER_SetBaudrate(int32_t baudrate) {
  std::lock_guard<std::mutex> guard(g_lock);
  // Without a port there is nothing to refuse the rate: it is kept for the next open.
  int ok = g_fd < 0 ? baudrate > 0 : SerialPort_SetBitRate(g_fd, baudrate);
  if (ok) ComPortBitRate = baudrate;
  else LogPrintf(1, "Cannot set serial baudrate (%ld).", long(baudrate));
  return ok;
}

int SER_ReceiveByte(uint8_t* byte) {
  std::lock_guard<std::mutex> guard(g_lock);
  // The port is read only once the ring has run empty; until then new input waits in the port.
  if (g_rxTail == g_rxHead) FillRing();
  if (g_rxTail == g_rxHead) return 0;
  uint8_t b = g_rx[g_rxTail];
  g_rxTail = (g_rxTail + 1) % SER_RING_SIZE;
  if (byte) *byte = b;
  return 1;
}

int32_t SerWin_Transmit(const uint8_t* bytes, int32_t count, int32_t) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_fd < 0 || !bytes || count <= 0) return 0;
  int32_t n = SerialPort_Write(g_fd, bytes, count, 500);
  // A failure counts as 0 bytes, so SER_Transmit's comparison with the length holds only for a
  // complete write.
  return n > 0 ? n : 0;
}

int SER_SendByte(uint8_t byte) { return SerWin_Transmit(&byte, 1, 1) == 1; }

int SER_Transmit(int32_t, const uint8_t* bytes, int32_t length) {
  if (!bytes) return 0;
  if (length < 0) length = int32_t(std::strlen(reinterpret_cast<const char*>(bytes)));
  if (length == 0) return 1;
  return SerWin_Transmit(bytes, length, 1) == length ? 1 : 0;
}

int32_t SER_GetTxFree(int32_t) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_fd < 0) return 0;
  int32_t pending = SerialPort_OutputPending(g_fd);
  // Derived from what the port still has to send: 48 bytes pending leave 2000, and 2048 or more
  // leave 0.
  return pending >= SER_RING_SIZE ? 0 : SER_RING_SIZE - pending;
}

int SER_RemoteControlActive() { return 0; }
void SER_ReportCounters() {}
