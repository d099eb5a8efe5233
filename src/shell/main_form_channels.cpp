// The CANopen tabs of the main window: the SDO and PDO channel grids, the SYNC
// and NMT options, the node IDs and the tool's CAN rate, the CAN commands and
// the EDS/DCF export.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "appeditors/cop_cfg_grids.h"
#include "appeditors/cop_tab_rules.h"
#include "base/msg_log.h"
#include "base/tool_link.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "can/ucan.h"
#include "model/appl_file_state.h"
#include "model/appl_data.h"
#include "toolbase/string_grid_view.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "project/tool_module.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"
#include "shell/main_form.h"
#include "shell/message_panel.h"
#include "transfer/xut_prot.h"
#include "windows/eds_creator_form.h"
#include "appeditors/pdo_comm_par_form.h"
#include "appeditors/pdo_map_form.h"
#include "appeditors/setup_dialogs.h"

namespace {
StringGrid SdoClientGridModel, SdoServerGridModel, PdoGridModel;

// The texts of the CANopen export dialogs: German for language 49.
const char* Lang(const char* english, const char* german) { return Language == LANGUAGE_GERMAN ? german : english; }

QTableWidget* ChannelGrid(const char* name, QWidget* parent) {
  auto* grid = Named<QTableWidget>(name, parent);
  grid->verticalHeader()->hide();
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  return grid;
}

// A click on the "Node IDs" group or its labels.
class ClickFilter : public QObject {
 public:
  ClickFilter(TMainForm* form, QObject* parent) : QObject(parent), form_(form) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) form_->SwitchToNodeSettings();
    return QObject::eventFilter(watched, event);
  }

 private:
  TMainForm* form_;
};

void ShowGrid(QTableWidget* table, const StringGrid& grid, int fixedCols, bool readOnly) {
  ShowStringGrid(table, grid);
  for (int r = 0; r < table->rowCount(); ++r)
    for (int c = 0; c < table->columnCount(); ++c)
      if (QTableWidgetItem* item = table->item(r, c); item && (readOnly || c < fixedCols))
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
}

// Saves the tool settings at once where that is allowed; a failure is
// remembered so that later immediate saves are skipped.
// "Terminal : 5" and "Simulator: 2" on the "Channels" tab.
void ShowNodeIdLabels(TMainForm* form) {
  if (!form->Lab_NodeIdTerm) return;
  form->Lab_NodeIdTerm->setText("Terminal : " + QString::number(ToolSet.TerminalNodeID));
  form->Lab_NodeIdSim->setText("Simulator: " + QString::number(ToolSet.SimulatedNodeID));
}

// The box's item of the rate (kbit/s); the first item when there is none.
int FindComboCanBaudrateIndex(const TMainForm& form, int32_t kbit) {
  for (int i = 0; i < form.Cb_ToolCanBaudrate->count(); ++i)
    if (form.GetComboCanBaudrate(i) == kbit) return i;
  LogPrintf(MSG_LEVEL_ERROR, TranslateText(0, "Error: CAN-baudrate %d kBit/sec not found in combo."), int(kbit));
  return 0;
}
}  // namespace

