// The shared list selection window.
#pragma once
#include <QDialog>

#include <cstdint>

class QLabel;
class QListWidget;
class QPushButton;

using ItemClickCallback = void (*)(int32_t index);

// One instance serves many uses, so the private fields hold the settings of the latest Setup, not
// of the object as such.
class TListBoxF : public QDialog {
 public:
  explicit TListBoxF(QWidget* parent = nullptr);
  int ExecuteModal(const char* caption, const char* prompt, ItemClickCallback onClick, int32_t helpTopic,
                   const char* secondButton);
  void ExecuteModeless(const char* caption, const char* prompt, ItemClickCallback onClick, int32_t helpTopic,
                       const char* secondButton);
  void Setup(const char* caption, const char* prompt, ItemClickCallback onClick, int32_t helpTopic,
             const char* secondButton);
  int32_t GetSelectedIndex(int32_t defaultIndex) const;
  QString GetSelectedText(const QString& defaultText = QString()) const;
  void ListBox1Click();
  void Btn_HelpClick();

  QLabel* Label1;
  QListWidget* ListBox1;
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;

 private:
  void ButtonClick(int result);
  // Topics of 0 or less make Btn_HelpClick do nothing.
  int32_t helpTopic_ = 0;
  // May be null; clicks on rows then have no effect here.
  ItemClickCallback onClick_ = nullptr;
  bool modal_ = true;
  // Result of a modal run ended by Btn_Cancel. Every Setup replaces it; Btn_OK gives 1.
  int cancelResult_ = 2;
};

TListBoxF* ListBoxF();
void DestroyListBoxF();
