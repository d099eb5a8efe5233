/*
 * Lets callers run without a link: most calls do nothing or give a fixed answer. Sending reports
 * success although no byte goes out, while SER_Open answers 0 and SER_TxFree reports no room. Only
 * the reply buffer and the file-transfer context are ever written.
 */
#include "transfer/ph_w05.h"

void Crx_ClearBuffers() {}
void XUT_Prot_ResetCanopen() {}
void XUT_Prot_HandleCanRx(int32_t) {}
int XUT_Prot_HandleLine(const char*, int32_t, int32_t, int32_t replySize, char* reply) {
  // Callers that print the reply without checking the result find an empty string, not old buffer
  // contents.
  if (reply && replySize > 0) reply[0] = 0;
  return 0;
}
void XUT_Prot_ReceiveOnTerminal() {}
void T3964R_Init(int32_t) {}
void T3964R_Poll() {}
void Transfer_ResetPartnerInfo() {}
void Transfer_ClearLoadCounters() {}
void Transfer_RequestStop() {}
void Transfer_Start(int32_t, int32_t) {}
int SER_Open(int32_t, int32_t, int32_t) { return 0; }
int32_t SER_GetBaudrate(int32_t) { return 19200; }
void SER_SetRxMode(int32_t, int32_t) {}
int SER_Transmit(int32_t, const uint8_t*, int32_t) { return 1; }
int SER_SendBytes(int32_t, const uint8_t*, int32_t) { return 1; }
int32_t SER_TxFree(int32_t) { return 0; }
int SER_TransferOwnsPort() { return 0; }
int SER_TraceOutputOn() { return 0; }
void SER_SendTraceHistory() {}
int SER_RemoteControlActive() { return 0; }
int FTU_Init(FtuContext* ctx, int32_t medium, FtuFileFn, FtuWriteFn) {
  if (!ctx) return 0;
  *ctx = FtuContext{};
  ctx->mode = medium;
  return 1;
}
void FTU_HandleChar(FtuContext*, int32_t) {}
void FTU_Reset(FtuContext* ctx) {
  // The mode and transferEnded stay as they were; only FTU_Init sets the whole context anew.
  if (ctx) ctx->connected = ctx->transferActive = ctx->timeoutCount = 0;
}
int FTU_ExecuteCommand(FtuContext*, const char*) { return 0; }
void FTU_BeginReceive(FtuContext*, const char*) {}
int32_t FILE_TransferCallback(void*, int32_t, void*, int32_t) { return 0; }
