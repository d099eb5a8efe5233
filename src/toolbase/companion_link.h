// The link to companion programs (font editor, font converter, CAN logger):
// short texts that begin with a slash and a keyword, exchanged as datagrams
// between the two sides' sockets (docs/companion_link.md). Everything runs on
// the graphical thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct CompanionLink {
  int64_t partnerWindow;  // number of the partner's socket; 0 until announced
  int64_t ownWindow;      // number of our socket, sent in our announcement
  int32_t kind;           // 1 for the font editor; not read
  int32_t announceState;  // 1: our announcement is still to be delivered, 2: delivered
  char text[256];         // last plain-text message (at most 254 characters)
  int32_t textFlag;
  int32_t commandCode;    // last keyword message (0 none); the main timer consumes it
  char parameter[256];    // the text after the keyword and one blank (at most 254)
  int fd;                 // our socket, -1 while closed
  uint32_t sequence;
  int64_t commandSender;  // process id of the pending command's sender (0 unknown)
};

// The main window's link (its own number is the process id).
extern CompanionLink ToolCompanionLink;
// The font editor process the font edit command started (0 none): only its
// "saved" and "closed" count, and its end frees FontEditSlot.
extern int32_t FontEditPid;

// How long IPC_Send waits for the partner's answer.
constexpr int IPC_ANSWER_TIMEOUT_MS = 300;

// Clears the record, stores the values, announce state 1, and opens the socket
// of the own number (closing one the record had). 0 for a null record.
int IPC_InitLink(CompanionLink* link, int64_t ownWindow, int64_t partnerWindow, int32_t kind);
// Closes the record's socket.
void IPC_CloseLink(CompanionLink* link);
// Sends a text (length below 0: up to its zero) with the block number to the
// partner and waits at most IPC_ANSWER_TIMEOUT_MS for its answer, answering
// messages that arrive meanwhile. The partner's answer (1: accepted); 0 when
// there is no partner, the send fails or no answer comes.
int32_t IPC_Send(CompanionLink* link, int32_t number, const char* text, int32_t length);
// Once per main-timer tick: answers the messages that arrived, delivers our
// announcement while it is due; 1 when a command code is pending.
int32_t IPC_Poll(CompanionLink* link);
// One received block; 1, or 0 for a null record. A keyword message records
// the sender (its process id) in commandSender.
int32_t IPC_ParseCopyData(CompanionLink* link, int64_t sender, int32_t number, int32_t length, const char* data);

// Starts a companion with the arguments "cw=<own>" and then the caller's
// arguments, each one argument as it is. Non-zero when the process started.
// With pid the process is not detached: *pid gets its id, and the caller reaps
// it (Process_Poll, Process_ReapInBackground).
int LaunchCompanionTool(const char* executable, const std::vector<std::string>& arguments, int64_t ownWindow,
                        int* pid = nullptr);
// Starts a program with its arguments (never through a shell), detached, in the
// current folder, with only descriptors 0 to 2; the show mode is not used.
// Non-zero on success.
int StartProcess(const char* executable, const std::vector<std::string>& arguments, int32_t showMode);
