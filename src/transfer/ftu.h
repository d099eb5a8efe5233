// The file-transfer engine (XMODEM/YMODEM with its command shell).
#pragma once
#include <cstdint>

struct FtuContext {
  int32_t mode;           // medium code
  int32_t connected;
  int32_t transferEnded;
  int32_t transferActive;
  int32_t timeoutCount;
};
using FtuWriteFn = int32_t (*)(void* context, const uint8_t* bytes, int32_t length);
struct FileHandle;
// The file operations (1 create, 2 write, 3 set time, 4 close, 5 open, 6 read,
// 7 find first, 8 find next, 9 volume information, 10 delete); the last argument is 0.
using FtuFileFn = int32_t (*)(FileHandle* handle, int32_t operation, int32_t count, void* pointer, int32_t unused);
int FTU_Init(FtuContext* ctx, int32_t medium, FtuFileFn fileCallback, FtuWriteFn write);
// A received byte (-1 a tick, -2 a time-out): -5 when no transfer or command
// mode takes it (the caller treats it as shell text), 0 when taken, -2 for a
// context that was not set up.
int32_t FTU_HandleChar(FtuContext* ctx, int32_t c);
void FTU_Reset(FtuContext* ctx);
int FTU_ExecuteCommand(FtuContext* ctx, const char* line);
void FTU_BeginReceive(FtuContext* ctx, const char* fileName);
