/*
 * Forwards calls between editors through a table of function pointers installed at run time. Each
 * forwarder tests the table and then its own entry, so a missing one gives 0 or, for the void
 * calls, no action. Arguments and results pass through unchanged.
 */
#include "toolbase/editor_links.h"

namespace {
// Only the pointer is kept, so the installed table must outlive its use; later changes to its
// entries take effect at once.
const EditorLinks* g_links = nullptr;
}  // namespace

// Installing null switches all links off again.
void EditorLinks_Install(const EditorLinks* links) { g_links = links; }

int RunReactionWizard(const char* text, char* result, int size) {
  // Without the link result is not written, so callers may read it only after a non-zero return.
  return g_links && g_links->reactionWizard ? g_links->reactionWizard(text, result, size) : 0;
}

int32_t SearchApplicationTextLink(const char* text, int32_t flags) {
  return g_links && g_links->searchApplicationText ? g_links->searchApplicationText(text, flags) : 0;
}

void VariablesChangedLink() {
  if (g_links && g_links->variablesChanged) g_links->variablesChanged();
}

int SelectPageForEditingLink(int page, int flags) {
  return g_links && g_links->selectPageForEditing ? g_links->selectPageForEditing(page, flags) : 0;
}

int GotoDisplayPageLink(int page) {
  return g_links && g_links->gotoDisplayPage ? g_links->gotoDisplayPage(page) : 0;
}

int GotoDefinitionLineLink(int line) {
  return g_links && g_links->gotoDefinitionLine ? g_links->gotoDefinitionLine(line) : 0;
}

void SelectDisplayLineRowLink(int32_t line) {
  if (g_links && g_links->selectDisplayLineRow) g_links->selectDisplayLineRow(line);
}

int InsertPageLineLink(int32_t start, uint8_t kind, const EEP_Command* source) {
  return g_links && g_links->insertPageLine ? g_links->insertPageLine(start, kind, source) : 0;
}

void ReplaceVariablesLink(int32_t page, int32_t line) {
  if (g_links && g_links->replaceVariables) g_links->replaceVariables(page, line);
}

int32_t ImmediateCommandLink(const char* text) {
  return g_links && g_links->immediateCommand ? g_links->immediateCommand(text) : 0;
}

int ChooseOpenFileLink(const FileDialogRequest& request, std::string* chosen) {
  // A 0 can mean a missing link as well as a cancelled dialog; chosen is untouched in the first
  // case.
  return g_links && g_links->chooseOpenFile ? g_links->chooseOpenFile(request, chosen) : 0;
}

int ChooseSaveFileLink(const FileDialogRequest& request, std::string* chosen) {
  return g_links && g_links->chooseSaveFile ? g_links->chooseSaveFile(request, chosen) : 0;
}
