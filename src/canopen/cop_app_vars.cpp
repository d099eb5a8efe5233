// The application objects of the terminal's dictionary: 0x4001-0x4008 and
// 0x4011 over the application variable block, the texts of 0x4009, and the
// variable table that links them.
#include <cstdio>

#include "canopen/cop_objects.h"
#include "canopen/cop_slave.h"
#include "base/common_text.h"

CopAppVarBlock COP_AppVars;

namespace {

constexpr int kSubs = 40;
constexpr int kLinkedObjects = 9;  // 0x4001..0x4008 and 0x4011
constexpr int kTextSize = 128;
constexpr uint8_t kVarAccess = kObdAccRW | kObdAccPdo | kObdAccVar;

// One array of COP_AppVars that becomes an object: first is the address of its subindex 1, and
// elementSize is the step from one subindex to the next.
struct ObjectSpec {
  uint16_t index;
  uint8_t type;
  uint8_t elementSize;
  void* first;
  const char* name;
  tObdCallback callback;
};
const ObjectSpec kObjects[kLinkedObjects] = {
    {0x4001, kObdTypInt8, 1, COP_AppVars.AppVarBool, "AppVarBool", nullptr},
    {0x4002, kObdTypInt8, 1, COP_AppVars.AppVarInt8, "AppVarInt8", nullptr},
    {0x4003, kObdTypInt16, 2, COP_AppVars.AppVarInt16, "AppVarInt16", COP_AppVarCallback},
    {0x4004, kObdTypInt32, 4, COP_AppVars.AppVarInt32, "AppVarInt32", COP_AcceptAllCallback},
    {0x4005, kObdTypUInt8, 1, COP_AppVars.AppVarUns8, "AppVarUns8", COP_AcceptAllCallback},
    {0x4006, kObdTypUInt16, 2, COP_AppVars.AppVarUns16, "AppVarUns16", COP_AcceptAllCallback},
    {0x4007, kObdTypUInt32, 4, COP_AppVars.AppVarUns32, "AppVarUns32", COP_AcceptAllCallback},
    {0x4008, kObdTypReal32, 4, COP_AppVars.AppVarFlt32, "AppVarFlt32", nullptr},
    {0x4011, kObdTypReal64, 8, COP_AppVars.AppVarFlt64, "AppVarFlt64", nullptr},
};

const uint8_t kForty = kSubs;
const uint8_t kZeros[8] = {};
const ObdStringDefault kEmptyText = {kTextSize, "", nullptr};

// Indexed by position in kObjects, not by row of g_part: 0x4011 is position 8 here but row 9
// there, because 0x4009 is slotted in before it. Build leaves these entries empty and puts the
// addresses into CopVarTable instead.
VarEntry g_vars[kLinkedObjects][kSubs];
VarEntry g_textVars[kSubs];
char g_texts[kSubs][kTextSize];
ObdSubindexEntry g_subs[kLinkedObjects + 1][kSubs + 1];
// Room for the nine linked objects, the text object 0x4009, the terminal's rows and the closing
// 0xFFFF row.
ObdEntry g_part[kLinkedObjects + 2 + COP_TERMINAL_OBJECTS];
char g_names[kLinkedObjects * kSubs][32];
ObdVarParam CopVarTable[kLinkedObjects * kSubs + COP_TERMINAL_VAR_ROWS];
bool g_built = false;

// 0x4004 subindexes 9, 19, 29 and 39 are not PDO-mappable.
uint8_t AccessOf(uint16_t index, int sub) {
  return index == 0x4004 && sub % 10 == 9 ? uint8_t(kObdAccRW | kObdAccVar) : kVarAccess;
}

// Subindex 0 is the constant count 40, and subindexes 1 to 40 share one default; vars is
// zero-based, so subindex s uses vars[s - 1]. Pointers are stored, so vars and defaultValue have
// to outlive the table.
void BuildRow(int row, uint16_t index, uint8_t type, VarEntry* vars, const void* defaultValue, tObdCallback callback) {
  ObdSubindexEntry* subs = g_subs[row];
  subs[0] = {0, kObdTypUInt8, kObdAccRead | kObdAccConst, &kForty, nullptr};
  for (int s = 1; s <= kSubs; ++s)
    subs[s] = {uint8_t(s), type, AccessOf(index, s), defaultValue, &vars[s - 1]};
  g_part[row] = {index, subs, kSubs + 1, callback};
}

void Build() {
  if (g_built) return;
  g_built = true;
  int row = 0, link = 0;
  for (const ObjectSpec& o : kObjects) {
    // 0x4009 goes in just before 0x4011, which keeps the rows in rising index order. Its texts are
    // bound to their buffers here, so they take no row in CopVarTable.
    if (o.index == 0x4011) {
      for (int s = 0; s < kSubs; ++s) g_textVars[s] = VarEntry{g_texts[s], kTextSize, nullptr, 0};
      BuildRow(row++, 0x4009, kObdTypVString, g_textVars, &kEmptyText, COP_AcceptAllCallback);
    }
    BuildRow(row++, o.index, o.type, g_vars[&o - kObjects], kZeros, o.callback);
    for (int s = 1; s <= kSubs; ++s, ++link) {
      const char* suffix = (o.index != 0x4011 && s >= 11) ? " (optional)" : "";
      std::snprintf(g_names[link], sizeof g_names[link], "%s_%d%s", o.name, s, suffix);
      // Subindexes count from 1, so 0x4003 subindex 3 lies (3 - 1) * 2 = 4 bytes into AppVarInt16.
      void* element = static_cast<uint8_t*>(o.first) + size_t(s - 1) * o.elementSize;
      CopVarTable[link] = ObdVarParam{kObdVarSize | kObdVarData | kObdVarCallback | kObdVarArgument,
                                      o.index,
                                      uint8_t(s),
                                      o.elementSize,
                                      element,
                                      nullptr,
                                      reinterpret_cast<uintptr_t>(g_names[link])};
    }
  }
  // The terminal's rows follow directly; row then stands just behind the last one copied, where
  // the end marker belongs. By now link is 9 * 40 = 360, the first free row of CopVarTable.
  row += COP_TerminalObjectRows(&g_part[row], COP_TERMINAL_OBJECTS);
  COP_TerminalVarRows(&CopVarTable[link], COP_TERMINAL_VAR_ROWS);
  g_part[row] = {0xFFFF, nullptr, 0, nullptr};
}

}  // namespace

ObdEntry* COP_ManufacturerPart() {
  Build();
  return g_part;
}

// Either pointer may be null when the caller wants only the other value.
void COP_GetVarTable(const ObdVarParam** table, uint16_t* count) {
  Build();
  if (table) *table = CopVarTable;
  if (count) *count = uint16_t(sizeof CopVarTable / sizeof CopVarTable[0]);
}

tCopKernel COP_AcceptAllCallback(ObdCbParam*) { return kCopSuccessful; }
