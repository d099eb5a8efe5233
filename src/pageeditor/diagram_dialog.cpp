/*
 * Edits one diagram element together with the global curve channels, with a live preview.
 * LoadDiagram copies the record into Work and fills the controls; user changes flow back through
 * ApplyChanges and ReadControls into Work, which a timer redraws. The channel grid is different:
 * its cells are written straight into DIA_Channels by ReadChannelGrid, so EditDiagram keeps a copy
 * to restore on cancel. busy_ marks changes made by the code itself, so that the signals they
 * raise are not taken for user input. Code that changes a channel first reads the grid, then
 * alters the channel, then fills the grid again.
 */
#include "pageeditor/diagram_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "display/disp_coords.h"
#include "display/lcd/lcd_driver.h"
#include "toolbase/page_tab_port.h"
#include "model/appl_data.h"
#include "project/colour_names.h"
#include "project/project_editing.h"
#include "runtime/display_vars.h"
#include "script/daq.h"
#include "toolbase/colour_picker.h"
#include "base/tool_link.h"
#include "base/tool_state.h"
#include "base/common_text.h"
#include "project/tool_module.h"
#include "pageeditor/element_codecs.h"
#include "pageeditor/element_dialog.h"
#include "pageeditor/page_preview.h"
#include "pageeditor/page_preview_render.h"
#include "toolbase/string_grid_view.h"
#include "platform/guards.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"
#include "toolbase/list_fillers.h"
#include "toolbase/string_edit_form.h"
#include "base/translation.h"

namespace {
// Special options: item -> options bit (the last item is never stored).
const uint8_t kSpecialBits[8] = {0x04, 0x10, 0x08, 0x02, 0x20, 0x40, 0x80, 0};
// The order has to match kSpecialBits, since the list row is the index into both arrays.
const char* const kSpecials[8] = {"don't clear old curve",
                                  "draw \"wiper\" at current position",
                                  "static display (no periodic update)",
                                  "scrolling display ( only for Y(t) diagram )",
                                  "scroll- and zoomable via touchscreen",
                                  "start acquisition only if this diagram gets VISIBLE",
                                  "invoke event-handlers in the script",
                                  "enable debugging"};
const char* const kHeaders[6] = {"Channel", "Source (Var/Expr)", "min value", "max value", "idle value",
                                 "Graph style"};
QString Picture(double v) { return QString::fromStdString(FormatPicture2(v)); }
std::string Cp(const QLineEdit* e) { return QStringToCp1252(e->text()); }

// Style items of the curve style menu, in menu order, with their styles.
const struct {
  // The menu order differs from the style numbers, so a style is looked up here and not derived
  // from the item's position.
  const char* text;
  int32_t style;
} kStyleItems[6] = {{"&Dots", 0},        {"&Lines, normal", 1},        {"Lines, do&tted", 4},
                    {"Lines, das&hed", 5}, {"&Gray filling pattern", 3}, {"Solid &fill", 2}};

// The red byte is the lowest one in this order: 0x0000FF becomes QColor(255, 0, 0).
QColor WindowsColour(uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

// The channel grid: a double click on a style cell pops the style menu in place
// of an editor, and the dialog can end the cell editing.
class ChannelGrid : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;
  // Commits the open cell editor before closing it, so that the text typed so far reaches the cell
  // item. Without this a following ReadChannelGrid would see the old text and the refill would
  // drop the input.
  void EndEditing() {
    if (state() != EditingState) return;
    if (QWidget* editor = indexWidget(currentIndex())) {
      commitData(editor);
      closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
  }

 protected:
  // Refusing the edit keeps the editor from opening underneath the style menu. Other triggers,
  // such as a key press, still open the style cell as text, which ReadChannelGrid then parses.
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
    if (trigger == DoubleClicked && index.column() == 5) return false;
    return QTableWidget::edit(index, trigger, event);
  }
};

// Draws the sample line of the style cells over the cell's text.
class StyleCellDelegate : public QStyledItemDelegate {
 public:
  // The dialog is only borrowed. The delegate is a child of the grid and the grid belongs to the
  // dialog, so the pointer stays valid as long as cells are painted.
  StyleCellDelegate(const TDiagDlgForm* dialog, QObject* parent) : QStyledItemDelegate(parent), dialog_(dialog) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    // The sample drawing changes pen and render hints, and the same painter goes on to the next
    // cells.
    painter->save();
    dialog_->SG_ChannelsDrawCell(*painter, option.rect, index.row());
    painter->restore();
  }

 private:
  const TDiagDlgForm* dialog_;
};

// The colour menu's items are drawn in their colours.
class ColourMenuStyle : public QProxyStyle {
 public:
  // A menu item's style option carries no index, so the item is recognised by its text. The
  // palette names must therefore be set as item texts unchanged; separators, "Other ..." and
  // unknown texts give -1 and are drawn normally.
  static int32_t IndexOf(const QStyleOption* option) {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (!item || item->menuItemType == QStyleOptionMenuItem::Separator) return -1;
    for (int32_t i = 0; i < 8; ++i)
      if (item->text == QLatin1String(PaletteIndexToName(uint32_t(i)))) return i;
    return -1;
  }
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const int32_t index = element == CE_MenuItem ? IndexOf(option) : -1;
    if (index < 0) return QProxyStyle::drawControl(element, option, painter, widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    TDiagDlgForm::DrawColorMenueItem(*painter, item->rect, uint32_t(index), item->state & State_Selected,
                                     item->checked);
  }
  // Has to select the same items as drawControl, or the coloured rows would be laid out with the
  // size of normal ones.
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    if (type == CT_MenuItem && IndexOf(option) >= 0) return TDiagDlgForm::MeasureColorMenueItem();
    return QProxyStyle::sizeFromContents(type, option, size, widget);
  }
};
}  // namespace

