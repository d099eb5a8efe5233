/*
 * Rebuilds a rich-text edit from the text screen's cells, one formatted character per cell and one
 * text block per row. The RTF text and its length are ignored.
 */
#include "windows/text_scr_view.h"

#include <QColor>
#include <QPalette>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

#include "base/code_pages.h"

namespace {
QColor Colour(uint8_t n) {
  // The mask keeps the index within 0..15: 17 gives colour 1.
  const uint8_t* c = TextScr_Colours[n & 15];
  return QColor(c[0], c[1], c[2]);
}
}  // namespace

void TextScrRichEdit::LoadDocument(const char*, int, const TextScrCell* cells, int columns, int lines) {
  if (!edit_ || !cells) return;
  edit_->setAcceptRichText(true);
  QPalette palette = edit_->palette();
  palette.setColor(QPalette::Base, Qt::white);
  edit_->setPalette(palette);
  edit_->clear();
  QTextCursor cursor(edit_->document());
  for (int y = 0; y < lines; ++y) {
    // A cleared document already has one empty block, which row 0 uses.
    if (y > 0) cursor.insertBlock();
    // Rows lie TEXTSCR_MAX_COLUMNS cells apart, however few columns are shown.
    const TextScrCell* row = cells + y * TEXTSCR_MAX_COLUMNS;
    for (int x = 0; x < columns; ++x) {
      QTextCharFormat format;
      format.setForeground(Colour(row[x].fg));
      format.setBackground(Colour(row[x].bg));
      const char byte[2] = {char(row[x].ch < 32 ? ' ' : row[x].ch), 0};
      const uint32_t code = CharCodeAt(byte, ENC_CP850, 0);
      cursor.insertText(QString(QChar(char16_t(code ? code : ' '))), format);
    }
  }
}
