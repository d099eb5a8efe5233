/*
 * Runs a modal dialog that edits three snapshot settings and can save a picture as a bitmap. A
 * show event loads the settings into the fields and starts a 50 ms timer, which refreshes the lamp
 * and the status line when their values change. OK reads the fields back, stores them when that is
 * allowed and then offers to save the picture, while Cancel closes without storing. One window is
 * created on first use and reused, so its picture stays from one showing to the next.
 */
#include "windows/scr_shot_form.h"

#include <QBuffer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "runtime/interp/interp_eval.h"
#include "toolbase/editor_links.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "toolbase/translate_forms.h"

namespace {

const char* const kSection = "SnapshotTool";

// The bitmap is encoded in memory and replaces the file only when all of it is written.
bool SavePictureOver(const QImage& picture, const std::string& path) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // A failed encoding returns here, before the file at the path is touched.
  if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "BMP")) return false;
  return AtomicFile_Replace(path.c_str(), bytes.constData(), size_t(bytes.size()), 0644, nullptr) != 0;
}

// An edit field's text as a display-interpreter expression (integers only).
int32_t FieldValue(const QLineEdit* edit) {
  // The string is a named local because ScanPtr points into its buffer while CalcSum reads it; a
  // temporary would be gone by then.
  const std::string text = edit->text().toStdString();
  ScanCursorGuard guard;
  Intp->ScanPtr = text.c_str();
  return CalcSum(EF_INT_ONLY);
}

bool MayWriteSettings() { return HasAdminRights || DontCareAboutAdminPrivileges; }

TScrShot1* g_window = nullptr;

}  // namespace

TBusyLamp::TBusyLamp(QWidget* parent) : QWidget(parent), colour_(Qt::gray) { setFixedSize(20, 20); }

void TBusyLamp::SetColour(const QColor& colour) {
  colour_ = colour;
  // This only queues a repaint; the new colour appears when the event loop next runs paintEvent.
  update();
}

void TBusyLamp::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour_);
  p.setPen(Qt::black);
  // The circle is one pixel smaller on each side, 18 x 18 inside the 20 x 20 widget, so that its
  // outline is not cut off at the edge.
  p.drawEllipse(rect().adjusted(1, 1, -1, -1));
}

