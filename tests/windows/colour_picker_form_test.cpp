// The colour picker window on real widgets (offscreen), answered through the
// modal hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

#include "temp_dir.h"
#include "python_lines.h"
#include "modal_answer.h"
#include "shell_env.h"
#include "toolbase/colour_picker.h"
#include "windows/colour_picker_form.h"

namespace {
// Checks the colour picker in three ways: the text and colours of its info panel, the index
// returned after clicks on the table, and the table's picture as an external Python script reads
// it. The panel and picture tests set currentIndex and call FormShow directly, while the selection
// test goes through ColourPickerSelect with a modal answer. The form is shared between calls, so
// TearDown destroys it and unregisters the window.
class ToolDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { app_ = MakeQtApplication(); }
  void TearDown() override {
    DestroyColorPickerF();
    ColourPicker_SetWindow(nullptr);
  }
  std::unique_ptr<QApplication> app_;
};

// Clicks (or double-clicks) the picker's table at a pixel and answers with the
// dialog's result.
std::function<int(QDialog*)> PickAt(int x, int y, bool dbl) {
  // Captured by value, because the returned function runs after PickAt's parameters are gone.
  return [=](QDialog* d) {
    auto* f = static_cast<TColorPickerF*>(d);
    // The same form serves several cases, so a result left by the one before must be cleared
    // first.
    f->setResult(0);
    if (dbl)
      QTest::mouseDClick(f->Img_ColorTable, Qt::LeftButton, {}, QPoint(x, y));
    else
      QTest::mouseClick(f->Img_ColorTable, Qt::LeftButton, {}, QPoint(x, y));
    // A double click has to accept by itself, so the form's own result is passed on; after a
    // single click the answer is cancel.
    return dbl ? f->result() : 2;
  };
}
}  // namespace

TEST_F(ToolDialogsTest, ColourPickerDescribesTheCurrentColourOnItsPanel) {
  struct Case {
    int32_t index;
    const char* text;
    QColor back, ink;
  } cases[] = {// named as the colour field writes the colour after OK: a standard colour by its number
               {255, "Color 7 : 100% R, 100% G, 100% B .", QColor(255, 255, 255), Qt::black},
               {7, "Color 4 : 100% R, 0% G, 0% B .", QColor(255, 0, 0), Qt::black},
               {0, "Color 0 : 0% R, 0% G, 0% B .", QColor(0, 0, 0), Qt::white},
               {1, "Color #100 : 14% R, 0% G, 0% B .", QColor(36, 0, 0), Qt::white}};
  TColorPickerF* f = ColorPickerF();
  // The low three bits of the index are red: 7 gives 255, and 1 gives about 255/7 = 36, shown as
  // 14%. Green and blue stay 0 in both cases.
  for (const Case& c : cases) {
    f->currentIndex = c.index;
    f->FormShow();
    EXPECT_EQ(f->Pnl_ColorInfo->text().toStdString(), c.text);
    EXPECT_EQ(f->Pnl_ColorInfo->palette().color(QPalette::Window), c.back) << c.index;
    EXPECT_EQ(f->Pnl_ColorInfo->palette().color(QPalette::WindowText), c.ink) << c.index;
  }
}

TEST_F(ToolDialogsTest, ColourPickerSelectsByClickAcceptsByDoubleClickAndCancelKeepsTheIndex) {
  int32_t index = 3;
  // With no window registered the call returns 0 at once; creating the form on the next line is
  // enough to make the later calls work.
  EXPECT_EQ(ColourPickerSelect("x", &index), 0);  // no window yet
  TColorPickerF* f = ColorPickerF();
  struct Case {
    int x, y;
    bool dbl;
    int result;
    int32_t index;
  } cases[] = {{130, 10, true, 1, 64}, {250, 250, true, 1, 255}, {5, 5, false, 0, 3}};
  for (const Case& c : cases) {
    // Set back to 3, which no accepted case yields, so the cancelled click at (5, 5) must show
    // exactly this value.
    index = 3;
    ScopedModalAnswer answer(PickAt(c.x, c.y, c.dbl));
    // A null title selects the default caption checked below.
    EXPECT_EQ(ColourPickerSelect(nullptr, &index), c.result) << c.x;
    EXPECT_EQ(index, c.index) << c.x;
    EXPECT_EQ(f->windowTitle(), "Select a colour (8 bit)");
  }
  // OK without touching the table returns the index that was passed in.
  ScopedModalAnswer answer([](QDialog*) { return 1; });
  index = 200;
  EXPECT_EQ(ColourPickerSelect("Select an XUT-compatible colour", &index), 1);
  EXPECT_EQ(index, 200);
  EXPECT_EQ(f->windowTitle(), "Select an XUT-compatible colour");
  EXPECT_EQ(f->currentIndex, 200);
}

TEST_F(ToolDialogsTest, ColourTablePictureHoldsEveryCellAndTheOutlineAsPilReadsIt) {
  TempDir dir;
  TColorPickerF* f = ColorPickerF();
  for (int32_t sel : {0, 64, 255, 0x92}) {
    f->currentIndex = sel;
    f->FormShow();
    const std::string png = dir / "table.png";
    // grab renders the widget as painted, outline included. The script gets the picture and the
    // selected index and prints the single line "ok" when both agree.
    ASSERT_TRUE(f->Img_ColorTable->grab().save(QString::fromStdString(png), "PNG"));
    auto lines = PythonScriptLines("tests/windows/colour_table_check.py", (png + " " + std::to_string(sel)).c_str());
    ASSERT_EQ(lines.size(), 1u) << sel;
    EXPECT_EQ(lines[0], "ok") << sel;
  }
}
