// The shared multiple-choice window with check boxes.
#pragma once
#include <QDialog>

#include <cstdint>

class QLabel;
class QListWidget;
class QPushButton;

class TCheckListF : public QDialog {
 public:
  explicit TCheckListF(QWidget* parent = nullptr);
  int Execute(const char* caption, const char* prompt, int32_t helpTopic);
  void Btn_HelpClick();

  QLabel* Label1;
  QListWidget* CheckListBox;  // items with check boxes
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;

 private:
  int32_t helpTopic_ = 0;
};

TCheckListF* CheckListF();
void DestroyCheckListF();
