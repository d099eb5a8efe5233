// The 3964R link and the line protocol on it, against an independent Python
// peer (tests/transfer/peer_3964r.py) on the other end of a socat pty pair.
#include <cstring>
#include <functional>
#include <memory>

#include "project/file_password.h"
#include "runtime/appl_load.h"
#include "can_test_util.h"
#include "transfer_fixture.h"
#include "runtime/appl_clear.h"
#include "runtime/sim_calls.h"

namespace {

constexpr const char* kDemo = XUT_SOURCE_DIR "/data/programs/default.xut";

int CountContaining(const std::vector<std::string>& lines, const std::string& part) {
  int n = 0;
  for (const std::string& l : lines) n += l.find(part) != std::string::npos;
  return n;
}

class Link3964R : public xfer::PtyTest {
 protected:
  void StartPeer(const char* role, const std::string& file = "") {
    lines_.clear();
    std::vector<std::string> args = {Path("b"), role};
    if (!file.empty()) args.push_back(file);
    std::string why;
    peer_ = std::make_unique<PeerProcess>();
    ASSERT_TRUE(xfer::StartPython(*peer_, "peer_3964r.py", args, &why)) << why;
    ASSERT_TRUE(xfer::AwaitReady(*peer_, lines_)) << "the peer did not open its device (python3-serial?)";
  }
  // Runs pass once per 10 ms step of the test clock until the peer ends, done
  // holds, maxSteps passed or a minute of real time. An idle step gives the
  // peer a little real time.
  void Serve(const std::function<void()>& pass, int maxSteps, int linkWaitMs, int answerWaitMs,
             const std::function<bool()>& done = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int step = 0; step < maxSteps && std::chrono::steady_clock::now() < end; ++step) {
      Step(linkWaitMs, answerWaitMs);
      const int32_t before = SentCharCount;
      pass();
      if (SentCharCount == before && SER_RxWaiting() == 0) usleep(200);
      for (const std::string& l : peer_->Lines()) lines_.push_back(l);
      if (peer_->Exited() && SER_RxWaiting() == 0) {
        for (int i = 0; i < 5; ++i) pass();  // what came last
        break;
      }
      if (done && done()) break;
    }
  }
  xfer::PeerResult Finish(int ms = 10000) {
    peer_->WaitExit(ms);
    for (const std::string& l : peer_->Lines()) lines_.push_back(l);
    return {peer_->status(), lines_};
  }
  // The transfer ended (its last frame went out) and asks the main timer to finish.
  static bool Ended() { return XutTransfer.state == 13 && XutTransfer.finishRequest >= 0; }
  static void LinkPass() {
    PollCommunication();
    T3964R_Poll();
  }
  // The simulated terminal's share of a main-loop pass, and the main timer's end of a transfer.
  static void TerminalPass() {
    LinkPass();
    XUT_Prot_ReceiveOnTerminal();
    const int32_t finish = XutTransfer.finishRequest;
    if (finish >= 0) Transfer_Finish(finish);
  }

  std::unique_ptr<PeerProcess> peer_;
  std::vector<std::string> lines_;
};

TEST_F(Link3964R, FramesAsThePeerSeesThem) {
  struct Row {
    const char* role;
    const char* ownLine;   // put into the reply buffer before the peer starts
    const char* peerSays;  // the peer's verdict line
    const char* logged;    // a log line of this end, or null
    int received;          // good frames received
    int delivered;         // frames handed to the line handler
  } rows[] = {
      {"a_dle", "A\x10", "FRAME 411010100352", nullptr, 0, 0},
      {"bad_bcc", "", "NAK then answer", "T3964R, line 1358: Checksum error in RECEIVE_BCC", 1, 1},
      {"one_byte", "", "ACK then answer", nullptr, 2, 1},
      {"both_stx", "OWN", "THEN OWN !software_step!=15", "T3964R, line 658: TX-Conflict, rcvd=0x02", 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.role);
    T3964R_Init(0);
    DrainLog();
    StrCopyBounded(T3964R_ReplyLine, row.ownLine, sizeof T3964R_ReplyLine);
    StartPeer(row.role);
    Serve(LinkPass, 3000, 200, 0);
    const xfer::PeerResult r = Finish();
    EXPECT_EQ(r.status, 0) << r.Text();
    EXPECT_EQ(CountContaining(r.lines, row.peerSays), 1) << r.Text();
    const std::vector<std::string> log = DrainLog();
    if (row.logged) {
      EXPECT_EQ(CountContaining(log, row.logged), 1);
    }
    EXPECT_EQ(T3964R.framesReceived, row.received);
    EXPECT_EQ(T3964R.framesDelivered, row.delivered);
  }
}

