/*
 * Builds the property panel for one display line, fills it from a LinePanelView and writes each
 * edit back through the LinePanel_Set functions. The constructor connects the editors' signals to
 * handlers; most handlers return while UiUpdateCounter is raised, so filling the controls does not
 * write the line again. After a successful write AfterEdit refreshes the table and, where asked,
 * the page copy and the input check. X position, zoom, colour and size edits made while
 * PendingSimulatorPage is set are collected in deferred_, and ApplyDeferredEdits stores them
 * later. The icon, button and bargraph tabs are left to ElementTabs, which is filled last.
 */
#include "pageeditor/line_panel_view.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

#include "toolbase/editor_links.h"
#include "devices/audio.h"
#include "display/disp_bitmaps.h"
#include "display/disp_colors.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "project/colour_names.h"
#include "model/device_types.h"
#include "project/interp_error_report.h"
#include "project/tool_module.h"
#include "pageeditor/char_picker_form.h"
#include "pageeditor/display_line_table.h"
#include "pageeditor/line_panel.h"
#include "pageeditor/line_panel_tabs.h"
#include "pageeditor/page_tab.h"
#include "toolbase/string_grid_view.h"
#include "platform/guards.h"
#include "runtime/appl_reset.h"
#include "runtime/interp_script_query.h"
#include "toolbase/colour_picker.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/list_box_f.h"
#include "toolbase/list_fillers.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"

namespace {
// Bits of the editors that wait for the pending simulator switch.
enum : uint32_t { DEFER_X = 1, DEFER_ZOOM = 2, DEFER_COLOURS = 4, DEFER_SIZE = 8 };

// The order must match the LPT_ constants: the same index selects the widget in Tabs and the page
// in PC_DispLineProps, as in Tabs[LPT_BUTTON] and setCurrentIndex(LPT_TEXT). kTabCaptions runs
// parallel to it.
const char* const kTabNames[7] = {"TS_LineText", "TS_LineIcons", "TS_LineButton", "TS_LineBargraph",
                                  "TS_LineDiagram", "TS_Table", "TS_AnalogMeter"};
const char* const kTabCaptions[7] = {"Text", "Icon", "Button", "Bargraph", "Diagram", "Table", "Analog Meter"};
// Index 0 to 2 also selects the entry in Colours, ColourUpDowns and the view's colours, so this
// table and the next must keep the same order.
const char* const kColourNames[3] = {"Ed_DisplFgColor", "Ed_DisplBgColor", "Ed_DisplBgColor2"};
const char* const kColourUpDownNames[3] = {"UD_DisplFgColor", "UD_DisplBgColor", "UD_DisplBgColor2"};
// The index is the bit number in the line's flag byte. Entry 1 is therefore the 0x02 that the menu
// handlers test in def.displ.fl, and entry 4 is the box placed on the button tab.
const char* const kFlagCaptions[6] = {"Update output channel while editing", "use as menu item",
                                      "always redraw completely", "operable via touchscreen", "don't invert",
                                      "Edit on Virtual Keyboard"};

// The line functions take Windows-1252 text while the editors hold QString, so each value read
// from an edit for storing passes through here.
std::string Cp(const QLineEdit* e) { return QStringToCp1252(e->text()); }

// An edit with an up-down control "UD_...": the arrows step the edit's integer
// within lo..hi (the edit's change handler stores it).
QWidget* WithUpDown(QLineEdit* edit, const char* name, int lo, int hi) {
  auto* box = new QWidget(edit->parentWidget());
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* updown = Named<QWidget>(name, box);
  auto* arrows = new QVBoxLayout(updown);
  arrows->setContentsMargins(0, 0, 0, 0);
  arrows->setSpacing(0);
  for (int step : {+1, -1}) {
    auto* b = new QToolButton(updown);
    b->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
    b->setFixedSize(14, 10);
    b->setObjectName(QString::fromLatin1(name) + (step > 0 ? "_Up" : "_Down"));
    arrows->addWidget(b);
    // toInt gives 0 for empty or non-numeric text, so stepping starts from 0 and is then clamped:
    // with limits 2 to 16, an empty edit stepped up gives 1 and is set to 2. At a limit the text
    // stays the same, so textChanged is not emitted and nothing is stored.
    QObject::connect(b, &QToolButton::clicked, edit, [edit, step, lo, hi] {
      edit->setText(QString::number(std::clamp(edit->text().toInt() + step, lo, hi)));
    });
  }
  // Adding the edit to this layout moves it from its old parent into the box, so callers place the
  // returned box in their grid and not the edit itself.
  row->addWidget(edit, 1);
  row->addWidget(updown);
  return box;
}

// The list starts with two columns and no rows; ShowDisplayLineProperties passes it to the host,
// which fills it for the line.
QTableWidget* NewPropertyList(const char* name, QWidget* parent) {
  auto* list = Named<QTableWidget>(name, 0, 2, parent);
  list->setColumnWidth(0, 150);
  list->setColumnWidth(1, 209);
  list->verticalHeader()->hide();
  return list;
}
}  // namespace

