// The file-transfer client of the tool: the PC side of the file-transfer
// utility, with the PC's file callback for the engine.
#pragma once
#include <cstdint>

#include "base/buffered_file.h"
#include "transfer/ftu.h"

struct CvUdpContext;

// The PC file record behind FTU_PcFileCallback: one open file and one directory
// search, both inside root (the folder the user chose).
struct FtuPcFile {
  BufferedFile file;
  char name[512];      // PC path of the open file
  int32_t mode;        // 0 none, 1 reading, 2 writing
  DirSearch search;
  int32_t searching;
  char root[512];
  int32_t date[6];     // set by operation 3, applied when the file is closed
  int32_t dateSet;
};

// Empties the record and sets the folder that names are confined to.
void FTU_PcFileInit(FtuPcFile* pc, const char* root);
// The engine's file callback on the PC's file system (user data: FtuPcFile).
int32_t FTU_PcFileCallback(void* userData, int32_t operation, int32_t number, void* pointer);
// Where the callback tells of a file it could not create: the terminal's text
// screen (installed at start, MENU_Printf); without it nowhere.
extern void (*FTU_PcFileMessageHook)(const char* text);


// One file of the two lists the window shows.
struct FileListEntry {
  char name[256];
  char path[256];   // directory and mask the name belongs to
  int32_t size;
  int32_t selected;
  int32_t spare;
  int32_t flags;    // bit 0 directory, 0x40 device
  int32_t date[6];
};
constexpr int FTU_LIST_ENTRIES = 4096;

// Directory and name into out (at most 255 characters): a mask or the name at
// the end of the directory is dropped, a name beginning with ".." goes one part
// up. 1, or 0 when it does not fit.
int FTU_CombinePath(const char* directory, const char* name, char* out, int size);
// The byte log's text: prefix, printable runs in quotes, control bytes by name,
// others in hex, cut at 79 characters, then " [n byte]".
void FTU_FormatBytes(const char* prefix, const uint8_t* bytes, int32_t count, char* out, int size);
// The text of a list item: name, device mark, size and date.
void FTU_ListItemText(const FileListEntry* entry, char* out, int size);
// "%d file%c / %ld kByte selected" with the volume's use when known, and ".".
void FTU_SelectionSummary(const FileListEntry* list, int count, int volumeKnown, int32_t usedKByte,
                          int32_t freeKByte, char* out, int size);

// Mode byte: low four bits the transport, high bits the protocol.
enum : int32_t {
  FTU_TRANSPORT_SERIAL = 1,
  FTU_TRANSPORT_CAN = 2,
  FTU_TRANSPORT_TCPIP = 4,
  FTU_MODE_ENGINE = 0x10,
  FTU_MODE_FTP = 0x20,
  FTU_MODE_CONSOLE = 0x40,
  FTU_MODE_CVUDP = 0x80,
};

// Client states.
enum : int32_t {
  FTU_CL_PASSIVE = 0,
  FTU_CL_CONNECTING = 1,
  FTU_CL_READY = 2,
  FTU_CL_READING_DIR = 3,
  FTU_CL_SENDING = 4,
  FTU_CL_RECEIVING = 5,
  FTU_CL_WAITING = 6,
  FTU_CL_LIST_PENDING = 7,
};

// The client's module state, shared with the file-transfer window.
struct FtuClient {
  int32_t open;
  int32_t mode;
  int32_t state;
  int32_t connectSubState;
  int32_t connectCounter;
  char localDir[256];       // directory and mask
  char remoteDir[256];      // directory and mask
  char caption[256];
  char connectCommand[41];
  char errorText[256];
  char rxLine[256];
  int32_t rxLength;
  int32_t volumeValid;
  int32_t usedKByte, freeKByte;
  int32_t progressTotal, progressDone;
  int32_t rxBytes, txBytes;
  char currentFile[256];
  char currentPath[256];
  int32_t windowRefresh;
  int32_t remoteListChanged;
  int32_t listAfterConnect;
  int32_t debugFlags;       // bit 0 debugging, bit 1 extra long time-outs
  uint32_t stateTime, activityTime, subStateTime, listRefreshTime;
  uint8_t rxLog[2048];
  int32_t rxLogLength;
  uint32_t rxLogTime;
  int32_t overflowReported;
  FileListEntry local[FTU_LIST_ENTRIES];
  FileListEntry remote[FTU_LIST_ENTRIES];
  FtuPcFile pc;
  FtuContext ctx;
};
extern FtuClient FtuCl;
// The last reply line the client did not recognise (80 characters), for the
// line protocol; the protocol empties it once handled.
extern char FTU_UnknownLine[81];

