/*
 * Shows the terminal's LCD in a window, optionally inside a background picture with clickable
 * areas, above a panel of LEDs, digital I/O lamps and key readouts. A 50 ms timer drives the
 * output side: it copies the view buffer into Image1's picture and, when the display size or a
 * layout request changes, has RebuildLayout load the background, get a geometry from
 * LcdSim_ComputeLayout and apply it. Input runs the other way, from widget callbacks, key events
 * and an application-wide event filter into the KEY_ functions and the shared LcdMouseState. Both
 * directions depend on scaleX_ and scaleY_, zoom factors in sixteenths: drawing multiplies by
 * them, mouse positions are divided by them. Settings are read during construction and written on
 * close.
 */
#include "windows/lcd_emu_form.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QDateTime>
#include <QFileInfo>
#include <QVBoxLayout>
#include <QScreen>
#include <QHBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>

#include "devices/key_matrix.h"
#include "devices/lcd_sim_hotspots.h"
#include "windows/web_password_dlg.h"
#include "toolbase/lcd_bitmap_qt.h"
#include "display/lcd/lcd_driver.h"
#include "project/colour_names.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/project_editing.h"
#include "platform/ini_file.h"
#include "windows/vkey_map.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"
#include "toolbase/help.h"
#include "toolbase/edited_marker.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "base/tool_link.h"
#include "toolbase/window_state.h"
#include "transfer/transfer.h"
#include "platform/regular_file.h"
#include "base/msg_log.h"

namespace {
// The panel gets this fixed height, and every calculation of the display area subtracts the same
// number, so the two agree only as long as both use this constant.
constexpr int kPanelHeight = 85;
constexpr int kTimerMs = 50;
constexpr const char* kSection = "LcdEmuWindow";
// These are 0xRRGGBB, the form TShapeControl takes, while GetLedColour works with 0x00BBGGRR;
// values crossing between the two need the converters below.
constexpr uint32_t kLime = 0x00FF00, kGrey = 0x808080, kYellow = 0xFFFF00;

// Windows colour 0x00BBGGRR to Qt's 0xRRGGBB.
QColor FromWindowsColour(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
// The inverse of the function above: the outer bytes change places and green stays. Yellow
// 0xFFFF00 becomes 0x00FFFF.
uint32_t ToWindowsColour(uint32_t rgb) { return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16; }

int ButtonAction(Qt::MouseButton b, int left, int other) { return b == Qt::LeftButton ? left : other; }

// The backgrounds folder of the tool's directory settings; while that folder does
// not exist, the one shipped beside the program.
std::string ToolBackgroundsFolder() {
  std::string f = ToolDirs.SimulatorBackgrounds;
  if (f.empty() || !QFileInfo(QString::fromLocal8Bit(f.c_str())).isDir())
    f = QCoreApplication::applicationDirPath().toStdString() + "/data/backgrounds";
  // f cannot be empty here, because an empty setting was replaced by the fallback, so back() is
  // valid.
  if (f.back() != '/') f += '/';
  return f;
}
}  // namespace

// ---- picture and shape controls ----

TImageControl::TImageControl(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TImageControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The constructor marks the control as opaque, so Qt does not erase it before painting. Without
  // a picture the whole area must still be filled, or old pixels would stay on the screen.
  if (picture.isNull()) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  p.drawImage(rect(), picture);  // one scaled draw of whole scanlines
  if (overlay) {
    // From here the overlay draws in picture pixels, whatever the zoom. With a 400-pixel picture
    // shown 800 wide, a lamp at x = 100 appears at 200.
    p.scale(double(width()) / picture.width(), double(height()) / picture.height());
    overlay(p);
  }
}

void TImageControl::mousePressEvent(QMouseEvent* e) { if (onMouseDown) onMouseDown(e); }
void TImageControl::mouseMoveEvent(QMouseEvent* e) { if (onMouseMove) onMouseMove(e); }
void TImageControl::mouseReleaseEvent(QMouseEvent* e) { if (onMouseUp) onMouseUp(e); }
// The right button on the pictures belongs to the terminal and the page editor.
void TImageControl::contextMenuEvent(QContextMenuEvent* e) { e->accept(); }

// Qt sends a double click in place of the second press. Passing it on as a press too keeps rapid
// clicks on a key or the display from losing every second one.
void TImageControl::mouseDoubleClickEvent(QMouseEvent* e) {
  if (onDoubleClick) onDoubleClick(e);
  if (onMouseDown) onMouseDown(e);
}

TShapeControl::TShapeControl(QWidget* parent, Kind kind, uint32_t rgb, int penWidth)
    : QWidget(parent), kind_(kind), rgb_(rgb), penWidth_(penWidth) {
  // The dotted frame lies over the display image, so it must let clicks through to Image1.
  if (kind == DottedFrame) setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// With the Fixed size policy a layout gives the control exactly its hint, and updateGeometry makes
// the layout ask for it again.
void TShapeControl::SetHintSize(int width, int height) {
  hint_ = QSize(width, height);
  updateGeometry();
}

// The timer calls this for the lamps on each tick, so an unchanged colour has to return without
// causing a repaint.
void TShapeControl::SetBrushColour(uint32_t rgb) {
  if (rgb == rgb_) return;
  rgb_ = rgb;
  update();
}

void TShapeControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (kind_ == DottedFrame) {
    // Inverting the pixels underneath keeps the frame visible on dark and light pages alike; the
    // pen's colour has no effect in this mode. The rectangle is one pixel smaller because a
    // one-pixel outline extends to the right and bottom of the given size.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    return;
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, penWidth_));
  p.setBrush(QColor::fromRgb(rgb_));
  // Half the pen width, rounded up, keeps the outline within the widget, which would otherwise
  // clip it: a pen of 3 gives an inset of 2, a pen of 1 gives 1.
  int inset = (penWidth_ + 1) / 2;
  p.drawEllipse(rect().adjusted(inset, inset, -inset, -inset));
}

void TShapeControl::mousePressEvent(QMouseEvent*) { if (onMouseDown) onMouseDown(); }

// ---- the form ----

TLcdEmuForm* LcdEmuForm = nullptr;

namespace {
// The hook hands over no object, so the window is found through the global pointer, which the
// destructor sets back to null.
void DropLcdEmuStayOnTop() {
  if (LcdEmuForm) LcdEmuForm->DropStayOnTop();
}
}  // namespace

