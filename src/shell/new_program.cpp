/*
 * Replaces the application in memory with a new one, either nearly empty or built step by step
 * with the user's answers. Both commands first offer to save the old application, then take a
 * snapshot of the settings and let dialogs change them. Leaving before the snapshot is told to
 * keep the changes restores the old settings; after that point the old content is cleared and can
 * no longer be brought back by cancelling. Pages are created only after this clearing, and the
 * tables are refreshed at the end.
 */
#include "shell/new_program.h"

#include <cstdio>
#include <cstring>

#include "devices/audio.h"
#include "devices/storage.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "project/appl_file.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/file_password.h"
#include "project/record_codec.h"
#include "project/tool_module.h"
#include "pageeditor/page_slots.h"
#include "pageeditor/page_tab.h"
#include "platform/message_box.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_tick.h"
#include "runtime/interp/interp_state.h"
#include "shell/message_panel.h"
#include "pageeditor/app_check.h"
#include "pageeditor/gallery_ops.h"
#include "pageeditor/page_overview.h"
#include "shell/shell_helpers.h"
#include "shell/tool_commands.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "runtime/appl_clear.h"
#include "devices/device_setup.h"
#include "devices/lcd_sim_hotspots.h"

char DefaultSwProfile[84];

int32_t NewProgramPort::CreatePage(int32_t page) { return PageEd_CreatePage(page); }

// The leading :: selects the free function; without it the method would call itself without end.
int32_t NewProgramPort::SetCurrentPageNr(int32_t page) { return ::SetCurrentPageNr(page); }
void NewProgramPort::SelectPageForEditing(int32_t page) { ::SelectPageForEditing(page, 0); }
void NewProgramPort::RebuildDisplayLineGrid() { ActivePageTabPort().UpdateDisplayLinesGrid(119); }
void NewProgramPort::RenderPagesOverview(int32_t flags) { Overview_RenderDefault(flags); }
int NewProgramPort::LoadPageFromGallery(const char* hint, int32_t page) { return ::LoadPageFromGallery(hint, page, 0); }
void NewProgramPort::CheckApplication(int32_t flags) { ::CheckApplication(flags, nullptr, nullptr); }

namespace {
// The settings a cancelled command must not leave changed: the terminal settings
// and constants, the chosen profiles and the file names.
class SettingsSnapshot {
 public:
  // Copies the state at the point of declaration, so an object must be declared before the first
  // change it is to undo.
  SettingsSnapshot()
      : settings_(general_settings), constants_(terminal_constants) {
    StrCopyBounded(hw_, ToolSet.DefaultHwProfile, sizeof hw_);
    StrCopyBounded(sw_, DefaultSwProfile, sizeof sw_);
    StrCopyBounded(file_, CurrentFileName, sizeof file_);
    StrCopyBounded(appName_, ToolAppFileName, sizeof appName_);
  }
  // Runs on every way out of the command, so an early return needs no restore code of its own.
  ~SettingsSnapshot() {
    if (kept_) return;
    general_settings = settings_;
    terminal_constants = constants_;
    StrCopyBounded(ToolSet.DefaultHwProfile, hw_, sizeof ToolSet.DefaultHwProfile);
    StrCopyBounded(DefaultSwProfile, sw_, sizeof DefaultSwProfile);
    StrCopyBounded(CurrentFileName, file_, sizeof CurrentFileName);
    StrCopyBounded(ToolAppFileName, appName_, sizeof ToolAppFileName);
    // The geometry may already have been applied for the abandoned choice, so it is applied again
    // once the old constants are back.
    ApplyTargetDisplayGeometry();
  }
  // A copy would restore the settings a second time when it is destroyed, even after Keep on the
  // other object.
  SettingsSnapshot(const SettingsSnapshot&) = delete;
  SettingsSnapshot& operator=(const SettingsSnapshot&) = delete;
  // The new application replaces the old one from here on.
  void Keep() { kept_ = true; }

