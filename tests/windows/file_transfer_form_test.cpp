// The file-transfer window, offscreen: its lists and summaries from the
// client's state, directories opened with Enter, and nothing while sending.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <cstring>
#include <fstream>

#include "qt_app.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "pty_pair.h"
#include "windows/file_transfer_form.h"
#include "transfer/ftu_client.h"

namespace {

namespace fs = std::filesystem;

// The form under test works on the global client state FtuCl, so the fixture prepares that state
// and a small folder tree instead of passing data to the form. The tests then call the form's
// handlers directly and read the result from both the widgets and FtuCl.
class FileTransferFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    // FtuCl outlives a single test, so its open flag is cleared before the client is opened again.
    FtuCl.open = 0;
    FTU_ClientOpen(2);
    fs::create_directories(dir.path / "top/sub");
    // One byte more than a kilobyte, which lets the summary show whether sizes are rounded up.
    std::ofstream(dir / "top/x y.txt") << std::string(1025, 'x');
    std::ofstream(dir / "top/b.txt") << "b";
    FTU_OpenTransferWindow("caption", (dir / "top").c_str(), "*.*", 0, 17, nullptr);
  }
  // The state is global too: a test that ends in another state must not hand it to the next one.
  void TearDown() override { FtuCl.state = FTU_CL_PASSIVE; }
  static std::vector<std::string> Texts(QListWidget* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
    return texts;
  }
  // Matches the start of the row's text, so whatever follows the name does not matter. The first
  // match wins, and null means no such row.
  static QListWidgetItem* Item(QListWidget* list, const char* prefix) {
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text().startsWith(prefix)) return list->item(i);
    return nullptr;
  }
  TempFolder dir;
};

