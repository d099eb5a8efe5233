// The sound-card back-ends: ALSA loaded at run time, none, and WAV files.
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "devices/audio.h"
#include "devices/wav_file.h"
#include "base/common_bytes.h"
#include "platform/clock.h"
#include "platform/regular_file.h"

namespace {

void SleepMs(int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ---- none: every open fails as without a sound card -----------------------

constexpr int32_t kNoDevice = 2;  // "device ID out of range"
int32_t NullOpen(int32_t) { return kNoDevice; }
// Transfers report failure as a negated code while opens return it positive, so a caller can tell
// an error from a count of samples; 0 here would read as a time-out.
int32_t NullIo(int16_t*, int32_t, int32_t) { return -2111; }
int32_t NullWrite(const int16_t*, int32_t, int32_t) { return -2115; }
int32_t NullQueued() { return 0; }
void NullClose() {}
const AudioBackend kNull = {"none", NullOpen, NullIo, NullClose, NullOpen, NullWrite, NullQueued, NullClose};

// ---- ALSA -----------------------------------------------------------------

struct Pcm;
using PcmOpen = int (*)(Pcm**, const char*, int, int);
using PcmSetParams = int (*)(Pcm*, int, int, unsigned, unsigned, int, unsigned);
using PcmIo = long (*)(Pcm*, void*, unsigned long);
using PcmWrite = long (*)(Pcm*, const void*, unsigned long);
using PcmWait = int (*)(Pcm*, int);
using PcmRecover = int (*)(Pcm*, int, int);
using PcmDelay = int (*)(Pcm*, long*);
using PcmSimple = int (*)(Pcm*);

// Values of ALSA's own enums and flags, written out because no ALSA header is included; they have
// to match the library's binary interface.
constexpr int kPlayback = 0, kCapture = 1, kNonBlock = 1, kS16Le = 2, kRwInterleaved = 3;
constexpr unsigned kLatencyUs = 200000;

// Both streams share one loaded library. The lock covers loading, opening, closing and the user
// count, but not transfers, so a stream has to be closed by the thread that reads or writes it.
struct Alsa {
  std::mutex lock;  // the two threads open and close their own streams
  void* library = nullptr;
  int users = 0;
  PcmOpen open = nullptr;
  PcmSetParams setParams = nullptr;
  PcmIo readi = nullptr;
  PcmWrite writei = nullptr;
  PcmWait wait = nullptr;
  PcmRecover recover = nullptr;
  PcmDelay delay = nullptr;
  PcmSimple start = nullptr, drop = nullptr, close = nullptr;
  Pcm* in = nullptr;
  Pcm* out = nullptr;
};
Alsa g_alsa;

// Resolves one symbol into a pointer of the caller's type. Nothing checks that type, so it has to
// match the library's real signature.
template <typename F>
bool Lookup(const char* name, F* out) {
  *out = reinterpret_cast<F>(dlsym(g_alsa.library, name));
  return *out != nullptr;
}

// Call with the lock held. Loading is all or nothing: one missing symbol unloads the library
// again, and a null library pointer is the only mark of "not loaded".
bool AlsaLoad() {
  if (g_alsa.library) return true;
  g_alsa.library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!g_alsa.library) return false;
  if (Lookup("snd_pcm_open", &g_alsa.open) && Lookup("snd_pcm_set_params", &g_alsa.setParams) &&
      Lookup("snd_pcm_readi", &g_alsa.readi) && Lookup("snd_pcm_writei", &g_alsa.writei) &&
      Lookup("snd_pcm_wait", &g_alsa.wait) && Lookup("snd_pcm_recover", &g_alsa.recover) &&
      Lookup("snd_pcm_delay", &g_alsa.delay) && Lookup("snd_pcm_start", &g_alsa.start) &&
      Lookup("snd_pcm_drop", &g_alsa.drop) && Lookup("snd_pcm_close", &g_alsa.close))
    return true;
  dlclose(g_alsa.library);
  g_alsa.library = nullptr;
  return false;
}

// Call with the lock held. Unloads once no stream is open; ALSA's cached configuration is freed
// first, because after dlclose nothing could free it.
void AlsaRelease() {
  if (g_alsa.users > 0 || !g_alsa.library) return;
  int (*freeConfig)() = nullptr;
  if (Lookup("snd_config_update_free_global", &freeConfig)) freeConfig();
  dlclose(g_alsa.library);
  g_alsa.library = nullptr;
}

// A failed open gives back what it took. If capture is already open (users is 1) and playback
// fails, AlsaRelease leaves the library loaded for capture.
int32_t AlsaOpen(Pcm** pcm, int stream, int32_t rate) {
  std::lock_guard<std::mutex> guard(g_alsa.lock);
  if (!AlsaLoad()) return 6;  // "no device driver present"
  if (g_alsa.open(pcm, "default", stream, kNonBlock) < 0) {
    *pcm = nullptr;
    AlsaRelease();
    return kNoDevice;
  }
  // One channel, with ALSA's own resampling allowed, so a rate the hardware lacks can still be
  // accepted. The latency of 200000 us is about 4410 frames at 22050 Hz.
  if (g_alsa.setParams(*pcm, kS16Le, kRwInterleaved, 1, unsigned(rate), 1, kLatencyUs) < 0) {
    g_alsa.close(*pcm);
    *pcm = nullptr;
    AlsaRelease();
    return 32;  // "unsupported wave format"
  }
  ++g_alsa.users;
  // Capture must be running before samples can arrive to be waited for; playback is started by the
  // writes to it.
  if (stream == kCapture) g_alsa.start(*pcm);
  return 0;
}

void AlsaClose(Pcm** pcm) {
  std::lock_guard<std::mutex> guard(g_alsa.lock);
  // A second close ends here, which keeps the user count in balance.
  if (!*pcm) return;
  // Drop discards the frames still queued, so closing does not wait for them to be played.
  g_alsa.drop(*pcm);
  g_alsa.close(*pcm);
  *pcm = nullptr;
  --g_alsa.users;
  AlsaRelease();
}

// Frames moved, 0 when the device had no room or data within the time-out.
template <typename Io, typename Buffer>
int32_t AlsaTransfer(Pcm* pcm, Io io, Buffer samples, int32_t n, int32_t timeoutMs, int32_t errorCode) {
  if (!pcm) return -errorCode;
  long r = io(pcm, samples, (unsigned long)n);
  // The streams are non-blocking, so "no room" or "no data" comes back as -EAGAIN. One wait of at
  // most 100 ms and one retry follow, never a loop.
  if (r == -EAGAIN) {
    g_alsa.wait(pcm, std::min<int32_t>(timeoutMs, 100));
    r = io(pcm, samples, (unsigned long)n);
    if (r == -EAGAIN) return 0;
  }
  if (r < 0) {
    // Recovery covers an underrun, an overrun or a suspended device. No samples moved in that
    // case, so 0 is returned and the caller can offer the block again.
    if (g_alsa.recover(pcm, int(r), 1) < 0) return -1;
    return 0;
  }
  return int32_t(r);
}

int32_t AlsaInOpen(int32_t rate) { return AlsaOpen(&g_alsa.in, kCapture, rate); }
int32_t AlsaInRead(int16_t* s, int32_t n, int32_t t) { return AlsaTransfer(g_alsa.in, g_alsa.readi, s, n, t, 2111); }
void AlsaInClose() { AlsaClose(&g_alsa.in); }
int32_t AlsaOutOpen(int32_t rate) { return AlsaOpen(&g_alsa.out, kPlayback, rate); }
int32_t AlsaOutWrite(const int16_t* s, int32_t n, int32_t t) {
  return AlsaTransfer(g_alsa.out, g_alsa.writei, s, n, t, 2115);
}
int32_t AlsaQueued() {
  long frames = 0;
  if (!g_alsa.out || g_alsa.delay(g_alsa.out, &frames) < 0) return 0;
  return int32_t(frames);
}
void AlsaOutClose() { AlsaClose(&g_alsa.out); }
const AudioBackend kAlsa = {"alsa",      AlsaInOpen, AlsaInRead,   AlsaInClose,
                            AlsaOutOpen, AlsaOutWrite, AlsaQueued, AlsaOutClose};

// ---- WAV files, paced by the terminal's clock ----------------------------

constexpr int32_t kWavPlayAhead = 16384;  // samples taken before the clock asks for them

// Each side pairs a start time with a running count of samples. What is due comes from the total
// elapsed time less that count, so irregular calls add no drift.
struct WavFiles {
  std::string playPath, capturePath;
  std::FILE* out = nullptr;
  int32_t outRate = 0;
  int64_t written = 0;
  uint64_t outStart = 0;
  std::FILE* in = nullptr;
  WavFormat inFormat{};
  int32_t inRate = 0;
  int64_t delivered = 0;
  uint64_t inStart = 0;
  // The first open of each side counts from the choice of the back-end, so
  // that a test's clock moves both from a known point.
  uint64_t origin = 0;
  bool outOpened = false, inOpened = false;
};
WavFiles g_wav;

// Rounds down: 500000 us at 11025 Hz give 5512 samples. The start must not lie after the clock, as
// the subtraction is unsigned.
int64_t SamplesSince(uint64_t startUs, int32_t rate) {
  return int64_t((Clock_Micros() - startUs) * uint64_t(rate) / 1000000u);
}

int32_t FileRead(void* file, void* buffer, int32_t n) {
  return int32_t(std::fread(buffer, 1, size_t(n), static_cast<std::FILE*>(file)));
}

void WavOutFinish() {
  if (!g_wav.out) return;
  uint8_t header[WAV_HEADER_SIZE];
  // The length is known only now, so the header written at open is overwritten in place.
  WAV_BuildHeader(header, 1, g_wav.outRate, 16, int32_t(g_wav.written));
  std::fseek(g_wav.out, 0, SEEK_SET);
  std::fwrite(header, 1, sizeof header, g_wav.out);
  std::fclose(g_wav.out);
  g_wav.out = nullptr;
}

int32_t WavOutOpen(int32_t rate) {
  // Finishes an earlier file first; opening with "wb" then empties whatever the path held.
  WavOutFinish();
  if (g_wav.playPath.empty()) return kNoDevice;
  g_wav.out = std::fopen(g_wav.playPath.c_str(), "wb");
  if (!g_wav.out) return 2108;
  uint8_t header[WAV_HEADER_SIZE];
  // Holds the header's place with a length of 0 until WavOutFinish writes the real one.
  WAV_BuildHeader(header, 1, rate, 16, 0);
  std::fwrite(header, 1, sizeof header, g_wav.out);
  g_wav.outRate = rate;
  g_wav.written = 0;
  // Later opens count from now; counting from the origin would turn the time spent closed into
  // room for samples.
  g_wav.outStart = g_wav.outOpened ? Clock_Micros() : g_wav.origin;
  g_wav.outOpened = true;
  return 0;
}

int32_t WavOutWrite(const int16_t* samples, int32_t n, int32_t timeoutMs) {
  if (!g_wav.out) return -2110;
  // At 11025 Hz, one second after the start and with 20000 samples written, the room is 11025 +
  // 16384 - 20000 = 7409.
  int64_t room = SamplesSince(g_wav.outStart, g_wav.outRate) + kWavPlayAhead - g_wav.written;
  if (room <= 0) {
    SleepMs(std::min<int32_t>(timeoutMs, 10));
    return 0;
  }
  int32_t take = int32_t(std::min<int64_t>(n, room));
  uint8_t bytes[2 * AUDIO_BLOCK_SAMPLES];
  int32_t done = 0;
  while (done < take) {
    int32_t part = std::min<int32_t>(take - done, AUDIO_BLOCK_SAMPLES);
    for (int32_t i = 0; i < part; ++i) PutLE16(bytes + 2 * i, uint16_t(samples[done + i]));
    if (std::fwrite(bytes, 2, size_t(part), g_wav.out) != size_t(part)) return -2109;
    done += part;
  }
  g_wav.written += take;
  return take;
}

int32_t WavQueued() {
  if (!g_wav.out) return 0;
  // In the same example 20000 - 11025 = 8975 samples count as not yet played.
  int64_t q = g_wav.written - SamplesSince(g_wav.outStart, g_wav.outRate);
  return q > 0 ? int32_t(std::min<int64_t>(q, kWavPlayAhead)) : 0;
}

// An empty capture path is no error: the stream stays null and WavInRead delivers silence at the
// given rate.
int32_t WavInOpen(int32_t rate) {
  if (g_wav.in) std::fclose(g_wav.in);
  g_wav.in = nullptr;
  g_wav.inFormat = WavFormat{};
  if (!g_wav.capturePath.empty()) {
    g_wav.in = OpenRegularFileStream(g_wav.capturePath.c_str());
    if (!g_wav.in) return 2101;
    // WAV_AT_DATA leaves the stream at the first sample, where WavInRead goes on reading. Other
    // layouts are refused here because the reader converts only 8-bit and 16-bit mono.
    if (WAV_ReadHeader(FileRead, g_wav.in, &g_wav.inFormat) != WAV_AT_DATA || g_wav.inFormat.channels != 1 ||
        (g_wav.inFormat.bits != 8 && g_wav.inFormat.bits != 16)) {
      std::fclose(g_wav.in);
      g_wav.in = nullptr;
      return 2105;
    }
  }
  g_wav.inRate = rate;
  g_wav.delivered = 0;
  g_wav.inStart = g_wav.inOpened ? Clock_Micros() : g_wav.origin;
  g_wav.inOpened = true;
  return 0;
}

// Samples from the file as far as the clock has gone; silence after its end.
int32_t WavInRead(int16_t* samples, int32_t n, int32_t timeoutMs) {
  int64_t due = SamplesSince(g_wav.inStart, g_wav.inRate) - g_wav.delivered;
  if (due <= 0) {
    SleepMs(std::min<int32_t>(timeoutMs, 10));
    return 0;
  }
  int32_t take = int32_t(std::min<int64_t>(n, due));
  // Used as a divisor only with a file open, when WavInOpen has made sure that it is 1 or 2.
  const int width = g_wav.inFormat.bits / 8;
  uint8_t bytes[2 * AUDIO_BLOCK_SAMPLES];
  for (int32_t done = 0; done < take;) {
    const int32_t part = std::min<int32_t>(take - done, AUDIO_BLOCK_SAMPLES);
    int32_t got = 0;
    if (g_wav.in) got = int32_t(std::fread(bytes, 1, size_t(part * width), g_wav.in)) / width;
    for (int32_t i = 0; i < got; ++i)
      samples[done + i] = width == 1 ? int16_t(bytes[i] * 256 - 32768) : GetLEInt16(bytes + 2 * i);
    // Fills what the file did not supply, so the caller gets the full count that the clock allows.
    // An 8-bit value of 128 converts to the same 0.
    std::fill(samples + done + got, samples + done + part, int16_t(0));
    done += part;
  }
  g_wav.delivered += take;
  return take;
}

void WavInClose() {
  if (g_wav.in) std::fclose(g_wav.in);
  g_wav.in = nullptr;
}

const AudioBackend kWav = {"wav", WavInOpen, WavInRead, WavInClose, WavOutOpen, WavOutWrite, WavQueued, WavOutFinish};

}  // namespace

const AudioBackend* AUDIO_AlsaBackend() { return &kAlsa; }
const AudioBackend* AUDIO_NullBackend() { return &kNull; }

// The state is shared, so a new call replaces the paths of the previous one. Both paths are
// copied, null becomes empty, and they take effect at the next open.
const AudioBackend* AUDIO_WavFileBackend(const char* playPath, const char* capturePath) {
  g_wav.playPath = playPath ? playPath : "";
  g_wav.capturePath = capturePath ? capturePath : "";
  g_wav.origin = Clock_Micros();
  g_wav.outOpened = g_wav.inOpened = false;
  return &kWav;
}
