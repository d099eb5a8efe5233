// The audio recorder of the simulated terminal: a window of the terminal's own
// window system with REW, PLAY, REC and STOP, the elapsed and total time, the
// file name, a progress bar and a level bar; it plays and records 8-bit mono
// WAV files through the sound-card rings.
#pragma once
#include <cstdint>
#include <cstdio>

#include "devices/file_system.h"
#include "devices/gui.h"
#include "devices/gui_button.h"

constexpr int32_t AUDIOREC_NAME_MAX = 40;
constexpr int32_t AUDIOREC_BUFFER = 16384;
enum : int32_t { AUDIOREC_REW = 101, AUDIOREC_PLAY = 102, AUDIOREC_REC = 103, AUDIOREC_STOP = 104 };
// Flags of WAV_Play and WAV_Record.
enum : int32_t { WAV_START = 1, WAV_SHOW = 2, WAV_RAMDISK_FALLBACK = 4 };

struct GuiAudioRecorder {
  GuiWindow window;
  GuiWindow* self;
  int32_t userWord;
  int32_t maxSeconds;  // 0 or less: 120
  char playName[AUDIOREC_NAME_MAX + 1];
  char recordName[AUDIOREC_NAME_MAX + 1];
  int32_t duration;  // tenths of a second
  int32_t capturing;
  int32_t playing;
  int32_t level;     // peak magnitude of the last 1024 samples; level / 128 spans the bar
  int32_t playbackFileOpen;
  int32_t recordingFileOpen;
  int32_t bitsPerSample;
  int32_t channels;
  int32_t dataSamples;
  int32_t samplesSent;
  int32_t samplesWritten;
  int32_t sampleRate;
  std::FILE* pcFile;  // a file opened directly on the PC, or null
  FileHandle volumeFile;
  GuiButton buttons[4];
};

// The runtime's one recorder.
extern GuiAudioRecorder AudioRecorder;

GuiWindow* AudioRec_Create(GuiAudioRecorder* rec, int32_t x, int32_t y, int32_t userWord, GuiWindow* parent,
                           int32_t height, int32_t width);
int32_t AudioRec_WndProc(GuiWindow* window, uint32_t message, GuiParam param1, GuiParam param2);
// The runtime's recorder window (AudioRecorder's).
GuiWindow* AudioRec_Window();
const char* AudioRec_GetText(const GuiAudioRecorder* rec);
int32_t AudioRec_GetElapsed(const GuiAudioRecorder* rec);
void AudioRec_Layout(GuiWindow* window);
void AudioRec_Paint(GuiWindow* window);
// The 100 ms timer step (also what message 275 runs).
void AudioRec_TimerStep(GuiAudioRecorder* rec);
// The buttons' commands (control ids 101..104).
void AudioRec_Command(GuiAudioRecorder* rec, int32_t id);

// The file name rules: a name without a folder goes to "audio_flash/"; the
// extension becomes ".wav".
void WAV_MakeFileName(const char* name, char* out, int32_t size);
int32_t WAV_Play(GuiAudioRecorder* rec, const char* name, int32_t flags);
int32_t WAV_Record(GuiAudioRecorder* rec, const char* name, int32_t flags);
int32_t WAV_WriteHeader(GuiAudioRecorder* rec);
int32_t WAV_PlayStep(GuiAudioRecorder* rec);
int32_t WAV_RecordStep(GuiAudioRecorder* rec);
void WAV_Close(GuiAudioRecorder* rec);

// Everything back to program start (tests): files closed, the record cleared.
void AudioRec_ResetModule();
