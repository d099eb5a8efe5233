/*
 * Edits one bargraph of a display line. LoadFromBargraph parses the line into Record and fills the
 * controls; a change in a control runs ApplyChanges, which reads all of them back into Record
 * through StoreToBargraph. While busy_ is above zero those change signals are ignored, so filling
 * the controls from code starts no store. While the window is visible, a timer moves TestValue
 * through the range and redraws the preview from Record. The display line itself is not written
 * here: the result stays in Record, Colours and VariableText.
 */
#include "pageeditor/bargraph_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/disp_state.h"
#include "display/lcd/lcd_driver.h"
#include "project/colour_names.h"
#include "base/common_text.h"
#include "project/project_editing.h"
#include "project/tool_module.h"
#include "pageeditor/element_controls.h"
#include "pageeditor/page_preview.h"
#include "platform/guards.h"
#include "pageeditor/page_preview_render.h"
#include "toolbase/string_grid_view.h"
#include "toolbase/colour_picker.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"
#include "toolbase/list_fillers.h"
#include "base/translation.h"

namespace {
std::string Cp(const QLineEdit* e) { return QStringToCp1252(e->text()); }
// Writes the dollar sign and four upper-case hex digits, so 0x55AA gives $55AA. A 16-bit value
// needs no more digits, so the text fits the buffer.
QString Pattern(uint16_t p) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "$%04X", p);
  return buf;
}
QString Picture(double v) { return QString::fromStdString(FormatPicture2(v)); }
// "####0.0#": at least one decimal, at most two.
QString TestValueText(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  // A final zero goes only when the point is not directly before it: 12.50 becomes 12.5, 12.00
  // becomes 12.0 and 12.34 stays.
  if (s.size() > 1 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
  return QString::fromStdString(s);
}
// A combo without a selection reports -1, which counts as entry 0. The mask keeps the result in
// 0..3, so it fits a two-bit field and can index a table of four.
int Item(const QComboBox* c) { return std::max(0, c->currentIndex()) & 3; }
}  // namespace

