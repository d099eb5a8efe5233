#include "shell/web_server_watch.h"

#include <QSocketNotifier>

#include <mutex>

#include "base/tool_state.h"
#include "net/XUT_HttpSrv.h"
#include "platform/guards.h"
#include "project/tool_module.h"
#include "transfer/transfer.h"

namespace {
WebServerWatch* g_watch = nullptr;
void FollowSockets() {
  if (g_watch) g_watch->Follow();
}
}  // namespace

WebServerWatch* ActiveWebServerWatch() { return g_watch; }

WebServerWatch::WebServerWatch(std::function<bool()> mayServe, QObject* parent)
    : QObject(parent), mayServe_(std::move(mayServe)) {
  for (int i = 0; i < kMost; ++i) {
    readers_[i] = new QSocketNotifier(QSocketNotifier::Read, this);
    writers_[i] = new QSocketNotifier(QSocketNotifier::Write, this);
    for (QSocketNotifier* n : {readers_[i], writers_[i]})
      connect(n, &QSocketNotifier::activated, this, [this] { Serve(); });
  }
  g_watch = this;
  HttpSrv_SetSocketsHook(FollowSockets);
  Follow();
}

WebServerWatch::~WebServerWatch() {
  if (g_watch != this) return;
  g_watch = nullptr;
  HttpSrv_SetSocketsHook(nullptr);
}

int WebServerWatch::Watched() const {
  int n = 0;
  for (int i = 0; i < kMost; ++i) n += readers_[i]->isEnabled() + writers_[i]->isEnabled();
  return n;
}

void WebServerWatch::Follow() {
  suspended_ = false;
  WSockPollEntry list[kMost];
  const int count = HttpSrv_WatchList(list, kMost);
  // A notifier already on a socket that is still wanted the same way stays as
  // it is; the others are switched off and take the new sockets.
  bool keepRead[kMost] = {}, keepWrite[kMost] = {}, placed[kMost] = {};
  for (int k = 0; k < count; ++k) {
    QSocketNotifier** pool = list[k].events & WSOCK_WRITABLE ? writers_ : readers_;
    bool* keep = pool == writers_ ? keepWrite : keepRead;
    for (int i = 0; i < kMost && !placed[k]; ++i)
      if (!keep[i] && pool[i]->isEnabled() && pool[i]->socket() == list[k].sock) keep[i] = placed[k] = true;
  }
  for (int i = 0; i < kMost; ++i) {
    if (!keepRead[i] && readers_[i]->isEnabled()) readers_[i]->setEnabled(false);
    if (!keepWrite[i] && writers_[i]->isEnabled()) writers_[i]->setEnabled(false);
  }
  for (int k = 0; k < count; ++k) {
    if (placed[k]) continue;
    QSocketNotifier** pool = list[k].events & WSOCK_WRITABLE ? writers_ : readers_;
    bool* keep = pool == writers_ ? keepWrite : keepRead;
    for (int i = 0; i < kMost; ++i) {
      if (keep[i]) continue;
      pool[i]->setSocket(list[k].sock);
      pool[i]->setEnabled(true);
      keep[i] = true;
      break;
    }
  }
}

void WebServerWatch::Serve() {
  // The main loop's own rules: never beside the transfer thread, never while
  // a break is requested; the simulator lock as the main timer takes it.
  std::recursive_mutex* lock = GetSimulatorLock();
  if (suspended_ || BreakRequest || TransferThreadActive() || !mayServe_() || !lock || !lock->try_lock()) {
    // Quiet until the next poll of the main loop follows the sockets again,
    // so that a socket nobody serves now does not wake the loop over and over.
    suspended_ = true;
    for (int i = 0; i < kMost; ++i) {
      readers_[i]->setEnabled(false);
      writers_[i]->setEnabled(false);
    }
    return;
  }
  std::lock_guard<std::recursive_mutex> held(*lock, std::adopt_lock);
  // No main-timer pass starts from inside (a page may let the window system run).
  ScopedCount<int32_t> busy(MainLoopBusyCount);
  ++wakeups_;
  HttpSrv_Poll();
}
