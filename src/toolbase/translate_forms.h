// Translation of whole windows: captions, labels, buttons, tabs, menus and, where
// a widget's "tag" property has bit 3, list items and hints. Tag bit 4 keeps a
// window or widget out of the sweep.
#pragma once
#include <QString>

class QObject;
class QWidget;

// Tr of a text, for a widget.
QString TrQ(const char* text);

void TranslateAllForms();
void TranslateForm(QWidget* form);
void TranslateComponent(const QString& owner, QObject* component);
void ReportUntranslatedString(const QString& owner, QObject* component);
