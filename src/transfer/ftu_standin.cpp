/*
 * Accepts a context and keeps its medium, but carries out no transfer: characters get a negative
 * code, and commands and receive requests have no effect.
 */
#include "transfer/ftu.h"

int FTU_Init(FtuContext* ctx, int32_t medium, FtuFileFn, FtuWriteFn) {
  if (!ctx) return 0;
  *ctx = FtuContext{};
  ctx->mode = medium;
  return 1;
}
int32_t FTU_HandleChar(FtuContext* ctx, int32_t) { return ctx ? -5 : -2; }
void FTU_Reset(FtuContext* ctx) {
  if (ctx) ctx->connected = ctx->transferActive = ctx->timeoutCount = 0;
}
int FTU_ExecuteCommand(FtuContext*, const char*) { return 0; }
void FTU_BeginReceive(FtuContext*, const char*) {}
