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
#include "shell/string_edit_form.h"

namespace {
const char* Tr(const char* text) { return TranslateText(0, text); }

QString Text(const std::string& s) { return QString::fromUtf8(s.c_str()); }

// A rate with at most one decimal, none when it is whole ("#0.#").
std::string RateText(double rate) {
  std::string t = StrFormat("%.1f", rate);
  if (t.size() > 2 && t.compare(t.size() - 2, 2, ".0") == 0) t.resize(t.size() - 2);
  return t;
}

// A submenu whose captions the code sets: the translation sweep leaves it alone.
QMenu* CodeCaptionMenu(QMenu* parent, const char* name) {
  QMenu* m = parent->addMenu(name);
  m->setObjectName(name);
  m->setProperty("tag", 16);
  return m;
}
}  // namespace

void TMainForm::BuildSimulationOptions() {
  QMenu* options = findChild<QMenu*>("MI_Options");
  QMenu* tools = findChild<QMenu*>("Tools");
  if (!options) return;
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
  for (QAction* a : {MI_UserLevel_Novice, MI_UserLevel_Intermediate, MI_UserLevel_Expert}) a->setCheckable(true);

  MI_SimMemoryCard = item(options, "MI_SimMemoryCard", [this] { MI_SimMemoryCardClick(); });
  MI_SimAnalogInputs = CodeCaptionMenu(options, "MI_SimAnalogInputs");
  for (int i = 0; i < 4; ++i)
    MI_SimAin[i] = item(MI_SimAnalogInputs, ("MI_SimAin" + std::to_string(i)).c_str(), [this, i] { MI_SimAinClick(i); });
  MI_DAQ = CodeCaptionMenu(options, "MI_DAQ");
  for (int i = 0; i < DAQ_CHANNELS; ++i)
    MI_DAQ_Ch[i] = item(MI_DAQ, ("MI_DAQ_Ch" + std::to_string(i)).c_str(), [this, i] { SelectDaqChannelSource(i); });
  MI_DAQSamplesPerSecond = item(MI_DAQ, "MI_DAQSamplesPerSecond", [this] { MI_DAQSamplesPerSecondClick(); });

  QMenu* editor = MI_ScriptEditorOptions = CodeCaptionMenu(options, "MI_ScriptEditorOptions");
  MI_ScriptEditor_TabSize = item(editor, "MI_ScriptEditor_TabSize", [this] { MI_ScriptEditor_TabSizeClick(); });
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
  connect(options, &QMenu::aboutToShow, this, [this] { UpdateSimulationOptionCaptions(); });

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
      const int32_t reason = r.reason;
      connect(a, &QAction::triggered, this, [this, reason] { SimulateSystemShutdown(reason); });
    }
  }
  UpdateSimulationOptionCaptions();
}

// ---- skill level -------------------------------------------------------------------

void TMainForm::ApplyUserSkillLevel(int32_t level) {
  UserSkills = level;
  UiUpdateGuard filling;
  PC_CurrentPage->setCurrentWidget(level == 2 ? TS_DisplayLines : TS_PageEditor);
  const bool shown = level == 1 || level == 2;
  for (QWidget* tab : {TS_PageHeader, TS_EventDefs, TS_DrawCommands})
    PC_CurrentPage->setTabVisible(PC_CurrentPage->indexOf(tab), shown);
  for (QWidget* tab : {TS_CANdb, TS_Variables, TS_GlobalEvents, TS_Icons, TS_TextArray, TS_GeneralSettings, TS_Script,
                       TS_Errors})
    if (tab) PageControl1->setTabVisible(PageControl1->indexOf(tab), shown);
  PageControl1->setTabVisible(PageControl1->indexOf(TS_AllPages), true);
}

// ---- simulated inputs -----------------------------------------------------------------

void TMainForm::MI_SimMemoryCardClick() { APPL_CardState = APPL_CardState ? 0 : 1; }

