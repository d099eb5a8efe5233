#include "transfer/remote_control.h"

#include <cstdio>
#include <cstring>

#include "can/can_timebase.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "base/msg_log.h"
#include "transfer/ftu_client.h"
#include "transfer/serial_driver.h"
#include "transfer/transfer.h"
#include "transfer/transfer_media.h"
#include "transfer/xut_prot.h"

RemoteRxLineBuffers RemoteRxLines;
RemoteControl RemoteCtl;

namespace {

struct InitialKinds {
  InitialKinds() {
    RemoteCtl.emulation = 1;
    RemoteCtl.keyboard = 5;
  }
} g_initialKinds;

constexpr uint16_t kRingMask = REMOTE_RING_SIZE - 1;
constexpr uint32_t kPollMs = 200;
constexpr uint32_t kRequestMs = 3000;
// A request stands unanswered this long (of the loop's clock) after it went
// out and after the last byte of an answer line in assembly.
constexpr uint32_t kAnswerMs = 5000;
// A terminal that answers no request of the set-up for this long is given up.
constexpr uint32_t kGiveUpMs = 30000;
constexpr int kSerialBytesPerCall = 101;
constexpr int kKeysPerCanLine = 255;

// The remote-control transfer's fields.
std::atomic<int32_t>& State() { return XutTransfer.state; }
int32_t Medium() { return XutTransfer.medium; }
bool RemoteTransfer() { return XutTransfer.kind == TRANSFER_KIND_REMOTE; }

void RingPut(uint8_t byte) {
  const uint16_t w = RemoteCtl.ringWrite.load();
  const uint16_t next = uint16_t((w + 1) & kRingMask);
  if (next == RemoteCtl.ringRead.load()) return;  // full: the byte is dropped
  RemoteCtl.ring[w] = byte;
  RemoteCtl.ringWrite.store(next);
}

const char* SkipLineStart(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  return p;
}

constexpr char kAnswerHead[] = "!remote_keyboard!:";

// The held bytes against a set-up answer (at most CR LF, the head, printable
// bytes, CR LF): 0 they are none, 1 they may become one, 2 they are one.
int MatchHeld() {
  const RemoteControl& r = RemoteCtl;
  const int n = r.heldLength;
  if (n >= REMOTE_HELD_SIZE) return 0;
  int i = 0;
  while (i < n && i < 2 && (r.held[i] == '\r' || r.held[i] == '\n')) ++i;
  for (const char* h = kAnswerHead; *h; ++h, ++i) {
    if (i == n) return 1;
    if (r.held[i] != uint8_t(*h)) return 0;
  }
  for (; i < n; ++i) {
    if (r.held[i] == '\r') {
      if (i + 1 == n) return 1;
      return r.held[i + 1] == '\n' && i + 2 == n ? 2 : 0;
    }
    if (r.held[i] < 0x20) return 0;
  }
  return 1;
}

// The first n held bytes go to the ring.
void ReleaseHeld(int n) {
  RemoteControl& r = RemoteCtl;
  for (int i = 0; i < n; ++i) RingPut(r.held[i]);
  std::memmove(r.held, r.held + n, size_t(r.heldLength - n));
  r.heldLength -= n;
}

// A repeated request may still be answered: the answer is not output.
bool LateAnswerPossible() {
  const RemoteControl& r = RemoteCtl;
  return r.answers < r.requests && r.loopMs - r.requestMs <= kGiveUpMs;
}

// A byte of the remote terminal's output, once the set-up is done.
void Output(uint8_t byte) {
  RemoteControl& r = RemoteCtl;
  if (r.heldLength == 0 && !LateAnswerPossible()) {
    RingPut(byte);
    return;
  }
  r.held[r.heldLength++] = byte;
  r.heldSinceMs = r.loopMs;
  while (r.heldLength > 0) {
    const int match = MatchHeld();
    if (match == 1) return;
    if (match == 2) {
      ++r.answers;
      r.heldLength = 0;
      LogPrintf(MSG_LEVEL_RX_FRAME, "Remote Control: late answer to a repeated request dropped.");
      return;
    }
    ReleaseHeld(1);
  }
}

// The loop's clock moves on by the real time since the last call, at most
// REMOTE_STEP_MS.
uint32_t LoopClock() {
  RemoteControl& r = RemoteCtl;
  const uint32_t real = Clock_Millis();
  uint32_t step = real - r.lastCallMs;
  if (step > REMOTE_STEP_MS) step = REMOTE_STEP_MS;
  r.lastCallMs = real;
  r.loopMs += step;
  return r.loopMs;
}

// Bytes of a set-up line are coming in.
bool AnswerArriving(uint32_t now) { return RemoteCtl.lineLength > 0 && now - RemoteCtl.lineRxMs <= kAnswerMs; }

// Takes a received line out of buffer A (or B) into the assembly buffer.
bool TakeLine() {
  RemoteRxLineBuffers& b = RemoteRxLines;
  if (b.flags & 1) {
    StrCopyBounded(RemoteCtl.line, b.a, sizeof RemoteCtl.line);
    b.a[0] = 0;
    b.flags &= uint8_t(~1);
    return true;
  }
  if (b.flags & 2) {
    StrCopyBounded(RemoteCtl.line, b.b, sizeof RemoteCtl.line);
    b.b[0] = 0;
    b.flags &= uint8_t(~2);
    return true;
  }
  return false;
}

struct SetupWord {
  const char* text;
  int32_t emulation;
  int32_t keyboard;
};
constexpr SetupWord kSetupWords[] = {{"VT52", 1, 0},    {"VT100", 2, 0},   {"ASCII", 3, 0},   {"ANSI", 4, 0},
                                     {",Korvo", 0, 5}, {",VT52", 0, 1}, {",VT100", 0, 2}};

void SendKeys() {
  char c;
  if (Medium() == TRANSFER_MEDIUM_CAN || Medium() == TRANSFER_MEDIUM_UDP) {
    if (Medium() == TRANSFER_MEDIUM_CAN && XUT_Prot_IsSdoBusy(0)) return;
    uint8_t keys[kKeysPerCanLine];
    int n = 0;
    while (n < kKeysPerCanLine && CharFifo_Get(&c)) keys[n++] = uint8_t(c);
    if (n > 0) Transfer_SendRaw(Medium(), keys, n);
  } else if (Medium() == TRANSFER_MEDIUM_RS232) {
    while (SER_GetTxFree(1) > 0 && CharFifo_Get(&c)) {
      const uint8_t byte = uint8_t(c);
      SER_Transmit(1, &byte, 1);
    }
  }
}

}  // namespace

