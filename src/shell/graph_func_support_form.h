// "Supported graphic functions": which graphic functions the target terminal
// supports, as bits of the terminal constants.
#pragma once
#include <QDialog>

#include <cstdint>

class QCheckBox;
class QPushButton;

// The six bits the window edits, in the order of its check boxes.
extern const uint32_t GraphFuncBits[6];
// word with the six bits set from checked and every other bit unchanged.
uint32_t ApplyGraphicFunctionChecks(uint32_t word, const bool checked[6]);

class TGraphFuncSupportForm : public QDialog {
 public:
  explicit TGraphFuncSupportForm(QWidget* parent = nullptr);
  // Ticks the boxes from the bits of word.
  void FormShow(uint32_t word);

  QCheckBox* Chk_InverseScreen;
  QCheckBox* Chk_Buttons;
  QCheckBox* Chk_Bargraphs;
  QCheckBox* Chk_Diagrams;
  QCheckBox* Chk_UserFonts;
  QCheckBox* Chk_Touchscreen;
  QCheckBox* Chk_UseWidthAndHeightInExtraColumns;
  QPushButton* Btn_Ok;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;
};

TGraphFuncSupportForm* GraphFuncSupportForm();
void DestroyGraphFuncSupportForm();
// Shows the window; after OK the six bits of graph_funcs_s follow the boxes.
// Returns the modal result (1 OK, 2 Cancel).
int EditGraphicFunctionSupport();
