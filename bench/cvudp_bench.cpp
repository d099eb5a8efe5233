// CAN frames through a CAN-via-UDP link on loopback: frames per second and loss.
// A full 1 Mbit/s bus carries about 8,000 frames per second.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "can/cvudp.h"
#include "base/trace.h"

namespace {

CvUdpContext g_server, g_client;
const uint8_t kLoopback[4] = {127, 0, 0, 1};

void Connect() {
  CvUDP_InitContext(&g_server);
  CvUDP_InitContext(&g_client);
  const uint8_t none[4] = {0, 0, 0, 0};
  CvUDP_Open(&g_server, 2, none, 0, kLoopback, 0);
  CvUDP_Open(&g_client, 1, kLoopback, 0, kLoopback, CvUDP_BoundPort(&g_server));
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < end &&
         (g_server.linkState != CVUDP_CONNECTED || g_client.linkState != CVUDP_CONNECTED)) {
    CvUDP_Poll(&g_server);
    CvUDP_Poll(&g_client);
  }
}

// Sends `frames` frames from the client, `intervalUs` apart (0: as fast as
// possible), while the server side reads them as the CAN layer would.
void Run(benchmark::State& state, int intervalUs) {
  Connect();
  const int frames = int(state.range(0));
  int64_t sent = 0, received = 0;
  double seconds = 0;
  for (auto _ : state) {
    std::atomic<bool> sending{true};
    std::atomic<int64_t> got{0};
    std::thread reader([&] {
      auto quiet = std::chrono::steady_clock::now();
      for (;;) {
        CanMessage* m = nullptr;
        if (CvUDP_PeekRxFrame(&g_server, &m)) {
          CvUDP_PopRxFrame(&g_server);
          ++got;
          quiet = std::chrono::steady_clock::now();
        } else if (!sending && std::chrono::steady_clock::now() - quiet > std::chrono::milliseconds(200)) {
          break;
        }
      }
    });
    auto start = std::chrono::steady_clock::now();
    auto next = start;
    for (int i = 0; i < frames; ++i) {
      CanMessage msg{};
      msg.id = uint32_t(0x100 + (i & 0x3FF));
      msg.length = 8;
      msg.data[0] = uint8_t(i);
      sent += CvUDP_TransmitCan(&g_client, 0, &msg);
      if (intervalUs) {
        next += std::chrono::microseconds(intervalUs);
        while (std::chrono::steady_clock::now() < next) {
        }
      }
    }
    sending = false;
    reader.join();
    received += got;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - 0.2;
  }
  state.counters["frames_per_s"] = double(received) / seconds;
  state.counters["lost"] = double(sent - received);
  CvUDP_Exit(&g_client);
  CvUDP_Exit(&g_server);
}

// Frames paced like a full 1 Mbit/s bus (125 µs apart).
void BM_CvUdpFullBusRate(benchmark::State& state) { Run(state, 125); }
// The same with the CAN-via-UDP trace on: one trace-history entry per datagram sent.
void BM_CvUdpFullBusRateTraced(benchmark::State& state) {
  Trace_EnableMask |= TRACE_CAN_UDP;
  Run(state, 125);
  Trace_EnableMask &= ~TRACE_CAN_UDP;
}
// Frames as fast as the sender can go.
void BM_CvUdpUnpaced(benchmark::State& state) { Run(state, 0); }

BENCHMARK(BM_CvUdpFullBusRate)->Arg(8000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvUdpFullBusRateTraced)->Arg(8000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvUdpUnpaced)->Arg(50000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
