/*
 * Works out what the openABK mapping window shows and carries its choices into the application's
 * variable definitions. The records in ABK_SessionVars are the shared state: AbkMap_Mark writes a
 * pending choice into a record's flags, AbkMap_ListNames sorts names to the two sides by those
 * flags, and the definitions stay untouched until AbkMap_Apply runs. Whether an existing variable
 * belongs to openABK is read from the channel in its definition.
 */
#include "net/abk_mapping.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/appl_data.h"
#include "base/common_text.h"
#include "project/project_editing.h"
#include "project/tool_module.h"
#include "net/abk_client.h"
#include "model/display_var_state.h"
#include "base/translation.h"

namespace {

constexpr uint8_t kChannelOpenAbk = 32;

bool IsConnectedChannel(uint8_t channel) { return channel == 32 || channel == 33; }

// NaN and infinity count as having no fraction, so they cannot influence the type chosen in
// AssignVariable.
bool HasFraction(float value) { return std::isfinite(value) && value != std::trunc(value); }

// The session table's filled records.
template <typename Visit>
void ForEachRecord(Visit visit) {
  // The first empty name ends the walk, so the table must be filled without gaps.
  for (int i = 0; i < ABK_SESSION_VARS && ABK_SessionVars[i].Name[0]; ++i) visit(ABK_SessionVars[i]);
}

bool AssignVariable(const AbkVarMeta& r) {
  // A variable of the same name is overwritten in its own slot, whatever its channel; only a new
  // name takes the slot found with a null name. Without either slot nothing is written.
  int slot = FindVariableSlot(r.Name);
  if (slot < 0) slot = FindVariableSlot(nullptr);
  if (slot < 0) return false;
  EEP_VarDef& d = APPL_VarDefs()[slot];
  std::memset(&d, 0, sizeof d);
  StrCopyBounded(d.Name, r.Name, sizeof d.Name);
  StrCopyBounded(d.Unit, r.Unit, sizeof d.Unit);
  d.OptionFlags = 1;
  int32_t valueType = r.ValueType;
  // A record without a type gets one from its numbers: a factor of 0.1 gives 2, while factor 10,
  // offset 0 and range 0 to 100 give 0.
  if (valueType == 0)
    valueType = HasFraction(r.Factor) || HasFraction(r.Offset) || HasFraction(r.RangeMin) || HasFraction(r.RangeMax)
                    ? 2
                    : 0;
  d.SDO_Data_Type = APPL_VarTypeToCanopenType(valueType);
  d.AccessRights = 0;
  d.CommChannel = kChannelOpenAbk;
  d.DAQ_Channel = -1;
  d.ScaleFactor = 1;
  d.ScaleDivisor = 0;
  d.ScaleOffset = 0;
  return true;
}

// Only a variable connected to openABK is removed: the user's own variable of
// the same name stays.
bool RemoveVariable(const char* name) {
  bool connected = false;
  const int slot = AbkMap_AppVariable(name, &connected);
  if (slot < 0 || !connected) return false;
  EEP_VarDef* defs = APPL_VarDefs();
  // Closes the gap so that the definitions stay contiguous; every later variable moves down one
  // slot, which makes slot numbers kept from before invalid. For the last slot the count is 0 and
  // only the clearing below acts.
  std::memmove(&defs[slot], &defs[slot + 1], sizeof(EEP_VarDef) * size_t(MAX_NR_OF_VARIABLES - 1 - slot));
  std::memset(&defs[MAX_NR_OF_VARIABLES - 1], 0, sizeof(EEP_VarDef));
  return true;
}

}  // namespace

int AbkMap_AppVariable(const char* name, bool* connected) {
  if (connected) *connected = false;
  const int slot = FindVariableSlot(name);
  if (slot >= 0 && connected) *connected = IsConnectedChannel(APPL_VarDefs()[slot].CommChannel);
  return slot;
}

