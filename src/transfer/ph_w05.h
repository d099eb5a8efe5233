// Stand-ins for the terminal protocol, the 3964R link, the serial port and the
// file-transfer engine that the terminal's reset and main loop call.
#pragma once
#include <cstdint>

void Crx_ClearBuffers();
void XUT_Prot_ResetCanopen();
void XUT_Prot_HandleCanRx(int32_t budget);
// The reply may be null; otherwise, with a positive replySize, it comes back empty and the result
// is 0.
int XUT_Prot_HandleLine(const char* line, int32_t maxLength, int32_t medium, int32_t replySize, char* reply);
void XUT_Prot_ReceiveOnTerminal();
void T3964R_Init(int32_t port);
void T3964R_Poll();
void Transfer_ResetPartnerInfo();
void Transfer_ClearLoadCounters();
void Transfer_RequestStop();
void Transfer_Start(int32_t medium, int32_t direction);

int SER_Open(int32_t port, int32_t baudrate, int32_t flags);
int32_t SER_GetBaudrate(int32_t port);
void SER_SetRxMode(int32_t port, int32_t mode);
int SER_Transmit(int32_t port, const uint8_t* bytes, int32_t length);
int SER_SendBytes(int32_t port, const uint8_t* bytes, int32_t length);
// Always 0 here, so a caller that sends only while there is room sends nothing.
int32_t SER_TxFree(int32_t port);
int SER_TransferOwnsPort();
int SER_TraceOutputOn();
void SER_SendTraceHistory();
int SER_RemoteControlActive();

// File-transfer engine (XMODEM/YMODEM shell).
struct FtuContext {
  int32_t mode;           // medium code
  int32_t connected;
  // Cleared by FTU_Init but left alone by FTU_Reset.
  int32_t transferEnded;
  int32_t transferActive;
  int32_t timeoutCount;
};
using FtuWriteFn = int32_t (*)(void* context, const uint8_t* bytes, int32_t length);
using FtuFileFn = int32_t (*)(void* context, int32_t operation, void* data, int32_t length);
// Call this first: it overwrites the whole context and stores the medium in mode. The two
// callbacks are not kept. A null context gives 0.
int FTU_Init(FtuContext* ctx, int32_t medium, FtuFileFn fileCallback, FtuWriteFn write);
void FTU_HandleChar(FtuContext* ctx, int32_t c);
// Ignores null. The medium is kept, so the context can be used again without another FTU_Init.
void FTU_Reset(FtuContext* ctx);
int FTU_ExecuteCommand(FtuContext* ctx, const char* line);
void FTU_BeginReceive(FtuContext* ctx, const char* fileName);
// Has the signature of FtuFileFn, so it can be handed to FTU_Init as the file callback.
int32_t FILE_TransferCallback(void* context, int32_t operation, void* data, int32_t length);
