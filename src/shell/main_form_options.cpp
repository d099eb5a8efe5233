// The skill level, the simulated memory card and analog inputs, the DAQ sources
// and rate, the script editor's tab and font options and the simulated system
// shutdown, with the captions the Options menu shows when it opens.
#include <QAction>
#include <QActionGroup>
#include <QFontDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/string_format.h"
#include "base/common_text.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "base/translation.h"
#include "devices/adc_beeper.h"
#include "devices/file_system.h"
#include "model/appl_data.h"
#include "platform/guards.h"
#include "project/script_control.h"
#include "runtime/appl_reset.h"
#include "runtime/display_vars.h"
#include "scripteditor/script_ed_frame.h"
#include "scripteditor/script_ed_frame_widget.h"
#include "script/daq.h"
#include "shell/analog_stimuli.h"
#include "shell/main_form.h"
#include "shell/sim_options.h"
#include "toolbase/string_edit_form.h"

namespace {

// Captions are held as UTF-8 and decoded as such, so umlauts in translated texts survive. Going
// through c_str() ends the text at the first zero byte.
QString Text(const std::string& s) { return QString::fromUtf8(s.c_str()); }

// A submenu whose captions the code sets: the translation sweep leaves it alone.
QMenu* CodeCaptionMenu(QMenu* parent, const char* name) {
  // The name doubles as a temporary title, which UpdateSimulationOptionCaptions replaces with the
  // real one.
  QMenu* m = parent->addMenu(name);
  m->setObjectName(name);
  m->setProperty("tag", 16);
  return m;
}
}  // namespace