void TMainForm::MI_SimAinClick(int input) {
  if (input < 0) input = 0;
  if (input > 3) input = 3;
  const std::string caption = StrFormat(Tr("Simulated analog input [%d]"), input);
  char expression[256];
  StrCopyBounded(expression, ToolSet.SimAnalogInput[input], sizeof expression);
  if (EditStringDialog(caption.c_str(), Tr("Range : 0 ... 100 [% of full scale]"),
                       Tr("Constant value or numeric expression:"), 660, 255, expression, 0, expression) == 1)
    StrCopyBounded(ToolSet.SimAnalogInput[input], expression, sizeof ToolSet.SimAnalogInput[input]);
  EvaluateAnalogStimuli();
}

// ---- data acquisition ------------------------------------------------------------------

void TMainForm::SelectDaqChannelSource(int32_t channel) {
  if (channel < 0) channel = 0;
  if (channel >= DAQ_CHANNELS) channel = DAQ_CHANNELS - 1;
  char text[81];
  DaqSource_Text(DaqChannelSource[channel], text, sizeof text);
  const std::string caption = StrFormat(Tr("Source for DAQ-Channel [%d]"), int(channel));
  if (EditStringDialog(caption.c_str(), Tr("Example: analog_in[0] = first analog input."),
                       Tr("Click 'help' for details."), 662, 80, text, 0, text) != 1)
    return;
  const int32_t code = DaqSource_Parse(text, DaqChannelSource[channel]);
  if (!DaqSource_Assign(channel, code)) return;
  UpdateVarDefsGrid(1);
}

void TMainForm::MI_DAQSamplesPerSecondClick() {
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

void TMainForm::SelectScriptFont(int debugger) {
  char* name = debugger ? ToolSet.ScriptDebuggerFontName : ToolSet.ScriptEditorFontName;
  int32_t& size = debugger ? ToolSet.ScriptDebuggerFontSize : ToolSet.ScriptEditorFontSize;
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, QFont(QString::fromLatin1(name), size > 0 ? size : 10), this,
                                            QString(), QFontDialog::DontUseNativeDialog);
  if (!ok) return;
  StrCopyBounded(name, chosen.family().toLatin1().constData(), 81);
  size = chosen.pointSize();
  if (debugger) ScriptEd_ApplyDebuggerFont();
  else ScriptFrame->ApplyAndRefresh();
}

// ---- simulated shutdown ---------------------------------------------------------------

void TMainForm::SimulateSystemShutdown(int32_t reason) {
  APPL_SetRunMode(1);
  ScriptControl(SC_RUN, 0, nullptr, nullptr, 0);
  APPL_CallOnSystemShutdown(reason);
}

// ---- captions --------------------------------------------------------------------------

