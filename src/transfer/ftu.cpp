/*
 * Runs XMODEM and YMODEM transfers and a small text command shell over one byte channel, as a
 * state machine fed one event at a time. FTU_HandleChar takes a received byte or -1 for an idle
 * tick, turns the tick into -2 once the deadline has passed, and calls the step for the current
 * state. The steps answer through the transmit callback and reach files through the file callback.
 * Command lines and protocol blocks share one buffer and one position, so a state change must
 * leave that position right for the next user. FTU_Init comes first, since it writes the signature
 * that FTU_HandleChar, FTU_ExecuteCommand and FTU_Reset check.
 */
#include "transfer/ftu.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "can/can_timebase.h"
#include "base/common_path.h"
#include "base/common_text.h"
#include "base/msg_log.h"

namespace {

constexpr uint32_t k20ms = FTU_TICKS_20MS;
constexpr uint32_t k1s = FTU_TICKS_1S;
constexpr uint32_t k3s = FTU_TICKS_3S;
constexpr uint32_t k10s = FTU_TICKS_10S;
constexpr uint32_t k12s = FTU_TICKS_12S;
constexpr uint32_t k30s = FTU_TICKS_30S;

constexpr uint8_t SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18, CRC_REQUEST = 'C';
// LineInput stores up to one character more than this, so an overlong line ends with length 128,
// fails the length test and is dropped instead of being run cut short.
constexpr int kMaxLine = 127;
constexpr int kMaxName = 240;
// A good block gives one retry back through RegainRetry, so this limits a run of failures rather
// than the total over a long file.
constexpr int kMaxRetries = 10;
constexpr int32_t kBadName = -17;  // "illegal file or path name"
constexpr int32_t kMessageSource = 10;

// The batch-end block of a YMODEM sender: waiting for "C", or sent and waiting for its ACK.
enum : int32_t { kBatchEndWaiting = 1, kBatchEndSent = 2 };

// Table for the polynomial 0x1021, highest bit first, built at compile time. Entry 1 as an
// example: 0x0100 shifted seven times is 0x8000, and the eighth shift drops the top bit and XORs
// the polynomial, which leaves 0x1021.
struct CrcTable {
  uint16_t entry[256];
  constexpr CrcTable() : entry() {
    for (int i = 0; i < 256; ++i) {
      uint16_t crc = uint16_t(i << 8);
      for (int bit = 0; bit < 8; ++bit) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
      entry[i] = crc;
    }
  }
};
constexpr CrcTable kCrc;

// The signed difference keeps the test right when the 32-bit clock wraps: now 0xFFFFFFF0 and
// deadline 0x10 leave 32 ticks. A deadline more than 30 s ahead counts as expired too, so a stale
// value cannot stall the machine; new deadlines must therefore stay within 30 s.
bool Expired(const FtuContext* c, uint32_t deadline) {
  const int32_t left = int32_t(deadline - c->now);
  return left < 0 || left > int32_t(k30s);
}

// Without a callback the result is -1, which the callers handle like a failed operation.
int32_t FileOp(FtuContext* c, int32_t operation, int32_t number, void* pointer) {
  return c->fileCallback ? c->fileCallback(c->userData, operation, number, pointer) : -1;
}

// True when the callback returned 0. SendByte and SendText drop this result, so a lost answer is
// recovered by the time-outs; StepTransmit uses it to try again.
bool Send(FtuContext* c, const uint8_t* bytes, int32_t length) {
  return c->transmit && c->transmit(c, bytes, length) == 0;
}
void SendByte(FtuContext* c, uint8_t byte) { Send(c, &byte, 1); }
void SendText(FtuContext* c, const char* text) {
  Send(c, reinterpret_cast<const uint8_t*>(text), StrLenBounded(text, 1024));
}

// Engine messages that begin with "XMODEM:" go to the message log.
void Report(const char* text) {
  if (std::strncmp(text, "XMODEM:", 7) == 0 && !MsgLog_IsStopped()) MsgQueue_Put(kMessageSource, MSG_LEVEL_ALERT, 0, text);
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The command word at text, without case and not followed by a letter.
bool IsWord(const char* text, const char* word) {
  // Only a letter after the word prevents the match: "list2" is the word list with the argument
  // "2", while "lists" is no match.
  const int length = int(std::strlen(word));
  return CompareNoCaseN(text, word, length) == 0 && !IsLetter(text[length]);
}

// Copies the rest of a command line without trailing blanks and line ends.
void CopyArgument(char* out, int size, const char* text) {
  StrCopyBounded(out, text, size);
  int length = int(std::strlen(out));
  while (length > 0 && (out[length - 1] == ' ' || out[length - 1] == '\t' || out[length - 1] == '\r' ||
                        out[length - 1] == '\n'))
    out[--length] = 0;
}

void ClearFlags(FtuContext* c) {
  c->headerError = 0;
  c->transferEnded = 0;
  c->aborted = 0;
  c->endOfFile = 0;
  c->listingDone = 0;
  c->batchEndPending = 0;
}

void ClearDate(FtuContext* c) {
  // Year 0 stands for "no date": BuildHeaderBlock then leaves the time out and ftu_close_file sets
  // none.
  std::memset(c->fileDate, 0, sizeof c->fileDate);
  c->dateValid = 0;
}

// Receive-ready with a clean transfer record; the first "C" goes out at the deadline.
void EnterReceiveReady(FtuContext* c, uint32_t delay) {
  // fileName is left alone, because a name given to FTU_BeginReceive has to last until the first
  // good block creates the file.
  c->crcMode = 1;
  c->ymodem = 0;
  c->blockNumber = 0;
  c->fileSize = 0;
  c->bytesDone = 0;
  ClearDate(c);
  ClearFlags(c);
  c->retries = kMaxRetries;
  c->state = FTU_ST_RX_READY;
  c->lineInput = 1;
  c->bufferPos = 0;
  c->deadline = c->now + delay;
}

// The flag makes the close run once per search. ftu_close_file comes through here as well, so
// starting a transfer during a listing also ends the search.
void EndSearch(FtuContext* c) {
  if (!c->searching) return;
  c->searching = 0;
  FileOp(c, FTU_OP_FIND_CLOSE, 0, nullptr);
}

// The reply is complete or given up; a listing's search ends with it.
void EndReply(FtuContext* c) {
  EndSearch(c);
  c->replyKind = 0;
  // Set by a receive, by a list command or by a command that arrived in a receive state; the peer
  // then gets the next "C" 3 s later.
  if (c->backToReceive) {
    EnterReceiveReady(c, k3s);
  } else {
    c->state = FTU_ST_COMMAND;
    c->lineInput = 1;
  }
}

// Only records the answer; StepReply sends it on a later tick. Kinds 0 and 2 give "Ready.", 1 an
// error with the value as its code, 3 a directory listing. In the middle of a block the state
// stays as it is, and StepReceiveReady picks the kind up at its next time-out.
void SetReply(FtuContext* c, int32_t kind, int32_t value) {
  ftu_close_file(c, 0);
  c->replyKind = kind;
  c->replyValue = value;
  c->lineInput = 1;
  // A command after a received batch is answered too, not left to the time-out.
  if (c->state == FTU_ST_RX_READY || c->state == FTU_ST_RX_ENDED) {
    c->state = FTU_ST_COMMAND;
    c->backToReceive = 1;
  }
  if (c->state == FTU_ST_COMMAND || c->state == FTU_ST_REPLY) {
    c->replyDeadline = c->now + k10s;
    c->state = FTU_ST_REPLY;
  }
}

// Command state with an empty line, after a transfer.
void ToCommand(FtuContext* c) {
  c->state = FTU_ST_COMMAND;
  // The block just handled used the same buffer; with its position left over, the next typed line
  // would start behind old block data.
  c->bufferPos = 0;
}

void SendCancel(FtuContext* c) {
  // Many XMODEM peers want two CANs in a row before they stop; three leave one to spare.
  static const uint8_t kCancel[3] = {CAN, CAN, CAN};
  Send(c, kCancel, 3);
}

// The file is closed as incomplete and block counting starts again, so a sender that begins anew
// is accepted. The state is left to the caller.
void AbortReceive(FtuContext* c) {
  ftu_close_file(c, 0);
  SendCancel(c);
  c->blockNumber = 0;
  c->deadline = c->now + k10s;
}

void AbortSend(FtuContext* c) {
  // Like AbortReceive this does not change the state, so the callers follow it with ToCommand.
  AbortReceive(c);
  c->aborted = 1;
}

void RetryReceive(FtuContext* c) {
  if (c->retries <= 0) {
    AbortReceive(c);
    return;
  }
  --c->retries;
  // In CRC mode the request to resend is "C" rather than NAK; StepWaitAck treats both alike.
  SendByte(c, c->crcMode ? CRC_REQUEST : NAK);
  c->deadline = c->now + k10s;
}

void RegainRetry(FtuContext* c) {
  if (c->retries < kMaxRetries) ++c->retries;
}

// One directory line per call; the listing ends with "Ready.".
void SendDirectoryLine(FtuContext* c) {
  char line[160];
  // The peer sets the pace: StepReply sends the first line, and each CR or LF that StepListing
  // receives asks for one more. This flag was set along with the volume totals, so the request
  // after them gets the closing "Ready.".
  if (c->listingDone) {
    SendText(c, "Ready.\r\n");
    EndReply(c);
    return;
  }
  DirEntry entry{};
  if (FileOp(c, FTU_OP_FIND_NEXT, 0, &entry) == 0) {
    char name[sizeof entry.name + 1];
    StrCopyBounded(name, entry.name, sizeof entry.name);
    // Bit 0x10 wins over the bits in 0x06: attributes 0x14 give 'd', 0x04 gives 's' and 0x20 gives
    // 'f'.
    const char type = entry.attributes & 0x10 ? 'd' : entry.attributes & 0x06 ? 's' : 'f';
    std::snprintf(line, sizeof line, "%c %10ld %04d-%02d-%02d %02d:%02d:%02d %s\r\n", type, long(entry.size),
                  int(entry.year), int(entry.month), int(entry.day), int(entry.hour), int(entry.minute),
                  int(entry.second), name);
  } else {
    // Any non-zero result of the search counts as its end; an error code is not told apart from
    // "no more entries".
    c->listingDone = 1;
    FtuVolumeInfo volume{};
    if (FileOp(c, FTU_OP_VOLUME, 0, &volume) != 0) {
      SendText(c, "Ready.\r\n");
      EndReply(c);
      return;
    }
    std::snprintf(line, sizeof line, "dir_info: used_kbyte=%ld free_kbyte=%ld\r\n", long(volume.usedKByte),
                  long(volume.freeKByte));
  }
  SendText(c, line);
  c->replyDeadline = c->now + k10s;
  c->state = FTU_ST_LISTING;
}

// Collects a command line; CR or LF runs it. 0, or -5 for a byte the line did not take.
int32_t LineInput(FtuContext* c, int32_t byte) {
  if (byte == '\r' || byte == '\n') {
    const int length = c->bufferPos;
    // The position is cleared and the line copied out before it runs, because the command may
    // change the state and hand the buffer to a transfer.
    c->bufferPos = 0;
    if (c->lineInput && length >= 1 && length <= kMaxLine) {
      char line[kMaxLine + 1];
      std::memcpy(line, c->block, size_t(length));
      line[length] = 0;
      FTU_ExecuteCommand(c, line);
    }
    return 0;
  }
  if (byte >= 32 && byte <= 127) {
    if (!c->lineInput) return -5;
    if (c->bufferPos <= kMaxLine) c->block[c->bufferPos++] = uint8_t(byte);
    // A line typed at a human pace must survive the engine's ticks.
    if (c->state == FTU_ST_COMMAND || c->state == FTU_ST_TX_READY) c->deadline = c->now + k10s;
    return 0;
  }
  // Control bytes and values above 127 end up here. Printable bytes are then refused with -5 until
  // entering receive-ready, a finished block or a reply turns line input on again; a line end
  // alone does not.
  c->lineInput = 0;
  return -5;
}

// ---- blocks ----

void FinishBlockCheck(FtuContext* c, int dataSize) {
  // The data starts behind the block type, the number and its complement, and the check covers the
  // data alone. The CRC goes out high byte first. A 1024-byte block with CRC is 1029 bytes long, a
  // 128-byte block with a sum 132.
  uint8_t* data = c->block + 3;
  if (c->crcMode) {
    const uint16_t crc = crc16_xmodem(data, dataSize);
    data[dataSize] = uint8_t(crc >> 8);
    data[dataSize + 1] = uint8_t(crc);
    c->blockLength = 3 + dataSize + 2;
  } else {
    uint8_t sum = 0;
    for (int i = 0; i < dataSize; ++i) sum = uint8_t(sum + data[i]);
    data[dataSize] = sum;
    c->blockLength = 3 + dataSize + 1;
  }
}

// YMODEM block 0: name, zero, size in decimal, blank, time in octal. An empty
// name gives the block that ends a batch.
void BuildHeaderBlock(FtuContext* c, bool endOfBatch) {
  char text[1100] = {0};
  int length = 0;
  if (!endOfBatch) {
    length = StrLenBounded(c->remoteName, kMaxName);
    std::memcpy(text, c->remoteName, size_t(length));
    ++length;  // the name's terminating zero
    char tail[40] = "";
    // An unknown size is left out, so the tail may start with the blank before the time;
    // ReadHeaderBlock reads that as size 0 and still takes the time.
    if (c->fileSize > 0) std::snprintf(tail, sizeof tail, "%ld", long(c->fileSize));
    // 40587 is the day number of the Unix epoch, so earlier dates are not sent. A file of 300
    // bytes dated exactly one day after the epoch gets the tail "300 250600", as 86400 seconds are
    // 250600 in octal.
    const int32_t mjd = RTC_DateToMjd(c->fileDate[0], c->fileDate[1], c->fileDate[2]);
    if (c->fileDate[0] != 0 && mjd >= 40587 && mjd <= 124594) {
      const uint32_t seconds = uint32_t(mjd - 40587) * 86400u + uint32_t(c->fileDate[3]) * 3600u +
                               uint32_t(c->fileDate[4]) * 60u + uint32_t(c->fileDate[5]);
      const int used = int(std::strlen(tail));
      std::snprintf(tail + used, sizeof tail - size_t(used), " %lo", static_cast<unsigned long>(seconds));
    }
    const int tailLength = int(std::strlen(tail));
    std::memcpy(text + length, tail, size_t(tailLength));
    length += tailLength;
  }
  // A long name with its tail can pass 128 bytes and then needs the large block; a name of at most
  // 240 characters keeps it far below 1024.
  const int dataSize = length <= 128 ? 128 : 1024;
  c->block[0] = dataSize == 128 ? SOH : STX;
  c->block[1] = 0;
  c->block[2] = 0xFF;
  std::memset(c->block + 3, 0, size_t(dataSize));
  std::memcpy(c->block + 3, text, size_t(length));
  // FinishBlockCheck takes the mode from the context, so it is switched for this one call and put
  // back; the data blocks must keep the mode the receiver chose.
  const int32_t crcMode = c->crcMode;
  c->crcMode = 1;  // block 0 always carries CRC-16
  FinishBlockCheck(c, dataSize);
  c->crcMode = crcMode;
}

// false when there was nothing left to send.
bool BuildDataBlock(FtuContext* c) {
  const int32_t got = FileOp(c, FTU_OP_READ, 1024, c->block + 3);
  if (got < 0) {
    Report("XMODEM: File read error, transmission cancelled !");
    // The abort comes before ToCommand, which sets the state that AbortSend leaves open. StepBuild
    // then returns without sending the half-built block.
    AbortSend(c);
    ToCommand(c);
    return false;
  }
  if (got == 0) {
    // The file ended on a block boundary: no padded block of zeros.
    ftu_close_file(c, 1);
    SendByte(c, EOT);
    c->state = FTU_ST_EOT_SENT;
    return false;
  }
  if (got < 1024) {
    c->endOfFile = 1;
    std::memset(c->block + 3 + got, 0, size_t(1024 - got));
  }
  c->block[0] = STX;
  c->block[1] = uint8_t(c->blockNumber);
  c->block[2] = uint8_t(~c->blockNumber);
  // A short block counts in full, since StepWaitAck only asks whether the file size has been
  // reached. With 1500 bytes the second block gives 2048, which ends the file.
  c->bytesDone += 1024;
  FinishBlockCheck(c, 1024);
  return true;
}

bool BlockCheckOk(const FtuContext* c, int dataSize) {
  const uint8_t* data = c->block + 3;
  if (c->crcMode) {
    const uint16_t crc = crc16_xmodem(data, dataSize);
    return data[dataSize] == uint8_t(crc >> 8) && data[dataSize + 1] == uint8_t(crc);
  }
  uint8_t sum = 0;
  for (int i = 0; i < dataSize; ++i) sum = uint8_t(sum + data[i]);
  return data[dataSize] == sum;
}

// Characters of a file name in YMODEM block 0.
bool IsNameChar(uint8_t c) {
  // strchr also finds the terminating zero of its list; without the test for 0 the name would run
  // over its own end into the size digits.
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c != 0 && std::strchr(" -./\\:_~", c) != nullptr);
}

// YMODEM block 0: name, size and time. 0, or a negative code.
int32_t ReadHeaderBlock(FtuContext* c, int dataSize) {
  // Replaces the name, size and date in the context. Returns -2 for a name over 240 characters and
  // kBadName for one that IsConfinedName rejects. An empty name gives 0 as well and means the end
  // of the batch, which ProcessBlock tells from fileName.
  const char* data = reinterpret_cast<const char*>(c->block + 3);
  int length = 0;
  while (length < dataSize && IsNameChar(uint8_t(data[length]))) ++length;
  if (length > kMaxName) return -2;
  std::memcpy(c->fileName, data, size_t(length));
  c->fileName[length] = 0;
  c->fileSize = 0;
  c->bytesDone = 0;
  ClearDate(c);
  if (length > 0 && !IsConfinedName(c->fileName)) return kBadName;
  // After the name's terminating zero: optional size, blank, optional octal time.
  int i = length + 1;
  // The size stops growing at the int32 limit.
  int32_t size = 0;
  while (i < dataSize && data[i] >= '0' && data[i] <= '9') {
    const int32_t digit = data[i++] - '0';
    // Tested before multiplying, so nothing overflows: after 214748364 the digit 7 still gives
    // 2147483647, while 8 lowers the bound to 214748363 and yields the limit.
    size = size > (INT32_MAX - digit) / 10 ? INT32_MAX : size * 10 + digit;
  }
  c->fileSize = size;
  if (i < dataSize && data[i] == ' ') {
    ++i;
    uint64_t seconds = 0;
    int digits = 0;
    while (i < dataSize && data[i] >= '0' && data[i] <= '7' && digits < 22) {
      seconds = seconds * 8 + uint64_t(data[i++] - '0');
      ++digits;
    }
    // A time that needs more than 32 bits is ignored; the date stays cleared and the file is still
    // received.
    if (digits > 0 && seconds <= 0xFFFFFFFFull) {
      const uint32_t s = uint32_t(seconds);
      RTC_MjdToDate(int32_t(s / 86400u) + 40587, &c->fileDate[0], &c->fileDate[1], &c->fileDate[2]);
      c->fileDate[3] = int32_t(s % 86400u / 3600u);
      c->fileDate[4] = int32_t(s % 3600u / 60u);
      c->fileDate[5] = int32_t(s % 60u);
    }
  }
  return 0;
}

// A received block whose check was good.
void ProcessBlock(FtuContext* c, int dataSize) {
  // A default for data blocks: if the next block does not start within 1 s, StepReceiveReady asks
  // for it. The branches below replace the value where the sender needs another signal.
  c->deadline = c->now + k1s;
  const uint8_t number = c->block[1];
  int32_t result = 0;
  bool header = false;
  int32_t expected = 0;
  // blockNumber keeps counting beyond 255, so block 256, whose number byte is 0 again, is still
  // taken as data and not as a new header.
  if (c->blockNumber == 0 && number == 0) {
    header = true;
    c->ymodem = 1;
    ftu_close_file(c, 0);
    result = ReadHeaderBlock(c, dataSize);
    if (result == 0) {
      if (c->fileName[0]) {
        c->state = FTU_ST_RX_READY;
        c->lineInput = 1;
        c->deadline = c->now + k20ms;  // the "C" for the data follows on this time-out
      } else if (c->state == FTU_ST_RX_READY) {
        c->state = FTU_ST_RX_ENDED;
        c->deadline = c->now + k3s;
      }
    }
    c->blockNumber = 1;
  } else {
    // Only the expected block is written: a block resent after a lost ACK is
    // acknowledged again, any other number ends the receive.
    expected = c->blockNumber == 0 ? 1 : c->blockNumber;
    // Compared as bytes because the sender's number wraps: when block 256 is expected, 0 is right
    // and 255 is a repeat of the one before.
    if (number != uint8_t(expected)) {
      if (number == uint8_t(expected - 1)) {
        SendByte(c, ACK);
        // A repeated block 0 means the sender missed the answer to it, so the "C" that starts the
        // data has to follow once more.
        if (number == 0 && c->ymodem) c->deadline = c->now + k20ms;
      } else {
        Report("XMODEM: Block number out of sequence, receive cancelled !");
        AbortReceive(c);
      }
      return;
    }
  }
  // The file is created by the first good block, not at the start of the receive: by the header in
  // YMODEM, or by block 1 under the name given beforehand. A name that is empty or starts with a
  // blank creates nothing.
  if (result == 0 && !c->fileOpen && uint8_t(c->fileName[0]) >= '!') {
    if (FileOp(c, FTU_OP_CREATE, c->fileSize, c->fileName) >= 0) {
      c->fileOpen = 1;
      // Allows ftu_close_file to set the time, which it does if the header carried a date.
      c->dateValid = 1;
    } else {
      result = -3;
    }
    c->bytesDone = 0;
  }
  if (result == 0 && !header) {
    if (c->fileOpen) {
      int32_t count = dataSize;
      // A known size cuts off the padding: of 1500 bytes the first block writes 1024 and the
      // second 476. With size 0 the length is unknown and whole blocks are written.
      if (c->fileSize > 0) {
        const int32_t left = c->fileSize - c->bytesDone;
        count = left < 0 ? 0 : left < count ? left : count;
      }
      if (count > 0) {
        const int32_t written = FileOp(c, FTU_OP_WRITE, count, c->block + 3);
        if (written < 0) result = written;
      }
      c->bytesDone += count;
    }
    c->blockNumber = expected + 1;
  }
  if (result != 0) {
    char text[80];
    std::snprintf(text, sizeof text, "XMODEM: File I/O error (%ld), receive cancelled !", long(result));
    Report(text);
    AbortReceive(c);
    return;
  }
  // Sent after the create and the write, because the sender moves on at the ACK and would not
  // repeat a block that failed to reach the file.
  SendByte(c, ACK);
}

// ---- state steps ----

int32_t StepCommandOrSendReady(FtuContext* c, int32_t event, bool* again) {
  const bool sendReady = c->state == FTU_ST_TX_READY;
  // "C" is both a protocol byte and a letter. In command state it counts as a request on an empty
  // line only, so that it remains text inside a typed command.
  if (event == NAK || (event == CRC_REQUEST && (sendReady || c->bufferPos == 0))) {
    c->crcMode = event == CRC_REQUEST ? 1 : 0;
    if (sendReady) {
      c->state = FTU_ST_TX_BUILD;
      *again = true;
    } else if (c->batchEndPending == kBatchEndWaiting && event == CRC_REQUEST) {
      // After an acknowledged EOT the receiver asks for the next file; the nameless block 0 tells
      // it that there is none.
      BuildHeaderBlock(c, true);
      c->batchEndPending = kBatchEndSent;
      c->bufferPos = 0;
      c->state = FTU_ST_TX_SEND;
      *again = true;
    }
    return 0;
  }
  if (event == CAN || event == -2) {
    if (event == CAN && sendReady) {
      AbortSend(c);
      ToCommand(c);
    }
    c->bufferPos = 0;
    // LineInput moves the deadline with each character, so this time-out drops a line that has
    // stood unfinished for 10 s.
    if (event == -2) c->deadline = c->now + k10s;
    return 0;
  }
  if (event < 0) return 0;
  return LineInput(c, event);
}

int32_t StepReply(FtuContext* c, int32_t event) {
  if (event >= 0) return -5;
  // A call without bytes serves as a query; while it returns less than 80 the reply waits for a
  // later tick.
  if (!c->transmit || c->transmit(c, nullptr, 0) < 80) return 0;
  char text[64];
  switch (c->replyKind) {
    case 0:
    case 2:
      SendText(c, "Ready.\r\n");
      break;
    case 1:
      std::snprintf(text, sizeof text, "Error (code %ld).\r\n", long(c->replyValue));
      SendText(c, text);
      break;
    case 3:
      // EndReply must not run here, as it would close the search that the following lines still
      // need.
      SendDirectoryLine(c);
      return 0;
    default:
      SendText(c, "Error (unknown command).\r\n");
      break;
  }
  EndReply(c);
  return 0;
}

int32_t StepListing(FtuContext* c, int32_t event) {
  if (event == '\r' || event == '\n') {
    // The position may still be a block's from before the listing.
    const int n = c->bufferPos < 0 ? 0 : c->bufferPos > kMaxLine ? kMaxLine : c->bufferPos;
    char line[kMaxLine + 1];
    std::memcpy(line, c->block, size_t(n));
    line[n] = 0;
    c->bufferPos = 0;
    const char* p = line;
    FTU_SkipSpaces(&p);
    if (IsWord(p, "stop")) {
      c->replyKind = 0;
      SendText(c, "Ready.\r\n");
      EndReply(c);
    } else if (c->replyKind == 3) {
      SendDirectoryLine(c);
    }
    return 0;
  }
  if (event >= 32) {
    if (c->bufferPos < kMaxLine) c->block[c->bufferPos++] = uint8_t(event);
    return 0;
  }
  if (event >= 0) return 0;
  // FTU_HandleChar watches c->deadline, not this one, so the test is made on idle ticks here.
  // SendDirectoryLine renews it by 10 s with every line it sends.
  if (Expired(c, c->replyDeadline)) {
    SendText(c, c->replyKind == 3 ? "Error (sending DIR; timed out).\r\n" : "Error (unknown; timed out).\r\n");
    EndReply(c);
  }
  return 0;
}

int32_t StepReceiveReady(FtuContext* c, int32_t event) {
  switch (event) {
    case SOH:
    case STX:
      c->block[0] = uint8_t(event);
      c->bufferPos = 1;
      c->lineInput = 0;
      c->state = FTU_ST_RX_BLOCK;
      // Armed again by each block, so that the EOT after it is first answered with NAK in YMODEM
      // and accepted when it is repeated.
      c->firstEot = 1;
      c->deadline = c->now + k3s;
      c->seconds = 0;
      return 0;
    case EOT:
      ftu_close_file(c, 1);
      // Zero lets the next file's block 0 pass as a header in ProcessBlock.
      c->blockNumber = 0;
      c->deadline = c->now + k20ms;
      if (!c->ymodem) {
        c->state = FTU_ST_RX_ENDED;
        SendByte(c, ACK);
      } else if (c->firstEot) {
        c->firstEot = 0;
        SendByte(c, NAK);
      } else {
        SendByte(c, ACK);
      }
      return 0;
    case CAN:
      ftu_close_file(c, 0);
      c->blockNumber = 0;
      c->deadline = c->now + k10s;
      return 0;
    case -2:
      // A command that came in during a transfer gets its answer now that the line is quiet.
      if (c->state == FTU_ST_RX_READY && c->replyKind != 0) {
        c->state = FTU_ST_REPLY;
        c->replyDeadline = c->now + k10s;
        return 0;
      }
      SendByte(c, c->crcMode ? CRC_REQUEST : NAK);
      c->deadline = c->now + k10s;
      // The end is reported from this time-out: 20 ms after the EOT of a plain XMODEM file, or 3 s
      // after the empty block 0 of a batch. The request just sent also invites another transfer.
      if (c->state == FTU_ST_RX_ENDED) {
        c->blockNumber = 0;
        c->transferEnded = 1;
      }
      return 0;
    case -1:
      return 0;
    default:
      return LineInput(c, event);
  }
}

int32_t StepReceiveBlock(FtuContext* c, int32_t event) {
  if (event == -2) {
    Report("XMODEM: Block-Receive timed out !");
    c->state = FTU_ST_RX_READY;
    c->lineInput = 1;
    RetryReceive(c);
    return 0;
  }
  if (event < 0) return 0;
  // The longest block is 3 + 1024 + 2 = 1029 bytes, so a complete one fits under this bound.
  if (c->bufferPos < 1030) c->block[c->bufferPos++] = uint8_t(event);
  // Renewed by each byte, so it limits the gap between bytes and not the time for the whole block.
  c->deadline = c->now + k3s;
  // Number and complement must match, for example 0x05 and 0xFA. On a mismatch no answer is sent
  // yet: the request goes out after 3 s without a new block, and line input is off so that the
  // rest of the bad block is not read as a command.
  if (c->bufferPos == 3 && c->block[2] != uint8_t(~c->block[1])) {
    c->state = FTU_ST_RX_READY;
    c->headerError = 1;
    c->lineInput = 0;
    return 0;
  }
  const int dataSize = c->block[0] == SOH ? 128 : 1024;
  if (c->bufferPos < 3 + dataSize + (c->crcMode ? 2 : 1)) return 0;
  // Set before ProcessBlock, which may move on to FTU_ST_RX_ENDED or choose a shorter deadline;
  // setting them afterwards would undo that.
  c->state = FTU_ST_RX_READY;
  c->lineInput = 1;
  c->deadline = c->now + k10s;
  if (BlockCheckOk(c, dataSize)) {
    ProcessBlock(c, dataSize);
    RegainRetry(c);
  } else {
    Report("XMODEM: Checksum error !");
    RetryReceive(c);
    c->headerError = 1;
  }
  return 0;
}

void StepBuild(FtuContext* c, bool* again) {
  // When BuildDataBlock returns false it has already chosen the next state, command or EOT sent,
  // so nothing here may change it.
  if (c->ymodem && c->blockNumber == 0) BuildHeaderBlock(c, false);
  else if (!BuildDataBlock(c)) return;
  c->bufferPos = 0;
  c->state = FTU_ST_TX_SEND;
  *again = true;
}

void StepTransmit(FtuContext* c) {
  const int32_t rest = c->blockLength - c->bufferPos;
  // If the callback refuses the block, state and position stay as they are and the next call tries
  // again. The 12 s for the ACK start once it has been accepted.
  if (rest > 0 && !Send(c, c->block + c->bufferPos, rest)) return;
  c->bufferPos = c->blockLength;
  c->state = FTU_ST_TX_WAIT_ACK;
  c->deadline = c->now + k12s;
}

int32_t StepWaitAck(FtuContext* c, int32_t event, bool* again) {
  if (c->batchEndPending == kBatchEndSent) {
    // The block that ends a batch: a receiver that does not take it costs nothing.
    if (event == NAK || event == CRC_REQUEST || event == -2) {
      // With the retries used up, control leaves this branch and reaches the normal end below,
      // which also restores the counter.
      if (c->retries-- > 0) {
        c->bufferPos = 0;
        c->state = FTU_ST_TX_SEND;
        c->deadline = c->now + k3s;
        *again = true;
        return 0;
      }
    } else if (event != ACK && event != CAN) {
      return event >= 0 ? -5 : 0;
    }
    c->batchEndPending = 0;
    c->retries = kMaxRetries;
    ToCommand(c);
    return 0;
  }
  if (event == ACK) {
    c->deadline = c->now + k3s;
    RegainRetry(c);
    // The receiver confirms block 0 and then asks for the data with a separate "C", so this goes
    // back to waiting instead of building block 1.
    if (c->blockNumber == 0) {
      c->blockNumber = 1;
      c->state = FTU_ST_TX_READY;
      return 0;
    }
    ++c->blockNumber;
    // Either sign is enough: the known size has been reached, or a read came up short. With an
    // unknown size and a length that is a multiple of 1024, neither holds and the next read
    // returns 0 bytes.
    if ((c->fileSize > 0 && c->bytesDone >= c->fileSize) || c->endOfFile) {
      ftu_close_file(c, 1);
      SendByte(c, EOT);
      c->state = FTU_ST_EOT_SENT;
    } else {
      c->state = FTU_ST_TX_BUILD;
      *again = true;
    }
    return 0;
  }
  if (event == CAN) {
    Report("XMODEM: Block-Transmit cancelled by remote side !");
    AbortSend(c);
    c->blockNumber = 0;
    ToCommand(c);
    return 0;
  }
  if (event == NAK || event == CRC_REQUEST || event == -2) {
    if (c->retries <= 0) {
      Report("XMODEM: Aborting Block-Transmit (too many errors) !");
      AbortSend(c);
      c->blockNumber = 0;
      ToCommand(c);
      return 0;
    }
    --c->retries;
    Report(event == -2 ? "XMODEM: Block-Transmit timed out !" : "XMODEM: Rcvd NAK after Block-Transmit !");
    // The block is still in the buffer, so resetting the position repeats it without reading the
    // file again.
    c->bufferPos = 0;
    c->state = FTU_ST_TX_SEND;
    c->deadline = c->now + k3s;
    *again = true;
    return 0;
  }
  return event >= 0 ? -5 : 0;
}

int32_t StepEotSent(FtuContext* c, int32_t event) {
  if (event == ACK) {
    c->transferEnded = 1;
    ToCommand(c);
    ftu_close_file(c, 1);
    c->blockNumber = 0;
    // StepCommandOrSendReady waits for this mark before it answers a "C" with the batch-end block.
    if (c->ymodem) c->batchEndPending = kBatchEndWaiting;
    return 0;
  }
  // YMODEM receivers commonly refuse the first EOT and accept the second. A further NAK in the
  // resent state is not used and returns -5.
  if (event == NAK && c->state == FTU_ST_EOT_SENT) {
    SendByte(c, EOT);
    c->state = FTU_ST_EOT_RESENT;
    c->deadline = c->now + k3s;
    return 0;
  }
  if (event == -2) {
    if (c->retries <= 0) {
      AbortSend(c);
      ToCommand(c);
      c->blockNumber = 0;
      Report("XMODEM: File-EOT not acknowledged !");
      return 0;
    }
    --c->retries;
    SendByte(c, EOT);
    c->deadline = c->now + k3s;
    return 0;
  }
  return event >= 0 ? -5 : 0;
}

}  // namespace

