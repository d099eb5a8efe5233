// Helpers of the CAN tests: loopback sockets, waiting on a condition with a
// deadline, and reading the message log back.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "can/can_intf_settings.h"
#include "can/cvudp.h"
#include "base/common_text.h"
#include "base/msg_log.h"

namespace cantest {

inline const uint8_t kLoopback[4] = {127, 0, 0, 1};

// Polls pred until it holds or the deadline passes.
inline bool WaitFor(const std::function<bool()>& pred, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return pred();
}

// Every message queued in the log since the last call.
inline std::vector<std::string> DrainLog() {
  std::vector<std::string> lines;
  char text[300];
  int32_t source, level;
  while (MsgQueue_Get(&source, &level, text, sizeof text)) lines.emplace_back(text);
  return lines;
}

inline int CountLines(const std::vector<std::string>& lines, const std::string& part) {
  int n = 0;
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) ++n;
  return n;
}

// A plain UDP socket on 127.0.0.1 with a port the system picks.
struct RawSocket {
  int fd = -1;
  uint16_t port = 0;
  RawSocket() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
  }
  ~RawSocket() {
    if (fd >= 0) close(fd);
  }
  void SendTo(uint16_t toPort, const std::vector<uint8_t>& bytes) const {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(toPort);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  }
  // One datagram, or an empty vector when none came within ms.
  std::vector<uint8_t> Receive(int ms) const {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return {};
    std::vector<uint8_t> buf(9000);
    ssize_t n = recv(fd, buf.data(), buf.size(), 0);
    buf.resize(n > 0 ? size_t(n) : 0);
    return buf;
  }
};

// Settings of a CAN-via-UDP client on 127.0.0.1 whose server listens on port.
inline void LoopbackClientSettings(CanInterfaceSettings* s, uint16_t port) {
  CanIntf_DefaultSettings(s);
  s->interfaceType = 1;
  s->cvudpFlags = 1;
  StrCopyBounded(s->cvudpRemoteIP, "127.0.0.1", sizeof s->cvudpRemoteIP);
  StrCopyBounded(s->cvudpLocalIP, "127.0.0.1", sizeof s->cvudpLocalIP);
  s->cvudpRemotePort = port;
  s->cvudpLocalPort = 0;
}

inline std::vector<uint8_t> Packet(uint8_t type, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> p{type, 0, uint8_t(payload.size() & 0xFF), uint8_t(payload.size() >> 8)};
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

inline std::vector<uint8_t> CanRecord(uint32_t id, uint32_t flags, uint32_t ts, std::vector<uint8_t> data) {
  CvUdpCanRecord r{};
  r.id = id;
  r.flags = flags;
  r.timestamp = ts;
  for (size_t i = 0; i < data.size() && i < 8; ++i) r.data[i] = data[i];
  std::vector<uint8_t> out(sizeof r);
  std::memcpy(out.data(), &r, sizeof r);
  return out;
}

}  // namespace cantest