TLcdEmuForm::TLcdEmuForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("TLcdEmuForm");
  setFocusPolicy(Qt::StrongFocus);
  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName("ScrollBox1");
  ScrollBox1->setFrameShape(QFrame::NoFrame);
  ScrollBox1->setFocusPolicy(Qt::NoFocus);
  ScrollBox1->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: #303030; }");
  ScrollCanvas = new QWidget;
  ScrollBox1->setWidget(ScrollCanvas);
  ScrollBox1->setWidgetResizable(false);
  Img_Background = new TImageControl(ScrollCanvas);
  Img_Background->setObjectName("Img_Background");
  Image1 = new TImageControl(ScrollCanvas);
  Image1->setObjectName("Image1");
  Image1->setCursor(Qt::CrossCursor);
  // Tracking delivers moves with no button held, which Lab_CursPos needs to follow the cursor.
  Image1->setMouseTracking(true);
  Shp_MarkerRect = new TShapeControl(ScrollCanvas, TShapeControl::DottedFrame, 0);
  Shp_MarkerRect->setObjectName("Shp_MarkerRect");
  Shp_MarkerRect->hide();
  Shp_Joystick = new TShapeControl(ScrollCanvas, TShapeControl::Circle, 0x0000FF, 3);
  Shp_Joystick->setObjectName("Shp_Joystick");
  Shp_Joystick->resize(20, 20);
  // The knob sits on top of the joystick area; clicks must pass through it to Img_Background,
  // which does the hotspot handling.
  Shp_Joystick->setAttribute(Qt::WA_TransparentForMouseEvents);
  Shp_Joystick->hide();

  Img_Background->onMouseDown = [this](QMouseEvent* e) {
    Img_BackgroundMouseDown(e->button(), int(e->position().x()), int(e->position().y()));
  };
  // This control has no mouse tracking, so moves arrive only while some button is held. A move
  // without the left button is therefore a drag with another one.
  Img_Background->onMouseMove = [this](QMouseEvent* e) {
    Img_BackgroundMouseMove(e->buttons() & Qt::LeftButton, int(e->position().x()), int(e->position().y()));
  };
  Img_Background->onMouseUp = [this](QMouseEvent*) { Img_BackgroundMouseUp(); };
  Img_Background->overlay = [this](QPainter& p) { PaintLedAreas(p); };
  Image1->onMouseDown = [this](QMouseEvent* e) {
    Image1MouseDown(e->button(), int(e->position().x()), int(e->position().y()));
  };
  Image1->onMouseMove = [this](QMouseEvent* e) {
    Image1MouseMove(e->buttons() & Qt::LeftButton, int(e->position().x()), int(e->position().y()));
  };
  Image1->onMouseUp = [this](QMouseEvent* e) {
    QPoint g = e->globalPosition().toPoint();
    Image1MouseUp(e->button(), int(e->position().x()), int(e->position().y()), g.x(), g.y());
  };
  Image1->onDoubleClick = [this](QMouseEvent*) { Image1DblClick(); };

  // The panel, the menu and the timer must exist before FormCreate, which reads the LED colours
  // from the panel, shows or hides the panel according to the settings, and starts the timer.
  BuildBottomPanel();
  BuildPopupMenu();
  Timer1 = new QTimer(this);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  FormCreate();
  LcdEmuForm = this;
  SetDropSimulatorStayOnTopHook(DropLcdEmuStayOnTop);
}

// The global pointer and the hook are cleared only if they still belong to this window, so
// destroying an older instance does not cut off a newer one.
TLcdEmuForm::~TLcdEmuForm() {
  qApp->removeEventFilter(this);
  if (LcdEmuForm == this) {
    LcdEmuForm = nullptr;
    SetDropSimulatorStayOnTopHook(nullptr);
  }
}

// Takes the window out of the topmost layer and remembers having done so, so that RestoreStayOnTop
// puts back only what was dropped here and not a choice of the user. Changing a window flag makes
// Qt hide the window, hence the show() for a window that was visible.
void TLcdEmuForm::DropStayOnTop() {
  if (!StayOnTop()) return;
  stayOnTopDropped_ = true;
  bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  if (visible) show();
}

// Does nothing unless DropStayOnTop really cleared the flag before, so a window that was never on
// top does not become so.
void TLcdEmuForm::RestoreStayOnTop() {
  if (!stayOnTopDropped_) return;
  stayOnTopDropped_ = false;
  bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  if (visible) show();
}

void TLcdEmuForm::BuildBottomPanel() {
  // Laid out by Qt layouts: at any width no control overlaps another (a narrow
  // window squeezes them).
  TC_BottomPanel = new QWidget(this);
  TC_BottomPanel->setObjectName("TC_BottomPanel");
  TC_BottomPanel->setFixedHeight(kPanelHeight);
  // No control gets a minimum size of its own (the layout could not squeeze it);
  // the grid's columns keep the labels' room instead.
  auto label = [this](const char* name, const char* text) {
    QLabel* l = new QLabel(text, TC_BottomPanel);
    l->setObjectName(name);
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // a longer text never widens the panel
    return l;
  };
  // Returns a row without a parent; the grid takes ownership in addLayout. The stretch at the end
  // keeps the circles together on the left.
  auto shapeRow = [](TShapeControl* const* shapes, int n) {
    auto* row = new QHBoxLayout;
    row->setSpacing(3);
    for (int i = 0; i < n; ++i) row->addWidget(shapes[i]);
    row->addStretch(1);
    return row;
  };
  Lab_CursPos = label("Lab_CursPos", "(0,0)");
  Lab_Key = label("Lab_Key", "k=0");
  Lab_KeyMatrix = label("Lab_KeyMatrix", "m=0");
  Lab_msg_string = label("Lab_msg_string", "<msg>");
  const uint32_t ledColours[4] = {kLime, kYellow, 0xFF0000, kYellow};
  for (int i = 0; i < 4; ++i) {
    Shp_LED[i] = new TShapeControl(TC_BottomPanel, TShapeControl::Circle, ledColours[i]);
    Shp_LED[i]->setObjectName(QString("Shp_LED%1").arg(i + 1));
    Shp_LED[i]->SetHintSize(14, 14);
  }
  Lab_DigIn = label("Lab_DigIn", "digital inputs :");
  Lab_DigOut = label("Lab_DigOut", "digital outputs :");
  for (int i = 0; i < 16; ++i) {
    Shp_DI[i] = new TShapeControl(TC_BottomPanel, TShapeControl::Circle, kGrey);
    Shp_DI[i]->setObjectName(QString("Shp_DI%1").arg(i + 1));
    // i is captured by value, so each lamp keeps its own index. Shp_DIMouseDown counts from 1,
    // like the object names.
    Shp_DI[i]->onMouseDown = [this, i] { Shp_DIMouseDown(i + 1); };
    Shp_DO[i] = new TShapeControl(TC_BottomPanel, TShapeControl::Circle, kGrey);
    Shp_DO[i]->setObjectName(QString("Shp_DO%1").arg(i + 1));
  }
  Button1 = new QPushButton("Off", TC_BottomPanel);
  Button1->setObjectName("Button1");
  Btn_Menu = new QPushButton("Menu", TC_BottomPanel);
  Btn_Menu->setObjectName("Btn_Menu");
  // A focused push button would take the space bar for itself, and that key would not reach the
  // simulated terminal.
  for (QPushButton* b : {Button1, Btn_Menu}) b->setFocusPolicy(Qt::NoFocus);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Btn_Menu, &QPushButton::clicked, this, [this] { Btn_MenuClick(); });

  // Rows: positions and keys; LEDs and digital inputs; digital outputs; the message.
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(2);
  grid->addWidget(Lab_CursPos, 0, 0);
  grid->addWidget(Lab_Key, 0, 1);
  grid->addWidget(Lab_KeyMatrix, 0, 2);
  grid->addLayout(shapeRow(Shp_LED, 4), 1, 0);
  grid->addWidget(Lab_DigIn, 1, 1);
  grid->addLayout(shapeRow(Shp_DI, 16), 1, 2);
  grid->addWidget(Lab_DigOut, 2, 1);
  grid->addLayout(shapeRow(Shp_DO, 16), 2, 2);
  grid->addWidget(Lab_msg_string, 3, 0, 1, 3);
  // The widths are measured with the form's font, so a larger font reserves more room. Only the
  // last column has a stretch factor and takes up the extra width of a wide window.
  const int labelWidth = fontMetrics().horizontalAdvance("digital outputs : ");
  grid->setColumnMinimumWidth(0, std::max(84, fontMetrics().horizontalAdvance("(8888,8888)")));
  grid->setColumnMinimumWidth(1, std::max(90, labelWidth));
  grid->setColumnMinimumWidth(2, fontMetrics().horizontalAdvance("matrix= 88 88 88 88 88 88"));
  grid->setColumnStretch(2, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(Button1);
  buttons->addWidget(Btn_Menu);
  buttons->addStretch(1);
  auto* panel = new QHBoxLayout(TC_BottomPanel);
  panel->setContentsMargins(8, 4, 8, 4);
  panel->addLayout(grid, 1);
  panel->addLayout(buttons);
  TC_BottomPanel->installEventFilter(this);  // left-button release opens the popup
}