std::vector<std::string> AbkMap_ListNames(uint32_t kind, int side) {
  std::vector<std::string> names;
  ForEachRecord([&](AbkVarMeta& r) {
    if (r.Kind != kind) return;
    bool connected = false;
    const bool exists = AbkMap_AppVariable(r.Name, &connected) >= 0;
    if (side == ABK_SIDE_SERVER) {
      if (exists && !connected)
        r.Flags |= ABK_FLAG_NAME_TAKEN;
      else
        r.Flags &= ~ABK_FLAG_NAME_TAKEN;
      // Mirrors the application side's test: as long as a record carries at most one mark, its
      // name lands on exactly one side. A connected variable marked for removal shows here
      // already, before the marks are applied.
      if ((r.Flags & ABK_FLAG_ASSIGN) || (connected && !(r.Flags & ABK_FLAG_REMOVE))) return;
    } else if (!(connected || (r.Flags & ABK_FLAG_ASSIGN)) || (r.Flags & ABK_FLAG_REMOVE)) {
      return;
    }
    names.emplace_back(r.Name);
  });
  return names;
}

std::string AbkMap_Caption(int count, const char* english) {
  const char* text = TranslateText(1, english);
  return count > 1 ? std::to_string(count) + " " + text : std::string(text);
}

std::string AbkMap_FormatNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", value);
  // Zeros are stripped from the end, but one digit stays after the point: 2.5 goes from "2.5000"
  // to "2.5", and 3 becomes "3.0". A tiny negative such as -0.00001 ends as "-0.0" and loses its
  // sign below.
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == '0' && text[n - 2] != '.') text[--n] = 0;
  if (std::strcmp(text, "-0.0") == 0) return "0.0";
  return text;
}

std::vector<std::string> AbkMap_MetaLines(const char* name, uint32_t kind) {
  std::vector<std::string> lines;
  ForEachRecord([&](const AbkVarMeta& r) {
    if (r.Kind != kind || std::strncmp(r.Name, name, ABK_NAME_SIZE) != 0) return;
    std::vector<std::string> parts;
    if (r.Unit[0]) parts.push_back(std::string("Unit:") + r.Unit);
    if (r.Symbol[0]) parts.push_back(std::string("Symbol:") + r.Symbol);
    if (r.Tags[0]) parts.push_back(std::string("Tags:'") + r.Tags + "'");
    // Equal limits count as no range given, just as a factor of 0 or 1 and an offset of 0 are left
    // out.
    if (r.RangeMin != r.RangeMax)
      parts.push_back("Range:" + AbkMap_FormatNumber(r.RangeMin) + "..." + AbkMap_FormatNumber(r.RangeMax));
    if (r.Factor != 1.0f && r.Factor != 0.0f) parts.push_back("Factor:" + AbkMap_FormatNumber(r.Factor));
    if (r.Offset != 0.0f) parts.push_back("Offset:" + AbkMap_FormatNumber(r.Offset));
    std::string second;
    for (const std::string& p : parts) second += (second.empty() ? "" : ", ") + p;
    if (r.Comment[0]) lines.emplace_back(r.Comment);
    if (!second.empty()) lines.push_back(second);
  });
  return lines;
}

void AbkMap_Mark(const char* name, uint32_t kind, bool toApplication) {
  ForEachRecord([&](AbkVarMeta& r) {
    if (r.Kind != kind || std::strncmp(r.Name, name, ABK_NAME_SIZE) != 0) return;
    // Setting one mark clears the other, so the latest choice wins and a record never asks for
    // both.
    if (toApplication)
      r.Flags = (r.Flags | ABK_FLAG_ASSIGN) & ~uint32_t(ABK_FLAG_REMOVE);
    else
      r.Flags = (r.Flags | ABK_FLAG_REMOVE) & ~uint32_t(ABK_FLAG_ASSIGN);
  });
}

int AbkMap_Apply() {
  bool changed = false;
  ForEachRecord([&](const AbkVarMeta& r) {
    // The call stands before "|| changed" because the other order would skip every record after
    // the first success.
    if (r.Flags & ABK_FLAG_ASSIGN)
      changed = AssignVariable(r) || changed;
    else if (r.Flags & ABK_FLAG_REMOVE)
      changed = RemoveVariable(r.Name) || changed;
  });
  // The count and the name index are rebuilt once, after all slots have settled, and not at all if
  // no definition was touched.
  if (!changed) return 0;
  APPL_RecountVariables();
  APPL_BuildVarNameIndex();
  MarkApplicationModified();
  return 1;
}
