// "Modify MENU LINKS": the menu lines of one page with their destination
// pages, repaired on a copy of the page and written back on OK.
#pragma once
#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "appeditors/menu_links.h"

struct EEP_PageDef;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

class TMenuLinkForm : public QDialog {
 public:
  explicit TMenuLinkForm(QWidget* parent = nullptr);
  ~TMenuLinkForm() override;
  // The modal result (1 OK); stepping shows "prev" and "next".
  int Execute(int32_t page, int32_t line, bool stepping);
  void FormActivate();
  // False when the user cancelled the question and the page stays.
  bool SwitchPage(int32_t page, bool ask);
  int32_t FillMenuLinesGrid();
  int32_t CheckMenuLine(int32_t row, bool report);
  int32_t CheckAllMenuLines(bool clear);
  int32_t SelectMenuLine(int32_t row, bool report);
  void ApplyMenuLinks(bool commit);
  int32_t LineNumberOfRow(int32_t row) const;
  int32_t RowOfLine(int32_t line) const;
  // Rows count from 1 as in the grid's data rows.
  int32_t RowCount() const { return int32_t(rows_.size()) + 1; }
  int32_t RowFlags(int32_t row) const;
  const MenuLinkRow* Row(int32_t row) const;

  void SG_MenuLinesSelectCell(int32_t row);
  void LB_DestPagesClick();
  void Btn_PrevPageClick();
  void Btn_NextPageClick();
  void Btn_UndoClick();
  void Btn_OKClick();
  void Btn_HelpClick();

  QTableWidget* SG_MenuLines;
  QListWidget* LB_DestPages;
  QLabel* Lab_DestPages;
  QCheckBox* Chk_AutoSwitchLine;
  QCheckBox* Chk_AdjustMenuText;
  QLabel* Lab_Error;
  QLabel* Lab_Info;
  QPushButton* Btn_PrevPage;
  QPushButton* Btn_NextPage;
  QPushButton* Btn_Undo;
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;

 private:
  void ShowError(const std::string& text, int colour);
  void ShowRow(int32_t row);
  bool PageUsable(int32_t page) const;
  int busy_ = 0;
  int32_t page_ = -1;
  bool modified_ = false;
  int32_t initialLine_ = -1;
  std::vector<MenuLinkRow> rows_;
  std::vector<std::string> dests_;
  std::unique_ptr<EEP_PageDef> work_, loaded_;
};

TMenuLinkForm* MenuLinkForm();
void DestroyMenuLinkForm();
