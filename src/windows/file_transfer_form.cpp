/*
 * Two-pane window for the file transfer client whose state lives in the global FtuCl. User actions
 * change FtuCl or start a request and return at once; Timer1 polls the client every 10 ms and
 * brings status, progress, counters and new remote listings back into the controls. Check marks
 * are kept twice, in the list rows and in the selected flags of FtuCl.local and FtuCl.remote, and
 * the click handlers keep them equal. The busy counter holds those handlers back while code fills
 * or marks the lists. Showing the window requests a remote listing, and closing it sends quit and
 * stops the polling.
 */
#include "windows/file_transfer_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/common_text.h"
#include "platform/message_box.h"
#include "toolbase/qt_dialogs.h"
#include "toolbase/help.h"
#include "transfer/ftu_client.h"
#include "transfer/transfer.h"
#include "transfer/xut_prot.h"

namespace {

const char* const kTitle = "File Transfer Utility";
// Index of the row's entry in FtuCl.local or FtuCl.remote. Readers check its range and that the
// entry still has a name before using it.
constexpr int kEntryRole = Qt::UserRole;
// Plain name without the formatting of the row text; OpenOrToggle() builds the next path from it.
constexpr int kNameRole = Qt::UserRole + 1;

// Owned by the main window (deleted with it), made again when asked for after that.
QPointer<TFileTransferForm> g_form;

// Counts up while code fills the lists; their change handlers wait.
class BusyGuard {
 public:
  // A counter instead of a flag because guards nest: FormShow() holds one while FillLocalList()
  // takes a second, and the inner one ending must not wake the handlers. Copying is forbidden
  // since a copy would count down without having counted up.
  explicit BusyGuard(int32_t& counter) : counter_(counter) { ++counter_; }
  ~BusyGuard() { --counter_; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  int32_t& counter_;
};

QListWidget* MakeList(QWidget* parent) {
  auto* list = new QListWidget(parent);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setFamilies({"Courier New", font.family()});
  list->setFont(font);
  return list;
}

// The caller must hold a BusyGuard. Each item is in the list from its construction on, so every
// setData() and setCheckState() emits itemChanged, and the click handlers would write half-built
// rows back into FtuCl.
void FillList(QListWidget* list, const std::vector<FtuListItem>& items) {
  list->clear();
  for (const FtuListItem& it : items) {
    auto* item = new QListWidgetItem(QString::fromUtf8(it.text), list);
    item->setData(kEntryRole, it.entry);
    item->setData(kNameRole, QString::fromUtf8(it.name));
    if (it.enabled) {
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
      item->setCheckState(it.checked ? Qt::Checked : Qt::Unchecked);
    } else {
      // Without ItemIsEnabled and ItemIsUserCheckable the row is greyed, and CheckAll() passes
      // over it.
      item->setFlags(Qt::ItemIsSelectable);
    }
  }
}

int SelectedCount(const FileListEntry* list) {
  int n = 0;
  // An empty name marks a free slot. The whole table is scanned, so used slots need not be
  // contiguous.
  for (int i = 0; i < FTU_LIST_ENTRIES; ++i)
    if (list[i].name[0] && list[i].selected) ++n;
  return n;
}

bool Sending() { return FtuCl.state == FTU_CL_SENDING; }

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

TFileTransferForm::TFileTransferForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("FileTransferForm");
  setWindowTitle(kTitle);
  resize(672, 357);
  setMinimumSize(500, 300);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  Splitter1 = new QSplitter(Qt::Horizontal, central);
  Scb_Local = new QWidget(Splitter1);
  Scb_Remote = new QWidget(Splitter1);
  auto* left = new QVBoxLayout(Scb_Local);
  auto* leftTop = new QHBoxLayout;
  Label1 = new QLabel("Local:", Scb_Local);
  Ed_LocalDirAndMask = new QLineEdit(Scb_Local);
  leftTop->addWidget(Label1);
  leftTop->addWidget(Ed_LocalDirAndMask, 1);
  left->addLayout(leftTop);
  Clb_Local = MakeList(Scb_Local);
  left->addWidget(Clb_Local, 1);
  Pnl_LocalFiles = new QLabel("local files", Scb_Local);
  left->addWidget(Pnl_LocalFiles);

