#include "toolbase/editor_links.h"

namespace {
const EditorLinks* g_links = nullptr;
}  // namespace

void EditorLinks_Install(const EditorLinks* links) { g_links = links; }

int RunReactionWizard(const char* text, char* result, int size) {
  return g_links && g_links->reactionWizard ? g_links->reactionWizard(text, result, size) : 0;
}

int32_t SearchApplicationTextLink(const char* text, int32_t flags) {
  return g_links && g_links->searchApplicationText ? g_links->searchApplicationText(text, flags) : 0;
}

void VariablesChangedLink() {
  if (g_links && g_links->variablesChanged) g_links->variablesChanged();
}