void TLcdEmuForm::BuildPopupMenu() {
  PMenu_LcdSimulatorSettings = new QMenu(this);
  PMenu_LcdSimulatorSettings->setObjectName("PMenu_LcdSimulatorSettings");
  // Makes one menu entry and ties it to a member function. Qt flips the check mark of a checkable
  // entry on each click, but the handlers change the real state themselves and never read the
  // mark; PMenu_LcdSimulatorSettingsPopup sets all marks afresh before the menu is shown.
  auto item = [this](const char* name, const char* text, void (TLcdEmuForm::*handler)(), bool checkable) {
    QAction* a = PMenu_LcdSimulatorSettings->addAction(QString::fromUtf8(text));
    a->setObjectName(name);
    a->setCheckable(checkable);
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  Pop_StayOnTop = item("Pop_StayOnTop", "stay on top", &TLcdEmuForm::Pop_StayOnTopClick, true);
  PM_UseMousewheelAsEncoder = item("PM_UseMousewheelAsEncoder", "use mousewheel as encoder",
                                   &TLcdEmuForm::PM_UseMousewheelAsEncoderClick, true);
  Pop_BottomPanelVisible = item("Pop_BottomPanelVisible", "bottom panel visible", &TLcdEmuForm::Pop_BottomPanelVisibleClick, true);
  Pop_SelBackgnd = item("Pop_SelBackgnd", "Select &background", &TLcdEmuForm::Pop_SelBackgndClick, false);
  Pop_MarkHotspots = item("Pop_MarkHotspots", "Mark background &hotspots", &TLcdEmuForm::Pop_MarkHotspotsClick, true);
  MI_MarkEditedObject = item("MI_MarkEditedObject", "Mark &edited object", &TLcdEmuForm::MI_MarkEditedObjectClick, true);
  MI_ScrollWhenTooLarge = item("MI_ScrollWhenTooLarge", "Show &SCROLLBARS when the simulated LCD is too large for this window",
                               &TLcdEmuForm::MI_ScrollWhenTooLargeClick, true);
  MI_ShrinkWhenTooLarge = item("MI_ShrinkWhenTooLarge", "&Downsize the image when the simulated LCD is too large for this window",
                               &TLcdEmuForm::MI_ShrinkWhenTooLargeClick, true);
  MI_CopyImageToClipboard = item("MI_CopyImageToClipboard", "&Copy image to clipboard", &TLcdEmuForm::MI_CopyImageToClipboardClick, false);
  MI_WebPasswords = item("MI_WebPasswords", "Web server &passwords..", &TLcdEmuForm::MI_WebPasswordsClick, false);
  Pop_Close = item("Pop_Close", "close simulator", &TLcdEmuForm::Pop_CloseClick, false);
  PMenu_LcdSimulatorSettings->addSeparator();
  MI_Help = item("MI_Help", "&Help", &TLcdEmuForm::MI_HelpClick, false);
  connect(PMenu_LcdSimulatorSettings, &QMenu::aboutToShow, this, [this] { PMenu_LcdSimulatorSettingsPopup(); });
}

void TLcdEmuForm::FormCreate() {
  // Sixteen sixteenths, or 100 %, until the first layout supplies the real scales.
  scaleX_ = scaleY_ = 16;
  // Kept in Windows byte order because UpdateLedsAndIo passes them to GetLedColour, and its
  // results are converted back from that order.
  for (int i = 0; i < 4; ++i) ledDesignColours_[i] = ToWindowsColour(Shp_LED[i]->BrushColour());
  Shp_Joystick->hide();
  resize(522, 360 + 8 + kPanelHeight);
  LCD_MarkResized();
  ReadSettings();
  Timer1->setInterval(kTimerMs);
  Timer1->start();
  // Wheel and middle-button events go to whichever child lies under the cursor, so the form
  // watches the whole application and picks out its own in eventFilter.
  qApp->installEventFilter(this);
  LcdMouseState = {};
  EditedObjectMarker.shown = 0;
}

void TLcdEmuForm::ReadSettings() {
  backgroundFile_[0] = 0;  // the default for the display's size
  bool stayOnTop = false, panel = true;
  if (SettingsFilePath[0]) {
    IniFile ini(SettingsFilePath);
    // Only a complete saved position counts. If either value is missing, PlaceBesideMainWindow may
    // still choose the place.
    positionRemembered_ = ini.ValueExists(kSection, "Left") && ini.ValueExists(kSection, "Top");
    int left = ini.ReadInteger(kSection, "Left", x()), top = ini.ReadInteger(kSection, "Top", y());
    const DesktopRectangle& m = DesktopRect;
    // Keeps part of the window within reach when the desktop has become smaller since the last
    // run. With a right edge of 1920, a stored left of 5000 becomes 1888, so 32 pixels remain
    // visible; with a left edge of 0, a stored -500 becomes -5.
    left = std::max(m.left - 5, std::min(left, m.right - 32));
    top = std::max(m.top - 5, std::min(top, m.bottom - 32));
    move(left, top);
    resize(ini.ReadInteger(kSection, "Width", width()), ini.ReadInteger(kSection, "Height", height()));
    // A picture that is gone leaves the default.
    const std::string chosen = ini.ReadString(kSection, "BackgndImage", "");
    if (QFileInfo(QString::fromLocal8Bit(chosen.c_str())).isFile())
      StrCopyBounded(backgroundFile_, chosen.c_str(), sizeof backgroundFile_);
    markHotspots_ = ini.ReadInteger(kSection, "BackgndMarkHotspots", 0) != 0;
    scrollWhenTooLarge_ = ini.ReadInteger(kSection, "ScrollWhenTooLarge", 0) != 0;
    useWheelAsEncoder_ = ini.ReadInteger(kSection, "UseMousewheelAsEncoder", 1) != 0;
    stayOnTop = ini.ReadInteger(kSection, "StayOnTop", 0) != 0;
    panel = ini.ReadInteger(kSection, "ShowBottomPanel", 1) != 0;
  }
  setWindowFlag(Qt::WindowStaysOnTopHint, stayOnTop);
  TC_BottomPanel->setVisible(panel);
}

// Writes nothing when saving is switched off, when the rights are missing and not waived, or when
// there is no settings path. The stored x() and y() include the window frame while width() and
// height() exclude it, which matches the move and resize in ReadSettings.
void TLcdEmuForm::WriteSettings() {
  if (DoNotSaveConfiguration || !(HasAdminRights || DontCareAboutAdminPrivileges) || !SettingsFilePath[0]) return;
  IniFile ini(SettingsFilePath);  // read afresh: other sections survive
  ini.WriteInteger(kSection, "Left", x());
  ini.WriteInteger(kSection, "Top", y());
  ini.WriteInteger(kSection, "Width", width());
  ini.WriteInteger(kSection, "Height", height());
  ini.WriteString(kSection, "BackgndImage", backgroundFile_);
  ini.WriteInteger(kSection, "BackgndMarkHotspots", markHotspots_);
  ini.WriteInteger(kSection, "ScrollWhenTooLarge", scrollWhenTooLarge_);
  ini.WriteInteger(kSection, "UseMousewheelAsEncoder", useWheelAsEncoder_);
  ini.WriteInteger(kSection, "StayOnTop", StayOnTop());
  ini.WriteInteger(kSection, "ShowBottomPanel", BottomPanelVisible());
  ini.UpdateFile();  // a write error is ignored
}

bool TLcdEmuForm::StayOnTop() const { return windowFlags() & Qt::WindowStaysOnTopHint; }
// isHidden reports the panel's own setting; isVisible would also be false whenever the whole
// window is hidden.
bool TLcdEmuForm::BottomPanelVisible() const { return !TC_BottomPanel->isHidden(); }

// Null or an empty path selects the default picture for the display's size. The new picture
// appears only with the next RebuildLayout.
void TLcdEmuForm::SetBackgroundFile(const char* path) { StrCopyBounded(backgroundFile_, path ? path : "", sizeof backgroundFile_); }

std::string TLcdEmuForm::ShownBackgroundFile() const {
  // The default name depends on the view size, so a display of another size can bring another
  // picture. The result need not exist as a file; RebuildLayout then works without a background.
  if (backgroundFile_[0]) return backgroundFile_;
  char name[512];
  LcdSim_DefaultBackgroundName(ToolBackgroundsFolder().c_str(), LCD_Screen.viewWidth, LCD_Screen.viewHeight, name,
                               sizeof name);
  return name;
}

void TLcdEmuForm::FormClose() {
  if (APPL_GetRunMode() == 1) APPL_SetRunMode(uint8_t(0));
  WriteSettings();
}

void TLcdEmuForm::closeEvent(QCloseEvent* e) {
  FormClose();
  e->accept();
}

// The window options, also when the bottom panel with its "Menu" button is hidden
// (the window frame offers no menu of its own to append them to).
void TLcdEmuForm::contextMenuEvent(QContextMenuEvent* e) {
  PMenu_LcdSimulatorSettings->popup(e->globalPos());
  e->accept();
}

// ApplyLayout may resize the window in the middle of RebuildLayout, and that resize leads back
// here; layoutBusy_ stops the recursion. The second zero keeps the layout from changing a window
// size the user is just dragging.
void TLcdEmuForm::FormResize() {
  if (!LCD_Screen.initialised || layoutBusy_) return;
  RebuildLayout(0, 0);
  UpdateCaption(caption_);
}

// SetBottomPanelVisible calls this with a null event, so the argument must stay unused. The scroll
// area gets its geometry before CentreLoneDisplay, which reads its size.
void TLcdEmuForm::resizeEvent(QResizeEvent*) {
  int panel = BottomPanelVisible() ? kPanelHeight : 0;
  // A visible bottom panel keeps the window wide enough for all its controls.
  int panelWidth = panel ? TC_BottomPanel->layout()->minimumSize().width() : 0;
  // The minimum height is 32 pixels of display area plus the panel: 117 with the panel shown, 32
  // without.
  setMinimumSize(std::max(32, panelWidth), 32 + panel);
  ScrollBox1->setGeometry(0, 0, width(), height() - panel);
  CentreLoneDisplay();
  LayOutBottomPanel();
  FormResize();
}

void TLcdEmuForm::LayOutBottomPanel() {
  // At once, not when the event loop next runs: the timer shows and hides
  // controls of the panel.
  TC_BottomPanel->setGeometry(0, height() - kPanelHeight, width(), kPanelHeight);
  TC_BottomPanel->layout()->setGeometry(TC_BottomPanel->rect());
}

void TLcdEmuForm::UpdateCaption(const char* text) {
  // Most callers pass caption_ itself, just to renew the zoom figures; comparing the pointers
  // avoids copying the buffer onto itself.
  if (text != caption_) StrCopyBounded(caption_, text ? text : "", sizeof caption_);
  char zoom[64];
  // Sixteenths to whole percent, rounded down: 16 gives 100, 12 gives 75 and 5 gives 31.
  std::snprintf(zoom, sizeof zoom, " [x:%d %%, y:%d %%]", scaleX_ * 100 / 16, scaleY_ * 100 / 16);
  setWindowTitle(QString::fromLocal8Bit(caption_) + zoom);
}

// ---- layout ----

void LcdSim_DrawHotspots(QPainter& p) {
  p.setPen(QColor(255, 0, 0));
  QFont font("Small Fonts");
  font.setPixelSize(7);
  p.setFont(font);
  for (int i = 0; i < LcdSim_KeyAreaCount; ++i) {
    const HotspotArea& a = LcdSim_KeyAreas[i];
    // Entries without a real extent, such as unused ones, are skipped.
    if (!(a.x1 < a.x2 && a.y1 < a.y2)) continue;
    int w = a.x2 - a.x1, h = a.y2 - a.y1;
    if (a.kind == 1) {
      // Areas of kind 1 get an octagon with three tenths cut off each side at the corners. For a
      // width of 100 the top edge runs from x1 + 30 to x2 - 30.
      int cx = w * 3 / 10, cy = h * 3 / 10;
      QPolygon oct;
      oct << QPoint(a.x1 + cx, a.y1) << QPoint(a.x2 - cx, a.y1) << QPoint(a.x2, a.y1 + cy) << QPoint(a.x2, a.y2 - cy)
          << QPoint(a.x2 - cx, a.y2) << QPoint(a.x1 + cx, a.y2) << QPoint(a.x1, a.y2 - cy) << QPoint(a.x1, a.y1 + cy);
      p.drawPolygon(oct);
    } else {
      p.drawRect(a.x1, a.y1, w, h);
    }
    // The cast keeps Latin-1 letters above 127 from counting as negative; names that are empty or
    // start with a blank or control character get no text.
    if (uint8_t(a.name[0]) > ' ') {
      QString name = QString::fromLatin1(a.name);
      QRect text = p.fontMetrics().boundingRect(name);
      int ty = a.y1 + 1;
      if (text.width() >= w) ty -= h + 1;
      // drawText expects the baseline, so the ascent is added to the intended top of the text.
      p.drawText(a.x1 + 1, ty + p.fontMetrics().ascent(), name);
    }
  }
}

// Picks a place in this order: right of the main window, left of it, right of it after moving and
// narrowing it, and finally on top of it below the menus. mainFrame is changed only in the third
// case. On a screen 1920 wide starting at 0, a maximised main window and an own width of 522 leave
// 1398 pixels; if that is at least minMainWidth, the main window gets them and x becomes 1398.
QPoint LcdSim_PlaceBeside(QRect* mainFrame, int menuBottom, int minMainWidth, const QSize& own, const QRect& screen) {
  QRect& main = *mainFrame;
  int x, y = main.top();
  // QRect::right() is the last pixel inside, hence the +1 when placing. A main window ending at
  // 999 and an own width of 500 need pixels up to 1499, so x is 1000.
  if (main.right() + own.width() <= screen.right()) {
    x = main.right() + 1;
  } else if (main.left() - own.width() >= screen.left()) {
    x = main.left() - own.width();
  } else if (screen.width() - own.width() >= minMainWidth) {
    main.moveLeft(screen.left());
    main.setWidth(std::min(main.width(), screen.width() - own.width()));
    x = main.right() + 1;
  } else {
    x = screen.right() - own.width() + 1;  // over the main window, below its menus
    y = menuBottom + 1;
  }
  // The lower bound is applied last, so a window larger than the screen keeps its left and top
  // edges visible and overhangs on the other side.
  x = std::max(screen.left(), std::min(x, screen.right() - own.width() + 1));
  y = std::max(screen.top(), std::min(y, screen.bottom() - own.height() + 1));
  return QPoint(x, y);
}

void TLcdEmuForm::PlaceBesideMainWindow(QWidget* mainWindow, int menuBottom) {
  // A position from the settings, or one already chosen here, takes precedence.
  if (positionRemembered_ || !mainWindow || !mainWindow->screen()) return;
  // A window not shown yet has no frame: it will get one like the main window's.
  const QSize border = mainWindow->frameGeometry().size() - mainWindow->geometry().size();
  const QSize own = isVisible() ? frameGeometry().size() : size() + border;
  QRect main = mainWindow->frameGeometry();
  const int minMain = std::max(640, mainWindow->minimumSizeHint().width() + border.width());
  move(LcdSim_PlaceBeside(&main, menuBottom, minMain, own, mainWindow->screen()->availableGeometry()));
  // The main window is touched only if the placement changed its frame. resize() takes the size
  // without the frame, so the border is subtracted.
  if (main != mainWindow->frameGeometry()) {
    mainWindow->move(main.topLeft());
    mainWindow->resize(main.size() - border);
  }
  // Blocks later calls. Timer1Timer lifts the block once, using the two values kept below, when
  // the first layout has given the window its final size.
  positionRemembered_ = true;
  placedBeside_ = mainWindow;
  placedBelow_ = menuBottom;
}

void TLcdEmuForm::ComposeBackground() {
  // The picture with the hotspot outlines drawn into it.
  QImage composed = backgroundPicture_;
  if (markHotspots_) {
    // Painting detaches composed from the shared pixel data, so backgroundPicture_ stays free of
    // outlines and they can be switched off without loading the file again.
    QPainter p(&composed);
    LcdSim_DrawHotspots(p);
  }
  Img_Background->picture = composed;
}

// Runs as the overlay of Img_Background, so all coordinates are picture pixels. A radius of zero
// or less marks an area without a lamp. The colours come from ledShown_, which UpdateLedsAndIo
// refreshes before it requests a repaint.
void TLcdEmuForm::PaintLedAreas(QPainter& p) {
  p.setPen(Qt::NoPen);
  for (int n = 0; n < LCDSIM_MAX_LEDS; ++n) {
    const LedArea& led = LcdSim_LedAreas[n];
    if (led.radius <= 0) continue;
    int r = led.radius;
    p.setBrush(FromWindowsColour(ledShown_[n]));
    // Both corners of this QRect are inclusive. A lamp at (50,50) with radius 5 covers x 46 to 56
    // and y 46 to 57.
    p.drawEllipse(QRect(QPoint(led.x - r + 1, led.y - r + 1), QPoint(led.x + r + 1, led.y + r + 2)));
  }
}

void TLcdEmuForm::ApplyLayout(const LcdSimLayout& l, int resize) {
  scaleX_ = l.scale_x;
  scaleY_ = l.scale_y;
  int canvasW = l.image_width, canvasH = l.image_height;
  if (l.use_background) {
    Img_Background->setGeometry(0, 0, l.background_width, l.background_height);
    canvasW = l.background_width;
    canvasH = l.background_height;
  }
  Image1->setGeometry(l.image_x, l.image_y, l.image_width, l.image_height);
  ScrollCanvas->resize(canvasW, canvasH);
  // Only a display with neither background nor scroll bars is centred; in the other cases the
  // layout's own position stands.
  loneDisplay_ = !l.use_background && !l.scrolling;
  CentreLoneDisplay();
  Qt::ScrollBarPolicy policy = l.scrolling ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  ScrollBox1->setHorizontalScrollBarPolicy(policy);
  ScrollBox1->setVerticalScrollBarPolicy(policy);
  if (resize && l.window_width > 0) {
    // The client area takes the layout's size; the frame belongs to the window system.
    int panel = BottomPanelVisible() ? kPanelHeight : 0;
    // For a background of 800 x 480 with the panel shown, the client area becomes 802 x 573.
    if (l.use_background) this->resize(l.background_width + 2, l.background_height + 8 + panel);
    else this->resize(l.image_width + 6, l.image_height + 6 + panel);
  }
}

void TLcdEmuForm::CentreLoneDisplay() {
  if (!loneDisplay_) return;
  // A display without a picture stands in the middle of the area above the panel.
  const QSize area = ScrollBox1->size();
  // The lower bound of 0 keeps a display larger than the area at its top left corner. An area 640
  // wide with a display of 320 puts it at x = 160.
  Image1->move(std::max(0, (area.width() - Image1->width()) / 2), std::max(0, (area.height() - Image1->height()) / 2));
  ScrollCanvas->resize(std::max(Image1->width(), area.width()), std::max(Image1->height(), area.height()));
}

// Gathers the window, display and background sizes, lets LcdSim_ComputeLayout decide and puts the
// result into effect. Both arguments go into that computation; resize also allows ApplyLayout to
// change the window's size.
void TLcdEmuForm::RebuildLayout(int fit, int resize) {
  layoutBusy_ = true;
  frameWidth_ = frameGeometry().width() - width();
  frameHeight_ = frameGeometry().height() - height();
  Img_Background->move(0, 0);
  int panel = BottomPanelVisible() ? kPanelHeight : 0;
  LcdSimLayoutInput in{};
  in.client_width = width();
  in.client_height = height();
  in.frame_width = frameWidth_;
  in.frame_height = frameHeight_;
  in.panel_height = panel;
  in.view_width = LCD_Screen.viewWidth;
  in.view_height = LCD_Screen.viewHeight;
  in.fit = fit;
  in.resize = resize;
  in.scroll_when_too_large = scrollWhenTooLarge_;

  QFileInfo file(QString::fromLocal8Bit(ShownBackgroundFile().c_str()));
  // A missing file counts as time -1. Path and time together decide about reloading, so a file
  // edited on disk is picked up at the next layout, while an unchanged or still missing one costs
  // no further read.
  qint64 time = file.exists() ? file.lastModified().toMSecsSinceEpoch() : -1;
  if (file.filePath() != loadedPath_ || time != loadedTime_) {
    QImage picture;
    std::string bytes;
    int error = 0;
    // Only a regular file, and the open never waits on a FIFO.
    if (time >= 0) {
      // Files are read up to a limit of 64 MiB. If reading fails, the picture stays null, and the
      // layout goes on without a background.
      if (ReadRegularFile(QFile::encodeName(file.filePath()).constData(), &bytes, size_t(64) << 20, &error))
        picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
      else
        LogOpenError(QFile::encodeName(file.filePath()).constData(), error);
    }
    // RGB32 stores one 32-bit word per pixel, which the search for the display origin below relies
    // on when it reads the bits as uint32_t with bytesPerLine / 4 as the row step.
    backgroundPicture_ = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_RGB32);
    loadedPath_ = file.filePath();
    loadedTime_ = time;
  }
  if (!backgroundPicture_.isNull()) {
    Image1->setAttribute(Qt::WA_OpaquePaintEvent);
    LcdSim_LoadHotspotFile(file.filePath().toLocal8Bit().constData());
    // A lamp that has a place in the background picture is drawn there by PaintLedAreas, so its
    // twin in the bottom panel is hidden.
    for (int i = 0; i < 4; ++i) Shp_LED[i]->setVisible(LcdSim_LedAreas[i].radius <= 0);
    HotspotArea& lcd = LcdSim_LcdArea;
    int32_t ox, oy;
    // A valid LCD area gives the display's position directly. Otherwise the position is searched
    // for in the picture and stored with inclusive corners: an origin of (40,30) and a view of 320
    // x 240 give x2 = 359 and y2 = 269.
    if (lcd.x1 < lcd.x2 && lcd.y1 < lcd.y2) {
      ox = lcd.x1;
      oy = lcd.y1;
    } else {
      LcdSim_FindDisplayOrigin(reinterpret_cast<const uint32_t*>(backgroundPicture_.constBits()),
                               int32_t(backgroundPicture_.bytesPerLine() / 4), backgroundPicture_.width(),
                               backgroundPicture_.height(), &ox, &oy);
      lcd.x1 = ox;
      lcd.y1 = oy;
      lcd.x2 = ox + in.view_width - 1;
      lcd.y2 = oy + in.view_height - 1;
    }
    in.picture_width = backgroundPicture_.width();
    in.picture_height = backgroundPicture_.height();
    in.origin_x = ox;
    in.origin_y = oy;
  }
  // Without a picture its size and origin are still zero from the initialisation of in.
  LcdSimLayout l = LcdSim_ComputeLayout(in);
  if (l.use_background) {
    ComposeBackground();
    Img_Background->show();
    ApplyLayout(l, resize);
    // The knob's position depends on the scales, so it is drawn only after ApplyLayout has set
    // them.
    if (LcdSim_Joystick) DrawJoystick(0, 0);
    Shp_Joystick->setVisible(LcdSim_Joystick != nullptr);
  } else {
    // With no background shown, no key, joystick or lamp area may stay in effect, and all four
    // panel LEDs come back.
    LcdSim_ClearHotspots();
    Img_Background->hide();
    Shp_Joystick->hide();
    ApplyLayout(l, resize);
    for (TShapeControl* led : Shp_LED) led->show();
  }
  // The stacking order matters: the display covers the background, the edit marker lies over the
  // display, and the joystick knob is on top.
  Image1->raise();
  Shp_MarkerRect->raise();
  Shp_Joystick->raise();
  layoutBusy_ = false;
  // The display may have moved, been scaled or got a blank bitmap, so the next tick has to
  // transfer the view buffer again.
  LCD_Screen.simDisplayChanged = 1;
}