  auto* right = new QVBoxLayout(Scb_Remote);
  auto* rightTop = new QHBoxLayout;
  Label2 = new QLabel("Remote:", Scb_Remote);
  Ed_RemoteDirAndMask = new QLineEdit(Scb_Remote);
  Btn_RefreshRemoteDir = new QPushButton("\u21BB", Scb_Remote);
  Btn_RefreshRemoteDir->setToolTip("Refresh");
  rightTop->addWidget(Label2);
  rightTop->addWidget(Ed_RemoteDirAndMask, 1);
  rightTop->addWidget(Btn_RefreshRemoteDir);
  right->addLayout(rightTop);
  Lab_PleaseWait = new QLabel("Please wait ...", Scb_Remote);
  Lab_PleaseWait->hide();
  right->addWidget(Lab_PleaseWait);
  Clb_Remote = MakeList(Scb_Remote);
  right->addWidget(Clb_Remote, 1);
  Pnl_RemoteFiles = new QLabel("remote files", Scb_Remote);
  right->addWidget(Pnl_RemoteFiles);
  layout->addWidget(Splitter1, 1);
  setCentralWidget(central);

  Pnl_Status = new QLabel("<status>", this);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setRange(0, 100);
  Pnl_Counter = new QLabel("<counters>", this);
  statusBar()->addWidget(Pnl_Status, 1);
  statusBar()->addWidget(ProgressBar);
  statusBar()->addWidget(Pnl_Counter);

  MI_File = menuBar()->addMenu("&File");
  MI_RemoteDeleteAll = MI_File->addAction("Delete files in the remote directory");
  MI_Exit = MI_File->addAction("&Exit");
  MI_Mark = menuBar()->addMenu("&Mark");
  MI_LocalSelectAll = MI_Mark->addAction("Select &ALL files in 'local' list   (left part of the window)");
  MI_RemoteSelectAll = MI_Mark->addAction("Select all files in '&remote' list (right part of the window)");
  MI_SelectNone = MI_Mark->addAction("Select &NONE (in any window)");
  MI_Options = menuBar()->addMenu("&Options");
  MI_MediumProtocol = MI_Options->addAction("Transfer Medium / Protocol :");
  MI_MediumProtocol->setEnabled(false);
  MI_Serial_Ymodem = MI_Options->addAction("&Serial port / YMODEM");
  MI_CAN_YModem = MI_Options->addAction("&CAN bus / YMODEM");
  MI_CanViaUDP = MI_Options->addAction("&Ethernet / CAN-via-UDP");
  for (QAction* a : {MI_Serial_Ymodem, MI_CAN_YModem, MI_CanViaUDP}) {
    // Checkable only so that MI_OptionsClick() can mark the active one.
    a->setCheckable(true);
    a->setEnabled(false);  // the medium is shown, not chosen here
  }
  MI_Options->addSeparator();
  MI_EnableDebugging = MI_Options->addAction("Enable Debugging");
  MI_EnableDebugging->setCheckable(true);
  MI_ExtraLongTimeouts = MI_Options->addAction("Extra long timeouts");
  MI_ExtraLongTimeouts->setCheckable(true);
  MI_Stop = menuBar()->addAction("Stop");
  MI_Stop->setEnabled(false);
  MI_Send = menuBar()->addAction("   >>>Send>>>   ");
  MI_Receive = menuBar()->addAction("   <<<Receive<<<   ");
  MI_Help = menuBar()->addAction("&Help");

  Timer1 = new QTimer(this);
  // The tick also drives the protocol when no transfer thread runs, so the interval bounds how
  // fast the client reacts, not just how fast the display follows.
  Timer1->setInterval(10);

