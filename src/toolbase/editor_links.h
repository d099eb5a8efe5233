// What one editor opens of another: the editors do not include each other, the
// main window installs the links (shell/editor_links.h); without them the
// calls do nothing and return 0.
#pragma once
#include <cstdint>

struct EditorLinks {
  // The reaction wizard on text; on OK (1) the composed text is in result.
  int (*reactionWizard)(const char* text, char* result, int size);
  // The application-wide text search (flags of the search window).
  int32_t (*searchApplicationText)(const char* text, int32_t flags);
  // After the script changed the variable definitions.
  void (*variablesChanged)();
};
void EditorLinks_Install(const EditorLinks* links);

int RunReactionWizard(const char* text, char* result, int size);
int32_t SearchApplicationTextLink(const char* text, int32_t flags);
void VariablesChangedLink();