// Builds the three tabs and wires the controls. The choice of signal matters: clicked and
// activated come from the user only, while textChanged and currentIndexChanged also fire when the
// code fills a control, so their handlers depend on the busy_ and UiUpdateCounter checks.
TDiagDlgForm::TDiagDlgForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TDiagDlgForm");
  setWindowTitle("Diagram properties");
  setWindowFlag(Qt::Tool);
  setMinimumSize(630, 455);
  PageControl1 = Named<QTabWidget>("PageControl1", this);
  TS_Layout = Named<QWidget>("TS_Layout");
  TS_Options = Named<QWidget>("TS_Options");
  TS_Specials = Named<QWidget>("TS_Specials");
  PageControl1->addTab(TS_Layout, "Layout and preview");
  PageControl1->addTab(TS_Options, "Channels, Mode, Timebase");
  PageControl1->addTab(TS_Specials, "Special");
  // Each keystroke is applied at once, so the preview follows while a number is being typed.
  // Half-typed text that is no number leaves the old value in the record.
  auto edit = [this](const char* name, QWidget* parent) {
    auto* e = Named<QLineEdit>(name, parent);
    connect(e, &QLineEdit::textChanged, this, [this] { ApplyChanges(); });
    return e;
  };
  auto combo = [](const char* name, QWidget* parent, QStringList items) {
    auto* c = Named<QComboBox>(name, parent);
    c->addItems(items);
    return c;
  };

  // ---- layout and preview ----
  auto* layout = new QGridLayout(TS_Layout);
  auto* previewGroup = Named<QGroupBox>("Grp_Preview", "Preview", TS_Layout);
  // Tells Qt not to erase the background before painting, which avoids flicker while the preview
  // is replaced ten times a second.
  previewGroup->setAttribute(Qt::WA_OpaquePaintEvent);
  auto* scroll = Named<QScrollArea>("ScrollBox1", previewGroup);
  Img_Preview = Named<QLabel>("Img_Preview", scroll);
  Img_Preview->setAttribute(Qt::WA_OpaquePaintEvent);
  scroll->setWidget(Img_Preview);
  (new QVBoxLayout(previewGroup))->addWidget(scroll);
  layout->addWidget(previewGroup, 0, 0, 1, 4);
  auto* screen = Named<QGroupBox>("Grp_Screen", "Screen Area", TS_Layout);
  auto* sg = new QGridLayout(screen);
  Ed_Left = edit("Ed_Left", screen);
  Ed_Top = edit("Ed_Top", screen);
  Ed_Width = edit("Ed_Width", screen);
  Ed_Height = edit("Ed_Height", screen);
  sg->addWidget(new QLabel("Left (x1)", screen), 0, 0), sg->addWidget(Ed_Left, 0, 1);
  sg->addWidget(new QLabel("Top (y1)", screen), 1, 0), sg->addWidget(Ed_Top, 1, 1);
  sg->addWidget(new QLabel(" Width", screen), 2, 0), sg->addWidget(Ed_Width, 2, 1);
  sg->addWidget(new QLabel("Height", screen), 3, 0), sg->addWidget(Ed_Height, 3, 1);
  layout->addWidget(screen, 1, 0);
  auto* chnls = Named<QGroupBox>("Grp_Chnls", "Visible Channels", TS_Layout);
  auto* cg = new QGridLayout(chnls);
  Ed_FirstChnl = edit("Ed_FirstChnl", chnls);
  Ed_LastChnl = edit("Ed_LastChnl", chnls);
  RBtn_ChnlsSplitAreas = Named<QRadioButton>("RBtn_ChnlsSplitAreas", "split areas", chnls);
  RBtn_ChnlsCombined = Named<QRadioButton>("RBtn_ChnlsCombined", "overlapping", chnls);
  // Choosing one button unchecks the other in the same group box, and only the clicked one
  // reports, so a change is applied once.
  for (QRadioButton* r : {RBtn_ChnlsSplitAreas, RBtn_ChnlsCombined})
    connect(r, &QRadioButton::clicked, this, [this] { ApplyChanges(); });
  cg->addWidget(new QLabel("first", chnls), 0, 0), cg->addWidget(Ed_FirstChnl, 0, 1);
  cg->addWidget(new QLabel("last", chnls), 1, 0), cg->addWidget(Ed_LastChnl, 1, 1);
  cg->addWidget(RBtn_ChnlsSplitAreas, 2, 0, 1, 2), cg->addWidget(RBtn_ChnlsCombined, 3, 0, 1, 2);
  layout->addWidget(chnls, 1, 1);
  static const char* const kGroups[4][2] = {
      {"Grp_LScale", "Left Scale"}, {"Grp_BScale", "Bottom Scale"}, {"Grp_RScale", "Right Scale"}, {"Grp_TScale", "Top Scale"}};
  static const char kLetters[4] = {'L', 'B', 'R', 'T'};
  // i is also the index into Work.scales, so the order left, bottom, right, top has to agree with
  // the DIA_SC_ constants that FillScaleControls compares with.
  for (int i = 0; i < 4; ++i) {
    auto* g = Named<QGroupBox>(kGroups[i][0], kGroups[i][1], TS_Layout);
    auto* gg = new QGridLayout(g);
    const std::string l(1, kLetters[i]);
    ScaleControls& s = Scales[i];
    const bool horizontal = i == 1 || i == 3;
    s.visible = Named<QCheckBox>(("Chk_" + l + "ScaleVis").c_str(), "visible", g);
    s.fromChannel = Named<QCheckBox>(("Chk_" + l + "ScaleUseVarRange").c_str(), horizontal ? "from Ch" : "from channel", g);
    s.min = edit(("Ed_" + l + "ScaleMin").c_str(), g);
    s.max = edit(("Ed_" + l + "ScaleMax").c_str(), g);
    s.size = edit(("Ed_" + l + "ScaleSize").c_str(), g);
    s.unit = edit(("Ed_" + l + "ScaleUnit").c_str(), g);
    // Limits the typed unit to 7 characters; ReadScaleControls bounds it again by the size of the
    // record's field.
    s.unit->setMaxLength(7);
    for (QCheckBox* c : {s.visible, s.fromChannel}) connect(c, &QCheckBox::clicked, this, [this] { ApplyChanges(); });
    gg->addWidget(s.visible, 0, 0), gg->addWidget(s.fromChannel, 0, 1);
    gg->addWidget(new QLabel("min", g), 1, 0), gg->addWidget(s.min, 1, 1);
    gg->addWidget(new QLabel("max", g), 2, 0), gg->addWidget(s.max, 2, 1);
    gg->addWidget(new QLabel(horizontal ? "Height" : "Width", g), 3, 0), gg->addWidget(s.size, 3, 1);
    gg->addWidget(new QLabel("Unit", g), 4, 0), gg->addWidget(s.unit, 4, 1);
    layout->addWidget(g, 2, i);
  }
  CB_BarLabel = combo("CB_BarLabel", TS_Layout, {"no labels", "small", "medium", "large"});
  CB_Grid = combo("CB_Grid", TS_Layout, {"no grid", "horizontal", "vertical", "both"});
  CHK_GridGrayed = Named<QCheckBox>("CHK_GridGrayed", "shaded", TS_Layout);
  for (QComboBox* c : {CB_BarLabel, CB_Grid})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { ApplyChanges(); });
  connect(CHK_GridGrayed, &QCheckBox::clicked, this, [this] { ApplyChanges(); });
  layout->addWidget(new QLabel("Labels", TS_Layout), 1, 2), layout->addWidget(CB_BarLabel, 1, 3);
  auto* gridRow = new QHBoxLayout;
  gridRow->addWidget(new QLabel("Grid", TS_Layout)), gridRow->addWidget(CB_Grid), gridRow->addWidget(CHK_GridGrayed);
  layout->addLayout(gridRow, 3, 0, 1, 4);

  // ---- channels, mode, time base ----
  auto* options = new QGridLayout(TS_Options);
  CB_XY_Mode = combo("CB_XY_Mode", TS_Options, {"Y(t)", "X/Y"});
  CB_Timebase = Named<QComboBox>("CB_Timebase", TS_Options);
  for (const DiagramTimeBase& t : kDiagramTimeBases) CB_Timebase->addItem(t.text);
  CB_TimeLabels = combo("CB_TimeLabels", TS_Options,
                        {"relative to current date and time", "relative to 'display.dia.timestamp_sec'",
                         "relative to start of data acquisition", "absolute, time of day (\"time since midnight\")",
                         "absolute, with date and time"});
  Ed_Persist = Named<QLineEdit>("Ed_Persist", TS_Options);
  // Only the flag changes here. The (X) and (Y) marks in the channel grid follow when the grid is
  // filled again.
  connect(CB_XY_Mode, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (UiUpdateCounter > 0 || busy_ > 0) return;
    Work.flags = uint8_t(i == 1 ? (Work.flags | DIAF_XY) : (Work.flags & ~DIAF_XY));
  });
  // Written to Work directly, because ReadControls does not read this box. A time base that is not
  // in the table therefore survives until the user picks another one.
  connect(CB_Timebase, &QComboBox::activated, this, [this](int i) {
    if (i >= 0 && i < 19) Work.tpp_ticks = kDiagramTimeBases[i].units;
  });
  connect(CB_TimeLabels, &QComboBox::activated, this, [this](int i) {
    if (i >= 0 && i <= 4) Work.time_label_mode = uint8_t(i);
  });
  // Has to be a ChannelGrid although the member is a plain table: other methods cast it with
  // static_cast to end the cell editing. Row 0 holds the headings, so channel c is in row c + 1.
  SG_Channels = Named<ChannelGrid>("SG_Channels", 13, 6, TS_Options);
  SG_Channels->setItemDelegateForColumn(5, new StyleCellDelegate(this, SG_Channels));
  SG_Channels->setContextMenuPolicy(Qt::CustomContextMenu);
  static const int kWidths[6] = {48, 96, 58, 53, 50, 83};
  for (int c = 0; c < 6; ++c) SG_Channels->setColumnWidth(c, kWidths[c]);
  SG_Channels->horizontalHeader()->hide();
  SG_Channels->verticalHeader()->hide();
  connect(SG_Channels, &QTableWidget::cellClicked, this, [this](int row, int) { SG_ChannelsClick(row); });
  connect(SG_Channels, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int col) { SG_ChannelsDblClick(row, col, QCursor::pos()); });
  // A right click does not raise cellClicked, so row selection, variable list and CurrentChannel
  // are brought up to date here. The grid is read before the menu opens because the menu shows the
  // channel's stored style.
  connect(SG_Channels, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    const int row = SG_Channels->rowAt(pos.y());
    if (row < 1 || row > 12) return;
    SG_Channels->setCurrentCell(row, std::max(0, SG_Channels->columnAt(pos.x())));
    SG_ChannelsClick(row);
    CurrentChannel = row - 1;
    ReadChannelGrid();
    PopupCurveStyleMenu(SG_Channels->viewport()->mapToGlobal(pos));
  });
  Pop_ChnlCurveStyle = Named<QMenu>("Pop_ChnlCurveStyle", this);
  for (int i = 0; i < 6; ++i) {
    QAction* a = Pop_ChnStyles[i] = Pop_ChnlCurveStyle->addAction(QString::fromLatin1(TranslateText(0, kStyleItems[i].text)));
    a->setCheckable(true);
    // Captured by value: the lambda runs long after the loop variable is gone.
    const int32_t style = kStyleItems[i].style;
    connect(a, &QAction::triggered, this, [this, style] { SetChannelStyle(style); });
  }
  Pop_ChnlCurveStyle->addSeparator();
  Pop_ChnLineWidthPixels = Pop_ChnlCurveStyle->addAction(QString::fromLatin1(TranslateText(0, "Line &width: 1 pixel")));
  connect(Pop_ChnLineWidthPixels, &QAction::triggered, this, [this] { Pop_ChnLineWidthPixelsClick(); });
  Pop_Colour = Pop_ChnlCurveStyle->addAction(QString::fromLatin1(TranslateText(0, "Colour ....")));
  connect(Pop_Colour, &QAction::triggered, this, [this] { Pop_ColourClick(QCursor::pos()); });
  Pop_Colours = Named<QMenu>("Pop_Colours", this);
  auto* colourStyle = new ColourMenuStyle;
  // setStyle does not take ownership, so the menu is made the parent and deletes the style
  // together with itself.
  colourStyle->setParent(Pop_Colours);
  Pop_Colours->setStyle(colourStyle);
  for (int i = 0; i < 8; ++i) {
    // ColourMenuStyle::IndexOf finds the items by exactly this text; a translated or decorated
    // name would lose its coloured drawing.
    QAction* a = Pop_ColourItems[i] = Pop_Colours->addAction(QLatin1String(PaletteIndexToName(uint32_t(i))));
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, i] { SetChannelColour(uint32_t(i)); });
  }
  Pop_OtherColour = Pop_Colours->addAction(QString::fromLatin1(TranslateText(0, "Other ...")));
  connect(Pop_OtherColour, &QAction::triggered, this, [this] { Pop_OtherColourClick(); });
  // The check marks are renewed on opening because both menus are shared by the twelve channels.
  for (QMenu* m : {Pop_ChnlCurveStyle, Pop_Colours})
    connect(m, &QMenu::aboutToShow, this, [this] { Pop_ChnlCurveStylePopup(); });
  LB_Variables = Named<QListWidget>("LB_Variables", TS_Options);
  // Also fires while the list is being refilled, when there may be no current item;
  // UpdateVariableButtons copes with that.
  connect(LB_Variables, &QListWidget::currentRowChanged, this, [this] { UpdateVariableButtons(); });
  Btn_CopyName = Named<QPushButton>("Btn_CopyName", "Copy Name", TS_Options);
  Btn_CopyNameAndRange = Named<QPushButton>("Btn_CopyNameAndRange", "Name+Range", TS_Options);
  Btn_AssignDAQ = Named<QPushButton>("Btn_AssignDAQ", "assign DAQ", TS_Options);
  Btn_AssignDAQ->setToolTip("modify channels and variables to use the DAQ for faster sampling");
  connect(Btn_CopyName, &QPushButton::clicked, this, [this] { CopyVariableToChannel(false); });
  connect(Btn_CopyNameAndRange, &QPushButton::clicked, this, [this] { CopyVariableToChannel(true); });
  connect(Btn_AssignDAQ, &QPushButton::clicked, this, [this] { Btn_AssignDAQClick(); });
  Btn_ApplyChnls = Named<QPushButton>("Btn_ApplyChnls", "Apply", TS_Options);
  connect(Btn_ApplyChnls, &QPushButton::clicked, this, [this] { Btn_ApplyChnlsClick(); });
  options->addWidget(new QLabel("Display Mode", TS_Options), 0, 0), options->addWidget(CB_XY_Mode, 0, 1);
  options->addWidget(new QLabel("Timebase (ms per step)", TS_Options), 1, 0), options->addWidget(CB_Timebase, 1, 1);
  options->addWidget(new QLabel("Time labels", TS_Options), 2, 0), options->addWidget(CB_TimeLabels, 2, 1);
  options->addWidget(new QLabel("Persistance", TS_Options), 3, 0), options->addWidget(Ed_Persist, 3, 1);
  options->addWidget(new QLabel("points", TS_Options), 3, 2);
  options->addWidget(SG_Channels, 4, 0, 1, 3);
  options->addWidget(new QLabel("Note: the CHANNELS are a global resource, used by ALL DIAGRAMS on ALL PAGES in your "
                                "application !",
                                TS_Options),
                     5, 0, 1, 3);
  options->addWidget(
      new QLabel("Visible channels on the current diagram are marked with an asterisk (*) .", TS_Options), 6, 0, 1, 3);
  options->addWidget(Btn_ApplyChnls, 7, 2);
  options->addWidget(new QLabel("Variables and DAQ channels", TS_Options), 0, 3);
  options->addWidget(LB_Variables, 1, 3, 4, 1);
  options->addWidget(Btn_CopyName, 5, 3);
  options->addWidget(Btn_CopyNameAndRange, 6, 3);
  options->addWidget(Btn_AssignDAQ, 7, 3);

  // ---- specials ----
  auto* specials = new QVBoxLayout(TS_Specials);
  CLB_Specials = Named<QListWidget>("CLB_Specials", TS_Specials);
  // The items are checkable but send nothing to ApplyChanges, so their state enters Work with the
  // next ReadControls, at the latest on "Apply" or "OK".
  for (const char* s : kSpecials) {
    auto* item = new QListWidgetItem(QString::fromLatin1(s), CLB_Specials);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  CB_BackgroundImage = Named<QComboBox>("CB_BackgroundImage", TS_Specials);
  CB_BackgroundImage->setEditable(true);
  Btn_Apply2 = Named<QPushButton>("Btn_Apply2", "Apply", TS_Specials);
  connect(Btn_Apply2, &QPushButton::clicked, this, [this] { Btn_ApplyChnlsClick(); });
  specials->addWidget(new QLabel("Special diagram options", TS_Specials));
  specials->addWidget(CLB_Specials);
  specials->addWidget(new QLabel("Background image (script : tCanvas)", TS_Specials));
  specials->addWidget(CB_BackgroundImage);
  specials->addWidget(Btn_Apply2);

  Btn_OK = DialogButton(this, "Btn_OK", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_HelpOnDiag = DialogButton(this, "Btn_HelpOnDiag", "&Help");
  connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Btn_HelpOnDiag, &QPushButton::clicked, this, [this] {
    QWidget* page = PageControl1->currentWidget();
    Help_ShowTopic(page == TS_Layout ? 181 : page == TS_Options ? 182 : page == TS_Specials ? 183 : 180);
  });
  Timer1 = Named<QTimer>("Timer1", this);
  Timer1->setInterval(100);
  // Redrawing from the timer shows live channel data and picks up edits to Work without a call
  // from each control. The timer stops itself when it finds the dialog hidden; showEvent starts it
  // again.
  connect(Timer1, &QTimer::timeout, this, [this] {
    if (isVisible()) UpdatePreview();
    else Timer1->stop();
  });
  auto* v = new QVBoxLayout(this);
  v->addWidget(PageControl1, 1);
  AddButtonRow(v, Btn_OK, Btn_Cancel, Btn_HelpOnDiag);
}

