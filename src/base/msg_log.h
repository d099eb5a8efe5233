// The central message log: a 2048-entry ring that any thread may write and the
// graphical thread drains into the messages panel, with the trace lines for CAN
// and serial frames and the remote-terminal key FIFO.
#pragma once
#include <atomic>
#include <cstdint>

// Origin of the interpreter activity in progress; LogPrintf tags its messages with it.
extern uint8_t CurrentMessageSource;

constexpr int MSG_RING_SIZE = 2048;
constexpr int MSG_TEXT_SIZE = 260;

// Message levels. The panel colours a line by the level's low four bits; the
// high levels are gray there, and from MSG_LEVEL_ERROR up also go to the trace history.
constexpr int32_t MSG_LEVEL_TRACE = 0;        // plain trace, gray
constexpr int32_t MSG_LEVEL_INFO = 1;         // information, black
constexpr int32_t MSG_LEVEL_NOTE = 2;         // yellow
constexpr int32_t MSG_LEVEL_ALERT = 3;        // an error shown in red
constexpr int32_t MSG_LEVEL_RX_FRAME = 4;     // received frame, blue
constexpr int32_t MSG_LEVEL_TX_FRAME = 5;     // sent frame, green
constexpr int32_t MSG_LEVEL_RX_DATA = 6;      // received bytes of a protocol trace, blue
constexpr int32_t MSG_LEVEL_TX_DATA = 7;      // sent bytes of a protocol trace, green
constexpr int32_t MSG_LEVEL_WARNING = 63;
constexpr int32_t MSG_LEVEL_ERROR = 127;
constexpr int32_t MSG_LEVEL_FAILURE = 240;
constexpr int32_t MSG_LEVEL_CATASTROPHE = 250;

struct MessageQueueEntry {
  int32_t source;
  int32_t level;
  char text[MSG_TEXT_SIZE];
};

// Appends one message; 1 when stored, 0 when dropped (disabled, full, or another
// put in progress). A maxlen outside 1..254 means 255. Control characters are
// escaped: TAB "\t", LF "\n", CR "\r", ESC "\e", any other below 32 ".".
int MsgQueue_Put(int32_t source, int32_t level, int32_t maxlen, const char* text);
// Removes the oldest message; 1 when one was taken. Null out-pointers are allowed.
int MsgQueue_Get(int32_t* source, int32_t* level, char* text, int32_t textLen);
// Enabling empties the ring; disabled, puts and gets return 0. The lock lives for
// the whole process, so a late logger never meets a deleted lock.
void MsgQueue_Enable(bool enable);
bool MsgQueue_IsEnabled();
// Empties the ring under its lock (loggers on other threads may be putting).
void MsgQueue_Clear();

// While set, LogPrintf, the frame traces and LogPrintfWithTime put nothing.
void MsgLog_SetStopped(bool stopped);
bool MsgLog_IsStopped();

void LogPrintf(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogPrintfWithTime(int32_t source, int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The firmware's trace output: each line of the text to the log with source 5,
// while APPL_TraceEnabled is set.
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
extern int32_t APPL_TraceEnabled;
// SimLogPrintf's flags: the level of its "SIM: " line.
constexpr int32_t SIM_LOG_TRACE = 0;    // gray
constexpr int32_t SIM_LOG_NOTE = 1;     // yellow
constexpr int32_t SIM_LOG_WARNING = 2;  // red, as an error
constexpr int32_t SIM_LOG_ERROR = 4;    // red
void SimLogPrintf(int32_t flags, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "Error: Cannot open \"%s\": %s." (level 63) with the path and the cause of an
// open that failed (OpenErrorText: "not a regular file" or the system's text).
void LogOpenError(const char* path, int error);

// Switches of the frame display, copied from the check boxes of the "Errors" tab
// on the graphical thread and read by the threads that log frames.
struct MsgLogSwitches {
  std::atomic<int32_t> showRxFrames{0};
  std::atomic<int32_t> showTxFrames{0};
  std::atomic<int32_t> showErrorFrames{0};
  std::atomic<int32_t> protocolFrames{0};  // "higher CAN protocols"
  std::atomic<int32_t> pageSwitchesAndTrace{0};
  std::atomic<int32_t> decimalIds{0};
  std::atomic<int32_t> addComments{0};
};
extern MsgLogSwitches MsgLogSwitch;
// Frames passed to the trace callbacks and the serial dumps, shown or not.
extern std::atomic<int32_t> RxFrameCounter;
extern std::atomic<int32_t> TxFrameCounter;

// Renders a serial frame for the log into out (outlen bytes, always terminated).
void FormatSerialFrameDump(const uint8_t* frame, uint16_t size, char* out, int outlen);
void LogSerialRxFrame(const uint8_t* frame, uint16_t size);
void LogSerialTxFrame(const uint8_t* frame, uint16_t size);
void LogProtocolFrame(const uint8_t* frame, uint16_t size);

// Remote-terminal key FIFO: one writer (graphical thread), one reader.
void CharFifo_Put(char c);
int CharFifo_PutString(const char* text);
// Takes one character; 1 when there was one.
int CharFifo_Get(char* c);
// Characters waiting.
int CharFifo_Count();

// Resets ring, switches, counters and FIFO (tests, start of the main window).
void MsgLog_ResetModule();
