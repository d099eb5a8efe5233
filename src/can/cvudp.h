// CAN-via-UDP: the system's own packet protocol on UDP between a client and a
// server. One link is one CvUdpContext; at most four links are open at once,
// each with its own receive thread.
//
// Packet on the wire (little-endian):
//   0  uint8   type        1 HEADER, 2 STRING, 3 COMMAND, 4 CAN_MSG, 5 FILE_TR, 6 XUT_APP
//   1  uint8   sub-type    always 0
//   2  uint16  payload length
//   4  ...     payload (at most 1500 bytes sent, 1024 accepted)
// Several packets may share a datagram and a packet may continue in the next
// one: the received bytes of a link are one stream.
//
// Threads: the receive thread reads datagrams, reassembles packets and sends the
// CONNECT repetitions. Everything a packet causes outside the link (packet
// handler, command handling, CAN frame ring, transmit-request hook, trace
// callback) runs on the thread that calls CvUDP_Poll (the graphical thread);
// the receive thread hands complete packets over through a locked queue.
#pragma once
#include <atomic>
#include <cstdint>

#include "can/ucan.h"
#include "model/ftu_file_ops.h"

enum : uint8_t {
  CVUDP_NULL = 0,
  CVUDP_HEADER = 1,
  CVUDP_STRING = 2,
  CVUDP_COMMAND = 3,
  CVUDP_CAN_MSG = 4,
  CVUDP_FILE_TR = 5,
  CVUDP_XUT_APP = 6,
};

enum : uint8_t {
  CVUDP_CMD_CONNECT = 1,
  CVUDP_CMD_DISCONNECT = 2,
  CVUDP_CMD_TIMESTAMP = 3,
  CVUDP_CMD_CAN_INIT_BUS = 17,
  CVUDP_CMD_CAN_ADD_RX_ID = 18,
  CVUDP_CMD_CAN_FILTER_MASK = 19,
  CVUDP_CMD_CAN_BIT_TIMING = 20,
  CVUDP_CMD_TX_BUF_PARAMS = 23,
  CVUDP_CMD_RX_BUF_PARAMS = 24,
  CVUDP_CMD_BUS_STATUS = 25,
  CVUDP_CMD_MSG_COUNTERS = 26,
};

enum : int32_t { CVUDP_CLOSED = 0, CVUDP_CONNECTED = 1, CVUDP_CONNECTING = 2, CVUDP_DISCONNECTING = 3 };

// Flag word of a CAN_MSG record.
constexpr uint32_t CVUDP_FL_REMOTE = 1u << 16;
constexpr uint32_t CVUDP_FL_TX_REQUEST = 1u << 18;
constexpr uint32_t CVUDP_FL_RECEIVED = 1u << 19;
constexpr uint32_t CVUDP_FL_BUS1 = 1u << 28;

constexpr int CVUDP_MAX_SEND = 1500;
constexpr int CVUDP_MAX_RECEIVE = 1024;
constexpr int CVUDP_RING = 256;
constexpr uint32_t CVUDP_SIGNATURE = 0x17320508u;

#pragma pack(push, 1)
struct CvUdpPacketHeader {
  uint8_t type;
  uint8_t subType;
  uint16_t length;
};
struct CvUdpCommand {  // COMMAND payload, 20 bytes
  uint8_t code;
  uint8_t sub;
  uint8_t flags;  // 254 in a CONNECT sent by a client
  uint8_t argCount;
  uint32_t args[4];
};
struct CvUdpCanRecord {  // one frame of a CAN_MSG payload, 20 bytes
  uint32_t id;
  uint32_t flags;  // bits 0..7 length, 16 remote, 18 tx request, 19 received, 28..29 bus
  uint32_t timestamp;
  uint8_t data[8];
};
#pragma pack(pop)
static_assert(sizeof(CvUdpPacketHeader) == 4);
static_assert(sizeof(CvUdpCommand) == 20);
static_assert(sizeof(CvUdpCanRecord) == 20);

struct CvUdpContext;
struct CvUdpInstance;

// handler(ctx, value, type, length, payload): bit 16 of the result means consumed.
using CvUdpPacketHandler = int32_t (*)(CvUdpContext* ctx, int32_t value, int type, int length, const uint8_t* payload);
// callback(ctx, direction, text): direction 7 sent, 6 received.
using CvUdpTraceCallback = void (*)(CvUdpContext* ctx, int direction, const char* text);

