/*
 * Replaces the texts of widgets by their translations, window by window. TranslateAllForms runs
 * TranslateForm on the top-level widgets; that handles the caption and passes the children not
 * excluded by a tag to TranslateComponent, where the widget's class decides what is translated.
 * The outcome of a lookup lies in the globals TranslationFound and LastUntranslatedText, so it
 * must be read before the next lookup. LanguageTestMode changes how unknown texts are marked and
 * adds log lines.
 */
#include "toolbase/translate_forms.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "base/msg_log.h"
#include "base/tool_state.h"
#include "base/translation.h"

namespace {
// Reports since the last sweep began; ReportHeader counts them and prints its heading at the
// first.
int g_reported = 0;

// A widget without the property gives 0, so no tag bit is set.
int Tag(const QObject* o) { return o->property("tag").toInt(); }

// Translates one text; false when the table did not know it.
bool Translate(QString& text) {
  QByteArray utf8 = text.toUtf8();
  QString result = QString::fromUtf8(TranslateText(0, utf8.constData()));
  bool found = TranslationFound != 0;
  text = result;
  return found;
}

// Keeps a second pass from adding another mark: "Open" becomes "_Open" and stays so.
QString Marked(const QString& text) { return text.startsWith('_') ? text : "_" + text; }

void ReportHeader() {
  if (g_reported++ == 0)
    LogPrintf(MSG_LEVEL_ERROR, "------ UNTRANSLATED STRINGS FOUND (FromLang=%d, ToLang=%d) ------", Translation_SourceColumn(),
              Translation_TargetColumn());
}

// The empty-text test tells a failed lookup from none at all; TranslateForm resets both globals
// before each component.
bool Failed() { return !TranslationFound && LastUntranslatedText[0]; }

void TranslateTabs(const QString& owner, QTabWidget* tabs) {
  for (int i = 0; i < tabs->count(); ++i) {
    QString t = tabs->tabText(i);
    if (!Translate(t)) {
      t = Marked(t);
      // Reported tab by tab, since the next lookup can replace LastUntranslatedText; TranslateForm
      // therefore leaves tab widgets out of its own report.
      if (LanguageTestMode) ReportUntranslatedString(owner, tabs);
    }
    tabs->setTabText(i, t);
  }
}
}  // namespace

QString TrQ(const char* text) { return QString::fromUtf8(Tr(text)); }

void ReportUntranslatedString(const QString& owner, QObject* component) {
  ReportHeader();
  LogPrintf(MSG_LEVEL_ERROR, "  \"%s\",  // in %s.%s", LastUntranslatedText, owner.toUtf8().constData(),
            component->objectName().toUtf8().constData());
}

