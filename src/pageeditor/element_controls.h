// What the element dialogs and the display-line panel's tabs share: texts
// between the terminal's code page and the widgets, the grey of an unused edit,
// and the button's captions shown in and read from their controls.
#pragma once
#include <functional>
#include <string>

#include <QString>

#include "pageeditor/element_codecs.h"

class QCheckBox;
class QComboBox;
class QWidget;
class QLineEdit;

QString TerminalTextToQString(const char* text);
// At most maximum characters in the terminal's code page.
std::string QStringToTerminalText(const QString& text, int maximum);
void GreyLineEdit(QLineEdit* edit, bool grey);

// The caption controls of a button: two alternatives with their conditions,
// the default text, the hot key and the reaction.
struct ButtonCaptionControls {
  QCheckBox* alternative1;
  QLineEdit* condition1;
  QLineEdit* text1;
  QCheckBox* alternative2;
  QLineEdit* condition2;
  QLineEdit* text2;
  QLineEdit* text0;
  QLineEdit* hotkey;
  QLineEdit* reaction;
};
void ReadButtonCaptionControls(const ButtonCaptionControls& c, ButtonComposeInput* in);
// The default text and both alternatives; an alternative without a condition
// is unchecked and its edits grey.
void FillButtonCaptionControls(const ButtonCaptionControls& c, const ButtonTextList& caption);

// The bargraph's lists (orientation, frames, ticks, labels), alike in its
// dialog and on the display-line panel's tab; changed runs on every new item.
struct BargraphCombos {
  QComboBox* orient;
  QComboBox* frameStyle;
  QComboBox* tickStyle;
  QComboBox* label;
};
BargraphCombos MakeBargraphCombos(QWidget* parent, const std::function<void()>& changed);
