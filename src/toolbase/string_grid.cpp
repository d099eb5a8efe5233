/*
 * Keeps a table of strings in which each row holds its current cells, a clean copy of them and a
 * block of bytes. A cell counts as changed while it differs from its clean copy, so typing the old
 * text back makes it unchanged again. The byte block plays no part in that test. Indexes outside
 * the table are tolerated: reads give something empty and writes are ignored.
 */
#include "toolbase/string_grid.h"

#include <algorithm>

namespace {
// Cell returns a reference, so the empty answer needs an object that outlives the call.
const std::string kEmpty;
}  // namespace

void StringGrid::SetSize(int32_t rows, int32_t cols) {
  rows = std::max<int32_t>(rows, 0);
  cols = std::max<int32_t>(cols, 0);
  rows_.resize(size_t(rows));
  cols_ = cols;
  // Both copies are resized together, so they keep the same length. New cells are empty in both
  // and count as unchanged; cells cut off are lost.
  for (Row& r : rows_) {
    r.cells.resize(size_t(cols));
    r.clean.resize(size_t(cols));
  }
}

const std::string& StringGrid::Cell(int32_t col, int32_t row) const {
  return Inside(col, row) ? rows_[size_t(row)].cells[size_t(col)] : kEmpty;
}

void StringGrid::SetCell(int32_t col, int32_t row, const std::string& text) {
  if (Inside(col, row)) rows_[size_t(row)].cells[size_t(col)] = text;
}

// Clears the clean copies as well, so the emptied rows do not count as changed.
void StringGrid::ClearRows(int32_t first) {
  for (int32_t r = std::max<int32_t>(first, 0); r < RowCount(); ++r) {
    Row& row = rows_[size_t(r)];
    for (std::string& c : row.cells) c.clear();
    for (std::string& c : row.clean) c.clear();
    row.data.clear();
  }
}

bool StringGrid::CellChanged(int32_t col, int32_t row) const {
  if (!Inside(col, row)) return false;
  const Row& r = rows_[size_t(row)];
  return r.cells[size_t(col)] != r.clean[size_t(col)];
}

bool StringGrid::RowChanged(int32_t row) const {
  for (int32_t c = 0; c < cols_; ++c)
    if (CellChanged(c, row)) return true;
  return false;
}

void StringGrid::MarkRowClean(int32_t row) {
  if (row >= 0 && row < RowCount()) rows_[size_t(row)].clean = rows_[size_t(row)].cells;
}

void StringGrid::MarkCellClean(int32_t col, int32_t row) {
  if (Inside(col, row)) rows_[size_t(row)].clean[size_t(col)] = rows_[size_t(row)].cells[size_t(col)];
}

void StringGrid::MarkAllClean() {
  for (Row& r : rows_) r.clean = r.cells;
}

std::vector<uint8_t>& StringGrid::RowData(int32_t row) {
  if (row < 0 || row >= RowCount()) {
    // Emptied on each use, so bytes written through an earlier reference for a bad row do not show
    // up again.
    noData_.clear();
    return noData_;
  }
  return rows_[size_t(row)].data;
}

const std::vector<uint8_t>* StringGrid::RowDataIf(int32_t row) const {
  return row >= 0 && row < RowCount() ? &rows_[size_t(row)].data : nullptr;
}

// The target is the row's index after the move. With A, B, C, D, moving 0 to 2 leaves B, C, D
// after the erase and gives B, C, A, D. The clean copy and the bytes travel with the row.
void StringGrid::MoveRow(int32_t from, int32_t to) {
  if (from == to || from < 0 || to < 0 || from >= RowCount() || to >= RowCount()) return;
  Row moved = std::move(rows_[size_t(from)]);
  rows_.erase(rows_.begin() + from);
  rows_.insert(rows_.begin() + to, std::move(moved));
}
