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
using FtuFileFn = int32_t (*)(void* context, int32_t operation, void* data, int32_t length);
int FTU_Init(FtuContext* ctx, int32_t medium, FtuFileFn fileCallback, FtuWriteFn write);
void FTU_HandleChar(FtuContext* ctx, int32_t c);
void FTU_Reset(FtuContext* ctx);
int FTU_ExecuteCommand(FtuContext* ctx, const char* line);
void FTU_BeginReceive(FtuContext* ctx, const char* fileName);
