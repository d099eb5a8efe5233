// The line protocol without a medium: both ends' answers, the tool's driver
// for program and firmware transfers with its questions, the terminal's
// actions, the import callback and the protocol's UDP packets.
#include <cstring>
#include <string>
#include <vector>

#include "base/common_bytes.h"
#include "runtime/appl_load.h"
#include "project/file_password.h"
#include "base/please_wait.h"
#include "can_test_util.h"
#include "transfer/remote_control.h"
#include "transfer_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Plays the line protocol in memory, with the test as the partner of whichever end is under
// examination. Handle() passes in a received line and returns the direct reply, Next() fetches the
// line the driver wants to send, and Converse() alternates the two from a table of answers. Both
// ends keep their progress in XutTransfer, so a test can steer the dialog by setting its state.
// Questions follow one path: the driver raises warningState 1 and falls silent, the test writes an
// answer, and Transfer_ShowWarnings() carries it out.
int Count(const Lines& lines, const std::string& part) { return cantest::CountLines(lines, part); }

class LineProtocol : public xfer::TransferTest {
 protected:
  struct Answer {
    int result;
    std::string reply;
  };
  // The medium decides which commands are answered and how: 1 is CAN, 2 the serial line with 3964R
  // and 7 UDP. The reply is read up to its zero byte, so HandleLine has to terminate it.
  static Answer Handle(const char* line, int32_t medium) {
    char reply[XUT_LINE_SIZE];
    const int result = XUT_Prot_HandleLine(line, int32_t(std::strlen(line)), medium, sizeof reply, reply);
    return {result, reply};
  }
  // The driver's next line (kNothing when it sends nothing now).
  static constexpr const char* kNothing = "(nothing)";
  static std::string Next(int32_t medium = 2) {
    char buffer[XUT_LINE_SIZE];
    int32_t length = -1;
    if (!run_transfer_dialog_step(buffer, sizeof buffer, medium, &length)) return kNothing;
    // The string is built from the reported length and not up to a zero byte, because firmware
    // frames are binary: the address 0x1F0 alone contains two zero bytes.
    return std::string(buffer, size_t(length));
  }
  // The driver's lines, answered from the table, until it sends what stop names.
  static Lines Converse(const std::vector<std::pair<std::string, std::string>>& answers, const std::string& stop) {
    Lines sent;
    // Silent steps count as well, so a driver that waits for an answer missing from the table ends
    // the loop after 1000 passes instead of hanging the test.
    for (int guard = 0; guard < 1000; ++guard) {
      const std::string line = Next();
      if (line == kNothing) continue;
      sent.push_back(line);
      // The stop line is recorded but not answered, which leaves the driver waiting behind it for
      // the test to go on by hand.
      if (line == stop) break;
      for (const auto& a : answers)
        if (a.first == line && !a.second.empty()) Handle(a.second.c_str(), 2);
    }
    return sent;
  }
  // Seconds of the response timer pass.
  static void Seconds(int n) {
    // Seconds(4) makes 4 * 101 + 1 = 405 ticks. The counter moves before each call of the response
    // timer.
    for (int i = 0; i < n * 101 + 1; ++i) {
      TIM_Ticks16.fetch_add(1);
      XUT_Prot_TickResponseTimer();
    }
  }
};

// A terminal the tool has no objection to: step 15 is the wanted one and V1.1.3-0001 the
// recommended firmware, so a program transfer gets through its queries without a question. Each
// query is answered by its own text, "=" and the value; the command at the end is answered by
// "!ready!".
const std::vector<std::pair<std::string, std::string>> kTerminal = {
    {"!comp_date!", "!comp_date!=Jan 01 2024 V1.1.3-0001"},
    {"!hardware_name!", "!hardware_name!=Tovik"},
    {"!software_name!", "!software_name!=XUTV1"},
    {"!software_art_nr!", "!software_art_nr!=11221"},
    {"!software_step!", "!software_step!=15"},
    {"!receive_program!", "!ready!"},
};

