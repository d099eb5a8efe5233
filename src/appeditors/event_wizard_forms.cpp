// The wizards' and the catalog's windows; the rules are in event_wizards.cpp.
#include "appeditors/event_wizard_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstring>

#include "base/common_text.h"
#include "base/tool_state.h"
#include "base/translation.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "project/event_names.h"
#include "project/tool_module.h"
#include "runtime/appl_reset.h"
#include "script/cli_script_symbols.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"
#include "toolbase/string_grid_view.h"
#include "toolbase/translate_forms.h"

namespace {
// A QPointer turns null when its window is destroyed, so these never dangle.
QPointer<TNewEventDialog> g_event;
QPointer<TNewReactionDlg> g_reaction;
QPointer<TGlobalEventExpert> g_catalog;

QListWidget* ListOf(const char* name, const char* const* items, int count) {
  auto* list = Named<QListWidget>(name);
  for (int i = 0; i < count; ++i) list->addItem(QString::fromLatin1(items[i]));
  return list;
}

// A list can keep a current row that is no longer selected, so both are checked. Returns an empty
// string for no selection, otherwise the text in code page 1252, as the wizard rules take it.
std::string SelectedItem(const QListWidget* list) {
  const int row = list->currentRow();
  if (row < 0 || !list->item(row) || !list->item(row)->isSelected()) return {};
  return QStringToCp1252(list->item(row)->text());
}

// The constructors cast this page's layout back to QVBoxLayout to nest other layouts in it, so its
// type must not change.
QWidget* Page(QTabWidget* tabs, const char* name, const char* caption) {
  auto* page = Named<QWidget>(name);
  new QVBoxLayout(page);
  tabs->addTab(page, caption);
  return page;
}
}  // namespace

// ---- event dialog ------------------------------------------------------------------

namespace {

// Below a wizard's pages: the text with its "Add !" button, the guidance box
// and OK, Cancel, Help.
template <typename Wizard>
void BuildWizardBottom(Wizard* w, QVBoxLayout* layout, QLineEdit*& edit, const char* editName) {
  // The two wizards name their text field differently, so it comes back through the reference. The
  // other widgets are set by name, and any Wizard type needs those members as well as Btn_AddClick
  // and Btn_HelpClick.
  edit = Named<QLineEdit>(editName);
  w->Btn_Add = DialogButton(w, "Btn_Add", "Add !");
  // Enter in a text field presses "Add !" and does not close the dialog with OK.
  w->Btn_Add->setDefault(true);
  auto* row = new QHBoxLayout;
  row->addWidget(edit);
  row->addWidget(w->Btn_Add);
  layout->addLayout(row);
  w->Mem_InfoBox = Named<QPlainTextEdit>("Mem_InfoBox");
  w->Mem_InfoBox->setReadOnly(true);
  layout->addWidget(w->Mem_InfoBox);
  w->Btn_OK = DialogButton(w, "Btn_OK", "OK");
  w->Btn_Cancel = DialogButton(w, "Btn_Cancel", "Cancel");
  w->Btn_Help = DialogButton(w, "Btn_Help", "&Help");
  AddButtonRow(layout, w->Btn_OK, w->Btn_Cancel, w->Btn_Help);
  QObject::connect(w->Btn_Add, &QPushButton::clicked, w, [w] { w->Btn_AddClick(); });
  // EventWizard_Run takes the text over only for result 1; Cancel ends with 2.
  QObject::connect(w->Btn_OK, &QPushButton::clicked, w, [w] { w->done(1); });
  QObject::connect(w->Btn_Cancel, &QPushButton::clicked, w, [w] { w->done(2); });
  QObject::connect(w->Btn_Help, &QPushButton::clicked, w, [w] { w->Btn_HelpClick(); });
}

}  // namespace

