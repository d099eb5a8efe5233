// The file-transfer engine: the byte-level file shell that both ends of a
// serial-type link run. Fed one received byte (or a tick) at a time it reads
// command lines, answers with replies and directory lines, and moves files with
// XMODEM and YMODEM in 128- or 1024-byte blocks checked by CRC-16 or an 8-bit sum.
//
// The engine touches no file and no port: files go through the file callback,
// bytes leave through the transmit callback. It runs on the caller's thread.
//
// Clock: the low 32 bits of the terminal's 40 kHz tick count (25 µs a tick).
#pragma once
#include <cstdint>

#include "model/ftu_file_ops.h"

struct FtuContext;

// transmit(ctx, bytes, length): with no bytes (length 0) the number of bytes that
// can be queued now (negative: no link); with bytes 0 when all were queued, else
// negative and nothing queued.
using FtuTransmitFn = int32_t (*)(FtuContext* ctx, const uint8_t* bytes, int32_t length);
constexpr uint32_t FTU_SIGNATURE = 0x27182818u;
// Intervals on the engine's clock (40,000 ticks a second).
constexpr uint32_t FTU_TICKS_20MS = 800;
constexpr uint32_t FTU_TICKS_50MS = 2000;
constexpr uint32_t FTU_TICKS_200MS = 8000;
constexpr uint32_t FTU_TICKS_1S = 40000;
constexpr uint32_t FTU_TICKS_3S = 120000;
constexpr uint32_t FTU_TICKS_10S = 400000;
constexpr uint32_t FTU_TICKS_12S = 480000;
constexpr uint32_t FTU_TICKS_30S = 1200000;
constexpr int FTU_NAME_SIZE = 244;  // names of at most 240 characters

// Channel codes the owner stores (the transmit side reads them).
enum : int32_t { FTU_CHANNEL_SERIAL = 16, FTU_CHANNEL_TCPIP = 33, FTU_CHANNEL_CONSOLE = 49 };

// Engine states.
enum : uint8_t {
  FTU_ST_COMMAND = 0,
  FTU_ST_REPLY = 1,
  FTU_ST_LISTING = 2,
  FTU_ST_RX_READY = 3,
  FTU_ST_RX_BLOCK = 4,
  FTU_ST_RX_ENDED = 5,
  FTU_ST_TX_READY = 6,
  FTU_ST_TX_BUILD = 7,
  FTU_ST_TX_SEND = 8,
  FTU_ST_TX_WAIT_ACK = 9,
  FTU_ST_EOT_SENT = 10,
  FTU_ST_EOT_RESENT = 11,
};

struct FtuContext {
  uint8_t state;
  int32_t replyKind;       // 0 "Ready.", 1 error with code, 2 "Ready." after delete, 3 listing
  int32_t replyValue;
  uint32_t replyDeadline;
  int32_t shellActive;
  int32_t quitFlag;
  int32_t crcMode;         // 1 CRC-16, 0 8-bit sum
  int32_t headerError;
  int32_t lineInput;
  int32_t transferEnded;
  int32_t aborted;
  int32_t ymodem;
  int32_t firstEot;
  int32_t backToReceive;
  uint32_t signature;
  int32_t channelCode;
  FtuTransmitFn transmit;
  FtuFileFn fileCallback;
  void* userData;
  int32_t fileOpen;
  int32_t dateValid;
  int32_t endOfFile;
  int32_t fileSize;
  int32_t bytesDone;
  int32_t listingDone;
  int32_t searching;       // a directory search of the callback is open
  uint8_t block[1032];     // the block, or the command line
  int32_t bufferPos;
  int32_t blockLength;
  int32_t blockNumber;     // the next block (0: YMODEM block 0)
  uint32_t now;
  uint32_t deadline;
  uint32_t secondMark;
  int32_t retries;
  char fileName[FTU_NAME_SIZE];
  int32_t fileDate[6];
  char remoteName[FTU_NAME_SIZE];
  int32_t seconds;         // whole seconds since the last block start
  char errorText[256];
  // A YMODEM file went out: the empty block 0 that ends the batch follows on the
  // receiver's next "C" unless another file starts first.
  int32_t batchEndPending;
};

void FTU_Init(FtuContext* ctx, int32_t channelCode, FtuFileFn fileCallback, FtuTransmitFn transmit, void* userData);
void FTU_Reset(FtuContext* ctx);
int FTU_BeginReceive(FtuContext* ctx, const char* fileName, int32_t unused);
// flags bit 0: YMODEM. 1 when the file is open.
int ftu_begin_send(FtuContext* ctx, const char* localName, const char* remoteName, int32_t flags);
// 1 when the line was a command.
int FTU_ExecuteCommand(FtuContext* ctx, const char* line);
// event: a byte 0..255, -1 a tick, -2 a time-out. 0, -5 for a byte no state
// used, -2 for a context without signature.
int32_t FTU_HandleChar(FtuContext* ctx, int32_t event);
// Sends text in states 0..3; 1 when sent.
int ftu_send_text(FtuContext* ctx, const char* text);
// Ends a running directory search and closes the open file (complete: 1 when
// all of it was transferred).
void ftu_close_file(FtuContext* ctx, int32_t complete);
// The character after the blanks at the cursor; the cursor moves to it.
char FTU_SkipSpaces(const char** cursor);
uint16_t crc16_xmodem(const uint8_t* bytes, int32_t count);
// Reads a directory line back into entry; 1 when a date was read.
int parse_dir_listing_line(const char* line, DirEntry* entry);
// Reads "used_kbyte=" and "free_kbyte="; 1 when one was read.
int parse_dir_info(const char* line, FtuVolumeInfo* info);
// The low 32 bits of the 40 kHz tick count, as the engine reads it.
uint32_t FTU_ReadClock();