void TMainForm::BuildCanopenTabs() {
  // "Channels": Apply, Undo, the ID format, the node IDs, the status line and the grids.
  Btn_ApplyChannels = Named<QPushButton>("Btn_ApplyChannels", "Apply", TS_CanopenChannels);
  Btn_UndoChannels = Named<QPushButton>("Btn_UndoChannels", "Undo", TS_CanopenChannels);
  auto* idFormat = Named<QGroupBox>("RG_IdFormat", "ID format", TS_CanopenChannels);
  RB_IdFormatDec = Named<QRadioButton>("RB_IdFormatDec", "dec", idFormat);
  RB_IdFormatHex = Named<QRadioButton>("RB_IdFormatHex", "hex", idFormat);
  RB_IdFormatHex->setChecked(true);
  auto* idRow = new QHBoxLayout(idFormat);
  idRow->addWidget(RB_IdFormatDec);
  idRow->addWidget(RB_IdFormatHex);
  auto* nodeIds = Named<QGroupBox>("GB_NodeIds", "Node IDs", TS_CanopenChannels);
  Lab_NodeIdTerm = Named<QLabel>("Lab_NodeIdTerm", "Terminal : ", nodeIds);
  Lab_NodeIdSim = Named<QLabel>("Lab_NodeIdSim", "Simulator: ", nodeIds);
  for (QLabel* l : {Lab_NodeIdTerm, Lab_NodeIdSim}) l->setProperty("tag", 16);  // data, not translated
  auto* nodeCol = new QVBoxLayout(nodeIds);
  nodeCol->addWidget(Lab_NodeIdTerm);
  nodeCol->addWidget(Lab_NodeIdSim);
  auto* clicks = new ClickFilter(this, nodeIds);
  for (QObject* o : {static_cast<QObject*>(nodeIds), static_cast<QObject*>(Lab_NodeIdTerm),
                     static_cast<QObject*>(Lab_NodeIdSim)})
    o->installEventFilter(clicks);
  Ed_ChnStatusMsg = Named<QLineEdit>("Ed_ChnStatusMsg", TS_CanopenChannels);
  Ed_ChnStatusMsg->setReadOnly(true);
  Ed_ChnStatusMsg->setAutoFillBackground(true);

  PC_Channels = Named<QTabWidget>("PC_Channels", TS_CanopenChannels);
  auto tab = [this](const char* name, const char* caption) {
    auto* page = Named<QWidget>(name);
    PC_Channels->addTab(page, caption);
    return page;
  };
  TS_SDOClients = tab("TS_SDOClients", "SDO clients");
  TS_SDOServers = tab("TS_SDOServers", "SDO servers");
  TS_PDOChannels = tab("TS_PDOChannels", "PDO");
  tab("TS_ChannelsReserve", "reserve");
  SG_SDOClients = ChannelGrid("SG_SDOClients", TS_SDOClients);
  SG_SDOServers = ChannelGrid("SG_SDOServers", TS_SDOServers);
  SG_PDOChannels = ChannelGrid("SG_PDOChannels", TS_PDOChannels);
  (new QVBoxLayout(TS_SDOClients))->addWidget(SG_SDOClients);
  (new QVBoxLayout(TS_SDOServers))->addWidget(SG_SDOServers);
  struct Editable {
    QTableWidget* grid;
    StringGrid* model;
    const char* editor;
  };
  for (const Editable& e : {Editable{SG_SDOClients, &SdoClientGridModel, "SG_SDOClients_Editor"},
                            Editable{SG_PDOChannels, &PdoGridModel, "SG_PDOChannels_Editor"}}) {
    StringGrid* model = e.model;
    auto write = [model](int col, const QString& text, int row) {
      if (UiUpdateCounter == 0) model->SetCell(col, row, QStringToCp1252(text));
    };
    e.grid->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    e.grid->setItemDelegate(new KeystrokeDelegate(write, &ChannelGridsFill, e.editor, e.grid));
    connect(e.grid, &QTableWidget::itemChanged, this,
            [write](QTableWidgetItem* item) { write(item->column(), item->text(), ModelRowOf(item->row())); });
  }
  SG_SDOServers->setEditTriggers(QAbstractItemView::NoEditTriggers);

  ApplyPdoChannels = Named<QPushButton>("ApplyPdoChannels", "Apply", TS_PDOChannels);
  UndoPdoChannels = Named<QPushButton>("UndoPdoChannels", "Undo", TS_PDOChannels);
  Btn_PdoDefaultIDs = Named<QPushButton>("Btn_PdoDefaultIDs", "&Default IDs", TS_PDOChannels);
  Btn_PdoDefaultIDs->setToolTip(
      "set PDO COB IDs to defaults, depending on the TERMINAL's NODE ID, as defined in DS 301");
  Btn_PdoCommPar = Named<QPushButton>("Btn_PdoCommPar", "&Communication...", TS_PDOChannels);
  Btn_PdoMapping = Named<QPushButton>("Btn_PdoMapping", "&Mapping...", TS_PDOChannels);
  Btn_ExportAsDCF = Named<QPushButton>("Btn_ExportAsDCF", "Export as &DCF", TS_PDOChannels);
  auto* pdoButtons = new QHBoxLayout;
  for (QPushButton* b :
       {ApplyPdoChannels, UndoPdoChannels, Btn_PdoDefaultIDs, Btn_PdoCommPar, Btn_PdoMapping, Btn_ExportAsDCF})
    pdoButtons->addWidget(b);
  pdoButtons->addStretch(1);
  auto* pdoLayout = new QVBoxLayout(TS_PDOChannels);
  pdoLayout->addWidget(SG_PDOChannels);
  pdoLayout->addLayout(pdoButtons);
  SG_PDOChannels->setContextMenuPolicy(Qt::ActionsContextMenu);
  PDOConfigurationDialog1 = new QAction("PDO &Configuration Dialog..", SG_PDOChannels);
  PDOConfigurationDialog1->setObjectName("PDOConfigurationDialog1");
  SG_PDOChannels->addAction(PDOConfigurationDialog1);

  auto* top = new QHBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(Btn_ApplyChannels), static_cast<QWidget*>(Btn_UndoChannels),
                     static_cast<QWidget*>(idFormat), static_cast<QWidget*>(nodeIds)})
    top->addWidget(w);
  top->addStretch(1);
  auto* channels = new QVBoxLayout(TS_CanopenChannels);
  channels->addLayout(top);
  channels->addWidget(Ed_ChnStatusMsg);
  channels->addWidget(PC_Channels, 1);

  connect(Btn_ApplyChannels, &QPushButton::clicked, this, [this] { Btn_ApplyChannelsClick(); });
  connect(Btn_UndoChannels, &QPushButton::clicked, this, [this] { Btn_UndoChannelsClick(); });
  connect(ApplyPdoChannels, &QPushButton::clicked, this, [this] { ApplyPdoChannelsClick(); });
  connect(UndoPdoChannels, &QPushButton::clicked, this, [this] { UndoPdoChannelsClick(); });
  connect(RB_IdFormatDec, &QRadioButton::toggled, this, [this](bool on) {
    if (on) RG_IdFormatClick();
  });
  connect(RB_IdFormatHex, &QRadioButton::toggled, this, [this](bool on) {
    if (on) RG_IdFormatClick();
  });
  connect(Btn_PdoDefaultIDs, &QPushButton::clicked, this, [this] { Btn_PdoDefaultIDsClick(); });
  connect(Btn_PdoCommPar, &QPushButton::clicked, this, [this] { Btn_PdoCommParClick(); });
  connect(Btn_PdoMapping, &QPushButton::clicked, this, [this] { Btn_PdoMappingClick(); });
  connect(Btn_ExportAsDCF, &QPushButton::clicked, this, [this] { Btn_ExportAsDCFClick(); });
  connect(PDOConfigurationDialog1, &QAction::triggered, this, [this] { PDOConfigurationDialog1Click(); });
  connect(SG_PDOChannels, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int col) { SG_PDOChannelsDblClick(col, ModelRowOf(row)); });

  // "CANopen": the SYNC and NMT options and the NMT commands, under the NMT state fields.
  auto* sync = Named<QGroupBox>("GB_SyncOptions", "SYNC options", TS_CanopenConfig);
  Chk_ReceiveSync = Named<QCheckBox>("Chk_ReceiveSync", "XUT shall receive SYNC", sync);
  Chk_SendSync = Named<QCheckBox>("Chk_SendSync", "XUT shall transmit SYNC", sync);
  Ed_SyncID = Named<QLineEdit>("Ed_SyncID", sync);
  Ed_SyncInterval = Named<QLineEdit>("Ed_SyncInterval", sync);
  auto* helpSync = Named<QPushButton>("Btn_HelpOnSync", "Help", sync);
  auto* syncGrid = new QGridLayout(sync);
  syncGrid->addWidget(Chk_ReceiveSync, 0, 0, 1, 3);
  syncGrid->addWidget(Chk_SendSync, 1, 0, 1, 3);
  syncGrid->addWidget(new QLabel("CAN identifier", sync), 2, 0);
  syncGrid->addWidget(Ed_SyncID, 2, 1);
  syncGrid->addWidget(new QLabel("SYNC interval", sync), 3, 0);
  syncGrid->addWidget(Ed_SyncInterval, 3, 1);
  syncGrid->addWidget(new QLabel("ms", sync), 3, 2);
  syncGrid->addWidget(helpSync, 4, 0);
  auto* nmt = Named<QGroupBox>("GB_NmtOptions", "NMT options", TS_CanopenConfig);
  Chk_NmtSlave = Named<QCheckBox>("Chk_NmtSlave", "XUT is NMT-Slave", nmt);
  Chk_NmtMaster = Named<QCheckBox>("Chk_NmtMaster", "XUT is NMT-Master", nmt);
  Ed_NmtBootupTime = Named<QLineEdit>("Ed_NmtBootupTime", nmt);
  auto* helpNmt = Named<QPushButton>("Btn_HelpOnNMT", "Help", nmt);
  auto* nmtGrid = new QGridLayout(nmt);
  nmtGrid->addWidget(Chk_NmtSlave, 0, 0, 1, 3);
  nmtGrid->addWidget(Chk_NmtMaster, 1, 0, 1, 3);
  nmtGrid->addWidget(new QLabel("Bootup Time", nmt), 2, 0);
  nmtGrid->addWidget(Ed_NmtBootupTime, 2, 1);
  nmtGrid->addWidget(new QLabel("ms", nmt), 2, 2);
  nmtGrid->addWidget(helpNmt, 3, 0);
  struct Command {
    const char* name;
    const char* caption;
    void (TMainForm::*handler)();
  };
  static const Command kCommands[] = {
      {"Btn_SDOClients", "SDO clients", &TMainForm::Btn_SDOClientsClick},
      {"Btn_SDOServers", "SDO servers", &TMainForm::Btn_SDOServersClick},
      {"Btn_PdoChnls", "PDO channels", &TMainForm::Btn_PdoChnlsClick},
      {"Btn_ResetCANopen", "Reset CANopen", &TMainForm::Btn_ResetCANopenClick},
      {"Btn_NmtPreop", "Pre-Op", &TMainForm::Btn_NmtPreopClick},
      {"Btn_NmtOperational", "Operational", &TMainForm::Btn_NmtOperationalClick},
  };
  auto* commands = new QVBoxLayout;
  for (const Command& c : kCommands) {
    auto* b = Named<QPushButton>(c.name, c.caption, TS_CanopenConfig);
    connect(b, &QPushButton::clicked, this, [this, h = c.handler] { (this->*h)(); });
    commands->addWidget(b);
  }
  commands->addStretch(1);
  auto* groups = new QHBoxLayout;
  groups->addWidget(sync);
  groups->addWidget(nmt);
  groups->addLayout(commands);
  groups->addStretch(1);
  if (auto* box = qobject_cast<QBoxLayout*>(TS_CanopenConfig->layout())) {
    box->insertLayout(1, groups);
  } else {
    (new QVBoxLayout(TS_CanopenConfig))->addLayout(groups);
  }
  connect(Ed_SyncID, &QLineEdit::textChanged, this, [this] { Ed_SyncIDChange(); });
  connect(Ed_SyncInterval, &QLineEdit::textChanged, this, [this] { Ed_SyncIntervalChange(); });
  connect(Ed_NmtBootupTime, &QLineEdit::textChanged, this, [this] { Ed_NmtBootupTimeChange(); });
  connect(Chk_ReceiveSync, &QCheckBox::clicked, this, [this] { Chk_ReceiveSyncClick(); });
  connect(Chk_SendSync, &QCheckBox::clicked, this, [this] { Chk_SendSyncClick(); });
  connect(Chk_NmtSlave, &QCheckBox::clicked, this, [this] { Chk_NmtSlaveClick(); });
  connect(Chk_NmtMaster, &QCheckBox::clicked, this, [this] { Chk_NmtMasterClick(); });
  connect(helpSync, &QPushButton::clicked, this, [this] { Btn_HelpOnSyncClick(); });
  connect(helpNmt, &QPushButton::clicked, this, [this] { Btn_HelpOnNMTClick(); });

  // The frame counters' "Reset" on the errors tab, beside the counters.
  Btn_ClearFrameCounters = Named<QPushButton>("Btn_ClearFrameCounters", "Reset", TS_Errors);
  connect(Btn_ClearFrameCounters, &QPushButton::clicked, this, [this] { Btn_ClearFrameCountersClick(); });
  if (auto* errors = qobject_cast<QBoxLayout*>(TS_Errors->layout())) {
    for (int i = 0; i < errors->count(); ++i)
      if (auto* side = qobject_cast<QBoxLayout*>(errors->itemAt(i)->layout())) {
        const int at = side->indexOf(Lab_MsgCursorPos);
        side->insertWidget(at > 0 ? at - 1 : side->count(), Btn_ClearFrameCounters);
        break;
      }
  }

  // The menus: EDS/DCF in the File menu, the CAN bus settings and the CAN reset in Options.
  MI_GenerateEDSorDCF = new QMenu("Generate EDS / DCF", File1);
  MI_GenerateEDSorDCF->setObjectName("MI_GenerateEDSorDCF");
  File1->insertMenu(MI_Exit, MI_GenerateEDSorDCF);
  MI_GenerateEDS = MI_GenerateEDSorDCF->addAction("Generate &EDS (without CANopen object values)");
  MI_GenerateEDS->setObjectName("MI_GenerateEDS");
  MI_GenerateDCF = MI_GenerateEDSorDCF->addAction("Generate &DCF (with CANopen object values)");
  MI_GenerateDCF->setObjectName("MI_GenerateDCF");
  connect(MI_GenerateEDS, &QAction::triggered, this, [this] { MI_GenerateEDSClick(); });
  connect(MI_GenerateDCF, &QAction::triggered, this, [this] { MI_GenerateDCFClick(); });
  if (auto* options = menuBar()->findChild<QMenu*>("MI_Options")) {
    CANsettings1 = options->addAction("&CAN / LIN bus settings");
    CANsettings1->setObjectName("CANsettings1");
    MI_ResetCAN = options->addAction("Reset CAN-bus / CAN-driver");
    MI_ResetCAN->setObjectName("MI_ResetCAN");
    connect(CANsettings1, &QAction::triggered, this, [this] { CANsettings1Click(); });
    connect(MI_ResetCAN, &QAction::triggered, this, [this] { MI_ResetCANClick(); });
  }
}

