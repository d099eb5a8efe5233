// The simulated terminal's CANopen node on its CAN-via-UDP link.
//
// BM_NodeFramePath: frames put into the link's receive ring are polled into
// the driver adapter, dispatched and one of them answered by the SDO server
// (the answer leaves as a UDP datagram): ns per frame, foreign frames among
// them as the argument says. Anchor: a memset of the same frame bytes.
//
// BM_NodeUnderForeignFlood: the peer tool bench/canopen_flood.js (an
// independent CANopen master, npm "canopen", on its own CAN-via-UDP bus) sends
// 8,000 foreign frames a second while reading 0x1008 in a loop; the node runs
// on the real clock, one pass every 1 or 10 milliseconds. Reported: ns of the
// node per frame; the pass interval as it was (pass_*); the SDO round trip,
// one request to its answer (sdo_rtt_*, the exchange that waits for a pass),
// and the whole read of 0x1008, five such exchanges (upload_*); failed reads
// (a lost frame of the node fails its read), overrun emergencies, and as
// anchor the same master against a node of its own package in its own
// process (peer_*).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "can/can_intf_settings.h"
#include "can_test_util.h"
#include "can/cvudp.h"
#include "can/ucan.h"
#include "canopen/ccm.h"
#include "canopen/cop_slave.h"
#include "cop_setup.h"
#include "node_script.h"
#include "devices/tim_timebase.h"
#include "model/appl_data.h"
#include "platform/clock.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"

namespace {

using cantest::DrainLog;

// Empties the socket that takes the node's datagrams; how many there were.
int Drain(const cantest::RawSocket& sink) {
  int n = 0;
  while (!sink.Receive(0).empty()) ++n;
  return n;
}

// The node 5 on a CAN-via-UDP client link to 127.0.0.1:port.
void StartNode(uint16_t port) {
  CopTest_ResetNode(5);
  cantest::LoopbackClientSettings(&CanIntf_Settings, port);
  CanIntf_ApplySettings();
  UCAN_Init(&CanIntf_Settings);
  COP_Start();
  DrainLog();
}

void StopNode() {
  CopTest_StopNode();
  DrainLog();
}

CvUdpCanRecord Record(uint32_t id, std::initializer_list<uint8_t> data) {
  CvUdpCanRecord r{};
  r.id = id;
  r.flags = uint32_t(data.size()) | CVUDP_FL_RECEIVED;
  int i = 0;
  for (uint8_t b : data) r.data[i++] = b;
  return r;
}

void BM_NodeFramePath(benchmark::State& state) {
  cantest::RawSocket sink;
  Clock_SetManual(true);
  StartNode(sink.port);
  const int foreign = int(state.range(0));
  std::vector<CvUdpCanRecord> records;
  for (int i = 0; i < foreign; ++i) records.push_back(Record(uint32_t(0x300 + i), {1, 2, 3, 4, 5, 6, 7, 8}));
  records.push_back(Record(0x605, {0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0}));
  int64_t answers = 0;
  for (auto _ : state) {
    CvUDP_StoreRxFrames(&UCAN_CvUdpLink, records.data(), int(records.size()));
    CdrvPollReceive();
    COP_Process();
    state.PauseTiming();
    answers += Drain(sink);
    DrainLog();
    state.ResumeTiming();
  }
  answers += Drain(sink);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(records.size()));
  state.counters["answered"] = double(answers) / double(state.iterations());
  StopNode();
  Clock_SetManual(false);
}

