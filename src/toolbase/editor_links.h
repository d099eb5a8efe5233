// What one editor opens of another, and what the editors ask of the main
// window: the editors do not include each other nor the shell, the main window
// installs the links (shell/editor_links.h); without them the calls do nothing
// and return 0.
#pragma once
#include <cstdint>
#include <string>

#include "model/appl_data.h"
#include "toolbase/file_dialog_request.h"

struct EditorLinks {
  // The reaction wizard on text; on OK (1) the composed text is in result.
  int (*reactionWizard)(const char* text, char* result, int size);
  // The application-wide text search (flags of the search window).
  int32_t (*searchApplicationText)(const char* text, int32_t flags);
  // After the script changed the variable definitions.
  void (*variablesChanged)();
  // The page tab: select a page for editing (1 when selected), show a page, go
  // to a line's row in the tables (1 when found), make a display line's row current.
  int (*selectPageForEditing)(int page, int flags);
  int (*gotoDisplayPage)(int page);
  int (*gotoDefinitionLine)(int line);
  void (*selectDisplayLineRow)(int32_t line);
  // Inserts a line of kind 1..3 into slot start of the current page (1 when inserted).
  int (*insertPageLine)(int32_t start, uint8_t kind, const EEP_Command* source);
  // The variable replacement dialog stepping through the page from the line.
  void (*replaceVariables)(int32_t page, int32_t line);
  // A command typed into the test-command window (1 when handled).
  int32_t (*immediateCommand)(const char* text);
  // The main window's open and save dialogs: 1 and the chosen path, 0 when cancelled.
  int (*chooseOpenFile)(const FileDialogRequest& request, std::string* chosen);
  int (*chooseSaveFile)(const FileDialogRequest& request, std::string* chosen);
};
void EditorLinks_Install(const EditorLinks* links);

int RunReactionWizard(const char* text, char* result, int size);
int32_t SearchApplicationTextLink(const char* text, int32_t flags);
void VariablesChangedLink();
int SelectPageForEditingLink(int page, int flags);
int GotoDisplayPageLink(int page);
int GotoDefinitionLineLink(int line);
void SelectDisplayLineRowLink(int32_t line);
int InsertPageLineLink(int32_t start, uint8_t kind, const EEP_Command* source);
void ReplaceVariablesLink(int32_t page, int32_t line);
int32_t ImmediateCommandLink(const char* text);
int ChooseOpenFileLink(const FileDialogRequest& request, std::string* chosen);
int ChooseSaveFileLink(const FileDialogRequest& request, std::string* chosen);
