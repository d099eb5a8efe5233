// The file-transfer client: connects to a terminal, lists, sends and deletes
// its files through the file-transfer engine on the serial port. The window's
// 10 ms timer runs ftu_client_poll.
#include "transfer/ftu_client.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "can/cvudp.h"
#include "can/can_timebase.h"
#include "base/common_path.h"
#include "base/common_text.h"
#include "base/msg_log.h"
#include "transfer/serial_driver.h"
#include "transfer/transfer.h"

// Routes received bytes either to the block-transfer engine or to a line parser, and steps a
// connection state machine from the periodic poll; FtuCl is the state both sides share. While a
// file moves, ftu_rx_char offers a byte to the engine first, and bytes the engine has no use for
// gather into a line for ftu_parse_reply. Replies and link events change FtuCl.state, on which
// ftu_client_poll bases time-outs, repeats and the next file. FTU_ClientOpen has to come first,
// because the poll returns at once while open is 0.
FtuClient FtuCl;
// The latest line ftu_parse_reply did not recognise, cut to 80 characters. Being non-empty also
// tells ftu_rx_char that an unknown line came before.
char FTU_UnknownLine[81];
// May stay null; FTU_OpenTransferWindow calls it last, when folders, mode and preselected files
// are in place.
void (*FTU_ShowTransferWindowHook)() = nullptr;

