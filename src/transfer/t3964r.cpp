// The 3964R link: the state machine of both directions, its timers, the
// poll that moves received serial bytes through it, and the lines it carries.
#include "transfer/t3964r.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/common_text.h"
#include "platform/clock.h"
#include "model/appl_run_state.h"
#include "base/msg_log.h"
#include "transfer/ftu_client.h"
#include "transfer/serial_driver.h"
#include "transfer/transfer_media.h"
#include "transfer/transfer.h"
#include "transfer/xut_prot.h"

T3964RLink T3964R;
char T3964R_ReplyLine[3220];

namespace {

constexpr uint16_t kQvz = 400;
constexpr uint16_t kCharDelay = 222;
// After an acknowledge time-out the sender listens this long for a late DLE
// before it repeats STX.
constexpr uint16_t kLateAnswer = 5;

T3964RLink& L() { return T3964R; }

void Put(uint8_t byte) { SER_PutByte(1, 16, byte); }

void LogNumbered(int number, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogNumbered(int number, const char* format, ...) {
  char text[120];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  T3964R_LogError(text, number);
}

// The error of an unexpected byte while sending; the first one is remembered.
void Unexpected(int c, int number, const char* format) {
  char name[16];
  LogNumbered(number, format, T3964R_CharName(c, name, sizeof name));
  if (L().unexpected < 0) L().unexpected = c;
}

void EndReceive(uint32_t flag) {
  T3964RLink& l = L();
  l.errorFlags |= flag;
  l.rxState = 0;
  l.postWait = l.postWaitReload;
  l.state = 0;
}

// True while this end receives an application on the 3964R medium: then every
// line counts, short ones included (a script's "}" or empty line).
bool ReceivingApplication() {
  const TransferContext& t = XutTransfer;
  return APPL_RunMode == 3 && t.direction == 1 && t.medium == TRANSFER_MEDIUM_3964R &&
         (t.kind == TRANSFER_KIND_PROGRAM || t.kind == TRANSFER_KIND_FONTS);
}

int StateIdle(int c) {
  T3964RLink& l = L();
  if (c < 0) {
    if (l.postWait != 0) return 0;
    if (l.txReady != 2) {
      const int32_t n = T3964R_GetTxLine(l.tx, T3964R_TX_SIZE);
      if (n < 0) return 0;
      l.txLength = n;
      l.txReady = 2;
    }
    l.stxRetries = l.endRetries = 0;
    l.state = 1;
    return 1;
  }
  if (c != T3964R_STX) return 0;
  if (l.rxState != 0) {
    T3964R_LogError("Rcvd STX but RX buffer occupied", 530);
    return 0;
  }
  l.state = 8;
  return 1;
}

int StateWaitDle(int c) {
  T3964RLink& l = L();
  if (c < 0) {
    if (l.qvz != 0) return 0;
    T3964R_LogError("Ack-timeout", 736);
    ++l.stxRetries;
    ++l.errors;
    if (l.stxRetries < 4) l.errorFlags |= 2;
    l.quiet = kLateAnswer;
    l.state = 11;
    return 1;
  }
  if (c == T3964R_DLE) {
    l.state = 3;
    l.index = 0;
    l.bcc = 0;
    l.unexpected = -1;
    l.dleSeen = 0;
    return 1;
  }
  LogNumbered(658, "TX-Conflict, rcvd=0x%02X", unsigned(c));
  ++l.errors;
  if (l.priority) return 0;
  if (c == T3964R_STX && l.rxState == 0) {
    l.state = 8;  // the own line stays ready and goes afterwards
    return 1;
  }
  if (c == T3964R_NAK) {
    l.state = 1;
    return 1;
  }
  return 0;
}

// State 11: the STX just given up may still be answered. A DLE that comes now,
// taken for the answer to a repeated STX, would make the partner read that STX
// as data; instead the line stays quiet until a partner waiting for data has
// dropped the frame (its character delay), and then STX goes again.
int StateAfterAckTimeout(int c) {
  T3964RLink& l = L();
  if (c < 0) {
    if (l.quiet != 0) return 0;
    l.state = 1;
    return 1;
  }
  if (c == T3964R_STX && !l.priority && l.rxState == 0) {
    l.state = 8;  // the partner's own frame first, as in state 2
    return 1;
  }
  char name[16];
  LogPrintf(MSG_LEVEL_WARNING, "T3964R: late %s after Ack-timeout, STX again once the line is quiet.",
            T3964R_CharName(c, name, sizeof name));
  l.quiet = kCharDelay + kLateAnswer;
  return 1;
}

void SendData() {
  T3964RLink& l = L();
  for (int32_t i = 0; i < l.txLength; ++i) {
    const uint8_t b = l.tx[i];
    Put(b);
    l.bcc ^= b;
    if (b == T3964R_DLE) {
      Put(b);
      l.bcc ^= b;
    }
  }
  l.state = 4;
}

// States 4 and 5: the DLE and the ETX that end the frame; a byte that arrives
// meanwhile is reported and remembered.
int SendEndByte(int c, int number, const char* text, uint8_t byte) {
  T3964RLink& l = L();
  if (c >= 0) Unexpected(c, number, text);
  Put(byte);
  l.bcc ^= byte;
  ++l.state;
  return 1;
}

int StateWaitEndDle(int c) {
  T3964RLink& l = L();
  if (c < 0) {
    if (l.qvz != 0 && l.unexpected != T3964R_NAK) return 0;
    LogNumbered(1031, "Timeout in WAIT_END_DLE, Chr=0x%02X, QVZtimer=%d", unsigned(l.unexpected & 0xFF), int(l.qvz));
    ++l.errors;
    ++l.endRetries;
    if (l.endRetries < 4) l.errorFlags |= 2;
    l.unexpected = -1;
    l.state = 1;
    return 1;
  }
  if (c == T3964R_DLE) {
    ++l.framesSent;
    T3964R_TxDone(l.tx, l.txLength);
    l.txReady = 0;
    l.postWait = l.postWaitReload;
    l.state = 0;
    return 1;
  }
  char name[16];
  LogNumbered(976, "Rcvd %s instead of DLE in WAIT_END_DLE", T3964R_CharName(c, name, sizeof name));
  ++l.endRetries;
  if (c == T3964R_NAK) ++l.errors;
  else T3964R_LogError("Rcvd neither DLE nor NAK in WAIT_END_DLE", 998);
  if (l.stxRetries < 4) l.state = 1;
  else l.errorFlags |= 0x10;
  return 1;
}

// No byte came: once the character delay has run out the frame is dropped.
int ReceiveSilence() {
  if (L().charDelay != 0) return 0;
  T3964R_LogError("Timeout in RECEIVE_DATA", 1301);
  EndReceive(1);
  return 1;
}

int StateReceiveData(int c) {
  T3964RLink& l = L();
  if (c < 0) return ReceiveSilence();
  l.charDelay = kCharDelay;
  l.bcc ^= uint8_t(c);
  if (!l.dleSeen) {
    if (l.index >= T3964R_RX_SIZE) {
      T3964R_LogError("RX-Buffer-Overflow in RECEIVE_DATA", 1194);
      ++l.errors;
      EndReceive(8);
      return 1;
    }
    l.rx[l.index++] = uint8_t(c);
    if (c == T3964R_DLE) l.dleSeen = 1;
    return 1;
  }
  if (c == T3964R_DLE) {
    l.dleSeen = 0;  // a doubled DLE: one stays stored
  } else if (c == T3964R_ETX) {
    --l.index;  // the DLE before ETX
    l.rxLength = l.index;
    l.rx[l.rxLength] = 0;
    l.state = 10;
  } else {
    T3964R_LogError("Obviously lost characters in RECEIVE_DATA", 1263);
    EndReceive(0x20);
  }
  return 1;
}

int StateReceiveBcc(int c) {
  T3964RLink& l = L();
  // A check character that never comes ends the frame like a silent sender.
  if (c < 0) return ReceiveSilence();
  l.postWait = l.postWaitReload;
  l.state = 0;
  if (uint8_t(c) == l.bcc) {
    if (!l.noAck) Put(T3964R_DLE);
    ++l.framesReceived;
    T3964R_RxLine(l.rx, l.rxLength);
  } else {
    T3964R_LogError("Checksum error in RECEIVE_BCC", 1358);
    if (!l.noAck) Put(T3964R_NAK);
  }
  l.rxState = 0;
  return 1;
}

}  // namespace

void T3964R_Init(int32_t priority) {
  T3964RLink& l = L();
  std::memset(static_cast<void*>(&l), 0, sizeof l);
  l.priority = priority;
  l.noAck = 0;
  l.unexpected = -1;
  l.postWaitReload = 1;
}

void T3964R_SetPriority(int32_t priority) { L().priority = priority; }

void T3964R_Tick() {
  T3964RLink& l = L();
  if (l.qvz) --l.qvz;
  if (l.charDelay) --l.charDelay;
  if (l.postWait) --l.postWait;
  if (l.quiet) --l.quiet;
}

int T3964R_StateMachine(int c) {
  T3964RLink& l = L();
  switch (l.state) {
    case 0: return StateIdle(c);
    case 1:
      // Before the own STX is out, the partner's is a connection request as in
      // state 0: its frame first, the own line stays ready.
      if (c == T3964R_STX && l.rxState == 0) {
        l.state = 8;
        return 1;
      }
      Put(T3964R_STX);
      l.state = 2;
      l.qvz = kQvz;
      return 1;
    case 2: return StateWaitDle(c);
    case 3:
      SendData();
      return 1;
    case 4: return SendEndByte(c, 815, "Rcvd unexpected %s after SEND_DATA", T3964R_DLE);
    case 5: return SendEndByte(c, 843, "Rcvd unexpected %s in SEND_ETX", T3964R_ETX);
    case 6:
      if (c >= 0) Unexpected(c, 876, "Rcvd unexpected %s in SEND_BCC");
      Put(l.bcc);
      l.state = 7;
      l.qvz = kQvz;
      return 1;
    case 7: return StateWaitEndDle(c);
    case 8:
      l.rxState = 1;
      l.index = 0;
      l.bcc = 0;
      l.dleSeen = 0;
      l.charDelay = kCharDelay;
      if (!l.noAck) Put(T3964R_DLE);
      l.state = 9;
      return 1;
    case 9: return StateReceiveData(c);
    case 10: return StateReceiveBcc(c);
    case 11: return StateAfterAckTimeout(c);
    default: l.state = 0; return 1;
  }
}

int32_t (*T3964R_RxModeHook)() = nullptr;
int (*T3964R_ReceiveHook)(uint8_t* byte) = nullptr;

void T3964R_Poll() {
  if (FTU_ClientUsesSerial()) return;
  const TransferContext& t = XutTransfer;
  // A remote control over the plain serial line reads the port itself: a byte
  // taken here would be missing from its set-up answer or its screen.
  if (APPL_RunMode == 3 && t.kind == TRANSFER_KIND_REMOTE && t.medium == TRANSFER_MEDIUM_RS232) return;
  const int32_t mode = T3964R_RxModeHook ? T3964R_RxModeHook() : 0;
  const bool lineTransfer = APPL_RunMode == 3 && t.medium == TRANSFER_MEDIUM_3964R;
  const bool plain = mode == 1 || mode == 2 || mode == 5 ||
                     (mode == 0 && (t.medium == TRANSFER_MEDIUM_YMODEM || SER_RemoteControlActive()));
  uint8_t byte = 0;
  if (plain && !lineTransfer) {
    // The port files each byte by its mode; nothing of the protocol runs.
    int taken = 0;
    while (taken < 1000 && T3964R_ReceiveHook && T3964R_ReceiveHook(&byte)) ++taken;
  } else if ((APPL_RunMode == 3 && t.medium != TRANSFER_MEDIUM_YMODEM) || mode == 3 || mode == 4 || mode == 0) {
    for (int budget = 1000; budget > 0; --budget) {
      int work;
      if (T3964R_ReceiveHook && T3964R_ReceiveHook(&byte)) {
        ++SerCounters.rxChars;
        work = T3964R_StateMachine(byte);
      } else {
        work = T3964R_StateMachine(-1);
      }
      if (!work) break;
    }
  }
  TransferContext& tc = XutTransfer;
  if (tc.baudrateSwitchPending && tc.negotiatedBaudrate > 0) {
    tc.baudrateSwitchPending = 0;
    tc.negotiatedBaudrate = 0;
    Clock_SleepMs(200);
  }
  T3964RLink& l = L();
  if (l.errors != l.errorsReported) {
    l.errorsReported = l.errors;
    LogPrintf(MSG_LEVEL_WARNING, "T3964R: %ld Errors or Warnings, %ld frames sent, %ld rcvd.", long(l.errors), long(l.framesSent),
              long(l.framesReceived));
  }
}

int32_t T3964R_GetTxLine(uint8_t* buffer, int32_t capacity) {
  if (!buffer || capacity <= 0) return -1;
  if (T3964R_ReplyLine[0]) {
    const int n = StrLenBounded(T3964R_ReplyLine, capacity < int32_t(sizeof T3964R_ReplyLine) ? capacity : 3219);
    std::memcpy(buffer, T3964R_ReplyLine, size_t(n));
    T3964R_ReplyLine[0] = 0;
    return n;
  }
  if (APPL_RunMode != 3 || XutTransfer.medium != TRANSFER_MEDIUM_3964R) return -1;
  int32_t length = 0;
  if (!run_transfer_dialog_step(reinterpret_cast<char*>(buffer), capacity, 2, &length)) return -1;
  return length;
}

void T3964R_TxDone(const uint8_t* buffer, int32_t length) {
  LogSerialTxFrame(buffer, uint16_t(length));
  if (XutTransfer.negotiatedBaudrate > 0) XutTransfer.baudrateSwitchPending = 1;
}

void T3964R_RxLine(uint8_t* buffer, int32_t length) {
  LogSerialRxFrame(buffer, uint16_t(length));
  buffer[length] = 0;
  if (length < 2 && !ReceivingApplication()) return;
  ++T3964R.framesDelivered;
  // A reply not sent yet is kept: the next frame's handling must not wipe it.
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static char reply[sizeof T3964R_ReplyLine];
  XUT_Prot_HandleLine(reinterpret_cast<const char*>(buffer), length, 2, 3216, reply);
  if (!reply[0]) return;
  if (T3964R_ReplyLine[0]) LogPrintf(MSG_LEVEL_WARNING, "T3964R: reply \"%.40s\" dropped, \"%.40s\" not sent yet.", reply, T3964R_ReplyLine);
  else StrCopyBounded(T3964R_ReplyLine, reply, sizeof T3964R_ReplyLine);
}

const char* T3964R_CharName(int c, char* buffer, int size) {
  switch (c) {
    case T3964R_STX: return "STX";
    case T3964R_ETX: return "ETX";
    case T3964R_DLE: return "DLE";
    case T3964R_NAK: return "NAK";
    case T3964R_ETB: return "ETB";
    default: std::snprintf(buffer, size_t(size), "chr #%d", c); return buffer;
  }
}

void T3964R_LogError(const char* text, int number) { LogPrintf(MSG_LEVEL_WARNING, "T3964R, line %d: %s", number, text); }

void Transfer_ResetPartnerInfo() {
  T3964R_ReplyLine[0] = 0;
  TransferContext& t = XutTransfer;
  t.negotiatedBaudrate = 0;
  t.baudrateSwitchPending = 0;
  XutPartner = PartnerInfo{};
  t.warningCaption[0] = 0;
  t.warningText[0] = 0;
  t.warningState = 0;
  t.warningKind = 0;
}
