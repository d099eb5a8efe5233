// The CANopen tool windows on real widgets (offscreen): the PDO communication
// parameter dialog, the PDO mapping editor and the EDS/DCF creator.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <memory>
#include <string>

#include "temp_dir.h"

#include "modal_answer.h"
#include "shell_env.h"
#include "appl_test_hooks.h"
#include "canopen/cop_slave.h"
#include "canopen/eds_dcf.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "project/project_editing.h"
#include "platform/message_box.h"
#include "toolbase/string_edit_form.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "windows/eds_creator_form.h"
#include "appeditors/pdo_comm_par_form.h"
#include "appeditors/pdo_map_form.h"

namespace {
// Works the PDO parameter dialog, the PDO mapping editor and the EDS/DCF creator on real widgets.
// For the two PDO dialogs a modal answer edits the controls while the edit function runs, and the
// return value picks OK (1) or cancel (2); the test then checks the channel table or the mapping
// entries. The creator window is not modal and is driven by direct calls to its methods and its
// timer handler. The forms and the application data are global, so TearDown destroys the forms
// while the QApplication still exists and clears the rest.
class CanopenDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = MakeQtApplication();
    TestAppl_Clear();
    for (EEP_PdoChnl& p : pdo_chnl) p = EEP_PdoChnl{};
    Language = LANGUAGE_ENGLISH;
  }
  void TearDown() override {
    DestroyPdoCommParForm();
    DestroyPdoMapForm();
    DestroyStringEditForm();
    DestroyEdsCreatorForm();
    MsgBox_SetHook(nullptr);
    ObdResetModule();
    TestAppl_Clear();
    Language = LANGUAGE_ENGLISH;
  }
  std::unique_ptr<QApplication> app_;
};
}  // namespace

TEST_F(CanopenDialogsTest, PdoCommParShowsTheCobIdFlagsAndStoresTheFields) {
  // No channel is available for 0x1403, so the call returns 0 without showing the form; no modal
  // answer is installed yet that could close it.
  EXPECT_EQ(PdoCommPar_Edit(0x1403), 0);
  EXPECT_EQ(PdoCommParForm()->isVisible(), false);

  // 0x1801 is kept in pdo_chnl[4], while 0x1400 and 0x1401 use elements 0 and 1. Bit 31 of the
  // COB-ID marks the PDO as invalid; the low part is 0x181.
  pdo_chnl[4] = EEP_PdoChnl{0x80000181u, 0, 5, 10, 250, {}};
  QString caption, cobShown;
  bool invalidShown = false;
  int typeItem = 0;
  ScopedModalAnswer answer([&](QDialog* d) {
    auto* f = static_cast<TPdoCommParForm*>(d);
    caption = f->windowTitle();
    cobShown = f->Ed_CobID->text();
    invalidShown = f->Chk_PdoInvalid->isChecked();
    typeItem = f->CB_TrType->currentIndex();
    QTest::mouseClick(f->Chk_PdoInvalid, Qt::LeftButton);  // clears bit 31 in the edit
    EXPECT_EQ(f->Ed_CobID->text(), "0x00000181");
    // 0x20000000 is bit 29, the flag for extended ids, so typing the text must tick the box as
    // well. The trailing blank is ignored.
    f->Ed_CobID->setText("0x20000182 ");
    EXPECT_TRUE(f->Chk_ExtendedID->isChecked());
    // The stored value is not the item number: item 10 stands for transmission type 254.
    f->CB_TrType->setCurrentIndex(10);
    f->Ed_InhibitTime->setText("");
    // The number is read up to the first character that does not fit, so the unit after it does no
    // harm.
    f->Ed_EventTime->setText("500 ms");
    return 1;
  });
  EXPECT_EQ(PdoCommPar_Edit(0x1801), 1);
  EXPECT_EQ(caption, "TPDO Communication Parameter (Object 0x1801)");
  EXPECT_EQ(cobShown, "0x80000181");
  EXPECT_TRUE(invalidShown);
  EXPECT_EQ(typeItem, -1);  // type 5 is no item
  EXPECT_EQ(pdo_chnl[4].pr, 0x20000182u);
  EXPECT_EQ(pdo_chnl[4].tt, 254);
  EXPECT_EQ(pdo_chnl[4].it, 10);  // empty field: kept
  EXPECT_EQ(pdo_chnl[4].cy, 500);
}