TScrShot1::TScrShot1(QWidget* parent) : QDialog(parent) {
  setObjectName("ScrShot1");
  setWindowTitle("Screen Snapshot via CAN");
  auto* layout = new QVBoxLayout(this);
  Scb_Snapshot = new QScrollArea(this);
  Img_Snapshot = new QLabel;
  Img_Snapshot->setObjectName("Img_Snapshot");
  Scb_Snapshot->setWidget(Img_Snapshot);
  Scb_Snapshot->setMinimumSize(340, 260);
  layout->addWidget(Scb_Snapshot, 1);
  Lab_ImageDescription = new QLabel(this);
  layout->addWidget(Lab_ImageDescription);
  auto* grid = new QGridLayout;
  Ed_ObjectIndex = new QLineEdit(this);
  Ed_NodeID = new QLineEdit(this);
  Ed_TimeoutSec = new QLineEdit(this);
  grid->addWidget(new QLabel("SDO-Object:", this), 0, 0);
  grid->addWidget(Ed_ObjectIndex, 0, 1);
  grid->addWidget(new QLabel("CAN-Node-ID", this), 1, 0);
  grid->addWidget(Ed_NodeID, 1, 1);
  grid->addWidget(new QLabel("Timeout   [s]", this), 2, 0);
  grid->addWidget(Ed_TimeoutSec, 2, 1);
  Shp_BusyLed = new TBusyLamp(this);
  grid->addWidget(Shp_BusyLed, 0, 2);
  layout->addLayout(grid);
  Ed_StatusLine = new QLineEdit(this);
  Ed_StatusLine->setReadOnly(true);
  layout->addWidget(Ed_StatusLine);
  auto* buttons = new QHBoxLayout;
  Btn_Shoot = new QPushButton("Start !", this);
  Btn_OK = new QPushButton("OK", this);
  Btn_Cancel = new QPushButton("Cancel", this);
  buttons->addWidget(Btn_Shoot);
  buttons->addStretch();
  buttons->addWidget(Btn_OK);
  buttons->addWidget(Btn_Cancel);
  layout->addLayout(buttons);
  Timer1 = new QTimer(this);
  Timer1->setInterval(50);
  connect(Btn_Shoot, &QPushButton::clicked, this, [this] { Btn_ShootClick(); });
  connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { Btn_CancelClick(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  lamp_ = Qt::gray;
}

// Reloading on a show event drops field edits that were abandoned with Cancel, although the window
// object is reused.
void TScrShot1::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
  Timer1->start();
}

void TScrShot1::FormShow() {
  Ed_StatusLine->clear();
  lamp_ = Qt::gray;
  Shp_BusyLed->SetColour(lamp_);
  // Marks the colour as already shown, so the next timer tick does not set it again.
  shownLamp_ = lamp_;
  IniFile ini(SettingsFilePath);
  // The default 20608 is 0x5080, the same as the member's initial value, and appears in the field
  // as $5080.
  objectIndex = ini.ReadInteger(kSection, "SdoObjectIndex", 20608);
  nodeId = ini.ReadInteger(kSection, "SdoNodeID", ToolSet.TerminalNodeID);
  timeoutSec = ini.ReadInteger(kSection, "SdoTimeout", 5);
  char text[16];
  // Only the low 16 bits are shown, as four hex digits after a "$"; OK and Start read this
  // notation back through FieldValue.
  std::snprintf(text, sizeof text, "$%04X", unsigned(objectIndex & 0xFFFF));
  Ed_ObjectIndex->setText(text);
  Ed_NodeID->setText(QString::number(nodeId));
  Ed_TimeoutSec->setText(QString::number(timeoutSec));
}

void TScrShot1::ReadFields() {
  objectIndex = FieldValue(Ed_ObjectIndex);
  nodeId = FieldValue(Ed_NodeID);
  timeoutSec = FieldValue(Ed_TimeoutSec);
}

void TScrShot1::Btn_ShootClick() {
  // With errorLine at 0 the timer leaves the status line alone, so the message set below stays
  // visible.
  errorLine = 0;
  ReadFields();
  // No capture protocol exists for the terminal: say so instead of pretending.
  Ed_StatusLine->setText(TrQ("Screen capture via SDO is not available."));
}

void TScrShot1::Timer1Timer() {
  if (lamp_ != shownLamp_) {
    shownLamp_ = lamp_;
    Shp_BusyLed->SetColour(lamp_);
  }
  // A line number is reported once; without the comparison every tick would overwrite whatever
  // else the status line shows.
  if (errorLine > 0 && errorLine != shownErrorLine_) {
    shownErrorLine_ = errorLine;
    Ed_StatusLine->setText(QString("Error in line# %1").arg(errorLine));
  }
}

void TScrShot1::SetPicture(const QImage& image) {
  picture_ = image;
  Img_Snapshot->setPixmap(QPixmap::fromImage(image));
  // A scroll area does not resize its widget by default, so the label has to take the image's size
  // itself for scrolling to cover the whole picture.
  Img_Snapshot->resize(image.size());
}

void TScrShot1::Btn_OKClick() {
  ReadFields();
  // The members take the field values in any case; the file is written only with the right to do
  // so and a settings path that is not empty.
  if (MayWriteSettings() && SettingsFilePath[0]) {
    IniFile ini(SettingsFilePath);
    ini.WriteInteger(kSection, "SdoObjectIndex", objectIndex);
    ini.WriteInteger(kSection, "SdoNodeID", nodeId);
    ini.WriteInteger(kSection, "SdoTimeout", timeoutSec);
    ini.UpdateFile();
  }
  // A picture of 8 pixels or fewer on either side counts as none: 8 x 200 is skipped, 9 x 9 is
  // offered for saving. An empty QImage has width 0 and is skipped too.
  if (picture_.width() > 8 && picture_.height() > 8) {
    FileDialogRequest request{TranslateText(0, "Save Snapshot as bitmap file"), "BMP",
                              "Windows Bitmap files (*.bmp)|*.BMP", "", "snapshot.bmp", 0, false};
    std::string path;
    if (ChooseSaveFileLink(request, &path) && !path.empty()) {
      bool write = true;
      if (std::filesystem::exists(path)) {
        const std::string text = "File exists:\r\n   " + path + "\r\n\nDo you want to overwrite it ?";
        write = MsgBox_Show(text.c_str(), ProductTitle, MB_YESNO | MB_ICONQUESTION) == mrYes;
      }
      if (write && !SavePictureOver(picture_, path))
        MsgBox_Show(TranslateText(0, "Could not save the snapshot as bitmap."), ProductTitle, MB_OK | MB_ICONSTOP);
    }
  }
  // OK closes the dialog whatever became of the picture: a cancelled file dialog, a refused
  // overwrite and a failed write all end here.
  done(mrOk);
}

void TScrShot1::Btn_CancelClick() {
  running = 0;
  done(mrCancel);
}

TScrShot1* ScreenSnapshotWindow() {
  if (!g_window) g_window = new TScrShot1;
  return g_window;
}

void ShowScreenSnapshotWindow(QWidget* parent) {
  TScrShot1* w = ScreenSnapshotWindow();
  // The window may have been created without a parent by ScreenSnapshotWindow. Qt::Dialog is
  // passed along because setParent with the parent alone clears the window flags and would embed
  // the dialog as a child widget.
  if (parent && w->parentWidget() != parent) w->setParent(parent, Qt::Dialog);
  w->exec();
  // exec returns once the dialog is closed; the timer rests until showEvent starts it again.
  w->Timer1->stop();
}
