/*
 * Plays one square-wave note at a time through ALSA, as a MIDI back-end. Open loads the library at
 * run time and starts a worker thread that keeps writing short blocks; ShortMessage only changes
 * the shared note number, which the worker picks up at its next block. Release undoes whatever
 * Open has reached and serves failure, closing and reopening alike.
 */
#include "devices/midi_tone_synth.h"

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace {
// The few ALSA entry points used, looked up by name.
struct Pcm;
using PcmOpen = int (*)(Pcm**, const char*, int, int);
using PcmSetParams = int (*)(Pcm*, int, int, unsigned, unsigned, int, unsigned);
using PcmWritei = long (*)(Pcm*, const void*, unsigned long);
using PcmRecover = int (*)(Pcm*, int, int);
using PcmDrop = int (*)(Pcm*);
using PcmClose = int (*)(Pcm*);

// Values of ALSA's own enumerations, repeated because its header is not included.
constexpr int kStreamPlayback = 0, kFormatS16Le = 2, kAccessRwInterleaved = 3;
constexpr unsigned kRate = 22050, kLatencyUs = 50000;
// 22050 / 100 is cut to 220 frames.
constexpr int kBlockFrames = kRate / 100;  // 10 ms
constexpr int16_t kAmplitude = 6000;

// Only stop and note change while the worker runs, so only they are atomic. The handle and the
// function pointers are set before the thread starts.
struct ToneSynth {
  void* library = nullptr;
  Pcm* pcm = nullptr;
  PcmWritei writei = nullptr;
  PcmRecover recover = nullptr;
  PcmDrop drop = nullptr;
  PcmClose close = nullptr;
  std::thread worker;
  std::atomic<bool> stop{false};
  std::atomic<int> note{0};  // 0: silence
};
ToneSynth g_synth;

template <typename F>
bool Lookup(void* lib, const char* name, F* out) {
  *out = reinterpret_cast<F>(dlsym(lib, name));
  return *out != nullptr;
}

void Play() {
  std::vector<int16_t> block(kBlockFrames);
  double phase = 0;
  while (!g_synth.stop.load()) {
    int note = g_synth.note.load();
    // Share of a period per frame. Note 69 is 440 Hz, a step of about 0.02 or some 50 frames per
    // period; 12 notes higher doubles it.
    double step = note ? 440.0 * std::pow(2.0, (note - 69) / 12.0) / kRate : 0;
    for (int16_t& s : block) {
      s = note ? (phase < 0.5 ? kAmplitude : int16_t(-kAmplitude)) : 0;
      // The phase carries over from block to block, so a held note has no jump at block borders.
      phase += step;
      if (phase >= 1) phase -= std::floor(phase);
    }
    // The blocking write paces the loop, and silence is written too, so the stream stays fed. An
    // error that cannot be recovered ends the thread, which Release still joins.
    long n = g_synth.writei(g_synth.pcm, block.data(), block.size());
    if (n < 0 && g_synth.recover(g_synth.pcm, int(n), 1) < 0) break;
  }
}

// Joins the worker before closing the stream it writes to, and unloads the library last because
// the calls above live in it. Each part is checked first, so a partly finished Open is fine.
void Release() {
  if (g_synth.worker.joinable()) {
    g_synth.stop = true;
    g_synth.worker.join();
  }
  if (g_synth.pcm) {
    g_synth.drop(g_synth.pcm);
    g_synth.close(g_synth.pcm);
    g_synth.pcm = nullptr;
  }
  if (g_synth.library) {
    // ALSA keeps its parsed configuration until told to free it.
    int (*freeConfig)() = nullptr;
    if (Lookup(g_synth.library, "snd_config_update_free_global", &freeConfig)) freeConfig();
    dlclose(g_synth.library);
  }
  g_synth.library = nullptr;
}

int Open(void*) {
  // Ends a running worker first; assigning to a std::thread that is still joinable would terminate
  // the program.
  Release();
  g_synth.library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!g_synth.library) return 0;
  PcmOpen open;
  PcmSetParams setParams;
  void* lib = g_synth.library;
  if (!Lookup(lib, "snd_pcm_open", &open) || !Lookup(lib, "snd_pcm_set_params", &setParams) ||
      !Lookup(lib, "snd_pcm_writei", &g_synth.writei) || !Lookup(lib, "snd_pcm_recover", &g_synth.recover) ||
      !Lookup(lib, "snd_pcm_drop", &g_synth.drop) || !Lookup(lib, "snd_pcm_close", &g_synth.close) ||
      open(&g_synth.pcm, "default", kStreamPlayback, 0) < 0) {
    // Keeps Release from calling drop and close, which may not have been found.
    g_synth.pcm = nullptr;
    Release();
    return 0;
  }
  if (setParams(g_synth.pcm, kFormatS16Le, kAccessRwInterleaved, 1, kRate, 1, kLatencyUs) < 0) {
    Release();
    return 0;
  }
  g_synth.note = 0;
  // Must be reset before the thread starts, or Play would return at once.
  g_synth.stop = false;
  g_synth.worker = std::thread(Play);
  return 1;
}

void Close(void*) { Release(); }

// Note on/off of any channel; other messages (program change) change nothing here.
void ShortMessage(void*, uint32_t message) {
  // 0x7F4590 splits into status 0x90, note 69 and velocity 127. A note-on with velocity 0 counts
  // as note-off. The newest note replaces the sounding one, and a note-off silences only its own
  // note: after 60 on, 64 on and 60 off, 64 keeps sounding.
  uint8_t status = message & 0xF0, note = (message >> 8) & 0x7F, velocity = (message >> 16) & 0x7F;
  if (status == 0x90 && velocity > 0) g_synth.note = note;
  else if ((status == 0x80 || status == 0x90) && g_synth.note.load() == note) g_synth.note = 0;
}

const MidiBackend kToneSynth = {Open, Close, ShortMessage, nullptr};
}  // namespace

const MidiBackend* MIDI_ToneSynthBackend() { return &kToneSynth; }
