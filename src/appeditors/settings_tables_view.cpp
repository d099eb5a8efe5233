// The "Settings" tab's tables; rows and rules are settings_tables.cpp's.
#include "appeditors/settings_tables_view.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>

#include <cstdio>

#include "appeditors/general_options_form.h"
#include "appeditors/settings_tables.h"
#include "base/common_text.h"
#include "base/tool_state.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "project/tool_module.h"
#include "base/translation.h"
#include "toolbase/check_list_f.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/string_edit_form.h"
#include "appeditors/setup_dialogs.h"

namespace {
// The table starts with two columns and no rows, and its cells cannot be edited in place: values
// change through the editors that a click opens, and Fill then rewrites the cells.
QTableWidget* NewTable(const char* name) {
  auto* t = Named<QTableWidget>(name, 0, 2);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  t->verticalHeader()->hide();
  return t;
}

// Row 0 is the header row as in the stored layout: data rows start at 1.
void FillTable(QTableWidget* table, const std::string& left, const std::string& right,
               const std::vector<SettingsRow>& rows) {
  // The extra row is the header, so 43 constants give 44 table rows numbered 0..43. A clicked row
  // number is thereby the id of the SettingsRow shown there, and the click handlers pass it on
  // without conversion.
  table->setRowCount(int(rows.size()) + 1);
  auto put = [&](int row, const std::string& a, const std::string& b) {
    // setItem hands the new item to the table, which deletes the one it replaces, so repeated
    // fills do not pile up items.
    table->setItem(row, 0, new QTableWidgetItem(Utf8(a.c_str())));
    table->setItem(row, 1, new QTableWidgetItem(Utf8(b.c_str())));
  };
  put(0, left, right);
  for (size_t i = 0; i < rows.size(); ++i) put(int(i) + 1, rows[i].label, rows[i].value);
  // 32 pixels are held back and the rest is halved: a viewport of 632 gives two columns of 300. Up
  // to a width of 113 the result is at most 40 and the columns keep the width they have.
  const int w = (table->viewport()->width() - 32) / 2;
  if (w > 40) table->setColumnWidth(0, w), table->setColumnWidth(1, w);
}
// The shared check list over items ticked from word; the ticks after OK.
bool RunCheckList(const CheckListItem* items, int count, bool (*ticked)(int, int32_t), int32_t word,
                  const char* prompt, bool* out) {
  // The window is shared between the check lists, so the items of the last use have to go before
  // new ones are added.
  TCheckListF* f = CheckListF();
  f->CheckListBox->clear();
  for (int i = 0; i < count; ++i) {
    // Giving the list box as parent appends the item and makes the box its owner. Item i of the
    // box is therefore items[i], which the reading loop below relies on.
    auto* item = new QListWidgetItem(Utf8(items[i].text), f->CheckListBox);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked(i, word) ? Qt::Checked : Qt::Unchecked);
  }
  // Without OK the function leaves before out is written, so a caller may read its array only
  // after true.
  if (f->Execute(TranslateText(0, "Modify terminal info"), TranslateText(0, prompt), 350) != 1) return false;
  for (int i = 0; i < count; ++i) out[i] = f->CheckListBox->item(i)->checkState() == Qt::Checked;
  return true;
}
}  // namespace

// The built-in fonts of the target; 1 when the word changed.
int EditInternalFonts() {
  bool ticked[kBuiltInFontItems];
  // A reference, so the assignment at the end goes straight into the terminal constants.
  int32_t& fonts = terminal_constants.fonts_s;
  if (!RunCheckList(kBuiltInFontList, kBuiltInFontItems, FontItemTicked, fonts, "Internal Fonts", ticked)) return 0;
  // The old word goes in as well, because bits that have no item in the list must survive. If OK
  // leaves the word as it was, 0 is returned and the click handler does not mark the application.
  const int32_t word = FontsFromTicks(ticked, fonts);
  if (word == fonts) return 0;
  fonts = word;
  return 1;
}

// The keys of the target; 1 when the word changed.
int EditSupportedKeys() {
  bool ticked[kSupportedKeyItems];
  int32_t& keys = terminal_constants.supported_keys;
  if (!RunCheckList(kSupportedKeyList, kSupportedKeyItems, KeyItemTicked, keys, "Supported Keys", ticked)) return 0;
  // Unlike the fonts, the old word is not passed: the new keys word is made from the ticks alone.
  const int32_t word = KeysFromTicks(ticked);
  if (word == keys) return 0;
  keys = word;
  return 1;
}

// The host is kept as a plain pointer and not owned here; it has to outlive the tables, since
// clicks call into it.
TTerminalSettingsTables::TTerminalSettingsTables(TerminalSettingsHost* host, QWidget* parent) : QWidget(parent), form_(host) {
  // TerminalSettingsTables() looks the widget up by this name, so the two strings must stay equal
  // or each call would build another pair of tables.
  setObjectName("TerminalSettingsTables");
  auto* layout = new QHBoxLayout(this);
  Sg_TerminalConstants = NewTable("Sg_TerminalConstants");
  SG_GeneralSettings = NewTable("SG_GeneralSettings");
  // Row 0 carries the titles, so Qt's own column headers are hidden.
  Sg_TerminalConstants->horizontalHeader()->hide();
  SG_GeneralSettings->horizontalHeader()->hide();
  layout->addWidget(Sg_TerminalConstants);
  layout->addWidget(SG_GeneralSettings);
  connect(Sg_TerminalConstants, &QTableWidget::cellClicked, this, [this](int row, int) {
    Sg_TerminalConstantsClick(row);
  });
  connect(SG_GeneralSettings, &QTableWidget::cellClicked, this, [this](int row, int) { SG_GeneralSettingsClick(row); });
  connect(SG_GeneralSettings, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int) { SG_GeneralSettingsClick(row); });
}