// The order matters: widgets are created and their combos given items first, then laid out, and
// connected to the handlers last. Adding the first item to a combo changes its current index,
// which would already run a change handler if the connections were made earlier.
TDisplayLinePanel::TDisplayLinePanel(DisplayLinePanelHost* host, QWidget* parent) : QObject(parent), form_(host) {
  setObjectName("TDisplayLinePanel");
  ScrollB_DLprops = Named<QScrollArea>("ScrollB_DLprops", parent);
  // Created without a parent; ScrollB_DLprops takes ownership when setWidget is called at the end
  // of the layout code.
  TC_DisplayLineProp = Named<QWidget>("TC_DisplayLineProp");
  QWidget* p = TC_DisplayLineProp;
  auto edit = [p](const char* name) { return Named<QLineEdit>(name, p); };
  auto label = [p](const char* name, const char* caption) { return Named<QLabel>(name, caption, p); };
  auto tool = [p](const char* name, const char* caption) {
    auto* b = Named<QToolButton>(name, p);
    b->setText(caption);
    return b;
  };
  LAB_DisplayCmdProperties = label("LAB_DisplayCmdProperties", "");
  LAB_DisplayLineStatusMessage = label("LAB_DisplayLineStatusMessage", "");
  CB_DispLineType = Named<QComboBox>("CB_DispLineType", p);
  for (const char* item : LinePanelKindItems) CB_DispLineType->addItem(item);
  ED_DisplXPos = edit("ED_DisplXPos");
  ED_DisplYPos = edit("ED_DisplYPos");
  Ed_DisplElemWidth = edit("Ed_DisplElemWidth");
  Ed_DisplElemHeight = edit("Ed_DisplElemHeight");
  Lab_DisplElemWidth = label("Lab_DisplElemWidth", "Width");
  Lab_DisplElemHeight = label("Lab_DisplElemHeight", "Height");
  Ed_DisplXZoom = edit("Ed_DisplXZoom");
  Ed_DisplYZoom = edit("Ed_DisplYZoom");
  Btn_IncZoomX = tool("Btn_IncZoomX", "+");
  Btn_DecZoomX = tool("Btn_DecZoomX", "-");
  Btn_IncZoomY = tool("Btn_IncZoomY", "+");
  Btn_DecZoomY = tool("Btn_DecZoomY", "-");
  for (int i = 0; i < 3; ++i) {
    Colours[i] = edit(kColourNames[i]);
    ColourUpDowns[i] = Named<QSpinBox>(kColourUpDownNames[i], p);
    ColourUpDowns[i]->setRange(0, 255);
    // The spin box does not store anything itself. It changes the edit's text, whose textChanged
    // handler writes the colours. The counter test stops a value set during filling from
    // overwriting the text just shown.
    connect(ColourUpDowns[i], &QSpinBox::valueChanged, this, [this, i](int value) {
      if (UiUpdateCounter == 0) Colours[i]->setText(QString::number(value));
    });
  }
  ED_DisplVarRadix = edit("ED_DisplVarRadix");
  Ed_DisplControlID = edit("Ed_DisplControlID");
  Ed_DisplControlID->setMaxLength(11);
  ED_DisplFormatString = edit("ED_DisplFormatString");
  CB_DisplDrawMode = Named<QComboBox>("CB_DisplDrawMode", p);
  for (const char* item : LinePanelDrawModes) CB_DisplDrawMode->addItem(item);
  CB_DisplFont = Named<QComboBox>("CB_DisplFont", p);
  Lab_Font = label("Lab_Font", "Font");
  CB_DisplVarName = Named<QComboBox>("CB_DisplVarName", p);
  Ed_DisplMenuEventOrVarExpr = edit("Ed_DisplMenuEventOrVarExpr");
  Lab_DisplVarName = label("Lab_DisplVarName", "Variable");
  CB_DisplVarAccess = Named<QComboBox>("CB_DisplVarAccess", p);
  for (const char* item : LinePanelAccessItems) CB_DisplVarAccess->addItem(item);
  Ed_DisplMenuHotkey = edit("Ed_DisplMenuHotkey");
  Lab_DisplVarAccess = label("Lab_DisplVarAccess", "Access");
  PC_DispLineProps = Named<QTabWidget>("PC_DispLineProps", p);
  for (int i = 0; i < 7; ++i) {
    // addTab takes ownership of the page. Each page gets its layout right away because the code
    // below adds widgets through Tabs[...]->layout(), which would be null without it.
    Tabs[i] = Named<QWidget>(kTabNames[i]);
    PC_DispLineProps->addTab(Tabs[i], kTabCaptions[i]);
    new QVBoxLayout(Tabs[i]);
  }
  // Box 4 belongs to the button page and gets its place there; the grid loop further down skips it
  // for that reason.
  for (int bit = 0; bit < 6; ++bit)
    Flags[bit] = Named<QCheckBox>(LinePanelFlagBoxes[bit], kFlagCaptions[bit], bit == 4 ? Tabs[LPT_BUTTON] : p);
  Tabs[LPT_BUTTON]->layout()->addWidget(Flags[4]);
  Chk_InvertIconIf = Named<QCheckBox>("Chk_InvertIconIf", "invert if", Tabs[LPT_ICON]);
  Tabs[LPT_ICON]->layout()->addWidget(Chk_InvertIconIf);
  TableProperties = NewPropertyList("TableProperties", Tabs[LPT_TABLE]);
  Tabs[LPT_TABLE]->layout()->addWidget(TableProperties);
  AnalogMeterProperties = NewPropertyList("AnalogMeterProperties", Tabs[LPT_METER]);
  Tabs[LPT_METER]->layout()->addWidget(AnalogMeterProperties);
  Tabs[LPT_TEXT]->layout()->addWidget(ED_DisplFormatString);
  // help on the edit fields, the button and the bargraph tab
  for (auto [tab, name, caption, topic] : {std::tuple{LPT_TEXT, "Btn_HelpOnEditFields", "Edit fields", 129},
                                           std::tuple{LPT_BUTTON, "Btn_HelpOnButton", "Help", 170},
                                           std::tuple{LPT_BARGRAPH, "Btn_HelpOnBargraph", "Help", 175}}) {
    auto* help = Named<QPushButton>(name, caption, Tabs[tab]);
    Tabs[tab]->layout()->addWidget(help);
    connect(help, &QPushButton::clicked, this, [topic] { ShowHelpContext(topic); });
  }

  // The last widget of a grid row advances the counter with row++. A widget added behind it lands
  // in the next row, so new ones go before the one that increments.
  auto* grid = new QGridLayout(p);
  int row = 0;
  grid->addWidget(LAB_DisplayCmdProperties, row, 0);
  grid->addWidget(CB_DispLineType, row++, 1, 1, 3);
  grid->addWidget(new QLabel("X, Y", p), row, 0);
  grid->addWidget(WithUpDown(ED_DisplXPos, "UD_DisplXPos", 0, 65535), row, 1);
  grid->addWidget(WithUpDown(ED_DisplYPos, "UD_DisplYPos", 0, 65535), row++, 2);
  grid->addWidget(Lab_DisplElemWidth, row, 0);
  grid->addWidget(WithUpDown(Ed_DisplElemWidth, "UD_DisplElemWidth", 0, 32767), row, 1);
  grid->addWidget(Lab_DisplElemHeight, row, 2);
  grid->addWidget(WithUpDown(Ed_DisplElemHeight, "UD_DisplElemHeight", 0, 32767), row++, 3);
  grid->addWidget(new QLabel("Zoom", p), row, 0);
  auto* zoom = new QHBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(Ed_DisplXZoom), static_cast<QWidget*>(Btn_DecZoomX),
                     static_cast<QWidget*>(Btn_IncZoomX), static_cast<QWidget*>(Ed_DisplYZoom),
                     static_cast<QWidget*>(Btn_DecZoomY), static_cast<QWidget*>(Btn_IncZoomY)})
    zoom->addWidget(w);
  grid->addLayout(zoom, row++, 1, 1, 3);
  grid->addWidget(new QLabel("Colours", p), row, 0);
  for (int i = 0; i < 3; ++i) {
    auto* box = new QWidget(p);
    auto* pair = new QHBoxLayout(box);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->addWidget(Colours[i], 1);
    pair->addWidget(ColourUpDowns[i]);
    grid->addWidget(box, row, 1 + i);
  }
  ++row;
  grid->addWidget(Lab_Font, row, 0);
  grid->addWidget(CB_DisplFont, row, 1);
  grid->addWidget(CB_DisplDrawMode, row, 2);
  grid->addWidget(WithUpDown(ED_DisplVarRadix, "UD_DisplVarRadix", 2, 16), row++, 3);
  grid->addWidget(Lab_DisplVarName, row, 0);
  grid->addWidget(CB_DisplVarName, row, 1, 1, 2);
  // Shares its cells with CB_DisplVarName. Only one of the two is meant to be visible: filling
  // decides by expressionEdit, and picking the expression entry swaps them.
  grid->addWidget(Ed_DisplMenuEventOrVarExpr, row++, 1, 1, 2);
  grid->addWidget(Lab_DisplVarAccess, row, 0);
  grid->addWidget(CB_DisplVarAccess, row, 1);
  // Shares its cell with CB_DisplVarAccess: a menu item shows the hotkey edit, other lines show
  // the access combo.
  grid->addWidget(Ed_DisplMenuHotkey, row, 1);
  grid->addWidget(new QLabel("ID", p), row, 2);
  grid->addWidget(Ed_DisplControlID, row++, 3);
  // Two boxes per row, each two columns wide: bit 3 goes to row + 1, column 2, and bit 5 to row +
  // 2, column 2. The place of bit 4 at row + 2, column 0 stays empty, and the six bits take up
  // three rows in total.
  for (int bit = 0; bit < 6; ++bit)
    if (bit != 4) grid->addWidget(Flags[bit], row + bit / 2, bit % 2 * 2, 1, 2);
  row += 3;
  grid->addWidget(PC_DispLineProps, row++, 0, 1, 4);
  grid->addWidget(LAB_DisplayLineStatusMessage, row++, 0, 1, 4);
  ScrollB_DLprops->setWidget(TC_DisplayLineProp);
  ScrollB_DLprops->setWidgetResizable(true);

  connect(ED_DisplXPos, &QLineEdit::textChanged, this, [this] { ED_DisplXPosChange(); });
  connect(ED_DisplYPos, &QLineEdit::textChanged, this, [this] { ED_DisplYPosChange(); });
  connect(Ed_DisplXZoom, &QLineEdit::textChanged, this, [this] { ED_DisplZoomChange(); });
  connect(Ed_DisplYZoom, &QLineEdit::textChanged, this, [this] { ED_DisplZoomChange(); });
  connect(Btn_IncZoomX, &QToolButton::clicked, this, [this] { StepZoom(Ed_DisplXZoom, 1); });
  connect(Btn_DecZoomX, &QToolButton::clicked, this, [this] { StepZoom(Ed_DisplXZoom, -1); });
  connect(Btn_IncZoomY, &QToolButton::clicked, this, [this] { StepZoom(Ed_DisplYZoom, 1); });
  connect(Btn_DecZoomY, &QToolButton::clicked, this, [this] { StepZoom(Ed_DisplYZoom, -1); });
  for (QLineEdit* e : Colours) {
    connect(e, &QLineEdit::textChanged, this, [this] { Ed_DisplColorChange(); });
    e->installEventFilter(this);
  }
  connect(ED_DisplVarRadix, &QLineEdit::textChanged, this, [this] { ED_DisplVarRadixChange(); });
  connect(Ed_DisplControlID, &QLineEdit::textChanged, this, [this] { Ed_DisplControlIDChange(); });
  connect(ED_DisplFormatString, &QLineEdit::textChanged, this, [this] { ED_DisplFormatStringChange(); });
  // Moving the caret alone also refreshes the length label, because the label depends on the caret
  // position as well as on the text.
  connect(ED_DisplFormatString, &QLineEdit::cursorPositionChanged, this, [this] { CheckFormatStringLength(); });
  connect(CB_DisplDrawMode, &QComboBox::currentIndexChanged, this, [this] { CB_DisplDrawModeChange(); });
  connect(CB_DisplFont, &QComboBox::currentIndexChanged, this, [this] { CB_DisplFontChange(); });
  connect(CB_DisplVarName, &QComboBox::currentIndexChanged, this, [this] { CB_DisplVarNameChange(); });
  connect(CB_DisplVarAccess, &QComboBox::currentIndexChanged, this, [this] { CB_DisplVarAccessChange(); });
  // clicked is emitted for user clicks and not by setChecked, so filling the boxes does not reach
  // ApplyDisplayLineFlags. With toggled, each box set during a fill would emit.
  for (QCheckBox* c : Flags) connect(c, &QCheckBox::clicked, this, [this] { ApplyDisplayLineFlags(); });
  connect(Ed_DisplElemWidth, &QLineEdit::textChanged, this, [this] { DispElemSizeChange(); });
  connect(Ed_DisplElemHeight, &QLineEdit::textChanged, this, [this] { DispElemSizeChange(); });
  connect(Ed_DisplMenuHotkey, &QLineEdit::textChanged, this, [this] { Ed_DisplMenuHotkeyChange(); });
  connect(Ed_DisplMenuEventOrVarExpr, &QLineEdit::textChanged, this, [this] { Ed_DisplMenuEventOrVarExprChange(); });
  // activated reports a choice by the user only; setCurrentIndex during filling does not emit it.
  // That matters because the handler may replace the line's whole text.
  connect(CB_DispLineType, &QComboBox::activated, this, [this] { CB_DispLineTypeSelect(); });
  connect(Chk_InvertIconIf, &QCheckBox::clicked, this, [this] { CheckDisplayLineInputs(); });
  // Entering an editor selects its column of the display-line table.
  for (QWidget* w : std::initializer_list<QWidget*>{ED_DisplXPos, ED_DisplYPos, Ed_DisplXZoom, ED_DisplVarRadix,
                                                    ED_DisplFormatString, CB_DisplDrawMode, CB_DisplFont,
                                                    CB_DisplVarName, CB_DisplVarAccess, Ed_DisplControlID,
                                                    Ed_DisplMenuHotkey, Ed_DisplMenuEventOrVarExpr, Lab_Font})
    w->installEventFilter(this);
  // Made after the panel's own widgets, because it receives this panel and must find them in
  // place.
  ElementTabs = new TLinePanelTabs(this, form_);
  TC_DisplayLineProp->hide();
}

