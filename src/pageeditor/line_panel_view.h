// The display-line property panel of the "Display Lines" sheet: the generic
// field editors, the kind list and tabs, the status label, the size and menu
// editors. Every editor writes its field into the selected line at once.
#pragma once
#include <QObject>
#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QWidget;
class QString;
class TLinePanelTabs;

// What the panel asks of the main window (the main window implements it): the
// line editors it opens, the table refreshes, the property lists it fills, the
// status label under the text panel.
class DisplayLinePanelHost {
 public:
  virtual ~DisplayLinePanelHost() = default;
  virtual void EditDisplayLineText(int32_t line) = 0;
  virtual void EditButtonLine(int32_t line) = 0;
  virtual void EditBargraphLine(int32_t line) = 0;
  virtual void ConnectLineVariable(int32_t line) = 0;
  virtual void UpdateAllTables(int32_t flags) = 0;
  virtual void UpdateDisplayLinesGrid(int32_t flags) = 0;
  virtual void SelectDisplayLinesColumn(int32_t column) = 0;
  virtual void LoadCurrentPageCopy() = 0;
  virtual void FillTableProperties(QTableWidget* list, int32_t line) = 0;
  virtual void FillMeterProperties(QTableWidget* list, int32_t line) = 0;
  virtual void ShowTextPanelInfo(const QString& text, bool red) = 0;
  virtual bool HostVisible() const = 0;
};

class TDisplayLinePanel : public QObject {
 public:
  TDisplayLinePanel(DisplayLinePanelHost* host, QWidget* parent);

  // Fills the panel from the line; returns its element kind (0 when hidden).
  int32_t ShowDisplayLineProperties(int32_t line);
  void Hide();
  void CheckDisplayLineInputs();
  void UpdateLists();
  void ShowKindTab(int32_t kindItem);
  void WriteDisplayLineText(int32_t line, const QString& text);
  // Edits refused while a simulator switch was pending, done after it.
  void ApplyDeferredEdits();

  // Change handlers.
  void ED_DisplXPosChange();
  void ED_DisplYPosChange();
  void ED_DisplZoomChange();
  void Ed_DisplColorChange();
  void ED_DisplVarRadixChange();
  void Ed_DisplControlIDChange();
  void ED_DisplFormatStringChange();
  void CB_DisplDrawModeChange();
  void CB_DisplFontChange();
  void CB_DisplVarNameChange();
  void CB_DisplVarAccessChange();
  void ApplyDisplayLineFlags();
  void DispElemSizeChange();
  void Ed_DisplMenuHotkeyChange();
  void Ed_DisplMenuEventOrVarExprChange();
  void CB_DispLineTypeSelect();
  void Ed_DisplMenuEventOrVarExprDblClick();
  void StepZoom(QLineEdit* edit, int32_t direction);
  void ColorEditDoubleClick(QLineEdit* edit);
  void Ed_DisplControlIDDblClick();
  void Ed_DisplMenuHotkeyDblClick();
  void CheckControlIdSymbol();
  void CheckFormatStringLength();
  void InsertCharIntoFormatString(int32_t font, int32_t code);
  // The character picker's callback: inserts the pick while the main window is visible.
  void FormatStringCharPicked(int32_t font, int32_t code);
  void Lab_FontClick();

  QScrollArea* ScrollB_DLprops;
  QWidget* TC_DisplayLineProp;
  QLabel* LAB_DisplayCmdProperties;
  QLabel* LAB_DisplayLineStatusMessage;
  QComboBox* CB_DispLineType;
  QTabWidget* PC_DispLineProps;
  QWidget* Tabs[7];  // TS_LineText .. TS_AnalogMeter
  QLineEdit* ED_DisplXPos;
  QLineEdit* ED_DisplYPos;
  QLineEdit* Ed_DisplElemWidth;
  QLineEdit* Ed_DisplElemHeight;
  QLabel* Lab_DisplElemWidth;
  QLabel* Lab_DisplElemHeight;
  QLineEdit* Ed_DisplXZoom;
  QLineEdit* Ed_DisplYZoom;
  QToolButton* Btn_IncZoomX;
  QToolButton* Btn_DecZoomX;
  QToolButton* Btn_IncZoomY;
  QToolButton* Btn_DecZoomY;
  QLineEdit* Colours[3];  // Ed_DisplFgColor, Ed_DisplBgColor, Ed_DisplBgColor2
  QSpinBox* ColourUpDowns[3];
  QLineEdit* ED_DisplVarRadix;
  QLineEdit* Ed_DisplControlID;
  QLineEdit* ED_DisplFormatString;
  QComboBox* CB_DisplDrawMode;
  QComboBox* CB_DisplFont;
  QLabel* Lab_Font;
  QComboBox* CB_DisplVarName;
  QLineEdit* Ed_DisplMenuEventOrVarExpr;
  QLabel* Lab_DisplVarName;
  QComboBox* CB_DisplVarAccess;
  QLineEdit* Ed_DisplMenuHotkey;
  QLabel* Lab_DisplVarAccess;
  QCheckBox* Flags[6];
  QCheckBox* Chk_InvertIconIf;
  QTableWidget* TableProperties;
  QTableWidget* AnalogMeterProperties;
  // The icon, button and bargraph tabs' editors.
  TLinePanelTabs* ElementTabs = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AfterEdit(int32_t column, bool reloadPage, bool check);
  bool Refused(uint32_t bit);
  // Shows the character picker for the font with FormatStringCharPicked as callback.
  void ShowPickerFor(int32_t font);
  DisplayLinePanelHost* form_;
  int32_t line_ = -1;
  // The last refused edit of each kind and its line (-1 none).
  struct Deferred {
    int32_t line = -1;
    uint32_t bits = 0;
    std::string x, zoomX, zoomY, colours[3], width, height;
  } deferred_;
};
