/*
 * Lets the user edit six bits of terminal_constants.graph_funcs_s through check boxes.
 * EditGraphicFunctionSupport fills the shared window from the word, runs it modally and writes the
 * bits back only after OK. GraphFuncBits ties a bit to a position, so both box arrays must list
 * the boxes in its order. The seventh box only displays what the firmware reports and isn't read
 * back.
 */
#include "shell/graph_func_support_form.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "model/device_types.h"
#include "project/tool_module.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"

// The bits have gaps, so a box's bit must be looked up here and can't be had by shifting its
// index.
const uint32_t GraphFuncBits[6] = {0x1, 0x10, 0x20, 0x40, 0x100, 0x1000};

uint32_t ApplyGraphicFunctionChecks(uint32_t word, const bool checked[6]) {
  // Bits outside the table pass through untouched. With word 0x8011 and only the second box
  // ticked, 0x1 is cleared, 0x10 stays and 0x8000 is kept: 0x8010.
  for (int i = 0; i < 6; ++i) word = checked[i] ? (word | GraphFuncBits[i]) : (word & ~GraphFuncBits[i]);
  return word;
}

namespace {
// A QPointer becomes null by itself when the window is deleted, so no dangling pointer is left
// here.
QPointer<TGraphFuncSupportForm> g_window;

QCheckBox* Box(QDialog* owner, const char* name, const char* caption) {
  auto* c = new QCheckBox(QString::fromUtf8(caption), owner);
  c->setObjectName(name);
  return c;
}
}  // namespace

TGraphFuncSupportForm* GraphFuncSupportForm() { return SharedWindow(g_window); }
void DestroyGraphFuncSupportForm() { DestroySharedWindow(g_window); }

TGraphFuncSupportForm::TGraphFuncSupportForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TGraphFuncSupportForm");
  setWindowTitle("Supported graphic functions");
  Chk_InverseScreen = Box(this, "Chk_InverseScreen", "Screen inversion supported (\"white on black\")");
  Chk_Buttons = Box(this, "Chk_Buttons", "Graphic Buttons supported");
  Chk_Bargraphs = Box(this, "Chk_Bargraphs", "Bargraphs supported");
  Chk_Diagrams = Box(this, "Chk_Diagrams", "Y(t) - Diagrams supported");
  Chk_UserFonts = Box(this, "Chk_UserFonts", "User-defineable FONTS supported");
  Chk_Touchscreen = Box(this, "Chk_Touchscreen", "Touchscreen");
  Chk_UseWidthAndHeightInExtraColumns =
      Box(this, "Chk_UseWidthAndHeightInExtraColumns", "Width and Height of display elements in extra columns");
  Btn_Ok = DialogButton(this, "Btn_Ok", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "&Help");
  auto* layout = new QVBoxLayout(this);
  for (QCheckBox* c : {Chk_InverseScreen, Chk_Buttons, Chk_Bargraphs, Chk_Diagrams, Chk_UserFonts, Chk_Touchscreen,
                       Chk_UseWidthAndHeightInExtraColumns})
    layout->addWidget(c);
  layout->addWidget(new QLabel("Take care not to exceed the target firmware capabilities", this));
  layout->addWidget(new QLabel("when modifying these settings .  Check the firmware info.", this));
  AddButtonRow(layout, Btn_Ok, Btn_Cancel, Btn_Help);
  // The codes 1 and 2 are the modal results that EditGraphicFunctionSupport returns. Escape gives
  // Qt's own 0, which isn't 1 and so stores nothing.
  connect(Btn_Ok, &QPushButton::clicked, this, [this] { done(1); });
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { done(2); });
  connect(Btn_Help, &QPushButton::clicked, this, [] { Help_ShowTopic(306); });
}

void TGraphFuncSupportForm::FormShow(uint32_t word) {
  QCheckBox* boxes[6] = {Chk_InverseScreen, Chk_Buttons, Chk_Bargraphs, Chk_Diagrams, Chk_UserFonts, Chk_Touchscreen};
  for (int i = 0; i < 6; ++i) boxes[i]->setChecked((word & GraphFuncBits[i]) != 0);
  for (QCheckBox* c : {Chk_Diagrams, Chk_UserFonts, Chk_Touchscreen}) c->setEnabled(true);
  // Shows a property of the firmware, not a bit of word, and is therefore disabled.
  Chk_UseWidthAndHeightInExtraColumns->setChecked(FirmwareSupports(0) != 0);
  Chk_UseWidthAndHeightInExtraColumns->setEnabled(false);
}

int EditGraphicFunctionSupport() {
  TGraphFuncSupportForm* f = GraphFuncSupportForm();
  f->FormShow(uint32_t(terminal_constants.graph_funcs_s));
  int r = ShowModal(f);
  if (r == 1) {
    QCheckBox* boxes[6] = {f->Chk_InverseScreen, f->Chk_Buttons,   f->Chk_Bargraphs,
                           f->Chk_Diagrams,      f->Chk_UserFonts, f->Chk_Touchscreen};
    bool checked[6];
    for (int i = 0; i < 6; ++i) checked[i] = boxes[i]->isChecked();
    // The word is read afresh after the dialog, so bits outside the six keep the value they have
    // now, not the one at opening. The casts keep the bit work unsigned while the field is signed.
    terminal_constants.graph_funcs_s =
        int32_t(ApplyGraphicFunctionChecks(uint32_t(terminal_constants.graph_funcs_s), checked));
  }
  return r;
}
