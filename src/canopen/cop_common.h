// Result codes, data type codes and checks shared by the CANopen stack modules.
#pragma once
#include <cstdint>

using tCopKernel = uint8_t;

enum : tCopKernel {
  kCopSuccessful = 0x00,
  kCopIllegalInstance = 0x01,
  kCopInvalidInstanceParam = 0x02,
  kCopNoFreeInstance = 0x03,
  kCopWrongSignature = 0x04,
  kCopUnsupportedBtrTable = 0x05,
  kCopUnsupportedBtrIndex = 0x06,
  kCopInvalidNodeId = 0x07,
  kCopNoResource = 0x08,
  kCopCdrvNoMsg = 0x10,
  kCopCdrvMsgHigh = 0x11,
  kCopCdrvMsgLow = 0x12,
  kCopCdrvInitError = 0x13,
  kCopCdrvNoFreeChannel = 0x14,
  kCopCdrvTxBuffHighOverrun = 0x15,
  kCopCdrvTxBuffLowOverrun = 0x16,
  kCopCdrvIllegalBdi = 0x17,
  kCopCdrvBusy = 0x18,
  kCopCdrvInvalidDriverType = 0x19,
  kCopCdrvDriverNotFound = 0x1A,
  kCopCdrvInvalidBaseAddress = 0x1B,
  kCopCobNoFreeEntry = 0x20,
  kCopCobAlreadyExist = 0x21,
  kCopCobIllegalHdl = 0x22,
  kCopCobIllegalCanId = 0x23,
  kCopCobInvalidCanId = 0x24,
  kCopCobCdrvStateSet = 0x25,
  kCopObdIllegalPart = 0x30,
  kCopObdIndexNotExist = 0x31,
  kCopObdSubindexNotExist = 0x32,
  kCopObdReadViolation = 0x33,
  kCopObdWriteViolation = 0x34,
  kCopObdAccessViolation = 0x35,
  kCopObdUnknownObjectType = 0x36,
  kCopObdVarEntryNotExist = 0x37,
  kCopObdValueToLow = 0x38,
  kCopObdValueToHigh = 0x39,
  kCopObdValueLengthError = 0x3A,
  kCopObdWrongOdBuilderKey = 0x3F,
  kCopNmtUnknownCommand = 0x40,
  kCopNmtLifeguardVsHeartbeat = 0x41,
  kCopNmtBootupNotPossible = 0x42,
  kCopNmtHbcWrongCfg = 0x43,
  kCopNmtStateError = 0x47,
  kCopSdocInitError = 0x50,
  kCopSdocInvalidParam = 0x51,
  kCopSdoClientNotExist = 0x52,
  kCopSdoClientBusy = 0x53,
  kCopSdocTransferError = 0x54,
  kCopSdocWrongMultiplexor = 0x55,
  kCopSdoServerInitError = 0x60,
  kCopSdoServerNotExist = 0x61,
  kCopSdoServerBusy = 0x62,
  kCopSdosSizeMismatch = 0x63,
  kCopPdoNotExist = 0x70,
  kCopPdoLengthExceeded = 0x71,
  kCopPdoGranularityMismatch = 0x72,
  kCopPdoInitError = 0x73,
  kCopPdoErrorPdoEncode = 0x74,
  kCopPdoErrorPdoDecode = 0x75,
  kCopPdoErrorSend = 0x76,
  kCopPdoErrorSyncWin = 0x77,
  kCopPdoErrorMapp = 0x78,
  kCopPdoVarNotFound = 0x79,
  kCopPdoErrorEmcyPdoLen = 0x7A,
  kCopPdoWriteConstObject = 0x7B,
};

// The name of a result code ("CcmCopErrorToString(?)" for an unknown one).
const char* CcmCopErrorToString(tCopKernel code);

// SDO abort codes: what an aborted transfer reports to the peer and to the caller.
enum : uint32_t {
  kSdoAbortToggle = 0x05030000,          // toggle bit not alternated
  kSdoAbortTimeout = 0x05040000,         // SDO protocol timed out
  kSdoAbortCommand = 0x05040001,         // command specifier not valid or unknown
  kSdoAbortOutOfMemory = 0x05040005,     // out of memory
  kSdoAbortNoAccess = 0x06010000,        // unsupported access to an object
  kSdoAbortWriteOnly = 0x06010001,       // read of a write-only object
  kSdoAbortReadOnly = 0x06010002,        // write of a read-only object
  kSdoAbortNoObject = 0x06020000,        // the object does not exist
  kSdoAbortNotMappable = 0x06040041,     // the object cannot be mapped to the PDO
  kSdoAbortPdoLength = 0x06040042,       // the mapped objects would exceed the PDO's length
  kSdoAbortParameter = 0x06040043,       // general parameter incompatibility
  kSdoAbortInternal = 0x06040047,        // general internal incompatibility
  kSdoAbortHardware = 0x06060000,        // access failed because of a hardware error
  kSdoAbortLength = 0x06070010,          // data type or length does not match
  kSdoAbortTooLong = 0x06070012,         // length too high
  kSdoAbortTooShort = 0x06070013,        // length too low
  kSdoAbortNoSubindex = 0x06090011,      // the subindex does not exist
  kSdoAbortValueRange = 0x06090030,      // value out of the parameter's range
  kSdoAbortValueTooHigh = 0x06090031,    // value too high
  kSdoAbortValueTooLow = 0x06090032,     // value too low
  kSdoAbortGeneral = 0x08000000,         // general error
  kSdoAbortCannotStore = 0x08000020,     // data cannot be transferred or stored
  kSdoAbortDeviceState = 0x08000022,     // not in the device's present state
  kSdoAbortNoData = 0x08000024,          // no data available
};

// NMT states.
enum : uint8_t { kNmtStateInit = 0, kNmtStateStopped = 4, kNmtStateOperational = 5, kNmtStatePreOperational = 0x7F };

// NMT events that the manager dispatches to the modules.
enum : uint8_t {
  kNmtEvInitialisation = 1,
  kNmtEvResetApplication = 2,
  kNmtEvResetCommBegin = 3,
  kNmtEvResetCommunication = 4,
  kNmtEvBootup = 5,
  kNmtEvEnterPreOperational = 16,
  kNmtEvEnterOperational = 32,
  kNmtEvEnterStopped = 48,
};

// The stack's clock: ticks of 100 microseconds.
uint32_t Cop_Now();

// CiA 301 data type codes.
enum : uint8_t {
  kObdTypBool = 1,
  kObdTypInt8 = 2,
  kObdTypInt16 = 3,
  kObdTypInt32 = 4,
  kObdTypUInt8 = 5,
  kObdTypUInt16 = 6,
  kObdTypUInt32 = 7,
  kObdTypReal32 = 8,
  kObdTypVString = 9,
  kObdTypOString = 10,
  kObdTypDomain = 15,
  kObdTypReal64 = 17,
};

// Soft checks: a message box captioned "Assertion failed:" on the tool, then
// processing goes on. The tool installs the box; without it the text is traced.
// A check that fires again (some can fire every cycle) shows no second box: its
// text only goes to the trace.
extern void (*Cop_SoftCheckHook)(const char* caption, const char* text);
void Cop_SoftCheck(const char* text);
// Forgets which checks have shown their box (module reset).
void Cop_ResetSoftChecks();

// Programming errors (null arguments of internal calls) end the program.
[[noreturn]] void Cop_AssertFailed(const char* expression, const char* module, int line);
#define COP_ASSERT(module, expr) ((expr) ? (void)0 : Cop_AssertFailed(#expr, module, __LINE__))
