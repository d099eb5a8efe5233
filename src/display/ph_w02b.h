// Stand-ins for display-engine flags that the application model writes before
// the page engine exists.
#pragma once
#include <cstdint>

// While set the display engine renders the working page without showing it.
extern int32_t DISP_OfflineRendering;

// Set when the display engine has completed a page update.
extern int32_t DISP_PageUpdateDone;
