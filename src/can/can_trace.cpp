/*
 * Turns CAN layer events into text lines for the message queue, put there with source 4. The
 * receive and transmit hooks count each call and pass on the frames that the log switches, the
 * stop state and the blacklist let through; FormatCanFrameTrace builds their line. Layer messages
 * take a separate path through UCAN_LogMessage.
 */
#include "can/can_trace.h"

#include <cstdio>

#include "base/msg_log.h"
#include "base/trace.h"
#include "can/ucan.h"

void FormatCanFrameTrace(int32_t kind, const CanMessage* frame, int32_t counter) {
  if (!frame) return;
  char line[200];
  int n = 0;
  auto add = [&](const char* fmt, auto... args) {
    // snprintf returns the length it wanted, so n can pass the buffer's end; the test then turns
    // every later add into a no-op.
    if (n < int(sizeof line)) n += std::snprintf(line + n, sizeof line - size_t(n), fmt, args...);
  };
  add("%08ld: ", long(frame->timestamp));
  unsigned bus = frame->id >> 30;
  if (bus < 2) {
    add("CAN%u ", bus + 1);
  } else {
    uint8_t f = UCAN_BusFlags[bus];
    add("%s ", (f & 0x10) ? "LIN1" : (f & 0x20) ? "LIN2" : bus == 2 ? "CAN3" : "CAN4");
  }
  unsigned long ident = UCAN_Identifier(*frame);
  bool ext = UCAN_IsExtended(*frame);
  if (MsgLogSwitch.decimalIds) add("#%04ld", long(ident));
  else add(ext ? "0x%08lX" : "0x%03lX", ident);
  if (ext) add(".x");
  bool remote = frame->flags & CAN_FLAG_REMOTE;
  add(remote ? "r" : " ");
  for (int i = 0; i < 8; ++i) {
    // Eight columns are filled whatever the length, so that the text behind them lines up. A
    // remote frame carries no data and shows XX for each requested byte.
    if (i < frame->length) remote ? add("XX ") : add("%02X ", unsigned(frame->data[i]));
    else add("   ");
  }
  if (kind & 0x80) add(" [SIM]");
  if (MsgLogSwitch.addComments) add(" ; %s #%ld", kind == MSG_LEVEL_TX_FRAME ? "TX" : "rx", long(counter));
  MsgQueue_Put(4, kind, -1, line);
}

// Frames whose identifier is on the trace blacklist are counted but not shown.
void CanTrace_RxHook(const CanMessage* msg) {
  // Counted before the tests, so a gap in the traced numbers shows that frames were hidden.
  int32_t count = ++RxFrameCounter;
  if (MsgLogSwitch.showRxFrames && !MsgLog_IsStopped() && msg && !Trace_IsBlacklisted(msg->id))
    FormatCanFrameTrace(MSG_LEVEL_RX_FRAME, msg, count);
}

void CanTrace_TxHook(const CanMessage* msg) {
  int32_t count = ++TxFrameCounter;
  if (MsgLogSwitch.showTxFrames && !MsgLog_IsStopped() && msg && !Trace_IsBlacklisted(msg->id))
    FormatCanFrameTrace(MSG_LEVEL_TX_FRAME, msg, count);
}

void UCAN_LogMessage(int severity, const char* text) {
  static const struct { const char* word; int level; } kSeverity[] = {
      {"Info", MSG_LEVEL_INFO},
      {"Warning", MSG_LEVEL_WARNING},
      {"Error", MSG_LEVEL_ERROR},
      {"Failure", MSG_LEVEL_FAILURE},
      {"Catastrophe", MSG_LEVEL_CATASTROPHE}};
  const char* word = "Message";
  int level = MSG_LEVEL_INFO;
  // A severity outside 0..4 keeps the word "Message" at info level.
  if (severity >= 0 && severity < 5) {
    word = kSeverity[severity].word;
    level = kSeverity[severity].level;
  }
  char buf[512];
  std::snprintf(buf, sizeof buf, "UCAN-%s: %s", word, text ? text : "");
  MsgQueue_Put(4, level, -1, buf);
}

