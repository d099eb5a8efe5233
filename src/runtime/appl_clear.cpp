/*
 * Puts the terminal's application back to an empty state, from settings and protocol configuration
 * to variables, pages, icons, text array and heap. A partial clear keeps file_ref_table and the
 * user settings it does not rewrite; a full clear wipes both first. Work owned by other modules
 * runs through installed hooks at fixed points of the sequence. ClearImpl is reached through the
 * call table that APPL_ClearInstallCalls fills.
 */
#include "runtime/appl_clear.h"
#include "model/appl_calls.h"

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

// The struct is copied, so the caller's may go away afterwards. Null removes all hooks, which Call
// then skips.
void APPL_SetClearHooks(const ApplClearHooks* hooks) { g_hooks = hooks ? *hooks : ApplClearHooks{}; }

void APPL_SetDefaultDimensions() {
  std::memset(&general_settings, 0, sizeof general_settings);
  general_settings.nr_display_pages = MAX_DISPLAY_PAGES_WOS;
  general_settings.options1 = 1;
  general_settings.sk_code = 6;
  general_settings.block_marker = GENERAL_SETTINGS_MARKER;
}

static void ClearImpl(int full) {
  Call(g_hooks.clear_page_switch_reason);
  APPL_SetDefaultDimensions();
  if (full) {
    std::memset(&user_settings, 0, sizeof user_settings);
    for (int32_t& nv : user_settings.nv_value) nv = NO_VALUE_MARKER;
    APPL_StopNvSave();  // nothing left to save
  }
  // From here on the fields are rewritten in a partial clear too, so values the user had set for
  // them do not survive it.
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
  // Or-ed in, so the other option bits stay as they are.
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

void APPL_ClearInstallCalls(ApplCalls* calls) {
  calls->clear = ClearImpl;
}
