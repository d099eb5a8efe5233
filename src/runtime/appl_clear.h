// Clearing the terminal's application: records, variables, pages, the text
// array, and the work of other modules that a clear includes.
#pragma once

#include "project/appl_file.h"  // APPL_ClearVariables, APPL_ClearPages, APPL_ClearTextArray

// Work of other modules that a clear includes; each owner installs its hook, a
// missing hook is skipped.
struct ApplClearHooks {
  void (*clear_page_switch_reason)();
  void (*clear_runtime_records)();   // PDO run-time records, script context and handlers, display word
  void (*reset_terminal_state)();    // page history, user timers, status icons, keys, LEDs, touch
  void (*clear_overview_rects)();
};
void APPL_SetClearHooks(const ApplClearHooks* hooks);

void APPL_Clear(int full);
void APPL_SetDefaultDimensions();

// Installs this module's calls that the lower ranks make (model/appl_calls.h).
struct ApplCalls;
void APPL_ClearInstallCalls(ApplCalls* calls);