// Watches clicks, double clicks and focus on the editors that installed it. It ends in the base
// implementation and does not swallow these events, so the editors still handle them as usual.
bool TDisplayLinePanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && watched == Lab_Font) Lab_FontClick();
  if (event->type() == QEvent::MouseButtonDblClick) {
    for (QLineEdit* e : Colours)
      if (watched == e) ColorEditDoubleClick(e);
    if (watched == Ed_DisplControlID) Ed_DisplControlIDDblClick();
    if (watched == Ed_DisplMenuHotkey) Ed_DisplMenuHotkeyDblClick();
    if (watched == ED_DisplFormatString && line_ >= 0) form_->EditDisplayLineText(line_);
    if (watched == Ed_DisplMenuEventOrVarExpr) Ed_DisplMenuEventOrVarExprDblClick();
  }
  // Focus changes made by the program under a raised counter are ignored, so they do not move the
  // selection in the display-line table.
  if (event->type() == QEvent::FocusIn && UiUpdateCounter == 0) {
    int32_t column = -1;
    if (watched == ED_DisplXPos) column = DLC_X;
    else if (watched == ED_DisplYPos) column = DLC_Y;
    else if (watched == Ed_DisplXZoom) column = DLC_ZOOM;
    else if (watched == ED_DisplVarRadix) column = DLC_BASE;
    else if (watched == ED_DisplFormatString) column = DLC_TEXT, CheckFormatStringLength();
    else if (watched == CB_DisplDrawMode) column = DLC_DRAWMODE;
    else if (watched == CB_DisplFont) column = DLC_FONT;
    else if (watched == CB_DisplVarName || watched == Ed_DisplMenuEventOrVarExpr) column = DLC_VAR;
    else if (watched == CB_DisplVarAccess || watched == Ed_DisplMenuHotkey) column = DLC_ACCESS;
    else if (watched == Ed_DisplControlID) column = DLC_ID;
    else if (watched == Colours[0] || watched == Colours[1] || watched == Colours[2])
      column = LCD_Screen.bitsPerPixel > 1 ? DLC_COLOUR : -1;
    // column stays -1 for a widget without a table column, and for the colour edits when the
    // display has no more than one bit per pixel; the table selection is then left alone.
    if (column >= 0) form_->SelectDisplayLinesColumn(column);
  }
  return QObject::eventFilter(watched, event);
}

