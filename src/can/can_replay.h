// The CAN log player without its window: reads Vector ASC logs and semicolon
// traces, paces the frames by their time stamps and hands each due frame to
// the CAN layer's receive queue (and, when asked, to the real bus).
#pragma once
#include <atomic>
#include <cstdint>

#include "base/buffered_file.h"

enum : int { CANREPLAY_STOPPED = 0, CANREPLAY_PLAYING = 1, CANREPLAY_REWINDING = 2, CANREPLAY_PAUSED = 3 };
constexpr double CANREPLAY_UNSET = -1000.0;  // a pacing time that is not set
constexpr int CANREPLAY_STEP_MESSAGE = 1149;  // the window's own step message

struct CanReplayFrame {
  double time;  // seconds of the file
  int channel;  // 1..16
  uint32_t id;
  bool extended;
  bool tx;
  int length;
  uint8_t data[8];
};

struct CanReplayOptions {
  int loopMode;   // initially on
  int dontShow;   // don't show messages in TX window
  int sendToCan;  // send messages to the 'real' CAN bus
  int bus1[4];    // log channels for "Bus 1"
  int bus2[4];    // log channels for "Bus 2"
  char reject[256];
};

struct CanReplayPlayer {
  BufferedFile file;
  int fileOpen;
  char fileName[512];
  char error[600];  // why the last open failed
  int32_t fileSize;
  int32_t firstFramePos;
  char format;  // 0 none, 'v' Vector ASC, 'p' semicolon trace
  int base;     // 16 or 10
  int relative;
  int state;
  CanReplayFrame frame;
  int pending;
  double firstFileTime, refFileTime, pcStartTime, dueTime, lateness;
  uint32_t played[5];  // per channel 1..4
  CanReplayOptions options;
  std::atomic<bool> mayPost;
  std::atomic<uint32_t> timerTicks;
  uint32_t postedSteps;
  int stepCounter;  // 15 bits
  int shownState;
};
extern CanReplayPlayer CanReplay;

// Window hooks: shows the file name (Ed_Filename) and shows the window; 1 when
// it is shown. Empty hooks count as shown.
extern void (*CanReplay_ShowNameHook)(const char* name);
extern int (*CanReplay_ShowWindowHook)();

// Skips blanks and an optional "0x", then takes hexadecimal digits.
uint32_t ASC_ParseHex(const char** cursor);

// 1 when the file is open at its first frame; 0 with the reason in CanReplay.error.
int CanReplay_OpenLogFile(const char* name);
void CanReplay_CloseFile();
// 1 when a frame line was read (CanReplay.frame), 0 at the end of the file.
int CanReplay_ReadNextFrame();

// One replay step (the window's message 1149); 1 when the window is to be
// refreshed (every 32nd step).
int CanReplay_Step();
// The 5 ms timer's work off the graphical thread: counts the tick and says
// whether to post a step (at most one is waiting at any time).
bool CanReplay_TimerTick();

// Starts playing (opens the known file when none is open); 0 when no CAN
// interface is usable: a box says why and offers the selection.
int CanReplay_Play();
void CanReplay_Stop();
void CanReplay_Rewind();

// Four channel numbers from "1,2" ("0x" for hexadecimal, at most 80 characters
// read); a missing first number gives firstDefault, a missing further one 0.
void CanReplay_ParseChannels(const char* text, int channels[4], int firstDefault);
// The channel list as the window shows it: non-zero entries, comma-separated.
void CanReplay_FormatChannels(const int channels[4], char* out, int size);
// Whether the reject list suppresses a frame.
bool CanReplay_Rejected(const char* list, uint32_t id, bool tx);

// The texts of the window's refresh.
struct CanReplayView {
  int trackPos;
  char pos[32];
  char time[48];
  char caption[48];
  bool captionChanged;
};
void CanReplay_View(int trackMax, CanReplayView* view);

void CanReplay_ResetModule();
