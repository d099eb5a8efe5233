// Cell editors of a string grid that report every keystroke. An editor opened
// before the grid's last refill belongs to rows that are gone and writes nothing.
#pragma once
#include <QStyledItemDelegate>
#include <functional>

class KeystrokeDelegate : public QStyledItemDelegate {
 public:
  // edited(col, text, modelRow) for each keystroke; *fill counts the refills.
  using Edited = std::function<void(int, const QString&, int)>;
  KeystrokeDelegate(Edited edited, const int32_t* fill, const char* editorName, QObject* parent);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

 private:
  Edited edited_;
  const int32_t* fill_;
  const char* editorName_;
};
