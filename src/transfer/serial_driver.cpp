// The PC's COM port (SerWin) and the serial front end of the simulated
// terminal's firmware.
#include "transfer/serial_driver.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/common_text.h"
#include "platform/serial_port.h"
#include "platform/sys_error.h"
#include "base/msg_log.h"
#include "transfer/xut_prot.h"

char SerialDeviceName[256] = "";
int32_t ComPortBitRate = -1;
std::atomic<int32_t> ComPortOpen{0};
uint8_t SerialModeFlags[2] = {0, 0};
std::atomic<int32_t> SentCharCount{0};
char SerialLastError[400] = "";
char SerWin_LastError[81] = "";
SerialCounters SerCounters;
std::atomic<int32_t> SER_Status{0};

namespace {

// The index arithmetic wraps with & (kRingSize - 1), which works only while the size is a power of
// two.
constexpr int kRingSize = SER_RING_SIZE;
constexpr int kMaxReports = 10;

// The port and what the worker thread shares with its callers. The lock is recursive because
// SER_SetBaudrate holds it while it calls SerWin_SetBaudrate and SerWin_GetBaudrate, which take it
// again.
struct SerWinState {
  bool initialised = false;
  int fd = -1;              // guarded by lock
  int32_t bitRate = -1;     // what was asked of the device, guarded by lock
  std::recursive_mutex lock;
  std::atomic<bool> inTransmit{false};
  std::atomic<int> reports{0};
  std::thread worker;
  std::atomic<bool> exitRequest{false};
  SerialWaker waker;
};
SerWinState g_win;

// Equal indexes mean an empty ring, so one slot stays unused and the ring holds at most 2047
// bytes. A byte is stored before its index is published, so the worker and a reader need no lock
// between them.
struct FrontEnd {
  std::atomic<bool> enabled{false};
  uint8_t ring[kRingSize];
  std::atomic<uint16_t> writeIndex{0};  // the worker thread writes it
  std::atomic<uint16_t> readIndex{0};   // the readers write it
  std::atomic<bool> txBusy{false};
};
FrontEnd g_fe;

// The last error text, cut to its 80 characters.
void LastError(const char* format, const char* detail) {
  char text[200];
  std::snprintf(text, sizeof text, format, detail);
  StrCopyBounded(SerWin_LastError, text, sizeof SerWin_LastError);
}

void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Report(const char* format, ...) {
  // Further reports are dropped without a trace once ten were made; the count restarts in
  // SerWin_ResetModule, or in SerWin_Init after a SerWin_Exit.
  if (g_win.reports.fetch_add(1) >= kMaxReports) return;
  char text[160];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  LogPrintf(MSG_LEVEL_WARNING, "%s", text);
}

// Free room of the receive ring; the whole ring while the front end is closed
// (its bytes are dropped then).
int32_t RxRoom() {
  if (!g_fe.enabled) return kRingSize;
  const uint16_t r = g_fe.readIndex.load(std::memory_order_acquire);
  const uint16_t w = g_fe.writeIndex.load(std::memory_order_relaxed);
  // With r = 2040 and w = 5, (5 - 2040) & 2047 gives 13 bytes waiting and so a room of 2034.
  return kRingSize - 1 - ((w - r) & (kRingSize - 1));
}

// Copies the descriptor under the lock but waits for input without it, so that writing, closing or
// a rate change is not held up by an idle line.
void Worker() {
  // The worker thread's scratch, filled by each read; static only to keep it off the stack.
  static uint8_t buffer[kRingSize];
  while (!g_win.exitRequest) {
    int fd;
    {
      std::lock_guard<std::recursive_mutex> held(g_win.lock);
      fd = g_win.fd;
    }
    if (fd < 0 || !ComPortOpen) {
      // Without a port just the waker is watched; SerWin_OpenPort wakes it once there is something
      // to read.
      SerialPort_WaitInput(-1, g_win.waker.fds[0], 50);
      continue;
    }
    // Waits at most 100 ms, so the exit request is seen in time.
    const int ready = SerialPort_WaitInput(fd, g_win.waker.fds[0], 100);
    if (ready <= 0) {
      // A failing wait may return at once; the pause keeps the loop from spinning.
      if (ready < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // Reads no more than the receive ring can take; the rest waits in the
    // port's own buffer until the ring is read.
    const int32_t room = RxRoom();
    if (room == 0) {
      // Input is already pending here, so waiting on the port would return immediately; the short
      // wait leaves the port out and gives a reader time to empty the ring.
      SerialPort_WaitInput(-1, g_win.waker.fds[0], 2);
      continue;
    }
    int32_t n;
    {
      std::lock_guard<std::recursive_mutex> held(g_win.lock);
      // The port may have been closed or replaced during the wait, so the descriptor is compared
      // again under the lock before it is read.
      n = g_win.fd == fd ? SerialPort_Read(fd, buffer, room) : 0;
    }
    if (n > 0) SER_PutRxBytes(buffer, n);
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the other end hung up
  }
}

}  // namespace

// ---- SerWin ----

void SerWin_Init() {
  // Repeated calls do nothing, so the open and launch functions can call this first without
  // creating a second waker.
  if (g_win.initialised) return;
  ComPortOpen = 0;
  g_win.reports = 0;
  SerialWaker_Create(&g_win.waker);
  g_win.initialised = true;
}

void SerWin_Exit() {
  // The worker is joined before the port and the waker are closed, because it waits on the
  // descriptors of both.
  LaunchSerialThread(0);
  SerWin_ClosePort();
  SerialWaker_Close(&g_win.waker);
  g_win.initialised = false;
}

const char* SerWin_FormatError(int code, char* out, int size) {
  StrCopyBounded(out, FormatSystemErrorText(code), size < 81 ? size : 81);
  // Works backwards over trailing line ends, so "Access denied\r\n" becomes "Access denied".
  for (int n = StrLenBounded(out, size); n > 0 && (out[n - 1] == '\r' || out[n - 1] == '\n'); --n) out[n - 1] = 0;
  return out;
}

int SerWin_OpenPort(const char* name, int32_t bitRate, int32_t) {
  SerWin_Init();
  if (!g_win.initialised) return 0;
  // The previous port goes first, even when the name turns out to be empty: a failed call leaves
  // no port open.
  SerWin_ClosePort();
  if (!name || !name[0]) return 0;
  std::lock_guard<std::recursive_mutex> held(g_win.lock);
  const int fd = SerialPort_Open(name, bitRate);
  if (fd < 0) {
    char text[81];
    LastError("Can't open port, windoze says \"%s\".", SerWin_FormatError(errno, text, sizeof text));
    return 0;
  }
  g_win.fd = fd;
  if (!SerialPort_SetBitRate(fd, bitRate)) {
    char text[81];
    // The error text is made before SerialPort_Close, which could change errno.
    LastError("Cannot set CommState (%s)", SerWin_FormatError(errno, text, sizeof text));
    SerialPort_Close(fd);
    g_win.fd = -1;
    return 0;
  }
  g_win.bitRate = bitRate;
  // Set only after the device took the bit rate. The worker needs both this flag and the
  // descriptor, and the wake ends its wait without a port early.
  ComPortOpen = 1;
  SerialWaker_Wake(&g_win.waker);
  return 1;
}

void SerWin_ClosePort() {
  // Cleared before the lock is requested, so the worker sees the port as closed even while this
  // call still waits for a running read or write.
  ComPortOpen = 0;
  std::lock_guard<std::recursive_mutex> held(g_win.lock);
  SerialPort_Close(g_win.fd);
  g_win.fd = -1;
  g_win.bitRate = -1;
  SerialWaker_Wake(&g_win.waker);
}

int SerWin_SetBaudrate(int32_t rate) {
  std::lock_guard<std::recursive_mutex> held(g_win.lock);
  if (g_win.fd < 0 || !SerialPort_SetBitRate(g_win.fd, rate)) return 0;
  g_win.bitRate = rate;
  return 1;
}

int32_t SerWin_GetBaudrate() {
  std::lock_guard<std::recursive_mutex> held(g_win.lock);
  return g_win.fd < 0 ? -1 : SerialPort_GetBitRate(g_win.fd);
}

int32_t SerWin_Transmit(const uint8_t* bytes, int32_t length) {
  if (!g_win.initialised || !bytes || length < 0) return -1;
  bool idle = false;
  // A second sender is turned away with -1 rather than queued; the flag is cleared again on the
  // single way out below.
  if (!g_win.inTransmit.compare_exchange_strong(idle, true)) {
    Report("Multithreading issue in SerWin_Transmit() !");
    return -1;
  }
  int32_t result;
  {
    std::lock_guard<std::recursive_mutex> held(g_win.lock);
    if (g_win.fd < 0) {
      result = -1;
    } else {
      // The lock stays held for the whole write, so a close or the worker's next read can wait up
      // to 500 ms. A partial write returns its count and is reported as a time-out.
      result = SerialPort_Write(g_win.fd, bytes, length, 500);
      if (result < 0) {
        char text[81];
        LastError("Cannot write to serial port (%s)", SerWin_FormatError(errno, text, sizeof text));
      } else if (result < length) {
        Report("Timeout in SerWin_Transmit() !");
      }
    }
  }
  g_win.inTransmit = false;
  return result;
}

// Starting a running worker returns 1 and leaves it alone; stopping when none runs returns 0.
int LaunchSerialThread(int start) {
  if (start) {
    SerWin_Init();
    if (g_win.worker.joinable()) return 1;
    // Still true from an earlier stop, so it must be cleared before the new thread first tests it.
    g_win.exitRequest = false;
    try {
      // The constructor of std::thread throws std::system_error when the system cannot create a
      // thread.
      g_win.worker = std::thread(Worker);
    } catch (const std::system_error&) {
      LogPrintf(MSG_LEVEL_ERROR, "LaunchSerialThread: CreateThread failed.");
      return 0;
    }
    return 1;
  }
  if (!g_win.worker.joinable()) return 0;
  g_win.exitRequest = true;
  SerialWaker_Wake(&g_win.waker);
  g_win.worker.join();  // it notices the request within 100 ms; it is never killed
  return 1;
}

// ---- front end ----

int SER_IsValidBaudrate(int32_t rate) {
  switch (rate) {
    case 1200:
    case 2400:
    case 4800:
    case 9600:
    case 19200:
    case 38400:
    case 115200: return 1;
    default: return 0;
  }
}

// The result tells about the port alone: the front end is enabled and the bit rate passed on even
// when the open fails or no device is named.
int SER_Open(int32_t, int32_t bitRate, int32_t mode) {
  SerialModeFlags[0] = uint8_t(mode);
  SerialLastError[0] = 0;
  // Moving the read index up to the write index discards bytes left from earlier.
  g_fe.readIndex = g_fe.writeIndex.load();
  SER_Status = 0;
  SerWin_Init();
  LaunchSerialThread(0);
  int ok = 0;
  if (SerialDeviceName[0]) {
    if (SerWin_OpenPort(SerialDeviceName, bitRate, 0)) {
      ok = 1;
      LaunchSerialThread(1);
    } else {
      SER_Status |= 0x20;
      std::snprintf(SerialLastError, sizeof SerialLastError, "Problem with \"%s\" : %s", SerialDeviceName,
                    SerWin_LastError);
      SimLogPrintf(SIM_LOG_TRACE, "%s", SerialLastError);
    }
  }
  g_fe.enabled = true;
  g_fe.txBusy = false;
  SER_SetBaudrate(bitRate);
  return ok;
}

int SER_SetBaudrate(int32_t rate) {
  // Held across both calls below, so the port cannot be closed between setting the rate and
  // reading it back.
  std::lock_guard<std::recursive_mutex> held(g_win.lock);
  if (g_win.fd < 0) {
    // Without a port the rate is only remembered.
    ComPortBitRate = rate;
    return 0;
  }
  const int ok = SerWin_SetBaudrate(rate);
  if (!ok) SimLogPrintf(SIM_LOG_TRACE, "Cannot set serial baudrate (%ld).", long(rate));
  // Read back after a refusal too, so the variable shows what the port runs at and not what was
  // asked.
  ComPortBitRate = SerWin_GetBaudrate();
  return ok;
}

int32_t SER_GetBaudrate(int32_t) { return ComPortBitRate; }

int SER_Transmit(int32_t, const uint8_t* bytes, int32_t length) {
  if (!bytes) return 0;
  if (length < 0) length = StrLenBounded(reinterpret_cast<const char*>(bytes), 0x7FFFFFFF);
  if (length == 0) return 1;
  g_fe.txBusy = true;
  // If 60 of 100 bytes go out, SentCharCount grows by 60 and the result is still 0.
  const int32_t n = SerWin_Transmit(bytes, length);
  if (n > 0) SentCharCount += n;
  // The driver has taken the bytes: the next single byte need not wait.
  g_fe.txBusy = false;
  return n >= length ? 1 : 0;
}

int SER_SendByte(uint8_t byte) {
  // Spins while SER_Transmit is handing over its bytes; after a million polls the byte is given up
  // and the time-out bit set.
  for (int32_t polls = 0; g_fe.txBusy; ++polls) {
    if (polls >= 1000000) {
      SER_Status |= 0x08;
      return 0;
    }
  }
  // The serial port's SER_PutByte counts the byte.
  g_fe.txBusy = false;
  const int32_t n = SerWin_Transmit(&byte, 1);
  // A failure of -1 becomes 0, so that SER_PutByte does not count a byte that was not sent.
  return n < 0 ? 0 : n;
}

int SER_PutByte(int32_t, int32_t, uint8_t byte) {
  int r = SER_SendByte(byte);
  if (r) ++SentCharCount;
  return r;
}

int SER_ReceiveByte(uint8_t* out) {
  const uint16_t r = g_fe.readIndex.load(std::memory_order_relaxed);
  // The acquire pairs with the release in SER_PutRxBytes, which makes the stored byte visible
  // along with the index. With a null out the byte stays in the ring.
  if (r == g_fe.writeIndex.load(std::memory_order_acquire) || !out) return 0;
  uint8_t byte = g_fe.ring[r];
  const int32_t mode = SerialModeFlags[0];
  // In these modes the top bit is dropped: 0xC1 is delivered as 0x41.
  if (mode == 1 || mode == 2) byte &= 0x7F;
  *out = byte;
  // Published after the byte was copied out, since the worker may overwrite the slot from then on.
  g_fe.readIndex.store(uint16_t((r + 1) & (kRingSize - 1)), std::memory_order_release);
  return 1;
}

int32_t SER_RxWaiting() {
  const uint16_t r = g_fe.readIndex.load(std::memory_order_acquire);
  const uint16_t w = g_fe.writeIndex.load(std::memory_order_acquire);
  return int32_t((w - r) & (kRingSize - 1));
}

int32_t SER_GetTxFree(int32_t) { return kRingSize - 1; }

void SER_PutRxBytes(const uint8_t* bytes, int32_t length) {
  if (!g_fe.enabled || !bytes) return;
  for (int32_t i = 0; i < length; ++i) {
    const uint16_t w = g_fe.writeIndex.load(std::memory_order_relaxed);
    const uint16_t next = uint16_t((w + 1) & (kRingSize - 1));
    // Moving onto the read index would make a full ring look empty, so the byte is dropped and the
    // overflow bit set. The loop goes on, as a reader may make room for later bytes.
    if (next == g_fe.readIndex.load(std::memory_order_acquire)) {
      SER_Status |= 0x02;
      continue;
    }
    g_fe.ring[w] = bytes[i];
    g_fe.writeIndex.store(next, std::memory_order_release);
    // Counted once readable: a count ahead of the ring would announce a byte
    // that a reader cannot take yet.
    ++SerCounters.rxWorkerChars;
  }
}

void SER_ResetCounters() {
  SerCounters.rxChars = 0;
  SerCounters.rxWorkerChars = 0;
  SentCharCount = 0;
  SerCounters.frames = 0;
}

void SER_ReportCounters() {
  LogPrintf(MSG_LEVEL_INFO, "Info: %ld [%ld] chars received, %ld chars sent via RS-232.", long(SerCounters.rxChars),
            long(SerCounters.rxWorkerChars), long(SentCharCount));
}

int SER_RemoteControlActive() { return RemoteControlState.active && (RemoteControlState.channelBits & 16) ? 1 : 0; }

void SerWin_ResetModule() {
  // Must come first: with the worker joined, nothing fills the ring while its indexes go back to
  // 0. SerialDeviceName keeps its value.
  SerWin_Exit();
  g_fe.enabled = false;
  SerialModeFlags[0] = SerialModeFlags[1] = 0;
  g_fe.readIndex = 0;
  g_fe.writeIndex = 0;
  g_fe.txBusy = false;
  ComPortBitRate = -1;
  SER_Status = 0;
  SerialLastError[0] = 0;
  SerWin_LastError[0] = 0;
  g_win.reports = 0;
  SER_ResetCounters();
}

// The state must not be 0, which would stay 0 for good. A state of 1 shifts out a 1, becomes
// 0x80200003 and returns 0x80; a state of 2 becomes 1 and returns 0.
uint8_t SER_NextPrnByte(uint32_t* state) {
  constexpr uint32_t kFeedbackMask = 0x80200003u;  // taps 32, 22, 2, 1 (maximal length)
  const bool out = *state & 1u;
  *state >>= 1;
  if (out) *state ^= kFeedbackMask;
  return uint8_t(*state >> 24);
}
