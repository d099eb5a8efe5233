// The DAQ rings: periods, writers with gap filling and resampling, consistent
// snapshots, time queries and the reading by time and interval.
#include "devices/daq.h"

#include <cmath>
#include <cstring>

#include "model/appl_data.h"
#include "base/common_numbers.h"

// In each ring writeIndex is the next slot to fill, headTime the ring time up to which samples
// exist, and written a running total that does not wrap with the index. A headTime of 0 means the
// ring is empty.
DaqRing DaqRings[DAQ_CHANNELS];

namespace {
// Wrapping by mask requires DAQ_RING_SAMPLES to be a power of two.
constexpr uint32_t kMask = DAQ_RING_SAMPLES - 1;
// Ring time counts ticks of 25 microseconds, so a period of 1 ms is 40 ticks.
constexpr double kTicksPerSecond = 40000.0;

int32_t TicksOf(double seconds) { return DoubleToInt32(seconds * kTicksPerSecond + 0.5); }
// Ticks per sample with their fraction; a period stored as a float that stands
// for a whole number of ticks counts as that number.
double TicksPerSample(float period) {
  // The float nearest to 0.001 gives about 40.000002 ticks, which is taken as 40; a period of
  // 1/3000 s keeps its 13.33.
  const double t = double(period) * kTicksPerSecond;
  const double whole = std::round(t);
  return std::abs(t - whole) < 1e-3 ? whole : t;
}
// Signed distance from b to a in 32-bit ring time.
int32_t Diff(uint32_t a, uint32_t b) { return int32_t(a - b); }

// Null for a channel out of range: writers then drop the data, while the period getters answer for
// channel 0.
DaqRing* RingOf(int channel) { return channel >= 0 && channel < DAQ_CHANNELS ? &DaqRings[channel] : nullptr; }

// Writes a run of samples behind the published write index and publishes them
// at the end. Before touching a slot the writer claims it, so that a reader who
// saw a new value also sees the claim (release fence before the stores).
class RingWriter {
 public:
  // Relaxed loads suffice because the writer reads back its own values. This needs one writer per
  // ring at a time; two would start from the same index and total.
  explicit RingWriter(DaqRing* r)
      : r_(r),
        index_(r->writeIndex.load(std::memory_order_relaxed)),
        wrapped_(r->wrapped.load(std::memory_order_relaxed)),
        base_(r->written.load(std::memory_order_relaxed)) {}
  // Claims slots in blocks of 256, so the fence is needed once per block. With 1000 samples
  // written before, the first call claims up to 1256 and the 257th up to 1512.
  void Put(uint32_t bits) {
    if (n_ >= claimed_) {
      claimed_ = n_ + 256;
      r_->claimed.store(base_ + claimed_, std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_release);
    }
    r_->samples[index_].store(bits, std::memory_order_relaxed);
    index_ = (index_ + 1) & kMask;
    if (index_ == 0) wrapped_ = 1;
    ++n_;
  }
  // Called once after the last Put. The release stores make the samples visible before the index
  // and total that announce them; claimed comes last and drops back from the block limit to the
  // true total.
  void Publish(uint32_t headTime, float fraction) {
    r_->timeFraction.store(fraction, std::memory_order_relaxed);
    r_->headTime.store(headTime, std::memory_order_release);
    r_->wrapped.store(wrapped_, std::memory_order_release);
    r_->writeIndex.store(index_, std::memory_order_release);
    r_->written.store(base_ + n_, std::memory_order_release);
    r_->claimed.store(base_ + n_, std::memory_order_release);
  }