int parse_remote_keyboard_setup(const char* text, char* reply, int32_t replySize) {
  if (reply && replySize > 0) reply[0] = 0;
  if (!text) return 0;
  if (State() < 6) LogPrintf(MSG_LEVEL_INFO, "Remote Control Setup: rcvd \"%s\" . ", text);
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  if (std::strncmp(p, kAnswerHead, sizeof kAnswerHead - 1) != 0) return 0;
  p += 18;
  for (const SetupWord& w : kSetupWords) {
    if (!MatchKeyword(&p, w.text)) continue;
    if (w.emulation) RemoteCtl.emulation = w.emulation;
    if (w.keyboard) RemoteCtl.keyboard = w.keyboard;
  }
  if (RemoteTransfer()) {
    ++RemoteCtl.answers;
    if (State() >= 1 && State() <= 3) State() = 4;
  }
  return 1;
}

int RemoteControl_IsSetupAnswer(const char* line) {
  return line && std::strncmp(SkipLineStart(line), kAnswerHead, sizeof kAnswerHead - 1) == 0 ? 1 : 0;
}

void check_transfer_ack(int32_t index, uint8_t byte, uint8_t* ackOut) {
  RemoteControl& r = RemoteCtl;
  RemoteRxLineBuffers& b = RemoteRxLines;
  if (byte >= 0x10 && byte <= 0x1F && index == 0) {
    if (Medium() != TRANSFER_MEDIUM_UDP && byte != 0x10) {
      ++r.transferErrors;
      LogPrintf(MSG_LEVEL_TRACE, "Transfer Error: wrong ack, rcvd=%02X, expct=%02X.", unsigned(byte), 0x10u);
    }
  } else if (byte == '\r' || byte == '\n') {
    if (r.lineLength > 0 && r.lineLength < REMOTE_LINE_SIZE - 1) {
      r.line[r.lineLength++] = char(byte);
      if (ackOut) *ackOut = uint8_t(0x10 | (((r.lineLength + 7) / 8) & 0x0F));
    }
    if (r.lastRx == '\r' && byte == '\n') {
      r.line[r.lineLength < REMOTE_LINE_SIZE ? r.lineLength : REMOTE_LINE_SIZE - 1] = 0;
      char* target = !(b.flags & 1) ? b.a : !(b.flags & 2) ? b.b : nullptr;
      if (target) {
        StrCopyBounded(target, r.line, REMOTE_LINE_SIZE);
        b.flags |= target == b.a ? 1 : 2;
      }
      r.lineLength = 0;
    }
  } else if (byte >= 0x20 && (b.flags & 3) != 3) {
    if (r.lineLength < REMOTE_LINE_SIZE - 1) {
      r.line[r.lineLength++] = char(byte);
      if (ackOut) *ackOut = uint8_t(0x10 | (((r.lineLength + 7) / 8) & 0x0F));
    }
  }
  r.lastRx = byte;
}

