// The file-transfer engine: its cases on the hand-driven clock, two engines
// talking to each other, CRC-16 against Python's binascii.crc_hqx.
#include <dirent.h>
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <random>

#include "test_volumes.h"
#include "devices/tim_timebase.h"
#include "ftu_test_util.h"
#include "pty_pair.h"
#include "python_lines.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Drives the transfer engine without a port, on a clock the tests move by hand. An FtuEnd feeds
// characters into an engine context, collects what it sends, holds files in memory and logs the
// file operations asked for. The cases feed it hand-built blocks or command lines, and one pumps
// two ends into each other; time passes only when a test advances the clock and then calls the
// engine. The last test replaces the memory files with the real file layer on a folder volume and
// counts open descriptors.
constexpr char SOH = 1, STX = 2, EOT = 4, ACK = 6, NAK = 0x15, CAN = 0x18;

class FtuEngineTest : public ::testing::Test {
 protected:
  // The clock goes to manual and is moved on before the timer module is reset, so the reset
  // already takes place under the time the cases advance.
  void SetUp() override {
    Clock_SetManual(true);
    Clock_AdvanceMs(5000);
    TIM_ResetModule();
  }
  // Manual mode is shared by the whole process; left on, it would stop time for a later test that
  // waits on the real clock.
  void TearDown() override { Clock_SetManual(false); }
};

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  // The loop variable is unsigned so that bytes from 0x80 up don't give a negative index: 0xA5
  // becomes A5.
  for (unsigned char c : bytes) s += {digits[c >> 4], digits[c & 15]};
  return s;
}

// A block as a sender builds it: start byte, number, complement, data, CRC-16.
std::string Block(int number, const std::string& data, bool crc = true) {
  // Up to 128 bytes go into a short block, more into a long one. Data beyond 1024 bytes would be
  // cut by the resize below, so callers keep to that limit.
  const int size = data.size() <= 128 ? 128 : 1024;
  std::string padded = data;
  // The fill is zeros and is added before the check value is computed, because the check covers
  // the padded data.
  padded.resize(size_t(size), '\0');
  std::string b;
  b += char(size == 128 ? SOH : STX);
  b += char(number);
  // Number and complement add up to 0xFF: block 1 carries 01 FE, block 0 carries 00 FF.
  b += char(~number);
  b += padded;
  if (crc) {
    const uint16_t c = crc16_xmodem(reinterpret_cast<const uint8_t*>(padded.data()), size);
    // The high byte goes first: a CRC of 0x31C3 is sent as 31 C3.
    b += char(c >> 8);
    b += char(c);
  } else {
    // The older check is one byte, the sum of the padded data modulo 256; start byte and number
    // are not in it.
    uint8_t sum = 0;
    for (unsigned char ch : padded) sum = uint8_t(sum + ch);
    b += char(sum);
  }
  return b;
}

std::string Bytes(std::initializer_list<char> bytes) { return std::string(bytes); }

// Ticks the engine for ms milliseconds, 1 ms a step.
void Tick(FtuEnd& end, uint32_t ms) {
  for (uint32_t i = 0; i < ms; ++i) {
    Clock_AdvanceMs(1);
    // -1 means no character has come. The clock moves first, so the engine meets a new time at
    // each call and its time-outs can run out.
    end.Feed(-1);
  }
}

