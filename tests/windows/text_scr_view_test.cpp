// The tool's control of the remote terminal's text screen, filled from the cells.
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "devices/text_scr.h"
#include "windows/text_scr_view.h"
#include "qt_app.h"

namespace {

// Prints into the text screen's cells, renders them into a QTextEdit through the control adapter,
// and checks the resulting text and colours. The cells are module-wide state, so the fixture
// resets them before and after the test.
class TextScrTest : public ::testing::Test {
 protected:
  void SetUp() override { TextScr_ResetModule(); }
  void TearDown() override { TextScr_ResetModule(); }
};

TEST_F(TextScrTest, TheToolsControlIsFilledFromTheCells) {
  EnsureQtApplication();
  QTextEdit edit;
  TextScrRichEdit control(&edit);
  TextScr_SetSize(8, 2);
  TextScr_SetTextColour(12);
  TextScr_SetBackColour(0);
  TextScr_Clear();
  // Each row is padded to 8 cells, so {x} gains five spaces. Braces delimit groups in RTF and must
  // arrive as plain text.
  TextScr_Print("Gr\x81n\r\n{x}");
  ASSERT_EQ(TextScr_RenderRtf(&control), 1);
  EXPECT_EQ(edit.toPlainText().toStdString(), "Gr\xC3\xBCn    \n{x}     ");  // code page 850 0x81 is u-umlaut
  QTextCursor cursor(edit.document()->findBlockByNumber(1));
  // charFormat describes the character before the cursor, so one step right selects the opening
  // brace.
  cursor.movePosition(QTextCursor::Right);
  EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(cursor.charFormat().background().color(), QColor(0, 0, 0));
  // Nothing changed since the first rendering, so the second returns 0.
  EXPECT_EQ(TextScr_RenderRtf(&control), 0);
}

}  // namespace