TBargraphDlgForm::TBargraphDlgForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TBargraphDlgForm");
  setWindowTitle("Bargraph properties");
  setWindowFlag(Qt::Tool);
  setMinimumSize(700, 450);
  // The signal is connected after the initial text is set. A store during construction would read
  // control pointers that are not assigned yet.
  auto edit = [this](const char* name, const char* text = "") {
    auto* e = Named<QLineEdit>(name, QString::fromLatin1(text), this);
    connect(e, &QLineEdit::textChanged, this, [this] { ApplyChanges(); });
    return e;
  };
  auto combo = [this](const char* name, QStringList items) {
    // The entries are added before connecting for the same reason: the first one moves the index
    // from -1 to 0 and would start a store.
    auto* c = Named<QComboBox>(name, this);
    c->addItems(items);
    connect(c, &QComboBox::currentIndexChanged, this, [this] { ApplyChanges(); });
    return c;
  };
  auto check = [this](const char* name, const char* caption) {
    // clicked comes from the user only, so setChecked in LoadFromBargraph raises no signal here.
    auto* c = Named<QCheckBox>(name, caption, this);
    connect(c, &QCheckBox::clicked, this, [this] { ApplyChanges(); });
    return c;
  };
  auto radio = [this](const char* name, const char* caption) {
    auto* r = Named<QRadioButton>(name, caption, this);
    connect(r, &QRadioButton::clicked, this, [this] { ApplyChanges(); });
    return r;
  };
  Ed_BarWidth = edit("Ed_BarWidth", "128");
  Ed_BarHeight = edit("Ed_BarHeight", "16");
  const BargraphCombos lists = MakeBargraphCombos(this, [this] { ApplyChanges(); });
  CB_BarOrient = lists.orient;
  CB_BarFrameStyle = lists.frameStyle;
  CB_BarTickStyle = lists.tickStyle;
  Ed_BarTickCount = edit("Ed_BarTickCount");
  CB_BarLabel = lists.label;
  Ed_BarFillPattern = edit("Ed_BarFillPattern");
  Ed_BarErasePattern = edit("Ed_BarErasePattern");
  Chk_BarUseVarRange = check("Chk_BarUseVarRange", "from VAR-def");
  Ed_BarScaleMin = edit("Ed_BarScaleMin");
  Ed_BarScaleMax = edit("Ed_BarScaleMax");
  Chk_FlipMinMax = check("Chk_FlipMinMax", "flip on display");
  RBtn_OrigMin = radio("RBtn_OrigMin", "min value");
  RBtn_OrigMax = radio("RBtn_OrigMax", "max value");
  RBtn_OrigUser = radio("RBtn_OrigUser", "other:");
  Ed_BarOrigin = edit("Ed_BarOrigin");
  Ed_TargetValue = edit("Ed_TargetValue");
  CB_TargetValueOptions = combo("CB_TargetValueOptions", {"no indicator", "thin line", "small rectangle", "bold rectangle"});
  Ed_TargetFillPattern = edit("Ed_TargetFillPattern");
  CB_TargPeakType = combo("CB_TargPeakType", {"Max value", "Min value", "Min+Max value", "Target value"});
  static const char* const kTypes[4] = {"normal BAR", "Needle", "Stripe", "Block"};
  auto* types = Named<QGroupBox>("RGR_BarGraphType", this);
  auto* typeRows = new QVBoxLayout(types);
  // The layout moves the buttons into the group box. Radio buttons exclude each other among
  // siblings, so this set must not share a parent with the origin buttons.
  for (int i = 0; i < 4; ++i) {
    RGR_BarGraphType[i] = radio(("RGR_BarGraphType" + std::to_string(i)).c_str(), kTypes[i]);
    typeRows->addWidget(RGR_BarGraphType[i]);
  }
  CB_DisplVarName = Named<QComboBox>("CB_DisplVarName", this);
  // Editable, so that a name missing from the list can still be shown and typed.
  CB_DisplVarName->setEditable(true);
  connect(CB_DisplVarName, &QComboBox::currentTextChanged, this, [this] { ApplyChanges(); });
  Grp_Colours = Named<QGroupBox>("Grp_Colours", "Colours", this);
  auto* colourRow = new QHBoxLayout(Grp_Colours);
  static const char* const kColours[3] = {"Ed_DisplFgColor", "Ed_DisplBgCol1", "Ed_DisplBgCol2"};
  for (int i = 0; i < 3; ++i) {
    ColourEdits[i] = edit(kColours[i]);
    ColourEdits[i]->setParent(Grp_Colours);
    ColourEdits[i]->installEventFilter(this);
    colourRow->addWidget(ColourEdits[i]);
  }
  auto* previewGroup = Named<QGroupBox>("Grp_Preview", "Preview", this);
  previewGroup->setAttribute(Qt::WA_OpaquePaintEvent);
  auto* previewRows = new QVBoxLayout(previewGroup);
  Img_Preview = Named<QLabel>("Img_Preview", previewGroup);
  Lab_TestValue1 = Named<QLabel>("Lab_TestValue1", previewGroup);
  previewRows->addWidget(Img_Preview, 1);
  previewRows->addWidget(Lab_TestValue1);
  Btn_OK = DialogButton(this, "Btn_OK", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_HelpOnBargraph = DialogButton(this, "Btn_HelpOnBargraph", "Help");
  // Cancel does not undo anything: Record already follows each edit, so the caller must use it
  // only when the dialog was accepted.
  connect(Btn_OK, &QPushButton::clicked, this, [this] {
    StoreToBargraph(&Record);
    accept();
  });
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Btn_HelpOnBargraph, &QPushButton::clicked, this, [] { Help_ShowTopic(175); });
  Timer1 = Named<QTimer>("Timer1", this);
  // Ten ticks a second with a step of 2 % each make one sweep of the range last about five
  // seconds.
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  auto* g = new QGridLayout;
  auto label = [this](const char* t) { return new QLabel(QString::fromLatin1(t), this); };
  int r = 0;
  g->addWidget(label("Width"), r, 0), g->addWidget(Ed_BarWidth, r, 1);
  g->addWidget(label("Height"), r, 2), g->addWidget(Ed_BarHeight, r++, 3);
  g->addWidget(label("Orientation"), r, 0), g->addWidget(CB_BarOrient, r, 1);
  g->addWidget(label("Frames"), r, 2), g->addWidget(CB_BarFrameStyle, r++, 3);
  g->addWidget(label("Ticks"), r, 0), g->addWidget(CB_BarTickStyle, r, 1);
  g->addWidget(label("Count"), r, 2), g->addWidget(Ed_BarTickCount, r++, 3);
  g->addWidget(label("Labels"), r, 0), g->addWidget(CB_BarLabel, r++, 1);
  g->addWidget(label("Fill"), r, 0), g->addWidget(Ed_BarFillPattern, r, 1);
  g->addWidget(label("Erase"), r, 2), g->addWidget(Ed_BarErasePattern, r++, 3);
  auto* range = new QGroupBox("Scale Range", this);
  auto* rangeRow = new QHBoxLayout(range);
  for (QWidget* w : std::initializer_list<QWidget*>{Chk_BarUseVarRange, Ed_BarScaleMin, Ed_BarScaleMax, Chk_FlipMinMax})
    w->setParent(range), rangeRow->addWidget(w);
  g->addWidget(range, r++, 0, 1, 4);
  auto* origin = new QGroupBox("Bar Origin", this);
  auto* originRow = new QHBoxLayout(origin);
  // The three origin buttons get a parent of their own and so form a separate exclusive set.
  for (QWidget* w : std::initializer_list<QWidget*>{RBtn_OrigMin, RBtn_OrigMax, RBtn_OrigUser, Ed_BarOrigin})
    w->setParent(origin), originRow->addWidget(w);
  g->addWidget(origin, r++, 0, 1, 4);
  auto* indicator = new QGroupBox("Target/Peak Indic.", this);
  auto* indicatorRow = new QHBoxLayout(indicator);
  for (QWidget* w : std::initializer_list<QWidget*>{Ed_TargetValue, CB_TargetValueOptions, Ed_TargetFillPattern,
                                                    CB_TargPeakType})
    w->setParent(indicator), indicatorRow->addWidget(w);
  g->addWidget(indicator, r++, 0, 1, 4);
  g->addWidget(types, r, 0, 1, 2);
  g->addWidget(Grp_Colours, r++, 2, 1, 2);
  g->addWidget(label("Variable"), r, 0), g->addWidget(CB_DisplVarName, r++, 1, 1, 3);
  auto* columns = new QHBoxLayout;
  columns->addLayout(g);
  columns->addWidget(previewGroup, 1);
  auto* v = new QVBoxLayout(this);
  v->addLayout(columns);
  AddButtonRow(v, Btn_OK, Btn_Cancel, Btn_HelpOnBargraph);
}