TDiagDlgForm::~TDiagDlgForm() = default;

// An edit without an entry in filled_ counts as changed, so its text is read rather than ignored.
bool TDiagDlgForm::Changed(QLineEdit* edit) const {
  auto it = filled_.find(edit);
  return it == filled_.end() || it->second != edit->text();
}

void TDiagDlgForm::Filled(QLineEdit* edit) { filled_[edit] = edit->text(); }

int TDiagDlgForm::EditDiagram(DiagramElement* record, int32_t channel) {
  ElementDialogScope open;
  DaqChannel saved[DIA_CHANNELS];
  // The channels are global and edited in place, so cancelling needs this copy. The record itself
  // needs none, since only Work changes before "OK".
  std::memcpy(saved, DIA_Channels, sizeof saved);
  LoadDiagram(record);
  if (channel < 0 || channel > 11) {
    PageControl1->setCurrentWidget(TS_Layout);
    channel = std::min<int32_t>(Work.first_channel, 11);
  } else {
    PageControl1->setCurrentWidget(TS_Options);
  }
  CurrentChannel = channel;
  // The heading takes row 0, so channel 3 is selected in row 4.
  SG_Channels->setCurrentCell(channel + 1, 1);
  const int result = exec();
  Timer1->stop();
  if (result == QDialog::Accepted) {
    *record = Work;
    return 1;
  }
  std::memcpy(DIA_Channels, saved, sizeof saved);
  return 0;
}

