// The firmware update command: a two-part image written by the Python peer
// and turned into Intel HEX by srec_cat (srecord), its identification box and
// status line, and the frames a boot loader (the Python 3964R peer on a socat
// pty pair) receives, checked against the image; the refusals, the filter of
// the last file and a port that cannot be opened at the start.
#include <functional>
#include <string>
#include <vector>

#include "base/common_text.h"
#include "can_test_util.h"
#include "platform/message_box.h"
#include "project/tool_module.h"
#include "shell/access_levels.h"
#include "shell/firmware_update.h"
#include "transfer_fixture.h"

namespace {

// One message box as the code under test raised it. AnswerBox appends these in order of
// appearance, so the index in g_boxes tells which box came first.
struct Box {
  std::string text, caption;
  uint32_t type;
};
std::vector<Box> g_boxes;
// Chooses the button for a recorded box; SetUp installs AgreeToAll and a test may replace it with
// its own rule.
std::function<int(const Box&)> g_answer;

// The box is stored before the answer is chosen, so it stays on record whatever the answer does. A
// null caption becomes an empty string, since a std::string must not be built from a null pointer.
int AnswerBox(const char* text, const char* caption, uint32_t type, int32_t) {
  g_boxes.push_back({text, caption ? caption : "", type});
  return g_answer ? g_answer(g_boxes.back()) : MsgBox_DefaultResult(type);
}

// Yes to the note and the identification, OK to the rest.
int AgreeToAll(const Box& box) {
  // The mask drops the icon and default-button bits; without it MB_YESNOCANCEL | MB_ICONWARNING |
  // MB_DEFBUTTON2 would not compare equal to MB_YESNOCANCEL.
  const uint32_t buttons = box.type & MB_BUTTONMASK;
  return buttons == MB_YESNOCANCEL ? mrYes : buttons == MB_OKCANCEL ? mrOk : MsgBox_DefaultResult(box.type);
}

// Holds its own copies of the dialog's fields so they can be checked after the command has
// returned. The brace list in ChooseFirmwareFile fills it by position, so both must keep the same
// order.
struct Request {
  std::string title, filter, proposed, folder, defaultExt;
  int32_t filterIndex, help;
};

class RecordingPort : public FirmwareUpdatePort {
 public:
  // The request is recorded in either case; an empty file then plays the cancelled dialog,
  // returning 0 and leaving *chosen untouched.
  int ChooseFirmwareFile(const FileDialogRequest& r, std::string* chosen) override {
    requests.push_back({r.title, r.filter, r.proposedName, r.initialDir, r.defaultExt, r.filterIndex, r.helpContext});
    if (file.empty()) return 0;
    *chosen = file;
    return 1;
  }
  void ShowFirmwareStatus(const char* text) override { status.push_back(text); }
  std::string file;
  std::vector<Request> requests;
  std::vector<std::string> status;
};

class FirmwareUpdate : public xfer::PtyTest {
 protected:
  void SetUp() override {
    xfer::PtyTest::SetUp();
    // The hook is global to the process, so the former one is kept for TearDown to put back.
    previous_ = MsgBox_SetHook(AnswerBox);
    g_boxes.clear();
    g_answer = AgreeToAll;
    ToolSet.TransferMedium = 2;
    ToolSet.SerialIntfNr = 1;
    ToolSet.SerialBaudrate = 115200;
    AccessLevels_Reset();
    AccessPasswords_SetPath(Path("no.access"));
  }
  void TearDown() override {
    MsgBox_SetHook(previous_);
    // A test's answer may hold references to its local variables or to the fixture; dropping it
    // here keeps it from outliving them.
    g_answer = nullptr;
    AccessLevels_Reset();
    // The transfer test switches to the real clock, so the manual one is restored whichever test
    // ran.
    Clock_SetManual(true);
    xfer::PtyTest::TearDown();
  }
  // The two parts (0 and 0x80000000, an identification record in part 1) as one HEX file.
  void MakeImage() {
    std::vector<std::string> out;
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(xfer::RunTool({"python3", XUT_SOURCE_DIR "/tests/firmware_peer.py", "parts", Path("p1.bin"),
                             Path("p2.bin")},
                            &out),
              0);
    // The offset applies to the input named just before it: p1.bin stays at 0 and p2.bin moves to
    // 0x80000000.
    ASSERT_EQ(xfer::RunTool({"srec_cat", Path("p1.bin"), "-binary", Path("p2.bin"), "-binary", "-offset",
                             "0x80000000", "-o", Path("image.hex"), "-intel"}),
              0)
        << "srec_cat (srecord) missing?";
  }
  MessageBoxHook previous_ = nullptr;
  RecordingPort port_;
};

TEST_F(FirmwareUpdate, TwoPartImageReachesTheBootLoader) {
  MakeImage();
  PeerProcess peer;
  std::string why;
  std::vector<std::string> lines;
  ASSERT_TRUE(xfer::StartPython(peer, "peer_3964r.py", {Path("b"), "boot", Path("frames.bin")}, &why)) << why;
  // The peer must have its end of the line open before the command starts sending.
  ASSERT_TRUE(xfer::AwaitReady(peer, lines)) << "the peer did not open its device (python3-serial?)";
  AccessLevel = 9;  // no password asked at level 9
  port_.file = Path("image.hex");
  // The peer is a separate process running in real time, so the transfer cannot run on a clock
  // that only the test advances.
  Clock_SetManual(false);
  ASSERT_EQ(FirmwareCmd_UpdateViaSerialPort(port_), 1);
  ASSERT_EQ(g_boxes.size(), 3u);
  EXPECT_EQ(g_boxes[0].caption, "Terminal Firmware Update");
  EXPECT_EQ(g_boxes[0].type, uint32_t(MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2));
  EXPECT_NE(g_boxes[0].text.find("Click 'YES', if you have understood and accepted this important note."),
            std::string::npos);
  EXPECT_EQ(g_boxes[1].caption, "Update TERMINAL FIRMWARE");
  // The ranges include their last address: 0x000 to 0x3FF is 1024 bytes and 0x80000000 to
  // 0x800002FF is 768, together the 1792 handed to check2 below.
  EXPECT_EQ(g_boxes[1].text,
            "Info from loaded firmware-file:\r\n\r\n"
            "   Title : \"Terminal V1.1.3\"\r\n"
            "   Software article nr  : 11221\r\n"
            "   Firmware Version          :  V 1.1.3-1\r\n"
            "   Software step nr     : 15\r\n"
            "   Software step date : 009320\r\n"
            "   Compilation date     : Jan 22 2020\r\n"
            "   Hardware profile     : ARM7-7inch\r\n"
            "\nAddress range:\r\n"
            "   0x00000000...0x000003FF  (part 1 of the firmware)\r\n"
            "   0x80000000...0x800002FF  (part 2 of the firmware)"
            "\r\n\nIs this information correct, and compatible with your hardware ?");
  EXPECT_EQ(g_boxes[2].caption, "Update ****TERMINAL FIRMWARE**** via RS232/V24");
  EXPECT_NE(g_boxes[2].text.find("Serial Interface Settings: " + Path("a") + ", 115200 bit/sec."), std::string::npos);
  ASSERT_EQ(port_.status.size(), 3u);
  EXPECT_EQ(port_.status[0], "Loading firmware from SEGMENTED BINARY file");
  EXPECT_EQ(port_.status[1], "Loaded firmware (0x000000..0x800002FF)");
  EXPECT_EQ(port_.status[2], "Sending firmware to target");
  EXPECT_STREQ(LastFirmwareFileName, Path("image.hex").c_str());

  // The command returns once the transfer is under way, so the end is awaited here. Both
  // conditions are needed because finishRequest is passed on in the next call.
  ASSERT_TRUE(cantest::WaitFor([] { return XutTransfer.state == 13 && XutTransfer.finishRequest >= 0; }, 120000))
      << "state " << XutTransfer.state;
  Transfer_Finish(XutTransfer.finishRequest);
  Transfer_Stop();
  peer.WaitExit(20000);
  // Added to the lines AwaitReady has already taken, so the search for FRAMES covers the peer's
  // output from both stages.
  for (const std::string& l : peer.Lines()) lines.push_back(l);
  EXPECT_EQ(peer.status(), 0);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  EXPECT_NE(all.find("FRAMES "), std::string::npos) << all;
  std::vector<std::string> check;
  EXPECT_EQ(xfer::RunTool({"python3", XUT_SOURCE_DIR "/tests/firmware_peer.py", "check2", Path("frames.bin"),
                           "1792", Path("p1.bin"), "0", Path("p2.bin"), "0x80000000"},
                          &check),
            0)
      << (check.empty() ? "" : check.back());
  EXPECT_EQ(AccessLevel, 9);  // a granted level stays
}

TEST_F(FirmwareUpdate, RefusalsEndTheCommandAndTheLastFileChoosesTheFilter) {
  // In both the note answer and the filter index, 0 marks a stage the command must not reach; the
  // size checks below turn it into an expected count of 0 or 1.
  struct Case {
    const char* name;
    int32_t level;
    int noteAnswer;  // 0: the note is not reached
    const char* lastFile;
    int32_t levelAfter;
    int32_t filterIndex;  // 0: no file dialog
  } cases[] = {
      {"level 0, prompt cancelled", 0, 0, "*.bi2", 0, 0},
      {"No to the note", 9, mrNo, "*.bi2", 0, 0},
      {"Cancel to the note", 9, mrCancel, "*.bi2", 0, 0},
      {"upper-case HEX", 9, mrYes, "/old/ART11221.HEX", 9, 2},
      {"lower-case hex", 9, mrYes, "art11221.hex", 9, 2},
      {"segmented binary", 9, mrYes, "*.bi2", 9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccessLevel = c.level;
    StrCopyBounded(LastFirmwareFileName, c.lastFile, sizeof LastFirmwareFileName);
    g_boxes.clear();
    // A fresh port has an empty file name, which cancels the dialog, and no requests left from the
    // case before.
    port_ = RecordingPort{};  // the file dialog is cancelled
    // The answer refers to this round's case, so it has to be set anew in each round.
    g_answer = [&](const Box& box) { return box.caption == "Terminal Firmware Update" ? c.noteAnswer : mrOk; };
    EXPECT_EQ(FirmwareCmd_UpdateViaSerialPort(port_), 0);
    // Refusing the note takes level 9 back to 0, while a cancelled file dialog leaves it at 9.
    EXPECT_EQ(AccessLevel, c.levelAfter);
    EXPECT_EQ(g_boxes.size(), c.noteAnswer ? 1u : 0u);
    ASSERT_EQ(port_.requests.size(), c.filterIndex ? 1u : 0u);
    if (!c.filterIndex) continue;
    const Request& r = port_.requests[0];
    // The index counts the pairs in the filter text from 1: BI2 is 1, HEX is 2. Both ART11221.HEX
    // and art11221.hex give 2, so case does not matter.
    EXPECT_EQ(r.filterIndex, c.filterIndex);
    EXPECT_EQ(r.title, "Update FIRMWARE from hex file");
    EXPECT_EQ(r.filter, "SEGMENTED Binary Files (*.bi2)|*.BI2|Old C167 HEX files (*.hex)|*.HEX");
    EXPECT_EQ(r.proposed, c.lastFile);
    EXPECT_EQ(r.defaultExt, "BI2");
    EXPECT_EQ(r.help, 315);
    EXPECT_STREQ(LastFirmwareFileName, c.lastFile);  // a cancelled dialog keeps it
    EXPECT_TRUE(port_.status.empty());
  }
  // The extension counts only with its dot and at the very end; "hex" and "a.hexx" fall back to 1.
  EXPECT_EQ(FirmwareFilterIndex(".hex"), 2);
  EXPECT_EQ(FirmwareFilterIndex("hex"), 1);
  EXPECT_EQ(FirmwareFilterIndex("a.hexx"), 1);
}

TEST_F(FirmwareUpdate, AnUnreadableFileAndAPortThatWillNotOpenStartNothing) {
  AccessLevel = 9;
  xfer::WriteFile(Path("junk.hex"), "this is not a HEX file\r\n");
  port_.file = Path("junk.hex");
  EXPECT_EQ(FirmwareCmd_UpdateViaSerialPort(port_), 0);
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[1].caption, "Send firmware for C167 to device via RS-232 / 3964R");
  // rfind with position 0 tests for a prefix, so the reason after the bracket is left open.
  EXPECT_EQ(g_boxes[1].text.rfind("Could not read or analyse the FIRMWARE file.\r\n  (", 0), 0u) << g_boxes[1].text;
  EXPECT_EQ(port_.status.back(), "Loading the FIRMWARE failed");

  // The port is gone when the user confirms the instructions: the driver's box,
  // no transfer, and the status line does not claim one.
  MakeImage();
  port_ = RecordingPort{};
  port_.file = Path("image.hex");
  g_boxes.clear();
  // Changes the device name while the third box is open: the image is loaded by then, but the port
  // is not yet opened, so only the opening can fail.
  g_answer = [this](const Box& box) {
    if (box.caption == "Update ****TERMINAL FIRMWARE**** via RS232/V24")
      StrCopyBounded(SerialDeviceName, Path("gone").c_str(), sizeof SerialDeviceName);
    return AgreeToAll(box);
  };
  EXPECT_EQ(FirmwareCmd_UpdateViaSerialPort(port_), 0);
  EXPECT_EQ(XutTransfer.kind, 0);
  // Boxes 0 to 2 are the note, the identification and the instructions, which makes the driver's
  // error number 3.
  ASSERT_GE(g_boxes.size(), 4u);
  EXPECT_EQ(g_boxes[3].caption, "Error");
  for (const std::string& s : port_.status) EXPECT_NE(s, "Sending firmware to target");
}

}  // namespace
