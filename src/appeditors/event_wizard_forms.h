// The event wizard "Assemble an Event-Definition", the reaction wizard "Define
// an Event-Reaction" and the "Global Event Catalog" window.
#pragma once
#include <QDialog>

#include <cstdint>
#include <string>

#include "appeditors/event_wizards.h"

// Declares three Qt dialogs that keep their widgets as public pointers, so code outside the
// classes can reach them. The two wizard dialogs each hold a private pending string and a busy
// counter next to their visible result field. The catalog dialog has no such state, just one check
// box per catalog entry. Free functions at the end hand out the dialogs and destroy them. The
// widget classes are only forward-declared, so a source that uses a widget must include its Qt
// header.
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// There is no Q_OBJECT here, so the Click and Change handlers are plain methods. They have to be
// connected through lambdas or member pointers, because a string-based SLOT() would not find them.
class TNewEventDialog : public QDialog {
 public:
  explicit TNewEventDialog(QWidget* parent = nullptr);
  void FormActivate();
  void Btn_AddClick();
  void CB_VarNamesChange();
  void PageControl1Change();
  void Btn_HelpClick();
  // Differs from Qt's virtual showEvent by more than case: it takes text, and Qt does not call it
  // when the window appears. EventPreselection describes what it preselects.
  bool ShowEvent(const char* text);
  bool TakeListSelection(QListWidget* list);

  QTabWidget* PageControl1;
  QWidget* TS_Keyboard;
  QWidget* TS_Timer;
  QWidget* TS_CanStatus;
  QWidget* TS_Comparison;
  QWidget* TS_Other;
  QListWidget* LB_KeyEvents;
  QListWidget* LB_KeyNames;
  QListWidget* LB_TimerEvents;
  QListWidget* LB_CanEvents;
  QListWidget* LB_CompareOperators;
  QListWidget* LB_OtherEvents;
  QLineEdit* ED_Arg1;
  QLineEdit* ED_Arg2;
  QComboBox* CB_VarNames;
  QLineEdit* ED_EventString;
  QPlainTextEdit* Mem_InfoBox;
  QPushButton* Btn_Add;
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;

 protected:
  // Qt calls this only for objects on which the dialog was installed as event filter. Returning
  // true stops the event from reaching the watched object.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Guide(const std::string& text);
  std::string pending_;
  int busy_ = 0;
};

class TNewReactionDlg : public QDialog {
 public:
  explicit TNewReactionDlg(QWidget* parent = nullptr);
  void FormActivate();
  void Btn_AddClick();
  void LB_ScriptProcsAndFunctionsClick();
  void Btn_HelpClick();
  bool TakeListSelection(QListWidget* list);
  void ShowProcedureInfo(const char* name);
  void ComposeScriptReaction(const char* name);

  QTabWidget* PageControl1;
  QWidget* TS_PageSwitch;
  QWidget* TS_Script;
  QWidget* TS_OtherCommands;
  QListWidget* LB_SwitchCommands;
  QComboBox* CB_PageNames;
  QPlainTextEdit* Mem_ScriptEventInfo;
  QListWidget* LB_ScriptProcsAndFunctions;
  QLineEdit* ED_ReactionString;
  QPlainTextEdit* Mem_InfoBox;
  QPushButton* Btn_Add;
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;

 private:
  void Guide(const std::string& text);
  std::string pending_;
  int busy_ = 0;
};

class TGlobalEventExpert : public QDialog {
 public:
  explicit TGlobalEventExpert(QWidget* parent = nullptr);
  int Execute();
  void FormShow();
  void Btn_OKClick();
  void Btn_HelpClick();
  void Lab_InterpreterCommandsClick();

  // In the catalog table's order (the form shows them knob, F2/F3, F1, bus-off, save).
  QCheckBox* Chk[kCatalogEntries];
  QLabel* Lab_Title;
  // A push button despite its prefix, so it has a clicked signal of its own.
  QPushButton* Lab_InterpreterCommands;
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;
};

TNewEventDialog* NewEventDialog();
TNewReactionDlg* NewReactionDlg();
TGlobalEventExpert* GlobalEventExpert();
void DestroyEventWizards();