uint32_t FTU_ReadClock() {
  TIM_UpdateTicks();
  // Cut to 32 bits, so the value wraps; compare two readings by their signed difference, as
  // Expired does.
  return uint32_t(TIM_Ticks40k.load());
}

// Starts at 0 and does not invert the result: the text "123456789" gives 0x31C3. For each byte,
// the register's high byte XOR the data byte picks the table entry.
uint16_t crc16_xmodem(const uint8_t* bytes, int32_t count) {
  uint16_t crc = 0;
  for (int32_t i = 0; i < count; ++i) crc = uint16_t((crc << 8) ^ kCrc.entry[((crc >> 8) ^ bytes[i]) & 0xFF]);
  return crc;
}

char FTU_SkipSpaces(const char** cursor) {
  while (**cursor == ' ' || **cursor == '\t') ++*cursor;
  return **cursor;
}

// Clears the whole context without closing anything, so it must not be called while a file or a
// search is open.
void FTU_Init(FtuContext* ctx, int32_t channelCode, FtuFileFn fileCallback, FtuTransmitFn transmit, void* userData) {
  if (!ctx) return;
  std::memset(ctx, 0, sizeof *ctx);
  ctx->channelCode = channelCode;
  ctx->fileCallback = fileCallback;
  ctx->transmit = transmit;
  ctx->userData = userData;
  ctx->retries = kMaxRetries;
  ctx->signature = FTU_SIGNATURE;
}

