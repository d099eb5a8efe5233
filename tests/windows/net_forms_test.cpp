// The openABK mapping window and the DHCP / discovery window, offscreen.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/appl_data.h"
#include "base/common_text.h"
#include "net/abk_client.h"
#include "windows/dhcp_server_form.h"
#include "windows/open_abk_form.h"
#include "net_fixture.h"
#include "netns_pair.h"
#include "py_process.h"
#include "toolbase/help.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "runtime/appl_clear.h"
#include "shell_env.h"

namespace {

std::vector<std::string> Items(QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
  return out;
}

// Replaces the list's selection by the rows with these names; a name that is not in the list is
// passed over.
void Select(QListWidget* list, const std::vector<std::string>& names) {
  list->clearSelection();
  for (int i = 0; i < list->count(); ++i)
    for (const std::string& n : names)
      if (list->item(i)->text().toStdString() == n) {
        // The Select flag adds the row to the selection, where a plain setCurrentRow would replace
        // it. The current row moves along, so the last match ends up as the current one.
        list->setCurrentRow(i, QItemSelectionModel::Select);
      }
}

// The window maps between two global tables: the application's variable definitions and the names
// read from the server. The fixture fills both with names that overlap in different ways, so one
// set of data covers free, connected and taken names.
class OpenAbkFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = MakeQtApplication();
    Language = LANGUAGE_ENGLISH;
    APPL_Clear(1);
    ABK_ClearRemoteVarTable();
    // The application: Temp on another channel, three variables on openABK.
    Define(0, "Temp", 0);
    Define(1, "Conn1", 32);
    Define(2, "Conn2", 32);
    Define(3, "Conn3", 33);
    // Built after the definitions, because an index made earlier would not contain these names.
    APPL_BuildVarNameIndex();
    // What a session read from the server.
    Remote("Temp", 1);
    AbkVarMeta* speed = Remote("Speed", 1);
    StrCopyBounded(speed->Unit, "rpm", sizeof speed->Unit);
    speed->RangeMax = 100;
    speed->Factor = 1;
    Remote("Ratio", 1)->Factor = 0.5f;
    StrCopyBounded(Remote("<b>Bold</b>", 1)->Comment, "<i>not markup</i>", 80);
    Remote("Conn1", 1);
    Remote("Conn2", 1);
    Remote("Conn3", 1);
    Remote("Mbox1", 2);
  }
  void TearDown() override {
    // The window has to go while the application object still exists; app_ is destroyed with the
    // fixture, after TearDown.
    CloseOpenAbkForm();
    ABK_ClearRemoteVarTable();
    APPL_Clear(1);
  }
  std::unique_ptr<QApplication> app_;
  static void Define(int slot, const char* name, int channel) {
    EEP_VarDef& d = APPL_VarDefs()[slot];
    std::memset(&d, 0, sizeof d);
    StrCopyBounded(d.Name, name, sizeof d.Name);
    d.CommChannel = uint8_t(channel);
  }
  // Takes the first entry without a name and returns a pointer into the table, so callers can add
  // a unit, range or comment. Kind 1 is listed as a variable, kind 2 as a mailbox. A full table
  // gives null.
  static AbkVarMeta* Remote(const char* name, uint32_t kind) {
    for (AbkVarMeta& r : ABK_SessionVars)
      if (!r.Name[0]) {
        StrCopyBounded(r.Name, name, ABK_NAME_SIZE);
        r.Kind = kind;
        r.Factor = 1;
        return &r;
      }
    return nullptr;
  }
};

}  // namespace

