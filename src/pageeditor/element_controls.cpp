#include "pageeditor/element_controls.h"

#include <QCheckBox>
#include <QColor>
#include <QLineEdit>
#include <QPalette>

#include <algorithm>

#include "base/common_text.h"
#include "model/device_types.h"
#include "toolbase/string_grid_view.h"
#include "project/interp_error_report.h"

QString TerminalTextToQString(const char* text) {
  char ansi[2048];
  TerminalToAnsiCharset(text, ansi, sizeof ansi);
  return Cp1252ToQString(ansi);
}

std::string QStringToTerminalText(const QString& text, int maximum) {
  char terminal[1024];
  AnsiToTerminalCharset(QStringToCp1252(text).c_str(), terminal, std::min<int>(maximum + 1, sizeof terminal));
  return terminal;
}

void GreyLineEdit(QLineEdit* edit, bool grey) {
  QPalette p = edit->palette();
  p.setColor(QPalette::Base, grey ? QColor(207, 207, 207) : QColor(Qt::white));
  edit->setPalette(p);
}

void ReadButtonCaptionControls(const ButtonCaptionControls& c, ButtonComposeInput* in) {
  auto text = [](const QLineEdit* e) { return QStringToCp1252(e->text()); };
  if (c.alternative1->isChecked()) {
    StrCopyBounded(in->caption.Expr[0], text(c.condition1).c_str(), 64);
    StrCopyBounded(in->caption.Text[0], QStringToTerminalText(c.text1->text(), 63).c_str(), 64);
  }
  if (c.alternative2->isChecked()) {
    StrCopyBounded(in->caption.Expr[1], text(c.condition2).c_str(), 64);
    StrCopyBounded(in->caption.Text[1], QStringToTerminalText(c.text2->text(), 63).c_str(), 64);
  }
  StrCopyBounded(in->caption.Default, QStringToTerminalText(c.text0->text(), 63).c_str(), 64);
  in->hotkey = KeyNameToCode(text(c.hotkey).c_str());
  in->reaction = text(c.reaction);
}
