// The shared drop-down selection window with an explanation text.
#pragma once
#include <QDialog>

#include <cstdint>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

#include "toolbase/list_box_f.h"

// Caption, prompt, click callback and help topic come in through Execute; the private members are
// where such per-call values can stay for the handlers and showEvent.
class TComboBoxF : public QDialog {
 public:
  explicit TComboBoxF(QWidget* parent = nullptr);
  int Execute(const char* caption, const char* prompt, ItemClickCallback onClick, int32_t helpTopic,
              const char* secondButton, const char* textBelow);
  QString GetSelectedText(const QString& defaultText = QString()) const;
  void ComboBox1Click();
  void Btn_HelpClick();
  // The drop-down list opens when the window is shown.
  bool DropDownRequested() const { return dropDown_; }

  QLabel* Label1;
  QComboBox* ComboBox1;
  QPlainTextEdit* TextBelow;
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // SetupSelectionWindow enables the Help button just for topics above 0, so 0 stands for no help.
  int32_t helpTopic_ = 0;
  ItemClickCallback onClick_ = nullptr;
  bool dropDown_ = false;
  // Starts at 2, which SetupSelectionWindow returns for a second button with the default "Cancel";
  // with a caller's caption it returns 6.
  int cancelResult_ = 2;
};

TComboBoxF* ComboBoxF();
void DestroyComboBoxF();
