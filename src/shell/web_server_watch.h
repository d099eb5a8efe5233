// The simulated terminal's web server woken by its own sockets: one socket
// notifier per socket the server waits on, so that a request is served when it
// arrives rather than at the main timer's next pass. Everything runs on the
// graphical thread, under the simulator lock, like the main loop's own poll.
#pragma once
#include <QObject>

#include <functional>

#include "net/XUT_HttpSrv.h"

class QSocketNotifier;

class WebServerWatch : public QObject {
 public:
  // mayServe: false while the terminal must not be polled (start-up, a
  // transfer). The watch follows the server's sockets from its construction on.
  WebServerWatch(std::function<bool()> mayServe, QObject* parent);
  ~WebServerWatch() override;
  WebServerWatch(const WebServerWatch&) = delete;
  WebServerWatch& operator=(const WebServerWatch&) = delete;

  // Matches the notifiers to the server's watch list (after every poll).
  void Follow();
  // Polls the server served on a wake-up of its sockets.
  int64_t Wakeups() const { return wakeups_; }
  // Sockets watched now.
  int Watched() const;

 private:
  void Serve();

  std::function<bool()> mayServe_;
  static constexpr int kMost = HTTP_WATCH_MOST;
  QSocketNotifier* readers_[kMost] = {};
  QSocketNotifier* writers_[kMost] = {};
  int64_t wakeups_ = 0;
  bool suspended_ = false;
};

// The main window's watch (null before the window made one).
WebServerWatch* ActiveWebServerWatch();
