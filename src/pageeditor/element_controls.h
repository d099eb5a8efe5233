// What the element dialogs and the display-line panel's tabs share: texts
// between the terminal's code page and the widgets, the grey of an unused edit,
// and the button's captions read from their controls.
#pragma once
#include <string>

#include <QString>

#include "pageeditor/element_codecs.h"

class QCheckBox;
class QLineEdit;

QString TerminalTextToQString(const char* text);
// At most maximum characters in the terminal's code page.
std::string QStringToTerminalText(const QString& text, int maximum);
void GreyLineEdit(QLineEdit* edit, bool grey);

// The caption controls of a button: two alternatives with their conditions,
// the default text, the hot key and the reaction.
struct ButtonCaptionControls {
  const QCheckBox* alternative1;
  const QLineEdit* condition1;
  const QLineEdit* text1;
  const QCheckBox* alternative2;
  const QLineEdit* condition2;
  const QLineEdit* text2;
  const QLineEdit* text0;
  const QLineEdit* hotkey;
  const QLineEdit* reaction;
};
void ReadButtonCaptionControls(const ButtonCaptionControls& c, ButtonComposeInput* in);