QWidget* TMainForm::AddNodeIdAndCanRateControls(QWidget* parent) {
  if (Pnl_NodeIdsAndCanRate) {
    Pnl_NodeIdsAndCanRate->setParent(parent);
    return Pnl_NodeIdsAndCanRate;
  }
  Pnl_NodeIdsAndCanRate = Named<QWidget>("Pnl_NodeIdsAndCanRate", parent);
  Ed_TerminalNodeID = Named<QLineEdit>("Ed_TerminalNodeID", Pnl_NodeIdsAndCanRate);
  Ed_SimulatedNodeID = Named<QLineEdit>("Ed_SimulatedNodeID", Pnl_NodeIdsAndCanRate);
  Cb_ToolCanBaudrate = Named<QComboBox>("Cb_ToolCanBaudrate", Pnl_NodeIdsAndCanRate);
  for (const char* item : ToolCanBaudrateItems) Cb_ToolCanBaudrate->addItem(item);
  Cb_ToolCanBaudrate->setToolTip("used for PROGRAM TRANSFER (!)");
  Btn_CanInterfaceCfg = Named<QPushButton>("Btn_CanInterfaceCfg", "Select && Configure", Pnl_NodeIdsAndCanRate);
  for (QLineEdit* e : {Ed_TerminalNodeID, Ed_SimulatedNodeID}) e->setMaximumWidth(60);
  auto* grid = new QGridLayout(Pnl_NodeIdsAndCanRate);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new QLabel("Terminal Node-ID", Pnl_NodeIdsAndCanRate), 0, 0);
  grid->addWidget(Ed_TerminalNodeID, 0, 1);
  grid->addWidget(new QLabel("Simulated Node-ID", Pnl_NodeIdsAndCanRate), 1, 0);
  grid->addWidget(Ed_SimulatedNodeID, 1, 1);
  grid->addWidget(new QLabel("CAN baudrate", Pnl_NodeIdsAndCanRate), 2, 0);
  grid->addWidget(Cb_ToolCanBaudrate, 2, 1);
  grid->addWidget(Btn_CanInterfaceCfg, 2, 2);
  connect(Ed_TerminalNodeID, &QLineEdit::textChanged, this, [this] { Ed_TerminalNodeIDChange(); });
  connect(Ed_TerminalNodeID, &QLineEdit::editingFinished, this, [this] { Ed_TerminalNodeIDChange(); });
  connect(Ed_SimulatedNodeID, &QLineEdit::textChanged, this, [this] { Ed_SimulatedNodeIDChange(); });
  connect(Cb_ToolCanBaudrate, &QComboBox::currentIndexChanged, this, [this] { Cb_ToolCanBaudrateChange(); });
  connect(Btn_CanInterfaceCfg, &QPushButton::clicked, this, [this] { Btn_CanInterfaceCfgClick(); });
  return Pnl_NodeIdsAndCanRate;
}

