// The tool's side of a transfer as a whole: start, stop and finish, the
// transfer thread, the CAN medium's step over object 0x5111, the questions to
// the user, raw sends and the protocol's CAN-via-UDP packets.
//
// Modes of Transfer_Start: low nibble 0 send program, 1 receive program, 2
// firmware, 4 user fonts, 6 file transfer, 7 remote control; 0x10 this end
// initiates, 0x20 passive (no thread), 0x40 NoFlash.
#pragma once
#include <atomic>
#include <cstdint>

#include "can/cvudp.h"
#include "transfer/xut_prot.h"

// Words between the transfer thread and the main timer.
struct TransferThreadControl {
  std::atomic<int32_t> stopRequest;
  std::atomic<int32_t> ended;
  std::atomic<int32_t> busOff;
  std::atomic<int32_t> running;
};
extern TransferThreadControl TransferThreadCtl;

struct TransferDriverState {
  // While above 0 the main timer runs no pass of the simulated terminal.
  std::atomic<int32_t> startNesting;
  uint32_t deadlineMs;  // of the CAN step
  uint32_t canStartMs;
  // Main-timer ticks until the RS-232 counters are reported (0 none).
  std::atomic<int32_t> serialReportCountdown;
  int32_t stepNesting;
  int32_t nestingReported;
  // The stop request of the simulated terminal's "!run!".
  std::atomic<int32_t> stopRequested;
};
extern TransferDriverState TransferDriver;

// 1 when a transfer was set up.
int Transfer_Start(int32_t medium, int32_t mode);
// Stops the thread and leaves transfer mode; 1.
uint8_t Transfer_Stop();
void Transfer_Finish(int32_t runMode);
// What a transfer asks of the terminal's devices (the runtime installs them at
// start; without them nothing happens there): the storage set up afresh (full)
// before an application is received, the display's geometry taken from the
// application when the transfer finishes, and the CAN-via-UDP link's FILE_TR
// requests served from the terminal's storage.
extern int (*Transfer_StorageInitHook)(int full);
extern void (*Transfer_DisplayGeometryHook)();
extern void (*Transfer_LinkFilesHook)(CvUdpContext* link);
void Transfer_ShowWarnings();
// The simulated terminal's request to end its transfer mode with a restart.
void Transfer_RequestStop();
int LaunchMainThread(int start);
void TransferThread();
// One round of the thread's loop: the communication poll and the medium step
// under the simulator lock (tests drive it by hand).
void TransferThread_Pass();
// 1 while the transfer thread runs; 1 when the caller is that thread.
int TransferThreadActive();
int Transfer_OnTransferThread();
// Waits in steps of 100 ms while word holds pending, with the simulator lock of
// the thread's step released; a stop request or the tool's shutdown ends the
// wait with 3 in the word.
void Transfer_WaitForAnswer(std::atomic<int32_t>& word, int32_t pending);
void Transfer_CanSdoStep();
int Transfer_SendRaw(int32_t medium, const uint8_t* bytes, int32_t length);
int32_t XUT_Prot_UdpPacketHandler(CvUdpContext* link, int32_t value, int type, int length, const uint8_t* payload);

// The line for a terminal that did not answer on a medium (1 CAN, 2 and 3
// serial, 7 UDP) within seconds: what to check.
void Transfer_NoAnswerText(int32_t medium, int seconds, char* out, int size);

// The questions and the advice after all connection attempts failed.
void warn_no_reaction(const char* query);
void warn_compatibility(const char* reason);
void ask_update_missing_fonts();
void show_transfer_abort_advice();

// Clears the reply line, the negotiated bit rate, the partner and the question.
void Transfer_ResetPartnerInfo();
// Clears the counters of a received program (lines, fonts missing).
void Transfer_ClearLoadCounters();

// The CAN-via-UDP transfer link: shared by the simulated terminal, this driver
// and the file-transfer client.
extern CvUdpContext XUT_TransferLink;
// Protocol state of the UDP medium: the partner answered, a sent line waits for
// its acknowledge (the time it left), and the two received line buffers.
struct UdpProtocolState {
  int32_t partnerConnected;
  int32_t ackPending;
  uint32_t sentMs;
  int32_t sentLength;
  char sent[XUT_LINE_SIZE];
  char rxLine[2][XUT_LINE_SIZE];
  int32_t rxFull[2];
};
extern UdpProtocolState XutUdp;
// Takes the oldest received UDP line; 1 when there was one.
int XUT_Prot_TakeUdpLine(char* out, int size);
// Moves the protocol's lines over the transfer link: received lines to the line
// handler, answers and the driver's next line out (both ends).
void XUT_Prot_ServeUdp();

// Every module state of this driver back to program start (tests); no thread may run.
void Transfer_ResetModule();
