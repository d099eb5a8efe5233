// The shared message box whose "don't show this message again" check box is
// bound to a switch of the caller.
#pragma once
#include <QDialog>

#include <cstdint>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

class TMsgBoxWithCheckmark : public QDialog {
 public:
  explicit TMsgBoxWithCheckmark(QWidget* parent = nullptr);
  void Btn_HelpClick();

  QPlainTextEdit* MessageText;
  QCheckBox* Chk_Remember;
  QPushButton* Btn_Ok;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;
};

TMsgBoxWithCheckmark* MsgBoxWithCheckmark();
void DestroyMsgBoxWithCheckmark();

// The window implementation of ShowMessageWithCheckmark (installed when the window is made).
int32_t MsgBoxWithCheckmarkExecute(const char* caption, int32_t* sw, const char* text, int32_t helpTopic);
