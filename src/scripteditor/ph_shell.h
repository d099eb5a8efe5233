// Stand-in for the script editor's side bar.
#pragma once
#include <cstdint>

// Sets the side bar's redraw-needed flag; returns its previous value.
int32_t ScriptEd_RequestSidebarRedraw();
