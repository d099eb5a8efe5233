// "openABK": per kind, the server's names not yet connected in the
// application beside the application's connected ones; names move between the
// sides and OK creates or removes the application's variable definitions.
#pragma once
#include <QDialog>

#include <cstdint>

class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QToolButton;
class QWidget;

class TopenABKForm : public QDialog {
 public:
  explicit TopenABKForm(QWidget* parent = nullptr);

  void FormShow();
  void RefreshTab(uint32_t kind);
  void LB_ABKVariablesClick();
  void LB_XUTVariablesClick();
  void LB_ABKMailboxesClick();
  void LB_XUTMailboxesClick();
  void Btn_Var_ABK2XUTClick();
  void Btn_Var_XUT2ABKClick();
  void Btn_MBox_ABK2XUTClick();
  void Btn_MBox_XUT2ABKClick();
  void Btn_OkClick();
  void Btn_CancelClick();
  void Btn_HelpClick();
  // The help topic of the tab shown.
  int HelpTopic() const;

  QTabWidget* PageControl1;
  QWidget* TS_Variables;
  QWidget* TS_Mailboxes;
  QWidget* TS_Options;
  QWidget* TS_EventLog;
  QLabel* Caption_VarsLeft;
  QLabel* Caption_VarsRight;
  QListWidget* LB_ABKVariables;
  QListWidget* LB_XUTVariables;
  QToolButton* Btn_Var_ABK2XUT;
  QToolButton* Btn_Var_XUT2ABK;
  QLabel* Caption_MBoxLeft;
  QLabel* Caption_MBoxRight;
  QListWidget* LB_ABKMailboxes;
  QListWidget* LB_XUTMailboxes;
  QToolButton* Btn_MBox_ABK2XUT;
  QToolButton* Btn_MBox_XUT2ABK;
  QTextEdit* InfoBox;
  QPushButton* Btn_Ok;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;

  // While above 0 the click handlers do nothing.
  int32_t busyCount = 0;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Side {
    QLabel* caption;
    QListWidget* list;
    QToolButton* button;
    const char* captionText;
  };
  struct Tab {
    uint32_t kind;
    QWidget* page;
    Side server, application;
  };
  Tab& TabOf(uint32_t kind);
  void FillSide(uint32_t kind, int side, Side& s);
  void ListClick(uint32_t kind, Side& s);
  void Transfer(uint32_t kind, Side& source, bool toApplication);
  void LayOutTab(Tab& tab);
  Tab tabs_[2];
};

// Creates the window on first use, shows it without waiting and selects the
// tab Variables (1), Mailboxes (2) or Options (4). 1, or 0 when it could not be made.
int ShowOpenAbkForm(int page);
// Closes and destroys the window when it exists.
void CloseOpenAbkForm();
// The window (null before the first ShowOpenAbkForm).
TopenABKForm* OpenAbkForm();
