// The terminal's communication objects (0x1000-0x1FFF) and an empty part.
#include <initializer_list>

#include "canopen/obd_kest.h"

#ifndef XUT_VENDOR_ID
#define XUT_VENDOR_ID 0x00000000u  // the maker's vendor ID, a build setting
#endif

namespace {

constexpr int kMaxSubs = 200;
constexpr int kMaxRows = 48;

ObdSubindexEntry g_subs[kMaxSubs];
ObdEntry g_rows[kMaxRows];
uint32_t g_defaults[kMaxSubs];
uint32_t g_cells[kMaxSubs];
int g_subCount, g_rowCount;

ObdEntry g_emptyPart[1] = {{0xFFFF, nullptr, 0, nullptr}};  // end rows carry no subindexes

const ObdStringDefault kDeviceName = {22, "Terminal with CANopen", nullptr};
const ObdStringDefault kHardwareVersion = {11, "V1.00 BETA", nullptr};
const ObdStringDefault kSoftwareVersion = {11, "V0.00 BETA", nullptr};

constexpr uint8_t R = kObdAccRead, RW = kObdAccRW, RWS = kObdAccRW | kObdAccStore, RC = kObdAccRead | kObdAccConst;

struct SubSpec {
  uint8_t sub, type, access;
  uint32_t value;
};

void Row(uint16_t index, std::initializer_list<SubSpec> subs) {
  ObdEntry& e = g_rows[g_rowCount++];
  e.index = index;
  e.subindexTable = &g_subs[g_subCount];
  e.count = uint8_t(subs.size());
  e.callback = nullptr;
  for (const SubSpec& s : subs) {
    int i = g_subCount++;
    g_defaults[i] = s.value;
    g_cells[i] = s.value;
    bool constant = s.access & kObdAccConst;
    g_subs[i] = {s.sub, s.type, s.access, &g_defaults[i], constant ? nullptr : &g_cells[i]};
  }
}

void TextRow(uint16_t index, const ObdStringDefault* text) {
  ObdEntry& e = g_rows[g_rowCount++];
  e.index = index;
  e.subindexTable = &g_subs[g_subCount];
  e.count = 1;
  e.callback = nullptr;
  g_subs[g_subCount++] = {0, kObdTypVString, RC, text, nullptr};
}

void PdoCommunication(uint16_t index) {
  Row(index, {{0, kObdTypUInt8, RC, 5},
              {1, kObdTypUInt32, RWS, 0x80000000u},
              {2, kObdTypUInt8, RWS, 0xFF},
              {3, kObdTypUInt16, RWS, 0},
              {5, kObdTypUInt16, RWS, 0}});
}

void PdoMapping(uint16_t index) {
  Row(index, {{0, kObdTypUInt8, RWS, 0},
              {1, kObdTypUInt32, RWS, 0},
              {2, kObdTypUInt32, RWS, 0},
              {3, kObdTypUInt32, RWS, 0},
              {4, kObdTypUInt32, RWS, 0},
              {5, kObdTypUInt32, RWS, 0},
              {6, kObdTypUInt32, RWS, 0},
              {7, kObdTypUInt32, RWS, 0},
              {8, kObdTypUInt32, RWS, 0}});
}

void Build() {
  g_subCount = g_rowCount = 0;
  Row(0x1000, {{0, kObdTypUInt32, R, 0x000F0191}});
  Row(0x1001, {{0, kObdTypUInt8, R, 0}});
  Row(0x1003, {{0, kObdTypUInt8, RW, 0},
               {1, kObdTypUInt32, R, 0},
               {2, kObdTypUInt32, R, 0},
               {3, kObdTypUInt32, R, 0},
               {4, kObdTypUInt32, R, 0}});
  Row(0x1005, {{0, kObdTypUInt32, RW, 0x80}});
  Row(0x1006, {{0, kObdTypUInt32, RW, 0}});
  Row(0x1007, {{0, kObdTypUInt32, RW, 0}});
  TextRow(0x1008, &kDeviceName);
  TextRow(0x1009, &kHardwareVersion);
  TextRow(0x100A, &kSoftwareVersion);
  Row(0x100C, {{0, kObdTypUInt16, RW, 0}});
  Row(0x100D, {{0, kObdTypUInt8, RW, 0}});
  for (uint16_t index : {0x1010, 0x1011})
    Row(index, {{0, kObdTypUInt8, RC, 3}, {1, kObdTypUInt32, RW, 0}, {2, kObdTypUInt32, RW, 0}, {3, kObdTypUInt32, RW, 0}});
  Row(0x1012, {{0, kObdTypUInt32, RW, 0x80000000u}});
  Row(0x1014, {{0, kObdTypUInt32, RW, 0x80000000u}});
  Row(0x1015, {{0, kObdTypUInt16, RW, 0}});
  Row(0x1017, {{0, kObdTypUInt16, RW, 0}});
  Row(0x1018, {{0, kObdTypUInt8, RC, 4},
               {1, kObdTypUInt32, R, XUT_VENDOR_ID},
               {2, kObdTypUInt32, R, 0},
               {3, kObdTypUInt32, R, 0x100},
               {4, kObdTypUInt32, R, 1}});
  for (uint16_t i = 0; i < 16; ++i)
    Row(uint16_t(0x1280 + i), {{0, kObdTypUInt8, RC, 3},
                               {1, kObdTypUInt32, RWS, 0x80000000u},
                               {2, kObdTypUInt32, RWS, 0x80000000u},
                               {3, kObdTypUInt8, RWS, i == 0 ? 1u : 2u}});
  for (uint16_t i = 0; i < 3; ++i) PdoCommunication(uint16_t(0x1400 + i));
  for (uint16_t i = 0; i < 3; ++i) PdoMapping(uint16_t(0x1600 + i));
  for (uint16_t i = 0; i < 3; ++i) PdoCommunication(uint16_t(0x1800 + i));
  for (uint16_t i = 0; i < 3; ++i) PdoMapping(uint16_t(0x1A00 + i));
  ObdEntry& end = g_rows[g_rowCount++];
  end = {0xFFFF, nullptr, 0, nullptr};
}

}  // namespace

ObdEntry* ObdKest_TerminalGenericPart() {
  Build();
  return g_rows;
}

ObdEntry* ObdKest_EmptyPart() { return g_emptyPart; }
