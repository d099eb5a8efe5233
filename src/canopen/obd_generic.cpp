// The terminal's communication objects (0x1000-0x1FFF), their callbacks, and
// the PDO and SDO client tables whose fields are the current values of
// 0x1280-0x128F, 0x1400-0x1402, 0x1600-0x1602, 0x1800-0x1802 and 0x1A00-0x1A02.
#include <initializer_list>

#include "canopen/ccm.h"
#include "canopen/cop_slave.h"

#ifndef XUT_VENDOR_ID
#define XUT_VENDOR_ID 0x00000000u  // the maker's vendor ID, a build setting
#endif

namespace {

// Both pools must grow with Build, which fills 180 subindexes and 47 rows, the end row included.
constexpr int kMaxSubs = 200;
constexpr int kMaxRows = 48;

ObdSubindexEntry g_subs[kMaxSubs];
ObdEntry g_rows[kMaxRows];
// g_defaults, g_cells and g_subs share one index. The cells are 32 bits wide, and smaller types
// use the leading bytes, which hold the low part on a little-endian host.
uint32_t g_defaults[kMaxSubs];
uint32_t g_cells[kMaxSubs];
int g_subCount, g_rowCount;
ObdKestTables g_tables;

ObdEntry g_emptyPart[1] = {{0xFFFF, nullptr, 0, nullptr}};  // end rows carry no subindexes

// The sizes count the terminator: 21 characters and the zero make 22.
const ObdStringDefault kDeviceName = {22, "Terminal with CANopen", nullptr};
const ObdStringDefault kHardwareVersion = {11, "V1.00 BETA", nullptr};
const ObdStringDefault kSoftwareVersion = {11, "V0.00 BETA", nullptr};

constexpr uint8_t R = kObdAccRead, RW = kObdAccRW, RWS = kObdAccRW | kObdAccStore, RC = kObdAccRead | kObdAccConst;

struct SubSpec {
  uint8_t sub, type, access;
  uint32_t value;
  void* cell = nullptr;  // the current value in a module's table; null: a cell of this file
};

// Appends one object and its subindexes to the pools. Rows and subindexes must be added in
// ascending order, because the lookup stops at the first larger number.
void Row(uint16_t index, tObdCallback callback, std::initializer_list<SubSpec> subs) {
  ObdEntry& e = g_rows[g_rowCount++];
  e.index = index;
  e.subindexTable = &g_subs[g_subCount];
  e.count = uint8_t(subs.size());
  e.callback = callback;
  for (const SubSpec& s : subs) {
    int i = g_subCount++;
    g_defaults[i] = s.value;
    g_cells[i] = s.value;
    // A constant gets no current value; reads take it from the default instead.
    bool constant = s.access & kObdAccConst;
    // A cell in g_tables does not receive its default here. That happens when ObdAccessOdPart
    // walks the part with kObdDirInit.
    void* current = constant ? nullptr : s.cell ? s.cell : &g_cells[i];
    g_subs[i] = {s.sub, s.type, s.access, &g_defaults[i], current};
  }
}

// A constant text with a single subindex 0. The default points to the ObdStringDefault record,
// from which the lookup code takes text and size.
void TextRow(uint16_t index, const ObdStringDefault* text) {
  ObdEntry& e = g_rows[g_rowCount++];
  e.index = index;
  e.subindexTable = &g_subs[g_subCount];
  e.count = 1;
  e.callback = nullptr;
  g_subs[g_subCount++] = {0, kObdTypVString, RC, text, nullptr};
}

// Subindex 0 holds the highest subindex, 5, not a count; subindex 4 is left out. Bit 31 in the
// default COB-ID marks the PDO as not valid until it is configured.
void PdoCommunication(uint16_t index, PdoTabEntry& p) {
  Row(index, PdoCfgXxCommu,
      {{0, kObdTypUInt8, RC, 5},
       {1, kObdTypUInt32, RWS, 0x80000000u, &p.cobId},
       {2, kObdTypUInt8, RWS, 0xFF, &p.transmissionType},
       {3, kObdTypUInt16, RWS, 0, &p.inhibitTime},
       {5, kObdTypUInt16, RWS, 0, &p.eventTimer}});
}

// A default count of 0 means that nothing is mapped. The eight mapping cells are fields of the
// same table entry that holds the communication parameters.
void PdoMappingRow(uint16_t index, PdoTabEntry& p) {
  std::initializer_list<SubSpec> subs = {
      {0, kObdTypUInt8, RWS, 0, &p.mappedCount},          {1, kObdTypUInt32, RWS, 0, &p.mapping[0].value},
      {2, kObdTypUInt32, RWS, 0, &p.mapping[1].value},    {3, kObdTypUInt32, RWS, 0, &p.mapping[2].value},
      {4, kObdTypUInt32, RWS, 0, &p.mapping[3].value},    {5, kObdTypUInt32, RWS, 0, &p.mapping[4].value},
      {6, kObdTypUInt32, RWS, 0, &p.mapping[5].value},    {7, kObdTypUInt32, RWS, 0, &p.mapping[6].value},
      {8, kObdTypUInt32, RWS, 0, &p.mapping[7].value}};
  Row(index, PdoCbConfigMapp, subs);
}

void Build() {
  // Starting from zero again lets Build run repeatedly without using up the pools.
  g_subCount = g_rowCount = 0;
  g_tables = ObdKestTables{};
  Row(0x1000, nullptr, {{0, kObdTypUInt32, R, 0x000F0191}});
  Row(0x1001, nullptr, {{0, kObdTypUInt8, R, 0}});
  Row(0x1003, EmcpCbPreDefinedErrorField,
      {{0, kObdTypUInt8, RW, 0},
       {1, kObdTypUInt32, R, 0},
       {2, kObdTypUInt32, R, 0},
       {3, kObdTypUInt32, R, 0},
       {4, kObdTypUInt32, R, 0}});
  Row(0x1005, PdoCbConfigSyncId, {{0, kObdTypUInt32, RW, 0x80}});
  Row(0x1006, PdoCbCfgSyncCycle, {{0, kObdTypUInt32, RW, 0}});
  Row(0x1007, PdoCbConfigSyncWindow, {{0, kObdTypUInt32, RW, 0}});
  TextRow(0x1008, &kDeviceName);
  TextRow(0x1009, &kHardwareVersion);
  TextRow(0x100A, &kSoftwareVersion);
  Row(0x100C, NmtsCbConfigGuardTime, {{0, kObdTypUInt16, RW, 0}});
  Row(0x100D, NmtsCbConfigGuardTime, {{0, kObdTypUInt8, RW, 0}});
  Row(0x1010, CcmCbStore,
      {{0, kObdTypUInt8, RC, 3}, {1, kObdTypUInt32, RW, 0}, {2, kObdTypUInt32, RW, 0}, {3, kObdTypUInt32, RW, 0}});
  Row(0x1011, CcmCbRestore,
      {{0, kObdTypUInt8, RC, 3}, {1, kObdTypUInt32, RW, 0}, {2, kObdTypUInt32, RW, 0}, {3, kObdTypUInt32, RW, 0}});
  Row(0x1012, nullptr, {{0, kObdTypUInt32, RW, 0x80000000u}});
  Row(0x1014, EmcpCbConfigEmergencyId, {{0, kObdTypUInt32, RW, 0x80000000u}});
  Row(0x1015, nullptr, {{0, kObdTypUInt16, RW, 0}});
  // Stored with the communication parameters, so that a heartbeat configured
  // and saved starts again at boot-up.
  Row(0x1017, HbpCbConfigHeartbeat, {{0, kObdTypUInt16, RWS, 0}});
  Row(0x1018, COP_IdentityCallback,
      {{0, kObdTypUInt8, RC, 4},
       {1, kObdTypUInt32, R, XUT_VENDOR_ID},
       {2, kObdTypUInt32, R, 0},
       {3, kObdTypUInt32, R, 0x100},
       {4, kObdTypUInt32, R, 1}});
  // Sixteen client channels, 0x1280 to 0x128F, start with both COB-IDs invalid through bit 31.
  // Channel 0 defaults to server node 1 and the others to node 2.
  for (uint16_t i = 0; i < 16; ++i) {
    SdocTabEntry& c = g_tables.sdoc[i];
    Row(uint16_t(0x1280 + i), SdocCbConfigClient,
        {{0, kObdTypUInt8, RC, 3},
         {1, kObdTypUInt32, RWS, 0x80000000u, &c.cobIdTx},
         {2, kObdTypUInt32, RWS, 0x80000000u, &c.cobIdRx},
         {3, kObdTypUInt8, RWS, i == 0 ? 1u : 2u, &c.serverNodeId}});
  }
  for (uint16_t i = 0; i < 3; ++i) PdoCommunication(uint16_t(0x1400 + i), g_tables.rpdo[i]);
  for (uint16_t i = 0; i < 3; ++i) PdoMappingRow(uint16_t(0x1600 + i), g_tables.rpdo[i]);
  for (uint16_t i = 0; i < 3; ++i) PdoCommunication(uint16_t(0x1800 + i), g_tables.tpdo[i]);
  for (uint16_t i = 0; i < 3; ++i) PdoMappingRow(uint16_t(0x1A00 + i), g_tables.tpdo[i]);
  // The end row stops the loops that search and walk the part, so it has to stay last.
  ObdEntry& end = g_rows[g_rowCount++];
  end = {0xFFFF, nullptr, 0, nullptr};
}

}  // namespace

// Each call builds the part anew in the same arrays: cells return to their defaults and the PDO
// and SDO client tables are cleared, so earlier configuration is lost.
ObdEntry* ObdKest_TerminalGenericPart() {
  Build();
  return g_rows;
}

// A part with just the end row makes a lookup fail quietly with "index does not exist", whereas a
// null part also traces that the part is missing.
ObdEntry* ObdKest_EmptyPart() { return g_emptyPart; }

ObdKestTables& ObdKest_Tables() { return g_tables; }