TEST_F(LineProtocol, TerminalAnswersByMedium) {
  struct Row {
    const char* line;
    int32_t medium;
    int result;
    const char* reply;
  } rows[] = {
      {"!comp_date!", 1, 1, "!comp_date!=Jan 22 2020 V1.1.3-0001"},
      {"!hardware_name!", 7, 1, "!hardware_name!=XUTsim"},
      {"!software_name!", 3, 1, "!software_name!=XUTV1"},
      {"!software_art_nr!", 1, 1, "!software_art_nr!=11221"},
      {"!software_step!", 2, 1, "!software_step!=15"},
      {"!protocol_info!", 1, 1, ""},
      {"!protocol_info!", 7, 1, ""},
      {"!protocol_info!", 2, 1, "!protocol_info!:bs=3216,bd=(96,192,384)"},
      {"!set_baudrate_96", 1, 1, ""},
      {"!set_baudrate_576", 2, 1, "!baudrate_not_ok!"},
      {"!set_baudrate_1152", 2, 1, "!baudrate_ok!"},
      {"!receive_firmware!", 2, 0, ""},
      {"!send_fonts!", 1, 0, ""},
      {"!no_such_command!", 1, 0, ""},
      {"!remote_keyboard!", 3, 1, "\r\n!remote_keyboard!:VT100,Korvo"},
      {"!shell! ", 2, 1, ""},
      {"an application line", 2, 1, ""},
  };
  // The rows share one state and run in order, so the last accepted baud rate is what remains for
  // the checks after the loop.
  for (const Row& row : rows) {
    const Answer a = Handle(row.line, row.medium);
    EXPECT_EQ(a.result, row.result) << row.line << " medium " << row.medium;
    EXPECT_EQ(a.reply, row.reply) << row.line << " medium " << row.medium;
  }
  // The command gives the rate in hundreds: 1152 becomes 115200. The refused 576 before it leaves
  // no trace here.
  EXPECT_EQ(XutTransfer.negotiatedBaudrate, 115200);
  EXPECT_EQ(SER_RemoteControlActive(), 1);  // the serial line's channel bits
  Handle("!baudrate_not_ok!", 2);
  // A "not ok" from the partner withdraws the rate agreed before; -1 stands for none.
  EXPECT_EQ(XutTransfer.negotiatedBaudrate, -1);
}

TEST_F(LineProtocol, TerminalReceivesAProgramWithoutAThread) {
  EXPECT_EQ(Handle("!receive_program!NoFlash", 2).result, 1);
  EXPECT_EQ(XutTransfer.noFlash, 0);  // only " NoFlash" with its blank selects RAM
  Handle("!receive_program! NoFlash", 2);
  EXPECT_EQ(XutTransfer.noFlash, 1);
  // HandleLine only notes the action. XUT_Prot_ReceiveOnTerminal() carries it out later, and only
  // after that does the driver send "!ready!".
  EXPECT_EQ(XutTransfer.pendingAction, 1);
  EXPECT_EQ(APPL_RunMode, 3);
  // The sending tool has priority 1 further down. The two ends of a 3964R link need different
  // priorities, so that one gives way when both start to send at once.
  EXPECT_EQ(T3964R.priority, 0);
  XUT_Prot_ReceiveOnTerminal();
  EXPECT_FALSE(TransferThreadActive());
  EXPECT_EQ(XutTransfer.active, 0);
  EXPECT_EQ(XutTransfer.kind, 1);
  EXPECT_EQ(XutTransfer.direction, 1);
  EXPECT_EQ(Next(), "!ready!");
  EXPECT_EQ(Handle("v vn=\"Speed\",un=\"rpm\",ch=255,ut=5,fl=0,dt=7,ar=3", 2).result, 1);
  EXPECT_EQ(XutTransfer.currentLine, 1);
  EXPECT_STREQ(APPL_VarDefs()[0].Name, "Speed");
  Handle("!finish_transfer!", 2);
  // The end takes the same two steps as the start: the line is noted by HandleLine, and this call
  // moves the state to 13 and makes the closing answer available.
  XUT_Prot_ReceiveOnTerminal();
  EXPECT_EQ(XutTransfer.state, 13);
  EXPECT_EQ(Next(), "!transfer_finished!");
  EXPECT_EQ(Next(), kNothing);
  EXPECT_EQ(XutTransfer.state, 13) << "idle answers leave a finished transfer for the main timer";
  Handle("!run!", 2);
  EXPECT_EQ(APPL_ResetRequest, 1);
  EXPECT_EQ(XutTransfer.finishRequest, 1);  // back to normal operation, restarted
}

