// The file-transfer client's CAN-via-UDP mode: listings, sends, receives and
// deletes as FILE_TR packets on the transfer link. The client polls the link
// itself, so the engine's steps run on the thread that starts and aborts them.
#include <cstdio>
#include <cstring>

#include "can/can_intf_settings.h"
#include "can/cvudp.h"
#include "can/ucan.h"
#include "model/dir_entry.h"
#include "base/common_bytes.h"
#include "base/common_text.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "transfer/ftu_client.h"
#include "transfer/transfer.h"

namespace {

constexpr int32_t kSource = 10;
constexpr uint16_t kDefaultPort = 51234;

// The client opened the transfer link itself.
bool g_linkOpened = false;

CvUdpContext* Link() { return &XUT_TransferLink; }
bool LinkValid() { return XUT_TransferLink.signature == CVUDP_SIGNATURE; }
bool CvUdpInterface() { return UCAN_Settings.interfaceType == UCAN_INTF_CVUDP; }

// Failures of the opening: logged while the CAN interface is CAN-via-UDP, and
// left as the client's error text.
void Fail(const char* text) {
  if (CvUdpInterface()) LogPrintf(MSG_LEVEL_INFO, "%s", text);
  StrCopyBounded(FtuCl.errorText, text, sizeof FtuCl.errorText);
}

void TraceWhileDebugging() {
  if (FtuCl.debugFlags & 1) CvUDP_SetTraceCallback(Link(), 1, FTU_TraceToLog);
  else CvUDP_SetTraceCallback(Link(), 0, nullptr);
}

// A name of the terminal's listing as an entry of the remote list.
int32_t StoreDirEntry(const uint8_t* payload, int length) {
  if (length < CVUDP_FT_DIR_ENTRY_SIZE) return 0x10000;
  DirEntry entry{};
  const int n = StrLenBounded(reinterpret_cast<const char*>(payload + 22), 80);
  char name[81];
  std::memcpy(name, payload + 22, size_t(n));
  name[n] = 0;
  entry.size = int32_t(GetLE32(payload + 4));
  entry.attributes = GetLE16(payload + 10);
  DirEntry_SetTime(&entry, GetLE16(payload + 14), payload[16], payload[17], payload[18], payload[19], payload[20]);
  const bool stored = FTU_AddRemoteEntry(name, &entry);
  FtuCl.activityTime = FTU_ReadClock();
  FtuCl.remoteListChanged = 1;
  if (stored) {
    CvUDP_SendFileCode(Link(), CVUDP_FT_ACK, 0);
  } else {
    // The list is full: the listing ends here.
    CvUDP_SendFileCode(Link(), CVUDP_FT_FIN, 0);
    FTU_ClientSetState(FTU_CL_READY);
  }
  return 0x10000;
}

}  // namespace

void FTU_TraceToLog(CvUdpContext*, int direction, const char* text) {
  if (!MsgLog_IsStopped()) MsgQueue_Put(kSource, direction == 6 ? 6 : 7, 0, text);
}

int FtuCvUdp_Open() {
  CvUdpContext* link = Link();
  if (!LinkValid()) CvUDP_InitContext(link);
  CvUDP_SetPacketHandler(link, XUT_Prot_UdpPacketHandler, 0);
  uint8_t remote[4] = {}, local[4] = {};
  uint16_t port = 0, localPort = 0;
  if (!CvUDP_ParseAddress(ToolSet.RemoteIP, remote, &port)) {
    char text[80];
    std::snprintf(text, sizeof text, "Invalid IP (%.40s) ?", ToolSet.RemoteIP);
    Fail(text);
    return 0;
  }
  if (port == 8080) port = kDefaultPort;
  // The local address may come with a port or without one.
  if (!CvUDP_ParseAddress(ToolSet.LocalIP, local, &localPort) && !CvUDP_ParseAddress(ToolSet.LocalIP, local, nullptr))
    std::memset(local, 0, sizeof local);
  if (!CvUDP_Open(link, 1, remote, port, local, port)) {
    Fail("Couldn't launch CAN-via-UDP client for file transfer !");
    return 0;
  }
  g_linkOpened = true;
  // The terminal need not answer the handshake: the link counts as connected.
  link->connectPending = 0;
  link->linkState = CVUDP_CONNECTED;
  TraceWhileDebugging();
  CvUDP_SetTimeoutScale(link, (FtuCl.debugFlags & 2) ? 60 : 1);
  return 1;
}

