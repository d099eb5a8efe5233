/*
 * Loads an application file and lets the terminal take it over. LoadPages does the reading and
 * calls back at two points, with this call's LoadRun as context; the old application is cleared in
 * the first of them and not before.
 */
#include "runtime/appl_load.h"
#include "model/appl_calls.h"

#include "devices/device_setup.h"
#include "devices/lcd_sim_hotspots.h"
#include "devices/text_menu.h"
#include "display/disp_bitmaps.h"
#include "display/disp_page.h"
#include "runtime/appl_clear.h"
#include "runtime/appl_reset.h"

namespace {

struct LoadRun {
  bool progress;
  bool opened;
};

void Opened(void* context) {
  auto* run = static_cast<LoadRun*>(context);
  run->opened = true;
  // A partial clear, so file_ref_table survives the load.
  APPL_Clear(0);
  DISP_ResetState(0);
  DISP_ClearBitmapStore();
  if (run->progress) MENU_Printf("\r\nReading lines..");
}

void Finishing(void* context) {
  if (static_cast<LoadRun*>(context)->progress) MENU_Printf("\r\nFinalising..");
}

}  // namespace

static int LoadPagesImpl(int32_t source, const char* path, ProgramHeaderCallback callback, int32_t loadFlags) {
  LoadRun run{(loadFlags & LOAD_SHOW_PROGRESS) != 0, false};
  const LoadPagesSteps steps{Opened, Finishing, &run};
  const int result = LoadPages(source, path, callback, loadFlags, &steps);
  // A file that did not open changed nothing.
  if (!run.opened) return result;
  // Also runs when reading failed after the opening, because the old application is already gone
  // by then.
  ApplyImportedApplication();
  APPL_RestartProtocols(0);
  if (run.progress) MENU_Printf(result ? "\r\nFinished loading" : "\r\nLOADING FAILED");
  if (result) LcdSimNewApplicationLoaded = 1;
  return result;
}

void APPL_LoadInstallCalls(ApplCalls* calls) {
  calls->loadPages = LoadPagesImpl;
}
