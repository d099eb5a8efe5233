/*
 * Fills combo boxes, lists and colour fields from the vectors of the choice functions and then
 * restores the selection that belongs to the caller's text or number. FillNames and FillCombo do
 * the common clearing and adding, while the public functions choose the source and the matching
 * rule, which is equality for some and a prefix test for others. A UiUpdateGuard, where one is
 * declared, precedes the first change to a widget and lasts until the function returns.
 */
#include "toolbase/list_fillers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/appl_data.h"
#include "project/colour_names.h"
#include "project/icon_reference.h"
#include "platform/guards.h"
#include "runtime/interp_script_query.h"
#include "toolbase/help.h"
#include "toolbase/list_choices.h"

namespace {
QString Utf8(const std::string& s) { return QString::fromStdString(s); }

// Selects by exact equality; among equal names the last one ends up current, and a null text
// selects nothing.
void FillNames(QListWidget* list, const std::vector<std::string>& names, const char* text) {
  list->clear();
  for (const std::string& n : names) {
    // Constructing the item with the list as parent appends it and makes the list its owner.
    auto* item = new QListWidgetItem(Utf8(n), list);
    if (text && n == text) list->setCurrentItem(item);
  }
}

void FillCombo(QComboBox* combo, const std::vector<std::string>& names, int32_t selected) {
  combo->clear();
  for (const std::string& n : names) combo->addItem(Utf8(n));
  // Needed even for -1, because a combo box makes the first entry added to it current by itself.
  combo->setCurrentIndex(selected);
}

int32_t IndexOf(const std::vector<std::string>& names, const char* text) {
  // A null text ends the loop at once and gives -1. Unlike LastPrefixName, the first match wins.
  for (size_t i = 0; text && i < names.size(); ++i)
    if (names[i] == text) return int32_t(i);
  return -1;
}
}  // namespace

void FillIconNameCombo(QComboBox* combo, const char* text) {
  UiUpdateGuard filling;
  std::vector<std::string> names = IconNames();
  FillCombo(combo, names, LastPrefixName(names, text));
}

void FillIconNameList(QListWidget* list, const char* text) {
  UiUpdateGuard filling;
  std::vector<std::string> names = IconNames();
  int32_t selected = LastPrefixName(names, text);
  // No text is passed, since icons match by prefix and FillNames would test for equality; the row
  // is set afterwards.
  FillNames(list, names, nullptr);
  if (selected >= 0) list->setCurrentRow(selected);
}

void ShowIconCaseRow(const IconRefList* cases, int32_t caseIndex, QCheckBox* check, QLineEdit* edit) {
  UiUpdateGuard filling;
  check->setEnabled(caseIndex < 8);
  // The last of the count numbers has no case row: with count 4, the rows 0 to 2 are checked and
  // row 3 stays empty. The range test also protects the access to numbers below.
  bool used = cases && caseIndex >= 0 && caseIndex < 8 && caseIndex + 1 < cases->count;
  check->setChecked(used);
  edit->setText(used ? QString::number(cases->numbers[caseIndex]) : QString());
}

void FillScriptSymbolCombo(QComboBox* combo, const char* text, uint32_t kind) {
  UiUpdateGuard filling;
  std::vector<std::string> names = ScriptSymbolNames(kind);
  FillCombo(combo, names, IndexOf(names, text));
}

void FillScriptProcedureList(QListWidget* list, const char* text) {
  UiUpdateGuard filling;
  FillNames(list, ScriptProcedureNames(), text);
}

void FillScriptConstantList(QListWidget* list, const char* text) {
  UiUpdateGuard filling;
  FillNames(list, Interp_ScriptConstantNames(), text);
}

// Offers only languages whose variant of the file exists. If the current language has none, the
// first entry added stays current.
void FillLanguageComboForFile(QComboBox* combo, const char* fileName, int32_t currentLanguage) {
  combo->clear();
  char path[256];
  for (const LanguageChoice& l : LanguageChoices) {
    Help_InsertLanguageNumber(fileName, l.number, path);
    if (!QFile::exists(QString::fromUtf8(path))) continue;
    char entry[64];
    // Two digits at least, so the entries read "01 English" or "33 Francais".
    std::snprintf(entry, sizeof entry, "%02d %s", l.number, l.name);
    combo->addItem(QString::fromUtf8(entry));
    // The position comes from the count, because skipped languages make it differ from the table
    // index.
    if (l.number == currentLanguage) combo->setCurrentIndex(combo->count() - 1);
  }
}

void FillExternalFileList(QListWidget* list, const FileReference* table) {
  UiUpdateGuard filling;
  list->clear();
  list->clearSelection();
  // A null table leaves the list empty. Otherwise it must have 64 entries, and unused ones are
  // skipped, so a row number is not a table index.
  for (int i = 0; table && i < 64; ++i) {
    uint8_t c = uint8_t(table[i].name[0]);
    if (c == 0 || c == 0xFF) continue;
    char name[sizeof table[i].name + 1];
    // The name may fill its field without a terminator, so it is copied in full and terminated
    // here before use as a string.
    std::memcpy(name, table[i].name, sizeof table[i].name);
    name[sizeof table[i].name] = 0;
    list->addItem(Utf8(ExternalFileLine(name, table[i].page, table[i].line, table[i].date)));
  }
}