TEST_F(FileTransferFormTest, LocalListSummaryAndNamesWithBlanks) {
  TFileTransferForm form;
  form.FillLocalList();
  QListWidgetItem* up = Item(form.Clb_Local, "..");
  ASSERT_NE(up, nullptr);
  EXPECT_FALSE(up->flags() & Qt::ItemIsEnabled);
  QListWidgetItem* sub = Item(form.Clb_Local, "sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_FALSE(sub->flags() & Qt::ItemIsEnabled);
  QListWidgetItem* blank = Item(form.Clb_Local, "x y.txt");
  ASSERT_NE(blank, nullptr);
  EXPECT_TRUE(blank->flags() & Qt::ItemIsUserCheckable);
  EXPECT_EQ(form.Pnl_LocalFiles->text(), "0 files / 0 kByte selected.");
  EXPECT_FALSE(form.MI_Send->isEnabled());
  blank->setCheckState(Qt::Checked);
  // The 1025 bytes round up to 2 kByte. The singular is padded with a blank to the length of
  // "files".
  EXPECT_EQ(form.Pnl_LocalFiles->text(), "1 file  / 2 kByte selected.");
  EXPECT_TRUE(form.MI_Send->isEnabled());
  // The item stands for its own entry, blanks and all.
  const int entry = blank->data(Qt::UserRole).toInt();
  EXPECT_STREQ(FtuCl.local[entry].name, "x y.txt");
  // Ticking the box has written through to the client's entry, not just to the widget.
  EXPECT_EQ(FtuCl.local[entry].selected, 1);
  form.MI_SelectNoneClick();
  EXPECT_EQ(FtuCl.local[entry].selected, 0);
  form.MI_LocalSelectAllClick();
  // The total is rounded, not each file: 1025 + 1 = 1026 bytes give 2 kByte, where separate
  // rounding would give 2 + 1 = 3. The folder and ".." are not counted.
  EXPECT_EQ(form.Pnl_LocalFiles->text().toStdString(), "2 files / 2 kByte selected.");
}

TEST_F(FileTransferFormTest, MissingFolderEnterAndSending) {
  TFileTransferForm form;
  StrCopyBounded(FtuCl.localDir, (dir / "missing/*.*").c_str(), sizeof FtuCl.localDir);
  form.FillLocalList();
  EXPECT_EQ(Texts(form.Clb_Local), std::vector<std::string>{"ERROR"});

  StrCopyBounded(FtuCl.localDir, (dir / "top/sub/*.*").c_str(), sizeof FtuCl.localDir);
  form.FillLocalList();
  // The row is disabled for the user's ticks, yet it can be made current, which is what Enter acts
  // on.
  form.Clb_Local->setCurrentItem(Item(form.Clb_Local, ".."));
  form.Clb_LocalKeyUp(Qt::Key_Return);
  // Going up drops the last folder and keeps the mask.
  EXPECT_EQ(std::string(FtuCl.localDir), dir / "top/*.*");
  EXPECT_NE(Item(form.Clb_Local, "x y.txt"), nullptr);

  // While sending, Enter must change the folder neither from the edit field nor from the list.
  FtuCl.state = FTU_CL_SENDING;
  form.Ed_LocalDirAndMask->setText((dir / "missing/*.*").c_str());
  form.Ed_LocalDirAndMaskKeyUp(Qt::Key_Return);
  form.Clb_Local->setCurrentItem(Item(form.Clb_Local, "sub"));
  form.Clb_LocalKeyUp(Qt::Key_Return);
  EXPECT_EQ(std::string(FtuCl.localDir), dir / "top/*.*");
  // The same key on the same row now opens the folder, so it was the state that held it back
  // before.
  FtuCl.state = FTU_CL_READY;
  form.Clb_LocalKeyUp(Qt::Key_Return);
  EXPECT_EQ(std::string(FtuCl.localDir), dir / "top/sub/*.*");
}

TEST_F(FileTransferFormTest, RemoteListAndStatus) {
  TFileTransferForm form;
  const char* names[] = {"..", "data.bin", "my file"};
  for (int i = 0; i < 3; ++i) {
    StrCopyBounded(FtuCl.remote[i].name, names[i], sizeof FtuCl.remote[i].name);
    // Sizes are 0, 2048 and 4096 bytes, so "my file" alone counts as 4 kByte below.
    FtuCl.remote[i].size = 2048 * i;
  }
  FtuCl.volumeValid = 1;
  FtuCl.usedKByte = 12;
  FtuCl.freeKByte = 1000;
  FtuCl.remoteListChanged = 1;
  FtuCl.state = FTU_CL_READY;
  StrCopyBounded(FtuCl.errorText, "", sizeof FtuCl.errorText);
  form.Timer1Timer();
  EXPECT_EQ(form.Clb_Remote->count(), 3);
  EXPECT_FALSE(Item(form.Clb_Remote, "..")->flags() & Qt::ItemIsEnabled);
  EXPECT_EQ(form.Pnl_RemoteFiles->text(), "0 files / 0 kByte selected, 12 kByte used, 1000 kByte free.");
  Item(form.Clb_Remote, "my file")->setCheckState(Qt::Checked);
  // The ticked row maps back to the same index in the client's remote table.
  EXPECT_EQ(FtuCl.remote[2].selected, 1);
  EXPECT_EQ(form.Pnl_RemoteFiles->text(), "1 file  / 4 kByte selected, 12 kByte used, 1000 kByte free.");
  EXPECT_EQ(form.Pnl_Status->text(), "Listening");
  EXPECT_FALSE(form.MI_Stop->isEnabled());
  // The connect step's wait of 3 s before its command has just begun, and the
  // stopped clock keeps it from ending during the timer's poll.
  Clock_SetManual(true);
  FtuCl.state = FTU_CL_CONNECTING;
  FtuCl.connectSubState = 2;
  FtuCl.subStateTime = FTU_ReadClock();
  form.Timer1Timer();
  // The clock mode is global and has to be running again for whatever follows.
  Clock_SetManual(false);
  EXPECT_EQ(form.Pnl_Status->text(), "Connecting (2)");
  EXPECT_TRUE(form.MI_Stop->isEnabled());
  EXPECT_FALSE(form.MI_Send->isVisible());
  StrCopyBounded(FtuCl.errorText, "ERROR here", sizeof FtuCl.errorText);
  FtuCl.state = FTU_CL_PASSIVE;
  form.Timer1Timer();
  // With an error text present, the passive state shows that text in place of a state name.
  EXPECT_EQ(form.Pnl_Status->text(), "ERROR here");
  // A number outside the named states must still give a readable status.
  FtuCl.state = 9;
  form.Timer1Timer();
  EXPECT_EQ(form.Pnl_Status->text(), "Unknown state (9).");
}

}  // namespace
