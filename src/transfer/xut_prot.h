// The terminal line protocol: command and reply lines enclosed in exclamation
// marks, spoken by the tool (which drives a transfer) and by the simulated
// terminal (which answers like a real one), and its carriage over CANopen SDO on
// objects 0x5111 (lines) and 0x5112 (blocks).
//
// Media: 1 CAN (CANopen SDO), 2 RS-232 with 3964R, 3 plain RS-232 (the serial
// shell), 4 and 5 further serial file-transfer channels, 7 UDP (CAN-via-UDP
// packets of type XUT_APP).
#pragma once
#include <atomic>
#include <cstdint>

#include "canopen/sdo_slots.h"  // the SDO client slots, XUT_LINE_MAX, XUT_LINE_SIZE

struct ProgramHeaderInfo;

// What a transfer moves (TransferContext::kind; 0 none).
constexpr int32_t TRANSFER_KIND_PROGRAM = 1;
constexpr int32_t TRANSFER_KIND_FIRMWARE = 2;
constexpr int32_t TRANSFER_KIND_FONTS = 4;
constexpr int32_t TRANSFER_KIND_FILES = 8;
constexpr int32_t TRANSFER_KIND_REMOTE = 16;  // remote control of the terminal

// The transfer shared by every transfer module of this process, tool side and
// terminal side alike. Fields that the main window reads while the transfer
// thread writes them are atomic.
struct TransferContext {
  int32_t medium;
  int32_t direction;  // 1 this end receives, 2 this end sends
  int32_t kind;       // TRANSFER_KIND_*, 0 none
  std::atomic<int32_t> state;
  int32_t queryStep;  // identity query being asked, 10 = identity phase over
  uint16_t responseTimer;  // seconds left to wait for the partner
  uint16_t tickStamp;      // system tick of the last count-down
  int32_t retries;
  int32_t targetSerialNumber = -1;  // -1 none
  int32_t active;              // 1 this end initiates
  int32_t readFromTarget;
  int32_t noFlash;
  std::atomic<int32_t> currentLine;  // firmware: the current address
  std::atomic<int32_t> totalLines;
  uint32_t startTimeMs;
  std::atomic<int32_t> finishRequest{-1};  // -1 none, else the run mode to return to
  int32_t fontsMissing;
  // Terminal side: 0 none, 1 receive program, 2 receive fonts, 3 send program,
  // 9 finish; afterwards -1, -2, -3 answer "!ready!", -9 nothing,
  // -10 "!transfer_finished!", -11 "!fonts_missing!".
  int32_t pendingAction;
  // The pending question: state 0 none, 1 to be asked, 2 yes, 3 no, 4 cancelled;
  // kind 1 no reaction, 2 compatibility, 3 missing fonts.
  std::atomic<int32_t> warningState;
  int32_t warningKind;
  char warningCaption[81];
  char warningText[1024];
  char errorText[256];  // shown at the end of the transfer; empty = none
  int32_t negotiatedBaudrate;  // 0 none, -1 refused
  int32_t baudrateSwitchPending;
  // Password of a received application: 1 asked, 2 the entry matched, 3 wrong
  // or cancelled; the key made from the expected password and the hint.
  std::atomic<int32_t> passwordRequest;
  int32_t passwordKey;
  char passwordHint[41];
  // Request to bring the main window's errors tab to the front.
  std::atomic<int32_t> showErrorsTab;
  // What the main window can show of an item besides; the protocol leaves them 0.
  uint16_t sdoIndex;
  uint8_t sdoSubindex;
  int32_t item[3];
  int32_t seconds;
};
extern TransferContext XutTransfer;

// What the other end reported.
struct PartnerInfo {
  char compDate[81];
  char hardwareName[81];
  char softwareName[81];
  char protocolInfo[81];
  long articleNumber;
  long articleNumber2;  // firmware flow, read after the boot loader was called
  long softwareStep;
  int32_t version[4];   // major, minor, patch, build
};
extern PartnerInfo XutPartner;

// Identity of the simulated terminal and of the firmware this tool recommends.
extern const char* const XutSimHardwareName;  // "XUTsim"
extern const char* const XutSimSoftwareName;  // "XUTV1"
constexpr long XUT_SIM_ARTICLE = 11221;
constexpr long XUT_WANTED_STEP = 15;
extern const int32_t XutSimVersion[4];          // 1.1.3-0001
extern const int32_t XutRecommendedVersion[4];  // 1.1.3-1

// The terminal's remote keyboard: set by "!remote_keyboard!", with the channel
// bits of the medium it arrived on (16 = the serial line).
struct RemoteControlStateRec {
  int32_t active;
  int32_t channelBits;
};
extern RemoteControlStateRec RemoteControlState;