// The partner's STX comes in the pass in which this end's own line got
// ready, before its STX is out: the partner's frame goes first.
TEST_F(Link3964R, PartnerStxBeforeTheOwnStxIsOutIsAnswered) {
  StrCopyBounded(T3964R_ReplyLine, "OWN", sizeof T3964R_ReplyLine);
  StartPeer("stx_first");
  ASSERT_EQ(T3964R_StateMachine(-1), 1);
  ASSERT_EQ(T3964R.state, 1) << "the own STX is next";
  for (int i = 0; i < 300 && SER_RxWaiting() == 0; ++i) AwaitInput(100);
  uint8_t byte = 0;
  ASSERT_EQ(SER_ReceiveByte(&byte), 1);
  T3964R_StateMachine(byte);
  Serve(LinkPass, 3000, 200, 0);
  const xfer::PeerResult r = Finish();
  EXPECT_EQ(r.status, 0) << r.Text();
  EXPECT_EQ(CountContaining(r.lines, "THEN OWN !software_step!=15"), 1) << r.Text();
}

TEST_F(Link3964R, SilentPartnerGetsAnStxEveryFourSeconds) {
  StrCopyBounded(T3964R_ReplyLine, "X", sizeof T3964R_ReplyLine);
  StartPeer("silence");
  Serve(LinkPass, 1250, 1, 0);  // 12.5 s of the test clock
  peer_->Answer("END " + std::to_string(SentCharCount.load()));
  const xfer::PeerResult r = Finish();
  EXPECT_EQ(r.status, 0) << r.Text();
  EXPECT_EQ(CountContaining(r.lines, "STX 4"), 1) << r.Text();  // at 0 s and about every 4 s
  EXPECT_EQ(CountContaining(DrainLog(), "line 736: Ack-timeout"), 3);
}

// The partner answers the first STX just after this end gave it up: its late
// DLE must not be taken for the answer to a repeated STX, which the partner
// would read as the frame's first data byte.
TEST_F(Link3964R, LateAnswerToAGivenUpStxIsNotTakenForTheNextOne) {
  T3964R_SetPriority(1);
  StrCopyBounded(T3964R_ReplyLine, "X", sizeof T3964R_ReplyLine);
  StartPeer("late_dle");
  Serve(LinkPass, 1000, 1, 0, [] { return T3964R.errors > 0; });
  ASSERT_EQ(CountContaining(DrainLog(), "line 736: Ack-timeout"), 1);
  peer_->Answer("DLE");
  // The test clock stands while the DLE comes and the peer, a receiver waiting
  // for data, decides on what it got.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto decided = [this] {
    for (const std::string& l : lines_)
      if (l == "IDLE" || l.rfind("FRAME", 0) == 0 || l.rfind("BAD", 0) == 0) return true;
    return false;
  };
  while (!decided() && !peer_->Exited() && std::chrono::steady_clock::now() < end) {
    LinkPass();
    for (const std::string& l : peer_->Lines()) lines_.push_back(l);
    usleep(1000);
  }
  Serve(LinkPass, 1000, 1, 0);
  const xfer::PeerResult r = Finish();
  // the peer's acknowledge may still be on its way when it has ended
  for (int i = 0; i < 100 && T3964R.framesSent == 0; ++i) {
    AwaitInput(300);
    LinkPass();
  }
  EXPECT_EQ(r.status, 0) << r.Text();
  EXPECT_EQ(CountContaining(r.lines, "IDLE"), 1) << r.Text();
  EXPECT_EQ(CountContaining(r.lines, "FRAME 58"), 1) << r.Text();
  EXPECT_EQ(T3964R.framesSent, 1);
  EXPECT_EQ(CountContaining(DrainLog(), "T3964R: late DLE after Ack-timeout"), 1);
}

