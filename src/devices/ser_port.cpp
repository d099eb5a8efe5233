/*
 * Runs the simulated terminal's serial port: reception by mode, sending, the trace dump over the
 * line and the script function "ser". SER_ReceiveChar stores a byte in the rbin block and the
 * ring, then treats it by mode as a key, text, a line or shell input. SER_PollTraceRequest fetches
 * bytes itself and watches for the trace request and framed commands. These paths share SER_Port
 * and SER_ShellLine, so a framed command can displace shell text. SER_Init comes first, because it
 * sets the terminator and port number the receivers use.
 */
#include "devices/ser_port.h"

#include <cstring>

#include "devices/tim_timebase.h"
#include "base/common_text.h"
#include "model/appl_calls.h"
#include "model/appl_run_state.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_format.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "base/trace.h"
#include "base/msg_log.h"
#include "transfer/ftu.h"
#include "transfer/serial_driver.h"
#include "transfer/xut_prot.h"

SerialPortRecord SER_Port;
SerialShellLine SER_ShellLine;

namespace {
constexpr uint32_t kMarker = 0x53455231;
constexpr char kTraceRequest[] = "***trace***\r";
// Without the closing zero: 12 characters, the last one the CR.
constexpr int kTraceRequestLength = sizeof kTraceRequest - 1;
constexpr int kTraceStepsPerCall = 20;
constexpr int32_t kTraceLineRoom = 84;
constexpr int kShellTextMax = 80;
constexpr int kFramedTextMax = 79;
constexpr uint8_t kEscape = 27;

// The position in this table is the mode number, used both for SER_ModeName and for assigning
// ser.prot, so the order must not change.
const char* const kModeNames[] = {"OFF", "CHARS", "LINES", "3964R_LP", "3964R_HP", "XMODEM"};

// State of the trace dump: matchPosition counts the request characters matched so far, readIndex
// is the next trace entry to send.
struct TraceOutput {
  int32_t matchPosition;  // -1: the request is disabled
  int32_t active;
  int32_t sending;
  int32_t readIndex;
};
TraceOutput g_trace;

void Transmit(const char* text) {
  SER_Transmit(1, reinterpret_cast<const uint8_t*>(text), int32_t(std::strlen(text)));
}

void ClearBlock(SerialByteBlock* b) { *b = SerialByteBlock{}; }

// Resets text reception only. The ring, the rbin block and the mode stay, so ser.clr does not drop
// bytes waiting in the ring.
void ClearReceive(SerialPortRecord* p) {
  p->rxString[0] = 0;
  p->rxCount = 0;
  p->received = 0;
  p->lineBuffer[0] = 0;
  p->lineCount = 0;
}

// One slot always stays unused, since equal indexes mean an empty ring. When it is full the new
// byte is dropped and the older ones are kept.
void AppendToRing(SerialPortRecord* p, uint8_t byte) {
  int32_t next = (p->ringWrite + 1) % SER_RX_RING_SIZE;
  if (next == p->ringRead) return;  // full
  p->ring[p->ringWrite] = byte;
  p->ringWrite = next;
}

void AppendShellText(uint8_t byte) {
  SerialShellLine& s = SER_ShellLine;
  if (s.length >= kShellTextMax) return;
  s.text[s.length++] = char(byte);
  s.text[s.length] = 0;
}

// The file transfer sees the byte first, even while a framed command holds the line. Its result
// -5, also assumed when there is no transfer, sends the byte to the shell line; 0 discards the
// text gathered so far; other results leave the line alone. A CR only marks the line complete, so
// SER_ClearShellLine has to run before the next line, or its characters are appended to the old
// text.
void ShellTextByte(SerialPortRecord* p, int32_t source, uint8_t byte) {
  FtuContext* shell = APPL_ShellTransfer();
  const int32_t r = shell ? FTU_HandleChar(shell, byte) : -5;
  SerialShellLine& s = SER_ShellLine;
  if (s.framed) return;
  if (r == -5) {
    if (byte >= 32) {
      AppendShellText(byte);
    } else if (byte == '\r') {
      s.complete = 1;
      s.source = source;
      s.port = p->portNumber;
    }
  } else if (r == 0) {
    s.length = 0;
    s.text[0] = 0;
  }
}

// Upper-case digits only: a lower-case letter is no digit of a frame.
int UpperHexDigit(uint8_t c) { return c >= 'a' ? -1 : HexDigitValue(c); }

// ---- the "ser" function -----------------------------------------------------------------

const char*& Cur() { return Intp->ScanPtr; }
bool Word(const char* word) { return Interp_AcceptWord(word); }

int32_t IntResult(int32_t v) {
  Intp->Dynamic = 1;
  return Interp_IntResult(v);
}
// ArgRes carries only the type; the characters go to Intp->StringBuf, cut to its size. Null gives
// an empty string.
int32_t TextResult(const char* text) {
  StrCopyBounded(Intp->StringBuf, text ? text : "", sizeof Intp->StringBuf);
  Intp->ArgRes = {VT_STRING, 0.0};
  Intp->Dynamic = 1;
  return 0;
}
int32_t ErrorResult() {
  Intp->ArgRes = {VT_ERROR, 0.0};
  return 0;
}

// Offline rendering evaluates the same expressions, so this test keeps it from changing the port.
bool IsCommand(uint8_t flags) { return (flags & EF_ASSIGN) && !DISP_OfflineRendering; }

// "=" and an integer of a command; false when none follows.
bool AssignedInt(uint8_t flags, int32_t* value) {
  // The order matters: outside a command the "=" is not consumed.
  if (!IsCommand(flags) || !Scan_AcceptAssign()) return false;
  *value = CalcSum(EF_INT_ONLY);
  return true;
}

// A text in parentheses: false when it cannot be read.
bool TextArgument(char* text, int capacity) {
  // The closing parenthesis is consumed when present but not demanded; the result depends on the
  // text alone.
  Scan_SkipBlanks();
  if (!Scan_AcceptOpenParen()) return false;
  const bool ok = Scan_ParseStringExpr(text, capacity, 0) != 0;
  Scan_SkipBlanks();
  Scan_AcceptCloseParen();
  return ok;
}

// Without parentheses this yields the received flag, with a pattern 1 or 0. The argument is read
// before the flag is tested, so the scan position moves past it even when nothing was received.
int32_t ReceivedMatches(SerialPortRecord* p) {
  Scan_SkipBlanks();
  if (*Cur() != '(') return IntResult(p->received);
  char pattern[SER_TEXT_MAX + 1];
  if (!TextArgument(pattern, SER_TEXT_MAX)) return ErrorResult();
  if (!p->received) return IntResult(0);
  Scan_UnescapeText(pattern);
  const int flags = std::strchr(pattern, '\r') ? 0 : 0x02;  // up to the line end unless the pattern holds a CR
  // The comparison returns 0 for a match, hence the inversion.
  return IntResult(Scan_WildcardCompare(p->rxString, pattern, flags) == 0 ? 1 : 0);
}

// The text is parsed in each case to move the scan position past it, but it is sent only in a
// command. Offline rendering returns the length as if all had been sent.
int32_t TxMember(uint8_t flags, SerialPortRecord* p) {
  char text[SER_TEXT_MAX + 1];
  if (!TextArgument(text, SER_TEXT_MAX)) return ErrorResult();
  if (!(flags & EF_ASSIGN)) return IntResult(0);
  Scan_UnescapeText(text);
  StrCopyBounded(p->txText, text, sizeof p->txText);
  // The length ends at the first zero character, so binary data with zeros has to go through the
  // tbin block and its .send.
  const int32_t length = int32_t(std::strlen(p->txText));
  if (DISP_OfflineRendering) return IntResult(length);
  return IntResult(SER_SendBytes(1, reinterpret_cast<const uint8_t*>(p->txText), length));
}
}  // namespace