void BM_AnchorMemsetOfTheFrames(benchmark::State& state) {
  const int frames = int(state.range(0)) + 1;
  std::vector<CvUdpCanRecord> ring(static_cast<size_t>(frames));
  for (auto _ : state) {
    std::memset(ring.data(), int(state.iterations() & 0xFF), ring.size() * sizeof(CvUdpCanRecord));
    benchmark::DoNotOptimize(ring.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

void BM_NodeUnderForeignFlood(benchmark::State& state) {
  const int seconds = int(state.range(0));
  const int cadenceMs = int(state.range(1));
  for (auto _ : state) {
    NodeScript peer;
    std::string why;
    if (!peer.Start(std::string(XUT_SOURCE_DIR) + "/bench/canopen_flood.js",
                    {std::string(XUT_SOURCE_DIR) + "/tests/canopen", std::to_string(seconds)}, &why)) {
      state.SkipWithError(why.c_str());
      return;
    }
    int port = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!port && std::chrono::steady_clock::now() < until && !peer.Exited()) {
      for (const std::string& line : peer.Lines())
        if (line.rfind("PORT ", 0) == 0) port = std::stoi(line.substr(5));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!port) {
      state.SkipWithError("the peer did not start (run scripts/setup.sh)");
      return;
    }
    Clock_SetManual(false);
    StartNode(uint16_t(port));
    std::map<std::string, double> result;
    int64_t pollNs = 0, cycleNs = 0, cycles = 0, frames = 0;
    std::vector<int64_t> passUs;  // from one pass's start to the next
    std::chrono::steady_clock::time_point lastPass{};
    uint16_t count = CdrvGetRxCount();
    until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds + 30);
    const auto cadence = std::chrono::milliseconds(cadenceMs);
    auto next = std::chrono::steady_clock::now();
    while (result.empty() && std::chrono::steady_clock::now() < until) {
      auto t0 = std::chrono::steady_clock::now();
      if (cycles) passUs.push_back(std::chrono::duration_cast<std::chrono::microseconds>(t0 - lastPass).count());
      lastPass = t0;
      CdrvPollReceive();
      auto t1 = std::chrono::steady_clock::now();
      COP_Process();
      auto t2 = std::chrono::steady_clock::now();
      pollNs += std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
      cycleNs += std::chrono::duration_cast<std::chrono::nanoseconds>(t2 - t1).count();
      ++cycles;
      const uint16_t now = CdrvGetRxCount();
      frames += uint16_t(now - count);
      count = now;
      for (const std::string& line : peer.Lines()) {
        if (line.rfind("RESULT ", 0) != 0) continue;
        std::istringstream in(line.substr(7));
        for (std::string kv; in >> kv;) {
          size_t eq = kv.find('=');
          if (eq != std::string::npos) result[kv.substr(0, eq)] = std::atof(kv.c_str() + eq + 1);
        }
      }
      DrainLog();
      // Passes start on the cadence's grid; one that starts late moves the grid
      // instead of catching up.
      next += cadence;
      const auto late = std::chrono::steady_clock::now();
      if (next < late) next = late;
      std::this_thread::sleep_until(next);
    }
    StopNode();
    if (result.empty() || result.count("error")) {
      state.SkipWithError("the peer gave no result");
      return;
    }
    // The poll reads, converts and sorts out every frame; the cycle runs the
    // stack once per pass, frames or not.
    state.counters["poll_ns_per_frame"] = frames ? double(pollNs) / double(frames) : 0;
    state.counters["node_ns_per_frame"] = frames ? double(pollNs + cycleNs) / double(frames) : 0;
    state.counters["cycle_us"] = cycles ? double(cycleNs) / double(cycles) / 1000.0 : 0;
    state.counters["frames_read"] = double(frames);
    std::sort(passUs.begin(), passUs.end());
    if (!passUs.empty()) {
      double sum = 0;
      for (int64_t us : passUs) sum += double(us);
      state.counters["pass_mean_us"] = sum / double(passUs.size());
      state.counters["pass_p99_us"] = double(passUs[passUs.size() * 99 / 100]);
    }
    for (const char* key : {"rounds", "failed", "upload_mean_us", "upload_p99_us", "sdo_rtt_mean_us", "sdo_rtt_p99_us",
                            "flood_per_s", "overrun_emcy", "peer_upload_mean_us", "peer_upload_p99_us",
                            "peer_sdo_rtt_mean_us", "peer_sdo_rtt_p99_us"})
      state.counters[key] = result[key];
  }
}

BENCHMARK(BM_NodeFramePath)->Arg(0)->Arg(15)->Arg(100);
BENCHMARK(BM_AnchorMemsetOfTheFrames)->Arg(0)->Arg(15)->Arg(100);
// Seconds, and the milliseconds between two passes of the node (the tool's
// system tick is 10 ms).
BENCHMARK(BM_NodeUnderForeignFlood)
    ->Args({5, 1})
    ->Args({5, 10})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