// ---- timer ----

void TLcdEmuForm::RefreshNow() {
  quarter_ = 3;  // the tick below is a quarter tick
  Timer1Timer();
}

void TLcdEmuForm::Timer1Timer() {
  // timerBusy_ prevents a nested run if an event handled during the work below triggers the timer
  // again. A hidden window is not refreshed at all.
  if (TransferThreadActive() || !isVisible() || timerBusy_) return;
  timerBusy_ = true;
  ++callCounter_;
  // Counts 0 to 3, so the layout check below runs on every fourth tick, about every 200 ms, while
  // keys, display and lamps are served on each one.
  quarter_ = (quarter_ + 1) & 3;
  // While the terminal waits inside a yield the display is shown, but its
  // layout stays as it is until the terminal runs on.
  if (quarter_ == 0 && !MainWindowInYield && LCD_Screen.initialised && !layoutBusy_ && APPL_PagesLoaded && LCD_Screen.viewWidth > 15 &&
      LCD_Screen.viewHeight > 15) {
    QImage& bitmap = Image1->picture;
    if (bitmap.width() != LCD_Screen.viewWidth || bitmap.height() != LCD_Screen.viewHeight || firstLayoutRequest_ ||
        LcdSimLayoutChanged) {
      if (firstLayoutRequest_) Image1->setAttribute(Qt::WA_OpaquePaintEvent);
      if (LcdSimLayoutChanged && (LCD_Screen.width != LCD_Screen.viewWidth || LCD_Screen.height != LCD_Screen.viewHeight))
        LCD_MarkResized();
      // A new QImage holds undefined pixels, so it is cleared before anything can paint it.
      bitmap = QImage(LCD_Screen.viewWidth, LCD_Screen.viewHeight, QImage::Format_RGB32);
      bitmap.fill(Qt::black);
      // Only the first layout may set the window's size; later ones fit the display into the
      // window as it is.
      RebuildLayout(1, firstLayoutRequest_);
      UpdateCaption(caption_);
      // The earlier placement was made with a provisional size. Clearing positionRemembered_ is
      // needed because PlaceBesideMainWindow would otherwise return at once.
      if (firstLayoutRequest_ && placedBeside_) {  // the layout gave the window its size
        positionRemembered_ = false;
        PlaceBesideMainWindow(placedBeside_, placedBelow_);
      }
      firstLayoutRequest_ = 0;
      LcdSimLayoutChanged = 0;
    }
  }
  // The input handlers only set the flag, so a burst of key events leads to one new label text per
  // tick.
  if (keyLabelChanged_) {
    keyLabelChanged_ = false;
    char text[64];
    std::snprintf(text, sizeof text, "matrix= %02X %02X %02X %02X %02X %02X", KEY_Matrix[0].load(), KEY_Matrix[1].load(),
                  KEY_Matrix[2].load(), KEY_Matrix[3].load(), KEY_Matrix[4].load(), KEY_Matrix[5].load());
    Lab_KeyMatrix->setText(text);
  }
  if (LCD_Screen.simDisplayChanged && LCD_Screen.initialised) {
    const QRect changed = LCD_ViewToBitmap(GetLcdViewBuffer(), &Image1->picture);
    LCD_Screen.simDisplayChanged = 0;
    if (!changed.isEmpty()) {
      const QImage& picture = Image1->picture;
      // Only the part of the control that shows changed pixels is repainted. The rectangle is in
      // picture pixels and must be scaled: a picture 320 wide shown at 640 uses a factor of 2.
      Image1->update(LCD_ScaledPictureRect(changed, double(Image1->width()) / picture.width(),
                                           double(Image1->height()) / picture.height()));
    }
  }
  UpdateMarker();
  UpdateLedsAndIo();
  timerBusy_ = false;
}

