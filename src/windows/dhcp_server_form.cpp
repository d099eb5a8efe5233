/*
 * A non-modal dialog around the logic object, which holds the state being shown. OK and the timer
 * ticks run a step of the logic and then Sync(), which copies its caption, texts and device list
 * into the controls. The one value going the other way is the row picked in CB_Devices. Timer1
 * starts when the logic reports DHCP_ST_RUNNING after OK and stops once a step leaves that state.
 */
#include "windows/dhcp_server_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "toolbase/qt_dialogs.h"
#include "toolbase/help.h"
#include "toolbase/translate_forms.h"

namespace {
// Turns null by itself when the dialog is deleted, for instance with its parent, so
// ShowDhcpServerForm() can then build a new one.
QPointer<TDHCP_Server> g_form;
}

TDHCP_Server::TDHCP_Server(QWidget* parent) : QDialog(parent) {
  setObjectName("TDHCP_Server");
  setWindowTitle("DHCP Server / Discover Ethernet Devices by Korvo");
  setModal(false);
  setMinimumSize(408, 360);
  resize(400, 334);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  Lab_Info = new QLabel(this);
  Lab_Info->setObjectName("Lab_Info");
  Lab_Info->setTextFormat(Qt::PlainText);
  QFont bold("Arial");
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 2);
  Lab_Info->setFont(bold);
  CB_Devices = new QComboBox(this);
  CB_Devices->setObjectName("CB_Devices");
  CB_Devices->setFont(QFont("Courier New"));
  CB_Devices->setVisible(false);
  Btn_Ok = new QPushButton("OK", this);
  Btn_Ok->setObjectName("Btn_Ok");
  Btn_Ok->setDefault(true);
  Btn_Connect = new QPushButton("&Connect", this);
  Btn_Connect->setObjectName("Btn_Connect");
  Btn_Connect->setVisible(false);
  Btn_Cancel = new QPushButton("Cancel", this);
  Btn_Cancel->setObjectName("Btn_Cancel");
  Btn_Help = new QPushButton("&Help", this);
  Btn_Help->setObjectName("Btn_Help");
  Timer1 = new QTimer(this);
  Timer1->setInterval(DHCP_TIMER_MS);

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {Btn_Ok, Btn_Connect, Btn_Cancel, Btn_Help}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo1, 1);
  layout->addWidget(Lab_Info);
  layout->addWidget(CB_Devices);
  layout->addLayout(buttons);

  connect(Btn_Ok, &QPushButton::clicked, this, [this] { Btn_OkClick(); });
  connect(Btn_Connect, &QPushButton::clicked, this, [this] { Btn_ConnectClick(); });
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { Btn_CancelClick(); });
  connect(Btn_Help, &QPushButton::clicked, this, [this] { Btn_HelpClick(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // activated fires for the user's choice only, so setCurrentIndex() in Sync() does not write back
  // into logic.selected.
  connect(CB_Devices, &QComboBox::activated, this, [this](int index) { logic.selected = index; });
}

void TDHCP_Server::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TDHCP_Server::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}

void TDHCP_Server::Sync() {
  setWindowTitle(QString::fromUtf8(logic.caption.c_str()));
  Lab_Info->setText(QString::fromUtf8(logic.labInfo.c_str()));
  // toPlainText() returns LF line ends. With CRLF left in, the comparison below would fail on each
  // tick and the text and scroll position would be reset while the user reads.
  const QString memo = QString::fromUtf8(logic.memo.c_str()).replace("\r\n", "\n");
  if (Memo1->toPlainText() != memo) {
    Memo1->setPlainText(memo);
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
  }
  if (CB_Devices->count() != int(logic.devices.size())) {
    CB_Devices->clear();
    for (const DhcpListEntry& e : logic.devices) CB_Devices->addItem(QString::fromUtf8(e.line.c_str()));
  }
  // Must follow the refill, because clear() and the first addItem() change the current index.
  CB_Devices->setCurrentIndex(logic.selected);
  CB_Devices->setVisible(logic.devicesVisible);
  Btn_Connect->setVisible(logic.devicesVisible);
}

void TDHCP_Server::FormShow() {
  logic.FormShow();
  Sync();
}

void TDHCP_Server::FormClose() {
  Timer1->stop();
  logic.FormClose();
}

void TDHCP_Server::Btn_OkClick() {
  // A true result ends the dialog; otherwise the click may have started a search, which the timer
  // then carries on.
  if (logic.OkClick()) {
    close();
    return;
  }
  Sync();
  if (logic.state == DHCP_ST_RUNNING) Timer1->start();
}

void TDHCP_Server::Btn_ConnectClick() {
  const std::string url = logic.ConnectAddress();
  if (url.empty()) return;
  Help_OpenInBrowser(url.c_str(), nullptr);
  close();
}

void TDHCP_Server::Btn_CancelClick() { close(); }

void TDHCP_Server::Btn_HelpClick() { Help_ShowTopic(94); }

void TDHCP_Server::Timer1Timer() {
  logic.TimerStep();
  // Sync() still runs after the stop, so the outcome of the last step is shown.
  if (logic.state != DHCP_ST_RUNNING) Timer1->stop();
  Sync();
}

TDHCP_Server* ShowDhcpServerForm() {
  if (!g_form) {
    g_form = new TDHCP_Server(MainWindowForBoxes());
    TranslateForm(g_form);
  }
  g_form->show();
  g_form->raise();
  return g_form.data();
}
