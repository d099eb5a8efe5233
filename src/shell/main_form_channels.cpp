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

#include <string>
#include <utility>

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
#include "shell/channel_commands.h"
#include "shell/main_form.h"
#include "transfer/xut_prot.h"
#include "windows/eds_creator_form.h"
#include "appeditors/pdo_comm_par_form.h"
#include "appeditors/pdo_map_form.h"
#include "appeditors/setup_dialogs.h"

namespace {
// Single selection leaves the PDO grid with one current cell, whose row PdoRow hands to the PDO
// commands.
QTableWidget* ChannelGrid(const char* name, QWidget* parent) {
  auto* grid = Named<QTableWidget>(name, parent);
  grid->verticalHeader()->hide();
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  return grid;
}

// A click on the "Node IDs" group or its labels.
class ClickFilter : public QObject {
 public:
  // The parent passed to QObject owns the filter, while form_ is only borrowed. BuildCanopenTabs
  // passes the group box as parent, so the filter lives as long as the group it watches.
  ClickFilter(TMainForm* form, QObject* parent) : QObject(parent), form_(form) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Release of any mouse button counts. The event is then passed on to the base class instead of
    // being swallowed, so the label or group still handles it. TS_GeneralSettings is read at the
    // time of the click, not when the filter is installed.
    if (event->type() == QEvent::MouseButtonRelease) form_->ActivateTab(form_->TS_GeneralSettings);
    return QObject::eventFilter(watched, event);
  }

 private:
  TMainForm* form_;
};

// Fills the table from the model, then locks cells by clearing their editable flag. With fixedCols
// = 2, columns 0 and 1 are locked and column 2 is the first one that stays editable; readOnly
// locks every cell whatever fixedCols says.
void ShowGrid(QTableWidget* table, const StringGrid& grid, int fixedCols, bool readOnly) {
  ShowStringGrid(table, grid);
  // Cells without an item are skipped, as there are no flags to clear. Changing an item's flags
  // also makes the table emit itemChanged, so the write handlers connected in BuildCanopenTabs can
  // run during this loop.
  for (int r = 0; r < table->rowCount(); ++r)
    for (int c = 0; c < table->columnCount(); ++c)
      if (QTableWidgetItem* item = table->item(r, c); item && (readOnly || c < fixedCols))
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
}

// "Terminal : 5" and "Simulator: 2" on the "Channels" tab.
void ShowNodeIdLabels(TMainForm* form) {
  // The labels belong to the "Channels" tab, while the callers serve the node ID controls, which
  // are built separately. Without labels there is nothing to refresh.
  if (!form->Lab_NodeIdTerm) return;
  form->Lab_NodeIdTerm->setText("Terminal : " + QString::number(ToolSet.TerminalNodeID));
  form->Lab_NodeIdSim->setText("Simulator: " + QString::number(ToolSet.SimulatedNodeID));
}

// The box's item of the rate (kbit/s); the first item when there is none.
int FindComboCanBaudrateIndex(const TMainForm& form, int32_t kbit) {
  // Entries are compared by their rate in kbit/s, not by their text, and the first match wins.
  for (int i = 0; i < form.Cb_ToolCanBaudrate->count(); ++i)
    if (form.GetComboCanBaudrate(i) == kbit) return i;
  // A miss is only logged. The caller still selects entry 0, so the box can then show another rate
  // than the one asked for.
  LogPrintf(MSG_LEVEL_ERROR, TranslateText(0, "Error: CAN-baudrate %d kBit/sec not found in combo."), int(kbit));
  return 0;
}

// The SYNC and NMT fields and checks of the "CANopen" tab.
void ShowCanopenConfig(TMainForm& form) {
  // setText emits textChanged, which is connected to ChanCmd_SetField, so the fields are filled
  // under the guard that marks changes made by the program.
  UiUpdateGuard filling;
  form.Ed_SyncID->setText(QString::number(canopen_cfg.si));
  form.Ed_SyncInterval->setText(QString::number(canopen_cfg.st));
  form.Ed_NmtBootupTime->setText(QString::number(canopen_cfg.nb));
  // In both sf and nf, bit value 1 drives the first box and bit value 2 the second: sf = 3 ticks
  // receive and send, nf = 2 ticks only the master. The bits are independent, so both boxes of a
  // pair can be on or off together.
  form.Chk_ReceiveSync->setChecked(canopen_cfg.sf & 1);
  form.Chk_SendSync->setChecked(canopen_cfg.sf & 2);
  form.Chk_NmtSlave->setChecked(canopen_cfg.nf & 1);
  form.Chk_NmtMaster->setChecked(canopen_cfg.nf & 2);
}