// Follows the shared marker record on every tick. Its corners are display pixels: with a scale of
// 24, x1 = 100 lies 150 pixels from the left edge of Image1.
void TLcdEmuForm::UpdateMarker() {
  const EditedObjectMarkerRec& m = EditedObjectMarker;
  if (m.shown && scaleX_ > 0 && scaleY_ > 0) {
    Shp_MarkerRect->setGeometry(Image1->x() + scaleX_ * m.x1 / 16, Image1->y() + scaleY_ * m.y1 / 16,
                                (m.x2 - m.x1) * scaleX_ / 16, (m.y2 - m.y1) * scaleY_ / 16);
    Shp_MarkerRect->show();
  } else {
    Shp_MarkerRect->hide();
  }
}

void TLcdEmuForm::UpdateLedsAndIo() {
  for (int i = 0; i < 4; ++i) {
    if (Shp_LED[i]->isHidden()) continue;
    uint32_t c = GetLedColour(i, ledDesignColours_[i]);
    // rgb() sets the alpha byte to 0xFF; masking it off gives the plain 0xRRGGBB form that
    // SetBrushColour compares with the stored colour.
    Shp_LED[i]->SetBrushColour(FromWindowsColour(c).rgb() & 0xFFFFFF);
  }
  bool ledsChanged = false;
  for (int n = 0; n < LCDSIM_MAX_LEDS; ++n) {
    if (LcdSim_LedAreas[n].radius <= 0) continue;
    uint32_t c = GetLedColour(n, 0x0F0F0F);
    ledsChanged |= c != ledShown_[n];
    ledShown_[n] = c;
  }
  // The background is a large scaled image, so it is repainted only when a lamp in it has changed
  // colour.
  if (ledsChanged) Img_Background->update();
  // The panel has 16 lamps for each direction, so the terminal's counts are limited to 0 to 16.
  int nIn = std::min(16, std::max(0, int(terminal_constants.n_digital_in)));
  int nOut = std::min(16, std::max(0, int(terminal_constants.n_digital_out)));
  bool shown = false;
  for (int i = 0; i < 16; ++i) {
    // Being hidden when the lamp is wanted, or visible when it is not, makes the two sides equal.
    // This has to be evaluated before setVisible changes the state, and it limits the new layout
    // to ticks where a lamp appears or disappears.
    shown |= Shp_DI[i]->isHidden() == (i < nIn) || Shp_DO[i]->isHidden() == (i < nOut);
    Shp_DI[i]->setVisible(i < nIn);
    Shp_DI[i]->SetBrushColour((DigitalInputs >> i) & 1 ? kLime : kGrey);
    Shp_DO[i]->setVisible(i < nOut);
    Shp_DO[i]->SetBrushColour((DigitalOutputs >> i) & 1 ? kYellow : kGrey);
  }
  if (shown) LayOutBottomPanel();
}