// With a null record the controls are filled again from the present Work. Filling the channel grid
// has to come before the scales, because a scale without limits of its own takes them from the
// grid's cells.
void TDiagDlgForm::LoadDiagram(const DiagramElement* record) {
  UiUpdateGuard updating;
  ScopedCount<int32_t> busy(busy_);
  if (record) Work = *record;
  Ed_Left->setText(QString::number(Work.x));
  Ed_Top->setText(QString::number(Work.y));
  Ed_Width->setText(QString::number(Work.width));
  Ed_Height->setText(QString::number(Work.height));
  Ed_FirstChnl->setText(QString::number(Work.first_channel));
  Ed_LastChnl->setText(QString::number(Work.last_channel));
  CB_BarLabel->setCurrentIndex(Work.label_font > 3 ? 0 : Work.label_font);
  CB_Grid->setCurrentIndex(Work.grid_style & 3);
  CHK_GridGrayed->setChecked(Work.grid_style & 4);
  (Work.stacked ? RBtn_ChnlsSplitAreas : RBtn_ChnlsCombined)->setChecked(true);
  CB_XY_Mode->setCurrentIndex(Work.flags & DIAF_XY ? 1 : 0);
  CB_Timebase->setCurrentIndex(DiagramTimeBaseIndex(Work.tpp_ticks));
  // An unknown mode leaves the box without a selection, and the stored value stays until an entry
  // is chosen.
  CB_TimeLabels->setCurrentIndex(Work.time_label_mode <= 4 ? Work.time_label_mode : -1);
  Ed_Persist->setText(QString::number(Work.points));
  FillChannelGrid();
  for (int i = 0; i < 4; ++i) FillScaleControls(i);
  for (int i = 0; i < 8; ++i)
    CLB_Specials->item(i)->setCheckState(kSpecialBits[i] && (Work.flags & kSpecialBits[i]) ? Qt::Checked : Qt::Unchecked);
  FillScriptSymbolCombo(CB_BackgroundImage, Work.background_canvas, 37);
  // A canvas name that is not among the script's symbols is still shown as text, so that
  // ReadControls does not replace it by another entry.
  if (CB_BackgroundImage->currentText() != Cp1252ToQString(Work.background_canvas))
    CB_BackgroundImage->setEditText(Cp1252ToQString(Work.background_canvas));
  filled_.clear();
  // Has to be the last step: from here on a text that differs from the one noted counts as user
  // input. The old notes are cleared first because the same controls may have shown another
  // diagram.
  for (QLineEdit* e : findChildren<QLineEdit*>()) Filled(e);
}