void SER_ClearShellLine() {
  SER_ShellLine.text[0] = 0;
  SER_ShellLine.length = 0;
  SER_ShellLine.complete = 0;
  SER_ShellLine.framed = 0;
}

void SER_Init() {
  SerialPortRecord& p = SER_Port;
  // The marker tells a record that is already set up from a fresh one. On a repeated call the
  // ring, its indexes and framedState therefore survive, while text, blocks, mode and terminator
  // are reset.
  if (p.marker != kMarker) {
    p = SerialPortRecord{};
    p.marker = kMarker;
  }
  ClearReceive(&p);
  p.portNumber = 1;
  p.protocol = SER_MODE_OFF;
  p.terminator = 13;
  p.txText[0] = 0;
  ClearBlock(&p.rbin);
  ClearBlock(&p.tbin);
  SER_ClearShellLine();
  SER_ShellLine.source = 16;
  SER_ShellLine.port = 1;
  g_trace = TraceOutput{};
}

// Clears the whole records first, so that the ring and framedState go too, which SER_Init alone
// would keep.
void SER_ResetModule() {
  SER_Port = SerialPortRecord{};
  SER_ShellLine = SerialShellLine{};
  g_trace = TraceOutput{};
  SER_Init();
}

// The port selects nothing here; it is only remembered and later copied to SER_ShellLine.port. The
// mode is stored unchecked in 8 bits.
void SER_SetRxMode(int32_t port, int32_t mode) {
  SER_Port.protocol = uint8_t(mode);
  SER_Port.portNumber = port;
}