void FillVariableCombo(QComboBox* combo, const char* text) {
  UiUpdateGuard filling;
  combo->clear();
  combo->addItem("--none--");
  combo->addItem("--expression--");
  // Undoes the automatic selection of "--none--", so a text that matches no variable leaves no
  // entry selected.
  combo->setCurrentIndex(-1);
  for (const std::string& n : UsedVariableNames()) {
    combo->addItem(Utf8(n));
    if (text && n == text) combo->setCurrentIndex(combo->count() - 1);
  }
  // Comes last, because selecting an entry replaces the edit text. It also shows a text that is
  // not in the list, such as an expression.
  if (combo->isEditable() && text && text[0]) combo->setEditText(QString::fromUtf8(text));
}

void FillVariableList(QListWidget* list, const char* text, int32_t flags) {
  UiUpdateGuard filling;
  FillNames(list, UsedVariableNames(), text);
  if (flags & 1)
    for (const DaqEntry& e : DaqEntries()) {
      auto* item = new QListWidgetItem(Utf8(e.longForm), list);
      // Rows show the long form but either form is accepted: "daq[3]" selects the row that starts
      // with "daq[3] : ".
      if (text && (e.shortForm == text || e.longForm == text)) list->setCurrentItem(item);
    }
  if (flags & 2)
    for (const std::string& e : ScriptArrayEntries()) {
      auto* item = new QListWidgetItem(Utf8(e), list);
      if (text && e == text) list->setCurrentItem(item);
    }
}

void FillFontCombo(QComboBox* combo, int32_t currentFont) {
  combo->clear();
  // Copied into a string, because the returned buffer is overwritten by the next call of
  // FontNumberToName.
  std::string current = FontNumberToName(currentFont);
  for (const std::string& n : FontChoices(currentFont)) {
    combo->addItem(Utf8(n));
    // The first entry becomes current by itself, so an index below 1 means that no later entry was
    // chosen yet. Once a match at index 1 or higher is current, a later entry of the same name
    // does not replace it.
    if (n == current && combo->currentIndex() < 1) combo->setCurrentIndex(combo->count() - 1);
  }
}

int32_t FontComboToNumber(const QComboBox* combo, int32_t* fontNumber) {
  int32_t n = combo->currentIndex() >= 0 ? FontTextToNumber(combo->currentText().toUtf8().constData()) : 0;
  if (fontNumber) *fontNumber = n;
  return n;
}

void FillListFromStrings(QListWidget* list, const char* const* texts, const char* text) {
  UiUpdateGuard filling;
  list->clear();
  // The array ends at a null pointer or at an empty string, so an empty text cannot be an entry.
  for (int i = 0; texts && texts[i] && texts[i][0]; ++i) {
    auto* item = new QListWidgetItem(QString::fromUtf8(texts[i]), list);
    // An entry matches when it begins the text: "Alarm 5" selects "Alarm". The last such entry
    // wins.
    if (text && std::strncmp(text, texts[i], std::strlen(texts[i])) == 0) list->setCurrentItem(item);
  }
}

int32_t FindListItem(const QListWidget* list, const char* text) {
  // A null text is searched as an empty one and so finds a row without text.
  QString t = QString::fromUtf8(text ? text : "");
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == t) return i;
  return -1;
}

int32_t SelectListItem(QListWidget* list, const char* text) {
  UiUpdateGuard filling;
  list->clearSelection();
  int32_t i = FindListItem(list, text);
  // The selection is already cleared here, though a current row may remain; for that case
  // TListBoxF::GetSelectedIndex returns its default.
  if (i < 0) return 0;
  list->setCurrentRow(i);
  return 1;
}

void FillDisplayPageList(QListWidget* list, const char* text) {
  UiUpdateGuard filling;
  FillNames(list, UsedPageNames(), text);
}

void PaintColourEdit(QLineEdit* edit) {
  uint32_t colour = TextToColour(edit->text().toUtf8().constData(), nullptr, 0x400000FF);
  uint32_t background = 0, text = 0;
  QPalette pal = edit->palette();
  if (ColourEditColours(colour, &background, &text)) {
    // Red is in the low byte: 0x00FFFF becomes red 255, green 255, blue 0, which is yellow.
    auto rgb = [](uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); };
    pal.setColor(QPalette::Base, rgb(background));
    pal.setColor(QPalette::Text, rgb(text));
  } else {
    // Set explicitly, because the palette taken from the field still carries the colours of an
    // earlier painting.
    pal.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
    pal.setColor(QPalette::Text, Qt::black);
  }
  edit->setPalette(pal);
}

void SetColourEditValue(uint32_t colour, QLineEdit* edit, QSpinBox* upDown) {
  UiUpdateGuard filling;
  // May replace colour, so it has to run before the up-down position and the text are derived from
  // it.
  ColourToNearestPaletteIndex(&colour);
  if (upDown) {
    // The two special codes become -1 and -2; other codes are used as they are. With a range of -2
    // to 15, colour 5 is shown, while 0x10007 is 65543 and disables the control with its old value
    // kept.
    int32_t position = colour == 0x400000FF ? -1 : colour == 0x400000FE ? -2 : int32_t(colour);
    bool inRange = position >= upDown->minimum() && position <= upDown->maximum();
    if (inRange) upDown->setValue(position);
    upDown->setEnabled(inRange);
  }
  edit->setText(QString::fromUtf8(ColourToText(colour)));
  // Called directly, since change handlers stay idle while the guard is held.
  PaintColourEdit(edit);
}
