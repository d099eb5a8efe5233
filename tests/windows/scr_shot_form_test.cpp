// The screen-snapshot window, offscreen: its settings read back by Python's
// configparser, its fields and its bitmap.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include <cstring>
#include <filesystem>
#include <string>

#include "qt_app.h"
#include "platform/message_box.h"
#include "pty_pair.h"
#include "python_lines.h"
#include "shell/immediate_command.h"
#include "shell/tool_commands.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "windows/scr_shot_form.h"
#include "shell/editor_links.h"

namespace {

// Drives the snapshot form by calling its handlers directly, without user input, and checks the
// results from outside the form. The fixture points the settings path into a temporary folder and
// registers a port that answers the save dialog with a preset path and counts the requests.
// Settings written by OK are read back through a separate Python process, and saved pictures are
// reloaded with QImage.
struct SavePort : ToolCommandPort {
  std::string path;
  int asked = 0;
  int ChooseSaveFile(const FileDialogRequest& request, std::string* chosen) override {
    ++asked;
    EXPECT_STREQ(request.proposedName, "snapshot.bmp");
    *chosen = path;
    return 1;
  }
};

class ScrShotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    // The path must be set before a form is shown or confirmed, because ConfigValue reads the file
    // named by this same global buffer.
    std::strcpy(SettingsFilePath, (folder / "settings.ini").c_str());
    savedAdmin = HasAdminRights;
    HasAdminRights = 1;
    ToolSet.TerminalNodeID = 3;
    SetActiveToolPort(&port);
    InstallEditorLinks();  // the save dialog is the main window's
  }
  // Undoes the global state while the port member still exists, so no pointer to it outlives the
  // fixture.
  void TearDown() override {
    SetActiveToolPort(nullptr);
    HasAdminRights = savedAdmin;
    SettingsFilePath[0] = 0;
  }
  // Runs Python through the shell and returns the first output line without its line ending. A
  // failed start or a missing key gives an empty string, and the buffer limits a value to 63
  // characters. Setting optionxform to str makes key case matter.
  std::string ConfigValue(const char* key) {
    const std::string code = "import configparser,sys; c=configparser.ConfigParser(); c.optionxform=str; c.read(sys.argv[1]); print(c['SnapshotTool']['" + std::string(key) + "'])";
    const std::string cmd = std::string(PythonInterpreter()) + " -c \"" + code + "\" '" + SettingsFilePath + "'";
    FILE* pipe = popen(cmd.c_str(), "r");
    char line[64] = "";
    if (pipe && !std::fgets(line, sizeof line, pipe)) line[0] = 0;
    if (pipe) pclose(pipe);
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  TempFolder folder;
  SavePort port;
  int32_t savedAdmin = 0;
};

TEST_F(ScrShotTest, DefaultsAndTheObjectIndexTypedInHex) {
  TScrShot1 form;
  form.FormShow();
  EXPECT_EQ(form.Ed_ObjectIndex->text(), "$5080");
  EXPECT_EQ(form.Ed_NodeID->text(), "3");
  EXPECT_EQ(form.Ed_TimeoutSec->text(), "5");
  EXPECT_EQ(form.Shp_BusyLed->Colour(), QColor(Qt::gray));
  // Both hex spellings must store the same decimal number: 0x5080 is 5 * 4096 + 128 = 20608.
  for (const char* typed : {"$5080", "0x5080"}) {
    form.Ed_ObjectIndex->setText(typed);
    // Fields accept expressions: 2*4 is stored as 8, and #12 as 12.
    form.Ed_NodeID->setText("2*4");
    form.Ed_TimeoutSec->setText("#12");
    form.Btn_OKClick();
    EXPECT_EQ(form.result(), mrOk);
    EXPECT_EQ(ConfigValue("SdoObjectIndex"), "20608") << typed;
    EXPECT_EQ(ConfigValue("SdoNodeID"), "8");
    EXPECT_EQ(ConfigValue("SdoTimeout"), "12");
  }
  // Nothing captured: OK asked for no file.
  EXPECT_EQ(port.asked, 0);
  // Showing the form again displays the stored 8, not the typed 2*4.
  form.FormShow();
  EXPECT_EQ(form.Ed_NodeID->text(), "8");
}

TEST_F(ScrShotTest, StartSaysThereIsNoCaptureAndAPictureIsSavedAsBitmap) {
  TScrShot1 form;
  form.FormShow();
  form.Btn_ShootClick();
  EXPECT_FALSE(form.Ed_StatusLine->text().isEmpty());
  form.errorLine = 4;
  // The timer handler is called by hand, so the check needs no running event loop.
  form.Timer1Timer();
  EXPECT_EQ(form.Ed_StatusLine->text(), "Error in line# 4");
  QImage picture(32, 16, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  form.SetPicture(picture);
  port.path = folder / "shot.bmp";
  form.Btn_OKClick();
  EXPECT_EQ(port.asked, 1);
  QImage saved(QString::fromStdString(port.path));
  // A failed load gives an empty size, so the assertion stops before a pixel is read.
  ASSERT_EQ(saved.size(), QSize(32, 16));
  EXPECT_EQ(saved.pixelColor(5, 5), QColor(Qt::blue));
  // An existing file is overwritten only after a Yes.
  MsgBox_SetHook([](const char*, const char*, uint32_t, int32_t) { return int(mrNo); });
  // Red differs from the blue already on disk, so an overwrite despite the No answer would show in
  // the last check.
  picture.fill(Qt::red);
  form.SetPicture(picture);
  form.Btn_OKClick();
  MsgBox_SetHook(nullptr);
  EXPECT_EQ(QImage(QString::fromStdString(port.path)).pixelColor(5, 5), QColor(Qt::blue));
}

}  // namespace
