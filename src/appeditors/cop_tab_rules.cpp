/*
 * Turns the text of the CANopen fields into stored settings and maps PDO grid rows to channels,
 * objects and titles. The setters write ToolSet or canopen_cfg directly and report by their return
 * value what became of the input. Node IDs and the boot-up time are read as plain integers, the
 * SYNC fields as interpreter expressions.
 */
#include "appeditors/cop_tab_rules.h"

#include <cstdio>
#include <string>

#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "base/translation.h"
#include "model/appl_data.h"
#include "project/tool_module.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"

namespace {
int32_t Expression(const char* text) {
  ScanCursorGuard cursor;
  Intp->ScanPtr = text ? text : "";
  return CalcSum(EF_INT_ONLY);
}
}  // namespace

int CopTab_SetNodeId(int terminal, const char* text) {
  const int32_t id = ParseIntOrDefault(text, -1);
  int32_t& own = terminal ? ToolSet.TerminalNodeID : ToolSet.SimulatedNodeID;
  const int32_t other = terminal ? ToolSet.SimulatedNodeID : ToolSet.TerminalNodeID;
  // Tested before the range, so a duplicate is reported as -1 with a log entry, while other
  // unusable input is ignored without one.
  if (id == other) {
    LogPrintf(MSG_LEVEL_ERROR, "%s", TranslateText(0, "Error: Terminal Node-ID must be different from simulated node ID !"));
    return -1;
  }
  if (id < 1 || id > 127) return 0;
  own = id;
  return 1;
}

int CopTab_MaySaveSettingsNow() {
  return (HasAdminRights && !DoNotSaveConfiguration) || DontCareAboutAdminPrivileges ? 1 : 0;
}

int32_t CopTab_LimitSyncInterval(int32_t ms) { return ms < 10 ? 10 : ms > 65535 ? 65535 : ms; }

int CopTab_SetSyncId(const char* text) {
  const int32_t v = Expression(text);
  if (v == canopen_cfg.si) return 0;
  canopen_cfg.si = uint16_t(v);
  return 1;
}

int CopTab_SetSyncInterval(const char* text) {
  // The limit comes before the comparison: typing 3 while 10 is stored gives 10 and counts as no
  // change. It also makes the value fit 16 bits.
  const int32_t v = CopTab_LimitSyncInterval(Expression(text));
  if (v == canopen_cfg.st) return 0;
  canopen_cfg.st = uint16_t(v);
  return 1;
}

int CopTab_SetBootupTime(const char* text) {
  const int32_t v = ParseIntOrDefault(text, int32_t(canopen_cfg.nb));
  canopen_cfg.nb = uint16_t(v);
  return 1;
}

int32_t CopTab_PdoChannelOfRow(int32_t row) { return row >= 1 && row <= 6 ? row - 1 : -1; }

int32_t CopTab_PdoCommObject(int32_t row) {
  if (row >= 1 && row <= 3) return 0x1400 + (row - 1);
  if (row >= 4 && row <= 6) return 0x1800 + (row - 4);
  return 0;
}

int CopTab_PdoMappingTitle(int32_t row, char* out, size_t size) {
  // The row test comes first, so out stays untouched for other rows.
  if (CopTab_PdoChannelOfRow(row) < 0 || !out || size == 0) return 0;
  const bool rx = row <= 3;
  std::snprintf(out, size, TranslateText(0, "Mapping for %cx-PDO #%d"), rx ? 'R' : 'T', int(rx ? row : row - 3));
  return 1;
}