TEST_F(LineProtocol, ToolStartsWithoutAThreadOnlyWhenAsked) {
  ASSERT_EQ(Transfer_Start(2, 0x21), 1);
  EXPECT_FALSE(TransferThreadActive());
  EXPECT_EQ(XutTransfer.active, 0);
  EXPECT_EQ(XutTransfer.state, 6);
  // A new start needs no stop of the one before. This mode makes the tool the active side in state
  // 0, where the mode above left it inactive in state 6.
  ASSERT_EQ(Transfer_Start(2, 0x30), 1);
  EXPECT_FALSE(TransferThreadActive());
  EXPECT_EQ(XutTransfer.active, 1);
  EXPECT_EQ(XutTransfer.state, 0);
  EXPECT_EQ(T3964R.priority, 1);
  EXPECT_EQ(XutTransfer.retries, 10);
  const PleaseWaitRequest w = PleaseWait_Snapshot(false);
  EXPECT_STREQ(w.caption, "Sending program  via RS-232/3964R, COM0, 19200 Bit/sec ");
  EXPECT_STREQ(w.line3, " Recommended Firmware:  V 1.1.3-1");
}

TEST_F(LineProtocol, VersionFromTheCompilationDate) {
  // Versions compare part by part against 1.1.3-1: 1.0.9-1 is older because 0 < 1 in the second
  // part, whatever the third says. Missing parts count as zero, so V1.1 is 1.1.0-0 and older too.
  // An answer without any version gives four zeros but is not marked outdated; it only gets the
  // warning at the end.
  struct Row {
    const char* answer;
    int32_t version[4];
    bool outdated;
    const char* endWarning;  // logged by the check at the end
  } rows[] = {
      {"!comp_date!=Mar 3 2019", {0, 0, 0, 0}, false, "A firmware update MAY be necessary"},
      {"!comp_date!=Jan 1 2024 V2.0.0-0005", {2, 0, 0, 5}, false, "The programming tool is outdated"},
      {"!comp_date!=Jan 1 2020 V1.0.9-0001", {1, 0, 9, 1}, true, "A firmware update MAY be necessary"},
      {"!comp_date!=Jan 1 2020 V1.1", {1, 1, 0, 0}, true, "A firmware update MAY be necessary"},
      {"!comp_date!=Jan 1 2020 V1.1.3-0001", {1, 1, 3, 1}, false, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer);
    ASSERT_EQ(Transfer_Start(2, 0x30), 1);
    Handle(row.answer, 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(XutPartner.version[i], row.version[i]);
    const std::string line3 = PleaseWait_Snapshot(false).line3;
    EXPECT_EQ(line3.find(" **OUTDATED**") != std::string::npos, row.outdated) << line3;
    // Jumps over the transfer itself: from state 11 the driver's next step sends "!run!" and makes
    // the version check.
    XutTransfer.state = 11;
    // Empties the log first, so that the counts below see only what the final check writes.
    DrainLog();
    EXPECT_EQ(Next(), "!run!");
    const Lines log = DrainLog();
    EXPECT_EQ(Count(log, "Info: Transfer via RS-232 / 3964R finished"), 1);
    if (row.endWarning) {
      EXPECT_EQ(Count(log, row.endWarning), 1);
      EXPECT_EQ(Count(log, "   Device Firmware  : V"), 1);
      EXPECT_EQ(XutTransfer.showErrorsTab, 1);
    } else {
      EXPECT_EQ(Count(log, "Warning:"), 0) << xfer::PeerResult{0, log}.Text();
    }
    // Cleared after each row, so that the next row with a warning has to raise the flag by its own
    // check.
    XutTransfer.showErrorsTab = 0;
  }
}

TEST_F(LineProtocol, ProgramTransferQueriesSendsAndFinishes) {
  // The driver takes its program lines from the loaded application, so this has to come before the
  // start.
  ASSERT_EQ(APPL_LoadPages(LOAD_SRC_PC_FILE, XUT_SOURCE_DIR "/data/programs/default.xut", nullptr, LOAD_PASSWORD_CHECKED), 1);
  ASSERT_EQ(Transfer_Start(2, 0x30), 1);
  const Lines sent = Converse(kTerminal, "!finish_transfer!");
  ASSERT_GE(sent.size(), 7u);
  EXPECT_EQ(Lines(sent.begin(), sent.begin() + 6),
            (Lines{"!comp_date!", "!hardware_name!", "!software_name!", "!software_art_nr!", "!software_step!",
                   "!receive_program!"}));
  // The file name is made from the article number the terminal gave, 11221.
  EXPECT_STREQ(LastFirmwareFileName, "art11221.hex");
  EXPECT_EQ(XutTransfer.state, 10);
  // Seven of the sent lines are not program lines: the five queries, "!receive_program!" and
  // "!finish_transfer!".
  EXPECT_EQ(XutTransfer.currentLine, int32_t(sent.size()) - 7);
  EXPECT_EQ(Next(), kNothing);  // waiting for the terminal
  // This answer does two things: it ends the wait of state 10, so that "!run!" can follow, and it
  // keeps the missing fonts in mind for the question after the transfer.
  Handle("!fonts_missing!", 2);
  EXPECT_EQ(XutTransfer.fontsMissing, 1);
  EXPECT_EQ(Next(), "!run!");
  EXPECT_EQ(XutTransfer.state, 13);
  EXPECT_EQ(Next(), kNothing);
  EXPECT_EQ(XutTransfer.finishRequest, 0);
  // The main timer finishes and asks about the missing fonts; yes sends them.
  Transfer_Finish(0);
  EXPECT_EQ(XutTransfer.warningState, 1);
  EXPECT_EQ(XutTransfer.warningKind, 3);
  // 2 is the yes of the user. Transfer_ShowWarnings() then closes the question and starts a
  // transfer of kind 4, which begins with its queries from the top.
  XutTransfer.warningState = 2;
  Transfer_ShowWarnings();
  EXPECT_EQ(XutTransfer.warningState, 0);
  EXPECT_EQ(XutTransfer.kind, 4);
  EXPECT_EQ(XutTransfer.direction, 2);
  EXPECT_EQ(Next(), "!comp_date!");
}

TEST_F(LineProtocol, QuestionsOfTheToolAndTheirAnswers) {
  // Kind 2 is raised by a boot loader in place of the application or by an old step on ARM7
  // hardware, kind 1 by a query left without an answer. A yes skips the queries still open: after
  // "!software_name!" the article number and step are no longer asked, and "!receive_program!"
  // comes next.
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> terminal;
    int32_t kind;       // the question raised
    int32_t answer;     // 2 yes, 3 no
    const char* after;  // the next line the driver sends
  } rows[] = {
      {"boot loader, yes", {{"!comp_date!", "!comp_date!=x"}, {"!hardware_name!", "!hardware_name!=Tovik"},
                            {"!software_name!", "!software_name!=BOOT 1"}}, 2, 2, "!receive_program!"},
      {"boot loader, no", {{"!comp_date!", "!comp_date!=x"}, {"!hardware_name!", "!hardware_name!=Tovik"},
                           {"!software_name!", "!software_name!=BOOT 1"}}, 2, 3, LineProtocol::kNothing},
      {"old step on ARM7", {{"!comp_date!", "!comp_date!=x"}, {"!hardware_name!", "!hardware_name!=QVR-Quillon"},
                            {"!software_name!", "!software_name!=XUTV1"}, {"!software_art_nr!", "!software_art_nr!=5"},
                            {"!software_step!", "!software_step!=10"}}, 2, 2, "!receive_program!"},
      {"no answer, yes", {{"!comp_date!", "!comp_date!=x"}}, 1, 2, "!receive_program!"},
      {"no answer, no", {{"!comp_date!", "!comp_date!=x"}}, 1, 4, LineProtocol::kNothing},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DrainLog();
    ASSERT_EQ(Transfer_Start(2, 0x30), 1);
    // Runs the dialog until it raises its question; the limit of 20 steps makes a missing question
    // fail the assertion below instead of looping on.
    for (int step = 0; step < 20 && XutTransfer.warningState == 0; ++step) {
      const std::string line = Next();
      for (const auto& a : row.terminal)
        if (a.first == line) Handle(a.second.c_str(), 2);
      // Looked at after the answers are given, so that a query with an entry in the table has had
      // its chance to leave state 1 before time passes.
      if (XutTransfer.state == 1 && row.kind == 1) Seconds(4);  // the next query stays unanswered
    }
    ASSERT_EQ(XutTransfer.warningState, 1);
    EXPECT_EQ(XutTransfer.warningKind, row.kind);
    EXPECT_STREQ(XutTransfer.warningCaption, "Transfer problem");
    EXPECT_EQ(Next(), kNothing) << "nothing is sent while the question is open";
    XutTransfer.warningState = row.answer;
    Transfer_ShowWarnings();
    EXPECT_EQ(XutTransfer.warningState, 0);
    EXPECT_EQ(Next(), row.after);
    // Only 2 lets the driver go on. After 3 or 4 it stays silent, and neither asks for the
    // transfer to be finished.
    if (row.answer != 2) {
      EXPECT_EQ(XutTransfer.finishRequest, 0);
    }
  }
  // A step below the wanted one is accepted for hardware that is no ARM7 type.
  ASSERT_EQ(Transfer_Start(2, 0x30), 1);
  Next();
  // Answers are taken whichever query is open. The name has to come before the step, since it
  // decides how step 10 is judged: a question for QVR-Quillon in the table above, only a log line
  // for Tovik.
  Handle("!hardware_name!=Tovik", 2);
  Handle("!software_step!=10", 2);
  EXPECT_EQ(XutTransfer.warningState, 0);
  EXPECT_EQ(Count(DrainLog(), "Ignoring different SW-step-number for old hardware (Tovik), rcvd step=10, wanted=15"), 1);
}