// Builds what stays the same for the window's lifetime. Key names, variables and the preselection
// depend on the application or the text and are set by FormActivate each time.
TNewEventDialog::TNewEventDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("NewEventDialog");
  setWindowTitle("Assemble an Event-Definition");
  auto* layout = new QVBoxLayout(this);
  PageControl1 = Named<QTabWidget>("PageControl1");
  TS_Keyboard = Page(PageControl1, "TS_Keyboard", "Keyboard");
  TS_Timer = Page(PageControl1, "TS_Timer", "Timer");
  TS_CanStatus = Page(PageControl1, "TS_CanStatus", "CAN Status");
  TS_Comparison = Page(PageControl1, "TS_Comparison", "Comparison");
  TS_Other = Page(PageControl1, "TS_Other", "Other");
  LB_KeyEvents = ListOf("LB_KeyEvents", kKeyEventList, kKeyEventItems);
  LB_KeyNames = Named<QListWidget>("LB_KeyNames");
  auto* keys = new QHBoxLayout;
  keys->addWidget(LB_KeyEvents);
  keys->addWidget(LB_KeyNames);
  static_cast<QVBoxLayout*>(TS_Keyboard->layout())->addLayout(keys);
  LB_TimerEvents = ListOf("LB_TimerEvents", kTimerEventList, kTimerEventItems);
  TS_Timer->layout()->addWidget(LB_TimerEvents);
  LB_CanEvents = ListOf("LB_CanEvents", kCanEventList, kCanEventItems);
  TS_CanStatus->layout()->addWidget(LB_CanEvents);
  ED_Arg1 = Named<QLineEdit>("ED_Arg1");
  ED_Arg2 = Named<QLineEdit>("ED_Arg2");
  CB_VarNames = Named<QComboBox>("CB_VarNames");
  LB_CompareOperators = ListOf("LB_CompareOperators", kCompareOperatorList, kCompareItems);
  auto* compare = new QHBoxLayout;
  auto* leftSide = new QVBoxLayout;
  leftSide->addWidget(ED_Arg1);
  leftSide->addWidget(CB_VarNames);
  compare->addLayout(leftSide);
  compare->addWidget(LB_CompareOperators);
  compare->addWidget(ED_Arg2);
  static_cast<QVBoxLayout*>(TS_Comparison->layout())->addLayout(compare);
  LB_OtherEvents = ListOf("LB_OtherEvents", kOtherEventList, kOtherEventItems);
  TS_Other->layout()->addWidget(LB_OtherEvents);
  layout->addWidget(PageControl1);
  // Creates ED_EventString and Mem_InfoBox, which the filter loop and the page-change handler
  // below rely on.
  BuildWizardBottom(this, layout, ED_EventString, "ED_EventString");
  connect(CB_VarNames, &QComboBox::currentIndexChanged, this, [this] { CB_VarNamesChange(); });
  // Connected only after the tabs exist. Adding the first tab already emits currentChanged, and
  // the handler writes to Mem_InfoBox, which did not exist then.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
  for (QWidget* w : {static_cast<QWidget*>(ED_Arg1), static_cast<QWidget*>(ED_Arg2),
                     static_cast<QWidget*>(LB_CompareOperators), static_cast<QWidget*>(ED_EventString),
                     static_cast<QWidget*>(LB_KeyEvents), static_cast<QWidget*>(LB_KeyNames),
                     static_cast<QWidget*>(LB_TimerEvents), static_cast<QWidget*>(LB_OtherEvents),
                     static_cast<QWidget*>(LB_CanEvents)})
    w->installEventFilter(this);
}

void TNewEventDialog::Guide(const std::string& text) { Mem_InfoBox->setPlainText(Utf8(text.c_str())); }

