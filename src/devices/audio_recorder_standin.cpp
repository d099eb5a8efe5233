#include "devices/audio_recorder.h"

#include "devices/gui.h"

char AudioRec_PlayFileName[41] = "";
char AudioRec_RecordFileName[41] = "";
AudioRecPhState AudioRecPh{};

namespace {

GuiWindow g_window{};

int32_t RecorderProc(GuiWindow*, uint32_t message, GuiParam param1, GuiParam) {
  if (message != GUI_WM_COMMAND) return GUI_NOT_HANDLED;
  AudioRecPh.LastCommand = int32_t(param1 & 0xFFFF);
  return 0;
}

const GuiWindowClass kRecorderClass = {44, 0, RecorderProc, 0, 0, nullptr, 0xC61A, 0, 8, 0, "AudioRecorder"};

}  // namespace

// A hidden window of its own class, so that the commands that move, show and
// address the recorder act on a real window.
void AudioRec_Create() {
  GUI_RegisterClass(&kRecorderClass);
  GUI_CreateWindow(&g_window, "AudioRecorder", "", 0, nullptr, 0, 0, 200, 100, nullptr, 0);
}

GuiWindow* AudioRec_Window() { return &g_window; }

void AudioRec_ResetStandIn() {
  g_window = GuiWindow{};
  AudioRecPh = AudioRecPhState{};
  AudioRec_PlayFileName[0] = AudioRec_RecordFileName[0] = 0;
}
