// The terminal's node, the CAN layer and its CAN-via-UDP link back to their
// start, with the tool settings of a node: id, 500 kbit/s, no SDO channels.
#pragma once
#include <cstdint>

#include "can/cvudp.h"
#include "can/ucan.h"
#include "canopen/cop_slave.h"
#include "model/appl_data.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"

inline void CopTest_ResetNode(uint8_t nodeId) {
  MsgQueue_Enable(true);
  COP_ResetModule();
  UCAN_ResetModule();
  CvUDP_ResetModule();
  ToolSettings_Reset();
  ToolSet.SimulatedNodeID = nodeId;
  ToolSet.CanBaudrate = 500;
  for (EEP_SdoChnl& c : sdo_chnl) c = EEP_SdoChnl{};
}

// The node, the CAN layer and every CAN-via-UDP link back to their start after a test.
inline void CopTest_StopNode() {
  UCAN_Exit();
  UCAN_ResetModule();
  COP_ResetModule();
  CvUDP_ResetModule();
}