namespace {

constexpr int32_t kSource = 10;
constexpr uint32_t k50ms = FTU_TICKS_50MS;
constexpr uint32_t k200ms = FTU_TICKS_200MS;
constexpr uint32_t k3s = FTU_TICKS_3S;
constexpr uint32_t k10s = FTU_TICKS_10S;
constexpr uint32_t k30s = FTU_TICKS_30S;
constexpr uint32_t k240s = 240 * FTU_TICKS_1S;
constexpr int kWarmUp = 16;
constexpr int kConnectTries = 10;  // the connect command, every 6 s
constexpr int kMaxShortName = 14;

uint32_t Now() { return FTU_ReadClock(); }
// More than span from since to now; a time taken after now (a line that came
// during the same poll) counts as none.
bool Passed(uint32_t now, uint32_t since, uint32_t span) { return int32_t(now - since) > int32_t(span); }
bool Engine() { return (FtuCl.mode & (FTU_MODE_ENGINE | FTU_MODE_CVUDP)) != 0; }
bool SerialTransport() { return (FtuCl.mode & 0x0F) == FTU_TRANSPORT_SERIAL; }
bool Debugging() { return FtuCl.debugFlags & 1; }
// The medium of the client's mode (1 CAN, 3 serial, 5 TCP/IP, 7 UDP).
int32_t TransferMedium() {
  // Tested before the transport bits: a CAN-via-UDP mode set by FTU_ClientOpen names no transport
  // there and would otherwise end up as 5.
  if (FtuCl.mode & FTU_MODE_CVUDP) return 7;
  switch (FtuCl.mode & 0x0F) {
    case FTU_TRANSPORT_SERIAL: return 3;
    case FTU_TRANSPORT_CAN: return 1;
    default: return 5;
  }
}

// Reports of the client: dropped while the messages are stopped.
void Report(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Report(int32_t level, const char* format, ...) {
  if (MsgLog_IsStopped()) return;
  char text[300];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  MsgQueue_Put(kSource, level, 0, text);
}

void FlushRxLog() {
  if (FtuCl.rxLogLength > 0 && Debugging()) {
    char text[160];
    FTU_FormatBytes("FTU: rx ", FtuCl.rxLog, FtuCl.rxLogLength, text, sizeof text);
    Report(MSG_LEVEL_RX_DATA, "%s", text);
  }
  // Cleared even when debugging is off, so old bytes cannot turn up in a later report.
  FtuCl.rxLogLength = 0;
}

// Entering the present state again does nothing, so stateTime keeps the moment the state was first
// entered. Code that must restart the time without a change of state, such as ftu_request_list,
// sets stateTime itself.
void SetState(int32_t state) {
  if (state == FtuCl.state) return;
  FtuCl.state = state;
  FtuCl.stateTime = Now();
  FtuCl.windowRefresh = 1;
  FlushRxLog();
}

// Over the console object the terminal's output comes in reads. A "C" or NAK
// read together with an ACK while a block waits for its acknowledgement asked
// for a block that was already on its way (the terminal's wait for it ran out
// while the write carried it, or before the ACK was read): answering it would
// send the block twice, and the second ACK would acknowledge the next block.
bool StaleRetryRequest(uint8_t byte, bool readWithAck) {
  // The engine state is read anew for each byte, since the byte before may have changed it.
  // Example: in a read of 'C', 0x06 with a block waiting, the 'C' is dropped and the ACK still
  // reaches the engine.
  return readWithAck && (byte == 'C' || byte == 0x15) && FtuCl.state == FTU_CL_SENDING &&
         FtuCl.ctx.state == FTU_ST_TX_WAIT_ACK;
}

// An entry counts as free when its name is empty, so zeroing the array empties the list.
void ClearList(FileListEntry* list) { std::memset(list, 0, sizeof(FileListEntry) * FTU_LIST_ENTRIES); }

FileListEntry* FreeEntry(FileListEntry* list) {
  for (int i = 0; i < FTU_LIST_ENTRIES; ++i)
    if (!list[i].name[0]) return &list[i];
  return nullptr;
}

int CountEntries(const FileListEntry* list) {
  int n = 0;
  for (int i = 0; i < FTU_LIST_ENTRIES; ++i)
    if (list[i].name[0]) ++n;
  return n;
}

// The directory part of a path with a mask ("" for none).
void FolderOf(const char* pathWithMask, char* out, int size) {
  StrCopyBounded(out, pathWithMask, size);
  const char* name = PathFileName(out);
  const int keep = int(name - out);
  if (std::strchr(name, '*') || std::strchr(name, '?')) out[keep] = 0;
  int length = int(std::strlen(out));
  while (length > 1 && (out[length - 1] == '/' || out[length - 1] == '\\')) out[--length] = 0;
}

void SendFramedCommand(const char* command) {
  // A command that does not fit gives length 0 from FTU_BuildFramedCommand, and then nothing is
  // sent rather than a cut line.
  char line[400];
  if (FTU_BuildFramedCommand(TIM_GetTickCount(), command, line, sizeof line) > 0) FTU_SendText(line);
}

void SendConnectCommand() {
  // The console takes the command as plain text; the other modes get it inside the framed line.
  if (FtuCl.mode & FTU_MODE_CONSOLE) {
    char line[64];
    std::snprintf(line, sizeof line, "%s\r\n", FtuCl.connectCommand);
    FTU_SendText(line);
  } else {
    SendFramedCommand(FtuCl.connectCommand);
  }
}

// Runs one step per poll. Sub-state 0 sets the counter, 1 wakes a serial terminal, 2 waits and
// sends the command, 3 waits for the answer. Sub-state 4 is set by ftu_parse_reply on a
// "connected" line and lands in the default branch.
void ConnectStep() {
  const uint32_t now = Now();
  switch (FtuCl.connectSubState) {
    case 0:
      FtuCl.subStateTime = now;
      FtuCl.connectSubState = SerialTransport() ? 1 : 2;
      // The serial wake-up counts 48 bytes; other transports try the command 10 times.
      FtuCl.connectCounter = SerialTransport() ? 48 : kConnectTries;
      break;
    case 1:
      if (now - FtuCl.subStateTime <= k50ms) break;
      FtuCl.subStateTime = now;
      // The counter runs from 48 down to 1, so 48, 32 and 16 send the 512-byte block and the other
      // 45 steps send a single 0x55. At more than 50 ms a step this takes at least 2.4 s.
      if (FtuCl.connectCounter % 16 == 0) {
        uint8_t block[512];
        std::memset(block, 0x01, sizeof block);
        FTU_ClientTransmit(&FtuCl.ctx, block, sizeof block);
      } else {
        const uint8_t wake = 0x55;
        FTU_ClientTransmit(&FtuCl.ctx, &wake, 1);
      }
      if (--FtuCl.connectCounter <= 0) {
        FtuCl.connectSubState = 2;
        // The same counter now counts command tries, so it has to be loaded again before sub-state
        // 2.
        FtuCl.connectCounter = kConnectTries;
      }
      break;
    case 2:
      if (now - FtuCl.subStateTime <= k3s) break;
      FlushRxLog();
      // Drops a half-received line, so that the answer to the command starts on an empty buffer.
      FtuCl.rxLength = 0;
      SendConnectCommand();
      FtuCl.connectSubState = 3;
      FtuCl.subStateTime = now;
      break;
    case 3:
      if (now - FtuCl.subStateTime <= k3s) break;
      // The command is repeated every 6 s, as often as the counter allows.
      if (--FtuCl.connectCounter <= 0) {
        // Ten tries with 3 s before and 3 s after each command make the 60 s given to the text.
        Transfer_NoAnswerText(TransferMedium(), kConnectTries * 6, FtuCl.errorText, sizeof FtuCl.errorText);
        FtuCl.connectSubState = 0;
        SetState(FTU_CL_PASSIVE);
        break;
      }
      FtuCl.connectSubState = 2;
      FtuCl.subStateTime = now;
      break;
    default:
      FtuCl.connectSubState = 0;
      // The flag is cleared before the list request, so one lost listing leads to one repeat.
      // READY is set first because ftu_request_list then moves on to its own state.
      if (FtuCl.listAfterConnect) {
        FtuCl.listAfterConnect = 0;
        SetState(FTU_CL_READY);
        ftu_request_list(FtuCl.remoteDir);
      } else {
        SetState(FTU_CL_READY);
      }
      break;
  }
}

// A line of the remote listing; 1 when it was one.
int ParseDirLine(const char* line) {
  // Called by ftu_parse_reply while a listing is read. A volume line counts as handled even if no
  // value could be read from it, and "ready." closes the listing.
  const char* p = line;
  FTU_SkipSpaces(&p);
  if (CompareNoCaseN(p, "dir_info:", 9) == 0) {
    FtuVolumeInfo volume{};
    if (parse_dir_info(p, &volume)) {
      FtuCl.volumeValid = 1;
      FtuCl.usedKByte = volume.usedKByte;
      FtuCl.freeKByte = volume.freeKByte;
    }
    return 1;
  }
  if (CompareNoCaseN(p, "ready.", 6) == 0) {
    if (FtuCl.state != FTU_CL_READY) FtuCl.remoteListChanged = 1;
    SetState(FTU_CL_READY);
    return 1;
  }
  DirEntry entry{};
  if (!parse_dir_listing_line(p, &entry)) return 0;
  // The result is ignored: once the list is full, further entries are dropped while the listing
  // runs on to its end.
  FTU_AddRemoteEntry(entry.name, &entry);
  FtuCl.progressTotal = FTU_LIST_ENTRIES;
  FtuCl.progressDone = CountEntries(FtuCl.remote);
  const uint32_t now = Now();
  // Limits window updates to one per 200 ms during a long listing; the "ready." line sets the flag
  // once more, so the last entries show up too.
  if (now - FtuCl.listRefreshTime > k200ms) {
    FtuCl.listRefreshTime = now;
    FtuCl.remoteListChanged = 1;
  }
  return 1;
}

// Consumes the end of a transfer, from the engine or from the CAN-via-UDP link. The flags are
// cleared before the next file starts, so one end cannot advance the queue twice. An error text
// that is already there is kept, so the first cause stays visible.
void CheckTransferEnd() {
  FtuContext& c = FtuCl.ctx;
  int32_t linkAborted = 0, linkCode = 0;
  const bool link = (FtuCl.mode & FTU_MODE_CVUDP) && FtuCvUdp_TransferEnded(&linkAborted, &linkCode);
  if (!c.transferEnded && !c.aborted && !link) return;
  const int32_t aborted = c.aborted;
  c.transferEnded = 0;
  c.aborted = 0;
  if (link) FtuCvUdp_ClearTransferEnd();
  if (aborted && !FtuCl.errorText[0])
    std::snprintf(FtuCl.errorText, sizeof FtuCl.errorText, "Transfer aborted (%.200s) .",
                  c.errorText[0] ? c.errorText : "cancelled");
  if (linkAborted && !FtuCl.errorText[0])
    std::snprintf(FtuCl.errorText, sizeof FtuCl.errorText, "Transfer aborted (%s) .", CvUDP_FileErrorText(linkCode));
  if (FtuCl.state == FTU_CL_SENDING) {
    if (!FTU_SendNextFile()) {
      // Running out of selected files is the normal end of a batch, so that text is removed.
      // FTU_SendNextFile writes it only into an empty errorText, hence a real error is still there
      // afterwards.
      if (std::strcmp(FtuCl.errorText, "FTU_SendNextFile failed") == 0) FtuCl.errorText[0] = 0;
      SetState(FTU_CL_READY);
    }
  } else if (c.seconds > 30) {
    FTU_Reset(&c);
  }
}

}  // namespace

void FTU_ClientSetState(int32_t state) { SetState(state); }

int FTU_AddRemoteEntry(const char* name, const DirEntry* entry) {
  // Names that would leave the folder are no files of it.
  const bool up = std::strcmp(name, "..") == 0;
  // A refused name returns 1 like a stored one; 0 is kept for a full list. ".." is let through as
  // the way to the parent folder.
  if (!up && !IsConfinedName(name)) return 1;
  FileListEntry* e = FreeEntry(FtuCl.remote);
  if (!e) return 0;
  StrCopyBounded(e->name, name, sizeof e->name);
  StrCopyBounded(e->path, FtuCl.remoteDir, sizeof e->path);
  e->size = entry->size;
  // Bit 0 marks a folder, which the send and receive loops skip; attribute bit 0x40 is carried
  // over in place. Example: attributes 0x50 give flags 0x41.
  e->flags = ((entry->attributes & 0x10) || up ? 1 : 0) | (entry->attributes & 0x40);
  const int32_t date[6] = {entry->year, entry->month, entry->day, entry->hour, entry->minute, entry->second};
  std::memcpy(e->date, date, sizeof date);
  return 1;
}

// Writes "xx", the generator state as eight hex digits, the proof letters, the command and a line
// end. Returns the length, or 0 when the line does not fit into out.
int FTU_BuildFramedCommand(uint32_t seed, const char* command, char* out, int size) {
  // Setting bit 0 keeps the start value from being zero; a seed of 0x1000 becomes 0x1001.
  uint32_t state = seed | 1u;
  for (int i = 0; i < kWarmUp; ++i) SER_NextPrnByte(&state);
  char letters[SER_FRAMED_PROOF + 1];
  // The letters are drawn from a copy, so the state printed in the line is still the one they
  // start from. Advancing state itself would break the match between the digits and the letters.
  uint32_t generator = state;
  for (int i = 0; i < SER_FRAMED_PROOF; ++i) letters[i] = char('a' + SER_NextPrnByte(&generator) % SER_FRAMED_LETTERS);
  letters[SER_FRAMED_PROOF] = 0;
  const int n = std::snprintf(out, size_t(size), "xx%08X%s%s\r\n", unsigned(state), letters, command ? command : "");
  return n > 0 && n < size ? n : 0;
}

void FTU_LocalFolder(char* out, int size) { FolderOf(FtuCl.localDir, out, size); }

// Sets the state directly instead of through SetState, so no time is taken and no collected bytes
// are reported. The mode, the folders and the connect command are left as they are.
void FTU_ClientResetState() {
  FtuCl.state = FTU_CL_PASSIVE;
  FtuCl.connectSubState = 0;
  FtuCl.connectCounter = 0;
  FtuCl.rxLength = 0;
  FtuCl.rxBytes = FtuCl.txBytes = 0;
  FtuCl.progressTotal = FtuCl.progressDone = 0;
  FtuCl.errorText[0] = 0;
  FtuCl.volumeValid = 0;
  FtuCl.windowRefresh = FtuCl.remoteListChanged = FtuCl.listAfterConnect = 0;
  FtuCl.rxLogLength = 0;
  FtuCl.overflowReported = 0;
  FTU_UnknownLine[0] = 0;
  ClearList(FtuCl.local);
  ClearList(FtuCl.remote);
  FTU_ConsoleReset();
}

// On a client that is already open, the mode and the running state stay untouched; the texts are
// cleared and, for medium 7, the link is opened. Media other than 7 start on the serial transport.
int FTU_ClientOpen(int32_t medium) {
  FTU_UnknownLine[0] = 0;
  FtuCl.errorText[0] = 0;
  if (!FtuCl.open) {
    FtuCl.mode = medium == 7 ? FTU_MODE_CVUDP | FTU_MODE_ENGINE : FTU_MODE_ENGINE | FTU_TRANSPORT_SERIAL;
    StrCopyBounded(FtuCl.remoteDir, "*.*", sizeof FtuCl.remoteDir);
    // The file side is set up before FTU_Init, which receives it as the user data of the file
    // callback.
    FTU_PcFileInit(&FtuCl.pc, "");
    FTU_Init(&FtuCl.ctx, FtuCl.mode, FTU_PcFileCallback, FTU_ClientTransmit, &FtuCl.pc);
    FTU_ClientResetState();
    // Set before the CAN-via-UDP link is opened, so FTU_ClientClose does its work even if that
    // open fails.
    FtuCl.open = 1;
  }
  if (medium == 7) return FtuCvUdp_Open();
  return 1;
}

void FTU_ClientClose() {
  if (!FtuCl.open) return;
  // Has to go out first: it does nothing once the state is PASSIVE, and it needs the mode and the
  // transport as they were.
  ftu_send_quit();
  FTU_Reset(&FtuCl.ctx);
  FTU_PcFileCallback(&FtuCl.pc, FTU_OP_CLOSE, 0, nullptr);
  FtuCvUdp_Close();
  FtuCl.state = FTU_CL_PASSIVE;
  FtuCl.open = 0;
}

void FTU_Connect(int32_t mode, const char* command) {
  if (mode != FtuCl.mode) {
    // The quit belongs to the old session and so must leave before mode changes, because mode
    // decides which transport carries it. Connecting again in the same mode sends no quit.
    ftu_send_quit();
    FtuCl.mode = mode;
  }
  StrCopyBounded(FtuCl.connectCommand, command ? command : "", sizeof FtuCl.connectCommand);
  FtuCl.connectSubState = 0;
  SetState(FTU_CL_CONNECTING);
}

// The engine's transmit callback, also used by FTU_SendText. Null bytes ask how much can be queued
// now; otherwise 0 means queued and -1 means no link or a failed write.
int32_t FTU_ClientTransmit(FtuContext*, const uint8_t* bytes, int32_t length) {
  // The serial port and the console object carry the engine; TCP/IP and FTP
  // have no transport, so they report no link rather than success.
  const bool console = FTU_ConsoleSelected(FtuCl.mode) != 0;
  if (!console && !SerialTransport()) return -1;
  if (!bytes) return console ? FTU_ConsoleTransmit(nullptr, 0) : SER_GetTxFree(1);
  if (length <= 0) return 0;
  // The two transports report in opposite ways: the console returns 0 for success, the serial port
  // a true value.
  if (console ? FTU_ConsoleTransmit(bytes, length) != 0 : !SER_Transmit(1, bytes, length)) {
    if (Debugging()) Report(MSG_LEVEL_TX_DATA, "FTU: tx <%ld byte> FAILED", long(length));
    return -1;
  }
  FtuCl.txBytes += length;
  if (Debugging()) {
    char text[160];
    FTU_FormatBytes("FTU: tx ", bytes, length, text, sizeof text);
    Report(MSG_LEVEL_TX_DATA, "%s", text);
  }
  return 0;
}

// Returns 1 when queued and sends at most 1024 characters. It goes straight to the transport,
// whereas ftu_send_text sends only in engine states 0 to 3.
int FTU_SendText(const char* text) {
  return FTU_ClientTransmit(&FtuCl.ctx, reinterpret_cast<const uint8_t*>(text), StrLenBounded(text, 1024)) == 0;
}

int FTU_ClientUsesSerial() { return FtuCl.state != FTU_CL_PASSIVE && SerialTransport(); }

int ftu_request_list(const char* mask) {
  // An empty or null mask lists everything. The mask stays in remoteDir, from which a delayed or
  // repeated request is built.
  StrCopyBounded(FtuCl.remoteDir, mask && mask[0] ? mask : "*.*", sizeof FtuCl.remoteDir);
  ClearList(FtuCl.remote);
  FtuCl.volumeValid = 0;
  FtuCl.progressTotal = FTU_LIST_ENTRIES;
  FtuCl.progressDone = 0;
  FtuCl.remoteListChanged = 1;
  // stateTime is set by hand because SetState leaves it alone when a listing is already running;
  // without this the 240 s limit would count from the earlier request.
  FtuCl.stateTime = FtuCl.activityTime = FtuCl.listRefreshTime = Now();
  FtuCl.rxLength = 0;
  if (!Engine()) return 0;
  if (FtuCl.mode & FTU_MODE_CVUDP) {
    SetState(FTU_CL_READING_DIR);
    return FtuCvUdp_RequestList(FtuCl.remoteDir);
  }
  if (FTU_ConsoleSelected(FtuCl.mode) && FTU_ConsoleBusy()) {
    SetState(FTU_CL_LIST_PENDING);  // the poll sends the request once the channel is free
    return 1;
  }
  SetState(FTU_CL_READING_DIR);
  FtuCl.activityTime = Now();
  char line[300];
  std::snprintf(line, sizeof line, "list %s\r\n", FtuCl.remoteDir);
  return ftu_send_text(&FtuCl.ctx, line);
}

int ftu_request_delete(const char* name) {
  char target[256];
  // Caution: a null or empty name becomes "*.*", so a caller must pass a name to delete a single
  // file.
  StrCopyBounded(target, name && name[0] ? name : "*.*", sizeof target);
  ClearList(FtuCl.remote);
  FtuCl.remoteListChanged = 1;
  if (!Engine()) return 0;
  // Entered before the command is sent, since a "ready" reply is accepted only in WAITING. The
  // remote list stays empty until it is requested again.
  SetState(FTU_CL_WAITING);
  if (FtuCl.mode & FTU_MODE_CVUDP) return FtuCvUdp_RequestDelete(target);
  char line[300];
  std::snprintf(line, sizeof line, "delete %s\r\n", target);
  return ftu_send_text(&FtuCl.ctx, line);
}

// Returns 1 when the transfer has started. On 0 errorText tells the reason, except where the mode
// has no engine or the CAN-via-UDP link refuses the file.
int ftu_start_send_file(const char* directory, const char* name) {
  char path[256];
  if (!FTU_CombinePath(directory, name, path, sizeof path)) {
    StrCopyBounded(FtuCl.errorText, "Could not combine path and filename", sizeof FtuCl.errorText);
    return 0;
  }
  DirSearch search{};
  if (!DIR_FindFirst(&search, path, 0) || !DIR_FindNext(&search)) {
    DIR_FindClose(&search);
    std::snprintf(FtuCl.errorText, sizeof FtuCl.errorText, "File not found: %.200s", path);
    return 0;
  }
  DIR_FindClose(&search);
  // No short names here: a longer name is refused, never cut.
  if (StrLenBounded(search.name, kMaxShortName + 1) > kMaxShortName) {
    std::snprintf(FtuCl.errorText, sizeof FtuCl.errorText, "File name longer than %d characters: %.200s",
                  kMaxShortName, search.name);
    return 0;
  }
  StrCopyBounded(FtuCl.currentFile, search.name, sizeof FtuCl.currentFile);
  StrCopyBounded(FtuCl.currentPath, path, sizeof FtuCl.currentPath);
  char remote[256];
  if (!FTU_CombinePath(FtuCl.remoteDir, search.name, remote, sizeof remote)) {
    StrCopyBounded(FtuCl.errorText, "Could not combine path and filename", sizeof FtuCl.errorText);
    return 0;
  }
  if (!Engine()) return 0;
  char folder[256];
  const char* slash = std::strrchr(path, '/');
  if (slash) {
    // The size counts the terminator. For "/a/b.txt" the slash is at 2, so size 3 yields "/a"; for
    // "/b.txt" size 1 yields an empty string, which the next line turns into "/".
    StrCopyBounded(folder, path, int(slash - path) + 1 < int(sizeof folder) ? int(slash - path) + 1 : int(sizeof folder));
    if (!folder[0]) StrCopyBounded(folder, "/", sizeof folder);
  } else {
    StrCopyBounded(folder, ".", sizeof folder);
  }
  // Must come before ftu_begin_send, which opens the file through this callback.
  FTU_PcFileInit(&FtuCl.pc, folder);
  if (FtuCl.mode & FTU_MODE_CVUDP) {
    if (!FtuCvUdp_SendFile(path, remote)) return 0;
  } else if (!ftu_begin_send(&FtuCl.ctx, path, remote, 1)) {
    std::snprintf(FtuCl.errorText, sizeof FtuCl.errorText, "XModem-Start failed: %.200s", FtuCl.ctx.errorText);
    return 0;
  }
  // The terminal's shell leaves a session after each file: over the console
  // object every file asks it to receive again, and its "C" starts the file.
  if (FTU_ConsoleSelected(FtuCl.mode)) FTU_ConsoleQueueCommand("xmodem\r\n");
  // Starts the 10 s that the poll waits for the receiver before it asks again.
  FtuCl.activityTime = Now();
  SetState(FTU_CL_SENDING);
  return 1;
}

// Returns 0 when started, -17 when a path cannot be built, -12 when the local file exists, -6 when
// the mode is not CAN-via-UDP and -7 when the link refuses. The existence check comes before the
// request, so a local file is not overwritten.
int ftu_start_receive_file(const char* directory, const char* name) {
  char local[256], remote[256];
  char folder[256];
  FTU_LocalFolder(folder, sizeof folder);
  if (!FTU_CombinePath(folder, name, local, sizeof local) || !FTU_CombinePath(directory, name, remote, sizeof remote))
    return -17;
  DirSearch search{};
  const bool exists = DIR_FindFirst(&search, local, 0) != 0;
  DIR_FindClose(&search);
  if (exists) return -12;
  // Files are received only over CAN-via-UDP.
  if (!(FtuCl.mode & FTU_MODE_CVUDP)) return -6;
  FTU_PcFileInit(&FtuCl.pc, folder);
  if (!FtuCvUdp_ReceiveFile(local, remote)) return -7;
  StrCopyBounded(FtuCl.currentFile, name, sizeof FtuCl.currentFile);
  StrCopyBounded(FtuCl.currentPath, local, sizeof FtuCl.currentPath);
  FtuCl.activityTime = Now();
  SetState(FTU_CL_RECEIVING);
  return 0;
}

// Starts the next selected file and returns 1, or 0 when none could be started. READY is set
// first, and a successful start changes it to SENDING.
int FTU_SendNextFile() {
  SetState(FTU_CL_READY);
  char folder[256];
  FTU_LocalFolder(folder, sizeof folder);
  for (int i = 0; i < FTU_LIST_ENTRIES; ++i) {
    FileListEntry& e = FtuCl.local[i];
    if (!e.name[0] || !e.selected || (e.flags & 1)) continue;
    // Deselected before the attempt, so a file that cannot start is passed over and the loop goes
    // on to the next one instead of meeting it again later.
    e.selected = 0;
    FtuCl.windowRefresh = 1;
    if (ftu_start_send_file(e.path[0] ? e.path : folder, e.name)) return 1;
  }
  if (!FtuCl.errorText[0]) StrCopyBounded(FtuCl.errorText, "FTU_SendNextFile failed", sizeof FtuCl.errorText);
  return 0;
}

int FTU_ReceiveSelectedFiles() {
  SetState(FTU_CL_READY);
  // The first selected file; the next one starts when it has arrived.
  for (int i = 0; i < FTU_LIST_ENTRIES; ++i) {
    FileListEntry& e = FtuCl.remote[i];
    if (!e.name[0] || !e.selected || (e.flags & 1)) continue;
    const int result = ftu_start_receive_file(FtuCl.remoteDir, e.name);
    if (result == 0) {
      // Unlike sending, the selection is removed only after a successful start; a refused file
      // stays selected and its code goes to the caller. The 0 after the loop means nothing was
      // selected, so a caller must look at the state to tell the two apart.
      e.selected = 0;
      FtuCl.windowRefresh = 1;
    }
    return result;
  }
  return 0;
}

// Ends the session and leaves the state READY, or PASSIVE in console mode. Outside READY the
// engine is reset too, which drops a running transfer.
void ftu_send_quit() {
  if (FtuCl.state == FTU_CL_PASSIVE) return;
  ftu_send_text(&FtuCl.ctx, "\r\nquit\r\n");
  if (FtuCl.state != FTU_CL_READY) {
    FTU_Reset(&FtuCl.ctx);
    SetState(FTU_CL_READY);
  }
  if (FtuCl.mode & FTU_MODE_CONSOLE) SetState(FTU_CL_PASSIVE);
  if (FtuCl.mode & FTU_MODE_CVUDP) FtuCvUdp_Abort(9);
}

// Returns 1 when the line was understood. During a listing ParseDirLine sees it first, so there
// "ready." ends the listing, while the "ready" branch below serves WAITING.
int ftu_parse_reply(const char* line, int32_t) {
  const char* p = line;
  FTU_SkipSpaces(&p);
  // Matches a whole word regardless of case: the character after it must not be a letter. So
  // "connect" does not match "connected", but "ready" matches "Ready.".
  auto word = [&](const char* w) {
    const int n = int(std::strlen(w));
    return CompareNoCaseN(p, w, n) == 0 && !((p[n] >= 'a' && p[n] <= 'z') || (p[n] >= 'A' && p[n] <= 'Z'));
  };
  if (FtuCl.state == FTU_CL_READING_DIR && ParseDirLine(p)) {
    if (!(FtuCl.mode & FTU_MODE_CONSOLE)) ftu_send_text(&FtuCl.ctx, "\r");
    return 1;
  }
  if (word("ready")) {
    if (FtuCl.state != FTU_CL_WAITING) return 0;
    SetState(FTU_CL_READY);
    return 1;
  }
  if (word("ok") || word("error")) {
    if (word("error")) StrCopyBounded(FtuCl.errorText, p, sizeof FtuCl.errorText);
    // An error also ends a listing that will not come.
    if (FtuCl.state == FTU_CL_WAITING || FtuCl.state == FTU_CL_READING_DIR) {
      if (FtuCl.state == FTU_CL_READING_DIR) FtuCl.remoteListChanged = 1;
      SetState(FTU_CL_READY);
    }
    return 1;
  }
  if (word("help")) {
    FTU_SendText("\r\nHelp on XMODEM not available.\r\n");
    return 1;
  }
  if (word("list")) return 1;
  if (!word("connected")) {
    if (word("connect") || word("!connect")) {
      // A peer's connect line starts no file operation of this end.
      Report(MSG_LEVEL_ALERT, "FTU: '%.60s' from the terminal ignored.", p);
      return 1;
    }
    if (word("quit")) {
      FTU_Reset(&FtuCl.ctx);
      return Engine() ? 1 : 0;
    }
    return 0;
  }
  // Skips the nine letters of "connected" to reach the protocol name.
  const char* q = p + 9;
  FTU_SkipSpaces(&q);
  int32_t protocol = 0;
  if (CompareNoCaseN(q, "xmodem", 6) == 0 || CompareNoCaseN(q, "ymodem", 6) == 0) protocol = FTU_MODE_ENGINE;
  else if (CompareNoCaseN(q, "ftp", 3) == 0) protocol = FTU_MODE_FTP;
  // Only an answer to a command just sent moves the connection on; in other states the line is
  // accepted without effect. A different protocol is reported, but the mode stays.
  if (FtuCl.state == FTU_CL_CONNECTING && FtuCl.connectSubState == 3) {
    FtuCl.connectSubState = 4;
    if (protocol && !(FtuCl.mode & protocol)) Report(MSG_LEVEL_ALERT, "FTU Error: Cannot switch protocol while connecting.");
  }
  return 1;
}

// Returns 1 when the engine used the byte, 0 when it was treated as text or the mode has no
// engine.
int ftu_rx_char(uint8_t byte) {
  if (!Engine()) return 0;
  FtuContext& c = FtuCl.ctx;
  bool text = true;
  const bool transfer = FtuCl.state == FTU_CL_SENDING || FtuCl.state == FTU_CL_RECEIVING;
  // The "C" that asks for the block ending a batch, and that block's answer.
  const bool batchEnd = (c.batchEndPending == 1 && byte == 'C' && FtuCl.rxLength == 0) || c.batchEndPending == 2;
  if (transfer || batchEnd) {
    // -5 means the engine had no use for the byte, which then falls through to the line buffer. A
    // used byte empties that buffer, so block data cannot mix with text.
    if (FTU_HandleChar(&c, byte) != -5) {
      FtuCl.rxLength = 0;
      FtuCl.activityTime = Now();
      text = false;
    }
  }
  if (text) {
    // Carriage return ends a line; line feed discards what has gathered. After a CR LF pair the
    // buffer is already empty, so the line feed has no effect.
    if (byte == '\n') {
      if (FtuCl.rxLength > 0 && Debugging()) {
        FtuCl.rxLine[FtuCl.rxLength] = 0;
        Report(MSG_LEVEL_RX_DATA, "FTU: rx \"%s\" (DISCARDED)", FtuCl.rxLine);
      }
      FtuCl.rxLength = 0;
    } else if (byte == '\r') {
      if (FtuCl.rxLength >= 1) {
        FtuCl.activityTime = Now();
        FlushRxLog();
        FtuCl.rxLine[FtuCl.rxLength] = 0;
        FtuCl.rxLength = 0;
        char line[256];
        StrCopyBounded(line, FtuCl.rxLine, sizeof line);
        if (!ftu_parse_reply(line, FtuCl.mode)) {
          // The first unknown line is stored silently; the alert starts with the second one.
          if (FTU_UnknownLine[0]) Report(MSG_LEVEL_ALERT, "FTU: Unknown command '%s' .", line);
          StrCopyBounded(FTU_UnknownLine, line, sizeof FTU_UnknownLine);
        }
      }
    } else if (FtuCl.rxLength == 0 && (byte == 'C' || byte == 0x15)) {
      // A receiver's request for a block between lines is no text.
    } else if (FtuCl.rxLength < 255) {
      // The limit of 255 leaves the last place for the terminator. Further characters are dropped,
      // and the kept part is still parsed at the carriage return.
      FtuCl.rxLine[FtuCl.rxLength++] = char(byte);
    } else if (Debugging() && !FtuCl.overflowReported) {
      FtuCl.overflowReported = 1;
      Report(MSG_LEVEL_ERROR, "FTU: rx-buffer overflow !");
    }
  }
  // Checked after each byte, so a file that ends in the middle of a read starts the next one
  // before the following byte is interpreted.
  CheckTransferEnd();
  return text ? 0 : 1;
}

void ftu_client_poll() {
  if (!FtuCl.open) return;
  const uint32_t now = Now();
  if (FtuCl.state != FTU_CL_PASSIVE) {
    bool any = false;
    auto take = [&](uint8_t byte) {
      any = true;
      ++FtuCl.rxBytes;
      if (Debugging()) {
        if (FtuCl.rxLogLength == 0) FtuCl.rxLogTime = now;
        if (FtuCl.rxLogLength < 2047) FtuCl.rxLog[FtuCl.rxLogLength++] = byte;
      }
      ftu_rx_char(byte);
    };
    uint8_t byte;
    // The bound of 4096 keeps one poll finite even when bytes arrive as fast as they are taken.
    for (int i = 0; i < 4096 && SerialTransport() && SER_ReceiveByte(&byte); ++i) take(byte);
    if (FTU_ConsoleSelected(FtuCl.mode)) {
      // The terminal's output comes as the blocks read from its console object.
      // Scratch, filled anew before each use; static only to keep it off the stack.
      static uint8_t block[2048];
      const int32_t n = FTU_ConsoleTakeBlock(block, sizeof block);
      // Each console read starts on a fresh line; a rest without a carriage return from the read
      // before is dropped.
      if (n > 0) FtuCl.rxLength = 0;
      const bool withAck = n > 0 && std::memchr(block, 0x06, size_t(n)) != nullptr;
      for (int32_t i = 0; i < n; ++i)
        if (!StaleRetryRequest(block[i], withAck)) take(block[i]);
    }
    // The engine gets a tick only in polls without received bytes.
    if (!any) FTU_HandleChar(&FtuCl.ctx, -1);
    // The next read only after the engine had its turn to send on the free channel.
    if (FTU_ConsoleSelected(FtuCl.mode)) FTU_ConsoleRequestRead(FtuCl.state, now);
  }
  const bool cvudp = (FtuCl.mode & FTU_MODE_CVUDP) != 0;
  if (cvudp) FtuCvUdp_Poll();
  // Progress.
  FtuContext& c = FtuCl.ctx;
  if (cvudp && (FtuCl.state == FTU_CL_SENDING || FtuCl.state == FTU_CL_RECEIVING)) {
    FtuCvUdp_Progress(&FtuCl.progressTotal, &FtuCl.progressDone);
  } else if (FtuCl.state == FTU_CL_SENDING || FtuCl.state == FTU_CL_RECEIVING) {
    FtuCl.progressTotal = c.fileSize;
    FtuCl.progressDone = c.bytesDone;
  } else if (FtuCl.state == FTU_CL_WAITING) {
    // The bar shows time here: both values are clock ticks, so after 10 s it stands at 400,000 of
    // 1,200,000, one third.
    FtuCl.progressTotal = int32_t(k30s);
    FtuCl.progressDone = int32_t(now - FtuCl.stateTime);
  } else if (FtuCl.state != FTU_CL_READING_DIR) {
    FtuCl.progressTotal = FtuCl.progressDone = 0;
  }
  // Runs before CheckTransferEnd, which would also clear the link's end flag but starts no further
  // receive. In the other order a receiving client would miss the end of its file.
  switch (FtuCl.state) {
    case FTU_CL_CONNECTING:
      ConnectStep();
      if (FtuCl.state == FTU_CL_READY) FlushRxLog();
      break;
    case FTU_CL_READING_DIR:
      // Gives up after 3 s without a completed line or 240 s in total, then connects again and
      // repeats the listing. The flag set after FTU_Connect makes ConnectStep do so.
      if (Passed(now, FtuCl.activityTime, k3s) || Passed(now, FtuCl.stateTime, k240s)) {
        FTU_Connect(FtuCl.mode, cvudp ? "tftp" : "xmodem");
        FtuCl.listAfterConnect = 1;
      }
      break;
    case FTU_CL_SENDING:
      // Holds only while nothing has been sent and block 0 still waits for the receiver. Resetting
      // activityTime repeats the request every 10 s, not on every poll.
      if (c.state == FTU_ST_TX_READY && c.bytesDone == 0 && c.blockNumber == 0 && Passed(now, FtuCl.activityTime, k10s)) {
        if (Debugging()) Report(MSG_LEVEL_ALERT, "FTU: Transmission timed out, re-connecting.");
        SendFramedCommand("xmodem rx");
        FtuCl.activityTime = now;
      }
      break;
    case FTU_CL_RECEIVING:
    case FTU_CL_WAITING: {
      int32_t aborted = 0, code = 0;
      if (!cvudp || !FtuCvUdp_TransferEnded(&aborted, &code)) break;
      const bool receiving = FtuCl.state == FTU_CL_RECEIVING;
      if (aborted && receiving)
        std::snprintf(FtuCl.errorText, sizeof FtuCl.errorText, "Receive aborted (%s) .", CvUDP_FileErrorText(code));
      else if (aborted)
        std::snprintf(FtuCl.errorText, sizeof FtuCl.errorText, "Command aborted (%s) .", CvUDP_FileErrorText(code));
      FtuCvUdp_ClearTransferEnd();
      // FTU_ReceiveSelectedFiles returns 0 both for a started file and for an empty selection; the
      // state shows which. Only a started file skips the change to READY.
      if (receiving && !aborted && FTU_ReceiveSelectedFiles() == 0 && FtuCl.state == FTU_CL_RECEIVING) break;
      SetState(FTU_CL_READY);
      break;
    }
    case FTU_CL_LIST_PENDING:
      if (!FTU_ConsoleBusy()) {
        char line[300];
        std::snprintf(line, sizeof line, "list %s\r\n", FtuCl.remoteDir);
        // The state changes only when the engine accepted the text; otherwise the next poll tries
        // again.
        if (ftu_send_text(&FtuCl.ctx, line)) {
          FtuCl.activityTime = now;
          SetState(FTU_CL_READING_DIR);
        }
      }
      break;
    default:
      break;
  }
  CheckTransferEnd();
  // Reports bytes that no line end or state change has flushed, counted from the first byte
  // collected.
  if (Debugging() && FtuCl.rxLogLength > 0 && now - FtuCl.rxLogTime > k3s) FlushRxLog();
}

void FTU_OpenTransferWindow(const char* caption, const char* localDir, const char* remoteMask, int32_t,
                            int32_t mode, const char* preselected) {
  StrCopyBounded(FtuCl.caption, caption ? caption : "File Transfer Utility", sizeof FtuCl.caption);
  char dir[256];
  // The limit of 251 keeps 250 characters, so "/" and "*.*" plus the terminator still fit: 255 of
  // 256 bytes.
  StrCopyBounded(dir, localDir ? localDir : "", 251);
  const int length = int(std::strlen(dir));
  // Unless it already ends in a name with an extension, the mask is appended.
  const bool hasDot = length > 0 && std::memchr(dir + (length > 4 ? length - 4 : 0), '.', size_t(length > 4 ? 4 : length));
  if (!hasDot) {
    if (length == 0 || dir[length - 1] != '/') StrAppendWhole(dir, sizeof dir, 0, "/");
    StrAppendWhole(dir, sizeof dir, 0, "*.*");
  }
  StrCopyBounded(FtuCl.localDir, dir, sizeof FtuCl.localDir);
  StrCopyBounded(FtuCl.remoteDir, remoteMask && remoteMask[0] ? remoteMask : "*.*", sizeof FtuCl.remoteDir);
  FtuCl.mode = mode;
  ClearList(FtuCl.local);
  ClearList(FtuCl.remote);
  char folder[256];
  FTU_LocalFolder(folder, sizeof folder);
  // The names lie one after the other, each with its terminator, and an empty name ends the
  // sequence. They are marked selected so that FTU_SendNextFile picks them up.
  for (int i = 0; preselected && *preselected && i < FTU_LIST_ENTRIES; ++i) {
    FileListEntry& e = FtuCl.local[i];
    StrCopyBounded(e.name, preselected, sizeof e.name);
    StrCopyBounded(e.path, folder, sizeof e.path);
    e.selected = 1;
    preselected += std::strlen(preselected) + 1;
  }
  if (FTU_ShowTransferWindowHook) FTU_ShowTransferWindowHook();
}
