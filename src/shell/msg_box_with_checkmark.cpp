/*
 * Runs one shared modal dialog for all callers. Each call fills in the texts and the check box,
 * waits for a button, then writes the check box state back to the caller's switch.
 */
#include "shell/msg_box_with_checkmark.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"
#include "shell/shell_helpers.h"
#include "base/tool_state.h"
#include "base/translation.h"

namespace {
// A QPointer turns null by itself when the window is deleted, so it cannot dangle.
QPointer<TMsgBoxWithCheckmark> g_window;
// The help topic of the current call.
int32_t g_helpTopic = 0;
}  // namespace

TMsgBoxWithCheckmark* MsgBoxWithCheckmark() {
  SetCheckmarkBoxHook(MsgBoxWithCheckmarkExecute);
  return SharedWindow(g_window);
}
void DestroyMsgBoxWithCheckmark() { DestroySharedWindow(g_window); }

TMsgBoxWithCheckmark::TMsgBoxWithCheckmark(QWidget* parent) : QDialog(parent) {
  setObjectName("TMsgBoxWithCheckmark");
  // The size is fixed, so a long message scrolls inside the text field instead of enlarging the
  // box.
  setFixedSize(385, 298);
  MessageText = new QPlainTextEdit(this);
  MessageText->setObjectName("MessageText");
  MessageText->setReadOnly(true);
  MessageText->setFrameShape(QFrame::NoFrame);
  Chk_Remember = new QCheckBox(this);
  Chk_Remember->setObjectName("Chk_Remember");
  // Button texts go through the translation at every call like every other text.
  Btn_Ok = DialogButton(this, "Btn_Ok", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "&Help");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MessageText, 1);
  layout->addWidget(Chk_Remember);
  AddButtonRow(layout, Btn_Ok, Btn_Cancel, Btn_Help);
  // These results are what ShowModal hands to MsgBoxWithCheckmarkExecute, which tests for 1. Help
  // has no result and leaves the dialog open.
  connect(Btn_Ok, &QPushButton::clicked, this, [this] { done(1); });
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { done(2); });
  connect(Btn_Help, &QPushButton::clicked, this, [this] { Btn_HelpClick(); });
}

void TMsgBoxWithCheckmark::Btn_HelpClick() { Help_ShowTopic(g_helpTopic); }

int32_t MsgBoxWithCheckmarkExecute(const char* caption, int32_t* sw, const char* text, int32_t helpTopic) {
  TMsgBoxWithCheckmark* f = MsgBoxWithCheckmark();
  // Must be set before the dialog runs, because the help button reads it while the box is open.
  g_helpTopic = helpTopic;
  f->setWindowTitle(Utf8(caption ? caption : TranslateText(0, "CANopen Panelwright")));
  f->MessageText->setPlainText(Utf8(text).replace("\r\n", "\n"));
  f->Btn_Ok->setText(Utf8(TranslateText(0, "OK")));
  f->Btn_Cancel->setText(Utf8(TranslateText(0, "Cancel")));
  f->Btn_Help->setText(Utf8(TranslateText(0, "&Help")));
  f->Btn_Help->show();
  f->Chk_Remember->setText(Language == LANGUAGE_GERMAN ? "diese Meldung nicht erneut anzeigen" : "don't show this message again");
  // Without a switch there is nothing to remember, so the check box is hidden.
  f->Chk_Remember->setVisible(sw != nullptr);
  f->Chk_Remember->setChecked(sw && *sw);
  int r = ShowModal(f);
  // Written back after Cancel too, and normalised: a switch that came in as 5 and stays checked
  // leaves as 1.
  if (sw) *sw = f->Chk_Remember->isChecked() ? 1 : 0;
  // Only OK gives 1; the 2 of Cancel and every other result give 0.
  return r == 1 ? 1 : 0;
}
