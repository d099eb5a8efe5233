// The tool's control for the text screen: a rich-text edit filled from the
// screen's cells with their colours.
#pragma once
#include "devices/text_scr.h"

class QTextEdit;

class TextScrRichEdit : public TextScrControl {
 public:
  explicit TextScrRichEdit(QTextEdit* edit) : edit_(edit) {}
  void LoadDocument(const char* rtf, int length, const TextScrCell* cells, int columns, int lines) override;

 private:
  QTextEdit* edit_;
};
