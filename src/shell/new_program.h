// New program commands: "&New" (an empty application with one page, or the
// assistant) and the new-program assistant (target choice, settings, pages,
// gallery, global event catalog). The application is only in memory until saved.
#pragma once
#include <cstdint>

class ToolCommandPort;

// The dialogs and editors the commands use; the window fills them in.
class NewProgramPort {
 public:
  virtual ~NewProgramPort() = default;
  virtual int EditLcdSettings(int32_t defaultsFlag) { (void)defaultsFlag; return 1; }
  // Both texts in and out (84 bytes each); 1 on OK.
  virtual int SelectTargetProfile(char* hardware, char* software) { (void)hardware, (void)software; return 1; }
  virtual int EditGeneralOptions() { return 1; }
  // 1 OK, 2 Cancel.
  virtual int EditGraphicFunctionSupport() { return 1; }
  virtual int EditMemoryDistribution() { return 1; }
  // The number dialog; returns the value, the modal result goes to *modalResult.
  virtual int32_t EditNumber(const char* caption, const char* prompt1, const char* prompt2, int32_t initial,
                             int* modalResult) {
    (void)caption, (void)prompt1, (void)prompt2;
    if (modalResult) *modalResult = 1;
    return initial;
  }
  // The script editor reloads the (cleared) source.
  virtual void ReloadScriptEditor() {}
  // The icon list and icon view show that no icon is left.
  virtual void ShowNoIcons() {}
  virtual int32_t CreatePage(int32_t page);
  // Sets the page being edited; returns the previous one.
  virtual int32_t SetCurrentPageNr(int32_t page);
  virtual void SelectPageForEditing(int32_t page);
  // Without a window the overview is drawn into Overview_DefaultImage.
  virtual void RenderPagesOverview(int32_t flags);
  virtual void RebuildDisplayLineGrid();
  // 0 when the user cancelled the pick (through the gallery port).
  virtual int LoadPageFromGallery(const char* hint, int32_t page);
  // The application check, interactive with flags 1 (through the check's UI port).
  virtual void CheckApplication(int32_t flags);
  virtual void RunGlobalEventCatalog() {}
  virtual void ShowAllPagesTab() {}
  virtual void ShowGlobalEventsTab() {}
  virtual void ShowReservedStatus(const char* text) { (void)text; }
};

// The software profile chosen last (the hardware one is ToolSet.DefaultHwProfile).
extern char DefaultSwProfile[84];

void New1Click(ToolCommandPort& port, NewProgramPort& dialogs);
void NewProgramAssistant(ToolCommandPort& port, NewProgramPort& dialogs, int32_t simple);