void TranslateComponent(const QString& owner, QObject* c) {
  const bool test = LanguageTestMode != 0;
  auto hint = [&](QWidget* w) {
    QString h = w->toolTip();
    if (!h.isEmpty() && Translate(h)) w->setToolTip(h);
  };
  // Shared by list and combo boxes, with get and set hiding their different item access. A failed
  // entry is reported at once, before the next lookup.
  auto items = [&](auto* list, int count, auto get, auto set) {
    for (int i = 0; i < count; ++i) {
      QString t = get(list, i);
      if (!Translate(t)) {
        t = Marked(t);
        ReportUntranslatedString(owner, c);
      }
      set(list, i, t);
    }
  };
  if (auto* l = qobject_cast<QLabel*>(c)) {
    QString t = l->text();
    bool ok = Translate(t);
    // In test mode the colour shows the result and the text gets no underscore.
    if (test) l->setStyleSheet(ok ? "color: green" : "color: red");
    else if (!ok) t = "_" + t;
    l->setText(t);
  } else if (auto* b = qobject_cast<QPushButton*>(c)) {
    QString t = b->text();
    bool ok = Translate(t);
    if (!ok && !test) t = "_" + t;
    if (!ok && test) {
      QFont f = b->font();
      f.setItalic(true);
      b->setFont(f);
    }
    b->setText(t);
    hint(b);
  } else if (auto* r = qobject_cast<QRadioButton*>(c)) {
    QString t = r->text();
    bool ok = Translate(t);
    if (!ok && !test) t = "_" + t;
    r->setText(t);
  } else if (auto* k = qobject_cast<QCheckBox*>(c)) {
    QString t = k->text();
    bool ok = Translate(t);
    if (test) k->setStyleSheet(ok ? "color: green" : "color: red");
    else if (!ok) t = "_" + t;
    k->setText(t);
    hint(k);
  } else if (auto* g = qobject_cast<QGroupBox*>(c)) {
    QString t = g->title();
    if (!Translate(t)) t = Marked(t);
    g->setTitle(t);
  } else if (auto* tabs = qobject_cast<QTabWidget*>(c)) {
    TranslateTabs(owner, tabs);
  } else if (auto* menu = qobject_cast<QMenu*>(c)) {
    QString t = menu->title();
    if (!Translate(t)) t = Marked(t);
    menu->setTitle(t);
  } else if (auto* a = qobject_cast<QAction*>(c)) {
    // An action that opens a menu shares its text with the menu's title, which the QMenu branch
    // translates; doing both would look up an already translated text.
    if (a->isSeparator() || a->menu()) return;
    QString t = a->text();
    if (!Translate(t)) t = Marked(t);
    a->setText(t);
  } else if (auto* lw = qobject_cast<QListWidget*>(c)) {
    if (!(Tag(c) & 8)) return;
    items(lw, lw->count(), [](QListWidget* w, int i) { return w->item(i)->text(); },
          [](QListWidget* w, int i, const QString& t) { w->item(i)->setText(t); });
    hint(lw);
  } else if (auto* cb = qobject_cast<QComboBox*>(c)) {
    if (!(Tag(c) & 8)) return;
    items(cb, cb->count(), [](QComboBox* w, int i) { return w->itemText(i); },
          [](QComboBox* w, int i, const QString& t) { w->setItemText(i, t); });
    hint(cb);
  }
}

void TranslateForm(QWidget* form) {
  if (Tag(form) & 16) return;
  const QString owner = form->objectName();
  QString caption = form->windowTitle();
  if (!caption.isEmpty()) {
    if (!Translate(caption) && LanguageTestMode) {
      caption = "_" + caption;
      ReportHeader();
      LogPrintf(MSG_LEVEL_ERROR, "  \"%s\",  // in %s", LastUntranslatedText, owner.toUtf8().constData());
    }
    form->setWindowTitle(caption);
  }
  for (QObject* c : form->findChildren<QObject*>()) {
    if (Tag(c) & 16) continue;
    bool skip = false;
    // findChildren returns descendants of every depth, so the parents are walked up to the form:
    // one tagged ancestor excludes all that lies below it.
    for (QObject* p = c->parent(); p && p != form; p = p->parent())
      if (Tag(p) & 16) skip = true;
    if (skip) continue;
    // Without these start values a component that looks nothing up could be reported with its
    // predecessor's text.
    TranslationFound = 1;
    LastUntranslatedText[0] = '\0';
    TranslateComponent(owner, c);
    if (LanguageTestMode && Failed() && !qobject_cast<QTabWidget*>(c) && !qobject_cast<QListWidget*>(c) &&
        !qobject_cast<QComboBox*>(c))
      ReportUntranslatedString(owner, c);
  }
}

void TranslateAllForms() {
  g_reported = 0;
  Translation_BeginSweep();
  // Menus are top-level widgets to Qt; those owned by a window are reached as its children
  // instead.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (!qobject_cast<QMenu*>(w)) TranslateForm(w);
  if (LanguageTestMode && g_reported) LogPrintf(MSG_LEVEL_ERROR, "Found %d untranslated strings in all forms.", g_reported);
}