// Shows a hint for the widget that gets the focus. The event is only observed: the base class
// decides the result, so focus handling goes on as usual.
bool TNewEventDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    static const struct {
      const char* name;
      const char* text;
    } guidance[] = {
        {"ED_Arg1", "You may type a value here or select a variable from the combo box."},
        {"ED_Arg2", "You may type a value or an expression here."},
        {"LB_CompareOperators", "Select an operator to compare the operands."},
        {"ED_EventString", "You may edit parts of the event definition here."},
        {"LB_KeyEvents",
         "Select a keyboard event type here. The 'Key in Buffer'-event is the best way to switch pages. Use the "
         "help button for more info."},
        {"LB_KeyNames", "Define which function key you want to use. Use the help button for more info."},
        {"LB_TimerEvents", "Select a timer which shall generate an event. Use the help button for more info."},
        {"LB_OtherEvents", "Select one of the \"other\" events. Use the help button for more info."},
        {"LB_CanEvents",
         "Use the CAN-events to check the CAN-controller's status register.You may program a special page to show "
         "CAN failure.You should define CAN-events as global events only."},
    };
    // The object name is the key into the table. A widget renamed in the constructor but not here
    // loses its hint without any error.
    const std::string name = watched->objectName().toStdString();
    for (const auto& g : guidance)
      if (name == g.name) Guide(TranslateText(0, g.text));
  }
  return QDialog::eventFilter(watched, event);
}

// Prepares the dialog for the text already in ED_EventString, so the caller must set the text
// first and then call this.
void TNewEventDialog::FormActivate() {
  // Filling the empty combo box makes its first item current and emits the change signal. Without
  // busy_, CB_VarNamesChange would then put "--none--" into ED_Arg1.
  busy_ = 1;
  // QLineEdit cuts text that exceeds a new maximum, so an over-long event is shortened here.
  ED_EventString->setMaxLength(terminal_constants.max_event_string_length);
  Guide(TranslateText(0, "First select an event from any list box, then append the event with the ADD-Button."));
  LB_KeyNames->clear();
  for (int i = 1; i <= 16; ++i) LB_KeyNames->addItem(QString::asprintf("F%d", i));
  CB_VarNames->clear();
  CB_VarNames->addItem("--none--");
  const EEP_VarDef* vars = APPL_VarDefs();
  // Finds the last named variable, so the list ends there and unnamed ones before it still get an
  // entry. With names at 0 and 3, four entries follow "--none--". The unsigned compare lets names
  // that start with a character above 127 count.
  int highest = 0;
  for (int i = 0; i < MAX_NR_OF_VARIABLES; ++i)
    if (uint8_t(vars[i].Name[0]) > ' ') highest = i;
  for (int i = 0; i <= highest; ++i) {
    char name[MAX_VAR_NAME_LENGTH + 1];
    StrCopyBounded(name, vars[i].Name, sizeof name);
    CB_VarNames->addItem(Cp1252ToQString(name));
  }
  // The field may hold long event names, while the preselection is given the short codes. Only
  // this copy is shortened; the field keeps its text.
  char shortened[1024];
  ShortenEventNames(QStringToCp1252(ED_EventString->text()).c_str(), shortened, sizeof shortened);
  ShowEvent(shortened);
  busy_ = 0;
}

// Selects the list entries and the tab that belong to an event. Returns false with nothing
// selected when the text fits none of the four lists, and the tab then stays as it was.
bool TNewEventDialog::ShowEvent(const char* text) {
  // p.list indexes both arrays, so their order must agree with each other and with the numbers
  // EventWizard_Preselect returns.
  QListWidget* lists[4] = {LB_KeyEvents, LB_TimerEvents, LB_CanEvents, LB_OtherEvents};
  QWidget* tabs[4] = {TS_Keyboard, TS_Timer, TS_CanStatus, TS_Other};
  // Current row and selection are separate states in a QListWidget, so both are reset.
  for (QListWidget* l : lists) l->clearSelection(), l->setCurrentRow(-1);
  LB_KeyNames->clearSelection();
  LB_KeyNames->setCurrentRow(-1);
  const EventPreselection p = EventWizard_Preselect(text, LB_KeyNames->count());
  if (p.list < 0) return false;
  lists[p.list]->setCurrentRow(p.item);
  PageControl1->setCurrentWidget(tabs[p.list]);
  if (p.key >= 0) LB_KeyNames->setCurrentRow(p.key);
  return true;
}

