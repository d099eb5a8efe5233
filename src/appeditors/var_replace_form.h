// The variable reference correction dialog: shows VarReplaceModel and passes
// the user's picks to it.
#pragma once
#include <QDialog>

#include <cstdint>

#include "model/appl_data.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;

// Its data is the single global VarRepl, so two instances open at once would share the page, the
// selection and the unapplied picks.
class TVarReplaceForm : public QDialog {
 public:
  explicit TVarReplaceForm(QWidget* parent = nullptr);
  // Returns the modal result (1 OK).
  int Execute(int32_t page, EEP_PageDef* target, const char* details, int32_t mode, int32_t initialLine);
  void FormActivate();
  // Puts the model's state into the controls.
  void ShowModel();
  void SG_DispLinesSelectCell(int32_t col, int32_t row);
  // Column, text, row is the order here; the model's VarRepl_TypeConnection takes row and text and
  // no column, because it writes only the connection column and the type derived from it.
  void SG_DispLinesSetEditText(int32_t col, const QString& text, int32_t row);
  // The model drops a pick while VarRepl.busy is non-zero, so a selection that code sets under
  // that count does not rewrite the line.
  void LB_VariablesClick();
  void SG_DAQClick();
  void SG_CANopenODClick();
  void LB_ScriptClick();
  void Btn_PrevPageClick();
  void Btn_NextPageClick();
  void Btn_UndoClick();
  void Btn_OKClick();
  void Btn_HelpClick();

  QTableWidget* SG_DispLines;
  QTabWidget* PageControl1;
  QWidget* TS_Variables;
  QWidget* TS_CopOd;
  QWidget* TS_Script;
  QWidget* TS_Daq;
  QListWidget* LB_Variables;
  QTableWidget* SG_CANopenOD;
  QListWidget* LB_Script;
  QTableWidget* SG_DAQ;
  QCheckBox* Chk_AutoSwitchLine;
  QCheckBox* Chk_AdjustDisplayText;
  QLabel* Lab_Msg;
  QLabel* Lab_ErrorDetails;
  QPushButton* Btn_PrevPage;
  QPushButton* Btn_NextPage;
  QPushButton* Btn_Undo;
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;

 private:
  int32_t showing_ = 0;
};

TVarReplaceForm* VarReplaceForm();
