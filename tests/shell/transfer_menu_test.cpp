// The Transfer menu's commands: captions and enabling, the serial checks, send
// and read over a socat pty pair with the Python 3964R peer (files compared by
// cmp), the COM-port list, the local addresses against `ip`, the openABK read
// against the Python openABK server, the file-transfer utility's titles.
#include <QApplication>
#include <QComboBox>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "can_test_util.h"
#include "devices/storage.h"
#include "net/abk_client.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/serial_names.h"
#include "project/file_password.h"
#include "runtime/appl_clear.h"
#include "shell/main_form.h"
#include "shell/transfer_commands.h"
#include "shell_env.h"
#include "transfer_fixture.h"
#include "base/tool_state.h"

namespace {

// Runs the Transfer menu's commands against real counterparts: a pty pair, Python peer processes
// and system tools, while a hook answers and records the message boxes. The fixture selects the
// serial medium, and tests change the global ToolSet to reach the others. A transfer test starts
// its peer first, then the command, waits for a finish request in XutTransfer, and calls
// Transfer_Finish and Transfer_Stop itself. Only after the peer has exited are the files compared.
constexpr const char* kDemo = XUT_SOURCE_DIR "/data/programs/default.xut";

// Global because the hooks are plain functions without a place for state. Tests clear it before a
// step whose boxes they count or look up by index.
std::vector<std::string> g_boxes;
// The text is recorded before the answer is chosen, and the mask separates the button set from the
// other bits of the type.
int AnswerBoxes(const char* text, const char*, uint32_t type, int32_t) {
  g_boxes.push_back(text);
  // "No" to the save question; every other box its default (OK).
  return (type & MB_BUTTONMASK) == MB_YESNOCANCEL ? mrNo : MsgBox_DefaultResult(type);
}
// A box that has only an OK button cannot be cancelled, so it gets OK; every other box is
// cancelled.
int CancelBoxes(const char* text, const char*, uint32_t type, int32_t) {
  g_boxes.push_back(text);
  return (type & MB_BUTTONMASK) == MB_OK ? mrOk : mrCancel;
}

// Gives -1 if the program could not be started, otherwise what Process_Wait returns; callers take
// 0 as success.
int RunProgram(const std::vector<std::string>& argv) {
  int pid = 0;
  return Process_Spawn(argv, &pid, false) == 0 ? Process_Wait(pid) : -1;
}

class TransferMenu : public xfer::PtyTest {
 protected:
  void SetUp() override {
    xfer::PtyTest::SetUp();
    previous_ = MsgBox_SetHook(AnswerBoxes);
    g_boxes.clear();
    ToolSet.TransferMedium = 2;
    ToolSet.SerialIntfNr = 1;
    ToolSet.SerialBaudrate = 115200;
    std::snprintf(ToolSet.RemoteIP, sizeof ToolSet.RemoteIP, "192.168.0.242:55556");
  }
  void TearDown() override {
    MsgBox_SetHook(previous_);
    SerialNames_SetDeviceFolder("");
    // The transfer tests switch the manual clock off. It is switched on here because a failed
    // ASSERT leaves the test body early, while TearDown still runs.
    Clock_SetManual(true);
    xfer::PtyTest::TearDown();
  }
  // The peer works on end "b" of the pty pair, the program on "a". Waiting until it is ready keeps
  // the command from sending before the peer has opened its device. With "terminal" the file
  // receives the lines, with "sender" it supplies them.
  void StartPeer(const char* role, const std::string& file) {
    std::string why;
    peer_ = std::make_unique<PeerProcess>();
    ASSERT_TRUE(xfer::StartPython(*peer_, "peer_3964r.py", {Path("b"), role, file}, &why)) << why;
    ASSERT_TRUE(xfer::AwaitReady(*peer_, lines_)) << "the peer did not open its device (python3-serial?)";
  }
  // The stamps of two saves differ: both files without them, compared by cmp.
  int Cmp(const std::string& a, const std::string& b) {
    // The stripped copies go to two scratch files that each call overwrites, so the compared files
    // themselves stay unchanged. The result is 0 when cmp finds them identical.
    xfer::WriteFile(Path("a.cmp"), xfer::WithoutSaveStamps(xfer::ReadFile(a), false));
    xfer::WriteFile(Path("b.cmp"), xfer::WithoutSaveStamps(xfer::ReadFile(b), false));
    return RunProgram({"cmp", Path("a.cmp"), Path("b.cmp")});
  }