 private:
  TerminalSettings settings_;
  TerminalConstants constants_;
  char hw_[84], sw_[84], file_[512], appName_[512];
  bool kept_ = false;
};

// Gives both file name variables the same unnamed path, so neither still points to the previous
// application's file.
void SetUnnamedPath() {
  MakeUnnamedProgramPath();
  StrCopyBounded(CurrentFileName, ToolAppFileName, sizeof CurrentFileName);
}

// Pages, variables, text array, fonts, screen and icons are cleared; the variable
// "X" is created.
void ClearApplication(ToolCommandPort& port, NewProgramPort& dialogs, bool reloadEditor) {
  STOR_CheckGeneralSettings();
  STOR_ClearScriptSource();
  if (reloadEditor) {
    ScriptSourceReloaded = 1;
    dialogs.ReloadScriptEditor();
  }
  APPL_ClearVariables();
  APPL_ClearPages();
  APPL_ClearTextArray();
  port.DisableUndoVars();
  for (int slot = 0; slot < 6; ++slot) STOR_FreeFontSlot(slot);
  LCD_ClearScreen();
  // Removes the first icon again and again. The count taken at the start bounds the loop, and a
  // failed selection or removal ends it early.
  for (int n = ICON_GetCount(); n > 0; --n)
    if (!ICON_SelectByIndex(0) || !RemoveIcon(CurrentIconPtr)) break;
  dialogs.ShowNoIcons();
  port.UpdateAllTables(119);

  static const char kDefaultVariable[] = "vn=\"X\",ch=255,ut=0,mi=-2147483648,ma=2147483647,fl=0,dt=4,ar=1";
  ScanCursorGuard cursor;
  // ImportParser is given no text; it reads from this cursor, which therefore has to be set before
  // the call.
  Intp->ScanPtr = kDefaultVariable;
  EEP_VarDef var;
  if (ImportParser(&var)) {
    APPL_VarDefs()[0] = var;
    // Only raises the count, so slot 0 is counted without hiding variables that might follow it.
    if (nr_of_variables < 1) nr_of_variables = 1;
    // Built after the definition is stored, so that the name "X" can be found.
    APPL_BuildVarNameIndex();
  }
}

void ShowPage0(NewProgramPort& dialogs) {
  dialogs.SetCurrentPageNr(0);
  dialogs.SelectPageForEditing(0);
  DISP_SwitchPage(DISP_SWITCH_BY_EDITOR, 0);
}

bool German() { return Language == LANGUAGE_GERMAN; }
}  // namespace

// Yes hands over to the assistant in its simple form, No creates an application with one page, and
// any other answer changes nothing. The assistant asks about saving itself, so the question is not
// put before the hand-over.
void New1Click(ToolCommandPort& port, NewProgramPort& dialogs) {
  int answer = ShowMessageBox(TranslateText(0, "Use the ASSISTANT ?"),
                              TranslateText(0, "Create NEW terminal application"), MB_YESNOCANCEL, 0);
  if (answer == mrYes) {
    NewProgramAssistant(port, dialogs, 1);
    return;
  }
  if (answer != mrNo) return;
  int saved = FileCmd_QuerySaveOnExit(port);
  if (saved == SAVE_AS_FAILED || saved == SAVE_AS_DECLINED) return;

  // Taken before the unnamed path is set, because the file names belong to what a cancel must
  // restore.
  SettingsSnapshot snapshot;
  SetUnnamedPath();
  if (dialogs.EditLcdSettings(1) != 1) return;  // the snapshot puts everything back
  snapshot.Keep();

  // Set after the dialog, so these values replace whatever it left in the same fields.
  general_settings.options1 = 1;
  general_settings.sk_code = 6;
  general_settings.nr_display_pages = 50;
  general_settings.nr_text_lines = 256;
  terminal_constants.max_display_pages_without_specials = 256;
  general_settings.description[0] = 0;
  ClearApplication(port, dialogs, true);

  // Page 0 has to exist again after the clearing before it can be selected and displayed.
  dialogs.CreatePage(0);
  ShowPage0(dialogs);
  dialogs.RebuildDisplayLineGrid();
  OverviewRefreshFlags |= 0x84;
  port.UpdateAllTables(127);
}