// Opens the client for a transfer medium; 1 on success.
int FTU_ClientOpen(int32_t medium);
// Closes the file-transfer client.
void FTU_ClientClose();
// Back to passive with the counters and lists cleared (tests, a new session).
void FTU_ClientResetState();
void FTU_Connect(int32_t mode, const char* command);
int ftu_request_list(const char* mask);
int ftu_request_delete(const char* name);
int ftu_start_send_file(const char* directory, const char* name);
int ftu_start_receive_file(const char* directory, const char* name);
int FTU_SendNextFile();
int FTU_ReceiveSelectedFiles();
void ftu_send_quit();
// One step of the client.
void ftu_client_poll();
int ftu_rx_char(uint8_t byte);
// A complete reply line of the terminal; 1 when the client recognised it.
int ftu_parse_reply(const char* line, int32_t mode);
// The client's share of the transfer link's packets (FILE_TR): listing entries
// and the ends of its commands; file requests of the peer start nothing here.
int32_t FTU_HandleCvUdpPacket(CvUdpContext* link, int32_t value, int type, int length, const uint8_t* payload);
// The link's packet trace into the message ring (source 10).
void FTU_TraceToLog(CvUdpContext* link, int direction, const char* text);
// A state change of the client (flushes the receive log, refreshes the window).
void FTU_ClientSetState(int32_t state);
// An entry of the remote listing into the remote list: names that would leave
// the folder are left out. 0 when the list is full.
int FTU_AddRemoteEntry(const char* name, const DirEntry* entry);

// The CAN-via-UDP mode on the transfer link (ftu_client_cvudp.cpp).
int FtuCvUdp_Open();
void FtuCvUdp_Close();
int FtuCvUdp_RequestList(const char* mask);
int FtuCvUdp_RequestDelete(const char* name);
int FtuCvUdp_SendFile(const char* localPath, const char* remoteName);
int FtuCvUdp_ReceiveFile(const char* localPath, const char* remoteName);
void FtuCvUdp_Abort(int32_t code);
// Polls the link when the client opened it; progress from the link.
void FtuCvUdp_Poll();
// The link's file size and bytes transferred.
void FtuCvUdp_Progress(int32_t* total, int32_t* done);
// 1 when the link's transfer finished or was aborted, with the abort and code.
int FtuCvUdp_TransferEnded(int32_t* aborted, int32_t* code);
void FtuCvUdp_ClearTransferEnd();
int32_t FTU_ClientTransmit(FtuContext* ctx, const uint8_t* bytes, int32_t length);
int FTU_SendText(const char* text);
// 1 while the client is not passive and its transport is the serial port.
int FTU_ClientUsesSerial();
// Caption, local directory, remote mask and mode for the window; the local list
// cleared and the preselected names (zero-terminated, ended by an empty one)
// checked; then the window is shown through the installed hook.
void FTU_OpenTransferWindow(const char* caption, const char* localDir, const char* remoteMask, int32_t unused,
                            int32_t mode, const char* preselected);
// The console object 0x5112 as the client's transport (CAN with 0x40): the
// mode selects it; the engine's transmit (no bytes: the room, 2048 while SDO
// channel 0 is free and no write waits; bytes sent while it is busy wait and
// go out first, each as a write of its own); the bytes of the last block
// read, once; a command line that goes out before the next read; the next
// read, started as the poll's pace allows; its state back to the start.
int FTU_ConsoleSelected(int32_t mode);
int FTU_ConsoleBusy();
int32_t FTU_ConsoleTransmit(const uint8_t* bytes, int32_t length);
int32_t FTU_ConsoleTakeBlock(uint8_t* out, int32_t size);
void FTU_ConsoleQueueCommand(const char* line);
void FTU_ConsoleRequestRead(int32_t clientState, uint32_t now);
void FTU_ConsoleReset();
// The window's side: installed by the tool.
extern void (*FTU_ShowTransferWindowHook)();
// Builds the framed command line: "xx", the generator's start value in 8 hex
// digits, 240 letters of the generator, the command and CR LF. seed is the
// value before the warm-up. Returns the length.
int FTU_BuildFramedCommand(uint32_t seed, const char* command, char* out, int size);
// The local directory without its mask.
void FTU_LocalFolder(char* out, int size);

// One item of the window's lists: its text, the list entry it stands for (-1
// none) and its state. Items are matched back by the entry, not by the text.
struct FtuListItem {
  char text[320];
  char name[256];
  int32_t entry;
  int32_t enabled;
  int32_t checked;
};
// The local directory searched with its mask: disabled items for "..",
// directories and hidden or system files, then one checkable item per stored
// file. A search that finds nothing gives the one item "ERROR". Returns the count.
int FTU_BuildLocalItems(FtuListItem* items, int maxItems);
// The remote list's entries as items. Returns the count.
int FTU_BuildRemoteItems(FtuListItem* items, int maxItems);
// The entry an item stands for, or null.
FileListEntry* FTU_ItemEntry(int remote, const FtuListItem& item);