void RemoteKbd_RxChar(int32_t index, uint8_t byte, uint8_t* ackOut) {
  if (!RemoteTransfer()) return;
  RemoteCtl.lastRxMs = Clock_Millis();
  if (State() < 5) {
    check_transfer_ack(index, byte, ackOut);
    if (RemoteCtl.lineLength > 0) RemoteCtl.lineRxMs = RemoteCtl.loopMs;
    if (TakeLine()) {
      char line[REMOTE_LINE_SIZE];
      StrCopyBounded(line, RemoteCtl.line, sizeof line);
      RemoteCtl.lineLength = 0;
      parse_remote_keyboard_setup(line, nullptr, 0);
    }
    return;
  }
  Output(byte);
}

int Transfer_SendFramedCommand(int32_t medium, const char* text) {
  char buffer[512];
  int length;
  if (medium == TRANSFER_MEDIUM_CAN) {
    length = std::snprintf(buffer, sizeof buffer, "%s\r\n", text ? text : "");
    if (length < 0 || length >= int(sizeof buffer)) return 0;
    if (MsgLogSwitch.protocolFrames) LogPrintf(MSG_LEVEL_TX_FRAME, "%s", text ? text : "");
  } else {
    length = FTU_BuildFramedCommand(TIM_GetTickCount(), text, buffer, sizeof buffer);
    if (length <= 0) return 0;
    if (MsgLogSwitch.protocolFrames) LogPrintf(MSG_LEVEL_TX_FRAME, "<PRN-sequence> %s", text ? text : "");
  }
  return Transfer_SendRaw(medium, reinterpret_cast<const uint8_t*>(buffer), length);
}

namespace {

// The set-up went unanswered: the transfer ends, and the main window says
// what to check (the error of an ended transfer, state 14).
void GiveUp(int32_t medium) {
  char text[sizeof XutTransfer.errorText];
  Transfer_NoAnswerText(medium, int(kGiveUpMs / 1000), text, sizeof text);
  LogPrintf(MSG_LEVEL_WARNING, "Remote Control: %s", text);
  StrCopyBounded(XutTransfer.errorText, text, sizeof XutTransfer.errorText);
  State() = 14;
  Transfer_RequestStop();
}

}  // namespace

void remote_control_loop() {
  const uint32_t now = LoopClock();
  RemoteControl& r = RemoteCtl;
  bool busy = false;
  const int32_t medium = Medium();
  if (medium == TRANSFER_MEDIUM_CAN) {
    busy = XUT_Prot_IsSdoBusy(0) != 0;
    if (!busy && now - RemoteCtl.pollMs >= kPollMs) {
      RemoteCtl.pollMs = now;
      Transfer_SdoReadLine();
      busy = true;
    }
  } else if (medium == TRANSFER_MEDIUM_RS232) {
    uint8_t byte;
    for (int i = 0; i < kSerialBytesPerCall && SER_ReceiveByte(&byte); ++i) {
      ++RemoteCtl.rxCount;
      uint8_t ack = 0;
      RemoteKbd_RxChar(0, byte, &ack);
      if (ack) {
        SER_Transmit(1, &ack, 1);
        break;
      }
    }
  } else if (medium == TRANSFER_MEDIUM_UDP) {
    // Lines the UDP packet handler stored take the CAN path.
    char line[REMOTE_LINE_SIZE];
    while (TakeLine()) {
      StrCopyBounded(line, RemoteCtl.line, sizeof line);
      if (State() < 5) {
        parse_remote_keyboard_setup(line, nullptr, 0);
      } else if (RemoteControl_IsSetupAnswer(line)) {
        ++r.answers;  // a late answer to a repeated request
      } else {
        for (const char* c = line; *c; ++c) RingPut(uint8_t(*c));
      }
    }
  }
  switch (State()) {
    case 0:
      r.requestMs = now - kRequestMs;  // the first request goes out at once
      r.askingSinceMs = now;
      r.requests = r.answers = 0;
      r.heldLength = 0;
      State() = 1;
      break;
    case 1:
      // No request while an answer is coming in: the terminal would answer twice.
      if (!busy && now - r.requestMs >= kRequestMs && !AnswerArriving(now)) {
        r.requestMs = now;
        if (Transfer_SendFramedCommand(medium, "!remote_keyboard!")) {
          ++r.requests;
          State() = 2;
        }
      }
      break;
    case 2:
    case 3:
      if (now - r.requestMs > kAnswerMs && !AnswerArriving(now)) State() = 1;
      break;
    default:
      break;
  }
  if (State() >= 1 && State() <= 3 && now - r.askingSinceMs > kGiveUpMs) GiveUp(medium);
  // Bytes held for a late answer that did not come go out.
  if (r.heldLength > 0 && now - r.heldSinceMs > REMOTE_HOLD_MS) ReleaseHeld(r.heldLength);
  if (State() >= 5) SendKeys();
}

