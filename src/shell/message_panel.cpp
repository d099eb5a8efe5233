/*
 * Moves queued messages, the CAN error frame count and trace lines into a sink that displays them,
 * a bounded number of lines per call. MsgPanel keeps what must survive between calls: the count
 * and trace position already shown, and the flags that hold back the status line or the whole
 * drain. The click lookup works on the text of a line alone and shares none of this state.
 */
#include "shell/message_panel.h"

#include <cstdio>
#include <mutex>

#include "can/ucan.h"
#include "devices/audio.h"
#include "display/lcd/lcd_driver.h"
#include "base/common_text.h"
#include "platform/guards.h"
#include "base/trace.h"
#include "base/msg_log.h"
#include "project/interp_error_report.h"

MessagePanelState MsgPanel = {0, 0, 0, 0, 0, 0, 0, -1};


// The mask keeps every level inside the table: the -1 of trace lines becomes 15 and gives colour
// 0.
int MsgPanel_ColourOfLevel(int32_t level) {
  static const int kColour[16] = {0, 1, 2, 3, 4, 5, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0};
  return kColour[level & 15];
}

namespace {
void ReportErrorFrames(MessagePanelSink& sink) {
  int32_t n = int32_t(UCAN_BusStats.errorFrames) - MsgPanel.errorFrameBase;
  if (n <= 0 || n == MsgPanel.errorFramesShown) return;
  MsgPanel.errorFramesShown = n;
  sink.ShowErrorFrameCount(n);
  if (!MsgLogSwitch.showErrorFrames || MsgLog_IsStopped()) return;
  uint32_t t = UCAN_BusStats.lastErrorTime;
  // The log line is limited to one per 1000 units of the time stamp, while the count above follows
  // every change. A stamp below the last reported one also passes, so a clock that starts over
  // cannot silence the report.
  if (t > MsgPanel.errorFrameReported + 1000 || t < MsgPanel.errorFrameReported) {
    MsgPanel.errorFrameReported = t;
    char line[80];
    std::snprintf(line, sizeof line, "Received CAN ERROR FRAMES (#%ld) !", long(n));
    sink.AppendMessageLine(4, MSG_LEVEL_ALERT, line);
  }
}

// The entries written since the last tick, up to the newest: the one before the head index.
void ShowTraceLines(MessagePanelSink& sink, int budget) {
  if (!MsgLogSwitch.pageSwitchesAndTrace || Trace_GetCount() == 0) return;
  int oldest = Trace_GetOldestIndex(), newest = (Trace_GetHeadIndex() + 255) % 256;
  if (MsgPanel.traceShown == newest) return;
  int shown = MsgPanel.traceShown;
  int span = (newest - oldest + 256) % 256;
  // With oldest 10 and newest 20, a position of 5 lies 251 steps ahead, more than the span of 10,
  // so it becomes 9 and the loop starts at entry 10.
  if (shown < 0 || (shown - oldest + 256) % 256 > span) shown = (oldest + 255) % 256;  // clamp into the ring
  while (shown != newest && budget-- > 0) {
    shown = (shown + 1) % 256;
    char line[TRACE_TEXT_SIZE];
    Trace_EntryToText(shown, line, sizeof line);
    sink.AppendMessageLine(-1, -1, line);
  }
  MsgPanel.traceShown = shown;
}
}  // namespace

int MsgPanel_Drain(MessagePanelSink& sink) {
  if (MsgPanel.remoteTerminal) return 0;
  ReentryGuard<int32_t> guard(MsgPanel.draining);
  if (!guard.Entered()) return 0;
  char audioError[260];
  if (AUDIO_TakePendingError(audioError, sizeof audioError)) {
    char line[280];
    std::snprintf(line, sizeof line, "Audio error: %s", audioError);
    // Queued rather than shown directly, so it takes its turn behind the messages already waiting.
    MsgQueue_Put(1, MSG_LEVEL_ALERT, 128, line);
  }
  ReportErrorFrames(sink);
  int budget = MSG_DRAIN_BUDGET, taken = 0;
  bool updating = false;
  int32_t source, level;
  char text[MSG_TEXT_SIZE];
  // The budget is tested first, so no message leaves the ring without being shown. The failed read
  // that ends the loop also costs one: after 30 messages, 69 trace lines may follow.
  while (budget-- > 0 && MsgQueue_Get(&source, &level, text, sizeof text)) {
    if (!updating) {
      sink.BeginUpdate();
      updating = true;
    }
    if (source != 4 && !MsgPanel.statusReserved) {
      MsgPanel.statusTyping = 0;
      sink.ShowStatusText(text);
    }
    sink.AppendMessageLine(source, level, text);
    if (source == 3) sink.AppendTestCommandText(text);
    ++taken;
  }
  if (budget > 0) ShowTraceLines(sink, budget);
  if (updating) sink.EndUpdate();
  return taken;
}

void MsgPanel_ShowStatusSlots(MessagePanelSink& sink) {
  char text[257];
  for (int slot = 0; slot < SIM_STATUS_SLOTS; ++slot) {
    if (!SIM_TakeStatusMessage(slot, text, sizeof text)) continue;
    MsgPanel.statusTyping = 0;
    if (!MsgPanel.statusReserved) sink.ShowStatusText(text);
    sink.AppendMessageLine(0, MSG_LEVEL_INFO, text);
  }
}

void MsgPanel_Reset() {
  // With traceShown at -1, the next drain shows the trace again from its oldest entry.
  MsgPanel = MessagePanelState{0, 0, 0, 0, 0, 0, 0, -1};
  SIM_DropStatusMessages();
}

PanelJump MsgPanel_JumpOf(const char* line, int32_t pages, int32_t skill, int32_t runMode) {
  PanelJump j{0, -1, -1, -1, -1, 0};
  int event, page, script, display;
  if (!line || !*line || !ParseErrorLocation(line, &event, &page, &script, &display)) return j;
  j.found = 1;
  j.scriptLine = script;
  // A global event takes precedence over a page. A page outside 0 to pages - 1 leaves page,
  // displayLine and stopRun at their defaults, though found and scriptLine are still set.
  if (event < 0 && page >= 0 && page < pages) {
    j.page = page;
    j.stopRun = runMode == 1;
    if (display >= 0 && skill > 0) j.displayLine = display;
  }
  j.event = event;
  return j;
}