 private:
  DaqRing* r_;
  uint32_t index_;
  int32_t wrapped_;
  uint64_t base_;
  uint64_t n_ = 0;
  uint64_t claimed_ = 0;
};

struct Snapshot {
  uint32_t index, count, head;
  uint64_t written;
};

// Repeats the reading until two in a row agree, so that index, head time and totals belong to the
// same publication. The limit of 1000 keeps a busy writer from holding the reader forever.
Snapshot Take(const DaqRing* r) {
  Snapshot a{}, b{};
  auto read = [r](Snapshot& s) {
    s.index = r->writeIndex.load(std::memory_order_acquire);
    s.head = r->headTime.load(std::memory_order_acquire);
    s.count = r->wrapped.load(std::memory_order_acquire) ? DAQ_RING_SAMPLES : s.index;
    s.written = r->written.load(std::memory_order_acquire);
  };
  read(a);
  for (int i = 0; i < 1000; ++i) {
    read(b);
    if (a.index == b.index && a.head == b.head && a.count == b.count && a.written == b.written) break;
    a = b;
  }
  return b;
}

int32_t Readable(const DaqRing* r, uint32_t count) {
  const float p = r->period.load(std::memory_order_relaxed);
  int32_t n = int32_t(count);
  // In a nearly full ring the oldest samples are overwritten next, so for periods under 1 ms about
  // 2 ms of them are held back: at 0.1 ms that is 20 samples.
  if (n >= DAQ_RING_SAMPLES - 40 && p > 0.000001f && p < 0.001f) n -= int32_t(0.002 / p);
  return n < 0 ? 0 : n;
}

float ConfiguredPeriod() {
  const int32_t rate = general_settings.DAQ_samples_per_second;
  // A rate outside 1 to 99999 falls back to 1 ms.
  return rate >= 1 && rate <= 99999 ? float(1.0 / rate) : 0.001f;
}

void Clear(DaqRing* r, float period) {
  for (auto& s : r->samples) s.store(0, std::memory_order_relaxed);
  // With the head time at 0, the next write starts a new time base instead of filling a gap from
  // the old one.
  r->floatFlag.store(0);
  r->timeFraction.store(0.0f);
  r->period.store(period);
  r->periodTicks.store(TicksOf(period));
  r->headTime.store(0, std::memory_order_release);
  r->wrapped.store(0, std::memory_order_release);
  r->writeIndex.store(0, std::memory_order_release);
  r->written.store(0, std::memory_order_release);
  r->claimed.store(0, std::memory_order_release);
}
}  // namespace

void Daq_Init() {
  const float period = ConfiguredPeriod();
  for (DaqRing& r : DaqRings) Clear(&r, period);
}

void Daq_Poll() {}

void Daq_SetSamplePeriod(int channel, float seconds) {
  DaqRing* r = RingOf(channel);
  if (!r) return;
  // Both forms must change together, as readers use the two side by side. Samples already stored
  // stay and are dated by the new period from here on.
  r->period.store(seconds);
  r->periodTicks.store(TicksOf(seconds));
}

float Daq_GetPeriod(int channel) {
  const DaqRing* r = RingOf(channel);
  return (r ? r : &DaqRings[0])->period.load();
}

int32_t Daq_GetPeriodTicks(int channel) {
  const DaqRing* r = RingOf(channel);
  return (r ? r : &DaqRings[0])->periodTicks.load();
}

// ---- writers ----------------------------------------------------------------------------

void Daq_PutSample(int channel, uint32_t valueBits, int floatFlag, uint32_t time) {
  DaqRing* r = RingOf(channel);
  if (!r) return;
  // 0 is reserved for the empty ring.
  if (time == 0) time = 1;
  // The flag belongs to the ring, not to the sample: it decides how readers take the bits of each
  // value in it.
  r->floatFlag.store(floatFlag ? 1 : 0, std::memory_order_relaxed);
  const float period = r->period.load();
  const int32_t p = TicksOf(period);
  uint32_t head = r->headTime.load(std::memory_order_relaxed);
  double fraction = r->timeFraction.load(std::memory_order_relaxed);
  int64_t n;
  // An empty ring, or a time more than one period before the head, starts a new time base: the
  // head is set one period back, so that the single sample stored ends exactly at time.
  if (head == 0 || Diff(head, time) > p) {
    n = 1;
    head = time - uint32_t(p);
    fraction = 0.0;
  } else if (period > 0.0f) {
    // Fills a gap by repeating the value once per whole period. With 40 ticks, head 1000 and time
    // 1130, n is 3 and the head moves to 1120; at 1010 n would be 0 and nothing is stored.
    n = int64_t(double(Diff(time, head)) / TicksPerSample(period));
    if (n < 0) n = 0;
    if (n > DAQ_RING_SAMPLES) n = DAQ_RING_SAMPLES;
  } else {
    return;
  }
  RingWriter w(r);
  for (int64_t i = 0; i < n; ++i) w.Put(valueBits);
  // Carries the part of a tick along, so a period of 13.33 ticks does not lose a third of a tick
  // with each sample.
  fraction += double(n) * TicksPerSample(period);
  const int64_t k = int64_t(fraction);
  if (k > 0) head += uint32_t(k), fraction -= double(k);
  const int32_t off = Diff(time, head);
  // Still more than a period apart, for instance after a gap longer than the ring: the head is
  // tied to the given time again.
  if (off > p || off < -p) head = time - uint32_t(p), fraction = 0.0;
  w.Publish(head, float(fraction));
}

