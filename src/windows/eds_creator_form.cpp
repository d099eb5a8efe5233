/*
 * Runs the EDS/DCF conversion from the values in its tabs and shows the results. Convert()
 * collects the commissioning fields into an EdsConvertInput, calls EdsCreator_Convert() and
 * spreads the output over the read-only memos, while messages arrive through a sink function that
 * finds the window by g_form. A successful run starts a countdown that Timer1 takes down to
 * close(); user activity sets it to zero. Closing only hides the window and detaches the sink, so
 * Convert() attaches it again on each run. The window has no Qt parent when made by
 * EDS_Creator_Form(), so DestroyEdsCreatorForm() has to delete it.
 */
#include "windows/eds_creator_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>
#include <string>

#include "canopen/eds_creator.h"
#include "base/common_text.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"
#include "base/tool_settings.h"

namespace {
QPointer<TEDS_Creator_Form> g_form;

void StrCopyUtf8(char* out, const QString& text, size_t size) {
  StrCopyBounded(out, text.toUtf8().constData(), size);
}

// The sink is a plain function without an object pointer, hence the way through g_form. Lines that
// come when no form exists are dropped.
void AppendMessage(const char* line) {
  if (g_form) g_form->InfoBox->appendPlainText(Utf8(line));
}

QPlainTextEdit* Memo(QWidget* owner, const char* name, bool bold) {
  auto* m = Named<QPlainTextEdit>(name, owner);
  m->setReadOnly(true);
  m->setLineWrapMode(QPlainTextEdit::NoWrap);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  if (bold) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setBold(true);
    m->setFont(f);
  }
  return m;
}

QWidget* Tab(QTabWidget* tabs, const char* title, QWidget* content) {
  tabs->addTab(content, title);
  return content;
}
}  // namespace

