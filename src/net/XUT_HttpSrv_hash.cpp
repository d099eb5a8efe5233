#include "net/XUT_HttpSrv_hash.h"

#include <openssl/crypto.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/common_text.h"
#include "platform/wsock.h"

namespace {

enum : uint8_t { kFree = 0, kQueued = 1, kRunning = 2, kDone = 3 };
constexpr int kNice = 10;

struct Job {
  uint32_t ticket;
  uint8_t state;
  int8_t result;
  char password[WEB_PWD_MAX_LENGTH + 1];
  char hashes[2][WEB_PWD_HASH_SIZE];
};

void Forget(Job& j) {
  OPENSSL_cleanse(j.password, sizeof j.password);
  j = Job{};
}

// The worker, its jobs and the wake sockets, guarded by mutex; the sockets
// are closed only while no worker runs.
struct Worker {
  std::mutex mutex;
  std::condition_variable wake;
  std::thread thread;
  std::atomic<bool> stop{false};
  Job jobs[HTTP_HASH_JOBS] = {};
  uint32_t nextTicket = 0;
  int sockets[2] = {-1, -1};  // [0] watched by the poll, [1] written by the worker

  ~Worker() { Stop(); }

  void Stop() {
    {
      std::lock_guard<std::mutex> held(mutex);
      stop = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
    std::lock_guard<std::mutex> held(mutex);
    for (Job& j : jobs) Forget(j);
    stop = false;
    for (int& s : sockets) {
      WSock_Close(s);
      s = -1;
    }
  }

  // Under the lock: the wake sockets exist.
  bool Wakeable() { return sockets[0] >= 0 || WSock_WakePair(sockets) == 0; }
  // Under the lock: the worker and the wake sockets exist.
  bool Started() {
    if (!Wakeable()) return false;
    if (!thread.joinable()) thread = std::thread([this] { Run(); });
    return true;
  }
  // Under the lock.
  void Wake() {
    const char one = 1;
    WSock_Send(sockets[1], &one, 1);  // a full socket wakes the poll anyway
  }

  void Run() {
    // The hashes give way to the terminal's thread: the display goes on
    // however many tries come in.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), kNice);
    std::unique_lock<std::mutex> held(mutex);
    while (!stop) {
      Job* job = nullptr;
      for (Job& j : jobs)
        if (j.state == kQueued && (!job || int32_t(j.ticket - job->ticket) < 0)) job = &j;
      if (!job) {
        wake.wait_for(held, std::chrono::milliseconds(100));
        continue;
      }
      // The check runs on copies, without the lock; a cancel meanwhile only
      // frees the slot, and the result then finds another ticket there.
      const uint32_t ticket = job->ticket;
      job->state = kRunning;
      Job work = *job;
      OPENSSL_cleanse(job->password, sizeof job->password);
      held.unlock();
      // Both hashes are computed, so the time taken does not tell which one matched.
      int matched = 0;
      for (const char* stored : work.hashes) matched |= WebPwd_Matches(stored, work.password, &stop);
      Forget(work);
      held.lock();
      for (Job& j : jobs)
        if (j.ticket == ticket && j.state == kRunning) {
          j.result = int8_t(matched);
          j.state = kDone;
        }
      Wake();
    }
  }
};

Worker g_worker;

}  // namespace

uint32_t HttpHash_Start(const char* password, const char (&hashes)[2][WEB_PWD_HASH_SIZE]) {
  if (!password) return 0;
  std::lock_guard<std::mutex> held(g_worker.mutex);
  Job* job = nullptr;
  for (Job& j : g_worker.jobs)
    if (j.state == kFree) {
      job = &j;
      break;
    }
  if (!job || !g_worker.Started()) return 0;
  if (++g_worker.nextTicket == 0) ++g_worker.nextTicket;
  job->ticket = g_worker.nextTicket;
  job->state = kQueued;
  job->result = 0;
  StrCopyBounded(job->password, password, sizeof job->password);
  std::memcpy(job->hashes, hashes, sizeof job->hashes);
  for (char(&h)[WEB_PWD_HASH_SIZE] : job->hashes) h[WEB_PWD_HASH_SIZE - 1] = 0;
  g_worker.wake.notify_one();
  return job->ticket;
}

int HttpHash_Result(uint32_t ticket) {
  if (!ticket) return 0;
  std::lock_guard<std::mutex> held(g_worker.mutex);
  for (Job& j : g_worker.jobs) {
    if (j.ticket != ticket || j.state == kFree) continue;
    if (j.state != kDone) return -1;
    const int result = j.result;
    Forget(j);
    return result;
  }
  return 0;
}

void HttpHash_Cancel(uint32_t ticket) {
  if (!ticket) return;
  std::lock_guard<std::mutex> held(g_worker.mutex);
  for (Job& j : g_worker.jobs)
    if (j.ticket == ticket) Forget(j);
}

int HttpHash_WakeSocket() {
  std::lock_guard<std::mutex> held(g_worker.mutex);
  return g_worker.Wakeable() ? g_worker.sockets[0] : -1;
}

void HttpHash_Wake() {
  std::lock_guard<std::mutex> held(g_worker.mutex);
  if (g_worker.Wakeable()) g_worker.Wake();
}

void HttpHash_Drain() {
  const int sock = HttpHash_WakeSocket();
  char junk[64];
  while (sock >= 0 && WSock_Recv(sock, junk, sizeof junk) > 0) {
  }
}

int HttpHash_Busy() {
  std::lock_guard<std::mutex> held(g_worker.mutex);
  int n = 0;
  for (const Job& j : g_worker.jobs) n += j.state == kQueued || j.state == kRunning;
  return n;
}

void HttpHash_ResetModule() { g_worker.Stop(); }
