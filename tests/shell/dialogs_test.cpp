// The shared dialogs and the file password window, answered through the modal hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstring>
#include <memory>
#include <string>

#include "modal_answer.h"
#include "shell_env.h"
#include "model/device_types.h"
#include "toolbase/combo_box_f.h"
#include "shell/graph_func_support_form.h"
#include "base/dialog_values.h"
#include "toolbase/list_box_f.h"
#include "shell/msg_box_with_checkmark.h"
#include "shell/password_dialog.h"
#include "project/file_password.h"
#include "shell/shell_helpers.h"
#include "toolbase/string_edit_form.h"
#include "base/tool_state.h"
#include "base/translation.h"

namespace {
// Runs modal windows without a user: a test sets up a ScopedModalAnswer, then calls the function
// that opens the window. The answer receives the open QDialog, can cast it to the expected form,
// check and fill its widgets, and returns the modal result. The test then compares what comes back
// to the caller: return value, buffers and switches. The answer must therefore exist before the
// call. The windows and the language outlive a single call, so SetUp and TearDown put them back
// between tests.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = MakeQtApplication();
    Translation_Reset();
    Language = LANGUAGE_ENGLISH;
  }
  void TearDown() override {
    // The windows go here, not later: app_ is released with the fixture after TearDown, and Qt
    // widgets must not outlive their QApplication.
    DestroyStringEditForm();
    DestroyListBoxF();
    DestroyComboBoxF();
    DestroyMsgBoxWithCheckmark();
    DestroyPasswordDialog();
    SetCheckmarkBoxHook(nullptr);
    Language = LANGUAGE_ENGLISH;
  }
  std::unique_ptr<QApplication> app_;
};

// Types text into the input field and presses a button.
std::function<int(QDialog*)> Type(const char* text, int result, QString* shown = nullptr, bool* readOnly = nullptr) {
  // The lambda copies the pointers, not what they point to, so text, shown and readOnly must stay
  // valid until the dialog call has returned. The cast is unchecked: use this answer only for
  // calls that open a TStringEditForm.
  return [=](QDialog* d) {
    auto* f = static_cast<TStringEditForm*>(d);
    // Read before setText below, so shown holds the initial text the dialog offered and not the
    // typed one.
    if (shown) *shown = f->Edit1->text();
    if (readOnly) *readOnly = f->Edit1->isReadOnly();
    f->Edit1->setText(text);
    return result;
  };
}
}  // namespace

TEST_F(DialogTest, NumberInputReadsHexAndDecimalAndKeepsTheInitialValueOtherwise) {
  struct Case {
    const char* typed;
    int button;
    // With "$1A" the result is 1 * 16 + 10 = 26. A text that is only partly a number, such as
    // "12x", counts as no number and gives the initial 255, not 12. "99" is valid, but button 2
    // cancels, so 255 stays as well.
    int32_t expected;
  } cases[] = {{"$1A", 1, 26}, {"26", 1, 26}, {"abc", 1, 255}, {"$", 1, 255}, {"$zz", 1, 255},
               {"12x", 1, 255}, {"-7", 1, -7}, {"99", 2, 255}};
  for (const Case& c : cases) {
    QString shown;
    // Starts as true so that the EXPECT_FALSE below also proves that the answer ran and read the
    // field.
    bool readOnly = true;
    ScopedModalAnswer answer(Type(c.typed, c.button, &shown, &readOnly));
    int modal = 0;
    EXPECT_EQ(EditNumberDialog("Caption", "one", "two", 0, &modal, EDIT_HEX_VALUE, 255), c.expected) << c.typed;
    EXPECT_EQ(modal, c.button);
    // The hex flag shows the initial 255 with the "$" prefix and four digits.
    EXPECT_EQ(shown, "$00FF");
    EXPECT_FALSE(readOnly);
  }
}

