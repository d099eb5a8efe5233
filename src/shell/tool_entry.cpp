#include "shell/tool_entry.h"

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "windows/lcd_emu_form.h"
#include "devices/midi_output.h"
#include "devices/midi_tone_synth.h"
#include "platform/message_box.h"
#include "toolbase/qt_dialogs.h"
#include "platform/single_instance.h"
#include "platform/termination.h"
#include "runtime/appl_hooks.h"
#include "scripteditor/tscmd_form.h"
#include "scripteditor/watch_form.h"
#include "toolbase/check_list_f.h"
#include "toolbase/combo_box_f.h"
#include "shell/disclaim_form.h"
#include "shell/graph_func_support_form.h"
#include "toolbase/list_box_f.h"
#include "shell/main_form.h"
#include "shell/msg_box_with_checkmark.h"
#include "shell/password_dialog.h"
#include "shell/please_wait_form.h"
#include "shell/shell_helpers.h"
#include "toolbase/string_edit_form.h"
#include "shell/tool_application.h"
#include "shell/tool_settings_file.h"
#include "base/tool_state.h"
#include "base/tool_settings.h"
#include "windows/colour_picker_form.h"


void ProbeDesktopAndAdminRights() {
  QRect all;
  for (QScreen* s : QGuiApplication::screens()) all = all.united(s->geometry());
  if (all.isEmpty()) all = QRect(0, 0, 1024, 768);
  DesktopRect = {all.left(), all.left() + all.width() - 1, all.top(), all.top() + all.height() - 1};
  LocateSettingsFile();
}

namespace {
// The desktop's beep; a call from another thread is passed to the graphical one.
void DesktopBeep(int) {
  if (QThread::currentThread() == qApp->thread())
    QApplication::beep();
  else
    QMetaObject::invokeMethod(qApp, [] { QApplication::beep(); }, Qt::QueuedConnection);
}
}  // namespace

namespace {
// Closes the main window as its close box does, once the start-up steps are
// done (a request during the start waits for them).
void CloseWhenStarted(TMainForm* form) {
  if (!form || form->Closing()) return;
  if (form->HeartbeatState().StartupStep() > 5) {
    form->close();
    return;
  }
  QTimer::singleShot(50, form, [form] { CloseWhenStarted(form); });
}
}  // namespace

int ToolMain(int argc, char** argv) {
  APPL_InstallHooks();
  if (NamedMutex_Acquire(EntryMutexName) == 0) {
    // Another copy runs: the warning box needs the application object and the
    // box hook, then the program ends without any window.
    std::unique_ptr<ToolApplication> boxApp;
    if (!QCoreApplication::instance()) boxApp = std::make_unique<ToolApplication>(argc, argv);
    if (!MsgBox_GetHook()) MsgBox_SetHook(QtMessageBox);
    MsgBox_Show(EntryMutexText, EntryMutexCaption, MB_OK | MB_ICONWARNING);
    return -1;
  }
  if (!MsgBox_GetHook()) MsgBox_SetHook(QtMessageBox);
  try {
    ToolApplication app(argc, argv);
    ProbeDesktopAndAdminRights();
    ToolSettings_ReadEntryValues(SettingsFilePath);

    if (!DisclaimerSwitchedOff()) {
      auto disclaimer = std::make_unique<TDisclaimForm>();
      if (ShowModal(disclaimer.get()) != mrYes) return 0;
    }

    // The beeper's MIDI notes play through the tone synthesizer; when it cannot
    // open the sound output, the audio-output choice logs that once.
    MIDI_SetBackend(MIDI_ToneSynthBackend());
    Shell_SetBeepHook(DesktopBeep);

    // All windows are created once, the main window first. The others follow in
    // this order as their modules are written: TPleaseWaitF, TLcdEmuForm,
    // TNrPagForm, TNewEventDialog, TNewReactionDlg, TWatchForm, TTsCmdForm,
    // TScrShot1, TOpt1Form, TLcdSimDialog, TCanIntfForm1, TStringEditForm,
    // TPageGalleryForm, TListBoxF, TGallerySaveForm, TVarReplaceForm,
    // TMenuLinkForm, TGlobalEventExpert, TBargraphDlgForm, TDiagDlgForm,
    // TGraphFuncSupportForm, TCheckListF, TNewIconDlg, TPasswordDialog,
    // TPdoMapForm, TTargetSelectForm, TColorPickerF, TButtonEditDlg,
    // TIconSelectDlg, TTextEditDlg, TSelectCharFromFontF, TMemoEditForm,
    // TUserCANform, TDisplaySetupForm, TPageColourForm, TDHCP_Server,
    // TPdoCommParForm, TopenABKForm, TCanReplayForm, TMsgBoxWithCheckmark,
    // TComboBoxF, TCANSimulatorForm.
    // Every argument counts (the application object took out Qt's own options).
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
      if (argv[i]) arguments.emplace_back(argv[i]);
    // A logout, kill or Ctrl+C ends the tool through its close, never half-way;
    // from the main window's creation on (its lock file tells it is there).
    const int terminationFd = Termination_Install();
    struct DefaultSignalsAgain {
      ~DefaultSignalsAgain() { Termination_Remove(); }
    } defaultSignalsAgain;
    auto mainForm = std::make_unique<TMainForm>(arguments);
    auto pleaseWait = std::make_unique<TPleaseWaitF>(mainForm.get());
    auto lcdEmu = std::make_unique<TLcdEmuForm>();
    auto watchForm = std::make_unique<TWatchForm>();
    auto tsCmdForm = std::make_unique<TTsCmdForm>();
    // The shared dialogs are children of the main window.
    StringEditForm();
    ListBoxF();
    GraphFuncSupportForm();
    ColorPickerF();
    CheckListF();
    PasswordDialog();
    MsgBoxWithCheckmark();
    ComboBoxF();
    mainForm->show();
    mainForm->FormShow();
    std::unique_ptr<QSocketNotifier> termination;
    if (terminationFd >= 0) {
      termination = std::make_unique<QSocketNotifier>(terminationFd, QSocketNotifier::Read);
      QObject::connect(termination.get(), &QSocketNotifier::activated, mainForm.get(), [form = mainForm.get()] {
        if (Termination_Take()) CloseWhenStarted(form);
      });
    }
    app.exec();
    termination.reset();
    tsCmdForm.reset();
    watchForm.reset();
    lcdEmu.reset();
    MIDI_SetBackend(nullptr);
    Shell_SetBeepHook(nullptr);
    return 0;
  } catch (const std::exception& e) {
    MsgBox_Show(e.what(), "Panelwright", MB_OK | MB_ICONSTOP);
    return 0;
  }
}
