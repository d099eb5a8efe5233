/*
 * Carries out the common work of dialogs that edit a display line directly in its page record.
 * LoadLine stores a pointer to the line and a backup, and showing the dialog fills the controls
 * while the busy counter is raised. After that, each change of a connected control writes the
 * controls back to the line and runs the owner's callback, until done() keeps the result or
 * restores the backup. LoadLine therefore has to come before the dialog is shown. A separate scope
 * object switches the run mode while a dialog is open.
 */
#include "pageeditor/element_dialog.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "display/lcd/lcd_driver.h"
#include "project/colour_names.h"
#include "base/common_text.h"
#include "project/tool_module.h"
#include "pageeditor/line_panel.h"
#include "toolbase/string_grid_view.h"
#include "runtime/appl_reset.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"
#include "toolbase/colour_picker.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"
#include "toolbase/list_fillers.h"
#include "toolbase/editor_links.h"
#include "base/translation.h"

int32_t ElementDialogOpen = 0;

ElementDialogScope::ElementDialogScope() {
  // In nested scopes the inner one finds mode 2 and leaves paused_ false, so only the scope that
  // made the switch undoes it.
  if (APPL_GetRunMode() == 1) {
    APPL_SetRunMode(2);
    paused_ = true;
  }
  ++ElementDialogOpen;
}

ElementDialogScope::~ElementDialogScope() {
  if (ElementDialogOpen > 0) --ElementDialogOpen;
  // Mode 1 returns only if the mode is still 2; a mode set by other code in the meantime stays.
  if (paused_ && APPL_GetRunMode() == 2) APPL_SetRunMode(1);
}

int32_t PositionExpression(const std::string& text) {
  ScanCursorGuard cursor;
  // The interpreter reads directly from the buffer of text, so the pointer is good only for the
  // length of this call. The guard is declared first and is thus destroyed after the evaluation.
  Intp->ScanPtr = text.c_str();
  return CalcSum(0);
}

namespace {
// An edit with two step buttons "UD_..." that step its integer within lo..hi.
QWidget* WithSteps(QLineEdit* edit, const char* name, int lo, int hi, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Adding the edit to this layout makes box its parent; SetStepLimit relies on that to find the
  // buttons beside it.
  row->addWidget(edit, 1);
  auto* steps = Named<QWidget>(name, box);
  auto* col = new QVBoxLayout(steps);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  for (int step : {+1, -1}) {
    auto* b = new QToolButton(steps);
    b->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
    b->setFixedSize(14, 10);
    b->setObjectName(QString::fromLatin1(name) + (step > 0 ? "_Up" : "_Down"));
    col->addWidget(b);
    QObject::connect(b, &QToolButton::clicked, edit, [edit, step, lo, hi, b] {
      // A "lo" or "hi" property on the button takes precedence over the range given at
      // construction. Text that is not a plain integer counts as 0, so Up turns it into 1; at the
      // upper limit Up changes nothing.
      const int l = b->property("lo").isValid() ? b->property("lo").toInt() : lo;
      const int h = b->property("hi").isValid() ? b->property("hi").toInt() : hi;
      edit->setText(QString::number(std::clamp(edit->text().toInt() + step, l, h)));
    });
  }
  row->addWidget(steps);
  return box;
}

// Replaces the upper limit of both step buttons and leaves the lower one. hi must not be below the
// lower limit, since std::clamp requires an ordered range.
void SetStepLimit(QLineEdit* edit, int hi) {
  for (QToolButton* b : edit->parentWidget()->findChildren<QToolButton*>()) b->setProperty("hi", hi);
}
}  // namespace

TLineDialog::TLineDialog(QWidget* parent) : QDialog(parent) {
  ED_DisplXPos = Named<QLineEdit>("ED_DisplXPos", this);
  ED_DisplYPos = Named<QLineEdit>("ED_DisplYPos", this);
  Ed_DisplXZoom = Named<QLineEdit>("Ed_DisplXZoom", this);
  Ed_DisplYZoom = Named<QLineEdit>("Ed_DisplYZoom", this);
  static const char* const kColours[3] = {"Ed_DisplFgColor", "Ed_DisplBgColor", "Ed_DisplBgColor2"};
  static const char* const kHints[3] = {"foreground colour; set to -1 to use default value",
                                        "background colour; set to -1 to use default value",
                                        "2nd background colour (for gradients, etc)"};
  for (int i = 0; i < 3; ++i) {
    Colours[i] = Named<QLineEdit>(kColours[i], this);
    Colours[i]->setToolTip(kHints[i]);
    Colours[i]->installEventFilter(this);
  }
  CB_DisplDrawMode = Named<QComboBox>("CB_DisplDrawMode", this);
  for (const char* item : LinePanelDrawModes) CB_DisplDrawMode->addItem(item);
  Ed_VarExpr = Named<QLineEdit>("Ed_VarExpr", this);
  Ed_VarExpr->setMaxLength(64);
  Ed_VarExpr->installEventFilter(this);
  Btn_Ok = DialogButton(this, "Btn_Ok", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "Help");
  Btn_Ok->setDefault(true);
  connect(Btn_Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Btn_Help, &QPushButton::clicked, this, [this] { Help_ShowTopic(HelpTopic()); });
  // The controls are connected last, and line_ is still null here, so ApplyChanges returns before
  // it could reach the pure virtual ApplyToLine during construction.
  for (QLineEdit* e : {ED_DisplXPos, ED_DisplYPos, Ed_DisplXZoom, Ed_DisplYZoom, Colours[0], Colours[1], Colours[2],
                       Ed_VarExpr})
    Connect(e);
  Connect(CB_DisplDrawMode);
}