void TMainForm::UpdateSimulationOptionCaptions() {
  if (!MI_UserLevel) return;
  static const char* const kLevels[3] = {"Novice", "Intermediate", "Expert"};
  const int level = UserSkills == 1 || UserSkills == 2 ? UserSkills : 0;
  MI_UserLevel->setTitle(Text(StrFormat("%s : %s", Tr("User profile"), Tr(kLevels[level]))));
  QAction* levels[3] = {MI_UserLevel_Novice, MI_UserLevel_Intermediate, MI_UserLevel_Expert};
  static const char* const kLevelItems[3] = {"&Novice", "&Intermediate", "&Expert"};
  for (int i = 0; i < 3; ++i) {
    levels[i]->setText(Text(Tr(kLevelItems[i])));
    levels[i]->setChecked(i == level);
  }

  MI_SimMemoryCard->setText(
      Text(Tr(APPL_CardState ? "Simulated &memory card: Inserted" : "Simulated &memory card: REMOVED")));

  std::string inputs = Tr("Simulated &analog inputs: ");
  for (int i = 0; i < 4; ++i) {
    const int32_t p = AnalogInputPercent(ADC_Results[i]);
    MI_SimAin[i]->setText(Text(StrFormat("analog_in[%d] : %d %%\t Stimulus: %s", i, int(p), ToolSet.SimAnalogInput[i])));
    inputs += StrFormat("%s%d %% ", i ? ", " : "", int(p));
  }
  MI_SimAnalogInputs->setTitle(Text(inputs));

  std::string daq = Tr("Data acquisition Unit: ");
  const int32_t rate = general_settings.DAQ_samples_per_second;
  if (rate > 0) {
    MI_DAQSamplesPerSecond->setText(Text(StrFormat("%s%d Samples/s", Tr("Sample rate: "), int(rate))));
    daq += StrFormat("%d Samples/s", int(rate));
  } else {
    MI_DAQSamplesPerSecond->setText(Text(Tr("Sample rate: Automatic")));
    daq += "SR=Auto";
  }
  bool othersCut = false, varsCut = false;
  for (int ch = 0; ch < DAQ_CHANNELS; ++ch) {
    const int32_t code = DaqChannelSource[ch];
    char source[81];
    DaqSource_Text(code, source, sizeof source);
    const bool variable = code >= 1 && code <= 255;
    std::string text = StrFormat("DAQ Ch[&%d] : ", ch);
    if (variable && !source[0]) text += Tr("undefined");
    else if (!std::strcmp(source, "unused")) text += Tr("unused");
    else text += source;
    // the short form in the submenu's caption while it is short
    std::string brief;
    if (code >= 1000 && code <= 1007) brief = StrFormat(", AIn[%d]", int(code - 1000));
    else if (code == 1008) brief = ", mic_in";
    else if (code >= 1010 && code <= 1013) brief = StrFormat(", DIn[%d]", int(code - 1010));
    else if (code >= 1014 && code <= 1017) brief = StrFormat(", Freq[%d]", int(code - 1014));
    else if (code >= 1018 && code <= 1021) brief = StrFormat(", PCnt[%d]", int(code - 1018));
    if (!brief.empty()) {
      if (daq.size() < 80) daq += brief;
      else if (!othersCut) daq += ", ..", othersCut = true;
    } else if (variable) {
      if (daq.size() < 60) daq += std::string(", ") + source;
      else if (!varsCut) daq += ", ..", varsCut = true;
    }
    if (text.size() < 80) {
      const float period = Daq_GetPeriod(ch);
      if (period > 0.0f) text += ", " + RateText(1.0 / period) + " Samples/s";
      uint32_t index = 0, count = 0, head = 0;
      Daq_Snapshot(&DaqRings[ch], &index, &count, &head);
      text += StrFormat(", %u %s buffered", unsigned(count), count == 1 ? "sample" : "samples");
    }
    MI_DAQ_Ch[ch]->setText(Text(text));
  }
  MI_DAQ->setTitle(Text(daq));

  MI_ScriptEditorOptions->setTitle(Text(Tr("Script editor")));
  MI_ScriptEditor_TabSize->setText(
      Text(StrFormat("%s : %d", Tr("Editor tab size"), int(ToolSet.ScriptEditorTabWidth))));
  MI_ScriptEditor_TabInOverwriteMovesCursor->setText(Text(Tr("tab in 'overwrite' mode just moves the cursor")));
  MI_ScriptEditor_TabInOverwriteInsertsSpaces->setText(Text(Tr("tab in 'overwrite' mode behaves as in 'insert' mode")));
  MI_ScriptEditor_TabInOverwriteMovesCursor->setChecked(ToolSet.ScriptEditorTabLikeBorland == 1);
  MI_ScriptEditor_TabInOverwriteInsertsSpaces->setChecked(ToolSet.ScriptEditorTabLikeBorland == 0);
  MI_Options_SelectFontForSource->setText(Text(StrFormat(Tr("Select font for sourcecode : %s, %d pt"),
                                                      ToolSet.ScriptEditorFontName, int(ToolSet.ScriptEditorFontSize))));
  MI_Options_SelectFontForDebugger->setText(Text(StrFormat(Tr("Select font for debugger  : %s, %d pt"),
                                                        ToolSet.ScriptDebuggerFontName,
                                                        int(ToolSet.ScriptDebuggerFontSize))));
}