// The CANopen tabs' widgets for the channel commands (ChanCmd_*).
class ChannelTabView : public ChannelTabPort {
 public:
  // The view holds nothing but a reference to the form. It is created on the stack for each
  // command, so the form must outlive it and no state is carried from one command to the next.
  explicit ChannelTabView(TMainForm& form) : form_(form) {}
  bool HexIds() override { return form_.RB_IdFormatHex->isChecked(); }
  void ShowChannelGrids(bool pdoOnly) override {
    // Both KeystrokeDelegates were given the address of this counter, so a refill is visible to
    // them as a changed number. It is raised before the first cell is replaced.
    ++form_.ChannelGridsFill;
    ShowGrid(form_.SG_PDOChannels, ChanPdoGrid, 2, false);
    // A PDO-only refresh ends here: the SDO grids keep their contents, and the column widths of
    // all three grids stay as they are.
    if (pdoOnly) return;
    ShowGrid(form_.SG_SDOClients, ChanSdoClientGrid, 1, false);
    ShowGrid(form_.SG_SDOServers, ChanSdoServerGrid, 0, true);
    // every column as wide as its heading and cells (names and identifiers are never cut)
    for (QTableWidget* grid : {form_.SG_SDOClients, form_.SG_SDOServers, form_.SG_PDOChannels})
      grid->resizeColumnsToContents();
  }
  // An empty string means there is no problem and gives the field the form's button colour; other
  // text turns it red. The pointer must not be null, because its first character is read.
  void ShowChannelStatus(const char* problem) override {
    QLineEdit* status = form_.Ed_ChnStatusMsg;
    status->setText(QString::fromUtf8(problem));
    QPalette p = status->palette();
    p.setColor(QPalette::Base, problem[0] ? QColor(Qt::red) : form_.palette().color(QPalette::Button));
    status->setPalette(p);
  }
  // The leading :: selects the free function. Inside the class the bare name would find this
  // member first, which takes no argument.
  void ShowCanopenConfig() override { ::ShowCanopenConfig(form_); }
  int AskPdoCommParameters(int32_t object) override { return PdoCommPar_Edit(object); }
  int AskPdoMapping(const char* title, uint32_t* entries, int32_t count) override {
    return EditPdoMapping(title, entries, count);
  }
  int ChooseSaveFile(const FileDialogRequest& request, std::string* chosen) override {
    return form_.ChooseSaveFile(request, chosen);
  }
  // The messages tab is brought up and the baud rate set before Convert runs, so the conversion
  // starts with both in place. Rate and node ID come from the current ToolSet, not from the
  // channel grids.
  void RunEdsCreator(const char* path) override {
    TEDS_Creator_Form* creator = EDS_Creator_Form();
    creator->ShowMessagesTab();
    creator->SetBaudrate(ToolSet.CanBaudrate);
    creator->Convert(path, ToolSet.TerminalNodeID);
  }

 private:
  TMainForm& form_;
};

// The PDO grid's current row (the model's while the widget has none).
int32_t PdoRow(QTableWidget* grid) {
  // Qt reports row -1 while no cell is current. The model's currentRow is already a model row and
  // is returned as it is; a widget row has to go through ModelRowOf first.
  const int row = grid->currentRow();
  return row < 0 ? ChanPdoGrid.currentRow : ModelRowOf(row);
}
}  // namespace