TEST_F(DialogTest, TextInputIsCutToTheMaximumAndReadOnlyOnlyWithBit2) {
  char buffer[32];
  // Filled without any terminator, so the comparison below holds only if the dialog writes its
  // own: 20 letters typed, 16 kept (A to P), and the zero at index 16.
  std::memset(buffer, 'x', sizeof buffer);
  bool readOnly = true;
  {
    ScopedModalAnswer answer(Type("ABCDEFGHIJKLMNOPQRST", 1, nullptr, &readOnly));
    EXPECT_EQ(EditStringDialog("C", "p1", nullptr, 0, 16, buffer, 0, "init"), 1);
  }
  EXPECT_STREQ(buffer, "ABCDEFGHIJKLMNOP");
  EXPECT_FALSE(readOnly);
  {
    ScopedModalAnswer answer(Type("changed", 2, nullptr, &readOnly));
    // The field is changed from code, which works on a read-only QLineEdit too; result 2 must
    // still keep the new text out of the buffer.
    EXPECT_EQ(EditStringDialog("C", nullptr, nullptr, 0, 16, buffer, EDIT_READ_ONLY, nullptr), 2);
  }
  EXPECT_TRUE(readOnly);
  EXPECT_STREQ(buffer, "ABCDEFGHIJKLMNOP");  // unchanged after Cancel
}

TEST_F(DialogTest, ListSelectionPromptSecondButtonAndSelection) {
  TListBoxF* f = ListBoxF();
  f->ListBox1->clear();
  f->ListBox1->addItems({"alpha", "beta", "gamma"});
  // Static, so that the callback can write to it without a capture.
  static int32_t clicked = -5;
  // The initialiser above runs once per process; this assignment resets the value when the test is
  // repeated in the same run.
  clicked = -5;
  {
    ScopedModalAnswer answer([](QDialog* d) {
      auto* l = static_cast<TListBoxF*>(d);
      EXPECT_TRUE(l->Label1->isHidden());
      EXPECT_EQ(l->Btn_Cancel->text(), "Append");
      EXPECT_FALSE(l->Btn_Help->isEnabled());
      l->ListBox1->setCurrentRow(1);
      // Selecting a row from code is no mouse click, so the handler is called directly to report
      // row 1 to the callback.
      l->ListBox1Click();
      l->Btn_Cancel->click();
      return l->result();
    });
    // The renamed second button ends the dialog with 6, while the same button reading "Cancel"
    // gives 2 further down. The empty prompt hides the label, and the 0 before the button text
    // leaves Help disabled, where 12 enables it.
    EXPECT_EQ(f->ExecuteModal("Pick", "", [](int32_t i) { clicked = i; }, 0, "Append"), 6);
  }
  EXPECT_EQ(clicked, 1);
  // The list keeps its selection after closing; -1 would come back only if no row were selected.
  EXPECT_EQ(f->GetSelectedIndex(-1), 1);
  EXPECT_EQ(f->GetSelectedText(), "beta");
  {
    ScopedModalAnswer answer([](QDialog* d) {
      auto* l = static_cast<TListBoxF*>(d);
      EXPECT_FALSE(l->Label1->isHidden());
      EXPECT_EQ(l->Btn_Cancel->text(), "Cancel");
      EXPECT_TRUE(l->Btn_Help->isEnabled());
      l->ListBox1->clearSelection();
      l->Btn_Cancel->click();
      return l->result();
    });
    EXPECT_EQ(f->ExecuteModal("Pick", "choose one", nullptr, 12, nullptr), 2);
  }
  // Nothing is selected now, so the caller's default comes back, and the text is empty.
  EXPECT_EQ(f->GetSelectedIndex(7), 7);
  EXPECT_EQ(f->GetSelectedText(), "");
}

TEST_F(DialogTest, DropDownOpensOnlyWithTwoOrMoreItems) {
  TComboBoxF* f = ComboBoxF();
  // One answer serves both Execute calls, since it stays installed until the end of the test.
  ScopedModalAnswer answer([](QDialog*) { return 1; });
  f->ComboBox1->clear();
  f->ComboBox1->addItem("one");
  f->Execute("C", "p", nullptr, 0, nullptr, "explained");
  EXPECT_FALSE(f->DropDownRequested());
  EXPECT_FALSE(f->TextBelow->isHidden());
  f->ComboBox1->addItem("two");
  f->Execute("C", "p", nullptr, 0, nullptr, "");
  EXPECT_TRUE(f->DropDownRequested());
  EXPECT_TRUE(f->TextBelow->isHidden());
  // Index -1 deselects in a QComboBox although two items remain, which leaves only the default to
  // return.
  f->ComboBox1->setCurrentIndex(-1);
  EXPECT_EQ(f->GetSelectedText("dflt"), "dflt");
}

