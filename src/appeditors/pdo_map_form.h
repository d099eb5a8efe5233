// The PDO mapping editor: the mapping list of one PDO channel composed from
// the mappable objects of the simulated terminal's dictionary.
#pragma once
#include <QDialog>

#include <cstdint>

#include "appeditors/pdo_map_model.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TPdoMapForm : public QDialog {
 public:
  explicit TPdoMapForm(QWidget* parent = nullptr);
  void RefillGrids();
  void RefillMapGrid();
  void ShowInfo(int32_t row);
  void Btn_AddItemClick();
  void Btn_RemoveItemClick();
  void Btn_MoveUpClick();
  void Btn_MoveDownClick();
  void Chk_ShowAliasesClick();
  void MI_ExitClick();
  // The selected row of the mapping grid (1..), 0 for none.
  int32_t MapRow() const;
  void SelectMapRow(int32_t row);

  PdoMapModel model;
  QTableWidget* SG_MappableObjects;
  QTableWidget* SG_PdoMap;
  QPushButton* Btn_AddItem;
  QPushButton* Btn_RemoveItem;
  QPushButton* Btn_MoveUp;
  QPushButton* Btn_MoveDown;
  QCheckBox* Chk_ShowAliases;
  QCheckBox* Chk_CreateAliases;
  QLineEdit* Ed_Info;
  QAction* MI_Exit;
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;
};

TPdoMapForm* PdoMapForm();
void DestroyPdoMapForm();
// Edits count (at most 32) mapping words; 1 after OK (written back), else 0.
int EditPdoMapping(const char* caption, uint32_t* entries, int32_t count);
