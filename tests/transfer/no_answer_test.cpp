// Waits for a peer that cannot come: without a usable CAN interface remote
// connect and the file transfer say so at once and offer the selection; a
// terminal that does not answer the remote control's set-up or the file
// transfer's connect is given up with what to check.
#include <chrono>
#include <functional>
#include <string>

#include "can/can_intf_settings.h"
#include "can/ucan.h"
#include "platform/message_box.h"
#include "shell/transfer_commands.h"
#include "transfer/ftu_client.h"
#include "transfer/remote_control.h"
#include "transfer_fixture.h"

namespace {

std::vector<std::string> g_boxes;
std::chrono::steady_clock::time_point g_firstBoxAt;
int g_answer = mrNo;
// Stands in for the message box: it keeps the text and answers at once, yes/no questions with
// g_answer and others with their default button. The time is taken only while g_boxes is empty, so
// clearing the list also rearms g_firstBoxAt.
int AnswerBoxes(const char* text, const char*, uint32_t type, int32_t) {
  if (g_boxes.empty()) g_firstBoxAt = std::chrono::steady_clock::now();
  g_boxes.push_back(text);
  return (type & MB_BUTTONMASK) == MB_YESNO ? g_answer : MsgBox_DefaultResult(type);
}
int g_selections = 0;
// The comma operator counts the call and then returns 0, whatever the count is.
int CountSelection() { return ++g_selections, 0; }

class NoCanInterface : public xfer::TransferTest {
 protected:
  // The default settings are both applied and handed to UCAN_Init, so the settings and the driver
  // agree that no interface is selected. The box list and the count are cleared last, so that
  // nothing said or asked during these steps counts in a test.
  void SetUp() override {
    xfer::TransferTest::SetUp();
    previous_ = MsgBox_SetHook(AnswerBoxes);
    FTU_ClientClose();
    UCAN_ResetModule();
    CanInterfaceSettings none;
    CanIntf_DefaultSettings(&none);
    CanIntf_ApplySettings(&none);
    UCAN_Init(&none);
    CanIntf_SelectHook = CountSelection;
    g_boxes.clear();
    g_selections = 0;
  }
  // The hooks go first, so closing the client no longer reaches this file's functions, and the
  // base class cleans up last.
  void TearDown() override {
    CanIntf_SelectHook = nullptr;
    MsgBox_SetHook(previous_);
    FTU_ClientClose();
    UCAN_ResetModule();
    xfer::TransferTest::TearDown();
  }
  MessageBoxHook previous_ = nullptr;
  ToolCommandPort tools_;
  TransferUiPort ui_;
};

TEST_F(NoCanInterface, RemoteConnectAndFileTransferSayItAtOnceAndOfferTheSelection) {
  struct Case {
    const char* name;
    std::function<int()> start;
  } cases[] = {
      {"remote connect", [&] { return TransferCmd_ConnectRemote(tools_, ui_); }},
      {"file transfer", [&] { return TransferCmd_StartFileTransferUtility(tools_, nullptr, "/tmp", 0, "*.*"); }},
  };
  // Both mediums must lead to the same CAN message. With two starts and two answers each, this
  // makes eight rounds.
  for (int32_t medium : {1, 6}) {
    ToolSet.TransferMedium = medium;
    for (const Case& c : cases) {
      for (int answer : {mrNo, mrYes}) {
        SCOPED_TRACE(std::string(c.name) + " medium " + std::to_string(medium) + (answer == mrYes ? " yes" : " no"));
        g_boxes.clear();
        g_answer = answer;
        // The count runs on through the rounds, so each one compares with its own starting value.
        const int selections = g_selections;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(c.start(), 0);
        ASSERT_FALSE(g_boxes.empty()) << "nothing said";
        // Measured on the real clock up to the first box, not to the return of start, so the
        // handling of the answer is not included.
        EXPECT_LT(g_firstBoxAt - started, std::chrono::seconds(1));
        EXPECT_EQ(g_boxes[0], "No CAN interface selected: Options \u2192 CAN interface\n\nSelect a CAN interface now ?");
        EXPECT_EQ(g_boxes.size(), 1u) << "nothing asked after it";
        // Yes must open the selection exactly once, no not at all.
        EXPECT_EQ(g_selections, selections + (answer == mrYes ? 1 : 0));
        // Even after yes nothing may have started: CountSelection selects no interface.
        EXPECT_EQ(XutTransfer.kind, 0) << "no transfer started";
        EXPECT_NE(APPL_RunMode, 3);
        EXPECT_EQ(FtuCl.open, 0);
      }
    }
  }
}

// The remote control asks every 3 s; after 30 s without a set-up answer it
// ends with what to check for its medium (the test clock runs).
TEST_F(NoCanInterface, SilentRemoteTerminalIsGivenUpWithWhatToCheck) {
  // With the clock moved by hand, the 30 s pass without real waiting.
  Clock_SetManual(true);
  StrCopyBounded(SerialDeviceName, "/dev/ttyXUT9", sizeof SerialDeviceName);
  std::snprintf(ToolSet.RemoteIP, sizeof ToolSet.RemoteIP, "192.168.0.242:55556");
  struct Case {
    int32_t medium;
    std::string advice;
  } cases[] = {
      {1, "connected to the CAN bus, the CAN interface, the bit rate (" + std::to_string(ToolSet.CanBaudrate) +
              " kBit/s), the node ID (" + std::to_string(ToolSet.TerminalNodeID) + ") and the bus termination."},
      {3, "connected, the serial port (\"/dev/ttyXUT9\") and its bit rate (" + std::to_string(ComPortBitRate) +
              " bit/s)."},
      {7, "on the network, and its address (192.168.0.242:55556)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.medium);
    // Each medium starts from a fresh module and a transfer record filled in by hand, as the loop
    // is called directly and no connect command prepares it. Without the reset, the state the
    // previous medium ended in would carry over.
    RemoteControl_ResetModule();
    TransferDriver.stopRequested = 0;
    XutTransfer.kind = TRANSFER_KIND_REMOTE;
    XutTransfer.medium = c.medium;
    XutTransfer.state = 0;
    XutTransfer.errorText[0] = 0;
    int ms = 0;
    // States below 4 still wait for the set-up answer. The limit of 31000 ends the loop if the
    // remote control never gives up. The step is added after the call, so giving up in the call at
    // 30000 leaves ms at 30100.
    for (; ms <= 31000 && XutTransfer.state < 4; ms += 100) {
      remote_control_loop();
      Clock_AdvanceMs(100);
    }
    EXPECT_GE(ms, 30000) << "given up early";
    EXPECT_EQ(XutTransfer.state, 14);
    EXPECT_EQ(std::string(XutTransfer.errorText),
              "No answer from the terminal within 30 s: check that it is switched on and " + c.advice);
    EXPECT_EQ(TransferDriver.stopRequested, 1);
  }
  // These are globals: a kind left set would look like a running remote control to later tests.
  XutTransfer.kind = XutTransfer.medium = 0;
  XutTransfer.state = 0;
  SerialDeviceName[0] = 0;
}

// The file transfer's connect is repeated every 6 s and given up after ten
// tries with what to check (here on a serial port that takes nothing).
TEST_F(NoCanInterface, SilentFileTransferConnectIsGivenUpWithWhatToCheck) {
  Clock_SetManual(true);
  StrCopyBounded(SerialDeviceName, "/dev/ttyXUT9", sizeof SerialDeviceName);
  FtuCl.open = 0;
  // Opening must succeed although nothing answers on the port; the silence is to be noticed by the
  // connect, not here.
  ASSERT_EQ(FTU_ClientOpen(2), 1);
  FTU_Connect(FtuCl.mode, "xmodem");
  int ms = 0;
  // Ten tries 6 s apart make 60 s, and the limit of 70000 leaves 10 s of room before the loop
  // stops by itself. Giving up in the poll at 60000 leaves ms at 60050.
  for (; ms < 70000 && FtuCl.state == FTU_CL_CONNECTING; ms += 50) {
    ftu_client_poll();
    Clock_AdvanceMs(50);
  }
  EXPECT_GE(ms, 60000) << "given up early";
  // A loop that ran into its limit would still be in the connecting state and fail here.
  EXPECT_EQ(FtuCl.state, FTU_CL_PASSIVE);
  EXPECT_EQ(std::string(FtuCl.errorText),
            "No answer from the terminal within 60 s: check that it is switched on and connected, the serial port "
            "(\"/dev/ttyXUT9\") and its bit rate (" +
                std::to_string(ComPortBitRate) + " bit/s).");
  SerialDeviceName[0] = 0;
}

}  // namespace
