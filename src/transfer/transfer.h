// Transfers to and from a real terminal: the transfer thread's state as the
// main timer reads and writes it, and its start, stop and finish.
#pragma once
#include <cstdint>

struct TransferUiState {
  int32_t threadRunning;
  int32_t threadFinished;
  int32_t busOff;          // the thread ended on a CAN bus-off
  int32_t kind;            // 1, 2, 4, 9, 16 (remote terminal)
  int32_t medium;          // 1 CAN, 2 RS-232 with 3964R, 3 plain serial, 7 UDP
  int32_t state;           // 1 and 6 SDO transfer; 13 then 14 application received
  int32_t questionState;   // 0 none, 1 asked, 2 yes, 3 no, 4 cancel
  char questionText[512];
  char questionCaption[128];
  int32_t endRequest;      // -1 none
  int32_t doneLines;
  int32_t totalLines;
  uint16_t sdoIndex;
  uint8_t sdoSubindex;
  uint32_t address;
  int32_t item[3];
  int32_t seconds;         // second counter of kind 9
  char errorText[256];
  int32_t showErrorsTab;   // request to bring the errors tab to the front
  int32_t serialRxChars;
  int32_t serialTxChars;
  int32_t serialReportCountdown;
  // Password of a received application file: 0 none, 1 asked by the file reader,
  // 2 the entered password matches, 3 wrong or cancelled.
  int32_t passwordRequest;
  int32_t passwordKey;     // the file's scramble key
  char passwordHint[64];
};
extern TransferUiState TransferUi;

// Two transfer state words.
extern int32_t TransferStateWords[2];

// Non-zero while the program transfer thread runs (the display's modal box ends then).
int TransferThreadActive();

void Transfer_Start(int32_t medium, int32_t direction);
// Sends bytes unchanged on a medium; 1 when they went out.
int Transfer_SendRaw(int32_t medium, const uint8_t* bytes, int32_t length);
uint8_t Transfer_Stop();
void Transfer_RequestStop();
void Transfer_ShowWarnings();
void Transfer_Finish(int32_t value);
void Transfer_ResetPartnerInfo();
void Transfer_ClearLoadCounters();

struct ProgramHeaderInfo;
// The header callback of the application-file reader: keeps the password hint;
// a password request that was not checked before is refused (2), else 1.
int Transfer_ProgramHeaderCallback(const ProgramHeaderInfo* info);
// The hint the last header told (41 bytes).
extern char TransferPasswordHint[41];