TEST_F(LineProtocol, FirmwareTransferQueriesTheBootLoaderAndSendsFrames) {
  // 32 bytes around 0x200, each holding the low byte of its address: 0x1F0 to 0x20F.
  for (uint32_t a = 0x1F0; a < 0x210; ++a) ASSERT_EQ(Firmware_PutByte(a, uint8_t(a)), 1);
  ASSERT_EQ(Transfer_Start(2, 0x32), 1);
  EXPECT_EQ(XutTransfer.kind, 2);
  // In a firmware transfer the line counters hold addresses: the first used one, and the last one
  // as the total.
  EXPECT_EQ(XutTransfer.currentLine, 0x1F0);
  EXPECT_EQ(XutTransfer.totalLines, 0x20F);
  const std::vector<std::pair<std::string, std::string>> bootLoader = {
      {"!software_art_nr!", "!software_art_nr!=11221"}, {"!comp_date!", "!comp_date!=Jan 1 2020 V1.1.3-0001"},
      {"!call_boot!", "!bootloader_active!"},           {"!hardware_name!", "!hardware_name!=Tovik"},
      {"!software_name!", "!software_name!=BOOT 2"},    {"!protocol_info!", "!protocol_info!:bs=3216,bd=(96)"},
      {"!receive_firmware!", "!ready_for_firmware!"},
  };
  const Lines sent = Converse(bootLoader, "!finish_transfer!");
  // Nine lines of dialog, two frames and "!finish_transfer!". The compilation date is asked twice,
  // before and after the call of the boot loader.
  ASSERT_EQ(sent.size(), 12u);
  EXPECT_EQ(Lines(sent.begin(), sent.begin() + 9),
            (Lines{"!software_art_nr!", "!comp_date!", "!call_boot!", "!call_boot!", "!comp_date!", "!hardware_name!",
                   "!software_name!", "!protocol_info!", "!receive_firmware!"}));
  EXPECT_EQ(XutTransfer.warningState, 0) << "a boot loader is what a firmware transfer wants";
  EXPECT_STREQ(XutPartner.protocolInfo, "bs=3216,bd=(96)");
  // Two frames: no frame crosses the 512-byte boundary at 0x200.
  for (int f = 0; f < 2; ++f) {
    const std::string& frame = sent[size_t(9 + f)];
    // 16 data bytes and 8 bytes around them. The address stands at offset 2, low byte first: 0x1F0
    // for the first frame, 0x200 for the second.
    ASSERT_EQ(frame.size(), 24u);
    EXPECT_EQ(GetLE32(reinterpret_cast<const uint8_t*>(frame.data()) + 2), f == 0 ? 0x1F0u : 0x200u);
    // The checksum byte is chosen so that all bytes of a frame add up to 0 modulo 256.
    uint8_t sum = 0;
    for (char c : frame) sum = uint8_t(sum + uint8_t(c));
    EXPECT_EQ(sum, 0);
  }
  EXPECT_EQ(XutTransfer.currentLine, XutTransfer.totalLines.load());
}

