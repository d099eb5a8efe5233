/*
 * Carries a StringGrid to a QTableWidget and brings the user's edits and row drags back. Filling
 * runs from the model to the table with the table's signals blocked, so a refill is not mistaken
 * for user input. In the other direction the delegate passes keystrokes to a callback, while
 * ConnectRowMoves changes the model itself. Rows shift by one on the way, since the header is
 * model row 0.
 */
#include "toolbase/string_grid_view.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableWidget>

#include <vector>

#include "base/code_pages.h"
#include "toolbase/string_grid.h"
#include "platform/guards.h"

QString Cp1252ToQString(const std::string& text) {
  // One CP1252 byte gives one code point, so size() + 1 entries are enough, and an empty text
  // still has a buffer.
  std::vector<uint32_t> points(text.size() + 1);
  const int n = DecodeText(text.c_str(), ENC_CP1252, points.data(), nullptr, int(points.size()));
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.data()), n);
}

std::string QStringToCp1252(const QString& text) {
  const QList<uint> ucs4 = text.toUcs4();
  std::vector<uint32_t> points(ucs4.begin(), ucs4.end());
  std::vector<char> out(points.size() + 1);
  const int n = EncodeText(points.data(), int(points.size()), ENC_CP1252, out.data(), int(out.size()));
  return std::string(out.data(), size_t(n));
}

void ShowStringGrid(QTableWidget* table, const StringGrid& grid) {
  if (!table) return;
  const QSignalBlocker blocker(table);
  const int rows = grid.RowCount() > 1 ? grid.RowCount() - 1 : 0;
  table->setColumnCount(grid.ColCount());
  table->setRowCount(rows);
  QStringList headers;
  for (int c = 0; c < grid.ColCount(); ++c) headers << Cp1252ToQString(grid.Cell(c, 0));
  table->setHorizontalHeaderLabels(headers);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < grid.ColCount(); ++c) {
      const QString text = Cp1252ToQString(grid.Cell(c, ModelRowOf(r)));
      QTableWidgetItem* item = table->item(r, c);
      // Existing items are reused and get a new text only when it differs; setItem hands a new
      // item over to the table.
      if (!item) {
        item = new QTableWidgetItem(text);
        table->setItem(r, c, item);
      } else if (item->text() != text) {
        item->setText(text);
      }
    }
  }
}

void ShowCurrentCell(QTableWidget* table, const StringGrid& grid) {
  if (!table) return;
  const QSignalBlocker blocker(table);
  const int row = WidgetRowOf(grid.currentRow);
  // A current row of 0 (the header) gives -1 and, like a row past the end, leaves the table's
  // current cell alone.
  if (row >= 0 && row < table->rowCount()) table->setCurrentCell(row, grid.currentCol);
}

KeystrokeDelegate::KeystrokeDelegate(Edited edited, const int32_t* fill, const char* editorName, QObject* parent)
    : QStyledItemDelegate(parent), edited_(std::move(edited)), fill_(fill), editorName_(editorName) {}

QWidget* KeystrokeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  // The refill count at opening stays with the editor; keystrokes and the final commit pass only
  // while *fill_ still equals it.
  editor->setProperty("fill", *fill_);
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    line->setObjectName(editorName_);
    const int col = index.column(), row = ModelRowOf(index.row());
    // textEdited comes from typing and not from setText, so filling the editor reports nothing.
    QObject::connect(line, &QLineEdit::textEdited, line, [this, line, col, row](const QString& text) {
      if (line->property("fill").toInt() == *fill_) edited_(col, text, row);
    });
  }
  return editor;
}

void KeystrokeDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (editor->property("fill").toInt() == *fill_) QStyledItemDelegate::setModelData(editor, model, index);
}

void ConnectRowMoves(QObject* context, QTableWidget* table, StringGrid* grid, std::function<void(int, int)> moved) {
  QObject::connect(table->verticalHeader(), &QHeaderView::sectionMoved, context,
                   [table, grid, moved](int, int oldVisual, int newVisual) {
                     {
                       const QSignalBlocker blocker(table->verticalHeader());
                       // The section goes back with signals blocked, so that this move does not
                       // call the handler again. Dragging table row 0 to 2 then becomes MoveRow(1,
                       // 3) in the model.
                       table->verticalHeader()->moveSection(newVisual, oldVisual);
                     }
                     if (UiUpdateCounter > 0) return;
                     grid->MoveRow(ModelRowOf(oldVisual), ModelRowOf(newVisual));
                     moved(ModelRowOf(oldVisual), ModelRowOf(newVisual));
                   });
}