int32_t SER_GetRxMode(int32_t) { return SER_Port.protocol; }

// Numbers outside the table give "unknown?", so an odd stored mode can still be shown.
const char* SER_ModeName(int32_t mode) {
  return mode >= 0 && mode < int32_t(sizeof kModeNames / sizeof kModeNames[0]) ? kModeNames[mode] : "unknown?";
}

// Handles at most one byte per call; 0 means none was waiting. The byte is also handed out through
// out, when given, whichever branch uses it.
int SER_PollTraceRequest(int32_t, int32_t, uint8_t* out) {
  uint8_t byte = 0;
  if (!SER_ReceiveByte(&byte)) return 0;
  if (out) *out = byte;
  SerialPortRecord& p = SER_Port;
  // An 'x' or a frame already begun takes the byte away from the trace logic, so an ESCAPE inside
  // a frame does not end the dump.
  if (byte == 'x' || p.framedState > 0) {
    SER_FramedCommandReceiver(&p, 16, byte);
    return 1;
  }
  p.framedState = 0;
  // A completed framed command sets the position to -1, which switches the request off until
  // SER_Init or SER_ResetModule.
  if (g_trace.matchPosition >= 0) {
    if (byte == uint8_t(kTraceRequest[g_trace.matchPosition])) {
      if (++g_trace.matchPosition == kTraceRequestLength) {
        g_trace.matchPosition = 0;
        g_trace.active = g_trace.sending = 1;
        Transmit("\r\nSending TRACE-HISTORY, press ESCAPE to stop.\r\n");
        // Starting at the oldest entry makes the dump run in order of time.
        g_trace.readIndex = Trace_GetOldestIndex();
      }
    } else {
      g_trace.matchPosition = 0;
    }
  }
  if (g_trace.active && byte == kEscape) {
    Transmit("\r\nTRACE-HISTORY session finished.\r\n");
    g_trace.active = g_trace.sending = 0;
  }
  return 1;
}

int SER_TraceOutputOn() { return g_trace.active && g_trace.sending; }

// Sends at most 20 lines per call, so the caller is not held up by a long history. Reaching the
// head ends the call but not the session: entries added later follow on the next call.
void SER_SendTraceHistory() {
  for (int step = 0; step < kTraceStepsPerCall; ++step) {
    if (g_trace.readIndex < 0 || g_trace.readIndex > TRACE_RING_SIZE) return;
    if (g_trace.readIndex == Trace_GetHeadIndex()) return;
    // Without room the step is used up but readIndex stays, so the entry is not lost and the loop
    // still ends.
    if (SER_GetTxFree(1) <= kTraceLineRoom) continue;
    // The two extra bytes take the CR and LF after the text.
    char line[TRACE_TEXT_SIZE + 2];
    int n = Trace_EntryToText(g_trace.readIndex, line, TRACE_TEXT_SIZE);
    g_trace.readIndex = (g_trace.readIndex + 1) % TRACE_RING_SIZE;
    line[n] = '\r';
    line[n + 1] = '\n';
    SER_Transmit(1, reinterpret_cast<const uint8_t*>(line), n + 2);
  }
}