  connect(MI_RemoteDeleteAll, &QAction::triggered, this, [this] { MI_RemoteDeleteAllClick(); });
  connect(MI_Exit, &QAction::triggered, this, [this] { MI_ExitClick(); });
  connect(MI_LocalSelectAll, &QAction::triggered, this, [this] { MI_LocalSelectAllClick(); });
  connect(MI_RemoteSelectAll, &QAction::triggered, this, [this] { MI_RemoteSelectAllClick(); });
  connect(MI_SelectNone, &QAction::triggered, this, [this] { MI_SelectNoneClick(); });
  // The marks are read from FtuCl each time the menu opens. setChecked() does not emit triggered,
  // so this refresh cannot flip the debug bits.
  connect(MI_Options, &QMenu::aboutToShow, this, [this] { MI_OptionsClick(); });
  connect(MI_EnableDebugging, &QAction::triggered, this, [this] { MI_EnableDebuggingClick(); });
  connect(MI_ExtraLongTimeouts, &QAction::triggered, this, [this] { MI_ExtraLongTimeoutsClick(); });
  connect(MI_Stop, &QAction::triggered, this, [this] { MI_StopClick(); });
  connect(MI_Send, &QAction::triggered, this, [this] { MI_SendClick(); });
  connect(MI_Receive, &QAction::triggered, this, [this] { MI_ReceiveClick(); });
  connect(MI_Help, &QAction::triggered, this, [this] { MI_HelpClick(); });
  connect(Btn_RefreshRemoteDir, &QPushButton::clicked, this, [this] { Btn_RefreshRemoteDirClick(); });
  connect(Clb_Local, &QListWidget::itemChanged, this, [this](QListWidgetItem* i) { Clb_LocalClickCheck(i); });
  connect(Clb_Remote, &QListWidget::itemChanged, this, [this](QListWidgetItem* i) { Clb_RemoteClickCheck(i); });
  connect(Clb_Local, &QListWidget::itemDoubleClicked, this, [this] { Clb_LocalDblClick(); });
  connect(Clb_Remote, &QListWidget::itemDoubleClicked, this, [this] { Clb_RemoteDblClick(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  for (QObject* o : {static_cast<QObject*>(Clb_Local), static_cast<QObject*>(Clb_Remote),
                     static_cast<QObject*>(Ed_LocalDirAndMask), static_cast<QObject*>(Ed_RemoteDirAndMask)})
    o->installEventFilter(this);
}

// Looks at key releases of both lists and both path fields, then passes the event on so normal
// editing and navigation go on.
bool TFileTransferForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyRelease) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == Clb_Local) Clb_LocalKeyUp(key);
    else if (watched == Clb_Remote) Clb_RemoteKeyUp(key);
    else if (watched == Ed_LocalDirAndMask) Ed_LocalDirAndMaskKeyUp(key);
    else if (watched == Ed_RemoteDirAndMask) Ed_RemoteDirAndMaskKeyUp(key);
  }
  return QMainWindow::eventFilter(watched, event);
}

void TFileTransferForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Prepares the fields and requests the listing before the timer starts, so the first tick
  // already works on the reset state.
  FormShow();
  Timer1->start();
}

void TFileTransferForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

// The window is hidden, not deleted, and can be shown again. Once the timer has stopped, this
// window no longer polls the client.
void TFileTransferForm::closeEvent(QCloseEvent* event) {
  FormClose();
  Timer1->stop();
  event->accept();
}

void TFileTransferForm::FormShow() {
  BusyGuard guard(busy);
  setWindowTitle(QString::fromUtf8(FtuCl.caption[0] ? FtuCl.caption : kTitle));
  FillLocalList();
  Ed_RemoteDirAndMask->setText(QString::fromUtf8(FtuCl.remoteDir));
  // Makes the next tick redraw the status line even if the state equals the one shown last.
  FtuCl.windowRefresh = 1;
  FtuCl.errorText[0] = 0;
  // Only asks for the listing. The rows appear when a later tick finds remoteListChanged set.
  ftu_request_list(Ed_RemoteDirAndMask->text().toUtf8().constData());
  // Drops a refresh left over from an operation before the window was closed, as both lists are
  // renewed here anyway.
  refreshAfterOperation = 0;
}

void TFileTransferForm::FormResize() {
  // Splits the panes evenly: a width of 672 gives 326 on the left and 346 on the right.
  int leftWidth = (width() - 20) / 2;
  if (leftWidth < 100) leftWidth = 100;
  Splitter1->setSizes({leftWidth, width() - leftWidth});
  const int bar = width() - Pnl_Status->width() - Pnl_Counter->width() - 10;
  // When the labels leave 50 pixels or less, the bar keeps its previous width rather than
  // shrinking to nothing.
  if (bar > 50) ProgressBar->setFixedWidth(bar);
}