  MessageBoxHook previous_ = nullptr;
  std::unique_ptr<PeerProcess> peer_;
  std::vector<std::string> lines_;
  ToolCommandPort tools_;
  TransferUiPort ui_;
};

TEST_F(TransferMenu, CaptionsAndEnablingFollowTheMedium) {
  // A program has to be loaded first, since sending is enabled only when the first page has a
  // name.
  ASSERT_EQ(LoadPages(LOAD_SRC_PC_FILE, kDemo, nullptr, LOAD_PASSWORD_CHECKED), 1);
  ToolSet.CanBaudrate = 250;
  ToolSet.TerminalNodeID = 7;
  std::snprintf(ToolSet.LocalIP, sizeof ToolSet.LocalIP, "10.0.0.5");
  ToolSet.RemoteSerialNumber = -1;
  struct Case {
    int32_t medium;
    const char* caption;
    // "available" is the expected state of both reading and sending; with a named page loaded the
    // two do not differ.
    bool available, can, serial, udp;
  } cases[] = {
      {1, "Connection &Parameters : CAN, 250 kBit/sec (CAN CURRENTLY NOT AVAILABLE)", false, true, false, false},
      {6, "Connection &Parameters : CAN, 250 kBit/sec (CAN CURRENTLY NOT AVAILABLE)", false, true, false, false},
      {2, "Connection &Parameters : Serial port, COM1", true, false, true, false},
      {5,
       "Connection &Parameters : TCP/IP, 192.168.0.242:55556 (TCP/IP COMMUNICATION CURRENTLY NOT AVAILABLE)",
       false, false, false, false},
      {7, "Connection &Parameters : UDP/IP, 192.168.0.242:55556", true, false, false, true},
      {99, "Connection &Parameters : unknown medium", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.medium);
    ToolSet.TransferMedium = c.medium;
    // The view is taken anew after each change of ToolSet, so no refresh call is needed between
    // the cases.
    const TransferMenuView v = TransferMenu_View();
    EXPECT_EQ(v.connectionCaption, c.caption);
    EXPECT_EQ(v.readEnabled, c.available);
    EXPECT_EQ(v.sendEnabled, c.available);
    EXPECT_EQ(v.canChecked, c.can);
    EXPECT_EQ(v.serialChecked, c.serial);
    EXPECT_EQ(v.udpChecked, c.udp);
    EXPECT_TRUE(v.firmwareEnabled);  // the serial driver runs, whatever the medium
    EXPECT_EQ(v.canCaption, "&CAN (CANopen SDO, remote node ID = 7)");
    EXPECT_EQ(v.localIpCaption, "&Local &IP : 10.0.0.5");
    EXPECT_EQ(v.serialNumberCaption, "Remote Serial Number : -1");
  }
  // Without a named first page nothing can be sent.
  ToolSet.TransferMedium = 7;
  // A zero as first character makes the page name empty. Reading stays enabled, because it does
  // not need a program to be present.
  eep_pages[0].hdr.pn[0] = 0;
  EXPECT_FALSE(TransferMenu_View().sendEnabled);
  EXPECT_TRUE(TransferMenu_View().readEnabled);
  Language = LANGUAGE_GERMAN;
  // rfind with position 0 tests for a prefix, so the rest of the German caption is left open.
  EXPECT_EQ(TransferMenu_View().connectionCaption.rfind("Verbindungs-&Parameter : UDP/IP", 0), 0u);
  Language = LANGUAGE_ENGLISH;
  // Without a COM port the serial medium is not available.
  ToolSet.TransferMedium = 2;
  ToolSet.SerialIntfNr = 0;
  EXPECT_EQ(TransferMenu_View().connectionCaption,
            "Connection &Parameters : Serial port, COM0 (SERIAL PORT CURRENTLY NOT AVAILABLE)");
  EXPECT_FALSE(TransferMenu_View().firmwareEnabled);
}

TEST_F(TransferMenu, OutOfRangeRatesBecome19200) {
  // The rate the user wants, how the boxes are answered, and what must follow. 500 and 230400 lie
  // outside 1200..115200 and become 19200, while 38400 is kept. In the last case the box is
  // cancelled, so nothing is prepared and the port stays at 115200.
  struct Case {
    int32_t setting;
    MessageBoxHook answer;
    int ready;
    int32_t rate;
  } cases[] = {{500, AnswerBoxes, 1, 19200}, {230400, AnswerBoxes, 1, 19200}, {38400, AnswerBoxes, 1, 38400},
               {500, CancelBoxes, 0, 115200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    // Opened again for each case, so that the rate left by the case before does not count and the
    // box always has 115200 to report.
    ASSERT_EQ(SER_Open(1, 115200, 32), 1);
    ToolSet.SerialBaudrate = c.setting;
    MsgBox_SetHook(c.answer);
    g_boxes.clear();
    EXPECT_EQ(PrepareSerialTransfer(), c.ready);
    EXPECT_EQ(ComPortBitRate, c.rate);
    ASSERT_EQ(g_boxes.size(), 1u);  // the application changed the rate: asked first
    EXPECT_NE(g_boxes[0].find("(115200 bit/sec)"), std::string::npos) << g_boxes[0];
  }
  // A port that does not open: the problem box, nothing prepared.
  MsgBox_SetHook(AnswerBoxes);
  StrCopyBounded(SerialDeviceName, Path("missing").c_str(), sizeof SerialDeviceName);
  SER_Open(1, 19200, 0);
  // Cleared after the failed open, so that the first box found below comes from the two checks.
  g_boxes.clear();
  EXPECT_EQ(CheckSerialPortOpen(), 0);
  EXPECT_EQ(PrepareSerialTransfer(), 0);
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_NE(g_boxes[0].find("The serial port (\"" + Path("missing") + "\") could not be opened."), std::string::npos);
}

TEST_F(TransferMenu, SendsToAndReadsFromA3964RPeer) {
  ASSERT_EQ(LoadPages(LOAD_SRC_PC_FILE, kDemo, nullptr, LOAD_PASSWORD_CHECKED), 1);
  // Saved before the program is cleared: this file is what the peer sends later and also the
  // reference for what arrives.
  ASSERT_EQ(SaveProgramFile(Path("sent.xut").c_str(), SAVE_MASK_ALL), 1);
  xfer::WriteFile(Path("expected.txt"), xfer::TransferLines(false));
  // The peer is a separate process running in real time, so the program's clock must run as well.
  Clock_SetManual(false);
  // Send.
  StartPeer("terminal", Path("lines.txt"));
  ASSERT_EQ(TransferCmd_SendProgram(tools_, ui_, 1), 1);
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_NE(g_boxes.back().find("Serial Interface Settings: " + Path("a") + ", 115200 bit/sec."), std::string::npos);
  // A negative finishRequest means that no end has been requested yet. Sending also waits for
  // state 13, while the read further down waits for the request alone.
  ASSERT_TRUE(cantest::WaitFor([] { return XutTransfer.state == 13 && XutTransfer.finishRequest >= 0; }, 60000));
  // The test hands the request on itself. The peer's exit is awaited afterwards, so that its file
  // is complete before the comparison.
  Transfer_Finish(XutTransfer.finishRequest);
  Transfer_Stop();
  peer_->WaitExit(10000);
  EXPECT_EQ(peer_->status(), 0);
  EXPECT_EQ(Cmp(Path("lines.txt"), Path("expected.txt")), 0);
  // Read it back from a terminal that holds it.
  APPL_Clear(1);
  T3964R_Init(0);
  StartPeer("sender", Path("sent.xut"));
  g_boxes.clear();
  ASSERT_EQ(TransferCmd_ReadProgram(tools_, ui_), 1);
  ASSERT_TRUE(cantest::WaitFor([] { return XutTransfer.finishRequest >= 0; }, 60000));
  Transfer_Finish(0);
  Transfer_Stop();
  peer_->WaitExit(10000);
  ASSERT_EQ(SaveProgramFile(Path("got.xut").c_str(), SAVE_MASK_ALL), 1);
  EXPECT_EQ(Cmp(Path("got.xut"), Path("sent.xut")), 0);
}

TEST_F(TransferMenu, ReadOverUdpOrTcpSaysSoAndStartsNothing) {
  for (int32_t medium : {5, 7}) {
    ToolSet.TransferMedium = medium;
    g_boxes.clear();
    EXPECT_EQ(TransferCmd_ReadProgram(tools_, ui_), 0);
    ASSERT_EQ(g_boxes.size(), 1u);
    // Kind 0 shows that no transfer was begun.
    EXPECT_EQ(XutTransfer.kind, 0);
  }
  // The boxes are cleared in each pass, so this is the message of the last medium, 7.
  EXPECT_EQ(g_boxes[0], "Reading the application over UDP/IP is not available.");
  ToolSet.TransferMedium = 5;
  EXPECT_EQ(TransferCmd_SendProgram(tools_, ui_, 1), 0);  // medium 5 stops after its message
}

TEST_F(TransferMenu, SendsTheUserFontsToA3964RPeer) {
  ASSERT_EQ(LoadPages(LOAD_SRC_PC_FILE, kDemo, nullptr, LOAD_PASSWORD_CHECKED), 1);
  // Fonts left in other slots would be exported as well and appear among the expected lines.
  STOR_FreeAllFontSlots();
  // a font of 8 x 2 pixels for the codes 0x41..0x42
  const std::string font = Path("BIGFONT1.fnt");
  // The length 12 must be given: the data begins with a zero byte, at which a plain C string would
  // end. The same 12 appears as size=12 in the exported line.
  xfer::WriteFile(font, std::string("\x00\x00\x02\x00\x41\x42\x08\x02\x81\x42\x24\x18", 12));
  ASSERT_EQ(STOR_LoadFontSlotFile(0, font.c_str()), 1);
  // what goes out: the font data lines only
  SetProgramExportIsFileSave(0);
  BeginProgramExport(0x2000);
  std::string expected;
  while (NextProgramLine(2)) expected += std::string(ProgramLine) + "\r\n";
  // Makes sure the reference holds the font at all; otherwise two files without it could compare
  // as equal.
  ASSERT_NE(expected.find("F ufont0=\"BIGFONT1\" size=12"), std::string::npos) << expected;
  ASSERT_EQ(expected.find("v vn="), std::string::npos);
  xfer::WriteFile(Path("expected.txt"), expected);
  Clock_SetManual(false);
  ToolSet.SerialBaudrate = 300;  // outside 1200..115200: 19200, kept in the setting
  StartPeer("terminal", Path("lines.txt"));
  ASSERT_EQ(TransferCmd_SendFonts(tools_, ui_), 1);
  EXPECT_EQ(ToolSet.SerialBaudrate, 19200);
  EXPECT_EQ(XutTransfer.kind, 4);
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_NE(g_boxes.back().find("switch terminal to \"RECEIVE FROM RS-232\".\r\n Serial Interface Settings: " +
                                Path("a") + ", 19200 bit/sec."),
            std::string::npos)
      << g_boxes.back();
  ASSERT_TRUE(cantest::WaitFor([] { return XutTransfer.state == 13 && XutTransfer.finishRequest >= 0; }, 60000));
  Transfer_Finish(XutTransfer.finishRequest);
  Transfer_Stop();
  peer_->WaitExit(10000);
  EXPECT_EQ(Cmp(Path("lines.txt"), Path("expected.txt")), 0);
  // The slots are global, so the font would otherwise still be loaded in the tests that follow.
  STOR_FreeAllFontSlots();
}

TEST_F(TransferMenu, FontsOverTcpIpSayItIsMissingAndStartNothing) {
  ToolSet.TransferMedium = 5;
  EXPECT_EQ(TransferCmd_SendFonts(tools_, ui_), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0],
            "Transfer via TCP/IP has not been implemented here yet. \r\nFor the moment, use other file transfer "
            "utilities. Sorry.");
  EXPECT_EQ(XutTransfer.kind, 0);
  // a faulty application the user does not send: nothing either
  struct Refuse : TransferUiPort {
    // Only this answer is replaced; everything else behaves as in the port the other tests use.
    int ConfirmApplication(const char*) override { return 0; }
  } refuse;
  // Back to the serial medium, because medium 5 ends with its own message. With no box shown, the
  // refusal must have stopped the command before the prompt to switch the terminal.
  ToolSet.TransferMedium = 2;
  g_boxes.clear();
  EXPECT_EQ(TransferCmd_SendFonts(tools_, refuse), 0);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(XutTransfer.kind, 0);
}

TEST_F(TransferMenu, ComPortsPresentByOneNumberingRule) {
  // Qt needs an application object before any widget exists. Declared ahead of the combo box, it
  // is also destroyed after it.
  auto app = MakeQtApplication();
  std::filesystem::create_directories(Path("dev"));
  // Ports are looked up in this folder, so the result does not depend on the devices of the
  // machine.
  SerialNames_SetDeviceFolder(Path("dev"));
  QComboBox combo;
  // Port 3 has no device yet, but it is the one in use, so it is listed as invalid and selected
  // rather than dropped.
  FillComPortCombo(&combo, 3);
  ASSERT_EQ(combo.count(), 2);  // "none" even without ports, so the port can be given up
  EXPECT_EQ(combo.itemText(0).toStdString(), "none / don't occupy");
  EXPECT_EQ(combo.itemText(1).toStdString(), "COM3 *INVALID*");
  EXPECT_EQ(combo.currentIndex(), 1);
  // A pty as a USB adapter and as the third built-in port.
  std::filesystem::create_symlink(Path("b"), Path("dev/ttyUSB0"));
  std::filesystem::create_symlink(Path("b"), Path("dev/ttyS2"));
  std::filesystem::create_symlink(Path("b"), Path("dev/ttyS02"));  // not a name of the rule
  // ttyS2 counts as COM3 and ttyUSB0 as COM65. The list follows these numbers, not the order in
  // which the links were made, so COM65 is at index 2.
  FillComPortCombo(&combo, 65);
  ASSERT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.itemText(0).toStdString(), "none / don't occupy");
  EXPECT_EQ(combo.itemText(1).toStdString(), "COM3  " + Path("dev/ttyS2"));
  EXPECT_EQ(combo.itemText(2).toStdString(), "COM65  " + Path("dev/ttyUSB0"));
  EXPECT_EQ(combo.currentIndex(), 2);
  // Port 0 stands for no port and selects the first entry.
  FillComPortCombo(&combo, 0);
  EXPECT_EQ(combo.currentIndex(), 0);
  // The serial driver's start-up opens COM3 by the same rule.
  std::string path;
  ASSERT_TRUE(SerialNames_PathOf(3, &path));
  EXPECT_EQ(path, Path("dev/ttyS2"));
  StrCopyBounded(SerialDeviceName, path.c_str(), sizeof SerialDeviceName);
  EXPECT_EQ(SER_Open(1, 19200, 0), 1);
  EXPECT_EQ(CheckSerialPortOpen(), 1);
  EXPECT_FALSE(SerialNames_PathOf(0, nullptr));
  EXPECT_FALSE(SerialNames_PathOf(193, nullptr));
}