// Creates the widgets first and connects them afterwards, since handlers and helper lambdas use
// pointers set further up. The pages TS_CanopenChannels, TS_CanopenConfig and TS_Errors, as well
// as File1 and MI_Exit, must already exist, because widgets are parented to them or inserted
// beside them.
void TMainForm::BuildCanopenTabs() {
  // "Channels": Apply, Undo, the ID format, the node IDs, the status line and the grids.
  Btn_ApplyChannels = Named<QPushButton>("Btn_ApplyChannels", "Apply", TS_CanopenChannels);
  Btn_UndoChannels = Named<QPushButton>("Btn_UndoChannels", "Undo", TS_CanopenChannels);
  auto* idFormat = Named<QGroupBox>("RG_IdFormat", "ID format", TS_CanopenChannels);
  RB_IdFormatDec = Named<QRadioButton>("RB_IdFormatDec", "dec", idFormat);
  RB_IdFormatHex = Named<QRadioButton>("RB_IdFormatHex", "hex", idFormat);
  // Set before the toggled signals are connected, so choosing the start format does not run
  // ChanCmd_SwitchIdFormat.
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
  // One filter serves the group and both labels, because a click on a label is delivered to the
  // label first and not to the group around it.
  auto* clicks = new ClickFilter(this, nodeIds);
  for (QObject* o : {static_cast<QObject*>(nodeIds), static_cast<QObject*>(Lab_NodeIdTerm),
                     static_cast<QObject*>(Lab_NodeIdSim)})
    o->installEventFilter(clicks);
  Ed_ChnStatusMsg = Named<QLineEdit>("Ed_ChnStatusMsg", TS_CanopenChannels);
  Ed_ChnStatusMsg->setReadOnly(true);
  Ed_ChnStatusMsg->setAutoFillBackground(true);

  PC_Channels = Named<QTabWidget>("PC_Channels", TS_CanopenChannels);
  // The page is created without a parent; addTab hands it to PC_Channels, which owns it from then
  // on.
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
  // Only the two editable grids get a delegate and a write handler. The SDO server grid is display
  // only and is left out.
  for (const Editable& e : {Editable{SG_SDOClients, &ChanSdoClientGrid, "SG_SDOClients_Editor"},
                            Editable{SG_PDOChannels, &ChanPdoGrid, "SG_PDOChannels_Editor"}}) {
    // The pointer is copied because the list of Editable entries ends with the loop, while the
    // lambdas below live on with the grid.
    StringGrid* model = e.model;
    // Shared by the delegate and by itemChanged, it stores cell text in the model as CP1252. It
    // expects the column first and a model row, and does nothing while UiUpdateCounter is above
    // zero, so a guarded fill does not write back into the model.
    auto write = [model](int col, const QString& text, int row) {
      if (UiUpdateCounter == 0) model->SetCell(col, row, QStringToCp1252(text));
    };
    // Double click is not among the triggers, which leaves it to SG_PDOChannelsDblClick on the PDO
    // grid.
    e.grid->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    // setItemDelegate does not take ownership, so the grid is also passed as the delegate's parent
    // to have it deleted together with the grid.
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
  // With this policy Qt builds the context menu from the actions added to the grid, so no handler
  // for the menu request is needed.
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

  // A command on the channel tables (ChanCmd_*), shown by the tabs.
  auto channelCommand = [this](auto run) {
    // The wrapper takes no parameters, so the checked flag of clicked and triggered is dropped,
    // and it fits buttons and actions alike. Each call makes its own view, which is gone when the
    // command returns.
    return [this, run] {
      ChannelTabView view(*this);
      run(view);
    };
  };
  const auto apply = channelCommand([](ChannelTabPort& v) { ChanCmd_Apply(v); });
  const auto undo = channelCommand([](ChannelTabPort& v) { ChanCmd_Refresh(v, 119); });
  // PdoRow runs inside the lambda, so the row is the one current at the click, not at build time.
  // The button and the context menu action share this command.
  const auto commParameters =
      channelCommand([this](ChannelTabPort& v) { ChanCmd_EditPdoComm(v, PdoRow(SG_PDOChannels)); });
  // The argument picks the format: 0 exports an EDS, 1 a DCF. channelCommand is captured by value
  // because it is a local of this method, while the returned handlers outlive it.
  const auto exportFile = [channelCommand](int dcf) {
    return channelCommand([dcf](ChannelTabPort& v) { ChanCmd_ExportEdsDcf(v, dcf); });
  };
  connect(Btn_ApplyChannels, &QPushButton::clicked, this, apply);
  connect(Btn_UndoChannels, &QPushButton::clicked, this, undo);
  connect(ApplyPdoChannels, &QPushButton::clicked, this, apply);
  connect(UndoPdoChannels, &QPushButton::clicked, this, undo);
  for (QRadioButton* format : {RB_IdFormatDec, RB_IdFormatHex})
    connect(format, &QRadioButton::toggled, this, [this](bool on) {
      // One switch makes both radio buttons emit toggled, one with false and one with true. Acting
      // only on true gives one call per switch. By then the buttons already hold the new choice,
      // so HexIds() reports the new format.
      if (!on) return;
      ChannelTabView view(*this);
      if (ChanCmd_SwitchIdFormat(view)) return;  // read in the old format, shown in the new one
      // Example: "dec" is clicked while the grids show hex and the switch is refused. Hex is now
      // unchecked, so the expression picks the hex button and checks it again. That emits toggled
      // once more and re-enters this handler, this time with the guard active.
      UiUpdateGuard refused;                      // the grids still show the old format
      (RB_IdFormatHex->isChecked() ? RB_IdFormatDec : RB_IdFormatHex)->setChecked(true);
    });
  connect(Btn_PdoDefaultIDs, &QPushButton::clicked, this, channelCommand(ChanCmd_DefaultPdoIds));
  connect(Btn_PdoCommPar, &QPushButton::clicked, this, commParameters);
  connect(Btn_PdoMapping, &QPushButton::clicked, this,
          channelCommand([this](ChannelTabPort& v) { ChanCmd_EditPdoMapping(v, PdoRow(SG_PDOChannels)); }));
  connect(Btn_ExportAsDCF, &QPushButton::clicked, this, exportFile(1));
  connect(PDOConfigurationDialog1, &QAction::triggered, this, commParameters);
  // The signal delivers the widget row first and then the column; the method wants the column
  // first and a model row.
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
  auto* commands = new QVBoxLayout;
  // Buttons appear in the order of the calls below, as each one is appended to the same column.
  auto command = [this, commands](const char* name, const char* caption, auto run) {
    auto* b = Named<QPushButton>(name, caption, TS_CanopenConfig);
    connect(b, &QPushButton::clicked, this, run);
    commands->addWidget(b);
  };
  // The sheet pointer is copied when the button is made, so the pages of PC_Channels have to be
  // built before this point. The outer tab is activated first, then the page inside it.
  auto channelsTab = [this](QWidget* sheet) {
    return [this, sheet] {
      ActivateTab(TS_CanopenChannels);
      PC_Channels->setCurrentWidget(sheet);
    };
  };
  command("Btn_SDOClients", "SDO clients", channelsTab(TS_SDOClients));
  command("Btn_SDOServers", "SDO servers", channelsTab(TS_SDOServers));
  command("Btn_PdoChnls", "PDO channels", [this] { Btn_PdoChnlsClick(); });
  command("Btn_ResetCANopen", "Reset CANopen", [] { XUT_Prot_RestartCanopen(); });
  // 127 and 5 are the CANopen state codes for pre-operational and operational, not the NMT command
  // codes 128 and 1. The next button passes 5 in the same way.
  command("Btn_NmtPreop", "Pre-Op", [] { XUT_Prot_SetNodeState(0, 127); });
  command("Btn_NmtOperational", "Operational", [] { XUT_Prot_SetNodeState(0, 5); });
  commands->addStretch(1);
  auto* groups = new QHBoxLayout;
  groups->addWidget(sync);
  groups->addWidget(nmt);
  groups->addLayout(commands);
  groups->addStretch(1);
  // If the page already has a box layout, index 1 places the groups below its first item.
  // Otherwise the page gets a new layout with the groups alone.
  if (auto* box = qobject_cast<QBoxLayout*>(TS_CanopenConfig->layout())) {
    box->insertLayout(1, groups);
  } else {
    (new QVBoxLayout(TS_CanopenConfig))->addLayout(groups);
  }
  // textChanged fires on every keystroke, so typing 128 passes "1", "12" and "128" to
  // ChanCmd_SetField. Intermediate and empty texts arrive there too.
  for (auto [edit, field] : {std::pair{Ed_SyncID, ChanField::SyncId},
                             std::pair{Ed_SyncInterval, ChanField::SyncInterval},
                             std::pair{Ed_NmtBootupTime, ChanField::BootupTime}})
    connect(edit, &QLineEdit::textChanged, this,
            [field](const QString& text) { ChanCmd_SetField(field, text.toLatin1().constData()); });
  // clicked is used rather than toggled because setChecked does not emit it, so ShowCanopenConfig
  // can set the boxes without triggering these commands. At the click isChecked() already gives
  // the new state.
  for (auto [check, option] :
       {std::pair{Chk_ReceiveSync, ChanOption::ReceiveSync}, std::pair{Chk_SendSync, ChanOption::SendSync},
        std::pair{Chk_NmtSlave, ChanOption::NmtSlave}, std::pair{Chk_NmtMaster, ChanOption::NmtMaster}})
    connect(check, &QCheckBox::clicked, this, [this, check, option] {
      ChannelTabView view(*this);
      ChanCmd_SetOption(view, option, check->isChecked());
    });
  connect(helpSync, &QPushButton::clicked, this, [] { Help_ShowTopic(73); });
  connect(helpNmt, &QPushButton::clicked, this, [] { Help_ShowTopic(76); });

  // The frame counters' "Reset" on the errors tab, beside the counters.
  Btn_ClearFrameCounters = Named<QPushButton>("Btn_ClearFrameCounters", "Reset", TS_Errors);
  connect(Btn_ClearFrameCounters, &QPushButton::clicked, this, [this] {
    ChanCmd_ClearFrameCounters();
    Lab_ErrorFrameCounter->setText("");
  });
  if (auto* errors = qobject_cast<QBoxLayout*>(TS_Errors->layout())) {
    // Only the first nested box layout is used; the loop stops there whether or not it contains
    // the cursor label.
    for (int i = 0; i < errors->count(); ++i)
      if (auto* side = qobject_cast<QBoxLayout*>(errors->itemAt(i)->layout())) {
        const int at = side->indexOf(Lab_MsgCursorPos);
        // The button goes in front of the item that precedes the label: with the label at index 4
        // it is inserted at 3 and the label moves to 5. If the label is first (0) or not in this
        // layout (-1), the button is appended at the end.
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
  connect(MI_GenerateEDS, &QAction::triggered, this, exportFile(0));
  connect(MI_GenerateDCF, &QAction::triggered, this, exportFile(1));
  // The Options menu is looked up by object name. Without it neither of the two actions is created
  // and their pointers are not assigned here.
  if (auto* options = menuBar()->findChild<QMenu*>("MI_Options")) {
    CANsettings1 = options->addAction("&CAN / LIN bus settings");
    CANsettings1->setObjectName("CANsettings1");
    MI_ResetCAN = options->addAction("Reset CAN-bus / CAN-driver");
    MI_ResetCAN->setObjectName("MI_ResetCAN");
    connect(CANsettings1, &QAction::triggered, this, [this] { CANsettings1Click(); });
    connect(MI_ResetCAN, &QAction::triggered, this, [] { UCAN_ResetController(0); });
  }
}

// Builds the panel on the first call and returns the same panel on later ones, moved to the new
// parent. Entries and connections are thus kept, and there is one set of these controls, not one
// per caller.
QWidget* TMainForm::AddNodeIdAndCanRateControls(QWidget* parent) {
  if (Pnl_NodeIdsAndCanRate) {
    // Changing the parent hides a widget in Qt, so the panel has to be shown again in its new
    // place.
    Pnl_NodeIdsAndCanRate->setParent(parent);
    return Pnl_NodeIdsAndCanRate;
  }
  Pnl_NodeIdsAndCanRate = Named<QWidget>("Pnl_NodeIdsAndCanRate", parent);
  Ed_TerminalNodeID = Named<QLineEdit>("Ed_TerminalNodeID", Pnl_NodeIdsAndCanRate);
  Ed_SimulatedNodeID = Named<QLineEdit>("Ed_SimulatedNodeID", Pnl_NodeIdsAndCanRate);
  Cb_ToolCanBaudrate = Named<QComboBox>("Cb_ToolCanBaudrate", Pnl_NodeIdsAndCanRate);
  // The box is filled before its signal is connected. Adding the first item changes the current
  // index from -1 to 0, which would otherwise run Cb_ToolCanBaudrateChange.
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
  // A stored node ID shows in the labels; the field keeps what is being typed.
  auto nodeId = [this](QLineEdit* edit, int terminal) {
    // terminal is 1 for the terminal's ID and 0 for the simulator's. The labels are refreshed only
    // when ChanCmd_SetNodeId returns nonzero. The terminal field is also submitted on
    // editingFinished, that is on Return or when it loses the focus.
    return [this, edit, terminal] {
      if (ChanCmd_SetNodeId(*this, terminal, edit->text().toLatin1().constData())) ShowNodeIdLabels(this);
    };
  };
  connect(Ed_TerminalNodeID, &QLineEdit::textChanged, this, nodeId(Ed_TerminalNodeID, 1));
  connect(Ed_TerminalNodeID, &QLineEdit::editingFinished, this, nodeId(Ed_TerminalNodeID, 1));
  connect(Ed_SimulatedNodeID, &QLineEdit::textChanged, this, nodeId(Ed_SimulatedNodeID, 0));
  connect(Cb_ToolCanBaudrate, &QComboBox::currentIndexChanged, this, [this] { Cb_ToolCanBaudrateChange(); });
  connect(Btn_CanInterfaceCfg, &QPushButton::clicked, this, [this] { Btn_CanInterfaceCfgClick(); });
  return Pnl_NodeIdsAndCanRate;
}

void TMainForm::FillNodeIdAndCanRateControls() {
  // Setting texts and the index emits the same signals as user input. The guard lasts until the
  // method returns and so covers the rate box as well.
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
  // The flags go to ChanCmd_Refresh unchanged; bit value 1 additionally refills the SYNC and NMT
  // fields. With flags = 3 they are refilled, with flags = 2 they are not.
  ChannelTabView view(*this);
  ChanCmd_Refresh(view, flags);
  if (flags & 1) ShowCanopenConfig(*this);
}

bool TMainForm::CheckChannelDefinitions() {
  // The check gets a view so that it can report through the tab's status line as well as through
  // its return value.
  ChannelTabView view(*this);
  return ChanCmd_Check(view);
}

void TMainForm::SG_PDOChannelsDblClick(int32_t col, int32_t row) {
  // The row comes in as a model row and is converted back for the widget. Making the cell current
  // before the command runs keeps PdoRow in step with the cell being handled.
  SG_PDOChannels->setCurrentCell(WidgetRowOf(row), col);
  ChannelTabView view(*this);
  ChanCmd_PdoCellDoubleClick(view, col, row);
}

void TMainForm::Btn_PdoChnlsClick() {
  ActivateTab(TS_CanopenChannels);
  PC_Channels->setCurrentWidget(TS_PDOChannels);
}

// ---- node IDs and the tool's CAN rate ----

void TMainForm::ShowToolCanRate(int32_t kbit) {
  // Only the display changes here: kbit is not stored in ToolSet, and the index change is made
  // under the guard.
  UiUpdateGuard filling;
  Cb_ToolCanBaudrate->setCurrentIndex(FindComboCanBaudrateIndex(*this, kbit));
}

void TMainForm::Cb_ToolCanBaudrateChange() {
  // This also runs when FillNodeIdAndCanRateControls or ShowToolCanRate moves the index, then with
  // their guard active.
  ToolCmd_ChangeToolCanRate(*this, GetComboCanBaudrate(Cb_ToolCanBaudrate->currentIndex()));
}

int TMainForm::EditTerminalCanBus() { return UserCANform()->Execute() ? 1 : 0; }

void TMainForm::CANsettings1Click() {
  // The menu command is ignored while the program is updating its widgets or the editor's startup
  // is still pending.
  if (UiUpdateCounter > 0 || EditorStartupPending) return;
  // The tab is activated before setFocus, because a widget on a hidden page cannot take the focus
  // right away. The rate selected in the box is then passed on to the command.
  ActivateTab(TS_GeneralSettings);
  Cb_ToolCanBaudrate->setFocus();
  ToolCmd_EditTerminalCanSettings(*this, GetComboCanBaudrate(Cb_ToolCanBaudrate->currentIndex()));
}