// ---- filling -----------------------------------------------------------------------

int32_t TDisplayLinePanel::ShowDisplayLineProperties(int32_t line) {
  // Held for the whole fill. Without it setText and setCurrentIndex would start the change
  // handlers, which would write half-filled controls back to the line.
  UiUpdateGuard filling;
  LinePanelView v;
  const bool shown = LinePanel_View(line, &v);
  // Tab visibility is set before the test below, so it also follows the view when the line cannot
  // be shown. In that case line_ becomes -1, the panel is hidden and the result is 0 in place of
  // the line's kind.
  for (int t = LPT_BUTTON; t <= LPT_DIAGRAM; ++t) PC_DispLineProps->setTabVisible(t, v.tabVisible[t]);
  if (!shown) {
    line_ = -1;
    TC_DisplayLineProp->hide();
    return 0;
  }
  line_ = line;
  TC_DisplayLineProp->show();
  LAB_DisplayCmdProperties->setText(QString::number(line));
  ED_DisplXPos->setText(QString::number(v.x));
  ED_DisplYPos->setText(QString::number(v.y));
  Ed_DisplElemWidth->setText(QString::number(v.width));
  Ed_DisplElemHeight->setText(QString::number(v.height));
  // The two up-down controls are not members and are looked up by the object names given to
  // WithUpDown. findChild returns null if a name no longer matches, hence the test before
  // setEnabled.
  for (QWidget* w : std::initializer_list<QWidget*>{Ed_DisplElemWidth, Ed_DisplElemHeight, Lab_DisplElemWidth,
                                                    Lab_DisplElemHeight, TC_DisplayLineProp->findChild<QWidget*>("UD_DisplElemWidth"),
                                                    TC_DisplayLineProp->findChild<QWidget*>("UD_DisplElemHeight")})
    if (w) w->setEnabled(v.sizeEnabled);
  Ed_DisplXZoom->setText(QString::fromLatin1(v.zoomX.c_str()));
  Ed_DisplYZoom->setText(QString::fromLatin1(v.zoomY.c_str()));
  for (int i = 0; i < 3; ++i) SetColourEditValue(v.colours[i], Colours[i], ColourUpDowns[i]);
  CB_DispLineType->setCurrentIndex(v.shown.item);
  PC_DispLineProps->setCurrentIndex(v.shown.tab);
  form_->FillTableProperties(TableProperties, line);
  form_->FillMeterProperties(AnalogMeterProperties, line);
  // The limit must be set before the text: QLineEdit cuts text to its current maximum, so a
  // shorter limit left from the previous line would truncate this one. The lower bound of 1 keeps
  // the edit usable when the view gives 0 or less.
  ED_DisplFormatString->setMaxLength(std::max(1, int(v.textMaxLength)));
  ED_DisplFormatString->setText(Cp1252ToQString(v.text));
  CheckFormatStringLength();
  // Labels of a menu item are shown as they come from the view; the others go through the
  // translation.
  Lab_DisplVarName->setText(v.menuItem ? v.varLabel : TranslateText(0, v.varLabel));
  Lab_DisplVarAccess->setText(v.menuItem ? v.accessLabel : TranslateText(0, v.accessLabel));
  CB_DisplVarAccess->setVisible(!v.menuItem);
  Ed_DisplMenuHotkey->setVisible(v.menuItem);
  FillVariableCombo(CB_DisplVarName, v.varName.c_str());
  // Items 0 and 1 are the fixed entries for no variable and for an expression. From item 2 on, the
  // selection is left as FillVariableCombo made it from the name.
  if (v.varItem < 2) CB_DisplVarName->setCurrentIndex(v.varItem);
  Ed_DisplMenuEventOrVarExpr->setMaxLength(GetMaxVarExprLength());
  Ed_DisplMenuEventOrVarExpr->setText(Cp1252ToQString(v.varField));
  CB_DisplVarName->setVisible(!v.expressionEdit);
  Ed_DisplMenuEventOrVarExpr->setVisible(v.expressionEdit);
  Ed_DisplMenuHotkey->setText(QString::fromLatin1(v.hotkey.c_str()));
  CB_DisplVarAccess->setCurrentIndex(v.accessItem);
  CB_DisplDrawMode->setCurrentIndex(v.drawModeItem);
  FillFontCombo(CB_DisplFont, v.font);
  if (CharacterPickerShown) ShowPickerFor(v.font);
  ED_DisplVarRadix->setText(QString::number(v.radix));
  Ed_DisplControlID->setText(Cp1252ToQString(v.controlId));
  CheckControlIdSymbol();
  // Box n shows bit n: flags of 0x0A check boxes 1 and 3. ApplyDisplayLineFlags packs the boxes
  // again with the same mapping.
  for (int bit = 0; bit < 6; ++bit) Flags[bit]->setChecked((v.flags >> bit) & 1);
  Flags[3]->setEnabled(v.touchEnabled);
  // Relies on the guard raised above. The input check follows because it reads the controls and
  // not the view, so it needs them completely filled.
  ElementTabs->Fill(line);
  CheckDisplayLineInputs();
  return v.kind;
}

