// The general options dialog.
#include "appeditors/general_options_form.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "appeditors/settings_tables.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "project/tool_module.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"

namespace {
// Edits a few general settings in one modal dialog. EditGeneralOptionsDialog first has FormShow
// copy the settings into the widgets, then runs the dialog; the OK handler writes them back and
// closes with 1. The settings stay in general_settings and terminal_constants, so leaving by
// Cancel changes nothing. The form is held in a QPointer, which becomes null by itself when the
// form is deleted.
QPointer<TOpt1Form> g_form;
}

TOpt1Form::TOpt1Form(QWidget* parent) : QDialog(parent) {
  setObjectName("Opt1Form");
  setWindowTitle("General XUT Options");
  auto* layout = new QVBoxLayout(this);
  Chk_EnableDebugging = Named<QCheckBox>("Chk_EnableDebugging", "Enable Debugging");
  Chk_EnableSystemMenu = Named<QCheckBox>("Chk_EnableSystemMenu", "Enable System Menu");
  Chk_BootupDisplay = Named<QCheckBox>("Chk_BootupDisplay", "bootup display (show info while compiling, etc)");
  Chk_Reserved = Named<QCheckBox>("Chk_Reserved", "Reserved");
  // The box only displays bit 0x8. It cannot be changed here, and OK leaves that bit as it was.
  Chk_Reserved->setEnabled(false);
  // Adding a box to the dialog's layout makes the dialog its parent, which then deletes it.
  for (QCheckBox* c : {Chk_EnableDebugging, Chk_EnableSystemMenu, Chk_BootupDisplay, Chk_Reserved})
    layout->addWidget(c);
  layout->addWidget(new QLabel("Key combination to enter XUT System Menu  :"));
  Ed_SysMenuKeyCode = Named<QLineEdit>("Ed_SysMenuKeyCode");
  layout->addWidget(Ed_SysMenuKeyCode);
  layout->addWidget(new QLabel("(Bit 0 = 1st key etc)"));
  layout->addWidget(new QLabel("Examples: 6 = F2+F3,  7=F1+F2+F3"));
  Btn_OK = DialogButton(this, "Btn_OK", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "&Help");
  AddButtonRow(layout, Btn_OK, Btn_Cancel, Btn_Help);
  connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
  // Any result other than 1 counts as not accepted in EditGeneralOptionsDialog, including the 0
  // that Qt gives for Escape.
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { done(2); });
  connect(Btn_Help, &QPushButton::clicked, this, [this] { Btn_HelpClick(); });
}

void TOpt1Form::FormShow() {
  const uint16_t options = general_settings.options1;
  Chk_EnableSystemMenu->setChecked(options & 0x1);
  Chk_EnableDebugging->setChecked(options & 0x2);
  Chk_Reserved->setChecked(options & 0x8);
  // Only the exact value 1 shows as ticked. Any other value appears unticked and becomes 0 on OK.
  Chk_BootupDisplay->setChecked(terminal_constants.bootup_display == 1);
  Ed_SysMenuKeyCode->setText(QString::number(general_settings.sk_code));
}

void TOpt1Form::Btn_OKClick() {
  // Clears just the two bits this dialog edits. Example: 0xB becomes 0x8, and with only the system
  // menu ticked the result is 0x9.
  uint16_t options = general_settings.options1 & uint16_t(~0x3u);
  if (Chk_EnableSystemMenu->isChecked()) options |= 0x1;
  if (Chk_EnableDebugging->isChecked()) options |= 0x2;
  general_settings.options1 = options;
  terminal_constants.bootup_display = Chk_BootupDisplay->isChecked() ? 1 : 0;
  // The temporary byte array lives until the end of this statement, so its pointer must not be
  // kept. The result is cut to 16 bits.
  general_settings.sk_code = uint16_t(ParseSystemMenuKeyCode(Ed_SysMenuKeyCode->text().toLatin1().constData()));
  done(1);
}

void TOpt1Form::Btn_HelpClick() { Help_ShowTopic(305); }

TOpt1Form* Opt1Form() { return SharedWindow(g_form); }
void DestroyOpt1Form() { DestroySharedWindow(g_form); }

int EditGeneralOptionsDialog() {
  TOpt1Form* f = Opt1Form();
  // Reloads the widgets before every run, so edits dropped by an earlier Cancel do not come back.
  f->FormShow();
  const int result = ShowModal(f);
  // OK marks the application as modified even if no value was changed.
  if (result == 1) MarkApplicationModified();
  return result;
}