TEST_F(Link3964R, ToolSendsAProgramToAPeerTerminal) {
  ASSERT_EQ(APPL_LoadPages(LOAD_SRC_PC_FILE, kDemo, nullptr, LOAD_PASSWORD_CHECKED), 1);
  const std::string expected = xfer::TransferLines(false);
  StartPeer("terminal", Path("lines.txt"));
  DrainLog();
  ASSERT_EQ(Transfer_Start(2, 0x30), 1);  // send, this end initiates, no thread
  EXPECT_FALSE(TransferThreadActive());
  Serve(TransferThread_Pass, 20000, 500, 500, Ended);
  const xfer::PeerResult r = Finish();
  EXPECT_EQ(r.status, 0) << r.Text();
  EXPECT_EQ(XutTransfer.state, 13);
  EXPECT_EQ(XutTransfer.finishRequest, 0);
  EXPECT_EQ(xfer::WithoutSaveStamps(xfer::ReadFile(Path("lines.txt")), false), xfer::WithoutSaveStamps(expected, false));
  EXPECT_STREQ(XutPartner.hardwareName, "PYTERM");
  EXPECT_STREQ(XutPartner.compDate, "Jan 01 2024");
  EXPECT_EQ(XutPartner.version[3], 1);
  const std::vector<std::string> log = DrainLog();
  EXPECT_EQ(CountContaining(log, "Info: Transfer via RS-232 / 3964R finished, 0 Errors or Warnings"), 1);
  EXPECT_EQ(CountContaining(log, "firmware update MAY"), 0);  // 1.1.3-0001 is the recommended one
  Transfer_Finish(0);
  EXPECT_EQ(APPL_RunMode, 0);
}

TEST_F(Link3964R, SilentTerminalGetsTenRepeatsThenTheAdvice) {
  ToolSet.RemoteSerialNumber = 1234;
  ASSERT_EQ(APPL_LoadPages(LOAD_SRC_PC_FILE, kDemo, nullptr, LOAD_PASSWORD_CHECKED), 1);
  StartPeer("silent");
  DrainLog();
  ASSERT_EQ(Transfer_Start(2, 0x30), 1);
  Serve(TransferThread_Pass, 13000, 500, 0, Ended);
  EXPECT_EQ(XutTransfer.state, 13);
  peer_->Answer("END");
  const xfer::PeerResult r = Finish();
  EXPECT_EQ(r.status, 0) << r.Text();
  std::vector<std::string> sent;
  for (const std::string& l : r.lines)
    if (l.rfind("LINE ", 0) == 0) sent.push_back(l.substr(5));
  std::vector<std::string> expected = {"!comp_date!"};
  for (int repeat = 1; repeat <= 10; ++repeat) {
    if (repeat <= 5) expected.push_back("!connect! sn=1234");
    expected.push_back("!comp_date!");
  }
  EXPECT_EQ(sent, expected) << r.Text();
  const std::vector<std::string> log = DrainLog();
  EXPECT_EQ(CountContaining(log, "The transfer has been aborted without success ."), 1);
  EXPECT_EQ(CountContaining(log, " You may try again with A DIFFERENT serial number ."), 1);
  EXPECT_EQ(CountContaining(log, " On the last (failed) attempt, the serial number was 1234 ."), 1);
  EXPECT_STREQ(XutTransfer.errorText, "Transfer aborted; please read the notes on the tabsheet 'ERRORS and MESSAGES' !");
  EXPECT_EQ(XutTransfer.showErrorsTab, 1);
}

