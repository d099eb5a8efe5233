// The icon, button and bargraph tabs of the display-line property panel: each is
// filled from the line's definition text and rebuilds the whole text from its
// controls on every change.
#pragma once
#include <QObject>

#include <cstdint>

#include "pageeditor/element_codecs.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TDisplayLinePanel;
class DisplayLinePanelHost;

class TLinePanelTabs : public QObject {
 public:
  TLinePanelTabs(TDisplayLinePanel* panel, DisplayLinePanelHost* host);
  // Fills the three tabs from the line (the caller raised UiUpdateCounter).
  void Fill(int32_t line);
  void FillIconProperties(const char* text);
  void FillButtonProperties(const EEP_DisplDef& line);
  void FillBargraphProperties(const EEP_DisplDef& line);
  void ComposeIconLineText();
  void ComposeButtonDefinition();
  void ComposeBargraphDefinition();
  // Change handlers.
  void DispLineIconChange();
  void DispLineButtonChange();
  void DispLineBarChange();
  void Ed_BtnHotkeyDblClick();
  void Ed_BtnReactionDblClick();
  void PM_BtnReactionPopup();
  void MI_BtnReaction_JumpToScriptClick();
  void MI_BtnReaction_PickFromDialogClick();

  // Icon tab.
  QComboBox* CB_DefaultIconName;
  QCheckBox* Chk_UseIconCase[8];
  QLineEdit* Ed_IconCaseValue[8];
  QComboBox* CB_IconName[8];
  QLineEdit* Ed_InvertIconIf;
  // Button tab.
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
  QLabel* Lab_ButtonPanelInfo;
  QMenu* PM_BtnReaction;
  QAction* MI_BtnReaction_JumpToScript;
  QAction* MI_BtnReaction_PickFromDialog;
  QPushButton* Btn_MoreButtonProps;
  // Bargraph tab.
  QComboBox* CB_BarOrient;
  QComboBox* CB_BarFrameStyle;
  QComboBox* CB_BarTickStyle;
  QLineEdit* Ed_BarTickCount;
  QComboBox* CB_BarLabel;
  QLineEdit* Ed_BarFillPattern;
  QLineEdit* Ed_BarErasePattern;
  QCheckBox* Chk_BarUseVarRange;
  QLineEdit* Ed_BarScaleMin;
  QLineEdit* Ed_BarScaleMax;
  QPushButton* Btn_MoreBarProps;
  // Text tab.
  QPushButton* Btn_MoreTextProps;
  // The panel's bargraph record: what the tab does not show is kept from the fill.
  BargraphRecord Bar{};

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TDisplayLinePanel* panel_;
  DisplayLinePanelHost* form_;
};