// Stores a block whose first sample was taken at time plus timeFraction, converting from the input
// interval to the ring's period. Equal rates copy, a faster input is averaged, and a slower one is
// repeated.
void Daq_StoreSamples(int channel, const int16_t* samples, int count, float inputInterval, float timeFraction,
                      uint32_t time) {
  DaqRing* r = RingOf(channel);
  const float period = r ? r->period.load() : 0.0f;
  if (!r || !samples || count <= 0 || period <= 0.0f) return;
  r->floatFlag.store(0, std::memory_order_relaxed);
  const double pstep = TicksPerSample(period);
  const double istep = TicksPerSample(inputInterval);
  uint32_t head = r->headTime.load(std::memory_order_relaxed);
  double headFraction = r->timeFraction.load(std::memory_order_relaxed);
  // 80000 ticks are 2 seconds; a block further than that from the head starts a new time base.
  // Rounding the period up puts the first sample at least one period after the head, so it can
  // fill a slot at once.
  if (head == 0 || std::abs(Diff(head, time)) > 80000) {
    head = time - uint32_t(int32_t(pstep + 0.99));
    if (head == 0) head = 1;
    headFraction = 0.0;
  }
  // Times relative to the head, in ticks with their fractions.
  double t = headFraction;                                  // the head (newest sample)
  double u = double(Diff(time, head)) + double(timeFraction);  // the current input sample
  RingWriter w(r);
  auto store = [&](int32_t v) { w.Put(uint32_t(v)); };
  const double tolerance = 1e-6;
  // Equal rates ignore u, so small shifts in the block time neither drop nor double a sample.
  if (std::abs(pstep - istep) <= tolerance * pstep) {
    for (int i = 0; i < count; ++i) store(samples[i]);
    t += double(count) * pstep;
  } else if (pstep > istep) {
    int64_t sum = 0;
    int summed = 0;
    for (int i = 0; i < count; ++i, u += istep) {
      sum += samples[i];
      ++summed;
      // With a period of 40 ticks and input every 10, inputs at 10, 20, 30 and 40 after the head
      // give one average at 40. The tolerance keeps rounding in the sums from missing such an
      // exact meeting.
      if (u + tolerance >= t + pstep) {
        store(int32_t(sum / summed));
        sum = 0, summed = 0;
        t += pstep;
      }
    }
  } else {
    for (int i = 0; i < count; ++i, u += istep) {
      // With a period of 10 ticks and an input 40 after the head, the value is stored four times.
      while (t + pstep <= u + tolerance) {
        store(samples[i]);
        t += pstep;
      }
    }
  }
  // Splits the new head into whole ticks and the fraction from which the next block continues.
  const double whole = std::floor(t);
  w.Publish(head + uint32_t(int64_t(whole)), float(t - whole));
}

// ---- readers ----------------------------------------------------------------------------

void Daq_Snapshot(const DaqRing* ring, uint32_t* writeIndex, uint32_t* count, uint32_t* headTime) {
  // A null ring gives zeros, and each result pointer may be null.
  const Snapshot s = ring ? Take(ring) : Snapshot{};
  if (writeIndex) *writeIndex = s.index;
  if (count) *count = s.count;
  if (headTime) *headTime = s.head;
}

uint32_t Daq_NewestSampleTime(const DaqRing* ring) { return ring ? Take(ring).head : 0; }

int32_t Daq_ReadableCount(const DaqRing* ring) { return ring ? Readable(ring, Take(ring).count) : 0; }

uint32_t Daq_OldestSampleTime(const DaqRing* ring) {
  if (!ring) return 0;
  const Snapshot s = Take(ring);
  if (s.head == 0 || s.count == 0) return 0;
  // Counts only the samples left by Readable: head 4000, 40 ticks and 10 samples give 3600.
  return s.head - uint32_t(ring->periodTicks.load()) * uint32_t(Readable(ring, s.count));
}

