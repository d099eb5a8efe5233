// 1 MB by FILE_TR between two CAN-via-UDP contexts on loopback, each polled
// as the program polls it: the terminal's side once per 20 ms main-loop tick,
// the client's side by the file-transfer window's 10 ms timer. KB/s, beside a
// plain UDP echo of 512-byte datagrams on loopback measured in the same run.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "can/cvudp.h"
#include "transfer/ftu_client.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kBytes = 1 << 20;
const uint8_t kLoopback[4] = {127, 0, 0, 1};

CvUdpContext g_terminal, g_client;
FtuPcFile g_terminalFiles, g_clientFiles;

// Polls ctx every periodMs until done holds (the poll itself may serve a
// running transfer a little longer).
void PollEvery(CvUdpContext* ctx, int periodMs, const std::atomic<bool>& done) {
  auto next = Clock::now();
  while (!done) {
    CvUDP_Poll(ctx);
    next += std::chrono::milliseconds(periodMs);
    std::this_thread::sleep_until(next);
  }
}

void BM_FileTrOneMegabyte(benchmark::State& state) {
  const fs::path top = fs::temp_directory_path() / ("xut_filetr_bench_" + std::to_string(getpid()));
  fs::create_directories(top / "terminal");
  fs::create_directories(top / "client");
  {
    std::mt19937 rng(1);
    std::string data(kBytes, '\0');
    for (char& c : data) c = char(rng());
    std::ofstream(top / "client" / "big.bin", std::ios::binary) << data;
  }
  FTU_PcFileInit(&g_terminalFiles, (top / "terminal").c_str());
  FTU_PcFileInit(&g_clientFiles, (top / "client").c_str());
  CvUDP_InitContext(&g_terminal);
  CvUDP_InitContext(&g_client);
  CvUDP_Open(&g_terminal, 2, kLoopback, 0, kLoopback, 0);
  CvUDP_SetFileCallback(&g_terminal, FTU_PcFileCallback, &g_terminalFiles);
  CvUDP_Open(&g_client, 1, kLoopback, 0, kLoopback, CvUDP_BoundPort(&g_terminal));
  g_client.connectPending = 0;
  g_client.linkState = CVUDP_CONNECTED;
  double seconds = 0;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::thread terminal([&] { PollEvery(&g_terminal, 20, done); });
    const auto start = Clock::now();
    std::thread client([&] {
      CvUDP_SendFile(&g_client, FTU_PcFileCallback, &g_clientFiles, "big.bin", (top / "client" / "big.bin").c_str());
      auto next = Clock::now();
      // The sender has its last block acknowledged: it is finishing.
      while (g_client.fileState != CVUDP_FS_FINISHING && g_client.fileState != CVUDP_FS_IDLE) {
        CvUDP_Poll(&g_client);
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
      }
    });
    client.join();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    done = true;
    terminal.join();
    if (g_client.fileBytes != kBytes || fs::file_size(top / "terminal" / "big.bin") != uintmax_t(kBytes))
      state.SkipWithError("the file did not arrive whole");
  }
  state.counters["KB_per_s"] = double(kBytes) / 1024.0 * double(state.iterations()) / seconds;
  CvUDP_Exit(&g_client);
  CvUDP_Exit(&g_terminal);
  FTU_PcFileInit(&g_terminalFiles, "");
  FTU_PcFileInit(&g_clientFiles, "");
  fs::remove_all(top);
}

// The anchor: 1 MB in 512-byte datagrams, each echoed back before the next
// leaves, between two plain UDP sockets on loopback.
void BM_UdpEchoOneMegabyte(benchmark::State& state) {
  auto open = [] {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
  };
  auto address = [](int fd) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return a;
  };
  const int echo = open(), sender = open();
  const sockaddr_in echoAddress = address(echo);
  std::thread echoer([&] {
    char buffer[600];
    sockaddr_in from{};
    socklen_t n = sizeof from;
    for (ssize_t got; (got = recvfrom(echo, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n)) > 0;
         n = sizeof from) {
      if (got == 1) break;
      sendto(echo, buffer, size_t(got), 0, reinterpret_cast<sockaddr*>(&from), n);
    }
  });
  char block[512] = {};
  char back[600];
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int sent = 0; sent < kBytes; sent += int(sizeof block)) {
      sendto(sender, block, sizeof block, 0, reinterpret_cast<const sockaddr*>(&echoAddress), sizeof echoAddress);
      recv(sender, back, sizeof back, 0);
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  sendto(sender, block, 1, 0, reinterpret_cast<const sockaddr*>(&echoAddress), sizeof echoAddress);
  echoer.join();
  close(echo);
  close(sender);
  state.counters["KB_per_s"] = double(kBytes) / 1024.0 * double(state.iterations()) / seconds;
}

BENCHMARK(BM_FileTrOneMegabyte)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UdpEchoOneMegabyte)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