// Can be called at any time: without an open file it just ends a running search. The time is set
// before the close, while the file is still open, and complete tells the callback whether all of
// it arrived. dateValid comes from creating a file, so one opened for sending keeps its time
// although its date is in the context.
void ftu_close_file(FtuContext* ctx, int32_t complete) {
  EndSearch(ctx);
  if (!ctx->fileOpen) return;
  if (ctx->dateValid && ctx->fileDate[0] != 0) FileOp(ctx, FTU_OP_SET_TIME, 0, ctx->fileDate);
  FileOp(ctx, FTU_OP_CLOSE, complete, nullptr);
  ctx->fileOpen = 0;
  ctx->dateValid = 0;
}

// Drops a transfer locally, with the file closed as incomplete and no CAN sent to the peer.
// quitFlag is raised if a shell was active.
void FTU_Reset(FtuContext* ctx) {
  if (!ctx || ctx->signature != FTU_SIGNATURE) return;
  ctx->backToReceive = 0;
  ctx->blockNumber = 0;
  ctx->bufferPos = 0;
  ctx->state = FTU_ST_COMMAND;
  ctx->batchEndPending = 0;
  ftu_close_file(ctx, 0);
  if (ctx->shellActive) {
    ctx->quitFlag = 1;
    ctx->shellActive = 0;
  }
}

