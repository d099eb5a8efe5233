// The Help menu's topic entries, the tabs' help buttons and the command help (F2).
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>

#include <cstdio>

#include "base/tool_link.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "pageeditor/page_tab.h"
#include "platform/message_box.h"
#include "toolbase/help.h"
#include "shell/main_form.h"

namespace {
// One menu entry. In captions a single & marks the shortcut letter and && shows one ampersand;
// name becomes the QAction's object name.
struct HelpEntry {
  const char* name;
  const char* caption;
  int32_t topic;
  int group;  // 0 the Help menu, 1 "Display-Interpreter && Syntax", 2 "Script-Compiler && Syntax"
};
// Entries appear in this order within their menu. The first group 0 entry with a topic of 1000 or
// more also fixes where the two submenus go, so at least one such entry has to stay in the table
// or they would not be inserted.
const HelpEntry kHelpEntries[] = {
    {"F1Contextspecifichelp1", "F1 &Context specific help", 10, 0},
    {"F2Commandspecifichelp1", "F2 C&ommand specific help", 10, 0},
    {"MI_HelpOnExpressions", "&Numeric expressions", 153, 1},
    {"MI_HelpOnOperators", "&Operators", 154, 1},
    {"InterpreterCommands1", "Interpreter &Commands", 151, 1},
    {"InterpreterFunctions1", "Interpreter &Functions", 152, 1},
    {"Backslashsequences1", "&Backslash sequences", 126, 1},
    {"MI_Help_Buttons", "&Buttons", 170, 1},
    {"MI_Help_Icons", "&Icons", 165, 1},
    {"MI_Help_Diagrams", "&Diagrams", 180, 1},
    {"Help_Tables", "&Tables", 185, 1},
    {"Help_AnalogMeter", "&Analog meters", 188, 1},
    {"Help_TextPanel", "Text &panels (for 'printing' via script)", 186, 1},
    {"Help_Canvas", "&Graphic panels (for Canvas objects)", 187, 1},
    {"MI_ScriptOverview", "Overview", 360, 2},
    {"MI_ScriptOperators", "Operators", 367, 2},
    {"MI_ScriptKeywords", "Script Keywords", 366, 2},
    {"MI_ScriptExamples", "Script Examples", 390, 2},
    {"MI_HelpFeatureMatrix", "&Feature Matrix / firmware", 1200, 0},
    {"Menu_HelpExamples", "&Examples", 1000, 0},
    {"MI_Help_FirstSteps", "&First Steps", 1020, 0},
    {"MI_Help_Manuals", "Printable &Manuals (PDF format)", 15, 0},
    {"MI_Help_FAQ", "Frequently asked questions", 1010, 0},
};

// F1 on a tab's controls opens the tab's topic (the nearest help context up
// the parents); the other tabs set theirs where they are built.
struct HelpContextEntry {
  const char* name;
  int32_t topic;
};
// Names are looked up with findChild when the menu is built, so an entry whose object does not
// exist is skipped.
const HelpContextEntry kHelpContexts[] = {
    {"TS_Variables", 50}, {"TS_AllPages", 200}, {"TS_DrawCommands", 160}, {"TS_CANdb", 2000}, {"NewPage1", 200},
};

// A tab whose builder made its help button keeps that one.
QPushButton* HelpButton(QWidget* tab, const char* name, int32_t topic) {
  // An existing button also keeps its own topic; the topic argument is then unused.
  if (auto* existing = tab->findChild<QPushButton*>(name)) return existing;
  auto* b = new QPushButton("Help", tab);
  b->setObjectName(name);
  b->setProperty("helpTopic", topic);
  QObject::connect(b, &QPushButton::clicked, b, [topic] { ShowHelpContext(topic); });
  // The button goes to the top right of a vertical box layout. With a layout that is not a box it
  // is still a child of the tab, but no layout positions it.
  if (auto* box = qobject_cast<QBoxLayout*>(tab->layout())) box->insertWidget(0, b, 0, Qt::AlignRight);
  return b;
}
}  // namespace

void TMainForm::BuildHelpMenuEntries() {
  // Without the Help menu the method ends here, so the tabs' help buttons and contexts below are
  // not set up either.
  QMenu* help = findChild<QMenu*>("MI_Help");
  if (!help) return;
  auto* syntax = new QMenu("Display-Interpreter && Syntax", help);
  syntax->setObjectName("MI_HelpInterpreterSyntax");
  auto* script = new QMenu("Script-Compiler && Syntax", help);
  script->setObjectName("MI_HelpScriptSyntax");
  // Each entry goes directly before the Version action and so after those inserted earlier, which
  // keeps the table's order.
  QAction* before = Version;
  bool submenusPlaced = false;
  for (const HelpEntry& e : kHelpEntries) {
    // Topic 1200 of the feature matrix is the first to pass this test, so the submenus stand
    // between the F2 entry and that one.
    if (e.group == 0 && e.topic >= 1000 && !submenusPlaced) {
      help->insertMenu(before, syntax);
      help->insertMenu(before, script);
      submenusPlaced = true;
    }
    auto* a = new QAction(e.caption, this);
    a->setObjectName(e.name);
    int32_t topic = e.topic;
    connect(a, &QAction::triggered, this, [topic] { ShowHelpContext(topic); });
    if (e.group == 1) syntax->addAction(a);
    else if (e.group == 2) script->addAction(a);
    else help->insertAction(before, a);
  }
  help->insertSeparator(before);

  // The tabs' help buttons.
  HelpButton(TS_EventDefs, "Btn_HelpEventDef", 137);
  HelpButton(TS_GlobalEvents, "Btn_HelpGlobalEvents", 137);
  HelpButton(TS_DrawCommands, "Btn_HelpCommandDef", 160);
  HelpButton(TS_GeneralSettings, "Btn_HelpSettings", 300);
  if (QWidget* icons = findChild<QWidget*>("TS_Icons")) HelpButton(icons, "Btn_HelpOnIcons", 500);
  for (const HelpContextEntry& e : kHelpContexts)
    if (QObject* o = findChild<QObject*>(e.name)) o->setProperty("helpContext", e.topic);
}

void TMainForm::Btn_HelpOnErrorsClick() { ShowHelpContext(RemoteTerminalActive() ? 405 : 400); }

void TMainForm::ShowHelpOnKeyword(const char* text, int position) {
  char name[300];
  Help_KeywordAt(text, position, name, sizeof name);
  // The message box below is only for a lookup that AppHelp reports as failed.
  if (AppHelp(257, 0, name)) return;
  // The name takes at most 299 characters and the fixed text 21, so 400 holds the message.
  char message[400];
  std::snprintf(message, sizeof message, "No help found on \"%s\" !", name);
  ShowMessageBox(message, ProductTitle, MB_OK, 0);
}