// ---- application message hook ----

bool TLcdEmuForm::AppKey(bool down, int virtualKey) {
  char text[32];
  std::snprintf(text, sizeof text, down ? "Kdown=%d" : "KeyUp=%d", virtualKey);
  Lab_Key->setText(text);
  KEY_PcKeyEvent(down ? 1 : 0, uint16_t(virtualKey));
  keyLabelChanged_ = true;
  return virtualKey == 13;
}

// Bit 0 of encoderButton_ holds the state of the button, which AppWheel sends along with each
// turn. Returning false leaves the middle button to the widget under the cursor.
bool TLcdEmuForm::AppMiddleButton(bool down) {
  if (!useWheelAsEncoder_) return false;
  if (down) encoderButton_ |= 1;
  else encoderButton_ &= uint8_t(~1u);
  KEY_EncoderEvent(0, encoderButton_);
  return true;
}

// A small movement can amount to zero steps, and then no encoder event is sent. The result is true
// even so, which keeps the wheel from scrolling the display as well; with the option off,
// ScrollBox1 scrolls as usual.
bool TLcdEmuForm::AppWheel(int delta) {
  if (!useWheelAsEncoder_) return false;
  int steps = LcdSim_WheelSteps(&wheelRemainder_, delta);
  if (steps != 0) KEY_EncoderEvent(steps, encoderButton_);
  return true;
}