TEST_F(DialogTest, CheckmarkBoxSetsTheSwitchWhicheverButtonClosesItAndTranslatesItsButtons) {
  MsgBoxWithCheckmark();  // installs the window as the box
  {
    ScopedModalAnswer answer([](QDialog* d) {
      auto* b = static_cast<TMsgBoxWithCheckmark*>(d);
      // Without a switch to store the choice in, there is no check box to offer.
      EXPECT_TRUE(b->Chk_Remember->isHidden());
      return 1;
    });
    EXPECT_EQ(ShowMessageWithCheckmark(nullptr, nullptr, "text", 17), 1);
  }
  int32_t sw = 0;
  {
    ScopedModalAnswer answer([](QDialog* d) {
      auto* b = static_cast<TMsgBoxWithCheckmark*>(d);
      EXPECT_FALSE(b->Chk_Remember->isHidden());
      EXPECT_EQ(b->Chk_Remember->text(), "don't show this message again");
      EXPECT_EQ(b->Btn_Cancel->text(), "Cancel");
      b->Chk_Remember->setChecked(true);
      return 2;
    });
    // Button 2 is reported as 0, yet the ticked box still sets sw to 1: the switch does not depend
    // on the button.
    EXPECT_EQ(ShowMessageWithCheckmark("Cap", &sw, "text", 17), 0);
  }
  EXPECT_EQ(sw, 1);
  SelectLanguage(LANGUAGE_GERMAN);
  Language = LANGUAGE_GERMAN;
  {
    ScopedModalAnswer answer([](QDialog* d) {
      auto* b = static_cast<TMsgBoxWithCheckmark*>(d);
      EXPECT_EQ(b->Chk_Remember->text(), "diese Meldung nicht erneut anzeigen");
      EXPECT_EQ(b->Btn_Cancel->text().toStdString(), std::string(TranslateText(0, "Cancel")));
      return 1;
    });
    EXPECT_EQ(ShowMessageWithCheckmark("Cap", &sw, "text", 17), 1);
  }
  SelectLanguage(LANGUAGE_ENGLISH);
}

TEST_F(DialogTest, PasswordDefinitionRepeatsOnATypoAndStoresTheHintWithoutDoubleQuotes) {
  char pwd[41] = "";
  // Longer than the hint typed later, so old characters left behind "a'b'c" would show in the
  // comparison.
  char hint[41] = "a hint of thirty characters ok";
  int32_t remember = 0;
  ScopedModalAnswer answer([](QDialog* d) {
    auto* p = static_cast<TPasswordDialog*>(d);
    EXPECT_FALSE(p->Ed_RepeatPwd->isHidden());
    EXPECT_FALSE(p->Ed_Hint->isReadOnly());
    EXPECT_EQ(p->Ed_Pwd->echoMode(), QLineEdit::Password);
    p->Ed_Pwd->setText("secret");
    // Differs from the first entry only in the case of the last letter, so the comparison must be
    // case-sensitive.
    p->Ed_RepeatPwd->setText("secreT");
    // click() runs the handler before it returns, so its effects can be checked on the next lines
    // while the dialog is still open.
    p->Btn_Ok->click();
    EXPECT_EQ(p->windowTitle(), "Sorry, typo in passwords. Please repeat input !");
    // Both fields are emptied, so the password has to be typed twice again.
    EXPECT_EQ(p->Ed_Pwd->text(), "");
    EXPECT_EQ(p->Ed_RepeatPwd->text(), "");
    EXPECT_EQ(p->result(), 0);  // still open
    p->Ed_Pwd->setText("secret");
    p->Ed_RepeatPwd->setText("secret");
    p->Ed_Hint->setText("a\"b\"c");
    p->Chk_Remember->setChecked(true);
    p->Btn_Ok->click();
    return p->result();
  });
  EXPECT_EQ(PasswordDefineDialog(nullptr, &remember, pwd, hint), 1);
  EXPECT_STREQ(pwd, "secret");
  EXPECT_STREQ(hint, "a'b'c");
  EXPECT_EQ(remember, 1);
}

