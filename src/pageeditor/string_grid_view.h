// A StringGrid shown in a QTableWidget: model row 0 is the header row, model
// rows 1.. are the table's rows 0..; texts go between the Windows code page of
// the model and the widget's Unicode.
#pragma once
#include <QString>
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
