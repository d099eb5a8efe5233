// The font items of the Tools menu on the main window (offscreen).
#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>

#include <string>

#include "demo_window.h"
#include "modal_answer.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "model/device_types.h"
#include "platform/message_box.h"
#include "toolbase/list_box_f.h"

namespace {
// The hook is a plain function and can capture nothing, so the box's text reaches the test through
// this global.
std::string g_boxText;
int RecordBox(const char* text, const char*, uint32_t, int32_t) {
  g_boxText = text ? text : "";
  return 1;
}

class UserFontsWindowTest : public DemoWindowTest {};

TEST_F(UserFontsWindowTest, EditWithAMissingEditorShowsTheBoxOnTheDirectoriesTab) {
  auto* tools = form_->findChild<QMenu*>("Tools");
  ASSERT_NE(tools, nullptr);
  auto* edit = tools->findChild<QAction*>("Menu_FontEditor");
  ASSERT_NE(edit, nullptr);
  // The constants are global too; the old value is put back at the end of the test.
  const int32_t funcs = terminal_constants.graph_funcs_s;
  terminal_constants.graph_funcs_s = funcs | 0x100;
  // The menu is never really opened, so its signal is sent by hand; the item's state is refreshed
  // there, and each check needs a fresh signal first.
  emit tools->aboutToShow();
  EXPECT_TRUE(edit->isEnabled());
  FontEditSlot = 3;  // the editor works on a slot: the items are off
  emit tools->aboutToShow();
  EXPECT_FALSE(edit->isEnabled());
  FontEditSlot = -1;
  emit tools->aboutToShow();

  // Nothing creates this file, so the launch has to fail.
  const std::string missing = dir_ / "no-editor";
  StrCopyBounded(ToolDirs.FontEditor, missing.c_str(), sizeof ToolDirs.FontEditor);
  MsgBox_SetHook(RecordBox);
  {
    // Must be in place before trigger(), which does not return until the slot list is answered.
    // Row 1 is the second of the six slots; another dialog or count gets the other answer.
    ScopedModalAnswer answer([](QDialog* d) {
      auto* list = dynamic_cast<TListBoxF*>(d);
      if (!list || list->ListBox1->count() != 6) return 2;
      list->ListBox1->setCurrentRow(1);
      return 1;
    });
    edit->trigger();
  }
  // A failed launch must release the slot, or the font items would stay disabled.
  EXPECT_EQ(FontEditSlot, -1);
  EXPECT_EQ(g_boxText.rfind("Could not launch the Font Editor / Converter utility :\r\n \"" + missing + "\"", 0), 0u)
      << g_boxText;
  EXPECT_EQ(form_->PageControl1->currentWidget(), form_->TS_GeneralSettings);
  terminal_constants.graph_funcs_s = funcs;
}
}  // namespace