// Appends the code of the selected item to pending_. The chain stops at the first failure, so
// without a selection or a code pending_ stays as it was.
bool TNewEventDialog::TakeListSelection(QListWidget* list) {
  char code[16];
  const std::string item = SelectedItem(list);
  return !item.empty() && ListItemCode(item.c_str(), code, sizeof code) && WizardAppendText(pending_, code);
}

// Collects the new part in pending_ from the visible tab, then joins it to a copy of the field.
// The field itself changes only when EventWizard_AddPending accepts the result, so a refused
// addition loses nothing.
void TNewEventDialog::Btn_AddClick() {
  pending_.clear();
  Mem_InfoBox->clear();
  std::string guidance;
  bool appended = false;
  QWidget* tab = PageControl1->currentWidget();
  if (tab == TS_Keyboard) {
    // The key is checked before the event type because TakeListSelection already writes to
    // pending_.
    if (LB_KeyNames->currentRow() < 0) {
      guidance = TranslateText(0, "You must select a key from the list before clicking 'ADD'.");
    } else if (TakeListSelection(LB_KeyEvents)) {
      // The key is appended as its zero-based row, so F1 adds "0" and F3 adds "2".
      appended = WizardAppendText(pending_, std::to_string(LB_KeyNames->currentRow()).c_str());
    } else {
      guidance = TranslateText(0, "You must select a key-event-type from the list before clicking 'ADD'.");
    }
  } else if (tab == TS_Timer || tab == TS_CanStatus || tab == TS_Other) {
    QListWidget* list = tab == TS_Timer ? LB_TimerEvents : tab == TS_CanStatus ? LB_CanEvents : LB_OtherEvents;
    appended = TakeListSelection(list);
    if (!appended)
      guidance = TranslateText(0, "You must select an item in a list box before you can append it to the definition.");
  } else if (tab == TS_Comparison) {
    appended = EventWizard_Compare(pending_, SelectedItem(LB_CompareOperators).c_str(),
                                   QStringToCp1252(ED_Arg1->text()).c_str(), QStringToCp1252(ED_Arg2->text()).c_str(), &guidance);
  }
  if (appended) {
    std::string field = QStringToCp1252(ED_EventString->text());
    // Works on the local copy and may also leave a message in guidance, which is shown below
    // whether or not the text was accepted.
    if (EventWizard_AddPending(field, pending_, terminal_constants.max_event_string_length, &guidance)) {
      ED_EventString->setText(Cp1252ToQString(field));
      Btn_OK->setFocus();
    }
  }
  if (!guidance.empty()) Guide(guidance);
  // Mem_InfoBox was emptied at the start, so empty here means that no step gave a reason, and the
  // general message fills in.
  if (!appended && Mem_InfoBox->toPlainText().isEmpty())
    Guide(TranslateText(0, "Could not add an event definition, maybe you didn't select one."));
}

void TNewEventDialog::CB_VarNamesChange() {
  if (busy_ > 0 || CB_VarNames->currentIndex() < 0) return;
  ED_Arg1->setText(CB_VarNames->currentText());
}

// Does not test busy_, so it also runs when ShowEvent switches the tab during FormActivate and
// then replaces the first hint with nearly the same text.
void TNewEventDialog::PageControl1Change() {
  Guide(TranslateText(0, "First select an event from the list boxes, then append the event with the ADD-Button."));
}

void TNewEventDialog::Btn_HelpClick() { Help_ShowTopic(140); }

// ---- reaction dialog ---------------------------------------------------------------