// Resetting line_ also keeps a double click on the text edit from opening the text editor for a
// line that is no longer shown.
void TDisplayLinePanel::Hide() {
  line_ = -1;
  TC_DisplayLineProp->hide();
}

void TDisplayLinePanel::UpdateLists() {
  // Refilling the combo can change its current index; without the guard CB_DisplFontChange would
  // store that as the line's font.
  UiUpdateGuard filling;
  FillFontCombo(CB_DisplFont, -1);
}

// Maps an entry of CB_DispLineType to its page. Items 0, 5, 6 and 9 have no page of their own and
// use the text page; item 7 opens the table page. An index outside 0 to 9 leaves the current page
// open.
void TDisplayLinePanel::ShowKindTab(int32_t kindItem) {
  static const int32_t kTabOfItem[10] = {LPT_TEXT,  LPT_ICON,  LPT_BUTTON, LPT_BARGRAPH, LPT_DIAGRAM,
                                         LPT_TEXT,  LPT_TEXT,  LPT_TABLE,  LPT_METER,    LPT_TEXT};
  if (kindItem >= 0 && kindItem < 10) PC_DispLineProps->setCurrentIndex(kTabOfItem[kindItem]);
}

// Collects the current control values, lets LinePanel_Check judge them and shows the result as
// colours and a message. It does not change the line. An empty style sheet removes an earlier red,
// so each call brings the controls back in step.
void TDisplayLinePanel::CheckDisplayLineInputs() {
  UiUpdateGuard filling;
  LinePanelCheckInput in;
  in.invertIconChecked = Chk_InvertIconIf->isChecked();
  in.alwaysRedrawChecked = Flags[2]->isChecked();
  // The first two entries are not variable names, so they are passed on as an empty name.
  in.varName = CB_DisplVarName->currentIndex() >= 2 ? QStringToCp1252(CB_DisplVarName->currentText()) : "";
  in.accessItem = CB_DisplVarAccess->currentIndex();
  in.radixText = Cp(ED_DisplVarRadix);
  const LinePanelCheck check = LinePanel_Check(in);
  auto paint = [](QWidget* w, bool red) {
    w->setStyleSheet(red ? "background-color: red;" : "");
  };
  paint(CB_DisplVarAccess, check.accessRed);
  paint(CB_DisplVarName, check.accessRed);
  paint(ED_DisplVarRadix, check.radixRed);
  LAB_DisplayLineStatusMessage->setStyleSheet(check.accessRed || check.radixRed ? "color: red;" : "color: black;");
  LAB_DisplayLineStatusMessage->setText(Cp1252ToQString(check.message));
}

// Common path for text typed in the edit, picked characters and the panel template. The edit is
// updated first and then the line; if the line's text was not written, the table is not refreshed.
void TDisplayLinePanel::WriteDisplayLineText(int32_t line, const QString& text) {
  if (line < 0 || !CurrentPageValid()) return;
  {
    UiUpdateGuard filling;
    // setText moves the caret to the end, so it is skipped when the edit already holds the text,
    // as it does while the user is typing. The guard keeps the change from coming back here
    // through ED_DisplFormatStringChange.
    if (ED_DisplFormatString->text() != text) ED_DisplFormatString->setText(text);
  }
  CheckFormatStringLength();
  if (!WriteDisplayLineTextCore(line, QStringToCp1252(text))) return;
  form_->UpdateDisplayLinesGrid(1);
  form_->SelectDisplayLinesColumn(DLC_TEXT);
}

// ---- the editors ---------------------------------------------------------------------

void TDisplayLinePanel::AfterEdit(int32_t column, bool reloadPage, bool check) {
  form_->UpdateDisplayLinesGrid(1);
  form_->SelectDisplayLinesColumn(column);
  if (reloadPage) {
    form_->LoadCurrentPageCopy();
    DISP_RedrawAllRequest = 1;
  }
  if (check) CheckDisplayLineInputs();
}

