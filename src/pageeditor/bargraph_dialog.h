// "Bargraph properties": every property of one bargraph with an animated
// preview drawn by the display engine. The dialog works on its own record; the
// caller writes it back after OK.
#pragma once
#include <QDialog>
#include <QImage>

#include <cstdint>
#include <memory>
#include <string>

#include "model/appl_data.h"
#include "pageeditor/element_codecs.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class TPagePreview;

class TBargraphDlgForm : public QDialog {
 public:
  explicit TBargraphDlgForm(QWidget* parent = nullptr);
  ~TBargraphDlgForm() override;
  // Fills the dialog from a display line.
  void LoadFromBargraph(const EEP_DisplDef& line);
  // Reads the controls into the record, the colours and the variable text.
  void StoreToBargraph(BargraphRecord* record);
  void DrawPreview();
  void Timer1Timer();
  void ApplyChanges();

  BargraphRecord Record{};
  std::string VariableText;
  uint32_t Colours[3] = {7, 0, 0};
  double TestValue = 0;
  QImage PreviewImage;

  QLineEdit* Ed_BarWidth;
  QLineEdit* Ed_BarHeight;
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
  QCheckBox* Chk_FlipMinMax;
  QRadioButton* RBtn_OrigMin;
  QRadioButton* RBtn_OrigMax;
  QRadioButton* RBtn_OrigUser;
  QLineEdit* Ed_BarOrigin;
  QLineEdit* Ed_TargetValue;
  QComboBox* CB_TargetValueOptions;
  QLineEdit* Ed_TargetFillPattern;
  QComboBox* CB_TargPeakType;
  QRadioButton* RGR_BarGraphType[4];
  QComboBox* CB_DisplVarName;
  QGroupBox* Grp_Colours;
  QLineEdit* ColourEdits[3];  // Ed_DisplFgColor, Ed_DisplBgCol1, Ed_DisplBgCol2
  QLabel* Img_Preview;
  QLabel* Lab_TestValue1;
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_HelpOnBargraph;
  QTimer* Timer1;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnColourDoubleClick(QLineEdit* edit);
  int32_t busy_ = 0;
  std::unique_ptr<TPagePreview> preview_;
};

TBargraphDlgForm* BargraphDlgForm();