TBargraphDlgForm::~TBargraphDlgForm() = default;

void TBargraphDlgForm::LoadFromBargraph(const EEP_DisplDef& line) {
  // The setters below raise change signals. Without this count the first of them would store
  // half-filled controls over the Record that is being loaded.
  ScopedCount<int32_t> busy(busy_);
  Colours[0] = line.fc, Colours[1] = line.bc, Colours[2] = line.b2;
  // The name may fill its array without a terminator, hence the bounded length.
  VariableText.assign(line.vn, size_t(StrLenBounded(line.vn, sizeof line.vn)));
  FillVariableCombo(CB_DisplVarName, VariableText.c_str());
  // If the combo shows nothing after filling, the name goes in as typed text. Otherwise the next
  // store would read an empty name and lose it.
  if (CB_DisplVarName->currentText().isEmpty()) CB_DisplVarName->setEditText(Cp1252ToQString(VariableText));
  int16_t geometry[4] = {line.xp, line.yp, line.wp, line.hp};
  BAR_Init(&Record, geometry);
  ParseBargraphDefinition(line.fs, &Record);
  // The record was initialised with an array local to this function, so a pointer to it must not
  // outlive the call.
  Record.geometry = nullptr;
  BargraphRecord& b = Record;
  Ed_BarWidth->setText(QString::number(b.width));
  Ed_BarHeight->setText(QString::number(b.height));
  // The low two bits hold the orientation and bit 4 the flip, so 5 selects the second entry and
  // ticks the flip box. Values other than 1 in the low bits show the first entry.
  CB_BarOrient->setCurrentIndex((b.orientation & 3) == 1 ? 1 : 0);
  Chk_FlipMinMax->setChecked(b.orientation & 4);
  // Styles above 3 show the first entry, and the next store then writes 0 for them.
  CB_BarFrameStyle->setCurrentIndex(b.frame_style > 3 ? 0 : b.frame_style);
  CB_BarTickStyle->setCurrentIndex(b.tick_style > 3 ? 0 : b.tick_style);
  CB_BarLabel->setCurrentIndex(b.label_size > 3 ? 0 : b.label_size);
  Ed_BarTickCount->setText(QString::number(b.tick_count));
  RGR_BarGraphType[b.graph_type & 3]->setChecked(true);
  // The indicator byte holds two choices: bits 0 and 1 the shape, bits 4 and 8 the kind. For
  // example, 9 is a thin line (1) for the minimum (8), and a kind of 0 is the target value.
  CB_TargetValueOptions->setCurrentIndex(b.indicator & 3);
  const int kind = b.indicator & 12;
  CB_TargPeakType->setCurrentIndex(kind == 4 ? 0 : kind == 8 ? 1 : kind == 12 ? 2 : 3);
  Ed_BarFillPattern->setText(Pattern(b.fill_pattern));
  Ed_BarErasePattern->setText(Pattern(b.erase_pattern));
  Ed_TargetFillPattern->setText(Pattern(b.indicator_pattern));
  // Colours can be edited only when the display has at least two bits per pixel.
  Grp_Colours->setEnabled(LCD_Screen.bitsPerPixel >= 2);
  for (int i = 0; i < 3; ++i) {
    ColourEdits[i]->setText(QString::fromLatin1(ColourToText(Colours[i])));
    PaintColourEdit(ColourEdits[i]);
  }
  // A zero in the low two bits means that the limits come from the variable. They replace those in
  // Record only if the variable is found and has a range; otherwise the parsed limits remain.
  const bool fromVariable = (b.range_source & 3) == 0;
  Chk_BarUseVarRange->setChecked(fromVariable);
  if (fromVariable) {
    const int slot = FindVariableSlot(VariableText.c_str());
    float lo, hi;
    if (slot >= 0 && DISP_GetVariableRange(slot, &lo, &hi)) b.minimum = lo, b.maximum = hi;
  }
  Ed_BarScaleMin->setEnabled(!fromVariable);
  Ed_BarScaleMax->setEnabled(!fromVariable);
  Ed_BarScaleMin->setText(Picture(b.minimum));
  Ed_BarScaleMax->setText(Picture(b.maximum));
  Ed_TargetValue->setText(Picture(b.target_value));
  Ed_BarOrigin->setText(Picture(b.origin_value));
  (b.origin_mode == 0 ? RBtn_OrigMin : b.origin_mode == 1 ? RBtn_OrigMax : RBtn_OrigUser)->setChecked(true);
}