TEST_F(FtuEngineTest, Crc16EqualsPythonCrcHqx) {
  std::vector<std::string> inputs = {"123456789", "", std::string(1, '\0'), RandomBytes(128, 1), RandomBytes(1024, 2)};
  std::string args;
  // The empty input is passed as a quoted empty argument; dropped, it would leave Python one line
  // short and shift the comparison.
  for (const std::string& in : inputs) args += " " + (in.empty() ? std::string("''") : Hex(in));
  const std::vector<std::string> lines = PythonScriptLines("tests/transfer/ftu_peer.py", ("crc" + args).c_str());
  ASSERT_EQ(lines.size(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X",
                  crc16_xmodem(reinterpret_cast<const uint8_t*>(inputs[i].data()), int32_t(inputs[i].size())));
    EXPECT_EQ(lines[i], text) << i;
  }
  // 0x31C3 is the published check value of this CRC for these nine digits, so the function is also
  // tested without Python.
  EXPECT_EQ(crc16_xmodem(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x31C3);
}

// The engine's cases, each on fresh ends.
TEST_F(FtuEngineTest, Cases) {
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"3000 bytes with YMODEM: block 0 and three 1024-byte blocks, 3000 bytes written",
       [] {
         FtuEnd sender, receiver;
         const std::string data = RandomBytes(3000, 7);
         sender.files["a.bin"] = MemFile{data, {2021, 3, 4, 5, 6, 7}};
         ASSERT_EQ(ftu_begin_send(&sender.ctx, "a.bin", "a.bin", 1), 1);
         // Without a name the receiver takes it from the sender's block 0; the cases that pass a
         // name start at block 1.
         FTU_BeginReceive(&receiver.ctx, nullptr, 1);
         std::string sent, answered;
         Pump(sender, receiver, 5000, 60000, [&](bool fromSender, std::string& bytes) {
           (fromSender ? sent : answered) += bytes;
         });
         // A short block is 3 + 128 + 2 = 133 bytes and a long one 3 + 1024 + 2 = 1029, so at
         // least 3220 bytes must have gone out.
         ASSERT_GE(sent.size(), size_t(133 + 3 * 1029));
         EXPECT_EQ(sent[0], SOH);
         // The explicit length is needed because the text begins with a zero byte, which would
         // otherwise end it at once.
         EXPECT_EQ(sent.substr(1, 2), std::string("\x00\xFF", 2));
         EXPECT_EQ(sent.substr(3, 6), std::string("a.bin\0", 6));
         for (int b = 0; b < 3; ++b) {
           const std::string block = sent.substr(133 + size_t(b) * 1029, 1029);
           EXPECT_EQ(block[0], STX);
           EXPECT_EQ(uint8_t(block[1]), b + 1);
         }
         // The third block begins at 133 + 2058 = 2191 and its data 3 bytes later. Of the 3000
         // bytes 952 are left after 2048, so 72 zeros fill the block.
         const std::string last = sent.substr(133 + 2 * 1029 + 3, 1024);
         EXPECT_TRUE(last.substr(0, 952) == data.substr(2048));
         EXPECT_EQ(last.substr(952), std::string(72, '\0'));
         ASSERT_TRUE(receiver.files.count("a.bin"));
         // Three full blocks hold 3072 bytes; the size from block 0 lets the receiver drop the
         // last 72.
         EXPECT_EQ(receiver.files["a.bin"].data.size(), data.size());
         EXPECT_TRUE(receiver.files["a.bin"].data == data);
         EXPECT_EQ(receiver.files["a.bin"].date, (std::array<int32_t, 6>{2021, 3, 4, 5, 6, 7}));
         // The first EOT is answered with NAK, the second with ACK; the batch ends
         // with the empty block 0.
         const size_t eot = sent.find(EOT, 133 + 3 * 1029);
         ASSERT_NE(eot, std::string::npos);
         EXPECT_EQ(sent[eot + 1], EOT);
         EXPECT_NE(answered.find(Bytes({ACK, NAK, ACK})), std::string::npos);
         EXPECT_EQ(sent.substr(eot + 2, 3), std::string("\x01\x00\xFF", 3));
         EXPECT_EQ(sent.substr(eot + 5, 128), std::string(128, '\0'));
         EXPECT_EQ(sender.ctx.transferEnded, 1);
         EXPECT_EQ(receiver.ctx.transferEnded, 1);
       }},
      {"a receiver that hears nothing sends C after 1 s, then every 10 s",
       [] {
         FtuEnd r;
         FTU_BeginReceive(&r.ctx, "x", 1);
         // The checks sit shortly before and after each moment, leaving room for the timer's step:
         // nothing at 990 ms, C by 1010 ms, nothing at 10990 ms, C by 11020 ms.
         Tick(r, 990);
         EXPECT_EQ(r.Take(), "");
         Tick(r, 20);
         EXPECT_EQ(r.Take(), "C");
         Tick(r, 9980);
         EXPECT_EQ(r.Take(), "");
         Tick(r, 30);
         EXPECT_EQ(r.Take(), "C");
         Tick(r, 10000);
         EXPECT_EQ(r.Take(), "C");
       }},
      {"a block whose complement is wrong is dropped without an answer",
       [] {
         FtuEnd r;
         FTU_BeginReceive(&r.ctx, "x", 1);
         std::string block = Block(1, "data");
         // Block 1 needs the complement 0xFE, so 0x00 makes the header invalid while data and CRC
         // stay right.
         block[2] = 0x00;
         r.Feed(block);
         EXPECT_EQ(r.Take(), "");
         EXPECT_EQ(r.ctx.headerError, 1);
         EXPECT_FALSE(r.files.count("x"));
       }},
      {"XMODEM blocks with sum and CRC are written whole; a bad check is answered with C",
       [] {
         FtuEnd r;
         FTU_BeginReceive(&r.ctx, "x", 1);
         r.Feed(Block(1, std::string(128, 'a')));
         EXPECT_EQ(r.Take(), std::string(1, ACK));
         std::string bad = Block(2, "b");
         // One flipped bit in the low CRC byte spoils the check but leaves the header valid, so
         // the receiver asks again instead of ignoring the block.
         bad.back() ^= 1;
         r.Feed(bad);
         EXPECT_EQ(r.Take(), "C");
         r.Feed(Block(2, "b"));
         r.Feed(std::string(1, EOT));
         EXPECT_EQ(r.Take(), Bytes({ACK, ACK}));
         // XMODEM carries no file size, so the fill stays in the file: 128 letters, one b and 127
         // zeros.
         EXPECT_EQ(r.files["x"].data, std::string(128, 'a') + "b" + std::string(127, '\0'));
         FtuEnd s;
         FTU_BeginReceive(&s.ctx, "y", 1);
         // The mode is changed after the start and before the first block, so the receiver expects
         // one sum byte instead of two CRC bytes.
         s.ctx.crcMode = 0;
         s.Feed(Block(1, "sum", false));
         EXPECT_EQ(s.Take(), std::string(1, ACK));
         EXPECT_EQ(s.files["y"].data.substr(0, 3), "sum");
       }},
      {"a block resent after a lost ACK is acknowledged, not written again; a wrong number cancels",
       [] {
         FtuEnd r;
         FTU_BeginReceive(&r.ctx, "x", 1);
         r.Feed(Block(1, "one"));
         r.Feed(Block(1, "one"));
         r.Feed(Block(2, "two"));
         EXPECT_EQ(r.Take(), Bytes({ACK, ACK, ACK}));
         // Three blocks were acknowledged but two written, 2 * 128 bytes: the repeat of block 1
         // gets its ACK so the sender can go on.
         EXPECT_EQ(r.files["x"].data.size(), size_t(256));
         // Block 3 is due. A gap can't be repaired by asking again, so the transfer is cancelled
         // and the file keeps its 256 bytes.
         r.Feed(Block(5, "five"));
         EXPECT_EQ(r.Take(), Bytes({CAN, CAN, CAN}));
         EXPECT_EQ(r.files["x"].data.size(), size_t(256));
       }},
      {"a command line of 128 characters is not run, one of 127 is",
       [] {
         FtuEnd e;
         e.ctx.lineInput = 1;
         // "list " has 5 characters, so 123 letters make 128 and 122 make 127. The second line
         // also shows that nothing of the refused one is left over.
         e.Feed("list " + std::string(123, 'a') + "\r");
         EXPECT_EQ(e.ops.size(), size_t(0));
         e.Feed("list " + std::string(122, 'a') + "\r");
         ASSERT_EQ(e.ops.size(), size_t(1));
         EXPECT_EQ(e.ops[0], "7 " + std::string(122, 'a'));
       }},
      {"LIST in capitals lists *.*; a line beginning with listing is no command",
       [] {
         FtuEnd e;
         e.files["b.txt"] = MemFile{"12345", {2020, 1, 2, 3, 4, 5}};
         EXPECT_EQ(FTU_ExecuteCommand(&e.ctx, "listing"), 0);
         EXPECT_EQ(FTU_ExecuteCommand(&e.ctx, "LIST"), 1);
         EXPECT_EQ(e.ops.at(0), "7 *.*");
         Tick(e, 2);
         EXPECT_EQ(e.Take(), "f          5 2020-01-02 03:04:05 b.txt\r\n");
         // A carriage return from the peer asks for the next line: after the last entry come the
         // volume figures, then Ready.
         e.Feed('\r');
         EXPECT_EQ(e.Take(), "dir_info: used_kbyte=12 free_kbyte=3456\r\n");
         e.Feed('\r');
         EXPECT_EQ(e.Take(), "Ready.\r\n");
         EXPECT_EQ(e.ctx.state, FTU_ST_RX_READY);  // back to receive after a listing
       }},
      {"stop during a listing answers Ready.; a listing without answers times out",
       [] {
         FtuEnd e;
         e.files["a"] = MemFile{"1", {}};
         e.files["b"] = MemFile{"2", {}};
         FTU_ExecuteCommand(&e.ctx, "list");
         Tick(e, 2);
         e.Take();
         e.Feed("stop\r");
         EXPECT_EQ(e.Take(), "Ready.\r\n");
         FTU_ExecuteCommand(&e.ctx, "list");
         Tick(e, 2);
         e.Take();
         // No carriage return comes for 10.1 s, just over the limit of 10 s. The comparison stops
         // after the 33 characters of the error line.
         Tick(e, 10100);
         EXPECT_EQ(e.Take().substr(0, 33), "Error (sending DIR; timed out).\r\n");
       }},
      {"delete answers Ready. or the callback's code; connect and quit",
       [] {
         FtuEnd e;
         e.files["a"] = MemFile{"1", {}};
         FTU_ExecuteCommand(&e.ctx, "connect delete a");
         Tick(e, 2);
         EXPECT_EQ(e.Take(), "Ready.\r\n");
         EXPECT_FALSE(e.files.count("a"));
         // The file is gone by now, so the callback fails and its code -11 appears in the answer.
         FTU_ExecuteCommand(&e.ctx, "delete a");
         Tick(e, 2);
         EXPECT_EQ(e.Take(), "Error (code -11).\r\n");
         FTU_ExecuteCommand(&e.ctx, "!connect ymodem");
         EXPECT_EQ(e.Take(), "\r\nconnected ymodem.\r\n");
         EXPECT_EQ(e.ctx.shellActive, 1);
         EXPECT_EQ(FTU_ExecuteCommand(&e.ctx, "quit"), 1);
         EXPECT_EQ(e.ctx.shellActive, 0);
         EXPECT_EQ(e.ctx.quitFlag, 1);
         FTU_ExecuteCommand(&e.ctx, "xmodem bogus");
         EXPECT_EQ(e.Take(), "Error: unknown xmodem command syntax.\r\n");
       }},
      {"peer names outside the folder are refused before any file operation",
       [] {
         // The four names climb out directly, start at the root, climb out from a subfolder, and
         // name a drive.
         for (const char* name : {"../x", "/tmp/x", "a/../../x", "C:\\x"}) {
           FtuEnd e;
           FTU_ExecuteCommand(&e.ctx, (std::string("xmodem rx ") + name).c_str());
           EXPECT_EQ(e.Take(), "Error (code -17).\r\n") << name;
           FTU_ExecuteCommand(&e.ctx, (std::string("ymodem tx ") + name).c_str());
           FTU_ExecuteCommand(&e.ctx, (std::string("delete ") + name).c_str());
           FTU_ExecuteCommand(&e.ctx, (std::string("list ") + name).c_str());
           // The log is still empty after receive, send, delete and list, so the name was refused
           // before the callback was called.
           EXPECT_EQ(e.ops.size(), size_t(0)) << name;
           FtuEnd r;
           FTU_BeginReceive(&r.ctx, nullptr, 1);
           // In a batch the name arrives in block 0, past the command parser, so it has to be
           // checked there too; the answer is a cancel.
           r.Feed(Block(0, std::string(name) + std::string(1, '\0') + "5"));
           EXPECT_EQ(r.Take(), Bytes({CAN, CAN, CAN})) << name;
           EXPECT_EQ(r.ops.size(), size_t(0)) << name;
         }
       }},
      {"a sender without a file stays in command state; a context without signature is refused",
       [] {
         FtuEnd e;
         EXPECT_EQ(ftu_begin_send(&e.ctx, "missing", "missing", 1), 0);
         EXPECT_STREQ(e.ctx.errorText, "couldn't open missing");
         EXPECT_EQ(e.ctx.state, FTU_ST_COMMAND);
         FtuContext blank{};
         EXPECT_EQ(FTU_HandleChar(&blank, -1), -2);
       }},
      {"directory lines read back",
       [] {
         DirEntry e{};
         EXPECT_EQ(parse_dir_listing_line("f       1234 2020-01-02 03:04:05 name.txt", &e), 1);
         EXPECT_STREQ(e.name, "name.txt");
         EXPECT_EQ(e.size, 1234);
         EXPECT_EQ(e.year, 2020);
         EXPECT_EQ(e.second, 5);
         EXPECT_EQ(parse_dir_listing_line("d 0 Jan 12 10:30 sub", &e), 1);
         EXPECT_EQ(e.attributes, 0x10);
         EXPECT_EQ(e.month, 1);
         EXPECT_EQ(e.hour, 10);
         EXPECT_STREQ(e.name, "sub");
         EXPECT_EQ(parse_dir_listing_line("b 77 Dec 3 2019 dev", &e), 1);
         EXPECT_EQ(e.attributes, 4);
         EXPECT_EQ(e.year, 2019);
         // Without a date the result is 0, yet the name is filled in, so a caller must look at the
         // result and not at the name alone.
         EXPECT_EQ(parse_dir_listing_line("f 5 plain", &e), 0);
         EXPECT_STREQ(e.name, "plain");
         FtuVolumeInfo v{};
         EXPECT_EQ(parse_dir_info("dir_info: free_kbyte=9 used_kbyte=8", &v), 1);
         EXPECT_EQ(v.usedKByte, 8);
         EXPECT_EQ(v.freeKByte, 9);
         EXPECT_EQ(parse_dir_info("Ready.", &v), 0);
       }},
      {"numbers of a peer's listing saturate instead of overflowing",
       [] {
         DirEntry e{};
         // 4000000000 is above the 32-bit limit of 2147483647 and is held there, even though the
         // line as a whole is not accepted.
         EXPECT_EQ(parse_dir_listing_line("a2 4000000000", &e), 0);
         EXPECT_EQ(e.size, INT32_MAX);
         EXPECT_EQ(parse_dir_listing_line("f 99999999999 Jan 99999999999 99999999999:99999999999 x", &e), 1);
         EXPECT_EQ(e.size, INT32_MAX);
         EXPECT_EQ(e.day, INT32_MAX);
         EXPECT_EQ(e.hour, INT32_MAX);
         EXPECT_EQ(e.minute, INT32_MAX);
         EXPECT_STREQ(e.name, "x");
         EXPECT_EQ(parse_dir_listing_line("f 1 99999999999-99999999999-1 99999999999:1:99999999999 y", &e), 1);
         EXPECT_EQ(e.year, INT32_MAX);
         EXPECT_EQ(e.month, INT32_MAX);
         EXPECT_EQ(e.hour, INT32_MAX);
         EXPECT_EQ(e.second, INT32_MAX);
         FtuVolumeInfo v{};
         EXPECT_EQ(parse_dir_info("dir_info: used_kbyte=12345678901 free_kbyte=-99999999999", &v), 1);
         EXPECT_EQ(v.usedKByte, INT32_MAX);
         EXPECT_EQ(v.freeKByte, INT32_MIN);
       }},
      {"a YMODEM block 0 with a 20-digit size keeps the largest size, not a wrapped one",
       [] {
         const struct {
           const char* tail;
           int32_t size;
         } sizes[] = {
             {"18446744073709551615 0", INT32_MAX},  // 2^64 - 1 wraps to -1 in 64 bits
             {"123456789012345678901234567890", INT32_MAX},
             {"2147483648", INT32_MAX},
             {"2147483646", INT32_MAX - 1},
         };
         for (const auto& c : sizes) {
           FtuEnd r;
           FTU_BeginReceive(&r.ctx, nullptr, 1);
           // The length 8 keeps the zero byte that separates the name from the size; without it
           // the digits would become part of the name.
           r.Feed(Block(0, std::string("big.bin\0", 8) + c.tail));
           EXPECT_EQ(r.ctx.fileSize, c.size) << c.tail;
           EXPECT_EQ(r.ops, (std::vector<std::string>{"1 big.bin"})) << c.tail;
         }
       }},
      {"a search begun to find a file's date ends before the file is sent",
       [] {
         FtuEnd e;
         e.files["a.bin"] = MemFile{"1", {}};
         e.files["b.bin"] = MemFile{"2", {}};
         ASSERT_EQ(ftu_begin_send(&e.ctx, "a.bin", "a.bin", 1), 1);
         // The order is the point: the search opened by 7 is ended by 11 before 5 opens the file
         // for sending.
         EXPECT_EQ(e.ops, (std::vector<std::string>{"7 a.bin", "8", "11", "5 a.bin"}));
       }},
  };
  // A failed ASSERT leaves just the lambda of its case, so the following cases still run; the
  // trace adds the case name to the failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Timer state from the case before must not reach the next; the manual clock itself simply
    // runs on.
    TIM_ResetModule();
    c.run();
  }
}

