// Two network namespaces joined by a veth pair, for tests that broadcast: the
// tool's side (the test thread enters it) with a default route, and a device
// side where peers run under "ip netns exec". Nothing reaches the machine's
// own networks. Needs root and iproute2; a test skips loudly otherwise.
#pragma once
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/process.h"

class NetnsPair {
 public:
  // toolCidr: the tool side's address ("10.77.1.10/24"); deviceCidrs: the
  // device side's addresses (the first its primary); deviceMac: the device
  // interface's hardware address ("" keeps the random one).
  NetnsPair(const std::string& toolCidr, const std::vector<std::string>& deviceCidrs,
            const std::string& deviceMac = "") {
    static std::atomic<int> counter{0};
    const std::string id = std::to_string(getpid()) + "-" + std::to_string(counter++);
    tool_ = "pwt-" + id;
    device_ = "pwd-" + id;
    if (!Available()) return;
    ok_ = Run({"ip", "netns", "add", tool_}) && Run({"ip", "netns", "add", device_}) &&
          Run({"ip", "link", "add", ToolInterface(), "netns", tool_, "type", "veth", "peer", "name",
               DeviceInterface(), "netns", device_}) &&
          Run({"ip", "-n", tool_, "link", "set", "lo", "up"}) && Run({"ip", "-n", device_, "link", "set", "lo", "up"}) &&
          (deviceMac.empty() || Run({"ip", "-n", device_, "link", "set", DeviceInterface(), "address", deviceMac})) &&
          Run({"ip", "-n", tool_, "addr", "add", toolCidr, "dev", ToolInterface()}) &&
          Run({"ip", "-n", tool_, "link", "set", ToolInterface(), "up"}) &&
          Run({"ip", "-n", tool_, "route", "add", "default", "dev", ToolInterface()}) &&
          Run({"ip", "-n", device_, "link", "set", DeviceInterface(), "up"});
    for (const std::string& cidr : deviceCidrs)
      ok_ = ok_ && Run({"ip", "-n", device_, "addr", "add", cidr, "dev", DeviceInterface()});
    if (ok_ && !deviceCidrs.empty()) ok_ = Run({"ip", "-n", device_, "route", "add", "default", "dev", DeviceInterface()});
  }
  ~NetnsPair() {
    Leave();
    Run({"ip", "netns", "del", tool_});
    Run({"ip", "netns", "del", device_});
  }
  // Root and the ip command: the pair can be made.
  static bool Available() { return geteuid() == 0 && (access("/usr/sbin/ip", X_OK) == 0 || access("/sbin/ip", X_OK) == 0); }
  bool Ok() const { return ok_; }
  static const char* ToolInterface() { return "pwtool0"; }
  static const char* DeviceInterface() { return "pwdev0"; }
  // The test thread's sockets go to the tool's side until Leave.
  bool EnterTool() {
    if (!ok_ || home_ >= 0) return false;
    home_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int fd = open(("/run/netns/" + tool_).c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = home_ >= 0 && fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0) close(fd);
    if (!entered) Leave();
    return entered;
  }
  void Leave() {
    if (home_ < 0) return;
    setns(home_, CLONE_NEWNET);
    close(home_);
    home_ = -1;
  }
  // The prefix that runs a command on the device's side.
  std::vector<std::string> OnDevice() const { return {"ip", "netns", "exec", device_}; }
  // Runs ip with these arguments on the tool's side; true on exit code 0.
  bool IpOnTool(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"ip", "-n", tool_});
    return Run(arguments);
  }
  // Runs a command on the device's side and waits for it; true on exit code 0.
  bool RunOnDevice(std::vector<std::string> command) const {
    std::vector<std::string> words = OnDevice();
    words.insert(words.end(), command.begin(), command.end());
    return Run(words);
  }

 private:
  static bool Run(const std::vector<std::string>& command) {
    int pid = 0;
    return Process_Spawn(command, &pid, false) == 0 && Process_Wait(pid) == 0;
  }
  std::string tool_, device_;
  bool ok_ = false;
  int home_ = -1;
};

#define SKIP_WITHOUT_NETNS(pair)                                                                 \
  if (!(pair).Ok())                                                                              \
  GTEST_SKIP() << "SKIPPED LOUDLY: this test broadcasts and runs only inside network namespaces " \
                  "it makes (needs root and iproute2's ip netns)"
