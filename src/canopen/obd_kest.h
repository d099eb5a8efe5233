// The object dictionary of the simulated terminal's CANopen node: three parts
// of objects sorted by index, lookup, read and write with access checks and
// per-object callbacks, links to application variables, and the part walk that
// initialises, stores, loads and restores the parameters.
#pragma once
#include <cstdint>

#include "canopen/cop_common.h"

// Access flags of a subindex.
enum : uint8_t {
  kObdAccRead = 0x01,
  kObdAccWrite = 0x02,
  kObdAccConst = 0x04,
  kObdAccPdo = 0x08,   // mappable, only with kObdAccVar
  kObdAccMark = 0x20,  // no behaviour in the stack
  kObdAccVar = 0x40,   // the current pointer points at a VarEntry
  kObdAccStore = 0x80,
  kObdAccRW = kObdAccRead | kObdAccWrite,
};

// Callback events.
enum : uint8_t {
  kObdEvPreRead = 0,
  kObdEvPostRead = 1,
  kObdEvPreWrite = 2,
  kObdEvPostWrite = 3,
  kObdEvCheckSize = 4,
  kObdEvAbortSdo = 5,
  // DOMAIN entries only: a transfer ended, a write announced, a read announced.
  kObdEvDomainEnd = 6,
  kObdEvDomainPreWrite = 7,
  kObdEvDomainPreRead = 8,
};

// What events 0, 7 and 8 of a DOMAIN entry hand the callback: the size of the
// transfer (twice, as the stack keeps it) and where the bytes are. The callback
// fills it; before a write size holds the announced count.
struct ObdDomainTransfer {
  uint16_t size;
  uint16_t size2;
  void* data;
};

// Parts and what the part walk does.
enum : uint8_t { kObdPartGen = 1, kObdPartMan = 2, kObdPartDev = 4, kObdPartUsr = 8 };
enum : uint8_t { kObdDirInit = 0, kObdDirStore = 1, kObdDirLoad = 2, kObdDirRestore = 3 };

struct ObdCbParam {
  uint8_t event;
  uint16_t index;
  uint8_t subindex;
  void* data;
  uint32_t abortCode;  // SDO abort code of a callback that rejects the access
};
using tObdCallback = tCopKernel (*)(ObdCbParam* param);
using tObdVarCallback = void (*)(uintptr_t argument);

struct ObdSubindexEntry {
  uint8_t subindex;
  uint8_t type;
  uint8_t access;
  const void* defaultValue;
  void* currentValue;
};

struct ObdEntry {
  uint16_t index;  // 0xFFFF ends a part
  ObdSubindexEntry* subindexTable;
  uint8_t count;
  tObdCallback callback;
};

// Default of a VISIBLE_STRING that is not a variable entry.
struct ObdStringDefault {
  uint32_t size;  // declared size including the terminator
  const char* text;
  char* buffer;   // RAM buffer of the current value, or null
};
// Current value of such a string.
struct ObdStringCurrent {
  uint16_t size;
  char* buffer;
};
// Link of a variable entry (and the shape of a domain descriptor).
struct VarEntry {
  void* data;
  uint16_t size;
  tObdVarCallback callback;
  uintptr_t argument;
};

struct ObdCbStoreParam {
  uint8_t event;  // 1 begin store, 2 store data, 3 end store, 4 begin load, 5 load data, 6 end load, 7 restored
  uint8_t part;
  void* data;
  uint16_t size;
};
using tObdStoreCallback = tCopKernel (*)(ObdCbStoreParam* param);

enum : uint16_t { kObdVarSize = 1, kObdVarData = 2, kObdVarCallback = 4, kObdVarArgument = 8 };
struct ObdVarParam {
  uint16_t flags;
  uint16_t index;
  uint8_t subindex;
  uint16_t size;
  void* data;
  tObdVarCallback callback;
  uintptr_t argument;
};

struct ObdModuleTabParam {
  uint16_t firstIndex;
  uint16_t lastIndex;
  tCopKernel (*callback)(void* tableEntry, uint16_t index);
  void* table;
  uint8_t entrySize;
  uint16_t entryCount;
};

// The static cell that absorbs the values of variable entries not linked yet.
extern uint8_t abObdTrashObject_g[8];

// Installs the three part tables (null: part missing) and clears the module.
void ObdSetPartTables(ObdEntry* generic, ObdEntry* manufacturer, ObdEntry* device);
ObdEntry* ObdGetGenericPartTab();
ObdEntry* ObdGetManufacturerPartTab();
ObdEntry* ObdGetDevicePartTab();

tCopKernel ObdGetEntry(uint16_t index, uint8_t subindex, ObdEntry** entry, ObdSubindexEntry** subEntry);
tCopKernel ObdGetIndexIntern(uint16_t index, ObdEntry** entry);
tCopKernel ObdGetSubindexIntern(ObdEntry* entry, uint8_t subindex, ObdSubindexEntry** subEntry);
tCopKernel ObdReadEntry(uint16_t index, uint8_t subindex, void* buffer, uint16_t* size);
tCopKernel ObdWriteEntry(uint16_t index, uint8_t subindex, const void* data, uint16_t size);
tCopKernel CcmReadObjectValue(uint16_t index, uint8_t subindex, void* buffer, uint16_t* size);
tCopKernel CcmWriteObjectValue(uint16_t index, uint8_t subindex, const void* data, uint16_t size);

tCopKernel ObdDefineVar(const ObdVarParam* param);
tCopKernel ObdSearchVarEntry(uint16_t index, uint8_t subindex, VarEntry** varEntry);
tCopKernel CcmDefineVarTab(const ObdVarParam* table, uint16_t count);
tCopKernel ObdAccessOdPart(uint8_t partMask, uint8_t kind);
tCopKernel ObdInitModuleTab(const ObdModuleTabParam* param);
void ObdRegisterStoreCallback(tObdStoreCallback callback);

void* ObdGetObjectDataPtr(const ObdSubindexEntry* subEntry);
// The data address of an entry, null when the entry does not exist.
void* ObdFindObjectData(uint16_t index, uint8_t subindex);
const void* ObdGetObjectDefaultPtr(const ObdSubindexEntry* subEntry);
void* ObdGetObjectCurrentPtr(const ObdSubindexEntry* subEntry);
uint32_t ObdGetObjectSize(const ObdSubindexEntry* subEntry);
uint32_t ObdGetObjectCurrentSize(const ObdSubindexEntry* subEntry);
uint32_t ObdGetStrLen(const char* text, uint32_t declaredSize);
bool ObdIsBasicType(uint8_t type);
tCopKernel ObdCallEntryCallback(tObdCallback callback, ObdCbParam* param);
tCopKernel ObdCopyToLe(void* destination, const void* value, uint16_t size, uint8_t type);
tCopKernel ObdCopyFromLe(void* destination, const void* bytes, uint16_t size, uint8_t type);

// SDO access check of one transfer (the server's rules): whether the object
// exists and may be read (upload) or written (download) with `size` bytes
// (0: size not indicated). On refusal returns the stack code and writes the
// CiA 301 abort code.
tCopKernel ObdCheckSdoAccess(uint16_t index, uint8_t subindex, bool download, uint32_t size, uint32_t* abortCode);

uint8_t ObdGetNmtState();
void ObdSetNmtState(uint8_t state);
uint8_t ObdGetNodeId();
tCopKernel ObdSetNodeId(uint8_t id);

void ObdResetModule();

// The terminal's generic part (communication objects 0x1000-0x1FFF).
ObdEntry* ObdKest_TerminalGenericPart();
// An empty part: only its end row.
ObdEntry* ObdKest_EmptyPart();