TEDS_Creator_Form::TEDS_Creator_Form(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("EDS_Creator_Form");
  setWindowTitle("EDS / DCF Creator");
  PageControl1 = Named<QTabWidget>("PageControl1", this);
  InfoBox = Memo(this, "InfoBox", false);
  Browser = Memo(this, "Browser", true);
  FileInfo = Memo(this, "FileInfo", true);
  DeviceInfo = Memo(this, "DeviceInfo", true);
  Aliases = Memo(this, "Aliases", true);
  Tab(PageControl1, "Messages", InfoBox);
  Tab(PageControl1, "OD Browser", Browser);
  Tab(PageControl1, "File Info", FileInfo);
  Tab(PageControl1, "Device Info", DeviceInfo);

  auto* devComm = new QWidget(this);
  Ed_DevCommNodeName = Named<QLineEdit>("Ed_DevCommNodeName", devComm);
  Ed_DevCommNodeName->setMaxLength(240);
  CB_DevCommBaudrate = Named<QComboBox>("CB_DevCommBaudrate", devComm);
  // Entry 0 is not a number, so atoi() in Convert() turns it into 0. The other entries must stay
  // plain kBit/s numbers, because SetBaudrate() searches for them by their text.
  for (const char* item : {"unknown", "10", "20", "50", "125", "250", "500", "800", "1000"})
    CB_DevCommBaudrate->addItem(item);
  Ed_NetworkName = Named<QLineEdit>("Ed_NetworkName", devComm);
  Ed_NetworkName->setMaxLength(240);
  Ed_NetworkNumber = Named<QLineEdit>("Ed_NetworkNumber", devComm);
  Ed_LSSSerialNumber = Named<QLineEdit>("Ed_LSSSerialNumber", devComm);
  Chk_DontWriteDeviceCommissioning = Named<QCheckBox>(
      "Chk_DontWriteDeviceCommissioning", "don't write the \"DeviceCommisioning\" section into the DCF", devComm);
  Btn_HelpDevComm = Named<QPushButton>("Btn_HelpDevComm", "Help", devComm);
  Btn_ConvertAgain1 = Named<QPushButton>("Btn_ConvertAgain1", "Convert again, using the above parameters", devComm);
  auto* dcForm = new QFormLayout(devComm);
  dcForm->addRow("Node Name", Ed_DevCommNodeName);
  dcForm->addRow("Baudrate (kBit/sec)", CB_DevCommBaudrate);
  dcForm->addRow("Network Name", Ed_NetworkName);
  dcForm->addRow("Network Number", Ed_NetworkNumber);
  dcForm->addRow("LSS Serial Number", Ed_LSSSerialNumber);
  dcForm->addRow(Chk_DontWriteDeviceCommissioning);
  dcForm->addRow(new QLabel("These values go into the DCF's device commissioning section.", devComm));
  dcForm->addRow(Btn_HelpDevComm, Btn_ConvertAgain1);
  Tab(PageControl1, "Device Commissioning", devComm);
  Tab(PageControl1, "Aliases", Aliases);

  auto* options = new QWidget(this);
  RB_UseDenotation = Named<QRadioButton>(
      "RB_UseDenotation",
      "Use Denotation in the DCF (highly recommended, but possibly not supported by all CANopen configurators)",
      options);
  RB_RenameParameter = Named<QRadioButton>(
      "RB_RenameParameter",
      "Rename Parameter in the DCF (not recommended, but this may be required by some CANopen configurators)",
      options);
  Ed_NodeID = Named<QLineEdit>("Ed_NodeID", options);
  UD_NodeID = Named<QSpinBox>("UD_NodeID", options);
  UD_NodeID->setRange(1, 127);
  Ed_NodeID->setReadOnly(true);
  Ed_OutputFile = Named<QLineEdit>("Ed_OutputFile", options);
  Btn_ConvertAgain2 = Named<QPushButton>("Btn_ConvertAgain2", "Convert again, using the above options", options);
  Btn_Help = Named<QPushButton>("Btn_Help", "Help", options);
  auto* opForm = new QFormLayout(options);
  opForm->addRow(RB_UseDenotation);
  opForm->addRow(RB_RenameParameter);
  auto* node = new QHBoxLayout;
  node->addWidget(Ed_NodeID);
  node->addWidget(UD_NodeID);
  opForm->addRow("Node-ID  :", node);
  opForm->addRow("Output file :", Ed_OutputFile);
  opForm->addRow(Btn_Help, Btn_ConvertAgain2);
  Tab(PageControl1, "Options", options);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1);
  resize(720, 480);
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(UD_NodeID, qOverload<int>(&QSpinBox::valueChanged), this,
          [this](int v) { Ed_NodeID->setText(QString::number(v)); });
  // Connected after the tabs were added, so only later tab changes count as user activity.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { StopCountdown(); });
  for (QPushButton* b : {Btn_ConvertAgain1, Btn_ConvertAgain2})
    connect(b, &QPushButton::clicked, this, [this] { Btn_ConvertAgainClick(); });
  connect(Btn_Help, &QPushButton::clicked, this, [this] {
    StopCountdown();
    Help_ShowTopic(61);
  });
  connect(Btn_HelpDevComm, &QPushButton::clicked, this, [this] {
    StopCountdown();
    Help_ShowTopic(62);
  });
  // Mouse events of a text edit go to its viewport, not to the edit itself, so the filter has to
  // sit there to see clicks.
  for (QPlainTextEdit* m : {InfoBox, Browser, FileInfo, DeviceInfo, Aliases}) m->viewport()->installEventFilter(this);
  g_form = this;
}

TEDS_Creator_Form::~TEDS_Creator_Form() {
  // Deleting the form does not pass through closeEvent(), so the sink is detached here too. A form
  // that is no longer the current one leaves the sink to its successor.
  if (g_form.data() == this || !g_form) EdsCreator_SetMessageSink(nullptr);
}

void TEDS_Creator_Form::ShowMessagesTab() { PageControl1->setCurrentWidget(InfoBox); }

// Selects the list entry with exactly this number: 125 gives index 4. A rate that is not listed,
// such as 83, makes findText() return -1 and falls back to entry 0, "unknown".
void TEDS_Creator_Form::SetBaudrate(int32_t kbit) {
  int item = CB_DevCommBaudrate->findText(QString::number(kbit));
  CB_DevCommBaudrate->setCurrentIndex(item > 0 ? item : 0);
}

