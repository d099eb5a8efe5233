/*
 * Edits the two web server passwords, which are kept as hashes in WebPwd_Hashes. FormShow has to
 * run before the dialog is shown, as it fills the state labels and resets the inputs; OK then
 * changes the hashes in memory. Nothing here writes the settings file, and the return value tells
 * the caller whether OK was pressed.
 */
#include "windows/web_password_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

#include "base/web_passwords.h"
#include "toolbase/qt_dialogs.h"
#include "base/translation.h"

namespace {
QString Text(const char* english) { return QString::fromUtf8(TranslateText(1, english)); }
}  // namespace

TWebPasswordDlg::TWebPasswordDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TWebPasswordDlg");
  setWindowTitle(Text("Web server passwords"));
  auto* grid = new QGridLayout;
  for (int i = 0; i < 2; ++i) {
    // The number goes in after translation, so a translated text has to keep the %d. Labels and
    // object names count from 1, the arrays from 0.
    grid->addWidget(new QLabel(Text("Password %d").replace("%d", QString::number(i + 1)), this), i, 0);
    Ed_Password[i] = new QLineEdit(this);
    Ed_Password[i]->setObjectName(QString("Ed_Password%1").arg(i + 1));
    Ed_Password[i]->setEchoMode(QLineEdit::Password);
    Ed_Password[i]->setMaxLength(WEB_PWD_MAX_LENGTH);
    grid->addWidget(Ed_Password[i], i, 1);
    Lab_State[i] = new QLabel(this);
    Lab_State[i]->setObjectName(QString("Lab_State%1").arg(i + 1));
    grid->addWidget(Lab_State[i], i, 2);
    Chk_Remove[i] = new QCheckBox(Text("remove"), this);
    Chk_Remove[i]->setObjectName(QString("Chk_Remove%1").arg(i + 1));
    grid->addWidget(Chk_Remove[i], i, 3);
  }
  auto* note = new QLabel(Text("Without a password nobody can log in, and remote control, upload and the\n"
                               "script inspector answer only a browser on this computer."),
                          this);
  Btn_OK = new QPushButton(Text("OK"), this);
  Btn_OK->setObjectName("Btn_OK");
  Btn_Cancel = new QPushButton(Text("Cancel"), this);
  Btn_Cancel->setObjectName("Btn_Cancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Btn_OK);
  buttons->addWidget(Btn_Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(note);
  layout->addLayout(buttons);
  connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
  // Cancel leaves the hashes alone and only empties the fields; its result 2 makes
  // ShowWebPasswordDialog return 0.
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] {
    for (QLineEdit* e : Ed_Password) e->clear();
    done(2);
  });
}

void TWebPasswordDlg::FormShow() {
  for (int i = 0; i < 2; ++i) {
    Ed_Password[i]->clear();
    Chk_Remove[i]->setChecked(false);
    Lab_State[i]->setText(Text(WebPwd_IsHash(WebPwd_Hashes[i]) ? "set" : "not set"));
  }
}

void TWebPasswordDlg::Btn_OKClick() {
  for (int i = 0; i < 2; ++i) {
    // A ticked box wins over typed text. With no tick and an empty field the stored hash stays as
    // it is.
    if (Chk_Remove[i]->isChecked()) {
      WebPwd_Hashes[i][0] = 0;
    } else if (!Ed_Password[i]->text().isEmpty()) {
      QByteArray typed = Ed_Password[i]->text().toUtf8();
      char hash[WEB_PWD_HASH_SIZE];
      // The hash is built in a local buffer and copied only on success, so a failure leaves the
      // old one intact.
      if (WebPwd_MakeHash(typed.constData(), hash)) std::memcpy(WebPwd_Hashes[i], hash, sizeof hash);
      typed.fill('\0');
    }
    Ed_Password[i]->clear();
  }
  done(1);
}

int ShowWebPasswordDialog(QWidget* parent) {
  TWebPasswordDlg dialog(parent);
  dialog.FormShow();
  // Escape and the window's close button end a QDialog with 0, which counts as not confirmed, like
  // the 2 of Cancel.
  return ShowModal(&dialog) == 1 ? 1 : 0;
}