TEST_F(Link3964R, PeerToolProgramsOurTerminal) {
  ASSERT_EQ(APPL_LoadPages(LOAD_SRC_PC_FILE, kDemo, nullptr, LOAD_PASSWORD_CHECKED), 1);
  ASSERT_EQ(SaveProgramFile(Path("sent.xut").c_str(), SAVE_MASK_ALL), 1);
  APPL_Clear(1);
  StartPeer("tool", Path("sent.xut"));
  // While the terminal is in its transfer mode its clock waits for the peer:
  // a peer held back by a loaded machine must not look silent.
  Serve([] {
    if (APPL_RunMode == 3) AwaitInput(500);
    TerminalPass();
  }, 20000, 500, 0);
  const xfer::PeerResult r = Finish();
  EXPECT_EQ(r.status, 0) << r.Text();
  EXPECT_EQ(CountContaining(r.lines, "SENT"), 1) << r.Text();
  EXPECT_EQ(XutTransfer.negotiatedBaudrate, 0);  // 57600 is not a protocol rate
  EXPECT_EQ(APPL_RunMode, 1);                     // "!run!" ended the transfer mode
  ASSERT_EQ(SaveProgramFile(Path("got.xut").c_str(), SAVE_MASK_ALL), 1);
  EXPECT_EQ(xfer::WithoutSaveStamps(xfer::ReadFile(Path("got.xut"))),
            xfer::WithoutSaveStamps(xfer::ReadFile(Path("sent.xut"))));
}

}  // namespace

namespace {

TEST_F(Link3964R, ReadingAProtectedProgramAsksForItsPasswordOutsideTheLock) {
  ASSERT_EQ(APPL_LoadPages(LOAD_SRC_PC_FILE, kDemo, nullptr, LOAD_PASSWORD_CHECKED), 1);
  StrCopyBounded(general_settings.password, "secret", sizeof general_settings.password);
  StrCopyBounded(general_settings.password_hint, "the usual", sizeof general_settings.password_hint);
  ASSERT_EQ(SaveProgramFile(Path("sent.xut").c_str(), SAVE_MASK_ALL), 1);
  struct Case {
    const char* name;
    int32_t answer;     // the main window's answer; 0: the transfer is stopped instead
    const char* peerSays;
    bool imported;
  } cases[] = {{"right password", 2, "RUN", true}, {"wrong password", 3, "STOPPED", false}, {"stopped", 0, "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    APPL_Clear(1);
    T3964R_Init(0);
    ASSERT_EQ(SER_Open(1, 115200, 32), 1);  // nothing left of the case before
    StartPeer("sender", Path("sent.xut"));
    Clock_SetManual(false);
    ASSERT_EQ(Transfer_Start(2, 0x11), 1);  // read the program from the terminal, with the thread
    EXPECT_TRUE(TransferThreadActive());
    ASSERT_TRUE(cantest::WaitFor([] { return XutTransfer.passwordRequest == 1; }, 30000)) << "no password question";
    EXPECT_EQ(XutTransfer.passwordKey, PasswordToKey("secret"));
    EXPECT_STREQ(XutTransfer.passwordHint, "the usual");
    // The waiting thread lets the simulator lock go: it raises the question
    // first and then waits, so the lock comes free just after the question.
    ASSERT_TRUE(cantest::WaitFor(
        [] {
          if (!GetSimulatorLock()->try_lock()) return false;
          GetSimulatorLock()->unlock();
          return true;
        },
        30000))
        << "the lock stays held while the thread waits for the answer";
    if (c.answer) {
      XutTransfer.passwordRequest = c.answer;
      EXPECT_TRUE(cantest::WaitFor([] { return XutTransfer.finishRequest >= 0; }, 30000));
      Transfer_Finish(0);
    }
    Transfer_Stop();
    EXPECT_FALSE(TransferThreadActive());
    EXPECT_EQ(XutTransfer.passwordRequest, 0);
    peer_->WaitExit(c.answer ? 10000 : 0);
    const xfer::PeerResult r = Finish(100);
    if (c.answer) {
      EXPECT_EQ(CountContaining(r.lines, c.peerSays), 1) << r.Text();
    }
    EXPECT_EQ(APPL_GetPageName(0) != nullptr && std::strcmp(eep_pages[0].hdr.pn, "Main") == 0, c.imported);
    Clock_SetManual(true);
  }
}

}  // namespace