// textChanged is also emitted when the program sets the text, so the busy counter is what
// separates filling the controls from typing in them.
void TLineDialog::Connect(QLineEdit* edit) {
  connect(edit, &QLineEdit::textChanged, this, [this] { ApplyChanges(); });
}
void TLineDialog::Connect(QComboBox* combo) {
  connect(combo, &QComboBox::currentIndexChanged, this, [this] { ApplyChanges(); });
}

std::string TLineDialog::Text(const QLineEdit* edit) const { return QStringToCp1252(edit->text()); }

// Takes five rows: a start at row 10 returns 15. The step range up to 4095 holds until FillCommon
// narrows it to the screen.
int TLineDialog::AddCommonControls(QGridLayout* g, int row, const char* varLabel) {
  auto label = [this](const char* text) { return new QLabel(QString::fromLatin1(text), this); };
  g->addWidget(label("X-pos"), row, 0);
  g->addWidget(WithSteps(ED_DisplXPos, "UD_DisplXPos", 0, 4095, this), row, 1);
  g->addWidget(label("Y-pos"), row, 2);
  g->addWidget(WithSteps(ED_DisplYPos, "UD_DisplYPos", 0, 4095, this), row++, 3);
  g->addWidget(label("Zoom: X:"), row, 0);
  g->addWidget(Ed_DisplXZoom, row, 1);
  g->addWidget(label("Y:"), row, 2);
  g->addWidget(Ed_DisplYZoom, row++, 3);
  static const char* const kLabels[3] = {"fg=", "bg1=", "bg2="};
  auto* colours = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    colours->addWidget(label(kLabels[i]));
    colours->addWidget(Colours[i]);
  }
  g->addWidget(label("Colors"), row, 0);
  g->addLayout(colours, row++, 1, 1, 3);
  g->addWidget(label("Draw Mode"), row, 0);
  g->addWidget(CB_DisplDrawMode, row++, 1, 1, 3);
  // The object name matters: the icon dialog looks this label up by it to change the caption.
  auto* var = Named<QLabel>("Lab_DisplVarName", QString::fromLatin1(varLabel), this);
  g->addWidget(var, row, 0);
  g->addWidget(Ed_VarExpr, row++, 1, 1, 3);
  return row;
}

void TLineDialog::LoadLine(EEP_PageDef* page, int32_t slot, QWidget* owner, LineChangedCallback callback) {
  page_ = page;
  slot_ = slot;
  // A null page or a slot outside 0..MAX_COMMANDS_PER_PAGE-1 leaves line_ null, and filling,
  // applying and restoring are then skipped. Otherwise line_ points into the page, which must stay
  // alive while the dialog uses it.
  line_ = page && slot >= 0 && slot < MAX_COMMANDS_PER_PAGE ? &page->cmd[slot] : nullptr;
  if (line_) std::memcpy(&copy_, line_, sizeof copy_);
  owner_ = owner;
  callback_ = std::move(callback);
  busy_ = 1;
}

void TLineDialog::showEvent(QShowEvent* event) {
  // The counter is set, not incremented, which also ends the block that LoadLine started. Showing
  // the dialog again refills it from the line, which already contains the edits applied so far.
  busy_ = 1;
  if (line_) FillFromLine();
  busy_ = 0;
  QDialog::showEvent(event);
}

void TLineDialog::done(int result) {
  // accept() and reject() both arrive here. The restore does not run callback_, so the owner has
  // to look at the line again after a cancelled dialog.
  if (result != QDialog::Accepted && line_) std::memcpy(line_, &copy_, sizeof copy_);
  QDialog::done(result);
}

void TLineDialog::ApplyChanges() {
  if (busy_ > 0 || !line_) return;
  {
    // Raised so that controls changed while applying do not start another apply. The scope closes
    // before the callback, which therefore runs with the counter back at zero.
    BusyScope busy(busy_);
    ApplyToLine();
  }
  if (callback_) callback_(owner_);
}