TEST_F(OpenAbkFormTest, ListsCaptionsMetaDataAndText) {
  ASSERT_EQ(ShowOpenAbkForm(1), 1);
  TopenABKForm* f = OpenAbkForm();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->windowTitle().toStdString(), "openABK");
  EXPECT_EQ(f->PageControl1->currentWidget(), f->TS_Variables);
  EXPECT_EQ(f->InfoBox->toPlainText().toStdString(),
            "Hold the SHIFT- or CTRL-key pressed\nto select multiple items in the lists.");
  // The server has seven variables, of which Conn1 to Conn3 are already connected, so four remain.
  // Temp stays on offer because the application's variable of that name uses another channel.
  EXPECT_EQ(Items(f->LB_ABKVariables), (std::vector<std::string>{"Temp", "Speed", "Ratio", "<b>Bold</b>"}));
  EXPECT_EQ(Items(f->LB_XUTVariables), (std::vector<std::string>{"Conn1", "Conn2", "Conn3"}));
  EXPECT_EQ(f->Caption_VarsLeft->text().toStdString(), "4 unused openABK variables");
  EXPECT_EQ(f->Caption_VarsRight->text().toStdString(), "3 connected XUT variables");
  EXPECT_EQ(f->Caption_MBoxLeft->text().toStdString(), "unused openABK mailboxes");  // one name: no number
  EXPECT_EQ(f->Caption_MBoxRight->text().toStdString(), "XUT vars on Mailboxes");
  // The flag marks a server name that the application already uses for something else.
  EXPECT_EQ(ABK_FindRemoteVariable("Temp")->Flags & ABK_FLAG_NAME_TAKEN, ABK_FLAG_NAME_TAKEN);
  EXPECT_EQ(ABK_FindRemoteVariable("Speed")->Flags & ABK_FLAG_NAME_TAKEN, 0u);

  Select(f->LB_ABKVariables, {"Speed"});
  EXPECT_TRUE(f->Btn_Var_ABK2XUT->isEnabled());
  EXPECT_EQ(f->InfoBox->toPlainText().toStdString(), "Meta data for 'Speed' :\nUnit:rpm, Range:0.0...100.0");
  // A name or comment with markup shows as its text.
  Select(f->LB_ABKVariables, {"<b>Bold</b>"});
  EXPECT_EQ(f->InfoBox->toPlainText().toStdString(), "Meta data for '<b>Bold</b>' :\n<i>not markup</i>");
  // The comment must reach the rich text box escaped; as real markup its tags would vanish from
  // the plain text.
  EXPECT_EQ(f->InfoBox->toHtml().indexOf("<i>not"), -1);
  EXPECT_EQ(f->Caption_VarsLeft->textFormat(), Qt::PlainText);
  // A name without meta data leaves the box as it was.
  Select(f->LB_ABKVariables, {"Temp"});
  EXPECT_EQ(f->InfoBox->toPlainText().toStdString(), "Meta data for '<b>Bold</b>' :\n<i>not markup</i>");

  ShowOpenAbkForm(2);
  EXPECT_EQ(f->HelpTopic(), 3031);
  ShowOpenAbkForm(4);
  EXPECT_EQ(f->HelpTopic(), 3033);
  ShowOpenAbkForm(7);
  // Value 7 leads to the same help topic as 4.
  EXPECT_EQ(f->HelpTopic(), 3033);
  ShowOpenAbkForm(1);
  EXPECT_EQ(f->HelpTopic(), 3030);
  f->PageControl1->setCurrentWidget(f->TS_EventLog);
  // The topic follows the page in front, also when the user changes it, not just the value given
  // on opening.
  EXPECT_EQ(f->HelpTopic(), 3000);
}