// A state machine for one frame: "xx", eight upper-case hex digits, SER_FRAMED_PROOF letters
// derived from that number, the text, CR and LF. framedState persists between calls, and
// framedCount is reused as the counter of the current stage, so it is zeroed at each change of
// stage.
void SER_FramedCommandReceiver(SerialPortRecord* p, int32_t source, uint8_t byte) {
  if (!p) return;
  SerialShellLine& s = SER_ShellLine;
  int32_t next = 0;  // a byte that does not fit goes back to the start
  switch (p->framedState) {
    case 0: next = byte == 'x' ? 1 : 0; break;
    case 1:
      if (byte == 'x') {
        next = 2;
        p->framedCount = 0;
        p->framedValue = 0;
      }
      break;
    case 2:
      if (UpperHexDigit(byte) >= 0) {
        // Each digit shifts the value by four bits: "1" then "F" gives 1 * 16 + 15 = 31. Eight
        // digits fill 32 bits.
        p->framedValue = p->framedValue * 16 + uint32_t(UpperHexDigit(byte));
        next = 2;
        if (++p->framedCount == 8) {
          next = 3;
          p->framedCount = 0;
        }
      }
      break;
    case 3:
      // The number read before is the generator's state, and each letter checked advances it by
      // one step. A remainder of 2 demands 'c'. The range test comes first, so other bytes do not
      // advance it.
      if (byte >= 'a' && byte <= 'z' &&
          byte == uint8_t('a' + SER_NextPrnByte(&p->framedValue) % SER_FRAMED_LETTERS)) {
        next = 3;
        if (++p->framedCount == SER_FRAMED_PROOF) {
          next = 4;
          p->framedCount = 0;
        }
      }
      break;
    case 4:
      if (byte == '\r') {
        next = 5;
      } else if (byte >= 32) {
        next = 4;
        // Text beyond 79 characters is dropped, but the frame still runs on to its CR. Writing
        // starts at index 0 and so replaces any shell text gathered before.
        if (p->framedCount < kFramedTextMax) {
          s.text[p->framedCount++] = char(byte);
          s.text[p->framedCount] = 0;
          s.length = p->framedCount;
        }
        // From here ShellTextByte leaves the line alone until SER_ClearShellLine.
        s.framed = 1;
      }
      break;
    case 5:
      if (byte == '\n') {
        next = 6;
        s.complete = 1;
        s.source = source;
        s.port = p->portNumber;
        // A framed command ends a running trace dump and disables further requests.
        g_trace.matchPosition = -1;
        g_trace.active = g_trace.sending = 0;
      }
      break;
    default: break;  // 6: the byte is consumed
  }
  p->framedState = next;
}

void SER_ReceiveChar(int32_t, int32_t source, uint8_t byte) {
  SerialPortRecord& p = SER_Port;
  // Once the block is full, later bytes miss it but still reach the ring and the mode handling.
  // The time is that of the last byte stored.
  if (p.rbin.count < SER_BLOCK_SIZE) {
    p.rbin.data[p.rbin.count++] = byte;
    p.rbin.time = int32_t(TIM_GetTickCountSafe());
  }
  AppendToRing(&p, byte);
  switch (p.protocol) {
    case SER_MODE_OFF:
      if (SER_RemoteControlActive()) XUT_Prot_Vt100ToKey(byte);
      break;
    case SER_MODE_CHARS:
      // When the text is full its beginning is kept, and received is set all the same.
      if (p.rxCount < SER_TEXT_MAX) {
        p.rxString[p.rxCount++] = char(byte);
        p.rxString[p.rxCount] = 0;
      }
      p.received = 1;
      break;
    case SER_MODE_LINES:
      // The terminator is tested before the bytes to skip, so CR can end a line while the LF after
      // it is ignored: with terminator 13, "AB", CR, LF gives "AB" and the next line starts empty.
      // A finished line replaces the previous one, read or not, and an empty line counts as
      // received too.
      if (byte == p.terminator) {
        p.lineBuffer[p.lineCount] = 0;
        StrCopyBounded(p.rxString, p.lineBuffer, SER_TEXT_MAX + 1);
        p.rxCount = p.lineCount;
        p.received = 1;
        p.lineCount = 0;
        p.lineBuffer[0] = 0;
      } else if (((p.terminator == '\r' || p.terminator == '\n') && (byte == '\r' || byte == '\n')) || byte == 0) {
        break;
      } else if (p.lineCount < SER_TEXT_MAX) {
        p.lineBuffer[p.lineCount++] = char(byte);
        p.lineBuffer[p.lineCount] = 0;
      }
      break;
    case SER_MODE_XMODEM: ShellTextByte(&p, source, byte); break;
    default: break;  // the 3964R link takes its bytes itself
  }
}

