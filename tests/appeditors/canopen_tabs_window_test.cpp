// The CANopen tabs on the real main window (offscreen): the ID format switch
// with an unapplied grid edit; node IDs, the tool's CAN rate, the default PDO
// identifiers and the EDS and DCF exports by the File menu, the files read by
// an independent reader; the SYNC and NMT help buttons.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo_window.h"
#include "log_lines.h"
#include "modal_answer.h"
#include "python_lines.h"
#include "base/common_text.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "model/appl_data.h"
#include "toolbase/help.h"
#include "windows/eds_creator_form.h"
#include "appeditors/pdo_comm_par_form.h"

namespace {
std::vector<std::string> g_boxes;

// OK for the restart notice, No for every question.
int AnswerBoxes(const char* text, const char*, uint32_t type, int32_t) {
  g_boxes.push_back(text ? text : "");
  return (type & 0x0F) == MB_OKCANCEL || (type & 0x0F) == MB_OK ? mrOk : mrNo;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::function<int(QDialog*)> ChooseFile(const std::string& path) {
  return [path](QDialog* d) {
    static_cast<QFileDialog*>(d)->selectFile(QString::fromStdString(path));
    return int(QDialog::Accepted);
  };
}

class CanopenTabsWindowTest : public DemoWindowTest {
 protected:
  void SetUp() override {
    DemoWindowTest::SetUp();
    Show();
    g_boxes.clear();
    MsgBox_SetHook(AnswerBoxes);
  }
  void TearDown() override {
    DestroyEdsCreatorForm();
    DemoWindowTest::TearDown();
  }
  void TypeInto(QTableWidget* grid, int row, int col, const char* editorName, const char* text) {
    QTableWidgetItem* item = grid->item(row, col);
    ASSERT_NE(item, nullptr);
    grid->setCurrentItem(item);
    grid->editItem(item);
    auto* editor = grid->findChild<QLineEdit*>(editorName);
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the next edit finds its own editor
  }
  std::vector<std::string> IniSection(const std::string& file, const char* section) {
    return PythonScriptLines("tests/appeditors/read_ini_section.py", ("'" + file + "' " + section).c_str());
  }
};
}  // namespace

TEST_F(CanopenTabsWindowTest, IdFormatSwitchKeepsAnUnappliedEdit) {
  form_->ActivateTab(form_->TS_CanopenChannels);
  form_->Btn_PdoChnlsClick();
  ASSERT_TRUE(form_->RB_IdFormatHex->isChecked());
  ASSERT_EQ(form_->SG_PDOChannels->rowCount(), 6);
  const std::string before = form_->SG_PDOChannels->item(0, 2)->text().toStdString();
  ASSERT_EQ(before.rfind("0x", 0), 0u) << before;

  TypeInto(form_->SG_PDOChannels, 3, 2, "SG_PDOChannels_Editor", "0x2AB");  // TPDO1, not applied
  EXPECT_NE(pdo_chnl[3].pr, 0x2ABu);
  form_->RB_IdFormatDec->click();

  EXPECT_EQ(pdo_chnl[3].pr, 0x2ABu);
  EXPECT_EQ(form_->SG_PDOChannels->item(3, 2)->text(), "683");
  for (int r = 0; r < 6; ++r)
    EXPECT_EQ(form_->SG_PDOChannels->item(r, 2)->text().toStdString(), std::to_string(pdo_chnl[r].pr)) << r;
  const std::string server = form_->SG_SDOServers->item(0, 1)->text().toStdString();
  EXPECT_EQ(server, "   ( " + std::to_string(0x600 + ToolSet.SimulatedNodeID) + " )");

  // Undo throws an unapplied edit away; the format stays decimal.
  TypeInto(form_->SG_PDOChannels, 0, 2, "SG_PDOChannels_Editor", "999");
  form_->UndoPdoChannels->click();
  EXPECT_EQ(form_->SG_PDOChannels->item(0, 2)->text().toStdString(), std::to_string(pdo_chnl[0].pr));
}

// A COB-ID that is no number is refused with a message: nothing is stored
// (no silent 0), the cell keeps the text to correct, and the format switch
// and the mapping button do not read it either.
TEST_F(CanopenTabsWindowTest, CobIdThatIsNoNumberIsRefused) {
  form_->ActivateTab(form_->TS_CanopenChannels);
  form_->Btn_PdoChnlsClick();
  const uint32_t before = pdo_chnl[3].pr, other = pdo_chnl[0].pr;
  TypeInto(form_->SG_PDOChannels, 0, 2, "SG_PDOChannels_Editor", "0x123");  // a good edit beside it
  TypeInto(form_->SG_PDOChannels, 3, 2, "SG_PDOChannels_Editor", "hello");
  form_->ApplyPdoChannels->click();
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("\"hello\" is no number"), std::string::npos) << g_boxes[0];
  EXPECT_EQ(pdo_chnl[3].pr, before);
  EXPECT_EQ(pdo_chnl[0].pr, other) << "nothing was applied";
  EXPECT_EQ(form_->SG_PDOChannels->item(3, 2)->text(), "hello");

