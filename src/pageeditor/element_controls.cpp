/*
 * Moves texts and button captions between the terminal's character set and the Qt widgets. Both
 * text conversions pass through Windows-1252 and use a fixed local buffer. Filling and reading the
 * caption controls are counterparts: filling checks an alternative when it has a condition, and
 * reading takes over an alternative only while its box is checked. The bargraph lists are built
 * here too, with one callback for all of them.
 */
#include "pageeditor/element_controls.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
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
  // The size passed includes the terminator: a maximum of 63 gives 64, while 1023 or more gives
  // the full 1024 bytes of the buffer.
  AnsiToTerminalCharset(QStringToCp1252(text).c_str(), terminal, std::min<int>(maximum + 1, sizeof terminal));
  return terminal;
}

void GreyLineEdit(QLineEdit* edit, bool grey) {
  QPalette p = edit->palette();
  p.setColor(QPalette::Base, grey ? QColor(207, 207, 207) : QColor(Qt::white));
  edit->setPalette(p);
}

void FillButtonCaptionControls(const ButtonCaptionControls& c, const ButtonTextList& caption) {
  c.text0->setText(TerminalTextToQString(caption.Default).left(80));
  QCheckBox* checks[2] = {c.alternative1, c.alternative2};
  QLineEdit* conds[2] = {c.condition1, c.condition2};
  QLineEdit* texts[2] = {c.text1, c.text2};
  for (int i = 0; i < 2; ++i) {
    const bool used = caption.Expr[i][0] != 0;
    texts[i]->setText(TerminalTextToQString(caption.Text[i]).left(80));
    // Without a condition the edit keeps its earlier text; reading ignores that text as long as
    // the box stays unchecked.
    if (used) conds[i]->setText(Cp1252ToQString(caption.Expr[i]));
    GreyLineEdit(conds[i], !used);
    GreyLineEdit(texts[i], !used);
    checks[i]->setChecked(used);
  }
}

void ReadButtonCaptionControls(const ButtonCaptionControls& c, ButtonComposeInput* in) {
  auto text = [](const QLineEdit* e) { return QStringToCp1252(e->text()); };
  // An unchecked alternative leaves its Expr and Text in the input untouched, so the values the
  // caller started with remain.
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

BargraphCombos MakeBargraphCombos(QWidget* parent, const std::function<void()>& changed) {
  auto combo = [&](const char* name, const QStringList& items) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    // Connected after addItems, because filling an empty list selects item 0 and would already run
    // the callback. The lambda holds its own copy of changed, as the parameter is gone when the
    // signal arrives.
    QObject::connect(c, &QComboBox::currentIndexChanged, parent, [changed] { changed(); });
    return c;
  };
  return {combo("CB_BarOrient", {"horizontal", "vertical"}),
          combo("CB_BarFrameStyle", {"no frames", "inner frame", "outer frame", "both frames"}),
          combo("CB_BarTickStyle", {"none", "bottom or right", "top or left", "both"}),
          combo("CB_BarLabel", {"no labels", "small", "medium", "large"})};
}
