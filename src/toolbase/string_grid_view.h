// A StringGrid shown in a QTableWidget: model row 0 is the header row, model
// rows 1.. are the table's rows 0..; texts go between the Windows code page of
// the model and the widget's Unicode.
#pragma once
#include <QString>
#include <QStyledItemDelegate>
#include <functional>
#include <string>

class QTableWidget;
class StringGrid;

QString Cp1252ToQString(const std::string& text);
std::string QStringToCp1252(const QString& text);

// Puts the model's texts, header and size into the table (its signals blocked).
void ShowStringGrid(QTableWidget* table, const StringGrid& grid);
// The widget row of a model row and back.
inline int WidgetRowOf(int modelRow) { return modelRow - 1; }
inline int ModelRowOf(int widgetRow) { return widgetRow + 1; }
// Makes the model's current cell the table's current cell (signals blocked).
void ShowCurrentCell(QTableWidget* table, const StringGrid& grid);

// Cell editors of a grid that report every keystroke. An editor opened before
// the grid's last refill belongs to rows that are gone and writes nothing.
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

// A row dragged in the table's header is moved back on the screen and moved in
// the model; then moved(from, to) runs with model rows (not while filling).
void ConnectRowMoves(QObject* context, QTableWidget* table, StringGrid* grid, std::function<void(int, int)> moved);
