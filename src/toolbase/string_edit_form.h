// The shared text and number input window.
#pragma once
#include <QDialog>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

class TStringEditForm : public QDialog {
 public:
  explicit TStringEditForm(QWidget* parent = nullptr);
  void FormActivate();
  void Btn_HelpClick();

  QLabel* Label1;
  QLabel* Label2;
  QLineEdit* Edit1;
  QPushButton* Btn_Ok;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;
  int32_t helpTopic = 0;
  int32_t options = 0;

 protected:
  void showEvent(QShowEvent* event) override;
};

// The shared window (created at start, or on first use).
TStringEditForm* StringEditForm();
void DestroyStringEditForm();

// Text input; returns the modal result (1 OK). On OK with a buffer and a maximum
// length above 0 the text is stored, cut to the maximum length.
int EditStringDialog(const char* caption, const char* prompt1, const char* prompt2, int32_t helpTopic,
                     int32_t maxLength, char* result, int32_t options, const char* initial);
// Number input; returns the new value, the initial one unless closed with OK.
int32_t EditNumberDialog(const char* caption, const char* prompt1, const char* prompt2, int32_t helpTopic,
                         int* modalResult, int32_t options, int32_t initial);
