// Help from the main window (offscreen, the browser start recorded): F1 on the
// controls of a tab opens the tab's topic, each tab's help button opens its
// topic, and a message box's Help opens its topic and asks again.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "modal_answer.h"
#include "shell_env.h"
#include "temp_dir.h"
#include "base/tool_link.h"
#include "platform/message_box.h"
#include "shell/help.h"
#include "shell/main_form.h"
#include "windows/qt_dialogs.h"

namespace {
std::vector<std::string> g_urls;
int RecordStart(const std::vector<std::string>& argv) {
  g_urls.push_back(argv.empty() ? "" : argv.back());
  return 0;
}

// The main window with the remote terminal's mode switched by the test.
class RemoteSwitchForm : public TMainForm {
 public:
  bool remote = false;
  bool RemoteTerminalActive() override { return remote; }
};

class HelpWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePrivateToolFolder(dir_);
    app_ = MakeQtApplication();
    g_urls.clear();
    Help_SetProcessStarter(RecordStart);
  }
  void TearDown() override {
    Help_SetProcessStarter(nullptr);
    MsgBox_SetHook(nullptr);
    UserStore_SetPath("");
    MsgLog_ResetModule();
  }
  // The end of the last URL the browser got, from the file name on.
  static std::string LastPage() {
    if (g_urls.empty()) return "<none>";
    const std::string& url = g_urls.back();
    return url.substr(url.rfind('/') + 1);
  }
  TempDir dir_;
  std::unique_ptr<QApplication> app_;
};
}  // namespace

TEST_F(HelpWindowTest, F1OnATabsControlsOpensTheTabsTopic) {
  TMainForm form;
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form, 30000));
  struct Case {
    QWidget* tab;
    QWidget* subTab;  // the tab of PC_CurrentPage, or null
    QWidget* control;
    const char* page;
  };
  auto* pdoBits = form.findChild<QSpinBox*>("ED_VarPdoNrBits");
  ASSERT_NE(pdoBits, nullptr);
  const Case cases[] = {
      {form.TS_Variables, nullptr, form.findChild<QTableWidget*>("SG_VarDefs"), "Panelwright_01.htm#variables"},
      {form.TS_Variables, nullptr, pdoBits, "Panelwright_01.htm#pdo_vars"},
      {form.TS_CurrentPageDefs, form.TS_DrawCommands, form.SG_GeneralCommands, "Panelwright_01.htm#display_commands"},
      {form.TS_Errors, nullptr, form.RichEd_ErrorsAndMessages, "Panelwright_01.htm#error_page"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.control, nullptr) << c.page;
    SCOPED_TRACE(c.page);
    form.PageControl1->setCurrentWidget(c.tab);
    if (c.subTab) form.PC_CurrentPage->setCurrentWidget(c.subTab);
    for (QWidget* w = c.control; w && w != c.tab; w = w->parentWidget()) w->show();
    c.control->setFocus();
    ASSERT_TRUE(c.control->hasFocus());
    g_urls.clear();
    QTest::keyClick(c.control, Qt::Key_F1);
    EXPECT_EQ(g_urls.size(), 1u);
    EXPECT_EQ(LastPage(), c.page);
  }
}

// Each tab's help button exists once and opens its topic; the messages
// panel's follows the panel's mode.
TEST_F(HelpWindowTest, TabHelpButtonsOpenTheirTopics) {
  RemoteSwitchForm form;
  struct Case {
    const char* button;
    const char* page;
  } cases[] = {{"Btn_HelpEventDef", "Panelwright_01.htm#event_def_window"},
               {"Btn_HelpGlobalEvents", "Panelwright_01.htm#event_def_window"},
               {"Btn_HelpCommandDef", "Panelwright_01.htm#display_commands"},
               {"Btn_HelpSettings", "Panelwright_01.htm#general_settings"},
               {"Btn_HelpOnIcons", "Panelwright_01.htm#icon_screen"},
               {"Btn_HelpOnVars", "Panelwright_01.htm#variables"},
               {"Btn_HelpOnErrors", "Panelwright_01.htm#error_page"}};
  for (const Case& c : cases) {
    const auto buttons = form.findChildren<QPushButton*>(c.button);
    ASSERT_EQ(buttons.size(), 1) << c.button;
    g_urls.clear();
    buttons[0]->click();
    EXPECT_EQ(g_urls.size(), 1u) << c.button;
    EXPECT_EQ(LastPage(), c.page) << c.button;
  }
  form.remote = true;
  form.Btn_HelpOnErrors->click();
  EXPECT_EQ(LastPage(), "remote_control_01.htm#client");
}

TEST_F(HelpWindowTest, MessageBoxHelpOpensTheTopicAndAsksAgain) {
  TMainForm form;
  MsgBox_SetHook(QtMessageBox);
  std::vector<std::string> shown;
  ScopedModalAnswer answer([&shown](QDialog* d) {
    auto* box = qobject_cast<QMessageBox*>(d);
    if (!box) return 0;
    shown.push_back(box->text().toStdString());
    // Help first, then Yes.
    box->button(shown.size() == 1 ? QMessageBox::Help : QMessageBox::Yes)->click();
    return 0;
  });
  EXPECT_EQ(ShowMessageBox("Reset the CAN bus ?", nullptr, MB_YESNO, 335), mrYes);
  EXPECT_EQ(shown, (std::vector<std::string>{"Reset the CAN bus ?", "Reset the CAN bus ?"}));
  EXPECT_EQ(g_urls.size(), 1u);
  EXPECT_EQ(LastPage(), "Panelwright_01.htm#CAN_bus_off");

  // Without a help context the box has no Help button.
  shown.clear();
  ScopedModalAnswer plain([&shown](QDialog* d) {
    auto* box = qobject_cast<QMessageBox*>(d);
    shown.push_back(box && box->button(QMessageBox::Help) ? "help" : "no help");
    box->button(QMessageBox::Ok)->click();
    return 0;
  });
  EXPECT_EQ(ShowMessageBox("Done.", nullptr, MB_OK, 0), mrOk);
  EXPECT_EQ(shown, (std::vector<std::string>{"no help"}));
}