  form_->RB_IdFormatDec->click();
  EXPECT_EQ(g_boxes.size(), 2u);
  EXPECT_TRUE(form_->RB_IdFormatHex->isChecked()) << "the grids still show hexadecimal";
  EXPECT_EQ(pdo_chnl[3].pr, before);

  TypeInto(form_->SG_PDOChannels, 3, 2, "SG_PDOChannels_Editor", "0x2AB");
  form_->ApplyPdoChannels->click();
  EXPECT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(pdo_chnl[3].pr, 0x2ABu);
  EXPECT_EQ(pdo_chnl[0].pr, 0x123u);
}

// Every column of the PDO grid is as wide as its heading and its cells.
TEST_F(CanopenTabsWindowTest, PdoColumnsShowTheirWholeContent) {
  form_->ActivateTab(form_->TS_CanopenChannels);
  form_->Btn_PdoChnlsClick();
  QTableWidget* g = form_->SG_PDOChannels;
  const QFontMetrics fm(g->font());
  for (int c = 0; c < g->columnCount(); ++c) {
    int need = g->horizontalHeader()->sectionSizeHint(c);
    for (int r = 0; r < g->rowCount(); ++r)
      if (g->item(r, c)) need = std::max(need, fm.horizontalAdvance(g->item(r, c)->text()));
    EXPECT_GE(g->columnWidth(c), need) << "column " << c;
  }
}

TEST_F(CanopenTabsWindowTest, NodeIdRateDefaultIdsAndTheExportsByTheMenus) {
  StrCopyBounded(ToolDirs.CANopenEDS, XUT_SOURCE_DIR "/data/eds", sizeof ToolDirs.CANopenEDS);
  DoNotSaveConfiguration = 0;
  const int32_t sim = ToolSet.SimulatedNodeID;
  ASSERT_NE(sim, 5);
  form_->UpdateTerminalSettingsGrids(1);

  // The simulated node's ID typed into the terminal's field is refused.
  DrainLog();
  form_->Ed_TerminalNodeID->setText(QString::number(sim));
  EXPECT_NE(ToolSet.TerminalNodeID, sim);
  bool refused = false;
  for (const std::string& line : DrainLog())
    refused |= line.find("Error: Terminal Node-ID must be different from simulated node ID !") != std::string::npos;
  EXPECT_TRUE(refused);

  form_->Ed_TerminalNodeID->setText("5");
  EXPECT_EQ(ToolSet.TerminalNodeID, 5);
  EXPECT_EQ(form_->Lab_NodeIdTerm->text(), "Terminal : 5");
  // Typed key by key: the field keeps the text while the ID follows it.
  form_->Ed_SimulatedNodeID->clear();
  QTest::keyClicks(form_->Ed_SimulatedNodeID, "0x10");
  EXPECT_EQ(form_->Ed_SimulatedNodeID->text(), "0x10");
  EXPECT_EQ(ToolSet.SimulatedNodeID, 16);
  EXPECT_EQ(form_->Lab_NodeIdSim->text(), "Simulator: 16");
  user_settings.can_bd0 = 125;
  form_->Cb_ToolCanBaudrate->setCurrentIndex(form_->Cb_ToolCanBaudrate->findText("250 kBit/sec"));
  EXPECT_EQ(ToolSet.CanBaudrate, 250);
  ASSERT_EQ(g_boxes.size(), 3u);  // the restart notice, the terminal's rate, save and exit (both No)
  EXPECT_NE(g_boxes[1].find("TERMINAL SETTINGS"), std::string::npos);
  EXPECT_TRUE(form_->isVisible());

  // Saved at once: an independent reader finds the node IDs and the rate.
  std::vector<std::string> keys = IniSection(SettingsFilePath, "ToolSettings");
  auto has = [&keys](const std::string& line) {
    for (const std::string& k : keys)
      if (k == line) return true;
    return false;
  };
  EXPECT_TRUE(has("TerminalNodeID=5"));
  EXPECT_TRUE(has("SimulatedNodeID=16"));
  EXPECT_TRUE(has("CanBaudrate=250"));

  form_->Btn_PdoChnlsClick();
  form_->Btn_PdoDefaultIDs->click();
  form_->ApplyPdoChannels->click();
  EXPECT_EQ(pdo_chnl[3].pr, 0x185u);
  EXPECT_EQ(pdo_chnl[0].pr, 0x205u);

  TempDir out;
  const std::string dcf = out / "node5.dcf", eds = out / "node5.eds";
  {
    ScopedModalAnswer answer(ChooseFile(dcf));
    form_->File1Click();
    form_->MI_GenerateDCF->trigger();
  }
  {
    ScopedModalAnswer answer(ChooseFile(eds));
    form_->MI_GenerateEDS->trigger();
  }
  std::vector<std::string> d = PythonScriptLines(
      "tests/canopen/eds_rules.py",
      ("'" + dcf + "' dcf DeviceComissioning/NodeID DeviceComissioning/Baudrate 1800sub1/ParameterValue").c_str());
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0], "ok");
  EXPECT_EQ(d[1], "5");
  EXPECT_EQ(d[2], "250");
  EXPECT_EQ(std::strtoul(d[3].c_str(), nullptr, 0), 0x185u) << d[3];
  std::vector<std::string> e =
      PythonScriptLines("tests/canopen/eds_rules.py", ("'" + eds + "' eds DeviceComissioning/NodeID").c_str());
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0], "ok");
  EXPECT_EQ(e[1], "<none>");
  EXPECT_EQ(ReadAll(eds).find("[DeviceComissioning]"), std::string::npos);

  // An export onto an existing file answered No leaves it as it was.
  {
    std::ofstream(dcf, std::ios::binary | std::ios::trunc) << "keep me\r\n";
    std::ofstream(dcf + ".orig", std::ios::binary | std::ios::trunc) << "keep me\r\n";
  }
  g_boxes.clear();
  {
    ScopedModalAnswer answer(ChooseFile(dcf));
    form_->Btn_ExportAsDCF->click();
  }
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("File exists:"), std::string::npos);
  const std::string cmp = "cmp -s '" + dcf + "' '" + dcf + ".orig'";
  EXPECT_EQ(std::system(cmp.c_str()), 0);
}