TNewReactionDlg::TNewReactionDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("NewReactionDlg");
  setWindowTitle("Define an Event-Reaction");
  auto* layout = new QVBoxLayout(this);
  PageControl1 = Named<QTabWidget>("PageControl1");
  TS_PageSwitch = Page(PageControl1, "TS_PageSwitch", "Page Switch");
  TS_Script = Page(PageControl1, "TS_Script", "Script");
  TS_OtherCommands = Page(PageControl1, "TS_OtherCommands", "Other commands");
  LB_SwitchCommands = ListOf("LB_SwitchCommands", kSwitchCommandList, kSwitchCommandItems);
  CB_PageNames = Named<QComboBox>("CB_PageNames");
  // Editable, so a page can also be named that the list does not offer.
  CB_PageNames->setEditable(true);
  auto* pages = new QHBoxLayout;
  pages->addWidget(LB_SwitchCommands);
  pages->addWidget(CB_PageNames);
  static_cast<QVBoxLayout*>(TS_PageSwitch->layout())->addLayout(pages);
  Mem_ScriptEventInfo = Named<QPlainTextEdit>("Mem_ScriptEventInfo");
  Mem_ScriptEventInfo->setReadOnly(true);
  LB_ScriptProcsAndFunctions = Named<QListWidget>("LB_ScriptProcsAndFunctions");
  TS_Script->layout()->addWidget(Mem_ScriptEventInfo);
  TS_Script->layout()->addWidget(LB_ScriptProcsAndFunctions);
  layout->addWidget(PageControl1);
  BuildWizardBottom(this, layout, ED_ReactionString, "ED_ReactionString");
  // itemClicked comes from the user's mouse and not from setCurrentRow, so the preselection in
  // FormActivate does not overwrite the reaction.
  connect(LB_ScriptProcsAndFunctions, &QListWidget::itemClicked, this, [this] { LB_ScriptProcsAndFunctionsClick(); });
}

void TNewReactionDlg::Guide(const std::string& text) { Mem_InfoBox->setPlainText(Utf8(text.c_str())); }