int FTU_BeginReceive(FtuContext* ctx, const char* fileName, int32_t) {
  if (!ctx) return 0;
  // Read first, because the deadline set below is counted from it.
  ctx->now = FTU_ReadClock();
  // A null name keeps the one already in the context; FTU_ExecuteCommand clears that beforehand
  // when block 0 is to supply it.
  if (fileName) StrCopyBounded(ctx->fileName, fileName, kMaxName + 1);
  ftu_close_file(ctx, 0);
  EnterReceiveReady(ctx, k1s);
  ctx->backToReceive = 1;
  return 1;
}

// Opens the file and waits in FTU_ST_TX_READY; nothing is sent until the receiver asks with "C" or
// NAK. Returns 0 with errorText filled when the file cannot be opened.
int ftu_begin_send(FtuContext* ctx, const char* localName, const char* remoteName, int32_t flags) {
  if (!ctx || !localName) return 0;
  ctx->now = FTU_ReadClock();
  ftu_close_file(ctx, 0);
  StrCopyBounded(ctx->fileName, localName, kMaxName + 1);
  StrCopyBounded(ctx->remoteName, remoteName ? remoteName : PathFileName(localName), kMaxName + 1);
  ctx->crcMode = 1;
  ctx->ymodem = flags & 1;
  ctx->blockNumber = 0;
  ctx->fileSize = 0;
  ctx->bytesDone = 0;
  ctx->seconds = 0;
  ClearFlags(ctx);
  ctx->retries = kMaxRetries;
  ctx->state = FTU_ST_TX_READY;
  ClearDate(ctx);
  ctx->errorText[0] = 0;
  // Date and size from the directory entry of the file.
  if (FileOp(ctx, FTU_OP_FIND_FIRST, 0, ctx->fileName) == 0) {
    const char* wanted = PathFileName(ctx->fileName);
    DirEntry entry{};
    // The bound ends the loop even if the callback goes on reporting entries.
    for (int guard = 0; guard < 100000 && FileOp(ctx, FTU_OP_FIND_NEXT, 0, &entry) == 0; ++guard) {
      char name[sizeof entry.name + 1];
      StrCopyBounded(name, entry.name, sizeof entry.name);
      if (CompareNoCase(name, wanted) == 0) {
        const int32_t date[6] = {entry.year, entry.month, entry.day, entry.hour, entry.minute, entry.second};
        std::memcpy(ctx->fileDate, date, sizeof date);
        ctx->fileSize = entry.size;
        break;
      }
    }
    // Closed directly, as searching is not set for this lookup and EndSearch would skip it.
    FileOp(ctx, FTU_OP_FIND_CLOSE, 0, nullptr);
  }
  const int32_t size = FileOp(ctx, FTU_OP_OPEN, 0, ctx->fileName);
  if (size < 0) {
    std::snprintf(ctx->errorText, sizeof ctx->errorText, "couldn't open %.240s", ctx->fileName);
    // Nothing to send: back to command state rather than waiting to send nothing.
    ctx->state = FTU_ST_COMMAND;
    return 0;
  }
  ctx->fileOpen = 1;
  // The size reported by the open wins over the directory's; 0 leaves the directory's value in
  // place.
  if (size > 0) ctx->fileSize = size;
  ctx->deadline = ctx->now + k3s;
  return 1;
}