TEST_F(OpenAbkFormTest, TransfersAndOkChangeTheApplication) {
  ShowOpenAbkForm(1);
  TopenABKForm* f = OpenAbkForm();
  Select(f->LB_ABKVariables, {"Temp", "Ratio"});
  f->Btn_Var_ABK2XUTClick();
  EXPECT_EQ(Items(f->LB_ABKVariables), (std::vector<std::string>{"Speed", "<b>Bold</b>"}));
  // Both transferred names are placed ahead of the connected ones, in the server's order.
  EXPECT_EQ(Items(f->LB_XUTVariables), (std::vector<std::string>{"Temp", "Ratio", "Conn1", "Conn2", "Conn3"}));
  EXPECT_EQ(f->Caption_VarsLeft->text().toStdString(), "2 unused openABK variables");
  Select(f->LB_XUTVariables, {"Conn1"});
  f->Btn_Var_XUT2ABKClick();
  EXPECT_EQ(Items(f->LB_XUTVariables), (std::vector<std::string>{"Temp", "Ratio", "Conn2", "Conn3"}));
  // Cancel keeps the marks in the table and the application as it was.
  f->Btn_CancelClick();
  EXPECT_FALSE(f->isVisible());
  // Up to here the transfers are only marks: the application still has Temp on its old channel.
  EXPECT_EQ(APPL_VarDefs()[0].CommChannel, 0);
  ShowOpenAbkForm(1);
  EXPECT_EQ(Items(f->LB_XUTVariables), (std::vector<std::string>{"Temp", "Ratio", "Conn2", "Conn3"}));

  // OK is the step that carries the marks over into the variable definitions.
  f->Btn_OkClick();
  EXPECT_FALSE(f->isVisible());
  const EEP_VarDef* d = APPL_VarDefs();
  EXPECT_STREQ(d[0].Name, "Temp");  // overwritten in its place
  EXPECT_EQ(d[0].CommChannel, 32);
  EXPECT_EQ(d[0].OptionFlags, 1);
  EXPECT_EQ(d[0].DAQ_Channel, -1);
  EXPECT_EQ(d[0].ScaleFactor, 1);
  // Conn1 went: the two behind it moved up by one.
  EXPECT_STREQ(d[1].Name, "Conn2");
  EXPECT_STREQ(d[2].Name, "Conn3");
  // Ratio is new and goes behind the rest. Without Conn1 the order Temp, Conn2, Conn3 fills slots
  // 0 to 2, so it lands in slot 3.
  EXPECT_STREQ(d[3].Name, "Ratio");
  EXPECT_EQ(d[3].SDO_Data_Type, 8);  // Factor 0.5: REAL32
  // An empty name ends the table, so the removal has left no stale copy behind.
  EXPECT_EQ(d[4].Name[0], 0);
}

TEST_F(OpenAbkFormTest, RemovingLeavesTheUsersOwnVariable) {
  // Marked towards the server, a name taken by a variable not on openABK stays.
  ShowOpenAbkForm(1);
  TopenABKForm* f = OpenAbkForm();
  Select(f->LB_ABKVariables, {"Temp"});
  // Temp is marked towards the application and then back again, which must end as if it had not
  // been touched.
  f->Btn_Var_ABK2XUTClick();
  Select(f->LB_XUTVariables, {"Temp"});
  f->Btn_Var_XUT2ABKClick();
  f->Btn_OkClick();
  EXPECT_STREQ(APPL_VarDefs()[0].Name, "Temp");
  EXPECT_EQ(APPL_VarDefs()[0].CommChannel, 0);
  CloseOpenAbkForm();
  // Unlike OK and Cancel, which hide the window, this call destroys it.
  EXPECT_EQ(OpenAbkForm(), nullptr);
}

