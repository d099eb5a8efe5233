// A string grid without a widget: rows and columns of texts, the texts each cell
// had at the last refresh, bytes a table keeps with each row, the current cell,
// and the row move of a grid whose rows the user drags. The tables of the main
// window keep their contents here; the widgets only show and edit them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class StringGrid {
 public:
  StringGrid() = default;
  StringGrid(int32_t rows, int32_t cols) { SetSize(rows, cols); }

  // New rows are empty; rows and columns beyond the new size go.
  void SetSize(int32_t rows, int32_t cols);
  void SetRowCount(int32_t rows) { SetSize(rows, cols_); }
  int32_t RowCount() const { return int32_t(rows_.size()); }
  int32_t ColCount() const { return cols_; }

  // Cells[col][row] as the class library names it; outside the grid an empty
  // text is read and nothing is written.
  const std::string& Cell(int32_t col, int32_t row) const;
  void SetCell(int32_t col, int32_t row, const std::string& text);
  // Empties the texts of rows first..RowCount()-1 (their data too).
  void ClearRows(int32_t first);

  // A cell is changed when its text differs from the text it had when the row
  // was last marked clean.
  bool CellChanged(int32_t col, int32_t row) const;
  bool RowChanged(int32_t row) const;
  void MarkRowClean(int32_t row);
  void MarkCellClean(int32_t col, int32_t row);
  void MarkAllClean();

  // Bytes a table keeps with a row (the record it shows); they move with the row.
  std::vector<uint8_t>& RowData(int32_t row);
  const std::vector<uint8_t>* RowDataIf(int32_t row) const;

  // The whole row from moves to to; the rows between close up.
  void MoveRow(int32_t from, int32_t to);

  int32_t currentRow = 1;
  int32_t currentCol = 0;

 private:
  struct Row {
    std::vector<std::string> cells, clean;
    std::vector<uint8_t> data;
  };
  bool Inside(int32_t col, int32_t row) const { return col >= 0 && col < cols_ && row >= 0 && row < RowCount(); }

  std::vector<Row> rows_;
  int32_t cols_ = 0;
  std::vector<uint8_t> noData_;
};