void TFileTransferForm::FormClose() { ftu_send_quit(); }

void TFileTransferForm::MI_ExitClick() { close(); }

void TFileTransferForm::FillLocalList() {
  BusyGuard guard(busy);
  Ed_LocalDirAndMask->setText(QString::fromUtf8(FtuCl.localDir));
  // Room for 64 rows more than the table has entries. The builder returns how many it filled, and
  // resize() cuts off the rest.
  std::vector<FtuListItem> items(FTU_LIST_ENTRIES + 64);
  items.resize(size_t(FTU_BuildLocalItems(items.data(), int(items.size()))));
  FillList(Clb_Local, items);
  UpdateLocalSummary();
}

void TFileTransferForm::FillRemoteList() {
  BusyGuard guard(busy);
  std::vector<FtuListItem> items(FTU_LIST_ENTRIES);
  items.resize(size_t(FTU_BuildRemoteItems(items.data(), int(items.size()))));
  FillList(Clb_Remote, items);
  // The list was hidden while an operation or a directory change was under way; it comes back only
  // now, with the new content, so stale rows are not shown meanwhile.
  Lab_PleaseWait->hide();
  Clb_Remote->show();
  UpdateRemoteSummary();
}

void TFileTransferForm::UpdateLocalSummary() {
  char text[160];
  // The three zeros stand where the remote summary passes its volume data; no used or free space
  // is given for the local side.
  FTU_SelectionSummary(FtuCl.local, FTU_LIST_ENTRIES, 0, 0, 0, text, sizeof text);
  Pnl_LocalFiles->setText(QString::fromUtf8(text));
  // Sending needs at least one marked entry, so this must run after every change of the local
  // marks.
  MI_Send->setEnabled(SelectedCount(FtuCl.local) > 0);
}

void TFileTransferForm::UpdateRemoteSummary() {
  char text[160];
  FTU_SelectionSummary(FtuCl.remote, FTU_LIST_ENTRIES, FtuCl.volumeValid, FtuCl.usedKByte, FtuCl.freeKByte, text,
                       sizeof text);
  Pnl_RemoteFiles->setText(QString::fromUtf8(text));
  MI_Receive->setEnabled(SelectedCount(FtuCl.remote) > 0);
}

// Switches the menu over at once instead of waiting for the next tick. Timer1Timer() shows Send
// and Receive again when the client is idle.
void TFileTransferForm::SetOperationRunning(bool running) {
  if (running) {
    Clb_Remote->hide();
    Lab_PleaseWait->show();
  }
  MI_Send->setVisible(!running);
  MI_Receive->setVisible(!running);
  MI_Stop->setEnabled(running);
  // Tells the timer to reload both lists when the client is back at FTU_CL_READY, since the
  // operation may have changed either directory.
  if (running) refreshAfterOperation = 1;
}

void TFileTransferForm::MI_SendClick() {
  // Cleared first so that the message box below can only show text from this attempt.
  FtuCl.errorText[0] = 0;
  if (FTU_SendNextFile()) {
    SetOperationRunning(true);
    return;
  }
  char text[400];
  std::snprintf(text, sizeof text, "Could not start sending files :\r\n%s", FtuCl.errorText);
  MsgBox_Show(text, kTitle, MB_OK | MB_ICONWARNING);
}

void TFileTransferForm::MI_ReceiveClick() {
  FtuCl.errorText[0] = 0;
  // Unlike FTU_SendNextFile(), where nonzero means started, 0 is success here and any other value
  // is an error code for FileErrorText().
  const int result = FTU_ReceiveSelectedFiles();
  if (result != 0) {
    char text[200];
    std::snprintf(text, sizeof text, "Could not start receiving files .\r\n (%s)", FileErrorText(result));
    MsgBox_Show(text, kTitle, MB_OK | MB_ICONWARNING);
    return;
  }
  SetOperationRunning(true);
}