int ftu_send_text(FtuContext* ctx, const char* text) {
  // Relies on the numeric order of the states: those above FTU_ST_RX_READY refuse text, which a
  // peer in the middle of a transfer would take for protocol bytes.
  if (!ctx || !text || ctx->state > FTU_ST_RX_READY) return 0;
  return Send(ctx, reinterpret_cast<const uint8_t*>(text), StrLenBounded(text, 4096)) ? 1 : 0;
}

// Returns 1 when the line was a known command, even if the answer is an error, and 0 when it was
// not. The word connect is optional: "connect ymodem tx a.bin" loses it, then ymodem and tx, and
// calls ftu_begin_send with "a.bin".
int FTU_ExecuteCommand(FtuContext* ctx, const char* line) {
  if (!ctx || !line || ctx->signature != FTU_SIGNATURE) return 0;
  ctx->now = FTU_ReadClock();
  const char* p = line;
  FTU_SkipSpaces(&p);
  if (IsWord(p, "connect") || IsWord(p, "!connect")) {
    p += *p == '!' ? 8 : 7;
    FTU_SkipSpaces(&p);
  }
  if (IsWord(p, "xmodem") || IsWord(p, "ymodem")) {
    // Decides the wording of the answer only: tx passes flag 1 for either word, so the transfer
    // starts with a YMODEM block 0.
    const bool xmodem = p[0] == 'x' || p[0] == 'X';
    p += 6;
    FTU_SkipSpaces(&p);
    ctx->shellActive = 1;
    ctx->quitFlag = 0;
    ctx->state = FTU_ST_COMMAND;
    char name[FTU_NAME_SIZE];
    int ok = 1;
    bool refused = false;
    if (IsWord(p, "rx") || IsWord(p, "tx")) {
      const bool send = p[0] == 't' || p[0] == 'T';
      p += 2;
      FTU_SkipSpaces(&p);
      CopyArgument(name, kMaxName + 1, p);
      // Names of a peer stay below the folder the file callback serves.
      if (name[0] && !IsConfinedName(name)) refused = true;
      else if (send) ok = name[0] ? ftu_begin_send(ctx, name, name, 1) : 0;
      else ok = FTU_BeginReceive(ctx, name[0] ? name : nullptr, 1);
    } else if (*p == 0 || *p == '\r' || *p == '\n') {
      ctx->fileName[0] = 0;  // the name comes with block 0
      ok = FTU_BeginReceive(ctx, nullptr, 1);
    } else {
      ok = 0;
    }
    if (refused) {
      char text[40];
      std::snprintf(text, sizeof text, "Error (code %d).\r\n", int(kBadName));
      ftu_send_text(ctx, text);
    } else if (ok) {
      ftu_send_text(ctx, xmodem ? "\r\nconnected xmodem.\r\n" : "\r\nconnected ymodem.\r\n");
    } else {
      ftu_send_text(ctx, "Error: unknown xmodem command syntax.\r\n");
    }
    return 1;
  }
  const bool list = IsWord(p, "list");
  if (list || IsWord(p, "delete")) {
    p += list ? 4 : 6;
    FTU_SkipSpaces(&p);
    char mask[FTU_NAME_SIZE];
    CopyArgument(mask, kMaxName + 1, p);
    if (!mask[0]) StrCopyBounded(mask, "*.*", sizeof mask);
    ftu_close_file(ctx, 0);
    if (list) {
      if (!ctx->shellActive) ctx->shellActive = 1;
      ctx->backToReceive = 1;
    }
    // Tested before the callback sees the mask, so a rejected name leads to an error reply and no
    // file operation.
    if (!IsConfinedName(mask)) {
      SetReply(ctx, 1, kBadName);
      return 1;
    }
    const int32_t result = FileOp(ctx, list ? FTU_OP_FIND_FIRST : FTU_OP_DELETE, 0, mask);
    if (result != 0) {
      SetReply(ctx, 1, result);
    } else if (list) {
      ctx->listingDone = 0;
      SetReply(ctx, 3, 0);
      // Set after SetReply, whose ftu_close_file would otherwise close the search that has just
      // been opened.
      ctx->searching = 1;
    } else {
      SetReply(ctx, 2, 0);
    }
    return 1;
  }
  if (IsWord(p, "stop")) {
    SetReply(ctx, 0, 0);
    return 1;
  }
  if (IsWord(p, "quit")) {
    ftu_close_file(ctx, 0);
    ctx->shellActive = 0;
    ctx->quitFlag = 1;
    return 1;
  }
  return 0;
}

