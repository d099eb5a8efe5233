// The audio recorder window of the simulated terminal.
#pragma once

struct GuiWindow;

void AudioRec_Create();
// The recorder's window; it takes message 273 with 102 play, 103 record, 104 stop.
GuiWindow* AudioRec_Window();
// The file names stored beside it (40 characters each).
extern char AudioRec_PlayFileName[41];
extern char AudioRec_RecordFileName[41];
