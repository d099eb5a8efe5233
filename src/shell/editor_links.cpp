#include "shell/editor_links.h"

#include "appeditors/app_text_search.h"
#include "appeditors/event_wizards.h"
#include "appeditors/var_defs_table.h"
#include "toolbase/editor_links.h"

void InstallEditorLinks() {
  static const EditorLinks links = {
      [](const char* text, char* result, int size) { return EventWizard_Run(1, text, result, size); },
      SearchApplicationText,
      VariablesChanged,
  };
  EditorLinks_Install(&links);
}
