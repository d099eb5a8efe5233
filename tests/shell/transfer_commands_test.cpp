// The Transfer menu's connection parameters and openABK read without a window:
// a fake of the dialogs records what is asked and answers as told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/common_text.h"
#include "base/tool_settings.h"
#include "shell/transfer_commands.h"

namespace {

// Runs the Transfer menu's parameter commands against scripted dialogs. Each fake answers as its
// fields say and records what it was asked, so a test can compare the prompts with what ends up in
// ToolSet. The commands write to that global, so the fixture saves three connection settings
// before each test and puts them back afterwards. Records add up over calls on one fake:
// questions.back() is the latest question, and a test that counts them starts with a new fake.
class FakeAsk : public TransferAskPort {
 public:
  struct Question {
    std::string prompt, proposal;
    int32_t help;
  };
  std::vector<Question> questions;
  std::vector<std::string> messages;  // caption, then text
  std::vector<std::string> items;
  // Starts at -2 so that a list opened without a preselection (-1) differs from one that was never
  // opened.
  int itemSelected = -2;
  bool ok = true;
  std::string typed;  // the entry on OK
  int32_t number = 0;
  int choice = -1;
  int abkWindows = 0;

  // The proposal is what *text holds on entry, so it is recorded before the answer replaces it. On
  // cancel the text stays as it was.
  int EditText(const char* prompt1, const char*, int32_t help, int32_t, const char*, std::string* text) override {
    questions.push_back({prompt1, *text, help});
    if (!ok) return 0;
    *text = typed;
    return 1;
  }
  // There is no separate sign for cancel: the initial value comes back, as if the user had
  // confirmed it unchanged.
  int32_t EditNumber(const char* prompt1, const char*, int32_t help, int32_t initial) override {
    questions.push_back({prompt1, std::to_string(initial), help});
    return ok ? number : initial;
  }
  int ChooseItem(const char* prompt1, const char*, int32_t help, const std::vector<std::string>& list,
                 int selected) override {
    questions.push_back({prompt1, "", help});
    items = list;
    itemSelected = selected;
    return choice;
  }
  // Each box adds two strings, so messages[1] is the text of the first box and a size of 2 means
  // one box.
  void ShowMessage(const char* text, const char* caption, int32_t) override {
    messages.push_back(caption);
    messages.push_back(text);
  }
  void ShowOpenAbkWindow() override { ++abkWindows; }
};

class TransferCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The buffers have the sizes of the settings themselves, so saving and restoring does not
    // shorten an address.
    StrCopyBounded(remoteIp_, ToolSet.RemoteIP, sizeof remoteIp_);
    StrCopyBounded(localIp_, ToolSet.LocalIP, sizeof localIp_);
    serial_ = ToolSet.RemoteSerialNumber;
  }
  void TearDown() override {
    StrCopyBounded(ToolSet.RemoteIP, remoteIp_, sizeof ToolSet.RemoteIP);
    StrCopyBounded(ToolSet.LocalIP, localIp_, sizeof ToolSet.LocalIP);
    ToolSet.RemoteSerialNumber = serial_;
  }
  char remoteIp_[sizeof ToolSet.RemoteIP];
  char localIp_[sizeof ToolSet.LocalIP];
  int32_t serial_;
};

TEST_F(TransferCommandsTest, RemoteAddressAndSerialNumberChangeOnOkOnly) {
  StrCopyBounded(ToolSet.RemoteIP, "10.0.0.7:55556", sizeof ToolSet.RemoteIP);
  FakeAsk cancel;
  cancel.ok = false;
  cancel.typed = "1.2.3.4:5";
  EXPECT_EQ(TransferCmd_EditRemoteIp(cancel), 0);
  EXPECT_STREQ(ToolSet.RemoteIP, "10.0.0.7:55556");
  ASSERT_EQ(cancel.questions.size(), 1u);
  EXPECT_EQ(cancel.questions[0].prompt, "Enter remote IP address and port number");
  EXPECT_EQ(cancel.questions[0].proposal, "10.0.0.7:55556");
  EXPECT_EQ(cancel.questions[0].help, 340);

  FakeAsk ok;
  ok.typed = "192.168.1.20:55557";
  EXPECT_EQ(TransferCmd_EditRemoteIp(ok), 1);
  EXPECT_STREQ(ToolSet.RemoteIP, "192.168.1.20:55557");

  ToolSet.RemoteSerialNumber = 1234;
  // This fake still has ok == false, so 99 is not handed out: EditNumber returns the initial 1234
  // and the setting keeps it.
  cancel.number = 99;
  TransferCmd_EditRemoteSerialNumber(cancel);
  EXPECT_EQ(ToolSet.RemoteSerialNumber, 1234);
  ok.number = 5678;
  TransferCmd_EditRemoteSerialNumber(ok);
  EXPECT_EQ(ToolSet.RemoteSerialNumber, 5678);
  EXPECT_EQ(ok.questions.back().proposal, "1234");
  EXPECT_EQ(ok.questions.back().help, 92);
}

TEST_F(TransferCommandsTest, LocalAddressIsOneOfThePcsOwn) {
  const std::vector<std::string> own = LocalIPv4Addresses(10);
  ASSERT_FALSE(own.empty());
  StrCopyBounded(ToolSet.LocalIP, own.back().c_str(), sizeof ToolSet.LocalIP);
  FakeAsk none;
  EXPECT_EQ(TransferCmd_SelectLocalIp(none), 0);  // cancelled
  EXPECT_EQ(none.items, own);
  EXPECT_EQ(none.itemSelected, int(own.size()) - 1);  // the address in use is preselected
  EXPECT_EQ(none.questions[0].help, 341);
  EXPECT_STREQ(ToolSet.LocalIP, own.back().c_str());

  FakeAsk first;
  first.choice = 0;
  // This address is not expected in the list, hence the -1 for the preselection, while choice 0
  // still stores the first entry.
  StrCopyBounded(ToolSet.LocalIP, "0.0.0.0", sizeof ToolSet.LocalIP);
  EXPECT_EQ(TransferCmd_SelectLocalIp(first), 1);
  EXPECT_EQ(first.itemSelected, -1);
  EXPECT_STREQ(ToolSet.LocalIP, own[0].c_str());
}

TEST_F(TransferCommandsTest, OpenAbkReadProposesPort8080AndRejectsWhatIsNoAddress) {
  StrCopyBounded(ToolSet.RemoteIP, "10.1.2.3", sizeof ToolSet.RemoteIP);
  FakeAsk cancel;
  cancel.ok = false;
  TransferCmd_ReadAbkDefinitionsFromServer(cancel);
  ASSERT_EQ(cancel.questions.size(), 1u);
  // The port is added to the proposal only; after the cancel the setting is still without one.
  EXPECT_EQ(cancel.questions[0].proposal, "10.1.2.3:8080");
  EXPECT_EQ(cancel.questions[0].help, 3030);
  EXPECT_TRUE(cancel.messages.empty());
  EXPECT_STREQ(ToolSet.RemoteIP, "10.1.2.3");

  FakeAsk bad;
  bad.typed = "not an address";
  TransferCmd_ReadAbkDefinitionsFromServer(bad);
  ASSERT_EQ(bad.messages.size(), 2u);
  EXPECT_EQ(bad.messages[1], "\"not an address\"\r\n doesn't look like a valid URL !");
  EXPECT_EQ(bad.abkWindows, 0);
  EXPECT_STREQ(ToolSet.RemoteIP, "10.1.2.3");
}

}  // namespace
