// The variables table's widget: its "Current Value" column refreshed alone.
#pragma once

class QTableWidget;

// Writes the current value of every used slot into column 18 of the table and
// its model; the other columns are left alone. Nothing without that column.
void RefreshVarValueColumn(QTableWidget* grid);