TEST_F(LineProtocol, ImportCallbackKeepsTheHintAndAsksForThePassword) {
  ProgramHeaderInfo hint{3, 0, "ask the author"};
  EXPECT_EQ(Transfer_ImportCallback(&hint), 1);
  EXPECT_STREQ(XutTransfer.passwordHint, "ask the author");
  ProgramHeaderInfo password{2, 0, "secret"};
  // The hook plays the dialog that asks the user: it sets passwordRequest to 2 when the entered
  // key fits and to 3 when it is refused. The callback returns 1 to go on and 2 to give up, which
  // is also the result when no hook is set.
  struct Row {
    void (*hook)();
    int result;
  } rows[] = {
      {[] { XutTransfer.passwordRequest = XutTransfer.passwordKey == PasswordToKey("secret") ? 2 : 3; }, 1},
      {[] { XutTransfer.passwordRequest = 3; }, 2},
      {nullptr, 2},
  };
  for (const Row& row : rows) {
    Transfer_AskPasswordHook = row.hook;
    EXPECT_EQ(Transfer_ImportCallback(&password), row.result);
    // The request is cleared whatever the outcome, so an old answer cannot serve the next
    // question.
    EXPECT_EQ(XutTransfer.passwordRequest, 0);
  }
  Transfer_AskPasswordHook = nullptr;
  ProgramHeaderInfo empty{2, 0, ""};
  EXPECT_EQ(Transfer_ImportCallback(&empty), 1);
}