void TLineDialog::FillCommon() {
  const EEP_DisplDef& d = line_->def.displ;
  // The highest position is one less than the screen size: a width of 480 allows 0 to 479.
  SetStepLimit(ED_DisplXPos, LCD_Screen.width - 1);
  SetStepLimit(ED_DisplYPos, LCD_Screen.height - 1);
  ED_DisplXPos->setText(QString::number(d.xp));
  ED_DisplYPos->setText(QString::number(d.yp));
  Ed_DisplXZoom->setText(QString::fromLatin1(ZoomToText(d.zx)));
  Ed_DisplYZoom->setText(QString::fromLatin1(ZoomToText(d.zy)));
  const uint32_t colours[3] = {d.fc, d.bc, d.b2};
  for (int i = 0; i < 3; ++i) Colours[i]->setText(QString::fromLatin1(ColourToText(colours[i])));
  // Below 8 bits per pixel the second background colour cannot be edited and shows -1. The next
  // apply converts that text into b2, whatever the line contained before.
  if (LCD_Screen.bitsPerPixel < 8) {
    Colours[2]->setEnabled(false);
    Colours[2]->setText("-1");
  } else {
    Colours[2]->setEnabled(true);
  }
  for (QLineEdit* e : Colours) PaintColourEdit(e);
  // The explicit length lets the name fill vn completely, without a terminator.
  Ed_VarExpr->setText(Cp1252ToQString(std::string(d.vn, size_t(StrLenBounded(d.vn, sizeof d.vn)))));
  // The remainder keeps the index inside the list: with 4 items a stored 6 shows item 2, and the
  // next apply stores 2. The list must not be empty.
  CB_DisplDrawMode->setCurrentIndex(d.dm % CB_DisplDrawMode->count());
}

void TLineDialog::ApplyCommon() {
  EEP_DisplDef& d = line_->def.displ;
  // Positions are evaluated as expressions, so a calculation can be typed as well as a number; the
  // result is narrowed to 16 bits.
  d.xp = int16_t(PositionExpression(Text(ED_DisplXPos)));
  d.yp = int16_t(PositionExpression(Text(ED_DisplYPos)));
  // With no item selected the index is -1 and the stored draw mode stays.
  if (CB_DisplDrawMode->currentIndex() >= 0) d.dm = uint8_t(CB_DisplDrawMode->currentIndex());
  StrCopyBounded(d.vn, Text(Ed_VarExpr).c_str(), sizeof d.vn);
  d.zy = uint8_t(TextToZoom(Text(Ed_DisplYZoom).c_str()));
  d.zx = uint8_t(TextToZoom(Text(Ed_DisplXZoom).c_str()));
  d.fc = TextToColour(Text(Colours[0]).c_str(), nullptr, 7);
  d.bc = TextToColour(Text(Colours[1]).c_str(), nullptr, 0);
  d.b2 = TextToColour(Text(Colours[2]).c_str(), nullptr, 0);
  for (QLineEdit* e : Colours) PaintColourEdit(e);
}

bool TLineDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    for (QLineEdit* e : Colours)
      if (watched == e) {
        ColorEditDoubleClick(e);
        // Returning true keeps the double-click from the edit, which would otherwise select a
        // word.
        return true;
      }
    if (watched == Ed_VarExpr) {
      Ed_VarExprDblClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TLineDialog::ColorEditDoubleClick(QLineEdit* edit) {
  uint32_t colour = TextToColour(Text(edit).c_str(), nullptr, 255);
  // Bit 0x10000 marks a code whose low byte is the index given to the picker; a value without the
  // bit is converted first. A picked index 5 becomes 0x10005 below.
  if (!(colour & 0x10000)) colour = PaletteIndexToRgbCode(colour);
  int32_t index = int32_t(colour & 0xFF);
  if (ColourPickerSelect(TranslateText(0, "Select foreground colour"), &index) != 1) return;
  uint32_t picked = uint32_t(index & 0xFF) | 0x10000;
  ColourToNearestPaletteIndex(&picked);
  edit->setText(QString::fromLatin1(ColourToText(picked)));  // applies through its change handler
}

void TLineDialog::Ed_VarExprDblClick() {
  if (!line_ || !page_) return;
  EEP_DisplDef& d = line_->def.displ;
  // The link receives only the page number and slot, not the edit, so an empty variable field gets
  // a placeholder in the record beforehand.
  if (!d.vn[0]) StrCopyBounded(d.vn, "<SelectVar>", sizeof d.vn);
  ReplaceVariablesLink(page_->hdr.page_nr, slot_);
  // The line already has this text, so it is shown with the counter raised and no apply follows.
  BusyScope busy(busy_);
  Ed_VarExpr->setText(Cp1252ToQString(std::string(d.vn, size_t(StrLenBounded(d.vn, sizeof d.vn)))));
}