// Descriptors this process holds open.
int OpenDescriptors() {
  // The count includes the two dot entries and the descriptor of this directory stream, so it
  // means something only when compared with another call. Without /proc it is 0.
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

// Global because the engine takes a plain function as its output callback, which can't capture a
// local string.
std::string g_shellOut;
int32_t CollectShellOutput(FtuContext*, const uint8_t* bytes, int32_t length) {
  // A call without bytes asks how much room there is; a fixed 4096 means the output never holds
  // the listing back.
  if (!bytes) return 4096;
  g_shellOut.append(reinterpret_cast<const char*>(bytes), size_t(length));
  return 0;
}

// A listing of a PC-folder volume that is stopped, times out or is cut off by a
// terminal restart leaves no directory stream open. The handle lives on as the
// shell's does; the restart re-initialises it, which would leave a stream still
// open there unreachable and reported by the leak checker.
TEST_F(FtuEngineTest, InterruptedListingOfAFolderVolumeLeavesNothingOpen) {
  TestVolumes volumes;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(volumes / (std::string("card/") + name)) << name;
  static FileHandle shellFile;
  static FtuContext shell;
  auto restart = [] {
    FILE_InitHandle(&shellFile);
    FTU_Init(&shell, FTU_CHANNEL_SERIAL, FILE_TransferOperation, CollectShellOutput, &shellFile);
  };
  // The listing has begun: ".." and the first entry went out.
  auto startListing = [] {
    g_shellOut.clear();
    ASSERT_EQ(FTU_ExecuteCommand(&shell, "list memory_card/*.txt"), 1);
    Clock_AdvanceMs(1);
    FTU_HandleChar(&shell, -1);
    FTU_HandleChar(&shell, '\r');
    ASSERT_NE(g_shellOut.find(".txt"), std::string::npos) << g_shellOut;
    ASSERT_EQ(g_shellOut.find("Ready."), std::string::npos) << g_shellOut;
    // Together the checks prove that the listing is under way with its stream open; otherwise the
    // later checks for a closed stream would pass without testing anything.
    ASSERT_NE(shellFile.pcSearch.find_handle, nullptr);
  };
  restart();
  // Taken after the first restart and before a listing, this is the count that each way of ending
  // one must return to.
  const int before = OpenDescriptors();

  startListing();
  for (char c : std::string("stop\r")) FTU_HandleChar(&shell, c);
  EXPECT_NE(g_shellOut.find("Ready.\r\n"), std::string::npos);
  EXPECT_EQ(shellFile.pcSearch.find_handle, nullptr);
  EXPECT_EQ(OpenDescriptors(), before);

  startListing();
  // Just over 10 s of calls without an answer from the peer, enough for the engine to give up and
  // close the search itself.
  for (int i = 0; i < 10100; ++i) {
    Clock_AdvanceMs(1);
    FTU_HandleChar(&shell, -1);
  }
  EXPECT_NE(g_shellOut.find("Error (sending DIR; timed out)."), std::string::npos);
  EXPECT_EQ(shellFile.pcSearch.find_handle, nullptr);
  EXPECT_EQ(OpenDescriptors(), before);

  startListing();
  restart();
  // The restart came in the middle of a listing and has reset the handle, so the handle can't show
  // whether the stream was closed; the descriptor count can.
  EXPECT_EQ(OpenDescriptors(), before);

  // A listing run to its end closes its stream as well.
  g_shellOut.clear();
  FTU_ExecuteCommand(&shell, "list memory_card/*.txt");
  // The limit of 20 rounds ends the test with a failure instead of a hang if Ready. never comes.
  for (int i = 0; i < 20 && g_shellOut.find("Ready.") == std::string::npos; ++i) {
    Clock_AdvanceMs(1);
    FTU_HandleChar(&shell, -1);
    FTU_HandleChar(&shell, '\r');
  }
  for (const char* name : {"a.txt", "b.txt", "c.txt", "Ready."})
    EXPECT_NE(g_shellOut.find(name), std::string::npos) << g_shellOut;
  EXPECT_EQ(OpenDescriptors(), before);
  // Resetting the handle once more drops any pointer left in it, so that a stream still open would
  // count as a leak below.
  restart();
#if defined(__SANITIZE_ADDRESS__)
  // This check returns nonzero on a leak and lets the process go on, so a leak is reported as a
  // failure of this test.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
