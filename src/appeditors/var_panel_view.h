// The detail panel beside the variables table: how the selected variable is
// connected, its data type, access, values and scaling (written straight into
// the definition), the plausibility check and the DAQ channel; and the signal
// value table editor of the table's "ValueTable" cells.
#pragma once
#include <QWidget>

#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;
class PageTabPort;

class TVarPanel : public QWidget {
 public:
  TVarPanel(PageTabPort* form, QTableWidget* grid, QWidget* parent);

  // Fills the panel for the selected row (bit 2 of the table's refresh).
  void Fill();
  void ShowVariableConnectionDetails(int32_t slot);
  void CheckVariableEditor();
  // Selects a column of the table in the selected row, without refilling the panel.
  void FocusVarDefsColumn(int32_t col);

  void ValueFieldChange(int32_t field);  // VarPanelValueField
  void CB_VarTypeChange();
  void CB_VarAccessChange();
  void ED_SdoIndexExit();
  void ED_SdoSubindexExit();
  void UpdateSdoChannelParams();
  void UpdatePdoChannelParams() {}
  void Chk_VarConnectDAQClick();

  QGroupBox* TC_VarSdoPage;
  QLabel* LAB_SdoVarName;
  QLineEdit* ED_SdoIndex;
  QLineEdit* ED_SdoSubindex;
  QGroupBox* TC_VarPdoPage;
  QLabel* LAB_PdoVarName;
  QSpinBox* ED_VarPdoNrBits;
  QSpinBox* ED_VarPdoFirstBit;
  QLabel* LAB_VarNotConnected;
  QLabel* LAB_VarNotConnected2;
  QWidget* TC_CANopenVarProperties;
  QComboBox* CB_VarType;
  QComboBox* CB_VarAccess;
  QLineEdit* ED_DisplValueDefault;
  QLineEdit* ED_DisplValueMin;
  QLineEdit* ED_DisplValueMax;
  QLineEdit* ED_VarScaleFactor;
  QLineEdit* ED_VarScaleDivisor;
  QLineEdit* ED_VarScaleOffset;
  QLabel* Lab_VarDefStatusMessage;
  QWidget* TC_TextualVarDescription;
  QPlainTextEdit* Mem_TextualVarDescription;
  QCheckBox* Chk_VarConnectDAQ;
  QLineEdit* Ed_VarDAQChn;

  // The SDO and PDO panels' values.
  int32_t SdoIndex = 0, SdoSubindex = 0;
  int32_t PdoNrBits = 1, PdoFirstBit = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* ValueField(int32_t field) const;
  void SetBackground(QWidget* w, const QColor& colour);
  void AfterEdit(int32_t col, bool pageRequest);
  PageTabPort* form_;
  QTableWidget* grid_;
};

// Edits a signal value table text in the memo dialog; 1 on OK (text may change),
// 0 on cancel (text unchanged).
int EditSignalValueTable(const std::string& name, std::string* text, int capacity);
