// The central message log: a 2048-entry ring that any thread may write and the
// graphical thread drains into the messages panel.
#pragma once
#include <cstdint>

extern uint8_t CurrentMessageSource;

int  MsgQueue_Put(int32_t source, int32_t level, int32_t maxlen, const char* text);
int  MsgQueue_Get(int32_t* source, int32_t* level, char* text, int32_t textLen);
void LogPrintf(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogPrintfWithTime(int32_t source, int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void SimLogPrintf(int32_t flags, const char* format, ...) __attribute__((format(printf, 2, 3)));
