/*
 * Holds the one installed port and substitutes an idle one while the pointer is null, so callers
 * need no null test.
 */
#include "toolbase/page_tab_port.h"

namespace {
PageTabPort g_idlePort;
PageTabPort* g_port = nullptr;
}  // namespace

void SetActivePageTabPort(PageTabPort* port) { g_port = port; }
PageTabPort& ActivePageTabPort() { return g_port ? *g_port : g_idlePort; }

// 119 is 0x77, the common request.
void RefreshVariablesGrid() { ActivePageTabPort().UpdateVarDefsGrid(119); }