TEST_F(TransferMenu, LocalAddressesAreThoseIpShows) {
  const std::string out = Path("ip.txt");
  // The argument after the script becomes $0 in sh -c, so the path reaches the redirection without
  // being pasted into the quoted text.
  ASSERT_EQ(RunProgram({"sh", "-c",
                 "ip -j -4 addr | python3 -c 'import json,sys;"
                 "[print(a[\"local\"]) for i in json.load(sys.stdin) for a in i.get(\"addr_info\",[])]' > \"$0\"",
                 out}),
            0);
  // Sets, because neither the order nor a repeated address matters here.
  std::set<std::string> expected;
  std::istringstream in(xfer::ReadFile(out));
  for (std::string l; std::getline(in, l);) expected.insert(l);
  const std::vector<std::string> got = LocalIPv4Addresses(10);
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);
  // Two empty sets would be equal too, so at least one address is required.
  EXPECT_FALSE(expected.empty());
}

TEST_F(TransferMenu, OpenAbkDefinitionsFromThePythonServer) {
  PeerProcess server;
  std::string why;
  // With -u Python does not buffer its output, so the line with the port arrives as soon as it is
  // printed.
  ASSERT_TRUE(server.StartProgram({"python3", "-u", XUT_SOURCE_DIR "/tests/net/abk_server.py", "normal"}, &why)) << why;
  std::string port;
  // The server reports its port itself. All lines so far are searched on each poll, and from "port
  // 4711" the part after the first five characters is kept.
  ASSERT_TRUE(cantest::WaitFor([&] {
    for (const std::string& l : server.Lines())
      if (l.rfind("port ", 0) == 0) port = l.substr(5);
    return !port.empty();
  }, 30000));
  char error[81] = "";
  // The bad address comes first and must give -1; the same error buffer is then used for the real
  // server.
  EXPECT_EQ(TransferCmd_ReadAbkDefinitions("nonsense:xx", error, sizeof error), -1);
  const std::string address = "127.0.0.1:" + port;
  EXPECT_EQ(TransferCmd_ReadAbkDefinitions(address.c_str(), error, sizeof error), 1) << error;
  EXPECT_STREQ(ToolSet.RemoteIP, address.c_str());
  bool found = false;
  // One variable named "Temp" is enough, whatever else the server defines.
  for (const AbkVarMeta& r : ABK_SessionVars) found |= std::strcmp(r.Name, "Temp") == 0;
  EXPECT_TRUE(found);
}