void TMainForm::FillNodeIdAndCanRateControls() {
  UiUpdateGuard filling;
  if (Ed_TerminalNodeID) {
    Ed_TerminalNodeID->setText(QString::number(ToolSet.TerminalNodeID));
    Ed_SimulatedNodeID->setText(QString::number(ToolSet.SimulatedNodeID));
  }
  ShowNodeIdLabels(this);
  Cb_ToolCanBaudrate->setCurrentIndex(FindComboCanBaudrateIndex(*this, ToolSet.CanBaudrate));
}

// ---- the "Channels" tab ----

void TMainForm::UpdateCanopenChannelGrids(int32_t flags) {
  UpdateChannelGrids(flags);
  ShowCanopenConfig(flags);
}

void TMainForm::UpdateChannelGrids(int32_t flags) {
  UiUpdateGuard filling;
  const int hex = RB_IdFormatHex->isChecked() ? 1 : 0;
  if (flags & 1) {
    CopCfg_FillSdoClientGrid(SdoClientGridModel, hex);
    CopCfg_FillSdoServerGrid(SdoServerGridModel, hex);
    CopCfg_FillPdoGrid(PdoGridModel, hex, (flags & 8) ? 1 : 0);
    ++ChannelGridsFill;
    ShowGrid(SG_SDOClients, SdoClientGridModel, 1, false);
    ShowGrid(SG_SDOServers, SdoServerGridModel, 0, true);
    ShowGrid(SG_PDOChannels, PdoGridModel, 2, false);
    // every column as wide as its heading and cells (names and identifiers are never cut)
    for (QTableWidget* grid : {SG_SDOClients, SG_SDOServers, SG_PDOChannels}) grid->resizeColumnsToContents();
  }
  CheckChannelDefinitions();
}

