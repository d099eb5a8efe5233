// The transfer thread: the communication poll and the medium's step under the
// simulator lock, back to back with a short pause every 200 ms, until a stop
// request, a CAN bus-off or the end of the simulator lock.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "can/ucan.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "model/appl_run_state.h"
#include "model/sim_poll.h"
#include "base/msg_log.h"
#include "base/please_wait.h"
#include "base/simulator_lock.h"
#include "base/tool_link.h"
#include "base/tool_state.h"
#include "transfer/serial_driver.h"
#include "transfer/t3964r.h"
#include "transfer/transfer.h"

namespace {

// The transfer thread; one still running when the program ends is asked to
// stop and waited for.
struct TransferThreadHolder {
  std::thread thread;
  ~TransferThreadHolder() {
    if (!thread.joinable()) return;
    TransferThreadCtl.stopRequest = 1;
    thread.join();
  }
};
TransferThreadHolder g_holder;
std::thread& g_thread = g_holder.thread;
thread_local bool t_onThread = false;
// The lock of the step in progress on this thread, so that a wait for the
// user can let it go.
thread_local std::unique_lock<std::recursive_mutex>* t_stepLock = nullptr;

bool StopWanted() {
  return TransferThreadCtl.stopRequest || BreakRequest || (t_onThread && PleaseWait_StopRequested());
}

// Real time: the thread's pauses and stop checks do not move the test clock.
void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

int TransferThreadActive() { return TransferThreadCtl.running ? 1 : 0; }

int Transfer_OnTransferThread() { return t_onThread ? 1 : 0; }

void Transfer_WaitForAnswer(std::atomic<int32_t>& word, int32_t pending) {
  const bool release = t_stepLock && t_stepLock->owns_lock();
  if (release) t_stepLock->unlock();
  while (word == pending) {
    if (StopWanted()) {
      word = 3;
      break;
    }
    for (int i = 0; i < 10 && word == pending; ++i) Pause(10);
  }
  if (release) t_stepLock->lock();
}

namespace {

// 1 when the thread must end (CAN bus-off).
int PassEnds() {
  PollCommunication();
  std::recursive_mutex* lock = GetSimulatorLock();
  if (!lock) return 1;
  const int32_t medium = XutTransfer.medium;
  {
    std::unique_lock<std::recursive_mutex> held(*lock);
    t_stepLock = &held;
    Transfer_CanSdoStep();
    if (medium == 2) {
      T3964R_Poll();
      PleaseWait_SetLine2(Language == LANGUAGE_GERMAN ? "%ld Zeichen empfangen, %ld gesendet." : "%ld chars rcvd, %ld sent.",
                          long(SerCounters.rxChars), long(SentCharCount));
    }
    t_stepLock = nullptr;
  }
  if (medium == 1 && UCAN_IsChannelOpen(0) && (UCAN_Status(0) & 0x80)) {
    TransferThreadCtl.busOff = 1;
    LogPrintf(MSG_LEVEL_INFO, "Transfer-thread aborted because of CAN-BUS 'OFF'.");
    return 1;
  }
  return 0;
}

}  // namespace

void TransferThread_Pass() { PassEnds(); }

void TransferThread() {
  t_onThread = true;
  TransferThreadCtl.running = 1;
  XUT_Prot_ForgetStatus();
  Pause(100);
  uint32_t lastPause = Clock_Millis();
  while (GetSimulatorLock() && !TransferThreadCtl.stopRequest) {
    TransferThreadCtl.running = 1;
    const int32_t mode = APPL_RunMode;
    if (mode != 0 && mode != 1) {
      if (Clock_Millis() - lastPause >= 200) {
        Pause(20);
        lastPause = Clock_Millis();
      }
      if (PassEnds()) break;
    } else {
      Pause(100);
    }
  }
  TransferThreadCtl.ended = 1;
  TransferThreadCtl.running = 0;
  t_onThread = false;
}

int LaunchMainThread(int start) {
  if (start) {
    // A thread that ended on its own (bus-off) is joined before a new one starts.
    if (g_thread.joinable() && TransferThreadCtl.ended) g_thread.join();
    TransferThreadCtl.stopRequest = 0;
    TransferThreadCtl.ended = 0;
    TransferThreadCtl.busOff = 0;
    SimulatorLock_Create();
    if (!g_thread.joinable()) {
      try {
        // Running before the thread starts, so the main timer leaves the terminal alone at once.
        TransferThreadCtl.running = 1;
        g_thread = std::thread(TransferThread);
      } catch (const std::system_error&) {
        TransferThreadCtl.running = 0;
        MsgBox_Show("LaunchMainThread", "CreateThread failed.", MB_OK | MB_ICONSTOP);
        return 0;
      }
      LogPrintf(MSG_LEVEL_INFO, "Created transfer thread .");
    }
    return 1;
  }
  TransferThreadCtl.stopRequest = 1;
  if (t_onThread) return 1;  // the thread ends when its step returns
  if (g_thread.joinable()) {
    // The thread checks the request at least every 100 ms; it is never killed.
    for (int round = 0; round < 100 && !TransferThreadCtl.ended; ++round) {
      Shell_Beep(0);
      Pause(10);
    }
    if (!TransferThreadCtl.ended) {
      LogPrintf(MSG_LEVEL_CATASTROPHE, "Transfer thread is late to end, waiting for it .");
      while (!TransferThreadCtl.ended) Pause(10);
    }
    g_thread.join();
    LogPrintf(MSG_LEVEL_INFO, "Terminated transfer thread (politely) .");
  }
  TransferThreadCtl.ended = 0;
  TransferThreadCtl.running = 0;
  TransferThreadCtl.stopRequest = 0;
  return 1;
}
