// The "CANdb" tab: shown from the Intermediate skill level on, without function
// beyond expanding and collapsing its tree; its pane width and page are kept in
// the settings file.
#include <algorithm>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "toolbase/dialog_parts.h"
#include "shell/main_form.h"

void TMainForm::BuildCanDbTab() {
  QWidget* p = TS_CANdb;
  auto* layout = new QVBoxLayout(p);
  // The buttons of the tab do nothing. Two rows: one would make the main window
  // too wide to leave room for the simulator window beside it.
  auto* buttons = new QGridLayout;
  int n = 0;
  for (const char* caption : {"Load DBC #1", ".. #2", "Other DBC", "Menu", "Ready, transfer to Variables",
                              "Check Table", "History", "Graph", "&Help"}) {
    buttons->addWidget(new QPushButton(caption, p), n / 5, n % 5);
    ++n;
  }
  buttons->setColumnStretch(5, 1);
  layout->addLayout(buttons);
  Split_CANdb = Named<QSplitter>("Split_CANdb", p);
  PC_CANdbLeft = Named<QTabWidget>("PC_CANdbLeft", Split_CANdb);
  auto* lists = new QWidget;
  auto* listLayout = new QVBoxLayout(lists);
  for (const char* name : {"LB_CANdbNodes", "LB_CANdbMessages", "LB_CANdbSignals"})
    listLayout->addWidget(Named<QListWidget>(name, lists));
  auto* tree = new QWidget;
  auto* treeLayout = new QVBoxLayout(tree);
  TV_CANdb = Named<QTreeWidget>("TV_CANdb", tree);
  auto* expand = Named<QPushButton>("Btn_CANdbExpandAll", "Expand all", tree);
  auto* contract = Named<QPushButton>("Btn_CANdbContractAll", "Contract all", tree);
  auto* treeButtons = new QHBoxLayout;
  treeButtons->addWidget(expand);
  treeButtons->addWidget(contract);
  treeLayout->addLayout(treeButtons);
  treeLayout->addWidget(TV_CANdb);
  PC_CANdbLeft->addTab(lists, "Lists");
  PC_CANdbLeft->addTab(tree, "Tree");
  Split_CANdb->addWidget(Named<QTableWidget>("SG_CANdbSignals", 0, 0, Split_CANdb));
  layout->addWidget(Split_CANdb, 1);
  connect(expand, &QPushButton::clicked, this, [this] { TV_CANdb->expandAll(); });
  connect(contract, &QPushButton::clicked, this, [this] { TV_CANdb->collapseAll(); });
}

void TMainForm::ApplyCanDbLayout(int32_t splitX, int32_t useTreeView) {
  PC_CANdbLeft->setCurrentIndex(useTreeView ? 1 : 0);
  if (splitX > 0) Split_CANdb->setSizes({splitX, std::max(1, Split_CANdb->width() - splitX)});
}

void TMainForm::CanDbLayout(int32_t* splitX, int32_t* useTreeView) const {
  *useTreeView = PC_CANdbLeft->currentIndex() == 1 ? 1 : 0;
  const QList<int> sizes = Split_CANdb->sizes();
  if (!sizes.isEmpty() && sizes[0] > 0) *splitX = sizes[0];
}
