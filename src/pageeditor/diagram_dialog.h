// "Diagram properties": the layout, scales, channels, time base and special
// options of a page's diagram with a preview drawn by the display engine. The
// dialog edits its own copy of the diagram record and the engine's 12 channel
// definitions, which every diagram shares; everything but OK puts the channel
// definitions back as they were when the dialog opened.
#pragma once
#include <QDialog>
#include <QImage>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "display/disp_diagram.h"
#include "pageeditor/diagram_dialog_texts.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QAction;
class QLineEdit;
class QListWidget;
class QMenu;
class QPainter;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class TPagePreview;

class TDiagDlgForm : public QDialog {
 public:
  explicit TDiagDlgForm(QWidget* parent = nullptr);
  ~TDiagDlgForm() override;
  // Runs the dialog modally on a copy of record; channel 0..11 opens the channel
  // page at that channel. 1 after OK (record and channel definitions taken over).
  int EditDiagram(DiagramElement* record, int32_t channel);
  void LoadDiagram(const DiagramElement* record);
  void ReadControls(DiagramElement* record);
  void FillChannelGrid();
  void ReadChannelGrid();
  void UpdatePreview();
  void Btn_ApplyChnlsClick();
  void Btn_OKClick();
  // The channel grid and the variables list.
  void SG_ChannelsClick(int32_t row);
  void ShowVariablesForChannel(int32_t channel);
  void UpdateVariableButtons();
  void CopyVariableToChannel(bool withRange);
  void Btn_AssignDAQClick();
  // Popup items of the current channel: curve style (low four bits), line width
  // 1..6, colour index 0..7 or 0x10000 + an 8-bit code ("Other ...").
  void SetChannelStyle(int32_t style);
  void SetChannelWidth(int32_t width);
  void SetChannelColour(uint32_t colour);
  void Pop_OtherColourClick();
  // A double click on a style cell (or a right click on a channel row) pops the
  // style menu at the global position, its current style marked.
  void SG_ChannelsDblClick(int32_t row, int32_t col, const QPoint& globalPos);
  void PopupCurveStyleMenu(const QPoint& globalPos);
  // Before either menu shows: "Colour ...." only on a colour display, the colour
  // item of the current channel checked.
  void Pop_ChnlCurveStylePopup();
  void PrepareColourItem(QAction* item, int32_t index);
  // Asks for the line width (1..6) of the current channel.
  void Pop_ChnLineWidthPixelsClick();
  void Pop_ColourClick(const QPoint& globalPos);
  // A colour item: its colour with its name, ">" when selected, "*" when checked.
  static void DrawColorMenueItem(QPainter& painter, const QRect& rect, uint32_t colour, bool selected, bool checked);
  static QSize MeasureColorMenueItem();
  // The sample line of a style cell (rows 1..12).
  void SG_ChannelsDrawCell(QPainter& painter, const QRect& rect, int32_t row) const;

  DiagramElement Work{};
  int32_t CurrentChannel = 0;
  QImage PreviewImage;

  QTabWidget* PageControl1;
  QWidget* TS_Layout;
  QWidget* TS_Options;
  QWidget* TS_Specials;
  QLabel* Img_Preview;
  QLineEdit* Ed_Left;
  QLineEdit* Ed_Top;
  QLineEdit* Ed_Width;
  QLineEdit* Ed_Height;
  QLineEdit* Ed_FirstChnl;
  QLineEdit* Ed_LastChnl;
  QRadioButton* RBtn_ChnlsSplitAreas;
  QRadioButton* RBtn_ChnlsCombined;
  struct ScaleControls {
    QCheckBox* visible;
    QCheckBox* fromChannel;
    QLineEdit* min;
    QLineEdit* max;
    QLineEdit* size;
    QLineEdit* unit;
  } Scales[4];  // left, bottom, right, top (the record's scale numbers)
  QComboBox* CB_BarLabel;
  QComboBox* CB_Grid;
  QCheckBox* CHK_GridGrayed;
  QComboBox* CB_XY_Mode;
  QComboBox* CB_Timebase;
  QComboBox* CB_TimeLabels;
  QLineEdit* Ed_Persist;
  QTableWidget* SG_Channels;
  QMenu* Pop_ChnlCurveStyle;
  QAction* Pop_ChnStyles[6];  // "&Dots", "&Lines, normal", "Lines, do&tted", "Lines, das&hed", "&Gray ...", "Solid &fill"
  QAction* Pop_ChnLineWidthPixels;
  QAction* Pop_Colour;
  QMenu* Pop_Colours;
  QAction* Pop_ColourItems[8];  // Black .. White
  QAction* Pop_OtherColour;
  QListWidget* LB_Variables;
  QPushButton* Btn_CopyName;
  QPushButton* Btn_CopyNameAndRange;
  QPushButton* Btn_AssignDAQ;
  QListWidget* CLB_Specials;
  QComboBox* CB_BackgroundImage;
  QPushButton* Btn_ApplyChnls;
  QPushButton* Btn_Apply2;
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_HelpOnDiag;
  QTimer* Timer1;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ApplyChanges();
  void FillScaleControls(int n);
  void ReadScaleControls(int n, DiagramScale* scale);
  // A text the user changed since the controls were filled.
  bool Changed(QLineEdit* edit) const;
  void Filled(QLineEdit* edit);
  int32_t busy_ = 0;
  bool keepVariables_ = false;
  std::map<const QLineEdit*, QString> filled_;
  QString gridFilled_[13][6];
  std::unique_ptr<TPagePreview> preview_;
};

TDiagDlgForm* DiagDlgForm();
