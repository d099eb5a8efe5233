// The element dialogs that edit one display line in place: icon ("Icon
// Selector"), button ("Configure Button") and alphanumeric text ("Define
// alphanumeric display line"). Each applies every change at once and calls the
// owner's callback; every way out but OK restores the line.
#pragma once
#include <QPointer>

#include "pageeditor/element_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class TIconSelectDlg : public TLineDialog {
 public:
  explicit TIconSelectDlg(QWidget* parent = nullptr);
  QComboBox* CB_DefaultIconName;
  QCheckBox* Chk_UseIconCase[8];
  QLineEdit* Ed_IconCaseValue[8];
  QComboBox* CB_IconName[8];
  QCheckBox* Chk_InvertIconIf;
  QLineEdit* Ed_InvertIconIf;
  QCheckBox* CHK_DisplayLineIsMenuItem;
  QCheckBox* CHK_Displ_AlwaysRedrawLine;

 protected:
  void FillFromLine() override;
  void ApplyToLine() override;
  int32_t HelpTopic() const override { return 105; }
};

class TButtonEditDlg : public TLineDialog {
 public:
  explicit TButtonEditDlg(QWidget* parent = nullptr);
  void Ed_BtnReactionDblClick();
  void Ed_BtnHotkeyDblClick();
  QLineEdit* Ed_BtnWidth;
  QLineEdit* Ed_BtnHeight;
  QLineEdit* Ed_BtnText0;
  QCheckBox* Chk_BtnAlternative1;
  QLineEdit* Ed_BtnCond1;
  QLineEdit* Ed_BtnText1;
  QCheckBox* Chk_BtnAlternative2;
  QLineEdit* Ed_BtnCond2;
  QLineEdit* Ed_BtnText2;
  QComboBox* CB_BtnStyle;
  QLineEdit* Ed_BtnHotkey;
  QLineEdit* Ed_BtnReaction;
  QComboBox* CB_DisplFont;
  QCheckBox* CHK_Displ_AlwaysRedrawLine;
  QCheckBox* CHK_DisplayLineIsMenuItem;
  QLabel* Lab_Info;

 protected:
  void FillFromLine() override;
  void ApplyToLine() override;
  int32_t HelpTopic() const override { return 171; }
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class TTextEditDlg : public TLineDialog {
 public:
  explicit TTextEditDlg(QWidget* parent = nullptr);
  // The character picker's action: code 0..255 inserts a "\x" escape pair at
  // the caret, -2 deletes before it.
  void InsertCharacterCode(int32_t font, int32_t code);
  void Btn_FontTableClick();
  void ShowFormatString();
  QLineEdit* Ed_DisplElemWidth;
  QLineEdit* Ed_DisplElemHeight;
  QLineEdit* ED_DisplFormatString;
  QComboBox* CB_DisplVarAccess;
  QLineEdit* Ed_DisplMenuHotkey;
  QLabel* Lab_DisplVarAccess;
  QComboBox* CB_DisplFont;
  QLineEdit* ED_DisplVarRadix;
  QCheckBox* CHK_Displ_ImmediateUpdateOutput;
  QCheckBox* CHK_DisplayLineIsMenuItem;
  QCheckBox* CHK_Displ_AlwaysRedrawLine;
  QPushButton* Btn_FontTable;

 protected:
  void FillFromLine() override;
  void ApplyToLine() override;
  int32_t HelpTopic() const override { return 128; }
};

// The one instance of each, made on first use.
TIconSelectDlg* IconSelectDlg();
TButtonEditDlg* ButtonEditDlg();
TTextEditDlg* TextEditDlg();