// Reads the reaction already in the field and preselects the matching page switch or script
// procedure, so the field must be filled before the call. Both lists are rebuilt each time because
// pages and script symbols may have changed.
void TNewReactionDlg::FormActivate() {
  busy_ = 1;
  // Taken before setMaxLength below, which may cut the field. The preselection therefore sees up
  // to 1023 characters of the text as it was handed over.
  std::string text = QStringToCp1252(ED_ReactionString->text()).substr(0, 1023);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  std::string scriptPart;
  // The prefix has seven characters, so "script.Start" leaves "Start". A bare "script." leaves
  // nothing and selects no procedure.
  if (text.size() >= 7 && StartsWithNoCase(text.c_str(), "script.")) scriptPart = text.substr(7);
  ED_ReactionString->setMaxLength(ReactionWizard_FixLimit());
  Guide(TranslateText(0, "First select an event reaction method from any list box, then append it with the "
                         "ADD-Button."));
  Mem_ScriptEventInfo->setPlainText(Utf8(
      Language == LANGUAGE_GERMAN ? "Eine 'Reaktion' kann auch in der Script-Sprache definiert werden.\r\nWählen Sie aus der "
                       "folgenden Liste eine vorhandene Prozedur aus,\r\noder erstellen Sie eine neue Prozedur auf "
                       "der Registerkarte 'Script'\r\nim Hauptfenster des Panelwrights."
                     : "A 'reaction' can also be written in the script language.\r\nPick an already existing "
                       "procedure from the list below,\r\nor implement your own on the main window's 'Script' tab."));
  std::string remembered;
  LB_SwitchCommands->clearSelection();
  LB_SwitchCommands->setCurrentRow(-1);
  // A page switch is g or c followed by a quoted name. g"Main" selects row 0 and leaves Main" in
  // remembered, closing quote included. Rows 0 and 1 must stay the g and c entries of
  // kSwitchCommandList.
  if (text.size() >= 2 && (text[0] == 'g' || text[0] == 'c') && text[1] == '"') {
    LB_SwitchCommands->setCurrentRow(text[0] == 'g' ? 0 : 1);
    remembered = text.substr(2);
  }
  CB_PageNames->clear();
  int32_t pages = general_settings.nr_display_pages;
  // The setting may exceed the array, so the loop is held to MAX_DISPLAY_PAGES_WOS.
  if (pages > MAX_DISPLAY_PAGES_WOS) pages = MAX_DISPLAY_PAGES_WOS;
  int selected = -1;
  for (int32_t p = 0; p < pages; ++p) {
    const uint8_t first = uint8_t(eep_pages[p].hdr.pn[0]);
    // Skips pages whose name starts with a blank, a control character, zero or 255. Items are
    // therefore not numbered like pages, and the selection below uses the item count.
    if (first < '!' || first == 255) continue;
    char name[MAX_PAGE_NAME_LENGTH + 1];
    StrCopyBounded(name, eep_pages[p].hdr.pn, sizeof name);
    CB_PageNames->addItem(Cp1252ToQString(name));
    // Only the length of the page's name is compared, because remembered still carries the closing
    // quote and whatever follows it.
    if (!remembered.empty() && remembered.compare(0, std::strlen(name), name) == 0)
      selected = CB_PageNames->count() - 1;
  }
  // Adding items may have made the first one current, so the index is set even when it is -1. The
  // editable text is cleared separately for that case.
  CB_PageNames->setCurrentIndex(selected);
  if (selected < 0) CB_PageNames->setEditText({});
  LB_ScriptProcsAndFunctions->clear();
  int index = 0, proc = -1;
  std::string procName;
  // index is the walk's cursor: it starts at 0, Script_NextSymbol moves it on, and null ends the
  // loop.
  while (const ScriptSymbol* s = Script_NextSymbol(&index)) {
    // Keeps procedures only: symbols that can be called but are not functions.
    if (!(s->flags & SSYM_CALLABLE) || (s->flags & SSYM_FUNCTION)) continue;
    LB_ScriptProcsAndFunctions->addItem(QString::fromLatin1(s->name));
    if (!scriptPart.empty() && std::strncmp(s->name, scriptPart.c_str(), scriptPart.size()) == 0)
      proc = LB_ScriptProcsAndFunctions->count() - 1, procName = s->name;
  }
  if (proc >= 0) {
    LB_ScriptProcsAndFunctions->setCurrentRow(proc);
    ShowProcedureInfo(procName.c_str());
  }
  // Opens on the script tab only when a listed procedure was found; any other text starts on the
  // page switch tab.
  PageControl1->setCurrentWidget(proc >= 0 ? TS_Script : TS_PageSwitch);
  busy_ = 0;
}

bool TNewReactionDlg::TakeListSelection(QListWidget* list) {
  char code[16];
  const std::string item = SelectedItem(list);
  return !item.empty() && ListItemCode(item.c_str(), code, sizeof code) && WizardAppendText(pending_, code);
}

// The tabs work differently: a script procedure replaces the whole reaction at once, while a page
// switch goes through pending_ and is appended or takes the place of an old one.
void TNewReactionDlg::Btn_AddClick() {
  QWidget* tab = PageControl1->currentWidget();
  if (tab == TS_Script) {
    if (QListWidgetItem* item = LB_ScriptProcsAndFunctions->currentItem())
      ComposeScriptReaction(QStringToCp1252(item->text()).c_str());
    return;
  }
  if (tab != TS_PageSwitch) return;
  pending_.clear();
  Mem_InfoBox->clear();
  std::string field = QStringToCp1252(ED_ReactionString->text());
  // An old page switch is replaced; the field is only emptied once the new one is ready.
  const bool replaced = field.size() >= 2 && (field[0] == 'g' || field[0] == 'c') && field[1] == '"';
  std::string guidance;
  bool appended = false;
  char code[16] = "";
  const std::string item = SelectedItem(LB_SwitchCommands);
  if (item.empty() || !ListItemCode(item.c_str(), code, sizeof code)) {
    // This command takes no page, so the combo box is not looked at.
    guidance = TranslateText(0, "You must select a page-switch-command from the list before clicking 'ADD'.");
  } else if (std::strcmp(code, "r") == 0) {
    appended = WizardAppendText(pending_, code);
  } else {
    // The page name is put in quotes after the code, so code g with page Main gives g"Main", the
    // same form FormActivate recognises.
    const std::string page = QStringToCp1252(CB_PageNames->currentText());
    if (page.empty())
      guidance = TranslateText(0, "You must select a page from the list before clicking 'ADD'.");
    else
      appended = WizardAppendText(pending_, code) && WizardAppendText(pending_, ("\"" + page + "\"").c_str());
  }
  if (appended) {
    // Starting from an empty string drops the whole old field, including anything that followed
    // the old page switch.
    std::string result = replaced ? std::string() : field;
    if (ReactionWizard_AddPending(result, pending_, ReactionWizard_FixLimit(), replaced, &guidance)) {
      ED_ReactionString->setText(Cp1252ToQString(result));
      Btn_OK->setFocus();
    } else {
      // A refused addition counts as not appended, so the general message below appears if
      // ReactionWizard_AddPending gave no reason.
      appended = false;
    }
  }
  if (!guidance.empty()) Guide(guidance);
  if (!appended && Mem_InfoBox->toPlainText().isEmpty())
    Guide(TranslateText(0, "Could not add a command, maybe you didn't select one."));
}

