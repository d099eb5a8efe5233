// Sound-card audio of the simulated terminal: an output ring that a thread plays
// and an input ring that a thread fills (and that feeds the microphone's DAQ
// channel), both of 32768 16-bit samples, exchanged without locks through
// atomic indexes and flags. The sound card sits behind a back-end: ALSA loaded
// at run time, a null one that never opens, or WAV files for tests.
#pragma once
#include <cstdint>

constexpr int32_t AUDIO_RING_SIZE = 32768;
constexpr int32_t AUDIO_BLOCK_SAMPLES = 4096;
constexpr int32_t AUDIO_MAX_RATE = 22050;

// Terminal side (the simulated terminal's thread).
int AUDIO_Init();
// 0 for rate 0 (nothing changes), else 1: both rates become min(rate, 22050).
int AUDIO_SetSampleRate(int32_t rate);
int32_t AUDIO_OutputRate();
int32_t AUDIO_InputRate();
int32_t AUDIO_OutRingFree();
// Appends n 8-bit unsigned samples (byte x 256 - 32768); 0 when fewer places are free.
int AUDIO_OutRingWrite8(const uint8_t* bytes, int32_t n);
// Replaces the ring's contents by a block that the output thread repeats; the
// output thread empties the ring before it takes the block.
int AUDIO_OutRingLoop8(const uint8_t* bytes, int32_t n);
// Asks the output thread to empty the ring; the active state is unchanged.
void AUDIO_OutRingReset();
void AUDIO_OutRingStart();
void AUDIO_OutRingStop();
int32_t AUDIO_OutPending();
void AUDIO_EnableInputCapture();
void AUDIO_DisableInputCapture();
int32_t AUDIO_InRingCount();
// min(n, waiting) samples as 8-bit unsigned values; 0 for a null buffer.
int32_t AUDIO_InRingRead8(uint8_t* buffer, int32_t n);
// Peak magnitude of the last n samples before the write index of the output
// ring (output non-zero) or the input ring.
int32_t AUDIO_RingPeak(int output, int32_t n);
// Appends samples to the input ring while capture is on (the input thread's
// side); samples that find the ring full are dropped. Returns those taken.
int32_t AUDIO_InRingPut(const int16_t* samples, int32_t n);
// Every block the input thread takes goes to the microphone's DAQ channel
// through this (Daq_StoreSamples, installed at start; none: the block is only
// in the ring).
extern void (*AUDIO_SamplesHook)(int channel, const int16_t* samples, int count, float inputInterval,
                                 float timeFraction, uint32_t time);

// Main window side: start and stop the two threads. A stop waits until both
// have ended; every wait inside them is bounded to 100 ms.
int AUDIO_W32_StartThreads();
int AUDIO_W32_StopThreads();
// Exit code of the last run of each thread (2 stopped, 3 failed; 0 never ran).
int32_t AUDIO_InputThreadExitCode();
int32_t AUDIO_OutputThreadExitCode();
// Sample rate of the input as the input thread measured it (0 while it does not run).
double AUDIO_MeasuredInputRate();

// Text of an error code: the sound system's codes 0..35 and the module's 2101..2118.
const char* AUDIO_ErrorText(int32_t code);
// The one pending error text (259 characters), written only while none is
// pending; both threads write it. Take copies it out and clears it: 1 when a
// text was pending.
void AUDIO_SetPendingError(const char* format, ...) __attribute__((format(printf, 1, 2)));
int AUDIO_TakePendingError(char* out, int32_t size);
int AUDIO_ErrorPending();

// The sound-card side. Each call is bounded: reads and writes wait at most
// timeoutMs (never above 100). Codes are those of AUDIO_ErrorText.
struct AudioBackend {
  const char* name;
  int32_t (*inOpen)(int32_t rate);                                // 0 or a code
  int32_t (*inRead)(int16_t* samples, int32_t n, int32_t timeoutMs);  // taken (0 on time-out) or -code
  void (*inClose)();
  int32_t (*outOpen)(int32_t rate);                                       // 0 or a code
  int32_t (*outWrite)(const int16_t* samples, int32_t n, int32_t timeoutMs);  // taken (0 on time-out) or -code
  int32_t (*outQueued)();  // samples handed over, not played (asked on the output thread only)
  void (*outClose)();
};
const AudioBackend* AUDIO_AlsaBackend();
const AudioBackend* AUDIO_NullBackend();
// Plays into a 16-bit mono WAV file and captures from a WAV file (8 or 16 bits,
// mono; null: silence), both paced by the terminal's clock (so a test moves
// them by hand). The output file is finished at every close.
const AudioBackend* AUDIO_WavFileBackend(const char* playPath, const char* capturePath);
void AUDIO_SetBackend(const AudioBackend* backend);

// Everything back to program start (tests); stops the threads first.
void AUDIO_ResetModule();
