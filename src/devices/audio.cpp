/*
 * Moves sound between the terminal and an exchangeable audio back-end through two sample rings,
 * each served by its own thread. The terminal writes 8-bit samples to the output ring; the output
 * thread gathers them into blocks for the back-end and pads the last one with silence when the
 * ring runs dry. The input thread reads blocks, puts them into the input ring while capture is on
 * and offers them to AUDIO_SamplesHook. The rings work with atomic indices instead of a lock,
 * while errors from both threads share one mutex-protected text that waits until it is taken.
 */
#include "devices/audio.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "devices/tim_timebase.h"
#include "base/common_text.h"
#include "model/display_var_state.h"

// Called on the input thread, with samples that are valid only during the call because the block
// is reused. The pointer is not atomic, so set it while that thread is stopped.
void (*AUDIO_SamplesHook)(int channel, const int16_t* samples, int count, float inputInterval, float timeFraction,
                          uint32_t time) = nullptr;

namespace {

// Masking replaces the modulo for ring indices, which requires AUDIO_RING_SIZE to be a power of
// two.
constexpr int32_t kMask = AUDIO_RING_SIZE - 1;
constexpr int32_t kIdleSleepMs = 50;
constexpr int32_t kWaitStepMs = 100;   // no wait inside a thread is longer
constexpr int32_t kInputWaitMs = 1000;  // a block not filled by then is a time-out
constexpr int32_t kOutputWaitMs = 1000;
constexpr int32_t kMicrophoneInput = 8;

// No sound card at all is reported by the thread that gives up, not as an open error.
bool NoDevice(int32_t code) { return code == 2 || code == 6; }

// Output ring: the terminal writes and moves the write index, the output thread
// reads and moves the read index. Emptying the ring is a request that carries
// the write index at the time; the output thread moves its read index there.
struct OutRing {
  int16_t samples[AUDIO_RING_SIZE];
  std::atomic<int32_t> write{0}, read{0};
  std::atomic<int32_t> active{0}, loop{0};
  std::atomic<int32_t> loopStart{0};
  std::atomic<int32_t> discardTo{-1};  // -1: no request
};

struct InRing {
  int16_t samples[AUDIO_RING_SIZE];
  std::atomic<int32_t> write{0}, read{0};
  std::atomic<int32_t> capture{0};
};

struct Worker {
  std::thread thread;
  std::atomic<int32_t> stop{0}, running{0}, exitCode{0};
};

// Output and Input hold plain fields because only their own thread touches them while it runs; the
// module reset changes them after both threads have been joined.
struct Output {
  int32_t open = 0;
  int16_t block[AUDIO_BLOCK_SAMPLES];
  int32_t fill = 0;  // samples in block
  int32_t lastError = 0;
};

struct Input {
  int32_t open = 0;
  int32_t lastError = 0;
  int32_t lastReported = 0;
  uint32_t clock = 0;  // own 40 kHz sample clock of the DAQ feed
  double fraction = 0;
};

OutRing g_out;
InRing g_in;
Worker g_inWorker, g_outWorker;
Output g_output;
Input g_input;
std::atomic<int32_t> g_outRate{11025}, g_inRate{11025};
std::atomic<double> g_measuredInRate{0};
// Samples in the output thread's block not handed to the back-end yet, and
// samples the back-end holds unplayed, as the output thread saw them last.
std::atomic<int32_t> g_blockPending{0};
std::atomic<int32_t> g_backendQueued{0};
// Samples the output thread moves between the ring, its block and the back-end:
// counted here until each of those counts has them, so no sum misses them.
std::atomic<int32_t> g_inFlight{0};
std::atomic<const AudioBackend*> g_backend{nullptr};

std::mutex g_errorLock;
// An empty text means that no error is pending.
char g_pendingError[260];

const AudioBackend* Backend() {
  const AudioBackend* b = g_backend.load();
  return b ? b : AUDIO_AlsaBackend();
}

// The mask makes the difference right across the wrap: write 5 and read AUDIO_RING_SIZE - 3 give
// 8. Equal indices mean empty, so a ring holds at most AUDIO_RING_SIZE - 1 samples.
int32_t RingCount(int32_t write, int32_t read) { return (write - read) & kMask; }

void SleepMs(int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ---- sound-card side ------------------------------------------------------

void OutClose() {
  g_output.open = 0;
  Backend()->outClose();
  // A partly filled block is dropped here; whoever wants it played must pad it before closing.
  g_output.fill = 0;
  g_blockPending = 0;
  g_backendQueued = 0;
}

// Opens one side of the sound card; a failure closes it again, keeps the code
// and writes the text (not for a missing sound card). 1 when it is open.
int OpenSide(int32_t (*open)(int32_t), void (*close)(), int32_t rate, int32_t* lastError, const char* failText) {
  // The rate is handed over only at this point, so a new rate takes effect at the next open, not
  // on a side that is already open.
  const int32_t code = open(rate);
  if (code == 0) return 1;
  close();
  *lastError = code;
  if (!NoDevice(code)) AUDIO_SetPendingError(failText, AUDIO_ErrorText(code));
  return 0;
}

int OutOpen() {
  if (g_output.open) OutClose();
  g_output.fill = 0;
  std::memset(g_output.block, 0, sizeof g_output.block);
  g_output.open = OpenSide(Backend()->outOpen, Backend()->outClose, g_outRate.load(), &g_output.lastError,
                           "waveOutOpen failed, EC=%s .");
  return g_output.open;
}

// Hands the full block to the back-end, waiting in bounded steps while the stop
// flag is clear; 0 on a time-out or an error.
int FlushBlock() {
  if (!g_output.open || g_output.fill <= 0) return 1;
  // The back-end may take the block in pieces. Only empty steps add to the waiting time, and
  // progress does not clear it, so ten empty steps of 100 ms in one block end the attempt.
  int32_t done = 0, waited = 0;
  while (done < g_output.fill) {
    int32_t n = Backend()->outWrite(g_output.block + done, g_output.fill - done, kWaitStepMs);
    if (n < 0) {
      g_output.lastError = -n;
      AUDIO_SetPendingError("waveOutWrite() failed; EC=%s .", AUDIO_ErrorText(-n));
      g_output.fill = 0;
      return 0;
    }
    done += n;
    if (n == 0) {
      waited += kWaitStepMs;
      if (g_outWorker.stop.load() || waited >= kOutputWaitMs) {
        AUDIO_SetPendingError("WriteOutput: Timed out waiting for a buffer [%d] !", 0);
        g_output.fill = 0;
        return 0;
      }
    }
  }
  g_output.fill = 0;
  return 1;
}

// Appends n samples to the block, or silence when samples is null, and flushes each time the block
// is full. After a failed flush it returns the number consumed up to then, and the block is
// discarded; -1 means that nothing was accepted.
int32_t WriteSamples(const int16_t* samples, int32_t n) {
  if (n <= 0) return -1;
  if (!g_output.open) {
    g_output.lastError = 2115;
    return -1;
  }
  for (int32_t i = 0; i < n; ++i) {
    g_output.block[g_output.fill++] = samples ? samples[i] : 0;
    if (g_output.fill == AUDIO_BLOCK_SAMPLES && !FlushBlock()) {
      g_blockPending = 0;
      return i + 1;
    }
  }
  g_blockPending = g_output.fill;
  return n;
}

void PadOutputBlock() {
  if (!g_output.open && !OutOpen()) return;
  if (g_output.fill == 0) return;
  // Adding exactly the missing samples fills the block, which makes WriteSamples flush it. Without
  // this the end of a sound would stay in the block until more samples came.
  WriteSamples(nullptr, AUDIO_BLOCK_SAMPLES - g_output.fill);
  g_blockPending = 0;
}

void InClose() {
  g_input.open = 0;
  Backend()->inClose();
}

int InOpen() {
  if (g_input.open) InClose();
  g_input.open = OpenSide(Backend()->inOpen, Backend()->inClose, g_inRate.load(), &g_input.lastError,
                          "waveInOpen() failed, EC=%s .");
  return g_input.open;
}

// n samples, or -1 with the last error code set.
int32_t ReadInput(int16_t* samples, int32_t n) {
  if (!g_input.open) {
    g_input.lastError = 2111;
    return -1;
  }
  int32_t got = 0, waited = 0;
  while (got < n) {
    // Each read waits one short step at most, so that a stop request is noticed between steps even
    // when no input arrives.
    int32_t r = Backend()->inRead(samples + got, n - got, kWaitStepMs);
    if (r < 0) {
      g_input.lastError = -r;
      return -1;
    }
    got += r;
    if (r == 0) {
      waited += kWaitStepMs;
      if (g_inWorker.stop.load()) return -1;
      if (waited >= kInputWaitMs) {
        // An error code that is already set is more specific than the time-out and is kept.
        if (!g_input.lastError) g_input.lastError = 2114;
        AUDIO_SetPendingError("Timed out waiting for input from soundcard");
        return -1;
      }
    }
  }
  return n;
}

void FeedDaq(const int16_t* block, uint32_t t) {
  const int32_t channel = DaqAnalogInputChannel[kMicrophoneInput];
  const int32_t rate = g_inRate.load();
  if (channel < 0 || rate <= 0) return;
  // The signed difference of the unsigned clocks stays right when they wrap. Up to 4000 ticks (100
  // ms) of drift is tolerated so that block times remain evenly spaced; beyond that the clock
  // jumps to t.
  int32_t diff = int32_t(g_input.clock - t);
  if (diff > 4000 || diff < -4000) {
    g_input.clock = t;
    g_input.fraction = 0;
  }
  if (AUDIO_SamplesHook)
    AUDIO_SamplesHook(channel, block, AUDIO_BLOCK_SAMPLES, 1.0f / float(rate), float(g_input.fraction), g_input.clock);
  // The rest below one tick is carried to the next block, otherwise the clock would fall behind.
  // At 11025 Hz, 100 samples last 362.81 ticks: the clock moves by 362 and 0.81 remains.
  g_input.fraction += double(AUDIO_BLOCK_SAMPLES) * 40000.0 / rate;
  uint32_t whole = uint32_t(g_input.fraction);
  g_input.clock += whole;
  g_input.fraction -= whole;
}

void InputThread() {
  g_inRate = 11025;
  int16_t block[AUDIO_BLOCK_SAMPLES];
  int32_t exitCode = 2;
  if (!InOpen()) {
    exitCode = 3;
  } else {
    auto started = std::chrono::steady_clock::now();
    int64_t total = 0;
    while (!g_inWorker.stop.load()) {
      if (!g_input.open && !InOpen()) {
        AUDIO_SetPendingError("AUDIO_W32_InOpen() failed; exiting input thread .");
        exitCode = 3;
        break;
      }
      if (ReadInput(block, AUDIO_BLOCK_SAMPLES) < AUDIO_BLOCK_SAMPLES) {
        if (g_inWorker.stop.load()) break;
        int32_t code = g_input.lastError;
        // For these codes the side is closed here and the loop opens it again on its next round.
        bool reopen = (code >= 32 && code <= 35) || code == 2112 || code == 2114 || code == 2111;
        if (reopen) {
          // The same failure is reported once in a row, so a device that keeps failing does not
          // refill the error text after each attempt. A good block clears the memory.
          if (g_input.lastReported != code) {
            if (code == 2111) AUDIO_SetPendingError("wave-Input failed, Surprise in line %d .", 1129);
            else AUDIO_SetPendingError("wave-Input failed, EC=%s .", AUDIO_ErrorText(code));
          }
          g_input.lastReported = code;
          g_input.lastError = 0;
          InClose();
        }
        continue;
      }
      g_input.lastReported = 0;
      total += AUDIO_BLOCK_SAMPLES;
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      // This is the average since the thread started, reopen times included. During the first
      // second it would be too rough, so the nominal rate stands in.
      g_measuredInRate = seconds > 1.0 ? double(total) / seconds : double(g_inRate.load());
      // The time is taken right after the block arrived and before the ring and the hook can delay
      // it.
      TIM_UpdateTicks();
      uint32_t t = uint32_t(TIM_Ticks40k.load());
      AUDIO_InRingPut(block, AUDIO_BLOCK_SAMPLES);
      FeedDaq(block, t);
    }
  }
  InClose();
  g_measuredInRate = 0;
  // The exit code is 2 after a requested stop and 3 when the sound card could not be opened. It is
  // stored before running is cleared, so whoever sees the thread as ended also finds its code.
  g_inWorker.exitCode = exitCode;
  g_inWorker.running = 0;
}

// Moves the read index where a reset or a new loop block asked for.
void TakeDiscardRequest() {
  // The exchange takes a request and clears it in one step, so that a request arriving meanwhile
  // is not wiped out unseen.
  int32_t to = g_out.discardTo.exchange(-1);
  if (to >= 0) g_out.read.store(to, std::memory_order_release);
}

void OutputThread() {
  g_outRate = 11025;
  int16_t chunk[AUDIO_BLOCK_SAMPLES];
  bool wroteSinceIdle = false;
  int32_t exitCode = 2;
  while (!g_outWorker.stop.load()) {
    if (g_output.open) g_backendQueued = Backend()->outQueued();
    TakeDiscardRequest();
    int32_t count = 0;
    if (g_out.active.load(std::memory_order_acquire)) {
      int32_t w = g_out.write.load(std::memory_order_acquire), r = g_out.read.load();
      // In loop mode an exhausted ring is rewound to the start of the loop block. The write index
      // stays put, so the same samples count as unread again.
      if (g_out.loop.load(std::memory_order_acquire) && r == w) {
        r = g_out.loopStart.load();
        g_out.read.store(r, std::memory_order_release);
      }
      count = RingCount(w, r);
    }
    if (count > 0) {
      if (!g_output.open && !OutOpen()) {
        AUDIO_SetPendingError("AUDIO_W32_OutOpen() failed; exiting output thread .");
        exitCode = 3;
        break;
      }
      int32_t r = g_out.read.load();
      int32_t n = count < AUDIO_BLOCK_SAMPLES ? count : AUDIO_BLOCK_SAMPLES;
      for (int32_t i = 0; i < n; ++i) chunk[i] = g_out.samples[(r + i) & kMask];
      // Counting the samples as in flight before the read index moves means AUDIO_OutPending may
      // briefly count them twice but does not lose them. The count is cleared only after the block
      // and back-end counts are up to date.
      g_inFlight = n;
      g_out.read.store((r + n) & kMask, std::memory_order_release);
      int32_t written = WriteSamples(chunk, n);
      if (g_output.open) g_backendQueued = Backend()->outQueued();
      g_inFlight = 0;
      if (written < n) AUDIO_SetPendingError("Output failed: Only %d instead of %d samples written.", written, n);
      if (written > 0) {
        wroteSinceIdle = true;
        // While samples flow there is no sleep, as the back-end's own waiting sets the pace; a
        // failed write falls through to the sleep instead of retrying at once.
        continue;
      }
    } else if (wroteSinceIdle) {
      // The ring has run dry, so the rest of the sound is padded and flushed once; the flag
      // prevents further padding until new samples have been written.
      g_inFlight = g_blockPending.load();
      PadOutputBlock();
      if (g_output.open) g_backendQueued = Backend()->outQueued();
      g_inFlight = 0;
      wroteSinceIdle = false;
    }
    SleepMs(kIdleSleepMs);
  }
  OutClose();
  g_outWorker.exitCode = exitCode;
  g_outWorker.running = 0;
}

void Start(Worker& w, void (*body)()) {
  if (w.running.load()) return;
  // A thread that ended by itself is still joinable, and assigning over a joinable std::thread
  // terminates the program.
  if (w.thread.joinable()) w.thread.join();
  w.stop = 0;
  w.exitCode = 0;
  // Set before the thread exists, because the thread clears it itself and may do so at once.
  w.running = 1;
  w.thread = std::thread(body);
}

void Stop(Worker& w) {
  w.stop = 1;
  if (w.thread.joinable()) w.thread.join();
  w.running = 0;
}

}  // namespace

// ---- error texts ----------------------------------------------------------

const char* AUDIO_ErrorText(int32_t code) {
  struct Entry {
    int32_t code;
    const char* text;
  };
  static const Entry kTexts[] = {
      {0, "no error"},
      {1, "unspecified MMSYS error"},
      {2, "device ID out of range"},
      {3, "driver failed enable"},
      {4, "device already allocated"},
      {5, "device handle is invalid"},
      {6, "no device driver present"},
      {7, "memory allocation error"},
      {8, "function isn't supported"},
      {9, "error value out of range"},
      {10, "invalid flag passed"},
      {11, "invalid parameter passed"},
      {12, "handle being used"},
      {20, "driver does not call DriverCallback"},
      {32, "unsupported wave format"},
      {33, "still something playing"},
      {34, "header not prepared"},
      {35, "device is synchronous"},
      {2101, "can't open wave file for input"},
      {2102, "file is not a RIFF wave type"},
      {2103, "invalid wave file"},
      {2104, "no data in file"},
      {2105, "not a supported data type"},
      {2106, "error reading data from file"},
      {2107, "tried to read and file is not open"},
      {2108, "can't open wave file for output"},
      {2109, "error writing to wave file"},
      {2110, "tried to write and file is not open"},
      {2111, "tried to read and soundcard is not open"},
      {2112, "input buffers overflowed"},
      {2113, "input buffer critically full"},
      {2114, "timed out waiting for input buffers"},
      {2115, "tried to write and soundcard is not open"},
      {2116, "output buffers underflowed"},
      {2117, "output buffer critically empty"},
      {2118, "timed out waiting for output buffers"},
  };
  for (const Entry& e : kTexts)
    if (e.code == code) return e.text;
  // Any other code: the system's text for it, else a number.
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  thread_local char text[128];
  // The table comes first, so code 5 gives its text for an invalid handle and not the system's
  // text for error 5. The prefix check catches numbers the system has no text for.
  const char* system = code > 0 && code < 200 ? std::strerror(code) : nullptr;
  if (system && std::strncmp(system, "Unknown error", 13) != 0) StrCopyBounded(text, system, sizeof text);
  else std::snprintf(text, sizeof text, "unknown error #%d", int(code));
  return text;
}

void AUDIO_SetPendingError(const char* format, ...) {
  std::lock_guard<std::mutex> lock(g_errorLock);
  // The first error is kept until it is taken, and later ones are dropped, since they are often
  // just consequences of it.
  if (g_pendingError[0]) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(g_pendingError, sizeof g_pendingError, format, args);
  va_end(args);
}

int AUDIO_TakePendingError(char* out, int32_t size) {
  std::lock_guard<std::mutex> lock(g_errorLock);
  if (!g_pendingError[0]) return 0;
  if (out && size > 0) StrCopyBounded(out, g_pendingError, size);
  g_pendingError[0] = 0;
  return 1;
}

int AUDIO_ErrorPending() {
  std::lock_guard<std::mutex> lock(g_errorLock);
  return g_pendingError[0] != 0;
}

// ---- terminal side --------------------------------------------------------

int AUDIO_Init() { return 1; }

// Sets both directions; 0 is refused and rates above AUDIO_MAX_RATE are lowered to it. Each thread
// puts its rate back to 11025 as it starts, so a rate set before that is lost.
int AUDIO_SetSampleRate(int32_t rate) {
  if (rate == 0) return 0;
  if (rate > AUDIO_MAX_RATE) rate = AUDIO_MAX_RATE;
  g_outRate = rate;
  g_inRate = rate;
  return 1;
}

int32_t AUDIO_OutputRate() { return g_outRate.load(); }
int32_t AUDIO_InputRate() { return g_inRate.load(); }

namespace {
// The read index as the terminal sees it: a pending request counts as done.
int32_t EffectiveRead() {
  int32_t to = g_out.discardTo.load(std::memory_order_acquire);
  return to >= 0 ? to : g_out.read.load(std::memory_order_acquire);
}
}  // namespace

int32_t AUDIO_OutRingFree() {
  if (!g_out.active.load()) return AUDIO_RING_SIZE - 1;
  return AUDIO_RING_SIZE - 1 - RingCount(g_out.write.load(), EffectiveRead());
}

int AUDIO_OutRingWrite8(const uint8_t* bytes, int32_t n) {
  if (!bytes || n < 0) return 0;
  int32_t used = g_out.active.load() ? RingCount(g_out.write.load(), EffectiveRead()) : 0;
  if (!g_out.active.load()) {
    // An inactive ring is empty for the writer: whatever it held is dropped.
    g_out.discardTo.store(g_out.write.load(), std::memory_order_release);
  }
  // A block is taken whole or not at all.
  if (n > AUDIO_RING_SIZE - 1 - used) return 0;
  g_out.loop.store(0, std::memory_order_release);
  int32_t w = g_out.write.load();
  // Unsigned bytes become signed samples around 128: 0 gives -32768, 128 gives 0 and 255 gives
  // 32512.
  for (int32_t i = 0; i < n; ++i) g_out.samples[(w + i) & kMask] = int16_t(bytes[i] * 256 - 32768);
  // The release store comes after the samples, so a reader that sees the new index also sees the
  // data behind it.
  g_out.write.store((w + n) & kMask, std::memory_order_release);
  g_out.active.store(1, std::memory_order_release);
  return 1;
}

int AUDIO_OutRingLoop8(const uint8_t* bytes, int32_t n) {
  // Making the ring inactive first lets the write below treat it as empty, so the block may use
  // the full capacity. If the block is refused, the ring stays inactive and its old contents are
  // dropped.
  g_out.active.store(0, std::memory_order_release);
  const int32_t start = g_out.write.load();
  g_out.discardTo.store(start, std::memory_order_release);
  if (!AUDIO_OutRingWrite8(bytes, n)) return 0;
  // The start must be in place before the loop flag, as the output thread rewinds to it once it
  // sees the flag. The write above has cleared that flag, which is also how a plain write ends a
  // loop.
  g_out.loopStart.store(start, std::memory_order_release);
  g_out.loop.store(1, std::memory_order_release);
  g_out.active.store(1, std::memory_order_release);
  return 1;
}

void AUDIO_OutRingReset() { g_out.discardTo.store(g_out.write.load(), std::memory_order_release); }
void AUDIO_OutRingStart() { g_out.active.store(1, std::memory_order_release); }
// Stopping leaves the unread samples in place, so a start resumes them; a write in between drops
// them.
void AUDIO_OutRingStop() { g_out.active.store(0, std::memory_order_release); }

int32_t AUDIO_OutPending() {
  if (!g_out.active.load()) return 0;
  int32_t n = RingCount(g_out.write.load(), EffectiveRead());
  if (g_outWorker.running.load()) {
    // The samples on their way (read after the ring), then the thread's block and the
    // back-end's queue, which were brought up to date before the way was cleared.
    n += g_inFlight.load();
    const int32_t queued = g_backendQueued.load();
    if (queued > 0) n += queued;
    n += g_blockPending.load();
  }
  return n;
}

void AUDIO_EnableInputCapture() { g_in.capture.store(1, std::memory_order_release); }
void AUDIO_DisableInputCapture() { g_in.capture.store(0, std::memory_order_release); }

int32_t AUDIO_InRingCount() {
  return RingCount(g_in.write.load(std::memory_order_acquire), g_in.read.load());
}

int32_t AUDIO_InRingRead8(uint8_t* buffer, int32_t n) {
  if (!buffer || n <= 0) return 0;
  int32_t r = g_in.read.load(), waiting = AUDIO_InRingCount();
  if (n > waiting) n = waiting;
  for (int32_t i = 0; i < n; ++i) {
    int16_t v = g_in.samples[(r + i) & kMask];
    // The lowest sample needs its own case: -32768 + 32767 is -1, which would shift to -1 and
    // become 255, the loudest opposite value. Otherwise 0 gives 127, 1 gives 128 and 32767 gives
    // 255.
    buffer[i] = v == -32768 ? 0 : uint8_t((v + 32767) >> 8);
  }
  g_in.read.store((r + n) & kMask, std::memory_order_release);
  return n;
}

// Looks back from the write index over the newest n samples, whether or not they have been read,
// and leaves the indices alone. The 32-bit value lets -32768 turn into 32768 without overflow.
int32_t AUDIO_RingPeak(int output, int32_t n) {
  const int16_t* samples = output ? g_out.samples : g_in.samples;
  const int32_t w = output ? g_out.write.load(std::memory_order_acquire) : g_in.write.load(std::memory_order_acquire);
  int32_t peak = 0;
  for (int32_t i = 1; i <= n && i < AUDIO_RING_SIZE; ++i) {
    int32_t v = samples[(w - i) & kMask];
    if (v < 0) v = -v;
    if (v > peak) peak = v;
  }
  return peak;
}

int32_t AUDIO_InRingPut(const int16_t* samples, int32_t n) {
  if (!samples || !g_in.capture.load(std::memory_order_acquire)) return 0;
  int32_t w = g_in.write.load(), taken = 0;
  for (int32_t i = 0; i < n; ++i) {
    // A full ring keeps its older samples and refuses the new ones; the return value tells how
    // many fitted.
    if (RingCount(w, g_in.read.load(std::memory_order_acquire)) == AUDIO_RING_SIZE - 1) break;
    g_in.samples[w] = samples[i];
    w = (w + 1) & kMask;
    ++taken;
  }
  g_in.write.store(w, std::memory_order_release);
  return taken;
}

// ---- threads --------------------------------------------------------------

int AUDIO_W32_StartThreads() {
  Start(g_inWorker, InputThread);
  Start(g_outWorker, OutputThread);
  return 1;
}

int AUDIO_W32_StopThreads() {
  // Both flags are raised before the first join, so the threads wind down side by side and not one
  // after the other.
  g_inWorker.stop = 1;
  g_outWorker.stop = 1;
  Stop(g_inWorker);
  Stop(g_outWorker);
  return 1;
}

int32_t AUDIO_InputThreadExitCode() { return g_inWorker.exitCode.load(); }
int32_t AUDIO_OutputThreadExitCode() { return g_outWorker.exitCode.load(); }
double AUDIO_MeasuredInputRate() { return g_measuredInRate.load(); }

// Only the pointer is kept, so the table must outlive its use. Change it while the threads are
// stopped, or a device opened through one back-end would be closed through another.
void AUDIO_SetBackend(const AudioBackend* backend) { g_backend = backend; }

void AUDIO_ResetModule() {
  // The threads have to be gone first: they still close their devices through the current
  // back-end, and the fields reset below are not all atomic.
  AUDIO_W32_StopThreads();
  g_inWorker.exitCode = g_outWorker.exitCode = 0;
  g_out.write = g_out.read = g_out.active = g_out.loop = g_out.loopStart = 0;
  g_out.discardTo = -1;
  g_in.write = g_in.read = g_in.capture = 0;
  g_outRate = g_inRate = 11025;
  g_output.fill = g_output.lastError = 0;
  g_blockPending = 0;
  g_inFlight = 0;
  g_input = Input{};
  AUDIO_TakePendingError(nullptr, 0);
  g_backend = nullptr;
}