bool TLcdEmuForm::event(QEvent* e) {
  // Keys reach the form itself: its controls take no focus.
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
    auto* k = static_cast<QKeyEvent*>(e);
    bool down = e->type() == QEvent::KeyPress;
    // Repeated key presses are passed on as further key-down events, but the releases that come
    // with them are swallowed.
    if (!down && k->isAutoRepeat()) return true;  // the key is still held
    int vk = QtKeyToVirtualKey(k->key(), k->modifiers() & Qt::KeypadModifier);
    // A key without a virtual key code is dropped but still counts as handled. Handling keys here
    // also catches Tab, which QWidget::event would use to move the focus.
    if (vk) AppKey(down, vk);
    return true;
  }
  return QWidget::event(e);
}

bool TLcdEmuForm::eventFilter(QObject* watched, QEvent* e) {
  if (watched == TC_BottomPanel && e->type() == QEvent::MouseButtonRelease) {
    auto* m = static_cast<QMouseEvent*>(e);
    if (m->button() == Qt::LeftButton) PMenu_LcdSimulatorSettings->popup(m->globalPosition().toPoint());
    return false;
  }
  auto* w = qobject_cast<QWidget*>(watched);
  // The filter sees the events of every window in the program, so anything outside this one, or
  // arriving while it is inactive, passes through untouched.
  if (!w || w->window() != this || !isActiveWindow()) return false;
  if (e->type() == QEvent::Wheel) return AppWheel(static_cast<QWheelEvent*>(e)->angleDelta().y());
  if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease) {
    auto* m = static_cast<QMouseEvent*>(e);
    if (m->button() == Qt::MiddleButton) return AppMiddleButton(e->type() == QEvent::MouseButtonPress);
  }
  return false;
}

// ---- mouse on the display image and the background ----

QPoint TLcdEmuForm::DisplayPos(int x, int y) const {
  // Converts control pixels to display pixels: at a scale of 32, which is 200 %, x = 101 gives 50.
  // A scale of zero returns the position unchanged and avoids a division by zero.
  return QPoint(scaleX_ > 0 ? x * 16 / scaleX_ : x, scaleY_ > 0 ? y * 16 / scaleY_ : y);
}

// Any button counts as a press. new_press is set only if none was held before, so a second button
// pressed during a hold does not start another press.
void TLcdEmuForm::Image1MouseDown(int, int x, int y) {
  QPoint p = DisplayPos(x, y);
  if (!LcdMouseState.button_held) LcdMouseState.new_press = 1;
  LcdMouseState.button_held = 1;
  LcdMouseState.press_x = LcdMouseState.x = p.x();
  LcdMouseState.press_y = LcdMouseState.y = p.y();
}

void TLcdEmuForm::Image1MouseMove(bool leftHeld, int x, int y) {
  QPoint p = DisplayPos(x, y);
  Lab_CursPos->setText(QString::asprintf("(%d,%d)", p.x(), p.y()));
  if (leftHeld) {
    LcdMouseState.button_held = 1;
    // The comparison uses display pixels, so at high zoom a small movement within the same display
    // pixel is not reported as one.
    LcdMouseState.moved = p.x() != LcdMouseState.x || p.y() != LcdMouseState.y;
    LcdMouseState.x = p.x();
    LcdMouseState.y = p.y();
  } else {
    // A press made with another button ends here too, at the first move without the left button.
    LcdMouseState.button_held = 0;
  }
}

void TLcdEmuForm::Image1MouseUp(int button, int x, int y, int screenX, int screenY) {
  LcdMouseState.button_held = 0;
  if (button == Qt::RightButton) {
    QPoint p = DisplayPos(x, y);
    LcdMouseState.right_screen_x = screenX;
    LcdMouseState.right_screen_y = screenY;
    LcdMouseState.right_x = p.x();
    LcdMouseState.right_y = p.y();
    // A count rather than a flag, so several releases between two looks at it can be told apart.
    // It is raised after the positions are stored.
    ++LcdMouseState.right_release_count;
  }
}