struct CvUdpContext {
  uint16_t localPort;
  uint8_t localAddr[4];
  uint16_t remotePort;  // written under the send lock
  uint8_t remoteAddr[4];
  uint16_t senderPort;  // sender of the packet being handled
  uint8_t senderAddr[4];
  std::atomic<int32_t> mode;
  std::atomic<int32_t> linkState;
  int32_t connections;
  std::atomic<int32_t> packetsSent;
  std::atomic<int32_t> datagramsReceived;
  std::atomic<int32_t> connectPending;
  std::atomic<uint32_t> lastConnectTick;
  CvUdpInstance* instance;
  CvUdpPacketHandler packetHandler;
  int32_t handlerValue;
  std::atomic<CvUdpTraceCallback> traceCallback;
  std::atomic<uint32_t> traceFlags;
  int32_t tickRate;
  std::atomic<int32_t> serverTickRate;  // read by the CAN layer, written by the receive thread
  uint32_t serverTime;
  uint32_t localTimeAtSync;
  int32_t syncCount;
  uint64_t counterAtSync;
  uint8_t txPacket[4 + CVUDP_MAX_SEND];
  CanMessage rxRing[CVUDP_RING];
  int32_t rxWrite, rxRead;
  // Reassembly (receive thread only).
  uint8_t rxBuffer[CVUDP_MAX_RECEIVE];
  int32_t fillIndex;
  CvUdpPacketHeader current;
  // An impossible header was met and no valid one since: the next 4 bytes are
  // read as a header, and a datagram that ends meanwhile leaves nothing behind.
  int32_t resyncing;
  // Counters of what the link refused (illegal headers, bad frames, queue overflow)
  // and of received CAN frames that never reached the ring.
  std::atomic<int32_t> headersDropped;
  int32_t framesRefused;
  std::atomic<int32_t> packetsLost;
  std::atomic<int32_t> framesDropped;
  int32_t framesDroppedReported;  // what CvUDP_Poll has reported of framesDropped
  std::atomic<uint32_t> signature;
  // The remote address and port given to CvUDP_Open (0: none): file-transfer
  // requests from any other sender are not answered.
  uint8_t configuredAddr[4];
  uint16_t configuredPort;
  // File transfer (FILE_TR). The engine runs on the thread that calls
  // CvUDP_Poll, and so must every start, abort and read of these fields.
  int32_t fileState;
  int32_t fileFinished;
  int32_t fileAborted;
  char localName[256];     // a path of this end (the wire carries at most 80 characters)
  char remoteName[84];
  FtuFileFn fileCallback;
  void* fileUserData;
  uint32_t fileNow;
  uint32_t fileDeadline;
  uint32_t fileTimeout;    // ticks of the link clock
  int32_t fileRetries;
  int32_t fileOpen;
  int32_t lastBlock;       // the last block was sent (1) or received and written (2)
  uint16_t blockNumber;
  int32_t fileSize;
  int32_t fileBytes;
  int32_t fileDate[6];
  int32_t fileError;
  uint8_t fileLastPacket[4 + 516];  // the last FILE_TR payload sent, for resends
  int32_t fileLastLength;
};

int CvUDP_StartupOnce();
int CvUDP_IsAvailable();
void CvUDP_InitContext(CvUdpContext* ctx);
void CvUDP_Exit(CvUdpContext* ctx);
void CvUDP_SetPacketHandler(CvUdpContext* ctx, CvUdpPacketHandler handler, int32_t value);
void CvUDP_SetTraceCallback(CvUdpContext* ctx, uint32_t flags, CvUdpTraceCallback callback);
int CvUDP_Open(CvUdpContext* ctx, int32_t mode, const uint8_t remoteAddress[4], uint16_t localPort,
               const uint8_t localAddress[4], uint16_t remotePort);
void CvUDP_CloseLink(CvUdpContext* ctx);
int CvUDP_Connect(CvUdpContext* ctx);
void CvUDP_Disconnect(CvUdpContext* ctx);
int CvUDP_Send(CvUdpContext* ctx, const uint8_t* bytes, int length);
int CvUDP_SendBlock(CvUdpContext* ctx, int type, const void* payload, int size);
int CvUDP_ParseAddress(const char* text, uint8_t address[4], uint16_t* port);
void CvUDP_AcceptPeer(CvUdpContext* ctx);
// Sets the remote address and port, and reads both ends' addresses and ports,
// under the send lock (the receive thread reads them too).
void CvUDP_SetRemotePeer(CvUdpContext* ctx, const uint8_t address[4], uint16_t port);
void CvUDP_GetEnds(CvUdpContext* ctx, uint8_t local[4], uint16_t* localPort, uint8_t remote[4], uint16_t* remotePort);
// Hands the packets the receive thread completed to their handling, at most
// maxPackets of them (0: all queued). A CAN_MSG packet whose frames the receive
// ring cannot take yet stays queued, and so does everything behind it. Returns
// the number handled; frames dropped since the last call are reported in the log
// and the packet trace. The file transfer's engine runs here: while it waits for
// its peer, a call with maxPackets 0 serves it for up to CVUDP_FILE_POLL_US.
int CvUDP_Poll(CvUdpContext* ctx, int maxPackets = 0);
constexpr int CVUDP_FILE_POLL_US = 5000;
// The port the link's socket is bound to (0 when none): tests bind port 0.
uint16_t CvUDP_BoundPort(const CvUdpContext* ctx);
// The last Windows Sockets error code of the module.
extern int CvUDP_LastError;