// The range test relies on the order of the FTU_CL_ constants: from FTU_CL_READING_DIR to
// FTU_CL_LIST_PENDING the running work is broken off, in other states quit is sent.
void TFileTransferForm::MI_StopClick() {
  if (FtuCl.state >= FTU_CL_READING_DIR && FtuCl.state <= FTU_CL_LIST_PENDING) {
    // A transfer in the engine is given up; the terminal hears "stop".
    if (FtuCl.ctx.state > FTU_ST_RX_READY) FTU_Reset(&FtuCl.ctx);
    ftu_send_text(&FtuCl.ctx, "\r\nstop\r\n");
    // Going to ready also lets a pending refreshAfterOperation run on the next tick, which
    // requests the listing that brings the hidden remote list back.
    FtuCl.state = FTU_CL_READY;
    FtuCl.windowRefresh = 1;
  } else {
    ftu_send_quit();
  }
}

void TFileTransferForm::MI_RemoteDeleteAllClick() {
  Clb_Remote->hide();
  Lab_PleaseWait->show();
  ftu_request_delete(Ed_RemoteDirAndMask->text().toUtf8().constData());
  refreshAfterOperation = 1;
}

void TFileTransferForm::Clb_LocalClickCheck(QListWidgetItem* item) {
  // While busy, the change comes from code that keeps the table up to date itself. Otherwise the
  // row's new mark is copied into the table, which is what the transfer and the summary read.
  if (busy > 0 || !item) return;
  const int entry = item->data(kEntryRole).toInt();
  if (entry >= 0 && entry < FTU_LIST_ENTRIES && FtuCl.local[entry].name[0])
    FtuCl.local[entry].selected = item->checkState() == Qt::Checked ? 1 : 0;
  UpdateLocalSummary();
}

void TFileTransferForm::Clb_RemoteClickCheck(QListWidgetItem* item) {
  if (busy > 0 || !item) return;
  const int entry = item->data(kEntryRole).toInt();
  // The name test guards against a row whose table slot has been emptied since the list was
  // filled.
  if (entry >= 0 && entry < FTU_LIST_ENTRIES && FtuCl.remote[entry].name[0])
    FtuCl.remote[entry].selected = item->checkState() == Qt::Checked ? 1 : 0;
  UpdateRemoteSummary();
}

// Enter on a directory opens it; on a file it toggles the file's mark.
void TFileTransferForm::OpenOrToggle(bool remote) {
  // The lists must not change under a running send, so opening and toggling both wait until it
  // ends.
  if (Sending()) return;
  QListWidget* list = remote ? Clb_Remote : Clb_Local;
  QListWidgetItem* item = list->currentItem();
  if (!item) return;
  const int entry = item->data(kEntryRole).toInt();
  FileListEntry* e = nullptr;
  if (entry >= 0 && entry < FTU_LIST_ENTRIES) e = remote ? &FtuCl.remote[entry] : &FtuCl.local[entry];
  // Bit 0 of flags marks a directory. Rows without a usable table entry also skip this branch and
  // are opened by their name.
  if (e && e->name[0] && !(e->flags & 1)) {
    // This emits itemChanged, and the click handler then updates the table and the summary, so
    // neither is done here.
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    return;
  }
  const std::string name = item->data(kNameRole).toString().toStdString();
  if (name.empty()) return;
  char combined[256];
  if (!FTU_CombinePath(remote ? FtuCl.remoteDir : FtuCl.localDir, name.c_str(), combined, sizeof combined)) return;
  char next[264];
  if (combined[0]) std::snprintf(next, sizeof next, "%s/*.*", std::strcmp(combined, "/") == 0 ? "" : combined);
  else StrCopyBounded(next, "*.*", sizeof next);
  if (remote) {
    Ed_RemoteDirAndMask->setText(QString::fromUtf8(next));
    Clb_Remote->hide();
    Lab_PleaseWait->show();
    // FtuCl.remoteDir is not written here; the path goes to the client as a request and the list
    // stays hidden until the answer has arrived.
    ftu_request_list(next);
  } else {
    // A path that does not fit with its terminator is refused, because a shortened one would name
    // a different directory.
    if (StrLenBounded(next, sizeof next) >= int(sizeof FtuCl.localDir)) return;
    StrCopyBounded(FtuCl.localDir, next, sizeof FtuCl.localDir);
    FillLocalList();
  }
}

