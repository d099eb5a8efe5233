// The DAQ sampler: eight rings of time-stamped samples fed by the analog inputs,
// the microphone and the display variables, read by time and interval by the
// diagram, the display interpreter's "daq[n]" and the script library "daq".
//
// Ring times are the low 32 bits of the 40 kHz tick count. The sound-card thread
// writes the microphone ring while the graphical thread reads: the samples are
// relaxed atomics, the write index, wrapped flag and head time are published
// with release after the samples and read with acquire by Daq_Snapshot.
#pragma once
#include <atomic>
#include <cstdint>

#include "model/display_var_state.h"  // DAQ_CHANNELS: one ring for each

constexpr int DAQ_RING_SAMPLES = 16384;

// Status bits of Daq_ReadChannel.
constexpr int DAQ_ST_START_CLIPPED = 0x01;
constexpr int DAQ_ST_BEYOND_NEWEST = 0x02;
constexpr int DAQ_ST_FEWER = 0x04;
constexpr int DAQ_ST_WAIT_OLDEST = 0x08;
constexpr int DAQ_ST_WAIT_START = 0x10;
constexpr int DAQ_ST_BEFORE_OLDEST = 0x20;
// Flags of Daq_ReadChannel.
constexpr int DAQ_RD_NEWEST = 0x02;
constexpr int DAQ_RD_FIXED_LENGTH = 0x08;
constexpr int DAQ_RD_WAIT = 0x10;
// Element types of Daq_ReadChannel.
constexpr int DAQ_TYPE_INT = 1;
constexpr int DAQ_TYPE_FLOAT = 2;
// The marker of a value the ring could not give (fixed-length reads).
constexpr float DAQ_INVALID_FLOAT = -3.0e37f;
constexpr int32_t DAQ_INVALID_INT = -2147483647;

struct DaqRing {
  std::atomic<uint32_t> samples[DAQ_RING_SAMPLES];  // int32 or float32 bits
  std::atomic<int32_t> floatFlag;
  std::atomic<uint32_t> writeIndex;
  std::atomic<int32_t> wrapped;
  std::atomic<uint32_t> headTime;  // tick time of the newest sample, 0 = empty
  std::atomic<float> timeFraction;
  std::atomic<int32_t> periodTicks;
  std::atomic<float> period;  // seconds per sample
  // Samples published since the ring was cleared, and the count the writer may
  // be storing right now; a reader that raced with the writer sees the difference.
  std::atomic<uint64_t> written;
  std::atomic<uint64_t> claimed;
};

extern DaqRing DaqRings[DAQ_CHANNELS];

// Empties every ring; the period of every channel becomes 1 / the configured
// sample rate (1..99999 per second), else 0.001 s. The channel sources stay with
// the assignment of the display variables.
void Daq_Init();
void Daq_Poll();

void Daq_SetSamplePeriod(int channel, float seconds);
float Daq_GetPeriod(int channel);
int32_t Daq_GetPeriodTicks(int channel);

// Appends one value (int32 or float bits) at the time, filling gaps by repetition.
void Daq_PutSample(int channel, uint32_t valueBits, int floatFlag, uint32_t time);
// A block of 16-bit samples from the sound-card thread, resampled to the
// channel's period; the input interval in seconds, the first sample at time plus
// the fraction of a tick.
void Daq_StoreSamples(int channel, const int16_t* samples, int count, float inputInterval, float timeFraction,
                      uint32_t time);

// A consistent reading of the ring's write index, sample count and head time.
void Daq_Snapshot(const DaqRing* ring, uint32_t* writeIndex, uint32_t* count, uint32_t* headTime);
uint32_t Daq_NewestSampleTime(const DaqRing* ring);
int32_t Daq_ReadableCount(const DaqRing* ring);
uint32_t Daq_OldestSampleTime(const DaqRing* ring);
uint32_t Daq_SampleTimeAt(const DaqRing* ring, uint32_t index);
uint32_t Daq_IndexAtTime(const DaqRing* ring, uint32_t time);

// Reads n values from the time start (0: the oldest, or with DAQ_RD_NEWEST the
// newest span) at the interval x (seconds, 0 = the channel's period) into the
// destination as int32 or float32. *time receives the time just after the last
// value written. Returns the number of values written.
int Daq_ReadChannel(int channel, int n, uint32_t start, int* status, uint32_t* time, int flags, int type,
                    void* destination, float x);