// Sends only in run mode 1; a negative driver result becomes 0, so callers can use the value as a
// count.
int SER_SendBytes(int32_t, const uint8_t* bytes, int32_t length) {
  if (APPL_RunMode != 1 || !bytes || length <= 0) return 0;
  const int32_t n = SerWin_Transmit(bytes, length);
  return n > 0 ? n : 0;
}

// Fills only the ring: rbin, the received text and the mode handling do not see these bytes. It
// stops when the ring is full and returns the number placed, 0 for null data.
int32_t SER_InjectRxData(int32_t, const uint8_t* data, int32_t count) {
  SerialPortRecord& p = SER_Port;
  int32_t placed = 0;
  for (; data && placed < count; ++placed) {
    int32_t next = (p.ringWrite + 1) % SER_RX_RING_SIZE;
    if (next == p.ringRead) break;
    p.ring[p.ringWrite] = data[placed];
    p.ringWrite = next;
  }
  return placed;
}

// Takes out the oldest bytes, up to count, and returns fewer when the ring runs empty.
int32_t SER_ReadRxRing(int32_t, uint8_t* buffer, int32_t count) {
  SerialPortRecord& p = SER_Port;
  int32_t n = 0;
  for (; buffer && n < count && p.ringRead != p.ringWrite; ++n) {
    buffer[n] = p.ring[p.ringRead];
    p.ringRead = (p.ringRead + 1) % SER_RX_RING_SIZE;
  }
  return n;
}

int SER_IsPortOpen(int32_t port) { return port == 1 ? ComPortOpen.load() : 0; }

// Evaluates what follows ser.rbin or ser.tbin: a member such as .l or .dump, or "=" with new
// contents. Anything else is an error result.
int32_t SER_EvalBufferFunction(uint8_t flags, SerialByteBlock* block, SerialPortRecord* port) {
  if (!block) return ErrorResult();
  const bool command = IsCommand(flags);
  if (Word(".l")) {
    int32_t n;
    // The value is cut to 16 bits before the limit applies, so -1 counts as 65535.
    if (AssignedInt(flags, &n)) block->count = uint16_t(n) > SER_BLOCK_SIZE ? SER_BLOCK_SIZE : uint16_t(n);
    return IntResult(block->count);
  }
  if (Word(".b")) {
    const int32_t i = Scan_ParseBracketIndex();
    if (i < 0) return ErrorResult();
    // An index past the content reads as 0; only a negative one is an error.
    return IntResult(i < block->count ? block->data[i] : 0);
  }
  if (Word(".dump")) {
    const int32_t i = Scan_ParseBracketIndex();
    if (i < 0) return ErrorResult();
    if (command && i < SER_BLOCK_SIZE && Scan_AcceptAssign()) {
      char hex[SER_TEXT_MAX + 1];
      Scan_ParseStringExpr(hex, SER_TEXT_MAX, 0);
      // The content now ends after the bytes written: three bytes stored from index 4 give a count
      // of 7, and those below 4 keep their values.
      block->count = uint16_t(i + Scan_HexTextToBytes(hex, block->data + i, SER_BLOCK_SIZE - i, nullptr));
      return IntResult(0);
    }
    char text[sizeof Intp->StringBuf] = "";  // 128 characters: 42 bytes
    if (i < block->count) Fmt_BytesToHex(block->data + i, block->count - i, text, sizeof text - 1);
    return TextResult(text);
  }
  if (Word(".send")) {
    if (block->count > 0) SER_SendBytes(1, block->data, block->count);
    return IntResult(0);
  }
  // The unsigned difference stays right when the tick counter wraps: 5 minus 4294967291 gives 10
  // ticks, returned as 100.
  if (Word(".ti")) return IntResult(int32_t(TIM_GetTickCountSafe() - uint32_t(block->time)) * 10);
  if (Scan_AcceptAssign()) {
    Scan_SkipBlanks();
    // Only rbin can copy the other block whole; any other right-hand side is parsed as a list of
    // data bytes.
    if (port && block == &port->rbin && Word("ser.tbin")) {
      std::memcpy(block->data, port->tbin.data, sizeof block->data);
      block->count = port->tbin.count;
      block->time = int32_t(TIM_GetTickCountSafe());
      return IntResult(0);
    }
    block->count = uint16_t(Scan_ParseDataBytes(block->data, SER_BLOCK_SIZE));
    return IntResult(0);
  }
  return ErrorResult();
}