void FtuCvUdp_Close() {
  if (!g_linkOpened) return;
  g_linkOpened = false;
  CvUDP_CloseLink(Link());
  CvUDP_Exit(Link());
}

int FtuCvUdp_RequestList(const char* mask) {
  if (!LinkValid()) return 0;
  return CvUDP_SendFileRequest(Link(), CVUDP_FT_LIST, mask, 0);
}

int FtuCvUdp_RequestDelete(const char* name) {
  if (!LinkValid()) return 0;
  Link()->fileFinished = 0;
  return CvUDP_SendFileRequest(Link(), CVUDP_FT_DELETE, name, 0);
}

int FtuCvUdp_SendFile(const char* localPath, const char* remoteName) {
  if (!LinkValid()) return 0;
  TraceWhileDebugging();
  if (CvUDP_SendFile(Link(), FTU_PcFileCallback, &FtuCl.pc, remoteName, localPath)) return 1;
  std::snprintf(FtuCl.errorText, sizeof FtuCl.errorText, "Could not send %.200s (%s) .", localPath,
                CvUDP_FileErrorText(Link()->fileError));
  return 0;
}

int FtuCvUdp_ReceiveFile(const char* localPath, const char* remoteName) {
  if (!LinkValid()) return 0;
  TraceWhileDebugging();
  return CvUDP_RequestFile(Link(), FTU_PcFileCallback, &FtuCl.pc, remoteName, localPath);
}

void FtuCvUdp_Abort(int32_t code) {
  if (LinkValid()) CvUDP_AbortFileTransfer(Link(), code);
}

void FtuCvUdp_Poll() {
  if (!LinkValid()) return;
  if (g_linkOpened) CvUDP_Poll(Link());
}

void FtuCvUdp_Progress(int32_t* total, int32_t* done) {
  *total = LinkValid() ? Link()->fileSize : 0;
  *done = LinkValid() ? Link()->fileBytes : 0;
}

int FtuCvUdp_TransferEnded(int32_t* aborted, int32_t* code) {
  if (!LinkValid()) return 0;
  CvUdpContext* link = Link();
  if (!link->fileFinished && !link->fileAborted) return 0;
  *aborted = link->fileAborted;
  *code = link->fileError;
  return 1;
}

void FtuCvUdp_ClearTransferEnd() {
  if (!LinkValid()) return;
  Link()->fileFinished = 0;
  Link()->fileAborted = 0;
}

int32_t FTU_HandleCvUdpPacket(CvUdpContext* link, int32_t, int type, int length, const uint8_t* payload) {
  if (type != CVUDP_FILE_TR || !link || !payload || length < 2 || !(FtuCl.mode & FTU_MODE_CVUDP) || !FtuCl.open)
    return 0;
  const int opcode = GetLE16(payload);
  switch (opcode) {
    case CVUDP_FT_DIR_ENTRY: return StoreDirEntry(payload, length);
    case CVUDP_FT_FIN:
      if (FtuCl.state == FTU_CL_READING_DIR) FtuCl.remoteListChanged = 1;
      FTU_ClientSetState(FTU_CL_READY);
      return 0;
    case CVUDP_FT_ERROR:
      // A refused listing or delete ends the wait for it.
      if (FtuCl.state == FTU_CL_WAITING || FtuCl.state == FTU_CL_READING_DIR) {
        std::snprintf(FtuCl.errorText, sizeof FtuCl.errorText, "Command aborted (%s) .",
                      CvUDP_FileErrorText(length >= 4 ? GetLE16(payload + 2) : 0));
        FTU_ClientSetState(FTU_CL_READY);
      }
      return 0;
    case CVUDP_FT_WRQ:
      // The answer to our own request; any other starts nothing here.
      if (link->fileState == CVUDP_FS_REQUESTED) return 0;
      [[fallthrough]];
    case CVUDP_FT_RRQ:
    case CVUDP_FT_LIST:
    case CVUDP_FT_DELETE:
    case CVUDP_FT_WRQRQ:
      if (FtuCl.debugFlags & 1) FTU_TraceToLog(link, 6, "FTU: file request of the terminal ignored.");
      return 0x10000;
    default: return 0;
  }
}