TEST_F(CanopenDialogsTest, PdoCommParParsesCobIdTextsAndSpeaksGerman) {
  struct Case {
    const char* text;
    // The text is read as hex with or without a prefix, stops at the first other character and
    // takes at most eight digits: "123456789" gives 0x12345678. An empty text gives 0, unlike the
    // empty inhibit time, which keeps the old value.
    uint32_t value;
  } cases[] = {{"0x181 ", 0x181}, {"181:", 0x181}, {"0X1a2", 0x1A2}, {"123456789", 0x12345678}, {"", 0}};
  for (const Case& c : cases) {
    ScopedModalAnswer answer([&](QDialog* d) {
      static_cast<TPdoCommParForm*>(d)->Ed_CobID->setText(c.text);
      return 1;
    });
    EXPECT_EQ(PdoCommPar_Edit(0x1400), 1);
    EXPECT_EQ(pdo_chnl[0].pr, c.value) << c.text;
  }
  Language = LANGUAGE_GERMAN;
  QString caption, label;
  ScopedModalAnswer answer([&](QDialog* d) {
    auto* f = static_cast<TPdoCommParForm*>(d);
    caption = f->windowTitle();
    label = f->Chk_PdoInvalid->text();
    // 2 is a cancel, so the edit function returns 0 and the COB-ID 0x282 set below stays.
    return 2;
  });
  pdo_chnl[1].pr = 0x282;
  EXPECT_EQ(PdoCommPar_Edit(0x1401), 0);
  EXPECT_EQ(pdo_chnl[1].pr, 0x282u);
  EXPECT_EQ(caption, "RPDO-Kommunikations-Parameter (Objekt 0x1401)");
  EXPECT_EQ(label, QString::fromUtf8("PDO existiert nicht / ist ung\xC3\xBCltig (bit 31)"));
}

namespace {
// The mapping grid's row of (index, subindex) in the mappable objects, -1 for none.
int ObjectRow(TPdoMapForm* f, const char* index, const char* sub) {
  for (int r = 0; r < f->SG_MappableObjects->rowCount(); ++r)
    if (f->SG_MappableObjects->item(r, 1)->text() == index && f->SG_MappableObjects->item(r, 2)->text() == sub) return r;
  return -1;
}
// Set by the test before the editor opens; the hook is a plain function pointer and cannot capture
// the answer.
int g_boxAnswer;
int AnswerBox(const char*, const char* caption, uint32_t, int32_t) {
  EXPECT_STREQ(caption, "PDO Mapping");
  return g_boxAnswer;
}
}  // namespace

TEST_F(CanopenDialogsTest, PdoMappingEditorAddsWithAnAliasAndWritesBackOnOk) {
  // These tables supply the object dictionary from which the editor lists its mappable objects.
  ObdSetPartTables(ObdKest_TerminalGenericPart(), COP_ManufacturerPart(), ObdKest_EmptyPart());
  // An entry holds index, subindex and length in bits: 0x40040110 is object 0x4004, subindex 1, 16
  // bits. The editor is told of two entries only; the last two are there to show that it does not
  // write past the count.
  uint32_t entries[4] = {0x40040110, 0, 0x12345678, 0x9};
  QString info, proposal, caption;
  ScopedModalAnswer answer([&](QDialog* d) {
    // Adding an item with aliases on opens a name prompt from inside the click, so this answer is
    // called a second time while the mapping form is still being handled.
    if (d->objectName() == "TStringEditForm") {
      proposal = static_cast<TStringEditForm*>(d)->Edit1->text();
      return 1;  // the proposed name
    }
    auto* f = static_cast<TPdoMapForm*>(d);
    caption = f->windowTitle();
    info = f->Ed_Info->text();
    EXPECT_EQ(f->SG_PdoMap->rowCount(), 2);
    f->Chk_CreateAliases->setChecked(true);
    const int row = ObjectRow(f, "0x4007", "0x02");
    // An ASSERT would not compile here, as it returns without a value and the lambda has to return
    // an int.
    EXPECT_GE(row, 0);
    f->SG_MappableObjects->setCurrentCell(row, 0);
    QTest::mouseClick(f->Btn_AddItem, Qt::LeftButton);
    EXPECT_EQ(f->SG_MappableObjects->currentRow(), row + 1);  // moved one row down
    EXPECT_EQ(f->SG_PdoMap->item(1, 4)->text(), "AppVarUns32_2");
    // Another name prompt would assign proposal anew and wipe out the bar, so a bar at the end
    // proves that the second click asked nothing.
    proposal += "|";
    QTest::mouseClick(f->Btn_AddItem, Qt::LeftButton);  // no unused entry left: nothing happens
    f->SG_PdoMap->setCurrentCell(0, 0);
    QTest::mouseClick(f->Btn_MoveDown, Qt::LeftButton);
    // MapRow counts from 1: the entry moved from grid row 0 to grid row 1 and the selection went
    // with it.
    EXPECT_EQ(f->MapRow(), 2);
    EXPECT_EQ(f->Ed_Info->text(), "Suspicious mapping size");
    return 1;
  });
  EXPECT_EQ(EditPdoMapping(nullptr, entries, 2), 1);
  EXPECT_EQ(caption, "PDO Mapping");
  EXPECT_EQ(info, "Suspicious mapping size");
  EXPECT_EQ(proposal, "CanObj4007sub02|");  // asked once
  // Moving down swapped the two entries, so the added one comes first: object 0x4007, subindex 2,
  // 0x20 = 32 bits.
  EXPECT_EQ(entries[0], 0x40070220u);
  EXPECT_EQ(entries[1], 0x40040110u);
  EXPECT_EQ(entries[2], 0x12345678u);  // beyond the count: untouched
  const EEP_VarDef* v = FindVariableByObject(0x4007, 2);
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->Name, "CanObj4007sub02");
  // Type 7 is UNSIGNED32 in CANopen, in line with the 32 bits mapped.
  EXPECT_EQ(v->SDO_Data_Type, 7);
}

