/*
 * Connects the editors to the main window, the page editor and the tool commands through one table
 * of functions, so that the editors need not include those headers themselves. The table is
 * installed first, then the script editor is linked.
 */
#include "shell/editor_links.h"

#include "appeditors/app_text_search.h"
#include "appeditors/event_wizards.h"
#include "appeditors/var_defs_table.h"
#include "pageeditor/page_slots.h"
#include "pageeditor/page_tab.h"
#include "scripteditor/script_ed_frame.h"
#include "shell/immediate_command.h"
#include "shell/main_form.h"
#include "shell/tool_commands.h"
#include "toolbase/editor_links.h"

void InstallEditorLinks() {
  // Filled by position, so the order must match the fields of EditorLinks. Being static, the table
  // outlives this call and its address stays valid.
  static const EditorLinks links = {
      [](const char* text, char* result, int size) { return EventWizard_Run(1, text, result, size); },
      SearchApplicationText,
      VariablesChanged,
      SelectPageForEditing,
      GotoDisplayPage,
      GotoDefinitionLine,
      [](int32_t line) { ActiveToolPort().SelectDisplayLineRow(line); },
      PageEd_InsertPageLine,
      [](int32_t page, int32_t line) {
        // Does nothing while there is no main window.
        if (MainForm) MainForm->RunVarReplaceDialog(page, line);
      },
      ExecuteImmediateCommand,
      [](const FileDialogRequest& request, std::string* chosen) { return ActiveToolPort().ChooseOpenFile(request, chosen); },
      [](const FileDialogRequest& request, std::string* chosen) { return ActiveToolPort().ChooseSaveFile(request, chosen); },
  };
  EditorLinks_Install(&links);
  ScriptEd_LinkToEditors();
}
