// The drain of the message ring into the messages panel, without the widgets:
// the main window supplies the sink that shows lines and the status line.
#pragma once
#include <cstdint>

class MessagePanelSink {
 public:
  virtual ~MessagePanelSink() = default;
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}
  virtual void AppendMessageLine(int32_t source, int32_t level, const char* text) = 0;
  virtual void ShowStatusText(const char* text) = 0;
  virtual void AppendTestCommandText(const char*) {}
  virtual void ShowErrorFrameCount(int32_t) {}
};

struct MessagePanelState {
  int32_t statusTyping;      // the user started typing a command into the status line
  int32_t statusReserved;    // a lasting text is in the status line
  int32_t remoteTerminal;    // the panel serves as a remote terminal's screen
  int32_t draining;
  int32_t errorFrameBase;
  int32_t errorFramesShown;
  uint32_t errorFrameReported;  // time stamp of the last reported error frame
  int32_t traceShown;           // last trace entry shown, -1 none
};
extern MessagePanelState MsgPanel;

// Budget of ring messages (and trace lines) per tick.
constexpr int MSG_DRAIN_BUDGET = 100;
// The panel deletes its first line when it holds more than this many lines.
constexpr int MSG_PANEL_MAX_LINES = 2000;

// Moves up to 100 messages (then trace lines from what is left of the budget)
// into the sink; returns the number of ring messages taken.
int MsgPanel_Drain(MessagePanelSink& sink);
// Shows the pending status texts of the simulated display.
void MsgPanel_ShowStatusSlots(MessagePanelSink& sink);
// The panel colour of a level: 0 gray, 1 black, 2 yellow, 3 red, 4 blue, 5 green.
int MsgPanel_ColourOfLevel(int32_t level);
void MsgPanel_Reset();

// Where a line of the panel leads when it is clicked: a script line, a page
// (and one of its lines) or a global event; -1 where it names none.
struct PanelJump {
  int32_t found;        // the line names a location
  int32_t scriptLine;   // from 0
  int32_t page;         // a page to show
  int32_t displayLine;  // a line of that page to show
  int32_t event;        // a global event
  int32_t stopRun;      // the simulated terminal runs normally: stop it first
};
// pages: the terminal's page count; skill: UserSkills (lines need above 0).
PanelJump MsgPanel_JumpOf(const char* line, int32_t pages, int32_t skill, int32_t runMode);