namespace {

// Holds the last argument of the process the form wanted to start. It is a global so that the
// starter, a lambda without captures, can write to it.
std::string g_opened;

// Runs the discovery window against helper scripts in a separate network namespace, so real
// sockets are used without touching the machine's own network.
class DhcpFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = MakeQtApplication();
    Language = LANGUAGE_ENGLISH;
    ToolSet.LocalIP[0] = 0;
    ToolSet.RemoteIP[0] = 0;
    ToolSet.TransferMedium = 1;
    std::memset(&DHCP_Device, 0, sizeof DHCP_Device);
    g_opened.clear();
    ToolDirs.Browser[0] = 0;
    // Replaces the start of a browser: the address is noted and 0 is returned as for a successful
    // start.
    Help_SetProcessStarter([](const std::vector<std::string>& argv) {
      g_opened = argv.back();
      return 0;
    });
  }
  void TearDown() override {
    Help_SetProcessStarter(nullptr);
    std::memset(&DHCP_Device, 0, sizeof DHCP_Device);
    // The test has moved into the tool's namespace, and tests after it expect the original one.
    pair_.Leave();
  }
  // The window after OK, with the discovery reply of the responder's mode listed.
  std::unique_ptr<TDHCP_Server> Discover(const std::vector<std::string>& mode) {
    auto f = std::make_unique<TDHCP_Server>();
    f->show();
    PyProcess responder("abk_responder.py", mode, "python3", pair_.OnDevice());
    // Waits until the responder is listening, since a request sent earlier would go unanswered.
    EXPECT_EQ(responder.ReadLine(5000), "ready");
    f->Btn_OkClick();
    EXPECT_TRUE(f->Timer1->isActive());
    // Polls at most 20 times and stops at the first device, so a missing reply cannot hang the
    // test. The caller checks how many devices came in.
    for (int i = 0; i < 20 && f->logic.devices.empty(); ++i) f->Timer1Timer();
    return f;
  }
  NetnsPair pair_{"10.77.1.10/24", {"10.77.1.20/24"}};
  std::unique_ptr<QApplication> app_;
};

}  // namespace

TEST_F(DhcpFormTest, IntroductionCountdownAndDumps) {
  SKIP_WITHOUT_NETNS(pair_);
  // Entered before the form opens its sockets, which belong to the namespace they are created in.
  ASSERT_TRUE(pair_.EnterTool());
  TDHCP_Server f;
  EXPECT_EQ(f.windowTitle().toStdString(), "DHCP Server / Discover Ethernet Devices by Korvo");
  f.show();
  // Showing the window replaces the title given by the constructor.
  EXPECT_EQ(f.windowTitle().toStdString(), "OpenABK 'Discovery'");
  EXPECT_EQ(f.Lab_Info->text().toStdString(), "Waiting for your 'OK' to start...");
  EXPECT_TRUE(f.Memo1->toPlainText().startsWith("This function may be used to 'discover' an Korvo-Device"));
  EXPECT_FALSE(f.CB_Devices->isVisible());
  EXPECT_FALSE(f.Btn_Connect->isVisible());
  EXPECT_EQ(f.Lab_Info->textFormat(), Qt::PlainText);

  PyProcess device("dhcp_device.py", {"10.77.1.10"}, "python3", pair_.OnDevice());
  ASSERT_EQ(device.ReadLine(5000), "ready");
  f.Btn_OkClick();
  ASSERT_EQ(f.logic.state, DHCP_ST_RUNNING) << f.logic.memo;
  EXPECT_TRUE(f.Memo1->toPlainText().startsWith("Waiting for reception of OpenABK-'Discovery'... My IP = 127.0.0.1 ."));
  f.Timer1Timer();
  EXPECT_EQ(f.Lab_Info->text().toStdString(), "Step 2: Waiting for reception ... 10 seconds left");
  // A 30-byte datagram on port 68.
  std::string thirty;
  // Writes the bytes 00 to 0f in hex and starts over, 30 bytes in all, so the dump is easy to
  // recognise by its order.
  for (int i = 0; i < 30; ++i) thirty += "0" + std::string(1, "0123456789abcdef"[i % 16]);
  device.WriteLine("raw 68 " + thirty);
  // The datagram must be on its way before the next tick looks for it.
  ASSERT_EQ(device.ReadLine(3000), "sent");
  f.Timer1Timer();
  EXPECT_TRUE(f.Memo1->toPlainText().contains("Rx  Non-DHCP: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 00 01"))
      << f.Memo1->toPlainText().toStdString();

  // Shortens the wait to 1.5 s. Each tick takes off 100 ms, which makes 15 labels with a countdown
  // and a 16th with the result.
  f.logic.discoveryCountdown = 1500;
  std::vector<std::string> labels;
  while (f.logic.state == DHCP_ST_RUNNING) {
    f.Timer1Timer();
    labels.push_back(f.Lab_Info->text().toStdString());
  }
  ASSERT_EQ(labels.size(), 16u);
  // Seconds are rounded to the nearest, with halves going up: 1500 ms shows 2, 1400 down to 500
  // show 1, and 400 and less show 0.
  EXPECT_EQ(labels[0], "Step 2: Waiting for reception ... 2 seconds left");
  EXPECT_EQ(labels[1], "Step 2: Waiting for reception ... 1 second left");     // 1.4 s before the end
  EXPECT_EQ(labels[10], "Step 2: Waiting for reception ... 1 second left");    // 0.5 s
  EXPECT_EQ(labels[11], "Step 2: Waiting for reception ... 0 seconds left");   // 0.4 s
  EXPECT_EQ(labels[14], "Step 2: Waiting for reception ... 0 seconds left");
  EXPECT_EQ(labels[15], "'Discovery' finished, but no device was found.");
  EXPECT_FALSE(f.Timer1->isActive());

  Language = LANGUAGE_GERMAN;
  // The texts are chosen when the window is shown, so a change of language needs it closed and
  // opened again.
  f.close();
  f.show();
  EXPECT_EQ(f.Lab_Info->text().toStdString(), "Warte auf Ihr 'OK' um zu starten...");
  f.Btn_OkClick();
  f.Timer1Timer();
  EXPECT_EQ(f.Lab_Info->text().toStdString(), "Schritt 2: Warte auf Empfang ... noch 10 Sekunden");
  f.close();
  Language = LANGUAGE_ENGLISH;
}

