// Stand-ins for target communication as far as the shell's heartbeat needs it:
// the transfer state that the main timer reads and writes, and the calls it makes.
#pragma once
#include <cstdint>

struct TransferUiState {
  int32_t threadRunning;
  int32_t threadFinished;
  int32_t busOff;          // the thread ended on a CAN bus-off
  int32_t kind;            // 1, 2, 4, 9, 16 (remote terminal)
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

// Serial driver and transfer calls of the main timer.
extern char SerialDeviceName[64];
void SerWin_Init();
uint8_t Transfer_Stop();
void Transfer_ShowWarnings();
void Transfer_Finish(int32_t value);
void SER_ReportCounters();
