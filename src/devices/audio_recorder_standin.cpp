#include "devices/audio_recorder.h"

#include "devices/gui.h"

char AudioRec_PlayFileName[41] = "";
char AudioRec_RecordFileName[41] = "";

namespace {
GuiWindow g_window{};
}  // namespace

void AudioRec_Create() {}
GuiWindow* AudioRec_Window() { return &g_window; }

void AudioRec_ResetStandIn() {
  g_window = GuiWindow{};
  AudioRec_PlayFileName[0] = AudioRec_RecordFileName[0] = 0;
}