// Returns -2 for an unusable context and -5 for a byte the current state had no use for, which
// leaves that byte to the caller. Time-outs are noticed in this function alone, so it must also be
// called with -1 while the line is idle.
int32_t FTU_HandleChar(FtuContext* ctx, int32_t event) {
  if (!ctx || ctx->signature != FTU_SIGNATURE) return -2;
  ctx->now = FTU_ReadClock();
  const int32_t toMark = int32_t(ctx->secondMark - ctx->now);
  if (toMark < 0 || toMark > int32_t(k1s)) {
    // The mark restarts from now, so a call adds at most one: five seconds without calls count as
    // a single one.
    ctx->secondMark = ctx->now + k1s;
    ++ctx->seconds;
  }
  // A byte that arrives after the deadline is still handled as a byte; only an idle tick becomes a
  // time-out.
  if (event == -1 && Expired(ctx, ctx->deadline)) event = -2;
  int32_t result = 0;
  // An ACK can lead through wait, build and send in one call, which is three rounds; the bound
  // stops a chain that would not end.
  for (int guard = 0; guard < 8; ++guard) {
    // Needs FTU_ST_EOT_RESENT to stay the highest state; a state numbered above it would be reset
    // to command here.
    if (ctx->state > FTU_ST_EOT_RESENT) ctx->state = FTU_ST_COMMAND;
    bool again = false;
    switch (ctx->state) {
      case FTU_ST_COMMAND:
      case FTU_ST_TX_READY: result = StepCommandOrSendReady(ctx, event, &again); break;
      case FTU_ST_REPLY: result = StepReply(ctx, event); break;
      case FTU_ST_LISTING: result = StepListing(ctx, event); break;
      case FTU_ST_RX_READY:
      case FTU_ST_RX_ENDED: result = StepReceiveReady(ctx, event); break;
      case FTU_ST_RX_BLOCK: result = StepReceiveBlock(ctx, event); break;
      case FTU_ST_TX_BUILD: StepBuild(ctx, &again); break;
      case FTU_ST_TX_SEND:
        StepTransmit(ctx);
        result = event >= 0 ? -5 : 0;
        break;
      case FTU_ST_TX_WAIT_ACK: result = StepWaitAck(ctx, event, &again); break;
      default: result = StepEotSent(ctx, event); break;
    }
    if (!again) break;
    // The step that follows at once sees the event as a tick.
    event = -1;
  }
  return result;
}