void TLcdEmuForm::Image1DblClick() { LcdMouseState.double_click = 1; }

void TLcdEmuForm::Img_BackgroundMouseDown(int button, int x, int y) {
  HandleHotspotMouse(ButtonAction(Qt::MouseButton(button), 1, 2), x, y);
}

void TLcdEmuForm::Img_BackgroundMouseMove(bool leftHeld, int x, int y) { HandleHotspotMouse(leftHeld ? 3 : 4, x, y); }

// Releases the key pressed last through a hotspot. The joystick keeps its deflection here; a press
// with another button centres it.
void TLcdEmuForm::Img_BackgroundMouseUp() {
  KEY_HotspotKey(0, uint8_t(hotspotKey_));
  hotspotKey_ = 0;
  keyLabelChanged_ = true;
}

// The action codes are 1 for a left press, 2 for a press of another button, 3 for a move with the
// left button held and 4 for other moves. A joystick area follows actions 1 and 3 and is centred
// by 2; a key code is sent for action 1 only, also from a joystick area.
void TLcdEmuForm::HandleHotspotMouse(int action, int x, int y) {
  // The previous hotspot key is released before anything else is checked, so it does not stay down
  // if its own release never arrived.
  if (action == 1) KEY_HotspotKey(0, uint8_t(hotspotKey_));
  if (scaleX_ < 1 || scaleY_ < 1) return;
  int32_t px = x * 16 / scaleX_, py = y * 16 / scaleY_;
  HotspotArea* a = LcdSim_HotspotAt(px, py);
  if (!a) return;
  int32_t dx, dy;
  if (a->kind == 1 && LcdSim_JoystickFromPoint(a, px, py, &dx, &dy)) {
    if (action == 1 || action == 3) KEY_SetJoystick(dx, dy);
    else if (action == 2) KEY_SetJoystick(0, 0);
    DrawJoystick(KEY_Joystick.x, KEY_Joystick.y);
    Lab_CursPos->setText(QString::asprintf("[%d,%d]", KEY_Joystick.x, KEY_Joystick.y));
  }
  if (action == 1) {
    hotspotKey_ = a->key_code;
    KEY_HotspotKey(1, uint8_t(a->key_code));
    keyLabelChanged_ = true;
  }
}

void TLcdEmuForm::DrawJoystick(int32_t x, int32_t y) {
  if (!LcdSim_Joystick) return;
  int32_t px, py;
  LcdSim_JoystickToPoint(LcdSim_Joystick, x, y, &px, &py);
  // Turns a point in the picture into window pixels and subtracts half the knob, so that its
  // centre lies on the point. At a scale of 8, px = 100 becomes 50, and the 20-pixel knob starts
  // 40 pixels from the background's left edge.
  Shp_Joystick->move(Img_Background->x() - Shp_Joystick->width() / 2 + px * scaleX_ / 16,
                     Img_Background->y() - Shp_Joystick->height() / 2 + py * scaleY_ / 16);
}

void TLcdEmuForm::Shp_DIMouseDown(int n) {
  if (n < 1 || n > 16) return;
  // Lamp n stands for bit n - 1, so lamp 16 toggles 0x8000. The range check above keeps the shift
  // within the 16 lamps.
  DigitalInputs ^= 1u << (n - 1);
  UpdateLedsAndIo();
}

// ---- buttons and popup menu ----

void TLcdEmuForm::Button1Click() { close(); }
// close() leads through closeEvent, so the settings are written as they are when the window is
// closed by its frame.
void TLcdEmuForm::Pop_CloseClick() { close(); }

void TLcdEmuForm::Btn_MenuClick() { PMenu_LcdSimulatorSettings->popup(QCursor::pos()); }

void TLcdEmuForm::PMenu_LcdSimulatorSettingsPopup() {
  Pop_StayOnTop->setChecked(StayOnTop());
  PM_UseMousewheelAsEncoder->setChecked(useWheelAsEncoder_);
  Pop_BottomPanelVisible->setChecked(BottomPanelVisible());
  Pop_MarkHotspots->setChecked(markHotspots_);
  MI_MarkEditedObject->setChecked(ToolSet.MarkEditedLine != 0);
  // Both entries show the same flag from opposite sides, so exactly one of them is marked.
  MI_ScrollWhenTooLarge->setChecked(scrollWhenTooLarge_);
  MI_ShrinkWhenTooLarge->setChecked(!scrollWhenTooLarge_);
}

void TLcdEmuForm::Pop_StayOnTopClick() {
  bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, !StayOnTop());
  if (visible) show();
}

void TLcdEmuForm::PM_UseMousewheelAsEncoderClick() { useWheelAsEncoder_ = !useWheelAsEncoder_; }

void TLcdEmuForm::Pop_BottomPanelVisibleClick() { SetBottomPanelVisible(!BottomPanelVisible()); }

void TLcdEmuForm::SetBottomPanelVisible(bool visible) {
  TC_BottomPanel->setVisible(visible);
  // Hiding the panel does not change the window's size, so Qt sends no resize event; the geometry
  // is recalculated by calling the handler directly.
  resizeEvent(nullptr);
  if (!layoutBusy_) {
    RebuildLayout(1, 0);
    UpdateCaption(caption_);
  }
}

void TLcdEmuForm::Pop_SelBackgndClick() {
  QString title = Language == LANGUAGE_GERMAN ? QString::fromUtf8("Wähle Hintergrundbild für den LCD-Simulator")
                                     : QString("Select LCD Simulator Background");
  QFileDialog dialog(this, title, QString::fromStdString(ToolBackgroundsFolder()), "Bitmap files (*.bmp)");
  dialog.setDefaultSuffix("bmp");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.selectFile(QString::fromLocal8Bit(ShownBackgroundFile().c_str()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // The local 8-bit form matches the conversion used wherever the path is read back. The choice
  // reaches the settings file when the window closes.
  SetBackgroundFile(dialog.selectedFiles().first().toLocal8Bit().constData());
  RebuildLayout(1, 1);  // the window takes the picture's shape
  UpdateCaption(caption_);
}

void TLcdEmuForm::Pop_MarkHotspotsClick() {
  markHotspots_ = !markHotspots_;
  // The outlines are part of the composed background picture, so a new layout is needed to add or
  // remove them.
  RebuildLayout(0, 0);
}

void TLcdEmuForm::MI_MarkEditedObjectClick() {
  ToolSet.MarkEditedLine = !ToolSet.MarkEditedLine;
  LCD_Screen.simDisplayChanged = 1;
}

void TLcdEmuForm::MI_ScrollWhenTooLargeClick() {
  scrollWhenTooLarge_ = true;
  RebuildLayout(0, 0);
  UpdateCaption(caption_);
}

void TLcdEmuForm::MI_ShrinkWhenTooLargeClick() {
  scrollWhenTooLarge_ = false;
  RebuildLayout(0, 0);
  UpdateCaption(caption_);
}

// Copies the display at its own resolution, without zoom, background picture or edit marker.
void TLcdEmuForm::MI_CopyImageToClipboardClick() { QGuiApplication::clipboard()->setImage(Image1->picture); }

void TLcdEmuForm::MI_HelpClick() { Help_ShowTopic(600); }

void TLcdEmuForm::MI_WebPasswordsClick() { ShowWebPasswordDialog(this); }