void TNewReactionDlg::LB_ScriptProcsAndFunctionsClick() {
  if (busy_ > 0) return;
  if (QListWidgetItem* item = LB_ScriptProcsAndFunctions->currentItem())
    ComposeScriptReaction(QStringToCp1252(item->text()).c_str());
}

void TNewReactionDlg::ShowProcedureInfo(const char* name) {
  Mem_ScriptEventInfo->setPlainText(Utf8(ScriptProcedureInfo(name).c_str()));
}

// Replaces the whole reaction with a call of the named procedure and shows what is known about it.
// Used by both the "Add !" button and a click in the list.
void TNewReactionDlg::ComposeScriptReaction(const char* name) {
  const std::string text = ComposeScriptReactionText(name);
  // Checked here because QLineEdit would silently cut the text at its maximum and leave a broken
  // call. On refusal the old reaction stays.
  if (int32_t(text.size()) > ReactionWizard_FixLimit()) {
    Guide(TranslateText(0, "The resulting definition is too long, the new command has not been appended."));
    return;
  }
  ED_ReactionString->setText(Cp1252ToQString(text));
  ShowProcedureInfo(name);
}

void TNewReactionDlg::Btn_HelpClick() { Help_ShowTopic(PageControl1->currentWidget() == TS_Script ? 145 : 150); }

// ---- global event catalog ----------------------------------------------------------

TGlobalEventExpert::TGlobalEventExpert(QWidget* parent) : QDialog(parent) {
  setObjectName("GlobalEventExpert");
  setWindowTitle("Global Event Catalog");
  auto* layout = new QVBoxLayout(this);
  Lab_Title = Named<QLabel>("Lab_Title");
  layout->addWidget(Lab_Title);
  // Chk[i] belongs to catalog entry i, and Btn_OKClick depends on that index when it collects the
  // ticks.
  for (int i = 0; i < kCatalogEntries; ++i) {
    Chk[i] = Named<QCheckBox>(kGlobalEventCatalog[i].box, Utf8(kGlobalEventCatalog[i].caption));
    Chk[i]->setParent(this);
  }
  // Only the order on screen differs from the catalog; the indices stay. A new catalog entry must
  // be added to this list to get its place in the layout.
  for (int i : {0, 2, 1, 3, 4}) layout->addWidget(Chk[i]);
  auto* hint = new QHBoxLayout;
  hint->addWidget(new QLabel("You can modify the generated code later if you are familiar with the "));
  // A flat button inside the sentence serves as a link to the help topic.
  Lab_InterpreterCommands = Named<QPushButton>("Lab_InterpreterCommands", "event definition language .");
  Lab_InterpreterCommands->setFlat(true);
  hint->addWidget(Lab_InterpreterCommands);
  layout->addLayout(hint);
  layout->addWidget(new QLabel(
      "If a particular event definition already exists in your application, it will be overwritten !"));
  layout->addWidget(
      new QLabel("Click CANCEL if you don't want to add any of the selected functions to your application ."));
  Btn_OK = DialogButton(this, "Btn_OK", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "&Help");
  AddButtonRow(layout, Btn_OK, Btn_Cancel, Btn_Help);
  connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { done(2); });
  connect(Btn_Help, &QPushButton::clicked, this, [this] { Btn_HelpClick(); });
  connect(Lab_InterpreterCommands, &QPushButton::clicked, this, [this] { Lab_InterpreterCommandsClick(); });
}