// Shows the scale's own limits when min is below max; otherwise it shows the range the diagram
// would get from a channel or from the time base. These substitutes only go into the edits, not
// into the record.
void TDiagDlgForm::FillScaleControls(int n) {
  ScopedCount<int32_t> busy(busy_);
  const DiagramScale& s = Work.scales[n];
  const ScaleControls& c = Scales[n];
  float lo = s.def_min, hi = s.def_max;
  if (!(lo < hi)) {
    const bool xy = Work.flags & DIAF_XY;
    int channel = -1;
    // In X/Y mode the first channel is the X axis, so the left scale takes the one after it, while
    // the bottom and top scales take the first itself.
    if (n == DIA_SC_LEFT) channel = Work.first_channel + (xy ? 1 : 0);
    else if (n == DIA_SC_RIGHT) channel = Work.last_channel;
    else if (xy) channel = Work.first_channel;
    if (channel >= 0 && channel <= 11) {
      auto cell = [this](int row, int col) {
        QTableWidgetItem* item = SG_Channels->item(row, col);
        return item ? QStringToCp1252(item->text()) : std::string();
      };
      // Takes what is typed in the grid, even if not applied yet, and falls back to the stored
      // channel limit when the cell holds no number.
      lo = float(ParseFloatOrDefault(cell(channel + 1, 2).c_str(), DIA_Channels[channel].minimum));
      hi = float(ParseFloatOrDefault(cell(channel + 1, 3).c_str(), DIA_Channels[channel].maximum));
    } else if (!xy) {
      const DiagramRect& plot = Work.scales[DIA_SC_PLOT].rect;
      lo = 0;
      // The time across the plot: pixels times ticks of 25 microseconds each. A plot 200 pixels
      // wide with 400 ticks per pixel covers 200 * 400 * 0.000025 = 2 seconds.
      hi = float((plot.x2 - plot.x1 + 1) * (Work.tpp_ticks * 0.000025));
    }
  }
  c.visible->setChecked(s.type & DIA_SCALE_VISIBLE);
  c.fromChannel->setChecked(s.type & DIA_SCALE_FROM_DATA);
  const QString colour = (s.type & DIA_SCALE_FROM_DATA) ? "color: gray;" : "";
  c.min->setStyleSheet(colour);
  c.max->setStyleSheet(colour);
  // The record holds seconds; with the unit "min" the edits show minutes, so 120 appears as 2.
  // ReadScaleControls multiplies by 60 again.
  if (std::strcmp(s.unit, "min") == 0) lo /= 60, hi /= 60;
  c.min->setText(Picture(lo));
  c.max->setText(Picture(hi));
  c.size->setText(QString::number(s.size));
  c.unit->setText(Cp1252ToQString(s.unit));
}

void TDiagDlgForm::ReadScaleControls(int n, DiagramScale* s) {
  const ScaleControls& c = Scales[n];
  // Replaces only the two low bits for visible and from-channel; the other bits of the type pass
  // through.
  s->type = uint8_t((s->type & ~3) | (c.visible->isChecked() ? DIA_SCALE_VISIBLE : 0) |
                    (c.fromChannel->isChecked() ? DIA_SCALE_FROM_DATA : 0));
  const QString colour = c.fromChannel->isChecked() ? "color: gray;" : "";
  c.min->setStyleSheet(colour);
  c.max->setStyleSheet(colour);
  StrCopyBounded(s->unit, Cp(c.unit).c_str(), sizeof s->unit);
  // Taken from the unit just read, so unit and limits typed together fit each other: "min" with a
  // maximum of 2 stores 120. Changing only the unit leaves the stored seconds as they are.
  const float factor = std::strcmp(s->unit, "min") == 0 ? 60.0f : 1.0f;
  // Only texts changed since the fill: the shown values are rounded, divided by
  // 60 or taken from a channel, and must not replace the record's.
  if (Changed(c.min)) s->def_min = float(ParseFloatOrDefault(Cp(c.min).c_str(), s->def_min / factor) * factor);
  if (Changed(c.max)) s->def_max = float(ParseFloatOrDefault(Cp(c.max).c_str(), s->def_max / factor) * factor);
  if (Changed(c.size)) s->size = ParseIntOrDefault(Cp(c.size).c_str(), s->size) & 0xFF;
  // The texts now agree with the record, so the next call skips them unless they are edited again.
  for (QLineEdit* e : {c.min, c.max, c.size, c.unit}) Filled(e);
}

// Carries the controls into the record, taking numbers only from edits that changed. Time base and
// time labels are absent because their handlers write to Work directly, and the channel grid is
// read by ReadChannelGrid.
void TDiagDlgForm::ReadControls(DiagramElement* r) {
  UiUpdateGuard updating;
  // Text that is no integer keeps the old value. It is noted as filled all the same, so it is not
  // parsed again until the user changes it.
  auto number = [this](QLineEdit* e, int32_t old) {
    if (!Changed(e)) return old;
    bool ok = false;
    const int v = e->text().trimmed().toInt(&ok);
    Filled(e);
    return ok ? int32_t(v) : old;
  };
  r->x = number(Ed_Left, r->x);
  r->y = number(Ed_Top, r->y);
  r->width = number(Ed_Width, r->width);
  r->height = number(Ed_Height, r->height);
  const int first = std::clamp<int32_t>(number(Ed_FirstChnl, r->first_channel), 0, 11);
  // The lower bound is the first channel, so the range is never empty: first 5 with last 3 gives
  // 5..5. The edit keeps showing the 3.
  const int last = std::clamp<int32_t>(number(Ed_LastChnl, r->last_channel), first, 11);
  const bool channels = first != r->first_channel || last != r->last_channel;
  r->first_channel = uint8_t(first);
  r->last_channel = uint8_t(last);
  r->stacked = RBtn_ChnlsSplitAreas->isChecked() ? 1 : 0;
  for (int i = 0; i < 4; ++i) {
    r->scales[i].index = uint8_t(i);
    ReadScaleControls(i, &r->scales[i]);
  }
  // A box without a selection reports -1, which is raised to 0 before masking.
  r->label_font = uint8_t(std::max(0, CB_BarLabel->currentIndex()) & 3);
  r->grid_style = uint8_t((std::max(0, CB_Grid->currentIndex()) & 3) | (CHK_GridGrayed->isChecked() ? 4 : 0));
  // Stops before the eighth option, whose bit is 0. Bits that have no list entry, such as the X/Y
  // flag, are left untouched as long as they are not among the seven.
  for (int i = 0; i < 7; ++i)
    r->flags = uint8_t(CLB_Specials->item(i)->checkState() == Qt::Checked ? (r->flags | kSpecialBits[i])
                                                                          : (r->flags & ~kSpecialBits[i]));
  if (Changed(Ed_Persist)) {
    bool ok = false;
    const int points = Ed_Persist->text().trimmed().toInt(&ok);
    // Unlike the other numbers, unreadable text here gives 100 points and not the previous value.
    r->points = ok ? points : 100;
    Filled(Ed_Persist);
  }
  StrCopyBounded(r->background_canvas, QStringToCp1252(CB_BackgroundImage->currentText()).substr(0, 40).c_str(),
                 sizeof r->background_canvas);
  // Asks for a complete redraw, since position, scales or channel range may have changed.
  r->redraw_all = 1;
  if (channels) {
    // Only the markers of the visible channels: the other cells keep what is typed.
    ScopedCount<int32_t> busy(busy_);
    for (int c = 0; c < 12; ++c) {
      const bool shown = c >= r->first_channel && c <= r->last_channel;
      QString mark = QString::number(c) + " " + (shown ? "*" : "");
      if (shown && (r->flags & DIAF_XY)) mark += c == r->first_channel ? " (X)" : " (Y)";
      if (QTableWidgetItem* item = SG_Channels->item(c + 1, 0)) item->setText(mark);
    }
  }
}

