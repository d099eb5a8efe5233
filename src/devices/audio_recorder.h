// The audio recorder window of the simulated terminal.
#pragma once
#include <cstdint>

struct GuiWindow;

void AudioRec_Create();
// The recorder's window; it takes message 273 with 102 play, 103 record, 104 stop.
GuiWindow* AudioRec_Window();
// The file names stored beside it (40 characters each).
extern char AudioRec_PlayFileName[41];
extern char AudioRec_RecordFileName[41];

// What the stand-in recorder keeps: the last command it was sent (tests read it).
struct AudioRecPhState {
  int32_t LastCommand;
};
extern AudioRecPhState AudioRecPh;
void AudioRec_ResetStandIn();
