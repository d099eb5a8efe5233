/*
 * Runs one shared modal window in two modes: defining a password, with a repeat field and an
 * editable hint, or asking for one. Each call fetches the window, has Prepare reset every field
 * for its mode, and shows it. The caller's buffers and switch are written only when the result is
 * 1, so cancelling leaves them unchanged. Fetching the window also installs the query function as
 * the password hook, which stays until the window is destroyed.
 */
#include "shell/password_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "project/file_password.h"
#include "toolbase/dialog_parts.h"
#include "base/dialog_values.h"
#include "base/tool_state.h"

namespace {
QPointer<TPasswordDialog> g_window;
constexpr int kPwdLength = 40;

QLineEdit* Field(QDialog* owner, const char* name, bool secret) {
  auto* e = new QLineEdit(owner);
  e->setObjectName(name);
  e->setMaxLength(kPwdLength);
  if (secret) e->setEchoMode(QLineEdit::Password);
  return e;
}

QLabel* Caption(QDialog* owner, const char* name, const char* text) {
  auto* l = new QLabel(text, owner);
  l->setObjectName(name);
  return l;
}

void Prepare(TPasswordDialog* f, const char* caption, bool define, int32_t* rememberSwitch, const char* password,
             const char* hint) {
  f->setWindowTitle(Utf8(caption));
  f->Lab_Repeat->setVisible(define);
  f->Ed_RepeatPwd->setVisible(define);
  f->Ed_Pwd->setText(Utf8(password));
  // When defining, both fields start with the same password, so pressing OK without typing passes
  // the comparison.
  f->Ed_RepeatPwd->setText(define ? Utf8(password) : QString());
  f->Ed_Hint->setText(Utf8(hint));
  f->Ed_Hint->setReadOnly(!define);
  // A null switch means the caller offers no remembering: the box is hidden and unchecked.
  f->Chk_Remember->setVisible(rememberSwitch != nullptr);
  f->Chk_Remember->setChecked(rememberSwitch && *rememberSwitch);
}

void CopyField(const QLineEdit* field, char* buffer) {
  // The field limits characters, but this cut counts UTF-8 bytes: 25 letters of two bytes each
  // make 50 bytes, of which 40 are passed on.
  if (buffer) StoreEditedText(field->text().toUtf8().left(kPwdLength).constData(), buffer, kPwdLength);
}
}  // namespace

TPasswordDialog* PasswordDialog() {
  SetPasswordQueryHook(PasswordQueryDialog);
  return SharedWindow(g_window);
}
void DestroyPasswordDialog() {
  // The hook goes first; a query arriving through it later would create the window again.
  SetPasswordQueryHook(nullptr);
  DestroySharedWindow(g_window);
}

TPasswordDialog::TPasswordDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("TPasswordDialog");
  setFixedSize(399, 169);
  Label1 = Caption(this, "Label1", "Enter password");
  Lab_Repeat = Caption(this, "Lab_Repeat", "Repeat password");
  Label3 = Caption(this, "Label3", "Hint (optional)");
  Ed_Pwd = Field(this, "Ed_Pwd", true);
  Ed_RepeatPwd = Field(this, "Ed_RepeatPwd", true);
  Ed_Hint = Field(this, "Ed_Hint", false);
  Chk_Remember = new QCheckBox("remember the password on this PC (scrambled)", this);
  Chk_Remember->setObjectName("Chk_Remember");
  Btn_Ok = DialogButton(this, "Btn_Ok", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "Help");
  Btn_Help->setEnabled(false);
  auto* grid = new QGridLayout;
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Ed_Pwd, 0, 1);
  grid->addWidget(Lab_Repeat, 1, 0);
  grid->addWidget(Ed_RepeatPwd, 1, 1);
  grid->addWidget(Label3, 2, 0);
  grid->addWidget(Ed_Hint, 2, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(Chk_Remember);
  AddButtonRow(layout, Btn_Ok, Btn_Cancel, Btn_Help);
  connect(Btn_Ok, &QPushButton::clicked, this, [this] { Btn_OkClick(); });
  // Any result other than 1 counts as cancelled for the callers.
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { done(2); });
}

void TPasswordDialog::Btn_OkClick() {
  // When asking, the repeat field is hidden and empty, so it must not be compared. isHidden()
  // tells whether the field itself was hidden, whereas isVisible() would also depend on the window
  // being shown.
  if (!Ed_RepeatPwd->isHidden() && Ed_Pwd->text() != Ed_RepeatPwd->text()) {
    setWindowTitle(Language == LANGUAGE_GERMAN ? "Falsche Passwort-Eingabe. Bitte wiederholen !"
                                  : "Sorry, typo in passwords. Please repeat input !");
    // Both entries are cleared and the window stays open, so the user types the pair again; the
    // title carries the message until Prepare sets it anew.
    Ed_Pwd->clear();
    Ed_RepeatPwd->clear();
    Ed_Pwd->setFocus();
    return;
  }
  done(1);
}

int PasswordDefineDialog(const char* caption, int32_t* rememberSwitch, char* password, char* hint) {
  TPasswordDialog* f = PasswordDialog();
  Prepare(f, caption ? caption : "Enter AND REPEAT password", true, rememberSwitch, password, hint);
  if (ShowModal(f) != 1) return 0;
  CopyField(f->Ed_Pwd, password);
  if (hint) {
    CopyField(f->Ed_Hint, hint);
    // Works on the caller's buffer after the copy, so the hint handed back differs from the text
    // typed if that held double quotes.
    ReplaceDoubleQuotes(hint);
  }
  if (rememberSwitch) *rememberSwitch = f->Chk_Remember->isChecked() ? 1 : 0;
  return 1;
}

int PasswordQueryDialog(const char* caption, int32_t* rememberSwitch, char* password, char* hint) {
  TPasswordDialog* f = PasswordDialog();
  Prepare(f, caption ? caption : "Enter password", false, rememberSwitch, password, hint);
  if (ShowModal(f) != 1) return 0;
  CopyField(f->Ed_Pwd, password);
  if (hint) CopyField(f->Ed_Hint, hint);
  if (rememberSwitch) *rememberSwitch = f->Chk_Remember->isChecked() ? 1 : 0;
  return 1;
}
