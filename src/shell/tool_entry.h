#pragma once
// The program's entry: single instance, disclaimer, windows, message loop.
// Returns -1 when another instance runs, 0 otherwise.
int ToolMain(int argc, char** argv);

// Fills DesktopRect with the union of all screens (right and bottom inclusive)
// and HasAdminRights with whether the settings folder can be written.
void ProbeDesktopAndAdminRights();
