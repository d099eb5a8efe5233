// Starting other programs: always with an argument vector, never through a shell.
#pragma once
#include <string>
#include <vector>

// Starts argv[0] (searched in PATH when it has no slash) with the arguments as
// they are; the child keeps only descriptors 0, 1 and 2. Returns 0 and the process id in *pid, or an errno value. With
// detach the child is reaped in the background and *pid may be ignored.
int Process_Spawn(const std::vector<std::string>& argv, int* pid, bool detach);
// Waits for a child started without detach; returns its exit code, or -1.
int Process_Wait(int pid);
// A child started without detach, without waiting: 1 when it has ended (it is
// then reaped), 0 while it runs, -1 when it is no child of ours.
int Process_Poll(int pid);
// Reaps a child started without detach in the background, whenever it ends.
void Process_ReapInBackground(int pid);
// Opens a document, folder or URL with the desktop's handler (xdg-open).
int Process_OpenWithDesktop(const std::string& target);