// Only the bargraph values go to r. Colours, VariableText and the enabled state of the limit
// fields belong to the dialog and change whichever record is passed.
void TBargraphDlgForm::StoreToBargraph(BargraphRecord* r) {
  ScopedCount<int32_t> busy(busy_);
  static const uint32_t kDefaults[3] = {7, 0, 0};
  for (int i = 0; i < 3; ++i) Colours[i] = TextToColour(Cp(ColourEdits[i]).c_str(), nullptr, kDefaults[i]);
  bool ok = false;
  // While the user retypes a size the text can be empty for a moment. The conversion then fails
  // and the previous width or height stays.
  int v = Ed_BarWidth->text().toInt(&ok);
  if (ok) r->width = v;
  v = Ed_BarHeight->text().toInt(&ok);
  if (ok) r->height = v;
  // Rebuilds the byte that loading took apart: entry 1 with the flip ticked gives 1 | 4 = 5.
  r->orientation = uint8_t(Item(CB_BarOrient) | (Chk_FlipMinMax->isChecked() ? 4 : 0));
  r->frame_style = uint8_t(Item(CB_BarFrameStyle));
  r->tick_style = uint8_t(Item(CB_BarTickStyle));
  r->label_size = uint8_t(Item(CB_BarLabel));
  int type = 0;
  for (int i = 0; i < 4; ++i)
    if (RGR_BarGraphType[i]->isChecked()) type = i;
  r->graph_type = uint8_t(type);
  r->range_source = Chk_BarUseVarRange->isChecked() ? 0 : 1;
  // The table follows the order of the combo entries and must stay the inverse of the mapping in
  // LoadFromBargraph. A bold rectangle (3) with Min+Max (12) gives 15.
  static const uint8_t kKinds[4] = {4, 8, 12, 0};
  r->indicator = uint8_t(Item(CB_TargetValueOptions) | kKinds[Item(CB_TargPeakType)]);
  // The count and the patterns have fixed fallbacks, whereas the limits, target and origin below
  // fall back to their present values, so a half-typed number does not disturb them.
  r->tick_count = ParseIntOrDefault(Cp(Ed_BarTickCount).c_str(), 10);
  r->fill_pattern = uint16_t(ParseIntOrDefault(Cp(Ed_BarFillPattern).c_str(), 0xFFFF));
  r->erase_pattern = uint16_t(ParseIntOrDefault(Cp(Ed_BarErasePattern).c_str(), 0x1144));
  r->indicator_pattern = uint16_t(ParseIntOrDefault(Cp(Ed_TargetFillPattern).c_str(), 0x55AA));
  r->minimum = float(ParseFloatOrDefault(Cp(Ed_BarScaleMin).c_str(), r->minimum));
  r->maximum = float(ParseFloatOrDefault(Cp(Ed_BarScaleMax).c_str(), r->maximum));
  r->target_value = float(ParseFloatOrDefault(Cp(Ed_TargetValue).c_str(), r->target_value));
  r->origin_value = float(ParseFloatOrDefault(Cp(Ed_BarOrigin).c_str(), r->origin_value));
  r->origin_mode = RBtn_OrigMin->isChecked() ? 0 : RBtn_OrigMax->isChecked() ? 1 : 2;
  // The name is cut after conversion, so the limit of 64 counts code page bytes.
  VariableText = QStringToCp1252(CB_DisplVarName->currentText()).substr(0, 64);
  Ed_BarScaleMin->setEnabled(!Chk_BarUseVarRange->isChecked());
  Ed_BarScaleMax->setEnabled(!Chk_BarUseVarRange->isChecked());
}