bool TMainForm::CheckChannelDefinitions() {
  const char* problem = CopCfg_CheckCanIds();
  Ed_ChnStatusMsg->setText(QString::fromUtf8(problem));
  QPalette p = Ed_ChnStatusMsg->palette();
  p.setColor(QPalette::Base, problem[0] ? QColor(Qt::red) : palette().color(QPalette::Button));
  Ed_ChnStatusMsg->setPalette(p);
  return problem[0] == 0;
}

bool TMainForm::ApplyChannelGrids() {
  std::string problem;
  if (!CopCfg_CheckSdoGrid(SdoClientGridModel, &problem) || !CopCfg_CheckPdoGrid(PdoGridModel, &problem)) {
    // the grids keep the text for the user to correct it
    ShowMessageBox(problem.c_str(), nullptr, MB_OK | MB_ICONWARNING, 0);
    return false;
  }
  {
    UiUpdateGuard reading;
    CopCfg_ReadSdoGrid(SdoClientGridModel);
    CopCfg_ParsePdoGrid(PdoGridModel);
    MarkApplicationModified();
  }
  UpdateChannelGrids(119);
  return true;
}

void TMainForm::EditPdoCommParameters(int32_t object) {
  if (PdoCommPar_Edit(object)) {
    MarkApplicationModified();
    UpdateChannelGrids(119);
  }
}