// Returns false when no simulator page is pending, and the caller then writes at once. Otherwise
// it keeps the texts in deferred_ and returns true, which tells the caller to stop. With no
// current line nothing is kept, but the edit is still refused.
bool TDisplayLinePanel::Refused(uint32_t bit) {
  if (PendingSimulatorPage == -1) return false;
  const int32_t line = GetCurrentDisplayLine();
  if (line < 0) return true;
  // The record holds edits of a single line; an edit in another line drops what was kept before.
  // Within one line the bits add up: an X edit and then a zoom edit give 1 | 2 = 3. Each further
  // keystroke replaces the text kept for its bit.
  if (deferred_.line != line) deferred_ = Deferred{};
  deferred_.line = line;
  deferred_.bits |= bit;
  if (bit == DEFER_X) deferred_.x = Cp(ED_DisplXPos);
  if (bit == DEFER_ZOOM) deferred_.zoomX = Cp(Ed_DisplXZoom), deferred_.zoomY = Cp(Ed_DisplYZoom);
  if (bit == DEFER_COLOURS)
    for (int i = 0; i < 3; ++i) deferred_.colours[i] = Cp(Colours[i]);
  if (bit == DEFER_SIZE) deferred_.width = Cp(Ed_DisplElemWidth), deferred_.height = Cp(Ed_DisplElemHeight);
  return true;
}

// Call this once PendingSimulatorPage is back to -1: the record is taken and cleared before that
// is tested, so edits are gone after a call made earlier.
void TDisplayLinePanel::ApplyDeferredEdits() {
  const Deferred d = deferred_;
  deferred_ = Deferred{};
  if (!d.bits || d.line < 0 || PendingSimulatorPage != -1) return;
  // Into the line the edits were typed for, also when another line is shown now.
  int written = 0;
  // The results are joined with |= so that each marked field is written even if one before it
  // changed nothing. The table, page copy and display are then refreshed once for all of them.
  if (d.bits & DEFER_X) written |= LinePanel_SetField(d.line, LPF_X, d.x);
  if (d.bits & DEFER_ZOOM) written |= LinePanel_SetZoom(d.line, d.zoomX, d.zoomY);
  if (d.bits & DEFER_COLOURS) written |= LinePanel_SetColours(d.line, d.colours);
  if (d.bits & DEFER_SIZE) written |= LinePanel_SetSize(d.line, d.width, d.height);
  if (!written) return;
  form_->UpdateDisplayLinesGrid(1);
  form_->LoadCurrentPageCopy();
  DISP_RedrawAllRequest = 1;
}

void TDisplayLinePanel::ED_DisplXPosChange() {
  // Refused comes last because it records the text as a side effect; values set while filling or
  // starting up must not end up in deferred_. The zoom, colour and size handlers keep the same
  // order.
  if (UiUpdateCounter > 0 || EditorStartupPending || Refused(DEFER_X)) return;
  if (LinePanel_SetField(GetCurrentDisplayLine(), LPF_X, Cp(ED_DisplXPos))) AfterEdit(DLC_X, true, false);
}

void TDisplayLinePanel::ED_DisplYPosChange() {
  if (UiUpdateCounter > 0 || EditorStartupPending) return;
  if (LinePanel_SetField(GetCurrentDisplayLine(), LPF_Y, Cp(ED_DisplYPos))) AfterEdit(DLC_Y, true, false);
}

void TDisplayLinePanel::ED_DisplZoomChange() {
  if (UiUpdateCounter > 0 || Refused(DEFER_ZOOM)) return;
  if (LinePanel_SetZoom(GetCurrentDisplayLine(), Cp(Ed_DisplXZoom), Cp(Ed_DisplYZoom))) AfterEdit(DLC_ZOOM, true, false);
}

void TDisplayLinePanel::Ed_DisplColorChange() {
  if (UiUpdateCounter > 0 || Refused(DEFER_COLOURS)) return;
  // The three colours are stored together, so a change in one edit also passes on the current
  // texts of the other two. The edits are repainted only after the line has taken the values.
  const std::string texts[3] = {Cp(Colours[0]), Cp(Colours[1]), Cp(Colours[2])};
  if (!LinePanel_SetColours(GetCurrentDisplayLine(), texts)) return;
  AfterEdit(DLC_COLOUR, true, false);
  for (QLineEdit* e : Colours) PaintColourEdit(e);
}

void TDisplayLinePanel::ED_DisplVarRadixChange() {
  if (UiUpdateCounter > 0 || EditorStartupPending) return;
  if (LinePanel_SetField(GetCurrentDisplayLine(), LPF_RADIX, Cp(ED_DisplVarRadix))) AfterEdit(DLC_BASE, false, true);
}

void TDisplayLinePanel::Ed_DisplControlIDChange() {
  if (UiUpdateCounter > 0) return;
  UiUpdateGuard filling;
  // Done before storing, so the colour of the edit follows the typed text even when the line does
  // not accept it.
  CheckControlIdSymbol();
  if (LinePanel_SetField(GetCurrentDisplayLine(), LPF_CONTROL_ID, Cp(Ed_DisplControlID))) AfterEdit(DLC_ID, false, true);
}

void TDisplayLinePanel::CheckControlIdSymbol() {
  static const char* const kStyles[3] = {"", "background-color: red;", "background-color: purple;"};
  // ControlIdColour returns the index into this table, so its results must stay within 0 to 2; 0
  // removes the colouring.
  Ed_DisplControlID->setStyleSheet(kStyles[ControlIdColour(Cp(Ed_DisplControlID))]);
}

void TDisplayLinePanel::Ed_DisplControlIDDblClick() {
  TListBoxF* dialog = ListBoxF();
  FillScriptConstantList(dialog->ListBox1, Cp(Ed_DisplControlID).c_str());
  // A result of 1 means a choice was made. The counter is not raised here, so setText runs
  // Ed_DisplControlIDChange, which stores the new ID.
  if (dialog->ExecuteModal("Select a user-defined control ID", "(from the compiled script)", nullptr, 370,
                           "Cancel") == 1)
    Ed_DisplControlID->setText(dialog->GetSelectedText(Ed_DisplControlID->text()));
}

void TDisplayLinePanel::ED_DisplFormatStringChange() {
  if (UiUpdateCounter > 0) return;
  // Passes on at most 1023 characters, whatever the maximum length of the edit allows.
  WriteDisplayLineText(GetCurrentDisplayLine(), ED_DisplFormatString->text().left(1023));
}

void TDisplayLinePanel::CheckFormatStringLength() {
  bool red = false;
  const std::string label =
      FormatStringLengthLabel(ED_DisplFormatString->text().size(), ED_DisplFormatString->cursorPosition(), &red);
  form_->ShowTextPanelInfo(Cp1252ToQString(label), red);
}

