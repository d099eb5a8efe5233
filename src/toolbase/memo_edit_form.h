// The small editor of a multi-line text.
#pragma once
#include <QDialog>

#include <cstdint>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TMemoEditForm : public QDialog {
 public:
  explicit TMemoEditForm(QWidget* parent);
  QLabel* Label;
  QPlainTextEdit* Editor;
  QPushButton *Btn_Ok, *Btn_Cancel, *Btn_Help;
  // Set it before showing the dialog; a negative value disables Btn_Help.
  int32_t helpTopic = -1;

 protected:
  void showEvent(QShowEvent* event) override;
};