TEST_F(DialogTest, PasswordQueryKeepsTheHintAndCancelLeavesTheSwitch) {
  char pwd[41] = "";
  char hint[41] = "my \"hint\"";
  int32_t remember = 0;
  {
    ScopedModalAnswer answer([](QDialog* d) {
      auto* p = static_cast<TPasswordDialog*>(d);
      EXPECT_TRUE(p->Ed_RepeatPwd->isHidden());
      EXPECT_TRUE(p->Ed_Hint->isReadOnly());
      p->Ed_Pwd->setText("x");
      p->Chk_Remember->setChecked(true);
      return 2;
    });
    // Cancel gives 0 and copies nothing back, although the answer had filled in the password and
    // ticked the box.
    EXPECT_EQ(PasswordQueryDialog("Enter password to load the file", &remember, pwd, hint), 0);
  }
  EXPECT_EQ(remember, 0);
  EXPECT_STREQ(pwd, "");
  {
    ScopedModalAnswer answer([](QDialog* d) {
      auto* p = static_cast<TPasswordDialog*>(d);
      p->Ed_Pwd->setText("x");
      p->Btn_Ok->click();
      return p->result();
    });
    // A query may pass no switch at all; the password is still returned, and the double quotes of
    // the hint stay as they were.
    EXPECT_EQ(PasswordQueryDialog(nullptr, nullptr, pwd, hint), 1);
  }
  EXPECT_STREQ(pwd, "x");
  EXPECT_STREQ(hint, "my \"hint\"");
}

TEST_F(DialogTest, GraphicFunctionSupportChangesOnlyItsSixBits) {
  // The parts combine to 0xFFFF0FFF: five of the six bits are set and 0x1000 is clear, while the
  // bits around them are mostly set, so a stray change would show.
  terminal_constants.graph_funcs_s = int32_t(0x0001 | 0x10 | 0x20 | 0x40 | 0x100 | 0xFFFF0E8E);
  uint32_t before = uint32_t(terminal_constants.graph_funcs_s);
  {
    ScopedModalAnswer answer([](QDialog* d) {
      auto* f = static_cast<TGraphFuncSupportForm*>(d);
      EXPECT_TRUE(f->Chk_Bargraphs->isChecked());
      EXPECT_FALSE(f->Chk_UseWidthAndHeightInExtraColumns->isEnabled());
      // Each of the six boxes is turned to the opposite of its bit, so a write in spite of Cancel
      // would change all six.
      for (QCheckBox* c : {f->Chk_InverseScreen, f->Chk_Buttons, f->Chk_Bargraphs, f->Chk_Diagrams, f->Chk_UserFonts})
        c->setChecked(false);
      f->Chk_Touchscreen->setChecked(true);
      return 2;
    });
    EXPECT_EQ(EditGraphicFunctionSupport(), 2);
  }
  EXPECT_EQ(uint32_t(terminal_constants.graph_funcs_s), before);  // Cancel changes nothing
  {
    ScopedModalAnswer answer([](QDialog* d) {
      auto* f = static_cast<TGraphFuncSupportForm*>(d);
      for (QCheckBox* c : {f->Chk_InverseScreen, f->Chk_Buttons, f->Chk_Bargraphs, f->Chk_Diagrams, f->Chk_UserFonts})
        c->setChecked(false);
      f->Chk_Touchscreen->setChecked(true);
      return 1;
    });
    EXPECT_EQ(EditGraphicFunctionSupport(), 1);
  }
  // The six bits make 0x1171. After OK only 0x1000 of them is left, and the others are unchanged:
  // 0xFFFF0FFF becomes 0xFFFF1E8E.
  uint32_t six = 0x1 | 0x10 | 0x20 | 0x40 | 0x100 | 0x1000;
  EXPECT_EQ(uint32_t(terminal_constants.graph_funcs_s) & six, 0x1000u);
  EXPECT_EQ(uint32_t(terminal_constants.graph_funcs_s) & ~six, before & ~six);
  // TearDown does not destroy this window, so the test does it while the QApplication is still
  // alive.
  DestroyGraphFuncSupportForm();
}

TEST_F(DialogTest, ThePasswordCheckOfALoadAsksThroughTheWindow) {
  // Called for its side effect: the window must exist before the hook is fetched below.
  PasswordDialog();
  char pwd[41] = "";
  int32_t remember = 0;
  ScopedModalAnswer answer([](QDialog* d) {
    auto* p = static_cast<TPasswordDialog*>(d);
    EXPECT_EQ(p->Ed_Hint->text(), "the hint");
    EXPECT_TRUE(p->Ed_Hint->isReadOnly());
    p->Ed_Pwd->setText("typed");
    p->Chk_Remember->setChecked(true);
    p->Btn_Ok->click();
    return p->result();
  });
  char hint[41] = "the hint";
  PasswordQueryHook query = GetPasswordQueryHook();
  // ASSERT rather than EXPECT, because calling a null hook on the next line would crash the test
  // program.
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(query("Enter password to load the file", &remember, pwd, hint), 1);
  EXPECT_STREQ(pwd, "typed");
  EXPECT_EQ(remember, 1);
}
