/*
 * Ties editors to the refill they were opened in. createEditor stamps the editor with the current
 * count, and both the keystroke handler and setModelData compare that stamp with *fill_, so the
 * grid's owner must change the count at each refill and keep it alive as long as the delegate.
 */
#include "appeditors/keystroke_delegate.h"

#include <QLineEdit>

#include "pageeditor/string_grid_view.h"

KeystrokeDelegate::KeystrokeDelegate(Edited edited, const int32_t* fill, const char* editorName, QObject* parent)
    : QStyledItemDelegate(parent), edited_(std::move(edited)), fill_(fill), editorName_(editorName) {}

QWidget* KeystrokeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  editor->setProperty("fill", *fill_);
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    line->setObjectName(editorName_);
    // Taken as plain numbers now, because the index reference cannot be relied on once this call
    // has returned.
    const int col = index.column(), row = ModelRowOf(index.row());
    QObject::connect(line, &QLineEdit::textEdited, line, [this, line, col, row](const QString& text) {
      if (line->property("fill").toInt() == *fill_) edited_(col, text, row);
    });
  }
  return editor;
}

void KeystrokeDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (editor->property("fill").toInt() == *fill_) QStyledItemDelegate::setModelData(editor, model, index);
}