// A nonzero simple takes display, font and keyboard data from the chosen device; zero asks for
// them in dialogs. Up to the Keep call, cancelling restores the old settings. Later on, a cancel
// only skips the step concerned and the assistant carries on with the new application.
void NewProgramAssistant(ToolCommandPort& port, NewProgramPort& dialogs, int32_t simple) {
  // The running application and the audio threads are stopped first, and stay stopped even if the
  // save question ends the command.
  APPL_SetRunMode(0);
  AUDIO_W32_StopThreads();
  int saved = FileCmd_QuerySaveOnExit(port);
  if (saved == SAVE_AS_FAILED || saved == SAVE_AS_DECLINED) {
    port.UpdateAllTables(127);
    return;
  }
  port.TakeBackPageEditorChanges(4);

  SettingsSnapshot snapshot;
  char hw[84], sw[84];
  // The dialog edits copies, so the stored profiles change only after OK.
  StrCopyBounded(hw, ToolSet.DefaultHwProfile, sizeof hw);
  StrCopyBounded(sw, DefaultSwProfile, sizeof sw);
  if (dialogs.SelectTargetProfile(hw, sw) != 1) return;
  StrCopyBounded(ToolSet.DefaultHwProfile, hw, sizeof ToolSet.DefaultHwProfile);
  StrCopyBounded(DefaultSwProfile, sw, sizeof DefaultSwProfile);
  // An empty software profile is passed as null, not as an empty name.
  ApplyDeviceProfile(hw, sw[0] ? sw : nullptr);
  std::memset(ResolutionAsked, 0, sizeof ResolutionAsked);

  if (simple) {
    int w = 0, h = 0, bpp = 0, keyboard = 0;
    // If the size of the device is not known, the display constants keep their present values.
    if (GetDeviceDisplaySize(hw, &w, &h, &bpp, &keyboard)) {
      LcdSimKeyboardType = keyboard;
      terminal_constants.display_width = w;
      terminal_constants.display_height = h;
      terminal_constants.display_type = bpp;
    }
    if (const DeviceType* row = FindDeviceType(hw)) {
      terminal_constants.graph_funcs_s = int32_t(row->graph_funcs);
      terminal_constants.fonts_s = int32_t(row->fonts);
      SetKeyboardType(int(row->keyboard_type));
    }
    general_settings.options1 = 1;
    general_settings.sk_code = 6;
  } else {
    MsgPanel.statusReserved = 1;
    dialogs.ShowReservedStatus(TranslateText(0, "Enter properties for new terminal application !"));
    // The dialogs open one after another, and the first refusal skips the rest. The first two must
    // return 1, while the third stops the assistant only with 2.
    bool ok = dialogs.EditLcdSettings(1) == 1 && dialogs.EditGeneralOptions() == 1 &&
              dialogs.EditGraphicFunctionSupport() != 2;
    if (!ok) {
      // The snapshot does not cover this flag. Left set, it would keep MsgPanel_Drain from writing
      // to the status line after the cancel.
      MsgPanel.statusReserved = 0;
      return;
    }
  }
  STOR_CheckGeneralSettings();
  ApplyTargetDisplayGeometry();
  MsgPanel.statusReserved = 0;
  // The last point at which a cancel still restores the old settings; the simple form never asks
  // here.
  if (!simple && dialogs.EditMemoryDistribution() != 1) return;
  snapshot.Keep();

  ClearApplication(port, dialogs, false);

  int32_t pages = general_settings.nr_display_pages;
  // Proposes half of the possible pages but at most 10: 50 pages give 10, 12 give 6, and 1 gives
  // 0.
  int32_t proposal = pages / 2 > 10 ? 10 : pages / 2;
  char prompt2[96];
  std::snprintf(prompt2, sizeof prompt2, " %s [0..%d] ?", German() ? "sollen erzeugt werden" : "shall be created",
                pages);
  int modal = 0;
  int32_t count = dialogs.EditNumber(German() ? "Neue Anzeigeseiten erstellen" : "Create display pages",
                                     German() ? "Wie viele neue Anzeigeseiten" : "How many new display pages",
                                     prompt2, proposal, &modal);
  if (modal == 1 && count > 0) {
    dialogs.ShowAllPagesTab();
    // The second limit stops page creation at the configured page count if a larger number was
    // entered.
    for (int32_t p = 0; p < count && p < pages; ++p) dialogs.CreatePage(p);
    dialogs.RenderPagesOverview(247);
  }
  ShowPage0(dialogs);
  PendingSimulatorPage = -1;

  bool galleryUsed = false;
  if (count > 0) {
    const char* text = German()
                           ? "Wollen Sie nun einige Anzeigeseiten aus der Galerie laden ?\r\n   ( Verwenden Sie CANCEL "
                             "bzw ABBRECHEN in der Galerie\r\n     wenn die gewünschten Seiten komplett sind)"
                           : "Do you want to load a few display pages from the gallery ?\r\n   (use CANCEL later in the "
                             "gallery when finished)";
    const char* caption = German() ? "Erzeugen einer neuen Terminal-Anwendung..." : "Creating new terminal application...";
    if (ShowMessageBox(text, caption, MB_YESNOCANCEL | MB_ICONQUESTION, 0) == mrYes) {
      dialogs.ShowReservedStatus(German() ? "Lade Anzeigeseiten aus der Galerie ..." : "Load display pages from gallery ...");
      for (int32_t p = 0; p < count; ++p) {
        // The page is made current and displayed before the pick, so the user sees which page is
        // about to be filled.
        dialogs.SetCurrentPageNr(p);
        DISP_SwitchPage(DISP_SWITCH_BY_EDITOR, p);
        dialogs.RenderPagesOverview(247);
        const char* hint = nullptr;
        // Only the first two pages come with a suggestion; later ones pass null.
        if (p == 0)
          hint = German() ? "Wählen Sie eine Seite aus der Galerie.  Vorschlag: LOGO-ANZEIGE"
                          : "Pick a page from the gallery.  Suggestion: LOGO-DISPLAY";
        else if (p == 1)
          hint = German() ? "Wählen Sie eine Seite aus der Galerie.  Vorschlag: HAUPTMENUE"
                          : "Pick a page from the gallery.  Suggestion: MAIN MENU";
        // Cancelling one pick ends the whole round. Pages loaded so far remain, and the flag below
        // is set only once a load has succeeded.
        if (!dialogs.LoadPageFromGallery(hint, p)) break;
        galleryUsed = true;
      }
    }
  }

  SetUnnamedPath();
  dialogs.RebuildDisplayLineGrid();
  dialogs.RenderPagesOverview(247);
  port.UpdateAllTables(119);
  dialogs.ShowAllPagesTab();
  // The check runs only if at least one gallery page came in.
  if (galleryUsed) {
    dialogs.ShowReservedStatus(German() ? "Überprüfe neue Seiten ..." : "Checking new pages ...");
    dialogs.CheckApplication(1);
  }
  dialogs.ShowGlobalEventsTab();
  dialogs.RunGlobalEventCatalog();
  dialogs.ShowAllPagesTab();
  dialogs.ShowReservedStatus(TranslateText(0, "Assistant for new terminal application finished."));
  dialogs.RebuildDisplayLineGrid();
  dialogs.RenderPagesOverview(247);
  LCD_ClearScreen();
  port.UpdateAllTables(127);
}