TEST_F(LineProtocol, UdpGreetingAdoptsAPeerOnlyWhileNoTransferRunsWithAnother) {
  CvUdpContext* link = &XUT_TransferLink;
  CvUDP_InitContext(link);
  CvUDP_SetPacketHandler(link, XUT_Prot_UdpPacketHandler, 0);
  ASSERT_EQ(CvUDP_Open(link, 2, cantest::kLoopback, 0, cantest::kLoopback, 0), 1);
  // Calls the packet handler directly with a made-up sender port, so one socket can play several
  // peers and no packet has to travel.
  auto from = [&](uint16_t port, const std::string& text) {
    std::memcpy(link->senderAddr, cantest::kLoopback, 4);
    link->senderPort = port;
    return XUT_Prot_UdpPacketHandler(link, 0, CVUDP_XUT_APP, int(text.size()),
                                     reinterpret_cast<const uint8_t*>(text.data()));
  };
  char line[XUT_LINE_SIZE];
  EXPECT_EQ(from(40001, "!comp_date!"), 0x10000);
  EXPECT_EQ(XutTransfer.medium, 7);
  EXPECT_EQ(XutTransfer.kind, 1);
  EXPECT_EQ(XutTransfer.direction, 1);
  ASSERT_EQ(XUT_Prot_TakeUdpLine(line, sizeof line), 1);
  EXPECT_STREQ(line, "!comp_date!");
  // From here on the peer is fixed: a greeting from port 40002 would be adopted in normal
  // operation, but now the remote end stays at 40001.
  APPL_SetRunMode(3);  // a transfer with that peer runs
  from(40002, "!comp_date!");
  from(40002, "a line of a stranger");
  EXPECT_EQ(XUT_Prot_TakeUdpLine(line, sizeof line), 0) << "the stranger's lines are not taken";
  uint8_t remote[4], local[4];
  uint16_t remotePort = 0, localPort = 0;
  CvUDP_GetEnds(link, local, &localPort, remote, &remotePort);
  EXPECT_EQ(remotePort, 40001);
  XutUdp.ackPending = 1;
  // The single byte 0x10 clears the pending acknowledge and is not handed on as a line.
  from(40001, "\x10");  // an acknowledge only
  EXPECT_EQ(XutUdp.ackPending, 0);
  EXPECT_EQ(XUT_Prot_TakeUdpLine(line, sizeof line), 0);
  from(40001, "v vn=\"A\"\r\n");
  ASSERT_EQ(XUT_Prot_TakeUdpLine(line, sizeof line), 1);
  // The line end of the packet is cut off before the line is handed out.
  EXPECT_STREQ(line, "v vn=\"A\"");
  APPL_SetRunMode(0);
  APPL_CloseCvUdpLink();
}

}  // namespace