TEST_F(DhcpFormTest, WrongAddressListingConnectAndOk) {
  SKIP_WITHOUT_NETNS(pair_);
  ASSERT_TRUE(pair_.EnterTool());
  auto f = Discover({"moved", "10.77.1"});
  // One reply gives two entries, the address it came from and the different one it reported.
  ASSERT_EQ(f->logic.devices.size(), 2u) << f->logic.memo;
  EXPECT_TRUE(f->Memo1->toPlainText().contains(
      "Warning: An OpenABK-Server reported a wrong address.\n"
      "       Guess 10.77.1.99 is wrong, and 10.77.1.20 is correct."));
  EXPECT_TRUE(f->Memo1->toPlainText().contains("Rx from 10.77.1.20:"));
  EXPECT_EQ(f->CB_Devices->count(), 2);
  // Blanks up to column 21, one more, then the name.
  EXPECT_EQ(f->CB_Devices->itemText(0).toStdString(), "10.77.1.20" + std::string(12, ' ') + "srv20");
  EXPECT_EQ(f->CB_Devices->itemText(1).toStdString(), "10.77.1.99" + std::string(12, ' ') + "srv20");
  EXPECT_EQ(f->CB_Devices->currentIndex(), 1);  // the reported one, last and selected
  EXPECT_TRUE(f->CB_Devices->isVisible());
  EXPECT_TRUE(f->Btn_Connect->isVisible());
  f->Btn_OkClick();
  // OK takes over the selected entry, here the reported address, and adds a port because the entry
  // shows none.
  EXPECT_STREQ(ToolSet.RemoteIP, "10.77.1.99:55556");
  // The fixture started with medium 1, so OK has switched the transfer over to the network as
  // well.
  EXPECT_EQ(ToolSet.TransferMedium, 7);
  EXPECT_FALSE(f->isVisible());

  // The third word makes the responder report a web port, which then becomes part of the list
  // entry.
  f = Discover({"one", "10.77.1", "8080"});
  ASSERT_EQ(f->logic.devices.size(), 1u);
  EXPECT_EQ(f->CB_Devices->itemText(0).toStdString(), "10.77.1.20:8080" + std::string(7, ' ') + "srv20");
  f->Btn_ConnectClick();
  // The connect button builds the address from the list entry, port included, and passes it to the
  // replaced process starter.
  EXPECT_EQ(g_opened, "http://10.77.1.20:8080/");
  EXPECT_FALSE(f->isVisible());
  f->FormClose();
}