// One line handler for both ends. line is zero-terminated, length cuts an
// application-file line. reply receives one answer line (empty = none).
// 1 handled, 0 a "!" line that neither end knows.
int XUT_Prot_HandleLine(const char* line, int32_t length, int32_t medium, int32_t replySize, char* reply);
// Tool-side driver of the line media: 1 and the next line to send, 0 nothing now.
int run_transfer_dialog_step(char* buffer, int32_t capacity, int32_t medium, int32_t* length);
// Terminal-side actions of received commands; once per main-loop pass.
void XUT_Prot_ReceiveOnTerminal();
// Counts the response timer down once a second of system ticks.
void XUT_Prot_TickResponseTimer();
// Run mode 3 and the own node pre-operational.
void XUT_Prot_EnterTransferMode();
// The header callback of received applications and of file loads: request 2 (a
// password) asks the main window and returns 2 unless the right one was given;
// request 3 keeps the hint.
int Transfer_ImportCallback(const ProgramHeaderInfo* info);
// Main-window hook that asks for the password on the graphical thread when the
// callback runs there (no transfer thread): sets passwordRequest to 2 or 3.
extern void (*Transfer_AskPasswordHook)();

// Writes a status line into the please-wait window's first line when it
// differs from the one written last.
void XUT_Prot_Status(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Forgets the status line written last and the once-per-transfer texts.
void XUT_Prot_ForgetStatus();

// ---- carriage over CANopen SDO ----

// The terminal's objects 0x5111 and 0x5112 (installed as COP_StatusReadHook,
// COP_StatusWrittenHook, COP_ConsoleWrittenHook, COP_ConsoleReadHook with the
// serial file shell's context): the next line of a sent application, a
// protocol command or a received application's line, and the console's bytes
// for the file-transfer engine and its acknowledgements.
struct FtuContext;
void XUT_Prot_StatusRead(char* status, int size);
void XUT_Prot_StatusWritten(char* status, int size);
tCopKernel XUT_Prot_ConsoleWritten(FtuContext* shell, const uint8_t* bytes, int32_t count);
void XUT_Prot_ConsoleRead(FtuContext* shell, int32_t reads);

// Results of the tool's protocol transfers on channel 0.
struct SdoLineResult {
  std::atomic<uint8_t> state;
  uint32_t abortCode;
  std::atomic<int32_t> sdoBusy;
  std::atomic<int32_t> blockBusy;
  char line[XUT_LINE_SIZE];
  uint8_t block[2049];
  int32_t blockLength;
};
extern SdoLineResult XutSdoResult;

// One pass of WaitSdo's loop (installed as WaitSdo_PassHook): the CAN receive
// service, the communication poll and the window system; 0 ends the wait.
int XUT_Prot_SdoWaitPass();
void XUT_Prot_VarSdoCallback(int channel);
// The terminal's CAN receive service: the CANopen tick and the NMT master's start.
void XUT_Prot_HandleCanRx(int32_t budget);
int32_t XUT_Prot_RestartCanopen();
void XUT_Prot_ResetCanopen();
void XUT_Prot_SetNodeState(int node, int state);
int XUT_Prot_SaveOd();
int XUT_Prot_WritePdoParams();
// After FinishProgramImport: the PDO parameters the application brought go into
// the dictionary, which is saved, while the node runs; else they wait for its start.
void XUT_Prot_ApplyImportedPdoParams();
// The terminal takes a received application (the runtime installs
// ApplyImportedApplication); without a hook only its PDO parameters.
extern void (*XUT_Prot_ImportFinishedHook)();
// "!call_boot!" closes the script's open files (the runtime installs
// ScriptFile_CloseAll); nothing without a hook.
extern void (*XUT_Prot_CloseScriptFilesHook)();
// A remote keyboard's byte from the serial line, decoded into terminal key codes
// that go to the terminal's key buffer through XUT_Prot_KeyHook (installed at
// start, KEY_PutKey; without it the keys are dropped).
void XUT_Prot_Vt100ToKey(uint8_t byte);
extern void (*XUT_Prot_KeyHook)(uint8_t code);

// The tool's protocol transfers on channel 0 (objects 0x5111 and 0x5112).
int Transfer_SdoWriteLine(const char* text);
int Transfer_SdoReadLine();
int Transfer_SdoWriteBlock(const uint8_t* bytes, int32_t length);
int Transfer_SdoReadBlock();
int Transfer_SdoIdle();
void Transfer_SdoWriteLineDone(int channel);
void remote_keyboard_callback(int channel);
void Transfer_SdoWriteBlockDone(int channel);
void Transfer_SdoReadBlockDone(int channel);

// ---- the CAN-via-UDP transfer link of the simulated terminal ----

// Reopens the link with the application's network settings and the protocol's
// packet handler (every terminal reset), closes it (power-down), and reports
// its state for the terminal's status box; 0 when there is no link.
void APPL_ReopenCvUdpLink();
void APPL_CloseCvUdpLink();
int APPL_CvUdpLinkState(int32_t* state, int32_t* subState, uint8_t address[4], uint16_t* port);

// Every module of the protocol back to program start (tests); the SDO part alone.
void XUT_Prot_ResetModule();
void XUT_Prot_SdoResetModule();