// CAN frames and commands.
uint32_t CvUDP_GetTime(const CvUdpContext* ctx);
int CvUDP_SendCommand(CvUdpContext* ctx, int code, int sub, uint32_t arg0, uint32_t arg1, uint32_t arg2, uint32_t arg3,
                      int flags);
int CvUDP_SendTimestamp(CvUdpContext* ctx);
void CvUDP_HandleCommand(CvUdpContext* ctx, const CvUdpCommand* payload);
// The same for a command from the given sender; the receive thread handles every
// COMMAND so, at once, whatever the thread that polls the link is doing.
void CvUDP_HandleCommandFrom(CvUdpContext* ctx, const CvUdpCommand* payload, const uint8_t sender[4],
                             uint16_t senderPort);
int CvUDP_TransmitCan(CvUdpContext* ctx, uint32_t extraFlags, CanMessage* message);
void CvUDP_StoreRxFrames(CvUdpContext* ctx, const CvUdpCanRecord* records, int count);
// A received record that asks for a transmission goes to the simulated
// terminal (the runtime installs APPL_CvUdpRxHook); without it it is dropped.
extern void (*CvUDP_RxRequestHook)(CvUdpContext* link, const CvUdpCanRecord* record);
// The terminal's 10 ms tick count the CONNECT repetition is timed on (the
// devices install TIM_GetTickCount); without it the count reads 0.
extern uint32_t (*CvUDP_TickCountHook)();
int CvUDP_PeekRxFrame(CvUdpContext* ctx, CanMessage** out);
int CvUDP_PopRxFrame(CvUdpContext* ctx);
// Free entries of the receive frame ring (255 usable).
int CvUDP_RxRingFree(const CvUdpContext* ctx);
// Periodic work of a link's receive thread when it is idle (CONNECT repetition).
void CvUDP_PeriodicWork(CvUdpContext* ctx);
// Name of a command code as the packet trace writes it.
const char* CvUDP_CommandName(int code, char* buffer, int size);

// File transfer (FILE_TR payloads).
enum : uint16_t {
  CVUDP_FT_NONE = 0,
  CVUDP_FT_RRQ = 1,
  CVUDP_FT_WRQ = 2,
  CVUDP_FT_DATA = 3,
  CVUDP_FT_ACK = 4,
  CVUDP_FT_ERROR = 5,
  CVUDP_FT_LIST = 6,
  CVUDP_FT_DIR_ENTRY = 7,
  CVUDP_FT_FIN = 8,
  CVUDP_FT_DELETE = 9,
  CVUDP_FT_WRQRQ = 10,
};
enum : int32_t {
  CVUDP_FS_IDLE = 0,
  CVUDP_FS_LISTING = 1,
  CVUDP_FS_SEND_PENDING = 2,
  CVUDP_FS_SENDING = 4,
  CVUDP_FS_REQUESTED = 5,
  CVUDP_FS_RECEIVING = 6,
  CVUDP_FS_FINISHING = 7,
};
constexpr int CVUDP_FT_BLOCK = 512;
constexpr int CVUDP_FT_REQUEST_SIZE = 100;
constexpr int CVUDP_FT_DIR_ENTRY_SIZE = 108;
constexpr int CVUDP_FT_ERROR_SIZE = 48;

int CvUDP_SetFileCallback(CvUdpContext* ctx, FtuFileFn callback, void* userData);
void CvUDP_SetTimeoutScale(CvUdpContext* ctx, int seconds);
// 1 when the local file is open and its WRQ is due.
int CvUDP_SendFile(CvUdpContext* ctx, FtuFileFn callback, void* userData, const char* remoteName, const char* localName);
// 1 when the WRQRQ for the remote file went out.
int CvUDP_RequestFile(CvUdpContext* ctx, FtuFileFn callback, void* userData, const char* remoteName,
                      const char* localName);
// 1 when the local file for an incoming WRQ was created.
int CvUDP_ReceiveFile(CvUdpContext* ctx, FtuFileFn callback, void* userData, int32_t size, const char* remoteName,
                      const char* localName);
void CvUDP_AbortFileTransfer(CvUdpContext* ctx, int32_t code);
int CvUDP_SendFileRequest(CvUdpContext* ctx, int opcode, const char* name, int32_t size);
int CvUDP_SendFileCode(CvUdpContext* ctx, int opcode, int number);
int CvUDP_SendFileError(CvUdpContext* ctx, int code, const char* text);
int CvUDP_SendDirEntry(CvUdpContext* ctx, const DirEntry* entry);
// The engine: one received FILE_TR payload, or a poll (opcode 0, no packet).
void CvUDP_FileTransferStep(CvUdpContext* ctx, int opcode, const uint8_t* packet, int length);
void CvUDP_CloseFile(CvUdpContext* ctx, int complete);
const char* CvUDP_FileErrorText(int code);
// A negative file-operation result as a FILE_TR error code.
int CvUDP_MapFileError(int32_t result);

// The CAN layer's CAN link.
extern CvUdpContext UCAN_CvUdpLink;

// Closes every link and returns the module to its start state (tests).
void CvUDP_ResetModule();