void TMainForm::RG_IdFormatClick() {
  if (UiUpdateCounter > 0) return;
  if (ApplyChannelGrids()) return;  // read in the old format, shown in the new one
  UiUpdateGuard refused;            // the grids still show the old format
  (RB_IdFormatHex->isChecked() ? RB_IdFormatDec : RB_IdFormatHex)->setChecked(true);
}

void TMainForm::SwitchToNodeSettings() { ActivateTab(TS_GeneralSettings); }

void TMainForm::SG_PDOChannelsDblClick(int32_t col, int32_t row) {
  PdoGridModel.currentRow = row;
  SG_PDOChannels->setCurrentCell(WidgetRowOf(row), col);
  if (col >= 7 && col <= 14) Btn_PdoMappingClick();
  else if (col >= 2 && col <= 5) Btn_PdoCommParClick();
}

void TMainForm::Btn_PdoDefaultIDsClick() {
  CopCfg_SetDefaults();
  MarkApplicationModified();
  UiUpdateGuard filling;
  CopCfg_FillPdoGrid(PdoGridModel, RB_IdFormatHex->isChecked() ? 1 : 0, 0);
  ++ChannelGridsFill;
  ShowGrid(SG_PDOChannels, PdoGridModel, 2, false);
}

namespace {
int32_t PdoRow(QTableWidget* grid) {
  const int row = grid->currentRow();
  return row < 0 ? PdoGridModel.currentRow : ModelRowOf(row);
}
}  // namespace