// Holds run mode 0 for as long as the dialog is open, so Btn_OKClick changes the global events in
// that mode. The earlier mode is restored whatever the answer. Showing the window without this
// method would skip both steps.
int TGlobalEventExpert::Execute() {
  const int32_t runMode = APPL_GetRunMode();
  APPL_SetRunMode(0);
  FormShow();
  const int result = ShowModal(this);
  APPL_SetRunMode(runMode);
  return result;
}

void TGlobalEventExpert::FormShow() {
  setWindowTitle(TrQ("Global Event Catalog"));
  Lab_Title->setText(TrQ("Select some functions which shall be coded in the GLOBAL EVENTS of your application"));
}

void TGlobalEventExpert::Btn_OKClick() {
  bool ticked[kCatalogEntries];
  for (int i = 0; i < kCatalogEntries; ++i) ticked[i] = Chk[i]->isChecked();
  // The application counts as modified only when the catalog reports more than 0; the dialog
  // closes with 1 either way.
  if (GlobalEventCatalog_Apply(ticked) > 0) MarkApplicationModified();
  done(1);
}

void TGlobalEventExpert::Btn_HelpClick() { Help_ShowTopic(136); }
void TGlobalEventExpert::Lab_InterpreterCommandsClick() { Help_ShowTopic(130); }

// ---- entries -----------------------------------------------------------------------

TNewEventDialog* NewEventDialog() { return SharedWindow(g_event); }
TNewReactionDlg* NewReactionDlg() { return SharedWindow(g_reaction); }
TGlobalEventExpert* GlobalEventExpert() { return SharedWindow(g_catalog); }
// Each window is created again by its accessor if it is asked for after this.
void DestroyEventWizards() {
  DestroySharedWindow(g_event);
  DestroySharedWindow(g_reaction);
  DestroySharedWindow(g_catalog);
}

// Runs one of the wizards on text: fill the field, let FormActivate prepare the dialog, show it,
// and copy the field back. A nonzero reaction chooses the reaction wizard. Returns the dialog's
// answer, 1 for OK.
int EventWizard_Run(int32_t reaction, const char* text, char* result, int size) {
  QLineEdit* field;
  QDialog* dialog;
  if (reaction) {
    TNewReactionDlg* d = NewReactionDlg();
    field = d->ED_ReactionString;
    // The window is shared, so the field still has the limit of the last run. Raising it first
    // keeps setText from cutting the new text before FormActivate has read it; FormActivate then
    // sets the real limit.
    field->setMaxLength(32767);
    field->setText(Cp1252ToQString(text ? text : ""));
    d->FormActivate();
    dialog = d;
  } else {
    TNewEventDialog* d = NewEventDialog();
    field = d->ED_EventString;
    field->setMaxLength(32767);
    field->setText(Cp1252ToQString(text ? text : ""));
    d->FormActivate();
    dialog = d;
  }
  const int answer = ShowModal(dialog);
  // On any answer but OK result keeps its content, so the caller can pass the buffer it is
  // editing. A null result or a size of 0 just skips the copy.
  if (answer == 1 && result && size > 0) StrCopyBounded(result, QStringToCp1252(field->text()).c_str(), size);
  return answer;
}

int GlobalEventCatalog_Execute() { return GlobalEventExpert()->Execute(); }