TEST_F(CanopenDialogsTest, PdoMappingExitAsksWhetherToApply) {
  ObdSetPartTables(ObdKest_TerminalGenericPart(), COP_ManufacturerPart(), ObdKest_EmptyPart());
  MsgBox_SetHook(AnswerBox);
  struct Case {
    int box;
    int result;
    bool stays;
  } cases[] = {{mrYes, 1, false}, {mrNo, 2, false}, {mrCancel, 0, true}};
  for (const Case& c : cases) {
    g_boxAnswer = c.box;
    uint32_t entries[2] = {0x40040120, 0};
    int result = -1;
    ScopedModalAnswer answer([&](QDialog* d) {
      auto* f = static_cast<TPdoMapForm*>(d);
      // The result is cleared first so that a 0 after Exit means that the dialog stayed open.
      f->setResult(0);
      // Removing the item makes a change, which gives Exit a reason to ask.
      f->Btn_RemoveItemClick();
      f->MI_Exit->trigger();
      result = f->result();
      // The answer has to end the modal call even when the user chose to stay. It then returns 2,
      // so the entry is not written back.
      return result == 0 ? 2 : result;
    });
    EditPdoMapping("RPDO1", entries, 2);
    EXPECT_EQ(result, c.result) << c.box;
    // Only a yes stores the emptied entry as 0; no and cancel both leave 0x40040120.
    EXPECT_EQ(entries[0], c.result == 1 ? 0u : 0x40040120u) << c.box;
  }
}

TEST_F(CanopenDialogsTest, EdsCreatorWindowRunsClosesAfterTenSecondsUnlessTouched) {
  TempDir dir;
  // ToolDirs is global, so a copy is taken here and put back in the last line.
  const ToolDirectories dirs = ToolDirs;
  StrCopyBounded(ToolDirs.CANopenEDS, XUT_SOURCE_DIR "/data/eds", sizeof ToolDirs.CANopenEDS);
  TEDS_Creator_Form* f = EDS_Creator_Form();
  struct Rate {
    // A rate that is not in the list, such as 600, selects "unknown" instead of the nearest one.
    int kbit;
    const char* item;
  } rates[] = {{125, "125"}, {1000, "1000"}, {600, "unknown"}, {0, "unknown"}};
  for (const Rate& r : rates) {
    f->SetBaudrate(r.kbit);
    EXPECT_EQ(f->CB_DevCommBaudrate->currentText(), r.item);
  }
  f->SetBaudrate(250);
  f->ShowMessagesTab();
  const std::string out = dir / "t.dcf";
  EXPECT_EQ(f->Convert(out.c_str(), 3), 1);
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(f->InfoBox->toPlainText().contains("Finished with 0 error(s), 0 object(s) mapped into PDO ."));
  EXPECT_TRUE(f->RB_UseDenotation->isChecked());
  EXPECT_EQ(f->UD_NodeID->value(), 3);
  EXPECT_EQ(f->Ed_OutputFile->text().toStdString(), out);
  EXPECT_TRUE(f->Browser->toPlainText().startsWith("Object   Name"));
  EXPECT_TRUE(f->FileInfo->toPlainText().startsWith("File Info"));
  // The ticks are called by hand, so no real seconds pass. The first of them already shows 9, and
  // the tenth, after the loop, closes the window.
  for (int s = 9; s >= 1; --s) {
    f->Timer1Timer();
    EXPECT_EQ(f->windowTitle(), QString("EDS / DCF Creator :   Closing in %1 seconds..").arg(s));
  }
  f->Timer1Timer();
  EXPECT_FALSE(f->isVisible());

  EXPECT_EQ(f->Convert(out.c_str(), 3), 1);
  // Scroll areas receive their mouse events on the viewport, so the click goes there. It stops the
  // countdown, and the next tick shows the plain title and leaves the window open.
  QTest::mouseClick(f->Browser->viewport(), Qt::LeftButton);
  f->Timer1Timer();
  EXPECT_EQ(f->windowTitle(), "EDS / DCF Creator");
  EXPECT_TRUE(f->isVisible());
  f->UD_NodeID->setValue(7);
  QTest::mouseClick(f->Btn_ConvertAgain2, Qt::LeftButton);  // convert again with the options
  // Converting again starts the countdown afresh, even though the earlier click had stopped it.
  EXPECT_EQ(f->countdown, 10);
  f->close();
  ToolDirs = dirs;
}