TEST_F(TransferMenu, FileTransferUtilityTitles) {
  std::snprintf(ToolSet.RemoteIP, sizeof ToolSet.RemoteIP, "10.1.2.3:4567");
  // Each medium is turned into flags, and the title is built from the flags alone. Thus 0x11 and
  // 0x14 share YMODEM and differ in the medium, and the unknown medium 99 gets the same flags as
  // the serial port.
  struct Case {
    int32_t medium;
    int32_t flags;
    std::string title;
  } cases[] = {
      {1, 0x52, "XUT File Transfer via CANopen, object 0x5112"},  // 0x50: no protocol word
      {6, 0x52, "XUT File Transfer via CANopen, object 0x5112"},  // 0x50: no protocol word
      {2, 0x11, "XUT File Transfer via serial port (\"" + Path("a") + "\"), YMODEM"},
      {99, 0x11, "XUT File Transfer via serial port (\"" + Path("a") + "\"), YMODEM"},
      {5, 0x14, "XUT File Transfer via TCP/IP, YMODEM"},
      {7, 0x80, "XUT File Transfer via Ethernet / UDP, remote=10.1.2.3:4567"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FtuFlagsForMedium(c.medium), c.flags) << c.medium;
    EXPECT_EQ(FtuWindowTitle(c.flags), c.title);
  }
  // None of the media above yields these flags, so they are passed in directly. With 0 there is no
  // medium to name.
  EXPECT_EQ(FtuWindowTitle(0x22), "XUT File Transfer via CAN, FTP");
  EXPECT_EQ(FtuWindowTitle(0), "XUT File Transfer - unknown transfer medium");
}

}  // namespace
