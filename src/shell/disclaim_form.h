// The terms-of-use window shown at start unless the user switched it off. It
// also sets the skill level and the language the run starts with.
#pragma once
#include <QDialog>

#include "base/tool_state.h"

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class TDisclaimForm : public QDialog {
 public:
  explicit TDisclaimForm(QWidget* parent = nullptr);

  void FormShow();
  void Btn_AgreedClick();
  void Btn_DisagreeClick();
  void Flag_DLClick() { SetLanguage(LANGUAGE_GERMAN); }
  void Flag_UKClick() { SetLanguage(LANGUAGE_ENGLISH); }
  void Flag_DLMouseMove();
  void Flag_UKMouseMove();
  void SetLanguage(int32_t language);

  QLabel* Lab_Warn1;
  QLabel* Lab_Warn2;
  QLabel* Lab_Warn3;
  QLabel* Lab_Warn4;
  QPlainTextEdit* Memo1;
  QLabel* Lab_DoYouAgree;
  QPushButton* Btn_Agreed;
  QPushButton* Btn_Disagree;
  QLabel* Lab_UserSkillLevel;
  QLabel* Lab_User_Profile;
  QRadioButton* RB_Novice;
  QRadioButton* RB_Intermediate;
  QRadioButton* RB_Expert;
  QLabel* Flag_DL;
  QLabel* Flag_UK;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QButtonGroup* skillGroup_;
};