// Rewrites all cells from DIA_Channels, so text typed but not yet read is lost; callers that may
// have such input call ReadChannelGrid first.
void TDiagDlgForm::FillChannelGrid() {
  ScopedCount<int32_t> busy(busy_);
  SG_Channels->setRowCount(13);
  SG_Channels->setColumnCount(6);
  auto set = [this](int row, int col, const QString& text) {
    QTableWidgetItem* item = SG_Channels->item(row, col);
    // Items are created once and reused later; setItem passes their ownership to the table.
    if (!item) SG_Channels->setItem(row, col, item = new QTableWidgetItem);
    item->setText(text);
    if (row == 0 || col == 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    // Notes the text as filled, which lets ReadChannelGrid recognise cells edited since then.
    gridFilled_[row][col] = text;
  };
  for (int c = 0; c < 6; ++c) set(0, c, QString::fromLatin1(TranslateText(0, kHeaders[c])));
  for (int c = 0; c < 12; ++c) {
    const DaqChannel& ch = DIA_Channels[c];
    const bool shown = c >= Work.first_channel && c <= Work.last_channel;
    QString mark = QString::number(c) + " " + (shown ? "*" : "");
    // In X/Y mode channels 2..4 are marked "2 * (X)", "3 * (Y)" and "4 * (Y)".
    if (shown && (Work.flags & DIAF_XY)) mark += c == Work.first_channel ? " (X)" : " (Y)";
    set(c + 1, 0, mark);
    set(c + 1, 1, Cp1252ToQString(std::string(ch.source, size_t(StrLenBounded(ch.source, sizeof ch.source)))));
    set(c + 1, 2, QString::fromStdString(DiagramValueText(ch.minimum)));
    set(c + 1, 3, QString::fromStdString(DiagramValueText(ch.maximum)));
    set(c + 1, 4, QString::fromStdString(DiagramValueText(ch.idle)));
    set(c + 1, 5, QString::fromStdString(DiagramStyleCellText(ch.graph_style)));
  }
  SG_Channels->viewport()->update();  // the sample lines follow colour and style
  // Skipped while CopyVariableToChannel works through the list, which would otherwise lose its
  // selection.
  if (!keepVariables_) ShowVariablesForChannel(SG_Channels->currentRow() - 1);
}

// Makes the row's channel current and shows its source in the variable list. The DAQ button stays
// disabled for the heading, for an empty source and for a source that is a "daq[" channel already.
void TDiagDlgForm::SG_ChannelsClick(int32_t row) {
  if (busy_ > 0) return;
  ScopedCount<int32_t> busy(busy_);
  Btn_AssignDAQ->setEnabled(false);
  if (row < 1 || row > 12) return;
  CurrentChannel = row - 1;
  const char* source = DIA_Channels[CurrentChannel].source;
  if (!source[0]) return;
  ShowVariablesForChannel(CurrentChannel);
  if (std::strncmp(source, "daq[", 4) != 0) {
    const std::string caption = Language == LANGUAGE_GERMAN ? std::string("Verbinde '") + source + "' mit DAQ"
                                               : std::string("Connect '") + source + "' to DAQ";
    Btn_AssignDAQ->setText(Cp1252ToQString(caption));
    Btn_AssignDAQ->setEnabled(true);
  }
}

// A channel outside 0..11, such as the -1 of the heading row or of no selection, fills the list
// without a source to look for.
void TDiagDlgForm::ShowVariablesForChannel(int32_t channel) {
  ScopedCount<int32_t> busy(busy_);
  FillVariableList(LB_Variables, channel >= 0 && channel < 12 ? DIA_Channels[channel].source : nullptr, 3);
  UpdateVariableButtons();
}

void TDiagDlgForm::UpdateVariableButtons() {
  QListWidgetItem* item = LB_Variables->currentItem();
  const QString text = item ? item->text() : QString();
  Btn_CopyName->setEnabled(item != nullptr);
  // A range is offered only for names that begin with a capital letter; entries like "daq[0]"
  // start with a small one and have no variable range to copy.
  Btn_CopyNameAndRange->setEnabled(item && !text.isEmpty() && text[0] >= QLatin1Char('A') && text[0] <= QLatin1Char('Z'));
}

// Puts the selected name into the current channel, then moves on by one in both the grid and the
// list, so repeated clicks assign consecutive variables to consecutive channels.
void TDiagDlgForm::CopyVariableToChannel(bool withRange) {
  QListWidgetItem* item = LB_Variables->currentItem();
  const int row = SG_Channels->currentRow();
  if (!item || row < 1 || row > 12) return;
  ReadChannelGrid();  // what is typed in the grid is kept
  std::string text = QStringToCp1252(item->text()).substr(0, 64);
  // Cuts whatever follows the bracket: "daq[3] xyz" has its "]" at index 5 and shrinks to the six
  // characters "daq[3]".
  if (text.rfind("daq[", 0) == 0 && text.find(']') != std::string::npos) text.resize(text.find(']') + 1);
  DaqChannel& ch = DIA_Channels[row - 1];
  StrCopyBounded(ch.source, text.c_str(), sizeof ch.source);
  if (withRange) {
    const int slot = FindVariableSlot(text.c_str());
    float lo, hi;
    // If the variable is unknown or has no range, only the name is copied and the channel keeps
    // its limits.
    if (slot >= 0 && slot < 255 && DISP_GetVariableRange(slot, &lo, &hi)) ch.minimum = lo, ch.maximum = hi;
  }
  const int listRow = LB_Variables->currentRow();
  {
    // The rows anew; the list keeps its items for the next click.
    ScopedValue<bool> keep(keepVariables_, true);
    FillChannelGrid();
  }
  if (row < 12 && listRow + 1 < LB_Variables->count()) {
    // Selecting by code does not raise cellClicked, so CurrentChannel is set by hand. The new row
    // is row + 1, and its channel is one less, hence row.
    SG_Channels->setCurrentCell(row + 1, SG_Channels->currentColumn() < 0 ? 1 : SG_Channels->currentColumn());
    CurrentChannel = row;
    LB_Variables->setCurrentRow(listRow + 1);
  } else {
    LB_Variables->setCurrentRow(listRow);
  }
  UpdateVariableButtons();
}

// Switches the current channel from polling a source to a DAQ channel. A DAQ channel that samples
// the same source already is preferred; otherwise a free one is tied to the variable. The message
// doubles as the mark of success: while it is empty nothing has been assigned.
void TDiagDlgForm::Btn_AssignDAQClick() {
  if (CurrentChannel < 0 || CurrentChannel > 11) return;
  DaqChannel& ch = DIA_Channels[CurrentChannel];
  if (std::strncmp(ch.source, "daq[", 4) == 0) return;
  ReadChannelGrid();
  // A copy, because ch.source is overwritten before the old name is used in the message.
  const std::string old = ch.source;
  // One tick is 25 microseconds, so 40000 make a second: 400 ticks per step are 100 samples per
  // second. Zero ticks are caught to avoid a division by zero.
  const int32_t perSecond = Work.tpp_ticks > 0 ? 40000 / Work.tpp_ticks : 0;
  const bool german = Language == LANGUAGE_GERMAN;
  char message[700] = "";
  for (int i = 0; i < DAQ_CHANNELS && !message[0]; ++i)
    if (old == Daq_ChannelSourceName(i)) {
      std::snprintf(ch.source, sizeof ch.source, "daq[%d]", i);
      std::snprintf(message, sizeof message,
                    german ? "Diagrammkanal #%d verwendet jetzt die DAQ ('%s') statt '%s' f\xFCr schnellere Abtastung.\r\n"
                             "Keine XUT-Variablendefinition wurde ge\xE4ndert, weil bereits ein passender "
                             "Datenerfassungskanal existierte."
                           : "Diagram channel #%d has been modified to use the DAQ ('%s') instead of '%s' for faster "
                             "sampling.\r\nNo XUT-variable-definition has been modified, because a suitable Data "
                             "Acquisition channel already existed.",
                    int(CurrentChannel), ch.source, old.c_str());
    }
  if (!message[0]) {
    const int free = Daq_FindFreeChannel();
    const int slot = FindVariableSlot(old.c_str());
    // Needs both a free DAQ channel and a source that is a plain variable; for an expression,
    // which has no slot, nothing changes and no message appears.
    if (free >= 0 && slot >= 0 && slot < MAX_NR_OF_VARIABLES) {
      // The DAQ side stores the slot plus one while the variable's definition stores the channel
      // number itself. Both ends of the link have to be set together.
      DaqChannelSource[free] = slot + 1;
      APPL_VarDefs()[slot].DAQ_Channel = free;
      std::snprintf(ch.source, sizeof ch.source, "daq[%d]", free);
      std::snprintf(message, sizeof message,
                    german ? "Diagrammkanal #%d verwendet jetzt die DAQ ('%s') statt '%s' abzufragen, f\xFCr schnellere "
                             "Abtastung.\r\nDie XUT-Variablendefinition wurde ge\xE4ndert, um neue Werte in die DAQ "
                             "(Datenerfassung) einzuspeisen, mit der Abtastrate des Diagramms (zur Zeit %d Werte/Sekunde)."
                           : "Diagram channel #%d has been modified to use the DAQ ('%s') instead of polling '%s' for "
                             "faster sampling.\r\nThe XUT-variable-definition has been modified to feed new values into "
                             "the DAQ (Data Acquisition unit) now,using the diagram's sampling rate (currently %d "
                             "samples/second).",
                    int(CurrentChannel), ch.source, old.c_str(), int(perSecond));
    }
  }
  if (!message[0]) return;
  // The variable definitions may have changed, so the channel assignment and the variables table
  // are renewed before the grid shows the new source.
  APPL_AssignVarChannels();
  RefreshVariablesGrid();
  FillChannelGrid();
  ShowMessageBox(message, nullptr, 0x40, 665);
}

void TDiagDlgForm::SetChannelStyle(int32_t style) {
  if (CurrentChannel < 0 || CurrentChannel > 11) return;
  ReadChannelGrid();
  DaqChannel& ch = DIA_Channels[CurrentChannel];
  // The low four bits hold the style and the high four the line width less one, so the width
  // survives: 0x21 with style 5 becomes 0x25, still 3 pixels wide.
  ch.graph_style = uint8_t((ch.graph_style & 0xF0) | (style & 15));
  FillChannelGrid();
}

void TDiagDlgForm::SetChannelWidth(int32_t width) {
  if (CurrentChannel < 0 || CurrentChannel > 11) return;
  ReadChannelGrid();
  // Width 6 is stored as 5 in the high bits: style 1 with width 6 gives 0x51.
  width = std::clamp<int32_t>(width, 1, 6);
  DaqChannel& ch = DIA_Channels[CurrentChannel];
  ch.graph_style = uint8_t((ch.graph_style & 15) | ((width - 1) << 4));
  FillChannelGrid();
}

// Ends the cell editing first, so that a value still being typed is committed and read before the
// refill overwrites the cells.
void TDiagDlgForm::SetChannelColour(uint32_t colour) {
  if (CurrentChannel < 0 || CurrentChannel > 11) return;
  static_cast<ChannelGrid*>(SG_Channels)->EndEditing();
  ReadChannelGrid();
  DIA_Channels[CurrentChannel].colour = colour;
  FillChannelGrid();
}

void TDiagDlgForm::Pop_OtherColourClick() {
  if (CurrentChannel < 0 || CurrentChannel > 11) return;
  uint32_t colour = DIA_Channels[CurrentChannel].colour;
  // Values 0..7 are palette indices and are translated to the colour code that the picker works
  // with; for others the low byte is that code already.
  if (colour <= 7) colour = PaletteIndexToRgbCode(colour);
  int32_t index = int32_t(colour & 0xFF);
  if (ColourPickerSelect(TranslateText(0, "Select curve colour"), &index) != 1) return;
  // The added bit keeps picked colours apart from palette indices: code 5 is stored as 0x10005 and
  // is not mistaken for palette entry 5.
  SetChannelColour(0x10000u | uint32_t(index & 0xFF));
}

void TDiagDlgForm::SG_ChannelsDblClick(int32_t row, int32_t col, const QPoint& globalPos) {
  // On the heading row this becomes -1, which the style, width and colour methods reject by their
  // range checks.
  CurrentChannel = row - 1;
  ReadChannelGrid();
  if (row >= 1 && row <= 12 && col == 5) PopupCurveStyleMenu(globalPos);
}

void TDiagDlgForm::PopupCurveStyleMenu(const QPoint& globalPos) {
  if (CurrentChannel < 0 || CurrentChannel > 11) return;
  const uint8_t style = DIA_Channels[CurrentChannel].graph_style;
  for (int i = 0; i < 6; ++i) Pop_ChnStyles[i]->setChecked(kStyleItems[i].style == (style & 15));
  char caption[120];
  // The translated text serves as the format, so a translation has to keep exactly one %d. The
  // high bits hold the width less one: 0x20 shows as 3 pixels.
  std::snprintf(caption, sizeof caption, TranslateText(0, "Line &width: %d pixel"), (style >> 4) + 1);
  Pop_ChnLineWidthPixels->setText(QString::fromLatin1(caption));
  // popup returns at once, so the typed text is committed here, before a menu action can change
  // the channel and refill the grid.
  static_cast<ChannelGrid*>(SG_Channels)->EndEditing();
  Pop_ChnlCurveStyle->popup(globalPos);
}

void TDiagDlgForm::Pop_ChnlCurveStylePopup() {
  // On a display with one bit per pixel a curve colour has no effect; SG_ChannelsDrawCell draws
  // such samples in black as well.
  Pop_Colour->setEnabled(LCD_Screen.bitsPerPixel > 1);
  for (int i = 0; i < 8; ++i) PrepareColourItem(Pop_ColourItems[i], i);
}

// A colour picked through "Other ..." lies above the palette range, so then none of the eight
// items is checked.
void TDiagDlgForm::PrepareColourItem(QAction* item, int32_t index) {
  item->setData(index);
  item->setChecked(CurrentChannel >= 0 && CurrentChannel <= 11 && DIA_Channels[CurrentChannel].colour == uint32_t(index));
}

void TDiagDlgForm::Pop_ChnLineWidthPixelsClick() {
  if (CurrentChannel < 0 || CurrentChannel > 11) return;
  int result = 0;
  const int32_t width = EditNumberDialog(TranslateText(0, "Set Diagram Line Width"),
                                         TranslateText(0, "Enter the line width (1..6 PIXEL)"), "", 0, &result, 0,
                                         (DIA_Channels[CurrentChannel].graph_style >> 4) + 1);
  // The width is stored only on result 1, and SetChannelWidth brings a number outside 1..6 back
  // into range.
  if (result == 1) SetChannelWidth(width);
}

void TDiagDlgForm::Pop_ColourClick(const QPoint& globalPos) {
  static_cast<ChannelGrid*>(SG_Channels)->EndEditing();
  Pop_Colours->popup(globalPos);
}

void TDiagDlgForm::DrawColorMenueItem(QPainter& painter, const QRect& rect, uint32_t colour, bool selected,
                                      bool checked) {
  const uint32_t bgr = PaletteIndexToWindowsColour(colour);
  painter.save();
  painter.fillRect(rect, WindowsColour(bgr));
  // Picks the text colour by the top bit of the red byte: black from 128 on, white below.
  painter.setPen((bgr & 0x80) ? Qt::black : Qt::white);
  const QRect text = rect.adjusted(16, 0, 0, 0);
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QLatin1String(PaletteIndexToName(colour)));
  if (selected || checked)
    painter.drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, selected ? ">" : "*");
  painter.restore();
}