TEST_F(CanopenTabsWindowTest, PdoRowFiveOpensTxPdoTwoForMappingAndCommunication) {
  form_->Btn_PdoChnlsClick();
  std::vector<std::string> opened;
  ScopedModalAnswer answer([&opened](QDialog* d) {
    if (auto* comm = dynamic_cast<TPdoCommParForm*>(d)) {
      char text[16];
      std::snprintf(text, sizeof text, "0x%04X", unsigned(comm->objectIndex));
      opened.push_back(text);
    } else {
      opened.push_back(d->windowTitle().toStdString());
    }
    return int(QDialog::Rejected);
  });
  form_->SG_PDOChannels->setCurrentCell(4, 0);  // model row 5: TPDO2
  form_->Btn_PdoMapping->click();
  form_->Btn_PdoCommPar->click();
  form_->SG_PDOChannelsDblClick(8, 5);  // a mapping column
  form_->SG_PDOChannelsDblClick(3, 5);  // the transmission type
  form_->SG_PDOChannelsDblClick(0, 5);  // the channel number: nothing
  form_->SG_PDOChannels->setCurrentCell(1, 0);  // RPDO2
  form_->PDOConfigurationDialog1->trigger();
  const std::vector<std::string> expected = {"Mapping for Tx-PDO #2", "0x1801", "Mapping for Tx-PDO #2", "0x1801",
                                             "0x1401"};
  EXPECT_EQ(opened, expected);
}

TEST_F(CanopenTabsWindowTest, SyncAndNmtHelpButtonsOpenTheirTopics) {
  static std::vector<std::string> urls;
  urls.clear();
  Help_SetProcessStarter([](const std::vector<std::string>& argv) {
    urls.push_back(argv.back());
    return 0;
  });
  form_->ActivateTab(form_->TS_CanopenConfig);
  for (auto [button, anchor] : {std::pair{"Btn_HelpOnSync", "/Panelwright_01.htm#canopen_sync"},
                                std::pair{"Btn_HelpOnNMT", "/Panelwright_01.htm#canopen_nmt"}}) {
    auto* b = form_->findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    EXPECT_TRUE(b->isVisible()) << button;
    urls.clear();
    QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_EQ(urls.size(), 1u) << button;
    const std::string end = anchor;
    EXPECT_EQ(urls[0].substr(urls[0].size() - std::min(urls[0].size(), end.size())), end) << urls[0];
  }
  Help_SetProcessStarter(nullptr);
}