// Does not draw: while the window is shown, the next timer tick picks up the new Record.
void TBargraphDlgForm::ApplyChanges() {
  if (busy_ > 0) return;
  StoreToBargraph(&Record);
}

void TBargraphDlgForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The sweep starts at the minimum, so Record should be loaded before the window is shown.
  // Drawing here spares the wait for the first tick.
  TestValue = Record.minimum;
  DrawPreview();
  Timer1->start();
}

void TBargraphDlgForm::Timer1Timer() {
  // The timer ends itself on the first tick after the window is hidden; showEvent starts it again.
  if (!isVisible()) {
    Timer1->stop();
    return;
  }
  // The difference is taken in double because two large float limits of opposite sign could
  // overflow a float. A range of 0 to 100 advances by 2.
  TestValue += (double(Record.maximum) - double(Record.minimum)) * 0.02;
  // The negated comparison is also true for NaN, so such a value returns to the minimum. With the
  // limits reversed, say 100 to 0, each step to 98 exceeds the maximum and the value stays at 100.
  if (TestValue > Record.maximum || !(TestValue >= Record.minimum)) TestValue = Record.minimum;
  DrawPreview();
}

void TBargraphDlgForm::DrawPreview() {
  if (!preview_) preview_ = std::make_unique<TPagePreview>();
  const int w = LCD_Screen.width, h = LCD_Screen.height;
  if (w <= 0 || h <= 0) return;
  // The image is reallocated only when the display size changes; other ticks reuse it.
  if (PreviewImage.width() != w || PreviewImage.height() != h) PreviewImage = QImage(w, h, QImage::Format_RGB32);
  Lab_TestValue1->setText(TestValueText(TestValue));
  {
    // The braces end this scope before RenderPagePreview runs. If it can't be entered, the last
    // picture stays.
    PagePreviewScope scope(*preview_);
    if (!scope.ok()) return;
    LCD_ClearScreen();
    // Works on a copy, because the centred position and the redraw flag are meant for the preview
    // and must not reach the edited record.
    BargraphRecord bar = Record;
    bar.geometry = nullptr;
    const QWidget* group = Img_Preview->parentWidget();
    // Centres the bar in the smaller of group and display: a bar of 100 on a display of 128 in a
    // group of 300 starts at 14. A bar larger than the area starts at 0.
    bar.x = std::max(0, (std::min(group->contentsRect().width(), w) - bar.width) / 2);
    bar.y = std::max(0, (std::min(group->contentsRect().height(), h) - bar.height) / 2);
    bar.redraw = 1;
    LineValue value{};
    value.value = value.drawn = TestValue;
    value.minimum = value.maximum = TestValue;
    value.type = 2;
    value.valid = 1;
    // The page colours apply unless the bargraph has its own; 0x400000FF in Colours leaves the
    // page colour in force.
    uint32_t fg = DISP_PageTextColor(), bg = DISP_PageBackColor();
    if (Colours[0] != 0x400000FF) fg = Colours[0];
    if (Colours[1] != 0x400000FF) bg = Colours[1];
    DISP_SetColors(fg, bg);
    BAR_Draw(&bar, &value);
  }
  RenderPagePreview(preview_.get(), &PreviewImage);
  Img_Preview->setPixmap(QPixmap::fromImage(PreviewImage));
}

