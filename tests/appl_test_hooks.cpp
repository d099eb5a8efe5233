/*
 * Puts the application's real variable and page tables and its stored script source into a state
 * chosen by a test. The helpers write into the tables in place, and the name index is rebuilt
 * after each change to the variable names.
 */
#include "appl_test_hooks.h"

#include "model/appl_data.h"
#include "base/common_text.h"

#include <cstring>

#include "devices/storage.h"
#include "runtime/appl_clear.h"

void TestAppl_Clear() {
  EEP_VarDef* defs = APPL_VarDefs();
  for (int v = 0; v < MAX_NR_OF_VARIABLES; ++v) defs[v].Name[0] = 0;
  nr_of_variables = 0;
  APPL_BuildVarNameIndex();
  APPL_ClearPages();
}

void TestAppl_DefineVariable(const char* name, int number) {
  if (number < 0 || number >= MAX_NR_OF_VARIABLES) return;
  StrCopyBounded(APPL_VarDefs()[number].Name, name, MAX_VAR_NAME_LENGTH + 1);
  // The count only grows here: number 5 first gives 6, and number 2 afterwards leaves it at 6.
  if (nr_of_variables <= number) nr_of_variables = number + 1;
  APPL_BuildVarNameIndex();
}

void TestAppl_DefinePage(const char* name, int slot, int group, int subGroup) {
  if (slot < 0 || slot >= MAX_DISPLAY_PAGES_WOS) return;
  Page_Header& h = eep_pages[slot].hdr;
  StrCopyBounded(h.pn, name, MAX_PAGE_NAME_LENGTH + 1);
  h.gr = uint8_t(group);
  h.gs = uint8_t(subGroup);
  if (general_settings.nr_display_pages <= slot) general_settings.nr_display_pages = slot + 1;
}

void TestAppl_SetScriptSource(const char* source) {
  STOR_BeginScriptSource();
  if (source) STOR_AppendScriptSource(source, int(std::strlen(source)));
  STOR_EndScriptSource();
}