// Returns the converter's result, nonzero for success. Earlier lines in InfoBox are kept; the
// other four memos are replaced even after a failed run. outputPath has to stay valid until the
// call returns, since only the pointer is put into the input.
int TEDS_Creator_Form::Convert(const char* outputPath, int32_t nodeId) {
  // Has to come before the fields are read: showing the window runs FormShow(), which clears the
  // "don't write" box.
  if (!isVisible()) show();
  UD_NodeID->setValue(nodeId);
  EdsCreator_SetMessageSink(AppendMessage);
  Ed_OutputFile->setText(Utf8(outputPath));
  EdsConvertInput in{};
  in.outputPath = outputPath;
  // Read back from the spin box, which limits the value to 1..127; a nodeId of 200 is converted as
  // 127.
  in.nodeId = UD_NodeID->value();
  in.templateFolder = ToolDirs.CANopenEDS;
  EdsDevCommissioning& dc = in.devComm;
  dc.write = !Chk_DontWriteDeviceCommissioning->isChecked();
  StrCopyUtf8(dc.nodeName, Ed_DevCommNodeName->text(), sizeof dc.nodeName);
  dc.baudrate = std::atoi(CB_DevCommBaudrate->currentText().toLatin1().constData());
  dc.netNumber = std::atoi(Ed_NetworkNumber->text().toLatin1().constData());
  StrCopyUtf8(dc.networkName, Ed_NetworkName->text(), sizeof dc.networkName);
  // Base 0 accepts decimal, hex with 0x and octal with a leading 0: "0x1F" gives 31, "010" gives
  // 8, an empty field gives 0.
  dc.lssSerialNumber = uint32_t(std::strtoul(Ed_LSSSerialNumber->text().toLatin1().constData(), nullptr, 0));
  EdsConvertOutput out;
  int ok = EdsCreator_Convert(in, &out);
  FileInfo->setPlainText(Utf8(out.fileInfo.c_str()));
  DeviceInfo->setPlainText(Utf8(out.deviceInfo.c_str()));
  Aliases->setPlainText(Utf8(out.aliases.c_str()));
  Browser->setPlainText(Utf8(out.browser.c_str()));
  // With one tick per second the window closes about 10 s after success. A failed run sets 0, so
  // the window stays open with its messages.
  countdown = ok ? 10 : 0;
  if (ok) Timer1->start();
  return ok;
}

// The tick that reaches 0 closes the window. If StopCountdown() has set 0 before, the other branch
// runs instead and restores the plain title; the timer itself keeps running until closeEvent().
void TEDS_Creator_Form::Timer1Timer() {
  if (countdown > 0) {
    --countdown;
    setWindowTitle("EDS / DCF Creator :   Closing in " + QString::number(countdown) + " seconds..");
    if (countdown == 0) close();
  } else {
    setWindowTitle("EDS / DCF Creator");
  }
}

// Runs on each show, so these three options return to their defaults after the window was closed,
// while the texts typed into the fields stay.
void TEDS_Creator_Form::FormShow() {
  RB_UseDenotation->setChecked(true);
  RB_RenameParameter->setChecked(false);
  Chk_DontWriteDeviceCommissioning->setChecked(false);
}

void TEDS_Creator_Form::Btn_ConvertAgainClick() {
  StopCountdown();
  if (Ed_OutputFile->text().isEmpty()) return;
  // The local string keeps the path alive during Convert(), which itself sets Ed_OutputFile again.
  std::string path = Ed_OutputFile->text().toUtf8().toStdString();
  Convert(path.c_str(), UD_NodeID->value());
}

void TEDS_Creator_Form::showEvent(QShowEvent* event) {
  FormShow();
  QWidget::showEvent(event);
}

void TEDS_Creator_Form::closeEvent(QCloseEvent* event) {
  EdsCreator_SetMessageSink(nullptr);
  Timer1->stop();
  countdown = 0;
  QWidget::closeEvent(event);
}

void TEDS_Creator_Form::resizeEvent(QResizeEvent* event) {
  // Spontaneous events come from the window system, such as the user dragging the border. A resize
  // made by the program does not stop the countdown.
  if (event->spontaneous()) StopCountdown();
  QWidget::resizeEvent(event);
}

void TEDS_Creator_Form::mouseReleaseEvent(QMouseEvent* event) {
  StopCountdown();
  QWidget::mouseReleaseEvent(event);
}

bool TEDS_Creator_Form::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) StopCountdown();
  // The click is only noticed, not consumed, so selecting text in the memos still works.
  return QWidget::eventFilter(watched, event);
}

TEDS_Creator_Form* EDS_Creator_Form() {
  if (!g_form) g_form = new TEDS_Creator_Form(nullptr);
  return g_form.data();
}
void DestroyEdsCreatorForm() {
  // Deleting null does nothing, so this may be called when the window was never made.
  delete g_form.data();
  g_form.clear();
}
void CloseEdsCreatorForm() {
  if (g_form && g_form->isVisible()) g_form->close();
}
