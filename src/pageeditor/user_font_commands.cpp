/*
 * Runs the edit, replace and remove commands for the user font slots, with the dialogs and display
 * updates going through the port. Edit and replace start from one slot chosen in a list, remove
 * from a set of check marks. Edit hands a font file to a separate editor process and leaves
 * FontEditSlot, FontEditPath and FontEditPid behind as the record of that session. While
 * FontEditSlot is 0 or more, UserFontCommandsEnabled reports false. Replace and remove change the
 * slots directly and then refresh the display.
 */
#include "pageeditor/user_font_commands.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "base/common_text.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "devices/storage.h"
#include "model/device_types.h"
#include "pageeditor/user_fonts.h"
#include "platform/process.h"
#include "platform/user_store.h"
#include "project/tool_module.h"
#include "toolbase/companion_link.h"

namespace {
constexpr uint32_t kOk = 0x00;
constexpr uint32_t kExclamation = 0x30;

bool German() { return Language == LANGUAGE_GERMAN; }

// The slot's name (at most 8 characters), or "unnamed" for an unused slot.
std::string SlotFileName(int32_t slot) {
  const UserFontSlot* s = STOR_GetFontSlot(slot);
  // A name starting with a space or a control character counts as unused too. The unsigned cast
  // keeps a first byte above 0x7F from comparing as negative.
  if (!s || uint8_t(s->name[0]) <= ' ') return "unnamed";
  return std::string(s->name, strnlen(s->name, 8));
}

std::string ProposedFontFile(int32_t slot) {
  char path[256] = "";
  STOR_BuildFontFilePath(SlotFileName(slot).c_str(), path, sizeof path);
  return path;
}

bool IsFile(const std::string& path) {
  // A folder or a missing path fails the test, while a symbolic link to a regular file passes,
  // because stat follows links.
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The list dialog over the six slots; the chosen slot, or -1.
int32_t ChooseSlot(UserFontCommandPort& port, const char* caption, int32_t helpTopic) {
  int32_t index = -1;
  const int result = port.SelectFromList(caption, UserFontMemoryLine(), BuildUserFontList(), helpTopic, &index);
  // The index is checked even after OK, since an OK with nothing selected leaves it at -1.
  if (result != 1 || index < 0 || index >= STOR_FONT_SLOTS) return -1;
  return index;
}

void AfterFontChange(UserFontCommandPort& port) {
  port.RebuildDisplayLinesGrid(119);
  PendingSimulatorPage = CurrentPageNr;
}
}  // namespace

const char* const FontEditorInstallKey = "Software\\Korvo\\Font Editor\\Executable";

std::vector<std::string> BuildUserFontList() {
  std::vector<std::string> list;
  for (int32_t n = 0; n < STOR_FONT_SLOTS; ++n) list.push_back(UserFontSlotText(n));
  return list;
}

std::string FontEditorProgram() {
  std::string program = ToolDirs.FontEditor;
  char installed[256] = "";
  // The stored path wins only if the setting names no regular file and the store gives a non-empty
  // text. Otherwise the setting is returned even when nothing exists there, and the edit command's
  // failure message then shows it.
  if (!IsFile(program) && UserStore_ReadText(FontEditorInstallKey, "@", installed, sizeof installed) == 1 &&
      installed[0])
    program = installed;
  return program;
}

// Slot 0 is a real slot, so an idle editor is recognised by a negative FontEditSlot, not by zero.
bool UserFontCommandsEnabled() { return (terminal_constants.graph_funcs_s & 0x100) != 0 && FontEditSlot < 0; }

int UserFontCmd_Edit(UserFontCommandPort& port, int64_t ownWindow) {
  const int32_t slot =
      ChooseSlot(port, German() ? "Wählen Sie den zu bearbeitenden Zeichensatz.." : "Select user font for editing", 355);
  if (slot < 0) return 0;
  // The editor's own file; it stays the font's file unless the editor saves under another name.
  const std::string path = ProposedFontFile(slot);
  StrCopyBounded(FontEditPath, path.c_str(), sizeof FontEditPath);
  // The link is initialised before the launch, with the same window number that the editor
  // receives in its /cw argument.
  IPC_InitLink(&ToolCompanionLink, ownWindow, 0, 1);
  const std::string program = FontEditorProgram();
  const std::vector<std::string> args{"/cw" + std::to_string(static_cast<long long>(ownWindow)),
                                       std::string(FontEditPath, strnlen(FontEditPath, 200))};
  // An editor of an earlier edit that still runs no longer counts.
  if (FontEditPid > 0) Process_ReapInBackground(FontEditPid);
  // Cleared before the launch, so that a failed start leaves no pid of an earlier editor behind.
  FontEditPid = 0;
  int pid = 0;
  if (LaunchCompanionTool(program.c_str(), args, ownWindow, &pid)) {
    // Recorded only once the editor has started: setting the slot earlier would keep the font
    // commands disabled after a failed launch.
    FontEditSlot = slot;
    FontEditPid = pid;
    port.ShowStatusLine(TranslateText(0, "Waiting for FONT EDITOR"));
    return 1;
  }
  // The table comes up before the message, because the message asks the user to check the
  // program's path there.
  port.ShowDirectoriesTable();
  char text[1024];
  if (German())
    std::snprintf(text, sizeof text,
                  "Das Programm zum Bearbeiten / Konvertieren von Zeichensätzen konnte nicht gestartet werden :\r\n"
                  " \"%s\"\r\nBitte Pfad und Namen des Programms in der Gruppe \"Directories\" prüfen .\r\n"
                  "Ein geeigneter Font-Konverter ist erhältlich unter\r\n    %s .",
                  program.c_str(), ToolDirs.OurWebSite);
  else
    std::snprintf(text, sizeof text,
                  "Could not launch the Font Editor / Converter utility :\r\n \"%s\"\r\nCheck path and name of the "
                  "executable file in the \"Directories\" group .\r\nA suitable font converter is available at\r\n"
                  "    %s .",
                  program.c_str(), ToolDirs.OurWebSite);
  port.MessageBox(text, German() ? "Panelwright Fehler" : "Panelwright Error", kExclamation | kOk);
  return 0;
}

int UserFontCmd_Replace(UserFontCommandPort& port) {
  const int32_t slot =
      ChooseSlot(port, German() ? "Wählen Sie den zu ersetzenden Zeichensatz.." : "Select user font to be replaced", 350);
  const char* title = German() ? "Import eines anwenderdefinierten Zeichensatzes"
                               : "Import user defined FONT from binary file";
  if (slot < 0) return 0;
  std::string chosen;
  if (!port.ChooseFontFile(title, ToolDirs.Fonts, ProposedFontFile(slot), &chosen) || chosen.empty()) return 0;
  std::string error;
  // There are four endings. 1 means the slot was loaded, and a negative result means the file was
  // refused and the old font kept. With 0, a text in error means the short name was refused, and
  // no text means that filling the slot itself failed.
  const int replaced = UserFont_Replace(slot, chosen.c_str(), &error);
  if (replaced == 1) {
    AfterFontChange(port);
    return 1;
  }
  if (replaced < 0) {
    // Cutting the path to 700 characters leaves room in the buffer for the reason and the closing
    // sentence. The slot is shown counting from 1, as in the list.
    char text[1200];
    std::snprintf(text, sizeof text,
                  TranslateText(0, "Could not import the user font from\r\n  %s\r\n\r\nReason:  %s.\r\n\r\n"
                                   "User Font #%d stays as it was."),
                  chosen.substr(0, 700).c_str(), error.c_str(), int(slot + 1));
    port.MessageBox(text, nullptr, kExclamation | kOk);
    return 0;
  }
  if (!error.empty()) {
    // Both separators count, as in UserFont_Replace, so the message shows the name that was
    // checked: "/fonts/my long.fnt" gives "my long.fnt". Without a separator the whole text is the
    // name.
    const size_t cut = chosen.find_last_of("/\\");
    const std::string name = chosen.substr(cut == std::string::npos ? 0 : cut + 1).substr(0, 511);
    char text[1200];
    std::snprintf(text, sizeof text,
                  TranslateText(0, "This is not a valid DOS FILE NAME (8.3 characters):\r\n\r\n  %s\r\n\r\nError:  "
                                   "%s\r\n\r\nPLEASE READ THE MANUAL to understand why this is illegal.\r\nAfter "
                                   "that, RENAME THE FILE and try to load the font again.\r\n"),
                  name.c_str(), error.c_str());
    port.MessageBox(text, nullptr, kExclamation | kOk);
    return 0;
  }
  // Out of memory: the slot is empty.
  AfterFontChange(port);
  return 0;
}

int UserFontCmd_Remove(UserFontCommandPort& port) {
  std::vector<bool> enabled, checked(STOR_FONT_SLOTS, false);
  for (int32_t n = 0; n < STOR_FONT_SLOTS; ++n) {
    const UserFontSlot* s = STOR_GetFontSlot(n);
    enabled.push_back(s && uint8_t(s->name[0]) > ' ');
  }
  const int result = port.CheckItems(German() ? "Die ZU ENTFERNENDEN Fonts markieren:" : "Mark the fonts to be REMOVED:",
                                     UserFontMemoryLine(), BuildUserFontList(), enabled, &checked);
  // Cancel gives -1 so that it differs from OK with nothing checked, which gives 0.
  if (result != 1) return -1;
  int removed = 0;
  // The dialog fills checked, so its size is tested again here. A check mark on an unused slot is
  // ignored and not counted.
  for (int32_t n = 0; n < STOR_FONT_SLOTS && n < int32_t(checked.size()); ++n)
    if (checked[n] && enabled[n]) {
      STOR_FreeFontSlot(n);
      MarkApplicationModified();
      ++removed;
    }
  AfterFontChange(port);
  return removed;
}