void TTerminalSettingsTables::Fill() {
  // The guard is held until the function returns; both click handlers give up while
  // UiUpdateCounter is above 0.
  UiUpdateGuard filling;
  std::string left, right;
  ConstantsTableHeader(Language, &left, &right);
  FillTable(Sg_TerminalConstants, left, right, ConstantsTableRows(Language));
  GeneralSettingsTableHeader(Language, &left, &right);
  FillTable(SG_GeneralSettings, left, right, GeneralSettingsTableRows(Language));
}

// The row number selects an editor, the branches report through changed and allTables, and
// refreshing and marking are done once at the end. The profile, graphics and LCD branches ignore
// what their editor returns and count as a change even after Cancel.
void TTerminalSettingsTables::Sg_TerminalConstantsClick(int32_t row) {
  if (UiUpdateCounter > 0) return;
  bool changed = false;
  int32_t allTables = 0;
  switch (ConstantsRowEditor(row)) {
    case ConstantsEditor::Profile:
      form_->SelectTargetProfile(terminal_constants.hardware_profile, terminal_constants.software_profile);
      changed = true;
      break;
    case ConstantsEditor::Number: {
      ConstantsNumberEdit edit;
      ConstantsRow_NumberEdit(row, &edit);
      int result = 0;
      const int32_t value = EditNumberDialog("Modify terminal info", edit.prompt1.c_str(), edit.prompt2.c_str(),
                                             edit.help, &result, 0, edit.value);
      // Called after Cancel too, with ok false, because some rows count as changed merely by
      // having been shown; the rule for that lies in ConstantsRow_Apply.
      changed = ConstantsRow_Apply(row, value, result == 1, &allTables) != 0;
      break;
    }
    case ConstantsEditor::GraphicFunctions:
      form_->EditGraphicFunctionSupport();
      changed = true;
      break;
    case ConstantsEditor::LcdSettings:
      form_->EditLcdSettings(0);
      changed = true;
      break;
    case ConstantsEditor::Fonts: changed = EditInternalFonts() != 0; break;
    case ConstantsEditor::Keys: changed = EditSupportedKeys() != 0; break;
    case ConstantsEditor::None:
      break;
  }
  // Nonzero only after a number row that asked for it. It does not depend on changed, and it runs
  // before this widget refills its own two tables.
  if (allTables) form_->UpdateAllTables(allTables);
  if (changed) {
    MarkApplicationModified();
    Fill();
  }
}

// In contrast to the constants handler, the tables are refilled after every handled click, even
// after a message or Cancel. Only the nv branch marks the application here; the other editors'
// results are not looked at.
void TTerminalSettingsTables::SG_GeneralSettingsClick(int32_t row) {
  if (UiUpdateCounter > 0) return;
  switch (SettingsRowEditor(row)) {
    case SettingsEditor::Headline:
      MsgBox_Show("The headline of this table\r\n cannot be edited.", "", MB_ICONINFORMATION);
      break;
    case SettingsEditor::CanSettings: UserCANform()->Execute(); break;
    case SettingsEditor::DisplaySetup: form_->EditDisplaySetup(); break;
    case SettingsEditor::MemoryDistribution: form_->EditMemoryDistribution(); break;
    case SettingsEditor::GeneralOptions: EditGeneralOptionsDialog(); break;
    case SettingsEditor::NvValue: {
      // The nv values start at table row 13: row 13 edits nv[0] and row 15 edits nv[2].
      const int32_t n = row - 13;
      char prompt[80], text[24] = "";
      std::snprintf(prompt, sizeof prompt, "Enter \"non-volatile value\" nv[%d]", int(n));
      const std::string initial = NvValueText(user_settings.nv_value[n]);
      // The order of the two conditions matters: SetNvValue runs only after OK, and the
      // application is marked only if the value really changed. Text that is no integer, such as
      // an emptied field, makes the value unset.
      if (EditStringDialog(Language == LANGUAGE_GERMAN ? "Terminal-Einstellungen ändern" : "Modify terminal settings", prompt,
                           " (32-bit int, see 'Help' for details)", 302, 20, text, 0, initial.c_str()) == 1 &&
          SetNvValue(n, ParseNvValueText(text)))
        MarkApplicationModified();
      break;
    }
    case SettingsEditor::Fixed: {
      char text[80];
      std::snprintf(text, sizeof text, "You cannot change line %d\r\n of this table.", int(row));
      MsgBox_Show(text, "", MB_ICONINFORMATION);
      break;
    }
  }
  Fill();
}

// The sheet becomes the Qt parent and deletes the tables with itself. The host counts only on the
// call that creates them; later calls return the existing widget with its first host.
TTerminalSettingsTables* TerminalSettingsTables(TerminalSettingsHost* host, QWidget* sheet) {
  auto* tables = sheet->findChild<TTerminalSettingsTables*>("TerminalSettingsTables");
  if (!tables) {
    tables = new TTerminalSettingsTables(host, sheet);
    // Only a box layout takes the tables in, with stretch 1; on a sheet with another layout or
    // none they stay a child without a managed position.
    if (auto* box = qobject_cast<QBoxLayout*>(sheet->layout())) box->addWidget(tables, 1);
  }
  return tables;
}
