// The CAN layer: one set of operations over the PC's CAN adapters. Exactly one
// back-end is selected by the configured interface code; every operation returns
// 1/0 (or a value) and leaves one line in UCAN_StatusText.
#pragma once
#include <cstdint>

#pragma pack(push, 1)
// One CAN frame as the whole system passes it around.
struct CanMessage {
  uint32_t id;         // bits 0..28 identifier, bit 29 29-bit frame, bits 30..31 bus index
  uint32_t timestamp;  // unit depends on the path that filled the record
  uint8_t flags;       // CAN_FLAG_...
  uint8_t length;      // 0..8
  uint8_t status;      // CAN_STATUS_...
  uint8_t data[8];
  uint8_t spare;
};
#pragma pack(pop)
static_assert(sizeof(CanMessage) == 20, "CanMessage is a 20-byte record");

constexpr uint32_t CAN_ID_MASK_29 = 0x1FFFFFFFu;
constexpr uint32_t CAN_ID_EXTENDED = 0x20000000u;
constexpr uint32_t CAN_ID_BUS_SHIFT = 30;
// Frame flags: a frame the layer reads has CAN_FLAG_FRAME, a remote one also CAN_FLAG_REMOTE.
constexpr uint8_t CAN_FLAG_FRAME = 0x01;
constexpr uint8_t CAN_FLAG_REMOTE = 0x02;
// Status bits: UCAN_Transmit sets CAN_STATUS_SENT; the FD-capable back-ends
// describe a received frame with the others and read the FD ones when sending.
constexpr uint8_t CAN_STATUS_SENT = 0x01;
constexpr uint8_t CAN_STATUS_REMOTE = 0x08;
constexpr uint8_t CAN_STATUS_EXTENDED = 0x10;
constexpr uint8_t CAN_STATUS_FD = 0x20;            // CAN FD frame
constexpr uint8_t CAN_STATUS_BIT_RATE_SWITCH = 0x40;
constexpr uint8_t CAN_STATUS_ERROR_STATE = 0x80;   // error state indicator

// The identifier without frame-format and bus bits, whether the frame is a
// 29-bit one, and the bus index. An 11-bit object only matches a frame for which
// UCAN_IsExtended is 0: the low bits of a 29-bit identifier never name one.
inline uint32_t UCAN_Identifier(const CanMessage& m) { return m.id & CAN_ID_MASK_29; }
inline bool UCAN_IsExtended(const CanMessage& m) { return (m.id & CAN_ID_EXTENDED) != 0; }
inline int UCAN_BusIndex(const CanMessage& m) { return int(m.id >> CAN_ID_BUS_SHIFT); }
inline bool UCAN_IsStandardId(const CanMessage& m, uint32_t id11) {
  return !UCAN_IsExtended(m) && UCAN_Identifier(m) == (id11 & 0x7FFu);
}

// Interface codes.
enum : int32_t {
  UCAN_INTF_NONE = 0,
  UCAN_INTF_CVUDP = 1,
  UCAN_INTF_NTCAN = 2,
  UCAN_INTF_PCAN_API2 = 4,
  UCAN_INTF_PCAN_DONGLE = 5,
  UCAN_INTF_PCAN_USB = 6,
  UCAN_INTF_KVASER = 7,
  UCAN_INTF_VECTOR = 8,
};

// Status bits (UCAN_Status, UCAN_StatusBits).
enum : uint16_t {
  UCAN_ST_DRIVER_ERROR = 0x01,
  UCAN_ST_RX_OVERRUN = 0x02,
  UCAN_ST_TX_FULL = 0x04,
  UCAN_ST_TX_FAILED = 0x10,
  UCAN_ST_CHIP_WARNING = 0x20,
  UCAN_ST_ERROR_WARNING = 0x40,
  UCAN_ST_BUS_OFF = 0x80,
};

struct CanInterfaceSettings;

extern int32_t UCAN_Ready;
extern int32_t UCAN_ChannelOpen;
extern char UCAN_StatusText[256];
extern uint16_t UCAN_StatusBits;

// Bus statistics of bus 0.
struct UcanBusStatistics {
  uint32_t errorFrames;
  uint32_t lastErrorTime;
};
extern UcanBusStatistics UCAN_BusStats;

// Hook slots; empty at start. Severity 0 Info, 1 Warning, 2 Error, 3 Failure, 4 Catastrophe.
extern void (*UCAN_RxHook)(const CanMessage* msg);
extern void (*UCAN_TxHook)(const CanMessage* msg);
extern void (*UCAN_MsgHook)(int severity, const char* text);

int UCAN_Init(const CanInterfaceSettings* settings);
int UCAN_Exit();
int UCAN_InitCtrl(int bus, int kbitrate, int fdrate);
int UCAN_SetBaudrate(int bus, int kbitrate, int fdrate);
int UCAN_GetBaudrate(int bus, int* kbitrate_out, int* fdrate_out);
int UCAN_IsChannelOpen(int bus);
int UCAN_Status(int bus);
int UCAN_ResetController(int bus);
int UCAN_SetRcvID(int bus, int id, int mask);
int UCAN_Receive(int bus, CanMessage* msg, int callHook);
int UCAN_ReadBuffered(int bus, CanMessage* msg);
int UCAN_TxBusy(int bus);
int UCAN_Transmit(int bus, CanMessage* msg);
void UCAN_ClearMessage(CanMessage* msg);
void UCAN_InjectTextFrame(const char* text);
// Appends a frame to the receive queue that UCAN_ReadBuffered serves; 0 when
// the queue is full (the new frame is dropped).
int UCAN_InjectFrame(const CanMessage* msg);
// The same for a frame its source has already counted and traced: reading it
// does not call the receive hook again.
int UCAN_InjectCountedFrame(const CanMessage* msg);
// Parses one hexadecimal token at *cursor and advances it; 1 when a digit was read.
int UCAN_ParseHexToken(const char** cursor, uint32_t* value);
uint32_t UCAN_GetTimestamp();
double UCAN_QueryClock();
void UCAN_DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
int UCAN_ShowDriverControlPanel(int interfaceCode, int wait);
int UCAN_SlowCallPauseOver();
// Sends a frame taken from another adapter to the CAN-via-UDP client while the
// CAN link acts as a server and is connected.
void UCAN_ForwardToCvUdpServer(int bus, const CanMessage* msg);

// NTCAN bit-rate codes: kbit/s to code (-1 when none; 667 maps like 666) and back.
int UCAN_NtcanBaudCode(int kbitrate);
int UCAN_NtcanBaudFromCode(int code);

// Whether the selected CAN interface can carry frames now: 1, or 0 with a
// line for the user in why: which interface, what is wrong with it, and where
// to choose another ("No CAN interface selected: Options → CAN interface").
int UCAN_Usable(char* why, int size);

// The configured interface code and the one whose back-end is loaded now.
int UCAN_ConfiguredInterface();
int UCAN_LoadedInterface();
// The layer's one lock (created by the first UCAN_Init); only the simulated
// terminal's CAN-via-UDP receive hook takes it.
void UCAN_Lock();
void UCAN_Unlock();

// Returns the layer to its start state (tests, application reset of the tool).
void UCAN_ResetModule();

// Per-bus flags; for buses 2 and 3 bit 4 marks LIN1 and bit 5 LIN2.
extern uint8_t UCAN_BusFlags[4];