// Entry point for "ser": the words after the dot are tried in turn, and an unknown one gives an
// error result. Members that can be assigned also return their present value, so the same word
// serves for reading.
int32_t SER_EvalFunction(uint8_t flags) {
  SerialPortRecord& p = SER_Port;
  if (*Cur() >= '0' && *Cur() <= '9') ++Cur();  // every port number means port 1
  p.portNumber = 1;
  if (!Word(".")) return ErrorResult();
  const bool command = IsCommand(flags);
  int32_t n = 0;
  if (Word("baud")) {
    // A refused rate is only logged; the result is the rate in ComPortBitRate, which shows the
    // script what applies.
    if (AssignedInt(flags, &n) && !SER_SetBaudrate(n)) LogPrintf(MSG_LEVEL_INFO, "ser.baud: Couldn't set %ld bits/sec", long(n));
    return IntResult(ComPortBitRate);
  }
  if (Word("conf")) return IntResult(0);
  if (Word("clr")) {
    if (command) ClearReceive(&p);
    // As a plain expression this asks whether the received text is empty, without clearing it.
    return IntResult(p.rxCount == 0 ? 1 : 0);
  }
  if (Word("prot")) {
    if (command && Scan_AcceptAssign()) {
      char name[SER_TEXT_MAX + 1];
      Scan_ParseStringExpr(name, SER_TEXT_MAX, 0);
      // A name that matches no entry exactly, upper case included, leaves the mode as it was.
      for (int m = 0; m < int(sizeof kModeNames / sizeof kModeNames[0]); ++m)
        if (std::strcmp(name, kModeNames[m]) == 0) p.protocol = uint8_t(m);
    }
    return TextResult(SER_ModeName(p.protocol));
  }
  if (Word("rbin")) return SER_EvalBufferFunction(flags, &p.rbin, &p);
  // In LINES mode this shows the line still being gathered; the last finished one is read with
  // ser.rstr.
  if (Word("rbuf")) return TextResult(p.protocol == SER_MODE_LINES ? p.lineBuffer : p.rxString);
  if (Word("rbcnt")) return IntResult(p.protocol == SER_MODE_LINES ? p.lineCount : p.rxCount);
  if (Word("rcvd")) return ReceivedMatches(&p);
  if (Word("rstr")) {
    if ((flags & EF_ASSIGN) && Scan_AcceptAssign()) {
      char text[sizeof Intp->StringBuf];
      Scan_ParseStringExpr(text, sizeof text - 1, 0);
      StrCopyBounded(p.rxString, text, sizeof text);
    }
    return TextResult(p.rxString);
  }
  // Empties the text but leaves the received flag set, which ser.clr resets.
  if (Word("rclr")) {
    if (command) {
      p.rxString[0] = 0;
      p.rxCount = 0;
    }
    return IntResult(0);
  }
  if (Word("tbin")) return SER_EvalBufferFunction(flags, &p.tbin, &p);
  if (Word("term")) {
    // Only the low 8 bits count: 266 becomes 10.
    if (AssignedInt(flags, &n)) p.terminator = uint8_t(n);
    return IntResult(p.terminator);
  }
  if (Word("tx")) return TxMember(flags, &p);
  return ErrorResult();
}