// The picked code is inserted in the terminal's character set, so the text is converted to it,
// changed, and converted back to Windows-1252. The caret of the edit serves as the index into the
// converted text. If InsertCharIntoText refuses, text and caret stay as they are.
void TDisplayLinePanel::InsertCharIntoFormatString(int32_t font, int32_t code) {
  (void)font;
  char terminal[1024];
  AnsiToTerminalCharset(Cp(ED_DisplFormatString).c_str(), terminal, sizeof terminal);
  std::string text = terminal;
  int32_t caret = ED_DisplFormatString->cursorPosition();
  if (!InsertCharIntoText(&text, &caret, code)) return;
  char ansi[2048];
  TerminalToAnsiCharset(text.c_str(), ansi, sizeof ansi);
  {
    UiUpdateGuard filling;
    WriteDisplayLineText(GetCurrentDisplayLine(), Cp1252ToQString(ansi));
  }
  // Needed because setText has put the caret at the end; the next picked character then continues
  // behind this one.
  ED_DisplFormatString->setCursorPosition(caret);
}

// A picked character is dropped while the host is not visible, so an open picker cannot change the
// line of a hidden panel.
void TDisplayLinePanel::FormatStringCharPicked(int32_t font, int32_t code) {
  if (form_->HostVisible()) InsertCharIntoFormatString(font, code);
}

void TDisplayLinePanel::ShowPickerFor(int32_t font) {
  // The callback is handed to the picker and may be called after this panel is destroyed. QPointer
  // becomes null then, and the pick is ignored.
  QPointer<TDisplayLinePanel> self(this);
  ShowCharacterPicker(TC_DisplayLineProp, font, [self](int32_t f, int32_t code) {
    if (self) self->FormatStringCharPicked(f, code);
  });
}

void TDisplayLinePanel::Lab_FontClick() {
  int32_t font = 0;
  if (FontComboToNumber(CB_DisplFont, &font)) ShowPickerFor(font);
}

void TDisplayLinePanel::CB_DisplDrawModeChange() {
  if (UiUpdateCounter > 0) return;
  if (LinePanel_SetField(GetCurrentDisplayLine(), LPF_DRAW_MODE, std::to_string(CB_DisplDrawMode->currentIndex())))
    AfterEdit(DLC_DRAWMODE, false, false);
}

void TDisplayLinePanel::CB_DisplFontChange() {
  if (UiUpdateCounter > 0) return;
  int32_t font = 0;
  if (!FontComboToNumber(CB_DisplFont, &font)) return;
  if (LinePanel_SetField(GetCurrentDisplayLine(), LPF_FONT, std::to_string(font))) AfterEdit(DLC_FONT, true, true);
  // An open picker follows the chosen font, also when the line did not take it.
  if (CharacterPickerShown) ShowPickerFor(font);
}

// Item 0 clears the variable and items from 2 on store their name, provided it begins with a
// letter. Item 1 stores nothing yet: it swaps the combo for the expression edit, whose own handler
// writes the line once something is typed.
void TDisplayLinePanel::CB_DisplVarNameChange() {
  if (UiUpdateCounter > 0) return;
  const int32_t line = GetCurrentDisplayLine();
  if (line < 0) return;
  const int item = CB_DisplVarName->currentIndex();
  if (item == 1) {
    // Also covers setFocus below: with the counter raised, eventFilter does not react to the focus
    // change by selecting a table column.
    UiUpdateGuard filling;
    CB_DisplVarName->hide();
    Ed_DisplMenuEventOrVarExpr->show();
    Lab_DisplVarName->setText(TranslateText(0, "Expression"));
    Ed_DisplMenuEventOrVarExpr->setFocus();
    return;
  }
  const std::string name = item == 0 ? "" : QStringToCp1252(CB_DisplVarName->currentText());
  if (item >= 2 && !(name.size() && std::isalpha(uint8_t(name[0])))) return;
  LinePanel_SetField(line, LPF_VARIABLE, name);
  AfterEdit(DLC_VAR, false, true);
}

void TDisplayLinePanel::CB_DisplVarAccessChange() {
  // An index of -1 means the combo has no selection, and that must not be stored as an access
  // value.
  if (UiUpdateCounter > 0 || CB_DisplVarAccess->currentIndex() < 0) return;
  if (LinePanel_SetField(GetCurrentDisplayLine(), LPF_ACCESS, std::to_string(CB_DisplVarAccess->currentIndex())))
    AfterEdit(DLC_ACCESS, true, true);
}

void TDisplayLinePanel::ApplyDisplayLineFlags() {
  if (UiUpdateCounter > 0) return;
  const int32_t line = GetCurrentDisplayLine();
  uint8_t bits = 0;
  // Box n gives bit n: boxes 1 and 3 checked make 2 | 8 = 0x0A. All six boxes are read each time,
  // since the flag byte is written as a whole.
  for (int bit = 0; bit < 6; ++bit) bits |= uint8_t(Flags[bit]->isChecked() ? 1 << bit : 0);
  if (!LinePanel_SetFlags(line, bits)) return;
  form_->UpdateDisplayLinesGrid(1);
  // The flags decide which editors are shown, for instance the hotkey edit in place of the access
  // combo for a menu item, so the panel is filled again from the line.
  ShowDisplayLineProperties(line);
  form_->SelectDisplayLinesColumn(DLC_FLAGS);
  form_->LoadCurrentPageCopy();
  DISP_RedrawAllRequest = 1;
}

void TDisplayLinePanel::DispElemSizeChange() {
  if (UiUpdateCounter > 0 || EditorStartupPending || Refused(DEFER_SIZE)) return;
  const int32_t line = GetCurrentDisplayLine();
  if (line < 0) return;
  // Raised before the definition is rebuilt, so that controls changed on the way do not start
  // their handlers and write the line a second time.
  UiUpdateGuard filling;
  DISP_CloseOrphanWindows();
  LinePanel_SetSize(line, Cp(Ed_DisplElemWidth), Cp(Ed_DisplElemHeight));
  // A button or bargraph definition is composed from the panel's controls, so the line's text must
  // be rebuilt when the size changes. Which one is rebuilt depends on the open tab.
  if (PC_DispLineProps->currentIndex() == LPT_BUTTON) ElementTabs->ComposeButtonDefinition();
  else if (PC_DispLineProps->currentIndex() == LPT_BARGRAPH) ElementTabs->ComposeBargraphDefinition();
  CheckDisplayLineInputs();
  form_->UpdateDisplayLinesGrid(1);
}

