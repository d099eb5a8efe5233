// The simulated terminal's side of the line protocol's objects: 0x5111 (the
// protocol's status text, the lines of a sent or received application) and
// 0x5112 (the console and file domain of the file-transfer shell). The node's
// object callbacks (canopen/cop_objects.h) call these through their hooks.
#include <cstring>

#include "base/common_text.h"
#include "canopen/cop_objects.h"
#include "model/appl_file_link.h"
#include "model/appl_run_state.h"
#include "transfer/ftu.h"
#include "transfer/xut_prot.h"

namespace {

// Shell commands that 0x5112 hands to the file-transfer engine as a line.
const char* const kConsoleCommands[] = {"list", "delete", "help", "receive", "send", "xmodem", "ymodem"};

bool Is(const char* text, const char* word) { return std::strcmp(text, word) == 0; }

FtuContext* Console(FtuContext* shell) { return shell && shell->signature == FTU_SIGNATURE ? shell : nullptr; }

}  // namespace

void XUT_Prot_StatusRead(char* status, int size) {
  const TransferContext& t = XutTransfer;
  if (APPL_RunMode != 3 || t.direction != 2) return;
  for (int tries = 0; tries < 10; ++tries) {
    if (!ApplFile_NextLine(2)) {
      COP_SetTransferStatus(t.fontsMissing ? "!fonts_missing!" : "!transfer_finished!");
      return;
    }
    StrCopyBounded(status, ProgramLine, size);
    if (ProgramLine[0]) return;
  }
}

void XUT_Prot_StatusWritten(char* status, int size) {
  TransferContext& t = XutTransfer;
  const bool receiving = APPL_RunMode == 3 && t.direction == 1;
  // An empty text is a line only while receiving: the sender sends empty lines
  // only where they belong to the application (inside its script).
  if (!status[0] && !receiving) return;
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static char line[XUT_LINE_SIZE];
  if (status[0] == '!') {
    if (std::strncmp(status, "!receive_program!", 17) == 0) {
      // The tool's "!receive_program! NoFlash" asks for the same, into RAM only.
      t.noFlash = std::strcmp(status + 17, " NoFlash") == 0 ? 1 : 0;
      t.pendingAction = 1;
      t.medium = 1;
      t.direction = 1;
      t.kind = TRANSFER_KIND_PROGRAM;
    } else if (Is(status, "!send_program!")) {
      t.medium = 1;
      t.direction = 2;
      t.pendingAction = 3;
    } else if (Is(status, "!receive_fonts!")) {
      t.pendingAction = 2;
      t.medium = 1;
      t.direction = 1;
      t.kind = TRANSFER_KIND_FONTS;
    } else if (Is(status, "!finish_transfer!")) {
      t.pendingAction = 9;
    } else if (std::strncmp(status, "!remote_keyboard!", 17) == 0) {
      StrCopyBounded(line, status, sizeof line);
      XUT_Prot_HandleLine(line, int32_t(std::strlen(line)), 1, size - 1, status);
      return;
    } else if (Is(status, "!run!")) {
      t.pendingAction = 0;
      APPL_ResetRequest = 1;
      COP_SetTransferStatus("!resetting!");
      return;
    } else {
      return;  // "!call_boot!" and unknown commands leave the status alone
    }
    COP_SetTransferStatus("!busy!");
    return;
  }
  if (!receiving) return;
  StrCopyBounded(line, status, sizeof line);
  const int r = ApplFile_ImportLine(line, size, 1, 0, Transfer_ImportCallback);
  COP_SetTransferStatus("!ready!");
  if (r == 2) {
    COP_SetTransferStatus("!stop!");
    t.state = 13;
  }
}

void XUT_Prot_ConsoleRead(FtuContext* shell, int32_t reads) {
  FtuContext* ctx = Console(shell);
  if (!ctx || ctx->channelCode != FTU_CHANNEL_CONSOLE) return;
  // The acknowledgement the engine's state waits for.
  int32_t reply = -1;
  switch (ctx->state) {
    case FTU_ST_COMMAND:
      if (reads > 3) {
        ctx->backToReceive = 1;
        ctx->state = FTU_ST_RX_READY;
      }
      break;
    case FTU_ST_LISTING: reply = '\r'; break;
    case FTU_ST_TX_READY: reply = 'C'; break;
    case FTU_ST_TX_WAIT_ACK:
    case FTU_ST_EOT_RESENT: reply = 6; break;
    case FTU_ST_EOT_SENT: reply = 21; break;
    default: break;
  }
  if (reply >= 0) FTU_HandleChar(ctx, reply);
}

tCopKernel XUT_Prot_ConsoleWritten(FtuContext* shell, const uint8_t* bytes, int32_t count) {
  int32_t n = count;
  FtuContext* ctx = Console(shell);
  if (n >= 6 && n < 128) {
    char line[128];
    std::memcpy(line, bytes, size_t(n));
    line[n] = 0;
    while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
    for (const char* word : kConsoleCommands) {
      if (CompareNoCaseN(line, word, int(std::strlen(word))) != 0) continue;
      if (!ctx) return 0xE0;
      ctx->channelCode = FTU_CHANNEL_CONSOLE;
      ConsoleDomain_Clear();
      const int ok = FTU_ExecuteCommand(ctx, line);
      if (ctx->fileOpen) XutTransfer.medium = 6;
      return ok ? kCopSuccessful : 0xE0;
    }
    n = count;  // no command: every byte goes to the engine
  }
  if (!ctx) return kCopSuccessful;
  if (n >= 128) {
    XutTransfer.medium = 6;
    ctx->channelCode = FTU_CHANNEL_CONSOLE;
  }
  for (int32_t i = 0; i < n; ++i) FTU_HandleChar(ctx, bytes[i]);
  return kCopSuccessful;
}