QSize TDiagDlgForm::MeasureColorMenueItem() { return QSize(100, 16); }

// Reads the channel and not the cell, so the sample shows the stored style and colour even while
// other text is typed in the cell.
void TDiagDlgForm::SG_ChannelsDrawCell(QPainter& painter, const QRect& rect, int32_t row) const {
  if (row < 1 || row > 12) return;
  const DaqChannel& ch = DIA_Channels[row - 1];
  const QColor colour = LCD_Screen.bitsPerPixel < 2 ? QColor(Qt::black) : WindowsColour(PaletteIndexToWindowsColour(ch.colour));
  const int style = ch.graph_style & 15;
  const Qt::PenStyle pen = style == 0 || style == 4 ? Qt::DotLine : style == 5 ? Qt::DashLine : Qt::SolidLine;
  painter.setRenderHint(QPainter::Antialiasing, false);
  // The sample is at most 5 pixels thick, so widths 5 and 6 look alike here. The line runs near
  // the lower edge to leave the cell's text readable.
  painter.setPen(QPen(colour, std::min((ch.graph_style >> 4) + 1, 5), pen, Qt::FlatCap));
  const int y = rect.y() + rect.height() - 5;
  painter.drawLine(rect.left(), y, rect.right(), y);
  painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
}

// Takes over only cells whose text differs from the last fill. The shown limits are formatted
// numbers, and parsing an untouched cell back could change the stored value.
void TDiagDlgForm::ReadChannelGrid() {
  ScopedCount<int32_t> busy(busy_);
  auto cell = [this](int row, int col, std::string* text) {
    QTableWidgetItem* item = SG_Channels->item(row, col);
    const QString t = item ? item->text() : QString();
    if (t == gridFilled_[row][col]) return false;  // not changed since the fill
    // Noted right away, so a second call does not take the same edit again and cannot undo a
    // change made to the channel in between.
    gridFilled_[row][col] = t;
    *text = QStringToCp1252(t);
    return true;
  };
  for (int c = 0; c < 12; ++c) {
    DaqChannel& ch = DIA_Channels[c];
    std::string t;
    if (cell(c + 1, 1, &t)) StrCopyBounded(ch.source, t.c_str(), sizeof ch.source);
    if (cell(c + 1, 2, &t)) ch.minimum = float(ParseFloatOrDefault(t.c_str(), ch.minimum));
    if (cell(c + 1, 3, &t)) ch.maximum = float(ParseFloatOrDefault(t.c_str(), ch.maximum));
    // An unreadable idle value becomes 0, whereas minimum and maximum keep their old values.
    if (cell(c + 1, 4, &t)) ch.idle = float(ParseFloatOrDefault(t.c_str(), 0));
    if (cell(c + 1, 5, &t)) ch.graph_style = DiagramParseStyleCell(t.substr(0, 80).c_str(), ch.graph_style);
  }
}

