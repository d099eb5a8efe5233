/*
 * Mirrors the shared please-wait request in a window. While the event loop runs, a 50 ms timer
 * calls SyncForm; code that blocks the loop can reach the same update through the pump hook, which
 * also repaints at once. The constructor registers the window and the hook, and the destructor
 * takes both back. In the other direction, the Stop button and closing the window are only
 * reported to the request block.
 */
#include "shell/please_wait_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "base/please_wait.h"

TPleaseWaitF* PleaseWaitF = nullptr;

namespace {
void PumpPleaseWait() {
  if (!PleaseWaitF) return;
  PleaseWait_SyncForm();
  if (PleaseWaitF->isVisible()) {
    PleaseWaitF->activateWindow();
    // repaint() draws immediately, whereas update() would wait for an event loop that busy code
    // may not return to.
    PleaseWaitF->repaint();
  }
}
}  // namespace

void PleaseWait_SyncForm() {
  if (PleaseWaitF) PleaseWaitF->SyncForm();
}

TPleaseWaitF::TPleaseWaitF(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("TPleaseWaitF");
  setProperty("tag", 16);  // shows texts of the caller, which are translated already
  setWindowTitle("Please wait...");
  setModal(false);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  Label1 = new QLabel(this);
  QFont f = Label1->font();
  f.setPointSize(f.pointSize() + 3);
  Label1->setFont(f);
  Label2 = new QLabel(this);
  Label3 = new QLabel(this);
  for (QLabel* l : {Label1, Label2, Label3}) {
    l->setTextFormat(Qt::PlainText);  // lines may quote a server's reply
    l->setProperty("tag", 16);
    l->setMinimumWidth(360);
  }
  Btn_Stop = new QPushButton("Stop", this);
  Btn_Stop->setVisible(false);
  auto* texts = new QVBoxLayout;
  for (QLabel* l : {Label1, Label2, Label3}) texts->addWidget(l);
  texts->addWidget(Btn_Stop, 0, Qt::AlignHCenter);
  auto* all = new QHBoxLayout(this);
  all->addWidget(icon, 0, Qt::AlignTop);
  all->addLayout(texts, 1);
  Timer1 = new QTimer(this);
  Timer1->setInterval(50);
  connect(Timer1, &QTimer::timeout, this, [this] { SyncForm(); });
  connect(Btn_Stop, &QPushButton::clicked, this, [this] { Btn_StopClick(); });
  Timer1->start();
  PleaseWaitF = this;
  PleaseWait_SetFormExists(true);
  PleaseWait_SetPumpHook(PumpPleaseWait);
}

TPleaseWaitF::~TPleaseWaitF() {
  // The hook is withdrawn first, so no pump can reach a window that is being destroyed.
  PleaseWait_SetPumpHook(nullptr);
  PleaseWait_SetFormExists(false);
  if (PleaseWaitF == this) PleaseWaitF = nullptr;
}

// Visibility is settled on every call, the texts only when they changed. The first snapshot just
// looks for a change; the second, taken with true, supplies what is shown.
void TPleaseWaitF::SyncForm() {
  bool wanted = PleaseWait_Visible();
  if (wanted && !isVisible()) {
    show();
    activateWindow();
  } else if (!wanted && isVisible()) {
    hide();
  }
  PleaseWaitRequest r = PleaseWait_Snapshot(false);
  if (!r.textsChanged) return;
  r = PleaseWait_Snapshot(true);
  Btn_Stop->setVisible(r.flags & 1);
  setWindowTitle(QString::fromUtf8(r.caption));
  const char* lines[3] = {r.line1, r.line2, r.line3};
  QLabel* labels[3] = {Label1, Label2, Label3};
  // An empty line leaves its label's previous text standing, so a caller can change one line
  // alone.
  for (int i = 0; i < 3; ++i)
    if (lines[i][0]) labels[i]->setText(QString::fromUtf8(lines[i]));
}

void TPleaseWaitF::Btn_StopClick() { PleaseWait_RequestStop(); }

void TPleaseWaitF::closeEvent(QCloseEvent* event) {
  PleaseWait_FormClosed();
  QDialog::closeEvent(event);
}

// Escape arrives here without a close event, so this path reports the closing too.
// QDialog::closeEvent calls reject() for a visible dialog, so closing by the title bar can report
// it twice.
void TPleaseWaitF::reject() {
  PleaseWait_FormClosed();
  QDialog::reject();
}