void TMainForm::Btn_PdoCommParClick() {
  const int32_t object = CopTab_PdoCommObject(PdoRow(SG_PDOChannels));
  if (!object || !ApplyChannelGrids()) return;
  EditPdoCommParameters(object);
}

void TMainForm::Btn_PdoMappingClick() {
  const int32_t row = PdoRow(SG_PDOChannels);
  const int32_t channel = CopTab_PdoChannelOfRow(row);
  if (channel < 0 || !ApplyChannelGrids()) return;
  char title[80];
  CopTab_PdoMappingTitle(row, title, sizeof title);
  if (EditPdoMapping(title, pdo_chnl[channel].ma, 8)) {
    MarkApplicationModified();
    UpdateChannelGrids(119);
  }
}

// ---- the "CANopen" tab ----

void TMainForm::ShowCanopenConfig(int32_t flags) {
  if (!(flags & 1)) return;
  UiUpdateGuard filling;
  Ed_SyncID->setText(QString::number(canopen_cfg.si));
  Ed_SyncInterval->setText(QString::number(canopen_cfg.st));
  Ed_NmtBootupTime->setText(QString::number(canopen_cfg.nb));
  Chk_ReceiveSync->setChecked(canopen_cfg.sf & 1);
  Chk_SendSync->setChecked(canopen_cfg.sf & 2);
  Chk_NmtSlave->setChecked(canopen_cfg.nf & 1);
  Chk_NmtMaster->setChecked(canopen_cfg.nf & 2);
}

void TMainForm::Ed_SyncIDChange() {
  if (UiUpdateCounter > 0) return;
  if (CopTab_SetSyncId(Ed_SyncID->text().toLatin1().constData())) MarkApplicationModified();
}

void TMainForm::Ed_SyncIntervalChange() {
  if (UiUpdateCounter > 0) return;
  if (CopTab_SetSyncInterval(Ed_SyncInterval->text().toLatin1().constData())) MarkApplicationModified();
}

void TMainForm::Ed_NmtBootupTimeChange() {
  if (UiUpdateCounter > 0) return;
  CopTab_SetBootupTime(Ed_NmtBootupTime->text().toLatin1().constData());
  MarkApplicationModified();
}

namespace {
void SetFlag(uint8_t& flags, uint8_t bit, bool on) { flags = on ? uint8_t(flags | bit) : uint8_t(flags & ~bit); }
}  // namespace

void TMainForm::Chk_ReceiveSyncClick() {
  if (UiUpdateCounter > 0) return;
  SetFlag(canopen_cfg.sf, 1, Chk_ReceiveSync->isChecked());
  MarkApplicationModified();
  ShowCanopenConfig(1);
}

void TMainForm::Chk_SendSyncClick() {
  if (UiUpdateCounter > 0) return;
  SetFlag(canopen_cfg.sf, 2, Chk_SendSync->isChecked());
  MarkApplicationModified();
  ShowCanopenConfig(1);
}

void TMainForm::Chk_NmtSlaveClick() {
  if (UiUpdateCounter > 0) return;
  SetFlag(canopen_cfg.nf, 1, Chk_NmtSlave->isChecked());
  MarkApplicationModified();
  ShowCanopenConfig(1);
}

void TMainForm::Chk_NmtMasterClick() {
  if (UiUpdateCounter > 0) return;
  SetFlag(canopen_cfg.nf, 2, Chk_NmtMaster->isChecked());
  MarkApplicationModified();
  ShowCanopenConfig(1);
}

void TMainForm::Btn_HelpOnSyncClick() { Help_ShowTopic(73); }
void TMainForm::Btn_HelpOnNMTClick() { Help_ShowTopic(76); }

void TMainForm::Btn_SDOClientsClick() {
  ActivateTab(TS_CanopenChannels);
  PC_Channels->setCurrentWidget(TS_SDOClients);
}
void TMainForm::Btn_SDOServersClick() {
  ActivateTab(TS_CanopenChannels);
  PC_Channels->setCurrentWidget(TS_SDOServers);
}
void TMainForm::Btn_PdoChnlsClick() {
  ActivateTab(TS_CanopenChannels);
  PC_Channels->setCurrentWidget(TS_PDOChannels);
}