void TFileTransferForm::Clb_LocalKeyUp(int key) {
  if (IsEnter(key)) OpenOrToggle(false);
}
void TFileTransferForm::Clb_RemoteKeyUp(int key) {
  if (IsEnter(key)) OpenOrToggle(true);
}
void TFileTransferForm::Clb_LocalDblClick() { OpenOrToggle(false); }
void TFileTransferForm::Clb_RemoteDblClick() { OpenOrToggle(true); }

void TFileTransferForm::Ed_LocalDirAndMaskKeyUp(int key) {
  if (Sending() || !IsEnter(key)) return;
  // Takes the typed text, cut to the buffer size if longer. FillLocalList() then writes the stored
  // path back into the field, so the user sees what is really used.
  StrCopyBounded(FtuCl.localDir, Ed_LocalDirAndMask->text().toUtf8().constData(), sizeof FtuCl.localDir);
  FillLocalList();
}

void TFileTransferForm::Ed_RemoteDirAndMaskKeyUp(int key) {
  if (Sending() || !IsEnter(key)) return;
  Btn_RefreshRemoteDirClick();
}

void TFileTransferForm::Btn_RefreshRemoteDirClick() {
  // An old error would otherwise stay in the status line, where it takes the place of "Listening".
  FtuCl.errorText[0] = 0;
  ftu_request_list(Ed_RemoteDirAndMask->text().toUtf8().constData());
}

// The guard silences the click handlers, so the table is written here directly and the caller must
// update the summary afterwards. That way the summary is computed once, not once per row.
void TFileTransferForm::CheckAll(QListWidget* list, bool remote, bool checked) {
  BusyGuard guard(busy);
  for (int i = 0; i < list->count(); ++i) {
    QListWidgetItem* item = list->item(i);
    if (!(item->flags() & Qt::ItemIsUserCheckable)) continue;
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    const int entry = item->data(kEntryRole).toInt();
    FileListEntry* l = remote ? FtuCl.remote : FtuCl.local;
    if (entry >= 0 && entry < FTU_LIST_ENTRIES && l[entry].name[0]) l[entry].selected = checked ? 1 : 0;
  }
}

void TFileTransferForm::MI_LocalSelectAllClick() {
  CheckAll(Clb_Local, false, true);
  UpdateLocalSummary();
}

void TFileTransferForm::MI_RemoteSelectAllClick() {
  CheckAll(Clb_Remote, true, true);
  UpdateRemoteSummary();
}

void TFileTransferForm::MI_SelectNoneClick() {
  CheckAll(Clb_Local, false, false);
  CheckAll(Clb_Remote, true, false);
  UpdateLocalSummary();
  UpdateRemoteSummary();
}

void TFileTransferForm::MI_OptionsClick() {
  MI_EnableDebugging->setChecked(FtuCl.debugFlags & 1);
  MI_ExtraLongTimeouts->setChecked(FtuCl.debugFlags & 2);
  // A mode other than these three leaves all medium entries unmarked.
  MI_Serial_Ymodem->setChecked(FtuCl.mode == 17);
  MI_CAN_YModem->setChecked(FtuCl.mode == 82);
  MI_CanViaUDP->setChecked(FtuCl.mode == 128);
}

// XOR flips one bit and leaves the others: flags 3 become 2, so debugging goes off and the long
// timeouts stay on. The next opening of the menu reads the mark from this bit.
void TFileTransferForm::MI_EnableDebuggingClick() { FtuCl.debugFlags ^= 1; }

void TFileTransferForm::MI_ExtraLongTimeoutsClick() { FtuCl.debugFlags ^= 2; }

void TFileTransferForm::MI_HelpClick() { Help_ShowTopic(310); }

