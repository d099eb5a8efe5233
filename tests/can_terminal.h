// The simulated terminal as a node on a CAN-via-UDP bus: the other end of a
// program transfer by SDO in a second process, both clients of one server
// that passes each one's frames to the other (tests/transfer/cvudp_relay.py).
#pragma once
#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "can/can_intf_settings.h"
#include "can_test_util.h"
#include "can/cvudp.h"
#include "can/ucan.h"
#include "cop_setup.h"
#include "canopen/cop_slave.h"
#include "model/device_types.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_reset.h"
#include "shell/heartbeat.h"
#include "transfer/xut_prot.h"
#include "devices/device_setup.h"
#include "runtime/sim_calls.h"

// Starts the node as a client of the bus server on port of 127.0.0.1; 1 when
// the link and the node run.
inline int CanTerminal_Start(uint8_t node, int port) {
  CopTest_ResetNode(node);
  cantest::LoopbackClientSettings(&CanIntf_Settings, uint16_t(port));
  ReopenCanInterface();
  if (UCAN_Ready != 1) return 0;
  APPL_RestartProtocols(0);
  return COP_IsRunning();
}

// Waits until the bus server has taken the node as its client (its answer to
// the CONNECT that the link's thread sends has come), at most ms: only then do
// frames of the other clients reach it.
inline bool CanTerminal_WaitConnected(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (UCAN_CvUdpLink.linkState != CVUDP_CONNECTED) {
    if (std::chrono::steady_clock::now() > end) return false;
    CvUDP_Poll(&UCAN_CvUdpLink);
    usleep(1000);
  }
  return true;
}

// One pass as the terminal runs it: the communication poll and the terminal's
// main-loop pass, which in transfer mode serves the CANopen stack on every pass
// (the background poll alone serves it once per 10 ms tick, one SDO segment
// per tick). True once "!run!" on object 0x5111 asked for the restart that
// ends a transfer (the request is taken).
inline bool CanTerminal_Pass() {
  PollCommunication();
  APPL_MainLoop();
  if (!APPL_ResetRequest) return false;
  APPL_ResetRequest = 0;
  return true;
}