void TMainForm::Btn_ResetCANopenClick() { XUT_Prot_RestartCanopen(); }
void TMainForm::Btn_NmtPreopClick() { XUT_Prot_SetNodeState(0, 127); }
void TMainForm::Btn_NmtOperationalClick() { XUT_Prot_SetNodeState(0, 5); }

// ---- node IDs and the tool's CAN rate ----

void TMainForm::Ed_TerminalNodeIDChange() {
  if (UiUpdateCounter > 0 || EditorStartupPending) return;
  if (CopTab_SetNodeId(1, Ed_TerminalNodeID->text().toLatin1().constData()) != 1) return;
  ToolCmd_SaveSettingsNow(*this, CopTab_MaySaveSettingsNow());
  ShowNodeIdLabels(this);  // the field keeps what is being typed
}

void TMainForm::Ed_SimulatedNodeIDChange() {
  if (UiUpdateCounter > 0 || EditorStartupPending) return;
  if (CopTab_SetNodeId(0, Ed_SimulatedNodeID->text().toLatin1().constData()) != 1) return;
  ToolCmd_SaveSettingsNow(*this, CopTab_MaySaveSettingsNow());
  ShowNodeIdLabels(this);  // the field keeps what is being typed
}

void TMainForm::ShowToolCanRate(int32_t kbit) {
  UiUpdateGuard filling;
  Cb_ToolCanBaudrate->setCurrentIndex(FindComboCanBaudrateIndex(*this, kbit));
}

void TMainForm::Cb_ToolCanBaudrateChange() {
  ToolCmd_ChangeToolCanRate(*this, GetComboCanBaudrate(Cb_ToolCanBaudrate->currentIndex()));
}

int TMainForm::EditTerminalCanBus() { return UserCANform()->Execute() ? 1 : 0; }

void TMainForm::CANsettings1Click() {
  if (UiUpdateCounter > 0 || EditorStartupPending) return;
  ActivateTab(TS_GeneralSettings);
  Cb_ToolCanBaudrate->setFocus();
  ToolCmd_EditTerminalCanSettings(*this, GetComboCanBaudrate(Cb_ToolCanBaudrate->currentIndex()));
}

// ---- CAN commands ----

void TMainForm::Btn_ClearFrameCountersClick() {
  RxFrameCounter = 0;
  TxFrameCounter = 0;
  MsgPanel.errorFrameBase = int32_t(UCAN_BusStats.errorFrames);
  MsgPanel.errorFramesShown = 0;
  Lab_ErrorFrameCounter->setText("");
}

void TMainForm::MI_ResetCANClick() { UCAN_ResetController(0); }

// ---- EDS and DCF ----

void TMainForm::ExportEdsDcf(int dcf) {
  FileDialogRequest request{};
  if (dcf) {
    request.title = Lang("Generate CANopen Device Configation File", "Erzeuge CANopen Device Configation File");
    request.defaultExt = "DCF";
    request.filter = "Device Configuration Files (*.dcf)|*.DCF";
  } else {
    request.title = Lang("Generate CANopen Electronic Datasheet", "Erzeuge CANopen Electronic Datasheet");
    request.defaultExt = "EDS";
    request.filter = "Electronic Datasheets (*.eds)|*.EDS";
  }
  request.initialDir = ToolDirs.CANopenEDS;
  std::string chosen;
  if (!ChooseSaveFile(request, &chosen) || chosen.empty()) return;
  if (chosen.size() > 255) {  // a cut name would be another file
    LogPrintf(MSG_LEVEL_WARNING, "%s", TranslateText(0, "Error: the file name is too long."));
    return;
  }
  if (access(chosen.c_str(), F_OK) == 0) {
    char question[400];
    std::snprintf(question, sizeof question,
                  TranslateText(0, "File exists:\r\n\n   \"%s\"\r\n\nDo you want to overwrite it ?"), chosen.c_str());
    if (ShowMessageBox(question, ProductTitle, MB_YESNOCANCEL | MB_ICONQUESTION, 0) != mrYes) return;
  }
  TEDS_Creator_Form* creator = EDS_Creator_Form();
  creator->ShowMessagesTab();
  creator->SetBaudrate(ToolSet.CanBaudrate);
  creator->Convert(chosen.c_str(), ToolSet.TerminalNodeID);
}