int RemoteOutput_Get(uint8_t* byte) {
  const uint16_t r = RemoteCtl.ringRead.load();
  if (r == RemoteCtl.ringWrite.load()) return 0;
  if (byte) *byte = RemoteCtl.ring[r];
  RemoteCtl.ringRead.store(uint16_t((r + 1) & kRingMask));
  return 1;
}

int RemoteOutput_Count() { return (RemoteCtl.ringWrite.load() - RemoteCtl.ringRead.load()) & kRingMask; }

uint8_t RemoteOutput_Peek(int n) {
  if (n < 0 || n >= RemoteOutput_Count()) return 0;
  return RemoteCtl.ring[(RemoteCtl.ringRead.load() + n) & kRingMask];
}

void RemoteOutput_PutBack() { RemoteCtl.ringRead.store(uint16_t((RemoteCtl.ringRead.load() - 1) & kRingMask)); }

void RemoteControl_ResetModule() {
  RemoteRxLines.flags = 0;
  RemoteRxLines.a[0] = RemoteRxLines.b[0] = 0;
  RemoteCtl.emulation = 1;  // VT52 and the terminal's own key codes until the device names others
  RemoteCtl.keyboard = 5;
  RemoteCtl.lineLength = 0;
  RemoteCtl.lastRx = 0;
  RemoteCtl.transferErrors = 0;
  RemoteCtl.ringWrite = RemoteCtl.ringRead = 0;
  RemoteCtl.lastRxMs = RemoteCtl.pollMs = RemoteCtl.requestMs = RemoteCtl.askingSinceMs = 0;
  RemoteCtl.loopMs = RemoteCtl.lastCallMs = RemoteCtl.lineRxMs = RemoteCtl.heldSinceMs = 0;
  RemoteCtl.requests = RemoteCtl.answers = 0;
  RemoteCtl.heldLength = 0;
  RemoteCtl.rxCount = 0;
  RemoteCtl.lastKeyByte = 0;
  RemoteCtl.lastKeyTick = 0;
}

void (*XUT_Prot_KeyHook)(uint8_t code) = nullptr;

void XUT_Prot_Vt100ToKey(uint8_t byte) {
  int key = byte;
  if (RemoteCtl.lastKeyByte == 27) {
    static const struct {
      uint8_t byte, key;
    } kAfterEscape[] = {{29, 27}, {'A', 72}, {'B', 80}, {'C', 77}, {'D', 75},
                        {'P', 59}, {'Q', 60}, {'R', 61}, {'S', 62}};
    for (const auto& k : kAfterEscape)
      if (k.byte == byte) key = k.key;
    if (byte == 254) RemoteControlState.active = 0;  // and the byte is passed on
  } else {
    switch (byte) {
      case 1: key = 59; break;
      case 2: key = 60; break;
      case 3: key = 61; break;
      case 19: key = 73; break;
      case 27: key = 0; break;  // wait for the next byte
      default: break;
    }
  }
  // After ESC ESC (the ESC key) the next byte starts afresh.
  RemoteCtl.lastKeyByte = RemoteCtl.lastKeyByte == 27 && byte == 27 ? 0 : byte;
  RemoteCtl.lastKeyTick = TIM_GetTickCount();
  if (key && XUT_Prot_KeyHook) XUT_Prot_KeyHook(uint8_t(key));
}