void TFileTransferForm::Timer1Timer() {
  // The client is pumped from here only when no transfer thread does it, so the two do not work on
  // the same state at once.
  if (!TransferThreadActive()) {
    XUT_Prot_HandleCanRx(10);
    ftu_client_poll();
  }
  // The flag is cleared before the reload so that one finished operation causes one refresh, not
  // one on every tick spent in the ready state.
  if (refreshAfterOperation && FtuCl.state == FTU_CL_READY) {
    refreshAfterOperation = 0;
    FillLocalList();
    ftu_request_list(Ed_RemoteDirAndMask->text().toUtf8().constData());
  }
  // Read after the poll, which may have changed it, and used for all the updates below so that
  // status line and counters show the same state.
  const int32_t state = FtuCl.state;
  if (FtuCl.windowRefresh || state != shownState) {
    shownState = state;
    FtuCl.windowRefresh = 0;
    QString text;
    switch (state) {
      case FTU_CL_CONNECTING: text = QString("Connecting (%1)").arg(FtuCl.connectSubState); break;
      case FTU_CL_READING_DIR: text = "Read dir"; break;
      case FTU_CL_SENDING: text = QString("Sending %1").arg(QString::fromUtf8(FtuCl.currentFile)); break;
      case FTU_CL_RECEIVING: text = QString("Receiving %1").arg(QString::fromUtf8(FtuCl.currentFile)); break;
      case FTU_CL_WAITING: text = "Waiting for response"; break;
      case FTU_CL_LIST_PENDING: text = "Waiting.."; break;
      case FTU_CL_PASSIVE:
      case FTU_CL_READY:
        // An error text outlives the operation that set it and is shown in the idle states until
        // an action clears it.
        text = FtuCl.errorText[0] ? QString::fromUtf8(FtuCl.errorText)
                                  : QString(state == FTU_CL_PASSIVE ? "Passive." : "Listening");
        break;
      default: text = QString("Unknown state (%1).").arg(state); break;
    }
    Pnl_Status->setText(text);
    const bool idle = state == FTU_CL_PASSIVE || state == FTU_CL_READY;
    const bool known = state >= FTU_CL_PASSIVE && state <= FTU_CL_LIST_PENDING;
    MI_Stop->setEnabled(!idle);
    // An unknown state keeps Send and Receive visible, so the user is not left without them if the
    // client reports a value outside the known range.
    MI_Send->setVisible(idle || !known);
    MI_Receive->setVisible(idle || !known);
  }
  // Compared with the values shown last, since repainting on every 10 ms tick would be wasted
  // work.
  if (FtuCl.progressTotal != shownTotal_ || FtuCl.progressDone != shownDone_) {
    shownTotal_ = FtuCl.progressTotal;
    shownDone_ = FtuCl.progressDone;
    int value = 0;
    if (shownTotal_ > 0) {
      // Multiplied in 64 bits: 30,000,000 of 40,000,000 bytes gives 3,000,000,000 on the way to
      // 75, more than a signed 32-bit value holds. The result is held within 0 and the maximum,
      // and a total of 0 skips the division.
      const int64_t v = int64_t(ProgressBar->maximum()) * shownDone_ / shownTotal_;
      value = int(v > ProgressBar->maximum() ? ProgressBar->maximum() : v < 0 ? 0 : v);
    }
    ProgressBar->setValue(value);
  }
  if (state != shownCounterState_ || FtuCl.rxBytes != shownRx_ || FtuCl.txBytes != shownTx_) {
    shownCounterState_ = state;
    shownRx_ = FtuCl.rxBytes;
    shownTx_ = FtuCl.txBytes;
    Pnl_Counter->setText(QString("S=%1 R=%2 T=%3").arg(state).arg(shownRx_).arg(shownTx_));
  }
  if (FtuCl.remoteListChanged) {
    // Reset before the fill, so each new listing is taken over once.
    FtuCl.remoteListChanged = 0;
    FillRemoteList();
  }
}

TFileTransferForm* FileTransferForm() {
  if (!g_form) g_form = new TFileTransferForm(MainWindowForBoxes());
  return g_form.data();
}

void FTU_InstallTransferWindow() {
  // The window is built when the hook is first called, not here, so MainWindowForBoxes() is asked
  // for the parent only then. Later calls show the same window again.
  FTU_ShowTransferWindowHook = [] {
    TFileTransferForm* form = FileTransferForm();
    form->show();
    form->raise();
  };
}
