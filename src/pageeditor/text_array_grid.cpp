/*
 * Moves text lines between the stored text array and a three-column grid. Filling reads the lines
 * through STOR_CurrentTextLine and converts their text from the terminal's character set; writing
 * a row back goes the other way through that same record, so either call may overwrite what it
 * held. Grid row r stands for text line r - 1.
 */
#include "pageeditor/text_array_grid.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/common_text.h"
#include "devices/storage.h"
#include "model/appl_data.h"
#include "project/interp_error_report.h"

void TextArray_FillGrid(StringGrid& grid) {
  int32_t& lines = general_settings.nr_text_lines;
  if (lines < 0) lines = 0;
  if (lines > TEXT_ARRAY_MAX_LINES) lines = TEXT_ARRAY_MAX_LINES;
  // With 0 lines the grid still gets 2 rows; with 5 lines it gets 6.
  grid.SetSize(lines + 1 < 2 ? 2 : lines + 1, 3);
  grid.ClearRows(0);
  grid.SetCell(TAC_INDEX, 0, "Index");
  grid.SetCell(TAC_REF, 0, "Ref Nr");
  grid.SetCell(TAC_TEXT, 0, "Text String");
  for (int32_t i = 0; i < lines; ++i) {
    grid.SetCell(TAC_INDEX, i + 1, std::to_string(i));
    // A line never written is still all 0xFF.
    const TextLine& stored = text_array[i].line;
    // The index is already set here, so a skipped line still shows its number.
    if ((stored.ur == -1 && uint8_t(stored.text[0]) == 0xFF) || !STOR_ReadTextLine(i)) continue;
    grid.SetCell(TAC_REF, i + 1, std::to_string(STOR_CurrentTextLine.ur));
    char text[84 * 2];
    TerminalToAnsiCharset(STOR_CurrentTextLine.text, text, 80);
    grid.SetCell(TAC_TEXT, i + 1, text);
  }
  grid.MarkAllClean();
}

int TextArray_WriteRow(const StringGrid& grid, int32_t row) {
  if (row < 1) return 0;
  const std::string& ref = grid.Cell(TAC_REF, row);
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(ref.c_str(), &end, 10);
  // The whole cell must be one number within 32 bits: "12" gives 12, while "12x", an empty cell or
  // 3000000000 gives -1.
  const bool valid = !ref.empty() && end && *end == 0 && errno == 0 && value >= INT32_MIN && value <= INT32_MAX;
  STOR_CurrentTextLine.ur = valid ? int32_t(value) : -1;
  const std::string text = grid.Cell(TAC_TEXT, row).substr(0, 255);
  char converted[sizeof STOR_CurrentTextLine.text];
  AnsiToTerminalCharset(text.c_str(), converted, 80);
  StrCopyBounded(STOR_CurrentTextLine.text, converted, sizeof STOR_CurrentTextLine.text);
  return STOR_WriteTextLine(row - 1);
}