void TDisplayLinePanel::Ed_DisplMenuHotkeyChange() {
  if (UiUpdateCounter > 0) return;
  const int32_t line = GetCurrentDisplayLine();
  // The hotkey is stored only for a line with the menu bit 0x02. For other lines the same place in
  // the panel and the same table column hold the access.
  if (line < 0 || !(eep_pages[CurrentPageNr].cmd[line].def.displ.fl & 0x02)) return;
  if (LinePanel_SetField(line, LPF_HOTKEY, Cp(Ed_DisplMenuHotkey))) AfterEdit(DLC_ACCESS, false, true);
}

void TDisplayLinePanel::Ed_DisplMenuHotkeyDblClick() {
  if (UiUpdateCounter > 0) return;
  TListBoxF* dialog = ListBoxF();
  {
    UiUpdateGuard filling;
    dialog->ListBox1->clear();
    const std::string current = Cp(Ed_DisplMenuHotkey);
    for (const char* const* name = GetFunctionKeyNames(); name && *name; ++name) {
      dialog->ListBox1->addItem(QString::fromLatin1(*name));
      // Preselects the first name that begins with the current text. The currentRow test keeps
      // that first match: with "F1" typed, a later "F10" would not replace an "F1" already found.
      if (!current.empty() && std::string(*name).rfind(current, 0) == 0 && dialog->ListBox1->currentRow() < 0)
        dialog->ListBox1->setCurrentRow(dialog->ListBox1->count() - 1);
    }
  }
  if (dialog->ExecuteModal("Select a Menu Hotkey", "", nullptr, 0, "Cancel") == 1)
    Ed_DisplMenuHotkey->setText(dialog->GetSelectedText(Ed_DisplMenuHotkey->text()));
}

void TDisplayLinePanel::Ed_DisplMenuEventOrVarExprChange() {
  if (UiUpdateCounter > 0) return;
  const int32_t line = GetCurrentDisplayLine();
  const std::string text = Cp(Ed_DisplMenuEventOrVarExpr);
  // A refused edit returns here, before the line's flags are read from eep_pages.
  if (!LinePanel_SetField(line, LPF_VARIABLE, text)) return;
  const bool menu = eep_pages[CurrentPageNr].cmd[line].def.displ.fl & 0x02;
  // Only a variable number from 0 up to max_nr_of_variables - 1 counts as a variable; other text
  // is labelled as an expression. For a menu item the label does not depend on this search.
  const int32_t n = APPL_FindVariable(text.c_str());
  Lab_DisplVarName->setText(menu ? "Menu Event"
                                 : TranslateText(0, n >= 0 && n < terminal_constants.max_nr_of_variables ? "Variable"
                                                                                                        : "Expression"));
  AfterEdit(DLC_VAR, false, false);
}

void TDisplayLinePanel::Ed_DisplMenuEventOrVarExprDblClick() {
  if (UiUpdateCounter > 0) return;
  const int32_t line = GetCurrentDisplayLine();
  if (line < 0) return;
  UiUpdateGuard filling;
  APPL_SetRunMode(0);  // stays stopped
  AUDIO_W32_StopThreads();
  form_->UpdateAllTables(0x77);
  const std::string text = Cp(Ed_DisplMenuEventOrVarExpr);
  // These placeholder texts stand for a variable not chosen yet and lead to the variable
  // selection, whether or not the line is a menu item. The reaction wizard below is only for menu
  // items.
  if (text == "<SelectMe>" || text == "<SelectVar>" || text == "<Sel>") {
    form_->ConnectLineVariable(line);
    return;
  }
  if (!(eep_pages[CurrentPageNr].cmd[line].def.displ.fl & 0x02)) return;
  char reaction[MAX_REACTION_STR_LEN + 1] = "";
  if (RunReactionWizard(text.c_str(), reaction, sizeof reaction) != 1) return;
  Ed_DisplMenuEventOrVarExpr->setText(Cp1252ToQString(reaction));
  CB_DisplVarName->hide();
  Ed_DisplMenuEventOrVarExpr->show();
  Lab_DisplVarName->setText("Menu Event");
  // The guard is still up, so the setText above did not run the change handler; the line and the
  // table have to be updated here explicitly.
  LinePanel_SetField(line, LPF_VARIABLE, reaction);
  form_->UpdateDisplayLinesGrid(1);
  form_->SelectDisplayLinesColumn(DLC_VAR);
}

// Only item 6 changes the line from here. Text that already begins with the panel command is kept
// with its parameters; other text is replaced as a whole by the template.
void TDisplayLinePanel::CB_DispLineTypeSelect() {
  if (CB_DispLineType->currentIndex() != 6) return;
  if (!ED_DisplFormatString->text().startsWith("\\panel"))
    WriteDisplayLineText(GetCurrentDisplayLine(), "\\panel(bo=0,bi=0)");
  PC_DispLineProps->setCurrentIndex(LPT_TEXT);
}

void TDisplayLinePanel::StepZoom(QLineEdit* edit, int32_t direction) {
  int32_t font = 0;
  if (!FontComboToNumber(CB_DisplFont, &font)) return;
  // The leading :: is required, because the member function of the same name hides the global one.
  // The font is passed along with the current zoom, so without a readable font number no step is
  // made.
  const int32_t zoom = ::StepZoom(font, TextToZoom(Cp(edit).c_str()), direction);
  edit->setText(QString::fromLatin1(ZoomToText(zoom)));
}

void TDisplayLinePanel::ColorEditDoubleClick(QLineEdit* edit) {
  uint32_t colour = TextToColour(Cp(edit).c_str(), nullptr, 255);
  // A colour without bit 0x10000 is a palette index and is converted first; the picker works on
  // the low byte of the resulting colour code.
  if (!(colour & 0x10000)) colour = PaletteIndexToRgbCode(colour);
  int32_t index = int32_t(colour & 0xFF);
  if (ColourPickerSelect(TranslateText(0, "Select foreground colour"), &index) != 1) return;
  // The bit marks the picked byte as a colour code again, so 0x1C becomes 0x1001C, before it is
  // matched to the palette. The counter is not raised here, so setText stores the colour through
  // Ed_DisplColorChange.
  uint32_t picked = uint32_t(index) | 0x10000;
  ColourToNearestPaletteIndex(&picked);
  edit->setText(QString::fromLatin1(ColourToText(picked)));
}