uint32_t Daq_SampleTimeAt(const DaqRing* ring, uint32_t index) {
  if (!ring) return 0;
  const Snapshot s = Take(ring);
  // k counts slots back from the write index: the slot just before it is dated one period before
  // the head, and a slot not yet written gives 0.
  const uint32_t k = (s.index - index) & kMask;
  if (s.head == 0 || s.count == 0 || k > s.count) return 0;
  return s.head - k * uint32_t(ring->periodTicks.load());
}

uint32_t Daq_IndexAtTime(const DaqRing* ring, uint32_t time) {
  if (!ring) return DAQ_RING_SAMPLES;
  const Snapshot s = Take(ring);
  const uint32_t p = uint32_t(ring->periodTicks.load());
  if (p == 0) return DAQ_RING_SAMPLES;
  // Rounds to the nearest slot: with 40 ticks and head 4000, time 3890 gives 130 / 40 = 3 slots
  // back. A time more than half a period past the head wraps to a huge k and fails the count test.
  const uint32_t k = (p / 2 + s.head - time) / p;
  return k <= s.count ? (s.index - k) & kMask : DAQ_RING_SAMPLES;
}

namespace {
// What the caller asked for, unchanged between attempts. A start of 0 means none given, and x = 0
// means the ring's own period.
struct ReadRequest {
  int n;
  uint32_t start;
  int flags, type;
  void* destination;
  float x;
};

void StoreValue(const DaqRing* r, uint32_t bits, int type, void* destination, int at) {
  // Converts between the ring's kind of value and the requested one; a type other than
  // DAQ_TYPE_FLOAT is written as int32_t.
  const bool isFloat = r->floatFlag.load(std::memory_order_relaxed) != 0;
  if (type == DAQ_TYPE_FLOAT) {
    float f;
    if (isFloat) std::memcpy(&f, &bits, 4);
    else f = float(int32_t(bits));
    static_cast<float*>(destination)[at] = f;
  } else {
    int32_t v;
    if (isFloat) {
      float f;
      std::memcpy(&f, &bits, 4);
      v = DoubleToInt32(f);
    } else {
      v = int32_t(bits);
    }
    static_cast<int32_t*>(destination)[at] = v;
  }
}

// One attempt; *raced is set when the writer may have overwritten a value read.
int ReadOnce(const DaqRing* r, const ReadRequest& q, int* status, uint32_t* time, bool* raced) {
  *raced = false;
  const Snapshot s = Take(r);
  const int32_t count = Readable(r, s.count);
  if (s.head == 0 || count == 0) return 0;
  const float period = r->period.load();
  const int32_t pt = r->periodTicks.load();
  const double pticks = TicksPerSample(period);
  if (pticks <= 0.0) return 0;
  const uint32_t oldest = s.head - uint32_t(pt) * uint32_t(count);
  int n = q.n;
  double x = q.x;
  // Native reading copies sample by sample; another interval goes through the resampling below.
  bool native = x == 0.0 || x == double(period);
  if (native) x = period;
  // Only a negative interval arrives here, as 0 was replaced by the period. It is accepted for a
  // single value, with one tick as its length.
  if (x <= 0.0) {
    if (n > 1) return 0;
    x = 0.000025, native = true;
  }
  const double xticks = TicksPerSample(float(x));
  // The small addition keeps a product just under a whole number from losing a tick.
  int64_t span = int64_t(double(n) * xticks + 1e-6);
  if (span < 1) span = 1;
  uint32_t start = q.start;
  if (start == 0) start = (q.flags & DAQ_RD_NEWEST) ? s.head - uint32_t(span) : oldest;
  const uint32_t end = start + uint32_t(span);
  int st = 0;
  uint32_t b = start, c = end;
  // A start before the oldest sample moves up to it, and the range keeps its length.
  if (Diff(start, oldest) < 0) b = oldest, c = oldest + uint32_t(span), st |= DAQ_ST_START_CLIPPED;
  if (Diff(s.head, end) < 0) {
    st |= DAQ_ST_BEYOND_NEWEST;
    if (!(q.flags & DAQ_RD_FIXED_LENGTH)) c = s.head;
  }
  const int64_t available = int64_t(double(Diff(c, b)) / pticks + 0.5);
  if (available < n) {
    st |= DAQ_ST_FEWER;
    // A caller that prefers to wait gets no partial data: the status tells why and nothing is
    // copied.
    if (!(q.flags & DAQ_RD_FIXED_LENGTH) && (q.flags & DAQ_RD_WAIT)) {
      const bool fromOldest = Diff(b, oldest) >= 0;
      if (time) *time = fromOldest ? oldest : start;
      st |= fromOldest ? DAQ_ST_WAIT_OLDEST : DAQ_ST_WAIT_START;
      if (status) *status = st;
      return 0;
    }
  }
  // Samples from the start up to the head: 3600 to 4000 at 40 ticks gives 10, so reading begins 10
  // slots behind the write index.
  int64_t l = int64_t(double(Diff(s.head, start)) / pticks + 0.4);
  if (l > count) l = count, st |= DAQ_ST_BEFORE_OLDEST;
  if (l < 0) l = 0;
  const uint32_t first = (s.index - uint32_t(l)) & kMask;
  int written = 0;
  uint32_t timeOut = start + uint32_t(span);
  if (available > 0 && l > 0) {
    if (native) {
      int64_t m = available < l ? available : l;
      if (m > n) m = n;
      for (int64_t i = 0; i < m; ++i)
        StoreValue(r, r->samples[(first + uint32_t(i)) & kMask].load(std::memory_order_relaxed), q.type,
                   q.destination, written++);
      // The time at which the next reading goes on without gap or repeat: with head 4000, l = 10
      // and m = 4 it is 4000 - 6 * 40 = 3760.
      timeOut = s.head - uint32_t(l - m) * uint32_t(pt);
    } else {
      double u = 0.0, sOut = 0.0;  // ticks from the range's start
      for (int64_t i = 0; i < l && written < n && sOut < double(n) * xticks; ++i) {
        const uint32_t bits = r->samples[(first + uint32_t(i)) & kMask].load(std::memory_order_relaxed);
        u += pticks;
        // Each output takes the sample whose period covers it, without averaging. At 40 ticks a
        // sample, an interval of 10 gives four copies and one of 80 takes every second sample.
        while (sOut < u && written < n) {
          StoreValue(r, bits, q.type, q.destination, written++);
          sOut += xticks;
        }
      }
      timeOut = b + uint32_t(int64_t(sOut + 1e-6));
    }
    // Pairs with the release fence in Put: if a newer value was read above, the claim made before
    // it is seen here.
    std::atomic_thread_fence(std::memory_order_acquire);
    const uint64_t claimed = r->claimed.load(std::memory_order_relaxed);
    // The first value read lies l slots behind the snapshot, so it is lost once the writer has
    // claimed more than DAQ_RING_SAMPLES - l samples since. For a full ring a single claim is
    // enough.
    if (claimed - s.written + uint64_t(l) > uint64_t(DAQ_RING_SAMPLES)) *raced = true;
  }
  // A fixed length fills the rest with the invalid marker, so the count returned is n, and the
  // time moves on by the full span.
  if (q.flags & DAQ_RD_FIXED_LENGTH) {
    for (; written < n; ++written) {
      if (q.type == DAQ_TYPE_FLOAT) static_cast<float*>(q.destination)[written] = DAQ_INVALID_FLOAT;
      else static_cast<int32_t*>(q.destination)[written] = DAQ_INVALID_INT;
    }
    timeOut = start + uint32_t(span);
  }
  if (time) *time = timeOut;
  if (status) *status = st;
  return written;
}
}  // namespace

int Daq_ReadChannel(int channel, int n, uint32_t start, int* status, uint32_t* time, int flags, int type,
                    void* destination, float x) {
  const DaqRing* r = RingOf(channel);
  if (status) *status = 0;
  if (!r || n <= 0 || !destination) return 0;
  const ReadRequest q{n, start, flags, type, destination, x};
  // A writer that overran the values being read: read again (the oldest values
  // of a full ring are the ones the writer overwrites next).
  for (int attempt = 0; attempt < 8; ++attempt) {
    bool raced = false;
    const int got = ReadOnce(r, q, status, time, &raced);
    if (!raced) return got;
  }
  // After eight overrun attempts the destination may hold mixed values; the 0 returned tells the
  // caller not to use them.
  if (status) *status |= DAQ_ST_FEWER;
  return 0;
}