void TDiagDlgForm::ApplyChanges() {
  // Edits also report texts set by the code. Reading the controls in the middle of a fill would
  // mix the new record with values of controls not filled yet.
  if (UiUpdateCounter > 0 || busy_ > 0) return;
  ReadControls(&Work);
}

void TDiagDlgForm::Btn_ApplyChnlsClick() {
  ScopedCount<int32_t> busy(busy_);
  ReadControls(&Work);
  ReadChannelGrid();
  // Filling again after reading shows the values as they were understood, for example the old
  // limit in place of an unreadable one.
  FillChannelGrid();
  PageControl1->setCurrentWidget(TS_Layout);
  Work.redraw_all = 1;
  UpdatePreview();
}

// Reads both halves once more, because grid cells and special options are not applied while they
// are edited. EditDiagram copies Work to the caller's record after accept.
void TDiagDlgForm::Btn_OKClick() {
  ReadChannelGrid();
  ReadControls(&Work);
  Work.redraw_all = 1;
  accept();
}

void TDiagDlgForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  {
    // Draws the first picture at once rather than after the timer's first interval.
    ScopedCount<int32_t> busy(busy_);
    Work.redraw_all = 1;
    UpdatePreview();
  }
  Timer1->start();
}

// Draws Work with the present channels on the preview display and shows the result in the label.
// It returns early, keeping the last picture, when the display has no size or the preview cannot
// be entered.
void TDiagDlgForm::UpdatePreview() {
  if (!preview_) preview_ = std::make_unique<TPagePreview>();
  ScopedCount<int32_t> busy(busy_);
  const int w = LCD_Screen.width, h = LCD_Screen.height;
  if (w <= 0 || h <= 0) return;
  // The image is made anew only when the display size changes, not on each timer tick.
  if (PreviewImage.width() != w || PreviewImage.height() != h) PreviewImage = QImage(w, h, QImage::Format_RGB32);
  {
    PagePreviewScope scope(*preview_);
    if (!scope.ok()) return;
    LCD_ClearScreen();
    // Corrects the position in Work itself, so a diagram placed outside the display is also stored
    // with the corrected position on "OK". The edits keep the typed numbers.
    Work.x = std::clamp<int32_t>(Work.x, 0, w);
    Work.y = std::clamp<int32_t>(Work.y, 0, h);
    // The screen was just cleared, so a partial update would leave the parts that did not change
    // blank.
    Work.redraw_all = 1;
    DIA_Draw(&Work, DIA_Channels);
  }
  // Runs after the block above has closed, so the drawing on the preview display is finished and
  // its scope left before the picture is converted.
  RenderPagePreview(preview_.get(), &PreviewImage);
  Img_Preview->setPixmap(QPixmap::fromImage(PreviewImage));
  Img_Preview->resize(PreviewImage.size());
}

namespace {
// A QPointer turns null when the window is destroyed, for example together with its parent, so no
// dangling pointer remains here.
QPointer<TDiagDlgForm> g_diagram;
}
TDiagDlgForm* DiagDlgForm() { return SharedWindow(g_diagram); }