// Needs the MI_Options menu to exist already. Without it nothing is built, not even the shutdown
// items under Tools, and UpdateSimulationOptionCaptions relies on MI_UserLevel being null to
// notice that. The items start with their object names as text, and the call at the end puts the
// real captions in.
void TMainForm::BuildSimulationOptions() {
  QMenu* options = findChild<QMenu*>("MI_Options");
  QMenu* tools = findChild<QMenu*>("Tools");
  if (!options) return;
  // Creates one action that shows its object name for now. The form is the context object of the
  // connection, so the handler is disconnected when the form is destroyed.
  auto item = [this](QMenu* menu, const char* name, auto handler) {
    QAction* a = menu->addAction(name);
    a->setObjectName(name);
    a->setProperty("tag", 16);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  options->addSeparator();
  MI_UserLevel = CodeCaptionMenu(options, "MI_UserLevel");
  MI_UserLevel_Novice = item(MI_UserLevel, "MI_UserLevel_Novice", [this] { ApplyUserSkillLevel(0); });
  MI_UserLevel_Intermediate = item(MI_UserLevel, "MI_UserLevel_Intermediate", [this] { ApplyUserSkillLevel(1); });
  MI_UserLevel_Expert = item(MI_UserLevel, "MI_UserLevel_Expert", [this] { ApplyUserSkillLevel(2); });
  // The three levels are not in an exclusive group, so a click toggles just the clicked item's own
  // mark. The caption update at the next opening of the menu makes the marks agree with the level
  // again.
  for (QAction* a : {MI_UserLevel_Novice, MI_UserLevel_Intermediate, MI_UserLevel_Expert}) a->setCheckable(true);

  MI_SimMemoryCard = item(options, "MI_SimMemoryCard", [] { SimOptions_ToggleMemoryCard(); });
  MI_SimAnalogInputs = CodeCaptionMenu(options, "MI_SimAnalogInputs");
  // The index is captured by value, so each handler keeps its own number after the loop has ended.
  // The temporary name string lives until the call returns, and Qt has copied it by then.
  for (int i = 0; i < 4; ++i)
    MI_SimAin[i] = item(MI_SimAnalogInputs, ("MI_SimAin" + std::to_string(i)).c_str(), [this, i] { MI_SimAinClick(i); });
  MI_DAQ = CodeCaptionMenu(options, "MI_DAQ");
  for (int i = 0; i < DAQ_CHANNELS; ++i)
    MI_DAQ_Ch[i] = item(MI_DAQ, ("MI_DAQ_Ch" + std::to_string(i)).c_str(), [this, i] { SelectDaqChannelSource(i); });
  MI_DAQSamplesPerSecond = item(MI_DAQ, "MI_DAQSamplesPerSecond", [this] { MI_DAQSamplesPerSecondClick(); });

  QMenu* editor = MI_ScriptEditorOptions = CodeCaptionMenu(options, "MI_ScriptEditorOptions");
  MI_ScriptEditor_TabSize = item(editor, "MI_ScriptEditor_TabSize", [this] { MI_ScriptEditor_TabSizeClick(); });
  // The two tab handlers just write the setting. Their check marks are derived from it when the
  // menu opens, which keeps ToolSet the single source of the state.
  MI_ScriptEditor_TabInOverwriteMovesCursor = item(editor, "MI_ScriptEditor_TabInOverwriteMovesCursor", [] {
    ToolSet.ScriptEditorTabLikeBorland = 1;
  });
  MI_ScriptEditor_TabInOverwriteInsertsSpaces = item(editor, "MI_ScriptEditor_TabInOverwriteInsertsSpaces", [] {
    ToolSet.ScriptEditorTabLikeBorland = 0;
  });
  for (QAction* a : {MI_ScriptEditor_TabInOverwriteMovesCursor, MI_ScriptEditor_TabInOverwriteInsertsSpaces})
    a->setCheckable(true);
  MI_Options_SelectFontForSource = item(editor, "MI_Options_SelectFontForSource", [this] { SelectScriptFont(0); });
  MI_Options_SelectFontForDebugger = item(editor, "MI_Options_SelectFontForDebugger", [this] { SelectScriptFont(1); });
  // Refreshing at each opening means that the handlers above need not update any caption after
  // changing a value.
  connect(options, &QMenu::aboutToShow, this, [this] { UpdateSimulationOptionCaptions(); });

  // The Tools menu is optional: without it the shutdown items are left out and the Options items
  // still work.
  if (tools) {
    QMenu* shutdown = tools->addMenu("Simulate 'System Shutdown' ...");
    shutdown->setObjectName("MI_SimulateSystemShutdown");
    struct Reason {
      const char* name;
      const char* caption;
      int32_t reason;
    };
    static const Reason kReasons[] = {
        {"MI_SimulateSystemShutdown_PowerOff", ".. due to loss of power", 0x10000},
        {"MI_SimulateSystemShutdown_TurnOff", ".. because THE OPERATOR turned it off", 0x20000},
        {"MI_SimulateSystemShutdown_Temp", ".. due to illegal temperature", 0x40000}};
    for (const Reason& r : kReasons) {
      QAction* a = shutdown->addAction(r.caption);
      a->setObjectName(r.name);
      // The lambda takes a copy of the number, so it does not depend on the loop's reference.
      const int32_t reason = r.reason;
      connect(a, &QAction::triggered, this, [reason] { SimOptions_SimulateShutdown(reason); });
    }
  }
  UpdateSimulationOptionCaptions();
}

// ---- skill level -------------------------------------------------------------------

void TMainForm::ApplyUserSkillLevel(int32_t level) {
  // The guard below is a local object, so it stays in force until the method returns and covers
  // the page switch as well as the tab changes.
  UserSkills = level;
  UiUpdateGuard filling;
  // The page to show is chosen before tabs are hidden. Level 2 opens TS_DisplayLines; the other
  // levels open TS_PageEditor, which is not among the tabs hidden below.
  PC_CurrentPage->setCurrentWidget(level == 2 ? TS_DisplayLines : TS_PageEditor);
  // Levels 1 and 2 show the additional tabs. Any other value, such as 0 or 3, hides them.
  const bool shown = level == 1 || level == 2;
  for (QWidget* tab : {TS_PageHeader, TS_EventDefs, TS_DrawCommands})
    PC_CurrentPage->setTabVisible(PC_CurrentPage->indexOf(tab), shown);
  // Some of these pages may be null and are then skipped.
  for (QWidget* tab : {TS_CANdb, TS_Variables, TS_GlobalEvents, TS_Icons, TS_TextArray, TS_GeneralSettings, TS_Script,
                       TS_Errors})
    if (tab) PageControl1->setTabVisible(PageControl1->indexOf(tab), shown);
  PageControl1->setTabVisible(PageControl1->indexOf(TS_AllPages), true);
}

// ---- simulated inputs -----------------------------------------------------------------

void TMainForm::MI_SimAinClick(int input) {
  // The number indexes ToolSet.SimAnalogInput, so it is forced into 0 ... 3: -1 becomes 0 and 7
  // becomes 3.
  if (input < 0) input = 0;
  if (input > 3) input = 3;
  const std::string caption = StrFormat(Tr("Simulated analog input [%d]"), input);
  // The dialog edits a local copy, so a cancelled entry leaves the stored expression alone. The
  // limit of 255 characters leaves one byte for the terminator.
  char expression[256];
  StrCopyBounded(expression, ToolSet.SimAnalogInput[input], sizeof expression);
  if (EditStringDialog(caption.c_str(), Tr("Range : 0 ... 100 [% of full scale]"),
                       Tr("Constant value or numeric expression:"), 660, 255, expression, 0, expression) == 1)
    StrCopyBounded(ToolSet.SimAnalogInput[input], expression, sizeof ToolSet.SimAnalogInput[input]);
  // Evaluated after the store, so a confirmed expression is already in ToolSet. This also runs
  // after a cancel.
  EvaluateAnalogStimuli();
}

// ---- data acquisition ------------------------------------------------------------------

void TMainForm::SelectDaqChannelSource(int32_t channel) {
  // Keeps the index inside DaqChannelSource: a negative channel becomes 0, one past the end
  // becomes the last.
  if (channel < 0) channel = 0;
  if (channel >= DAQ_CHANNELS) channel = DAQ_CHANNELS - 1;
  // The source is stored as a numeric code. It is turned into text for editing and parsed back
  // into a code afterwards; 80 characters and the terminator fit.
  char text[81];
  DaqSource_Text(DaqChannelSource[channel], text, sizeof text);
  const std::string caption = StrFormat(Tr("Source for DAQ-Channel [%d]"), int(channel));
  if (EditStringDialog(caption.c_str(), Tr("Example: analog_in[0] = first analog input."),
                       Tr("Click 'help' for details."), 662, 80, text, 0, text) != 1)
    return;
  const int32_t code = DaqSource_Parse(text, DaqChannelSource[channel]);
  // The variable grid is updated just when the assignment was accepted.
  if (!DaqSource_Assign(channel, code)) return;
  UpdateVarDefsGrid(1);
}

void TMainForm::MI_DAQSamplesPerSecondClick() {
  // Confirmation is reported separately from the number, because 0 is a valid rate (automatic) and
  // could not signal a cancel.
  int result = 0;
  const int32_t rate = EditNumberDialog(Tr("Sample rate for Data Acquisition"), Tr("1 ... 2000 Hz; 0 = automatic."),
                                        Tr("Click 'help' for details."), 664, &result, 0,
                                        general_settings.DAQ_samples_per_second);
  if (result == 1) general_settings.DAQ_samples_per_second = rate;
}

// ---- script editor options -----------------------------------------------------------

void TMainForm::MI_ScriptEditor_TabSizeClick() {
  int result = 0;
  ToolSet.ScriptEditorTabWidth = EditNumberDialog(Tr("Editor tab size"), Tr("3..8 steps per tab"), "", 380, &result, 0,
                                                  ToolSet.ScriptEditorTabWidth);
}

// A non-zero argument selects the debugger's font, zero the editor's. The pointer and the
// reference lead straight into ToolSet, so the writes below change the settings themselves.
void TMainForm::SelectScriptFont(int debugger) {
  char* name = debugger ? ToolSet.ScriptDebuggerFontName : ToolSet.ScriptEditorFontName;
  int32_t& size = debugger ? ToolSet.ScriptDebuggerFontSize : ToolSet.ScriptEditorFontSize;
  bool ok = false;
  // A stored size of 0 or less opens the dialog at 10 points; a stored 12 stays 12.
  const QFont chosen = QFontDialog::getFont(&ok, QFont(QString::fromLatin1(name), size > 0 ? size : 10), this,
                                            QString(), QFontDialog::DontUseNativeDialog);
  if (!ok) return;
  // The name is stored as Latin-1 because it is read back with fromLatin1 above; change both
  // together. The size is given as a number since sizeof on the pointer would not yield the
  // array's length.
  StrCopyBounded(name, chosen.family().toLatin1().constData(), 81);
  // Qt returns -1 for a font sized in pixels, which the size check above turns into 10 next time.
  size = chosen.pointSize();
  // The new font is applied after both settings are stored, each kind through its own call.
  if (debugger) ScriptEd_ApplyDebuggerFont();
  else ScriptFrame->ApplyAndRefresh();
}

// ---- captions --------------------------------------------------------------------------

void TMainForm::UpdateSimulationOptionCaptions() {
  // This pointer stands for the whole set: the builder fills all the others in the same run, so
  // they are used below without a check.
  if (!MI_UserLevel) return;
  const SimOptionCaptions c = SimOptions_Captions();
  MI_UserLevel->setTitle(Text(c.levelTitle));
  QAction* levels[3] = {MI_UserLevel_Novice, MI_UserLevel_Intermediate, MI_UserLevel_Expert};
  // Marks the item whose index equals the level: level 1 checks Intermediate and clears the other
  // two.
  for (int i = 0; i < 3; ++i) {
    levels[i]->setText(Text(c.levelItems[i]));
    levels[i]->setChecked(i == c.level);
  }
  MI_SimMemoryCard->setText(Text(c.memoryCard));
  for (int i = 0; i < 4; ++i) MI_SimAin[i]->setText(Text(c.analogInputs[i]));
  MI_SimAnalogInputs->setTitle(Text(c.analogTitle));
  MI_DAQSamplesPerSecond->setText(Text(c.daqRate));
  for (int ch = 0; ch < DAQ_CHANNELS; ++ch) MI_DAQ_Ch[ch]->setText(Text(c.daqChannels[ch]));
  MI_DAQ->setTitle(Text(c.daqTitle));
  MI_ScriptEditorOptions->setTitle(Text(c.editorTitle));
  MI_ScriptEditor_TabSize->setText(Text(c.tabSize));
  MI_ScriptEditor_TabInOverwriteMovesCursor->setText(Text(c.tabMovesCursor));
  MI_ScriptEditor_TabInOverwriteInsertsSpaces->setText(Text(c.tabInsertsSpaces));
  // The two marks exclude each other: 1 checks the first item, 0 the second, and any other value
  // neither.
  MI_ScriptEditor_TabInOverwriteMovesCursor->setChecked(ToolSet.ScriptEditorTabLikeBorland == 1);
  MI_ScriptEditor_TabInOverwriteInsertsSpaces->setChecked(ToolSet.ScriptEditorTabLikeBorland == 0);
  MI_Options_SelectFontForSource->setText(Text(c.sourceFont));
  MI_Options_SelectFontForDebugger->setText(Text(c.debuggerFont));
}
