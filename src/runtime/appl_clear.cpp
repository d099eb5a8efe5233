#include "runtime/appl_clear.h"

#include <cstring>

#include "devices/storage.h"
#include "display/disp_page.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "model/terminal_heap.h"
#include "platform/zero_memory.h"
#include "project/tool_module.h"
#include "runtime/appl_reset.h"
#include "runtime/interp/interp_arrays.h"

namespace {
ApplClearHooks g_hooks = {};

void Call(void (*hook)()) {
  if (hook) hook();
}
}  // namespace

void APPL_SetClearHooks(const ApplClearHooks* hooks) { g_hooks = hooks ? *hooks : ApplClearHooks{}; }

void APPL_SetDefaultDimensions() {
  std::memset(&general_settings, 0, sizeof general_settings);
  general_settings.nr_display_pages = MAX_DISPLAY_PAGES_WOS;
  general_settings.options1 = 1;
  general_settings.sk_code = 6;
  general_settings.block_marker = GENERAL_SETTINGS_MARKER;
}

void APPL_ClearVariables() {
  nr_of_variables = 0;
  EEP_VarDef* defs = APPL_VarDefs();
  VarVals* vals = APPL_VarValues();
  std::memset(defs, 0, sizeof(EEP_VarDef) * MAX_NR_OF_VARIABLES);
  std::memset(vals, 0, sizeof(VarVals) * MAX_NR_OF_VARIABLES);
  for (int i = 0; i < MAX_NR_OF_VARIABLES; ++i) defs[i].DAQ_Channel = -1;
  for (VarNameIndexEntry& e : var_name_index) {
    e.name[0] = 0;
    e.var_nr = -1;
  }
  var_name_index_count = 0;
  std::memset(var_text_slots, 0, sizeof var_text_slots);
  for (VarTextSlot& s : var_text_slots) s.var_nr = -1;
  Array_Dimension(Array_InterpArray(), 100, 10, 4);
}

void APPL_ClearPages() {
  ++ApplicationGeneration;
  Mem_ZeroBlock(eep_pages, sizeof eep_pages);  // the pages a small application never used stay uncommitted
  std::memset(GlbEvts, 0, sizeof GlbEvts);
  std::memset(&display_page, 0, sizeof display_page);
  display_page.hdr.page_nr = -1;
  display_page.requested_page = -1;
  nr_used_pages = 0;
}

void APPL_ClearTextArray() {
  for (TextLineSlot& s : text_array) {
    std::memset(&s.line, 255, sizeof s.line);
    s.loaded = 0;
  }
  STOR_ResetTextLineCache();
}

void APPL_Clear(int full) {
  Call(g_hooks.clear_page_switch_reason);
  APPL_SetDefaultDimensions();
  if (full) {
    std::memset(&user_settings, 0, sizeof user_settings);
    for (int32_t& nv : user_settings.nv_value) nv = NO_VALUE_MARKER;
    APPL_StopNvSave();  // nothing left to save
  }
  user_settings.cvudp_mode = 0;
  const uint8_t ip[4] = {192, 168, 0, 242};
  std::memcpy(user_settings.ip_addr1, ip, sizeof ip);
  user_settings.udp_port1 = 55556;
  user_settings.udp_port2 = 55557;
  user_settings.can_bd0 = uint16_t(TerminalCanBitrateKbit);
  user_settings.can_bd1 = uint16_t(TerminalCanBitrateKbit);
  user_settings.can_word1 = 0;
  user_settings.can_word2 = 0;

  lcd_settings = LcdLightSettings{200, 40, 30, 10, 100, 0};
  STOR_CheckGeneralSettings();

  std::memset(&canopen_cfg, 0, sizeof canopen_cfg);
  canopen_cfg.si = 0x80;
  canopen_cfg.st = 500;

  // The SDO channel records keep their values until a file replaces them.
  std::memset(pdo_chnl, 0, sizeof pdo_chnl);
  Call(g_hooks.clear_runtime_records);

  if (full) std::memset(file_ref_table, 0, sizeof file_ref_table);

  APPL_ClearVariables();
  APPL_ClearPages();

  APPL_SetRunMode(0);
  Call(g_hooks.reset_terminal_state);
  user_settings.option_word |= 0x10;

  ICON_ClearList();
  DISP_OfflineRendering = 0;
  DISP_PreviewScriptCalls = 0;
  SetDefaultTerminalConstants();

  ApplicationModified = 0;
  Call(g_hooks.clear_overview_rects);

  APPL_ClearTextArray();
  MEM_Init(0, 0, 1);  // no heap range until the storage sets one
}

