// The font commands of the Tools menu: edit a slot's font in the companion font
// editor, replace a slot's font from a font file, remove fonts. The dialogs are
// reached through a port so that the commands run without windows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class UserFontCommandPort {
 public:
  virtual ~UserFontCommandPort() = default;
  // The modal list selection (no item callback, no Cancel caption): the modal
  // result (1 OK) and the selected index in *index (-1 none).
  virtual int SelectFromList(const std::string& caption, const std::string& prompt,
                             const std::vector<std::string>& items, int32_t helpTopic, int32_t* index) = 0;
  // The open dialog for a font file; 1 with the chosen path, 0 on Cancel.
  virtual int ChooseFontFile(const std::string& title, const std::string& folder, const std::string& proposed,
                             std::string* chosen) = 0;
  // The check-list dialog: items, which are enabled, and the checked ones after OK.
  virtual int CheckItems(const std::string& caption, const std::string& label, const std::vector<std::string>& items,
                         const std::vector<bool>& enabled, std::vector<bool>* checked) = 0;
  virtual int MessageBox(const std::string& text, const char* caption, uint32_t flags) = 0;
  virtual void ShowStatusLine(const std::string& text) = 0;
  // Shows the settings tab with the directories table focused.
  virtual void ShowDirectoriesTable() = 0;
  virtual void RebuildDisplayLinesGrid(int32_t flags) = 0;
};

// The six slot texts.
std::vector<std::string> BuildUserFontList();
// The font editor's installation key in the per-user store; its default value
// is the editor's program path.
extern const char* const FontEditorInstallKey;
// The program that edits fonts: the FontEditor setting, or the installed
// editor when no file exists at that path and the store names one.
std::string FontEditorProgram();
// Lets the editor work on a slot's font: starts it with "/cw<own>" and the
// font file, and records the slot and the file in FontEditSlot/FontEditPath.
// 1 when the editor was started.
int UserFontCmd_Edit(UserFontCommandPort& port, int64_t ownWindow);
// Replaces a slot's font from a chosen file; 1 when the slot was loaded.
int UserFontCmd_Replace(UserFontCommandPort& port);
// Removes the checked fonts; the number removed, or -1 when cancelled.
int UserFontCmd_Remove(UserFontCommandPort& port);
// The three Tools items are usable: the terminal has user fonts and the editor
// is not working on a slot.
bool UserFontCommandsEnabled();
