// The simulated terminal's CANopen node: start, the CANopen tick, the
// application's NMT callback and object dictionary, its SDO clients, the
// application variable block behind 0x4001-0x4011 and the COP_ services.
#pragma once
#include <cstdint>

#include "canopen/obd_kest.h"

struct CopInitRam;
struct SdoClientParam;

// The application variable block: objects 0x4001..0x4008 and 0x4011, subindex n
// is element n-1. The display interpreter reads and writes it in place.
struct CopAppVarBlock {
  uint8_t AppVarBool[40];   // 0x4001
  int8_t AppVarInt8[40];    // 0x4002
  int16_t AppVarInt16[40];  // 0x4003
  int32_t AppVarInt32[40];  // 0x4004
  uint8_t AppVarUns8[40];   // 0x4005
  uint16_t AppVarUns16[40];  // 0x4006
  uint32_t AppVarUns32[40];  // 0x4007
  float AppVarFlt32[40];     // 0x4008
  double AppVarFlt64[40];    // 0x4011
};
static_assert(sizeof(CopAppVarBlock) == 1080, "the application variable block holds 1,080 bytes");
extern CopAppVarBlock COP_AppVars;

// The SDO client records of channels 0..15 (flags 15 valid, 0 cleared), shared
// with the line protocol, the interpreter's "sdo" and the node scan.
extern SdoClientParam COP_SdoClients[16];

// 1 once COP_Start brought the node to PRE-OPERATIONAL; 1 after a failed connect.
extern int32_t COP_NodeRunning;
extern int32_t COP_ConnectFailed;
// The interpreter's NMT state mirror (0, 4, 5, 127): the value of "nmt.state".
extern int32_t COP_NmtStateMirror;

// Starts the node on the tool's CAN interface (node id SimulatedNodeID, bit
// rate CanBaudrate). Blocks for the three 200 ms waits of the start.
void COP_Start();
int COP_IsRunning();
// One CANopen tick: the NMT mirror, then one processing cycle of the stack.
void COP_Process();
uint8_t COP_NmtEventCallback(uint8_t event);
tCopKernel COP_ObdInitRam(CopInitRam* initRam);
tCopKernel COP_IdentityCallback(ObdCbParam* param);
// What 0x1018 reports for subindex 2 (product code: the firmware's article
// number) and 3 (revision: its version number); 0 for the others.
uint32_t COP_IdentityValue(uint8_t subindex);
tCopKernel COP_AppVarCallback(ObdCbParam* param);
tCopKernel COP_AcceptAllCallback(ObdCbParam* param);

// Defines the SDO clients from the application's SDO channels; 1 when at least
// one client was prepared.
int CopSlave();

// The tool's CAN bit rate in kbit/s.
int32_t COP_GetBitRate();
// 1 with the entry's data type and current size, 0 when the own dictionary has
// no such entry (the type then holds the stack's error code).
int COP_GetEntryInfo(uint16_t index, uint8_t subindex, uint8_t* dataType, uint32_t* size);
int COP_WriteU32(uint16_t index, uint8_t subindex, uint32_t value);
int COP_WriteU16(uint16_t index, uint8_t subindex, uint32_t value);
int COP_WriteU8(uint16_t index, uint8_t subindex, uint32_t value);
uint8_t COP_GetNodeId();
uint8_t COP_GetNmtState();
// Moves the own node to a state (0 reset node, 4, 5, 127); 1 when done.
int32_t COP_SetOwnNmtState(int32_t state);
// NMT command for a node (0 all) by wanted state; 1 when done.
int COP_SendNmtCommand(int node, int state);
int COP_GetCanStatus(uint8_t bus);
// Marks a TPDO (by communication index) as changed; 0 when there is none.
int COP_RequestTpdo(int commIndex);
// Sends a TPDO (by communication index) now while the node is operational;
// 0 when there is no such TPDO or the send failed.
int COP_SendTpdo(int commIndex);
int COP_RestoreDefaults();
void COP_GetVarTable(const ObdVarParam** table, uint16_t* count);

// NMT state and NMT time of the own node as the main window shows them. No
// NMT timing is kept: the time is always 0.
int32_t COP_GetOwnNmtState();
int32_t COP_GetNmtTime();

// Receive PDOs with a length error: their count and the first such COB-ID.
int32_t COP_PdoErrorCount();
uint32_t COP_FirstPdoErrorId();

// The manufacturer part of the object dictionary (the application objects);
// COP_GetVarTable gives the variable table that links them.
ObdEntry* COP_ManufacturerPart();

// The node's PDO and SYNC traffic as the display interpreter reads it ("pdo[n].",
// "syn."); its commands set identifier, data and cycle too. Records 0..2
// mirror the receive PDOs 0x1400..0x1402, 3..5 the transmit PDOs
// 0x1800..0x1802: each PDO received or sent stores its identifier and data,
// counts and sets its flag. Every SYNC counts and sets the SYNC flag.
struct CopPdoMirror {
  uint16_t MsgCount;
  uint32_t CanId;
  uint8_t Data[8];
  uint8_t Received;     // bit 0
  uint8_t Transmitted;  // bit 0
  uint32_t Mode;
  uint8_t Sync;
  uint16_t Cycle;
};
struct CopNodeMirror {
  int32_t SyncCounter;
  uint8_t SyncReceived;  // bit 0
  CopPdoMirror Pdo[6];
};
extern CopNodeMirror COP_Mirror;

// Node, stack and CAN adapter back to program start (tests).
void COP_ResetModule();