// Returning true consumes the double click, so the edit field does not also select a word.
bool TBargraphDlgForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick)
    for (QLineEdit* e : ColourEdits)
      if (watched == e) {
        OnColourDoubleClick(e);
        return true;
      }
  return QDialog::eventFilter(watched, event);
}

void TBargraphDlgForm::OnColourDoubleClick(QLineEdit* edit) {
  uint32_t colour = TextToColour(Cp(edit).c_str(), nullptr, 255);
  // A code without bit 0x10000 is converted first, because the picker is given just the low byte
  // as its index.
  if (!(colour & 0x10000)) colour = PaletteIndexToRgbCode(colour);
  int32_t index = int32_t(colour & 0xFF);
  if (ColourPickerSelect(TranslateText(0, "Select XUT colour"), &index) != 1) return;
  uint32_t picked = uint32_t(index & 0xFF) | 0x10000;
  ColourToNearestPaletteIndex(&picked);
  {
    // Holds back the store that setText would trigger; the explicit call at the end does it once,
    // after the field is repainted.
    ScopedCount<int32_t> busy(busy_);
    edit->setText(QString::fromLatin1(ColourToText(picked)));
    PaintColourEdit(edit);
  }
  StoreToBargraph(&Record);
}

namespace {
// A QPointer becomes null when the window is deleted, so no dangling pointer remains.
QPointer<TBargraphDlgForm> g_bargraph;
}
TBargraphDlgForm* BargraphDlgForm() { return SharedWindow(g_bargraph); }