// Numbers from the peer saturate at the int32 limits.
int parse_dir_info(const char* line, FtuVolumeInfo* info) {
  if (!line || !info) return 0;
  int found = 0;
  const char* used = std::strstr(line, "used_kbyte=");
  const char* free = std::strstr(line, "free_kbyte=");
  // 11 is the length of "used_kbyte=". A value missing from the line leaves its field untouched,
  // and one of the two is enough for a result of 1.
  if (used) info->usedKByte = 0, ParseDecimalSaturated(used + 11, &info->usedKByte), found = 1;
  if (free) info->freeKByte = 0, ParseDecimalSaturated(free + 11, &info->freeKByte), found = 1;
  return found;
}

namespace {
void SkipWord(const char** p) {
  while (**p && **p != ' ' && **p != '\t') ++*p;
}
// The digits at the cursor (none: 0); a longer number saturates.
int32_t ReadNumber(const char** p) {
  int32_t value = 0;
  // The parser's return value moves the cursor past the digits; at any other character the cursor
  // stays put.
  if (**p >= '0' && **p <= '9') *p += ParseDecimalSaturated(*p, &value);
  return value;
}
}  // namespace

// Reads two layouts after type and size: a month name with day and time or year, or the numeric
// form that SendDirectoryLine writes. Returns 1 if a date was found; the name is filled in either
// way.
int parse_dir_listing_line(const char* line, DirEntry* entry) {
  if (!line || !entry) return 0;
  static const char* const kMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
  std::memset(entry, 0, sizeof *entry);
  const char* p = line;
  FTU_SkipSpaces(&p);
  if (*p == 'b') entry->attributes = 4;
  else if (*p == 'd') entry->attributes = 0x10;
  SkipWord(&p);
  FTU_SkipSpaces(&p);
  entry->size = ReadNumber(&p);
  SkipWord(&p);
  FTU_SkipSpaces(&p);
  int dated = 0;
  int month = 0;
  for (int m = 0; m < 12 && !month; ++m)
    if (CompareNoCaseN(p, kMonths[m], 3) == 0) month = m + 1;
  if (month) {
    SkipWord(&p);
    FTU_SkipSpaces(&p);
    entry->month = month;
    entry->day = ReadNumber(&p);
    FTU_SkipSpaces(&p);
    const int32_t value = ReadNumber(&p);
    // The colon tells the two forms apart: "12:30" is hour and minute and leaves the year 0, a
    // plain number is the year.
    if (*p == ':') {
      ++p;
      entry->hour = value;
      entry->minute = ReadNumber(&p);
    } else {
      entry->year = value;
    }
    dated = 1;
  } else if (*p >= '0' && *p <= '9') {
    const char* start = p;
    const int32_t year = ReadNumber(&p);
    if (*p == '-') {
      ++p;
      entry->year = year;
      entry->month = ReadNumber(&p);
      if (*p == '-') ++p;
      entry->day = ReadNumber(&p);
      if (*p == ' ' || *p == '_' || *p == 'T') {
        ++p;
        entry->hour = ReadNumber(&p);
        if (*p == ':') ++p;
        entry->minute = ReadNumber(&p);
        if (*p == ':') ++p;
        entry->second = ReadNumber(&p);
      }
      dated = 1;
    } else {
      // The digits belonged to the name: for "123.bin" no '-' follows 123, so the cursor goes back
      // and the name stays whole.
      p = start;
    }
  }
  FTU_SkipSpaces(&p);
  int length = 0;
  // The name ends at the first blank, and the length limit keeps room for the terminating zero.
  while (p[length] && p[length] != ' ' && p[length] != '\t' && p[length] != '\r' && p[length] != '\n' &&
         length < int(sizeof entry->name) - 1)
    ++length;
  std::memcpy(entry->name, p, size_t(length));
  entry->name[length] = 0;
  return dated;
}
