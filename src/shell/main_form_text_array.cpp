// The "Text Array" tab: the text lines in a grid that writes every edit back.
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/tool_link.h"
#include "toolbase/string_grid_view.h"
#include "pageeditor/text_array_grid.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"
#include "shell/main_form.h"

// Holds the cell texts between a fill and an edit. Row 0 is not a text line, which is why edits
// below row 1 are refused.
StringGrid TextArrayGridModel;

void TMainForm::BuildTextArrayTab() {
  TS_TextArray = new QWidget;
  TS_TextArray->setObjectName("TS_TextArray");
  TS_TextArray->setProperty("helpContext", 900);
  PageControl1->addTab(TS_TextArray, "Text Array");
  SG_TextArray = Named<QTableWidget>("SG_TextArray", TS_TextArray);
  SG_TextArray->setColumnCount(3);
  SG_TextArray->verticalHeader()->hide();
  SG_TextArray->horizontalHeader()->setStretchLastSection(true);
  SG_TextArray->setEditTriggers(QAbstractItemView::AllEditTriggers);
  // The delegate reports edits directly to SG_TextArraySetEditText and is given the address of
  // TextArrayGridFill, the count that goes up with each visible refill.
  SG_TextArray->setItemDelegate(new KeystrokeDelegate(
      [this](int col, const QString& text, int row) { SG_TextArraySetEditText(col, text, row); }, &TextArrayGridFill,
      "SG_TextArray_Editor", SG_TextArray));
  Btn_ImportTextArray = Named<QPushButton>("Btn_ImportTextArray", "Import", TS_TextArray);
  Btn_ExportTextArray = Named<QPushButton>("Btn_ExportTextArray", "Export", TS_TextArray);
  Btn_HelpOnTextArray = Named<QPushButton>("Btn_HelpOnTextArray", "Help", TS_TextArray);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {Btn_ImportTextArray, Btn_ExportTextArray, Btn_HelpOnTextArray}) buttons->addWidget(b);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(TS_TextArray);
  layout->addWidget(SG_TextArray);
  layout->addLayout(buttons);
  // This signal also fires when the program changes a cell, so the handler relies on the
  // UiUpdateCounter check to drop those. Widget rows are converted to model rows first.
  connect(SG_TextArray, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    SG_TextArraySetEditText(item->column(), item->text(), ModelRowOf(item->row()));
  });
  connect(Btn_ImportTextArray, &QPushButton::clicked, this, [this] { Btn_ImportTextArrayClick(); });
  connect(Btn_ExportTextArray, &QPushButton::clicked, this, [this] { Btn_ExportTextArrayClick(); });
  connect(Btn_HelpOnTextArray, &QPushButton::clicked, this, [this] { Btn_HelpOnTextArrayClick(); });
}

// Bit 0 of flags asks for the visible table to be refilled. Without it, as with flags = 2, only
// the model is brought up to date.
void TMainForm::UpdateTextArrayGrid(int32_t flags) {
  UiUpdateGuard filling;
  if (!(flags & 1)) {
    TextArray_FillGrid(TextArrayGridModel);  // clamps the line count
    return;
  }
  TextArray_FillGrid(TextArrayGridModel);
  // Raised before the new cells appear, so an editor opened on the old content can be told from
  // one opened on the new.
  ++TextArrayGridFill;
  ShowStringGrid(SG_TextArray, TextArrayGridModel);
  // Column 0 loses its edit flag after the cells are in place. setFlags fires itemChanged too, so
  // this has to stay under the update guard.
  for (int r = 0; r < SG_TextArray->rowCount(); ++r)
    if (QTableWidgetItem* item = SG_TextArray->item(r, 0)) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
}

void TMainForm::SG_TextArraySetEditText(int32_t col, const QString& text, int32_t row) {
  if (UiUpdateCounter > 0 || row < 1 || col < TAC_REF || col > TAC_TEXT) return;
  // The model cell is set first because TextArray_WriteRow takes the whole row from the model. The
  // text is converted to code page 1252 on the way.
  TextArrayGridModel.SetCell(col, row, QStringToCp1252(text));
  TextArray_WriteRow(TextArrayGridModel, row);
}

void TMainForm::Btn_ImportTextArrayClick() {
  ShowMessageBox("Import of the Text Array has not been implemented yet. \r\n"
                 "You may edit the *.XUT-File with any plain text editor.",
                 nullptr, MB_OK | MB_ICONINFORMATION, 0);
  UpdateTextArrayGrid(1);
}

void TMainForm::Btn_ExportTextArrayClick() {
  ShowMessageBox("Export of the Text Array has not been implemented yet. \r\n"
                 "You may edit the *.XUT-File with any plain text editor.",
                 nullptr, MB_OK | MB_ICONINFORMATION, 0);
  UpdateTextArrayGrid(1);
}

void TMainForm::Btn_HelpOnTextArrayClick() { Help_ShowTopic(900); }
