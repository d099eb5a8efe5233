// The simulator window: the terminal's display image on its background picture
// with hotspots and LEDs, and a bottom panel with status LEDs, digital inputs and
// outputs and the key labels. It feeds PC keys, the mouse wheel and middle button,
// hotspot clicks and the display-image mouse into the simulated terminal, and a
// 50 ms timer copies the frame buffer into the display image when it changed.
#pragma once
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QTimer;

// A picture control: draws its image stretched over its whole area (one scaled
// draw) and reports the mouse to its owner.
class TImageControl : public QWidget {
 public:
  explicit TImageControl(QWidget* parent);
  QImage picture;
  // Painted after the picture, in the painter's picture coordinates (scaled).
  std::function<void(class QPainter&)> overlay;
  std::function<void(class QMouseEvent*)> onMouseDown, onMouseMove, onMouseUp, onDoubleClick;

 protected:
  void paintEvent(class QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(class QContextMenuEvent* e) override;
};

// A circle or dotted-frame shape with a brush colour.
class TShapeControl : public QWidget {
 public:
  enum Kind { Circle, DottedFrame };
  TShapeControl(QWidget* parent, Kind kind, uint32_t rgb, int penWidth = 1);
  void SetBrushColour(uint32_t rgb);  // 0xRRGGBB
  uint32_t BrushColour() const { return rgb_; }
  std::function<void()> onMouseDown;
  // The size a layout gives the shape when it has the room (it may shrink below
  // it, never overlapping its neighbours).
  void SetHintSize(int width, int height);
  QSize sizeHint() const override { return hint_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  Kind kind_;
  uint32_t rgb_;
  int penWidth_;
  QSize hint_{11, 11};
};

class TLcdEmuForm : public QWidget {
 public:
  explicit TLcdEmuForm(QWidget* parent = nullptr);
  ~TLcdEmuForm() override;

  // Controls.
  QScrollArea* ScrollBox1;
  QWidget* ScrollCanvas;  // what the scroll box scrolls
  TImageControl* Img_Background;
  TImageControl* Image1;
  TShapeControl* Shp_MarkerRect;
  TShapeControl* Shp_Joystick;
  QWidget* TC_BottomPanel;
  QLabel* Lab_CursPos;
  QLabel* Lab_Key;
  QLabel* Lab_KeyMatrix;
  QLabel* Lab_msg_string;
  QLabel* Lab_DigIn;
  QLabel* Lab_DigOut;
  TShapeControl* Shp_LED[4];  // Shp_LED1..Shp_LED4
  TShapeControl* Shp_DI[16];  // Shp_DI1..Shp_DI16
  TShapeControl* Shp_DO[16];  // Shp_DO1..Shp_DO16
  QPushButton* Button1;
  QPushButton* Btn_Menu;
  QTimer* Timer1;
  QMenu* PMenu_LcdSimulatorSettings;
  QAction* Pop_StayOnTop;
  QAction* PM_UseMousewheelAsEncoder;
  QAction* Pop_BottomPanelVisible;
  QAction* Pop_SelBackgnd;
  QAction* Pop_MarkHotspots;
  QAction* MI_MarkEditedObject;
  QAction* MI_ScrollWhenTooLarge;
  QAction* MI_ShrinkWhenTooLarge;
  QAction* MI_CopyImageToClipboard;
  QAction* MI_WebPasswords;
  QAction* Pop_Close;
  QAction* MI_Help;

  // Operations used by other windows.
  void UpdateCaption(const char* text);
  void Timer1Timer();
  // The refresh at once, as on a quarter tick: after the terminal's reset the
  // first layout and picture need not wait for the timer's next quarter.
  void RefreshNow();
  void RebuildLayout(int fit, int resize);

  // Handlers.
  void Button1Click();
  void Pop_CloseClick();
  void Btn_MenuClick();
  void PMenu_LcdSimulatorSettingsPopup();
  void Pop_StayOnTopClick();
  void PM_UseMousewheelAsEncoderClick();
  void Pop_BottomPanelVisibleClick();
  void Pop_SelBackgndClick();
  void Pop_MarkHotspotsClick();
  void MI_MarkEditedObjectClick();
  void MI_ScrollWhenTooLargeClick();
  void MI_ShrinkWhenTooLargeClick();
  void MI_CopyImageToClipboardClick();
  void MI_WebPasswordsClick();
  void MI_HelpClick();
  void Image1MouseDown(int button, int x, int y);
  void Image1MouseMove(bool leftHeld, int x, int y);
  void Image1MouseUp(int button, int x, int y, int screenX, int screenY);
  void Image1DblClick();
  void Img_BackgroundMouseDown(int button, int x, int y);
  void Img_BackgroundMouseMove(bool leftHeld, int x, int y);
  void Img_BackgroundMouseUp();
  void Shp_DIMouseDown(int n);  // n = 1..16
  void HandleHotspotMouse(int action, int x, int y);
  void DrawJoystick(int32_t x, int32_t y);
  void SetBottomPanelVisible(bool visible);
  // The application's message hook: keys, middle button and wheel. True when handled.
  bool AppKey(bool down, int virtualKey);
  bool AppMiddleButton(bool down);
  bool AppWheel(int delta);

  // State read by tests and the main window.
  const QImage& DisplayImage() const { return Image1->picture; }
  int ScaleX() const { return scaleX_; }
  int ScaleY() const { return scaleY_; }
  const char* BackgroundFile() const { return backgroundFile_; }
  void SetBackgroundFile(const char* path);  // "": the default for the display's size
  // The chosen picture, else the bundled one named after the display's size.
  std::string ShownBackgroundFile() const;
  int32_t HeldHotspotKey() const { return hotspotKey_; }
  bool MarkHotspots() const { return markHotspots_; }
  bool ScrollWhenTooLarge() const { return scrollWhenTooLarge_; }
  bool UseWheelAsEncoder() const { return useWheelAsEncoder_; }
  bool StayOnTop() const;
  bool BottomPanelVisible() const;
  // Makes a stay-on-top window a normal one, so that a message box is not hidden
  // behind it, and remembers that it was one.
  void DropStayOnTop();
  // Makes the window stay on top again when DropStayOnTop made it a normal one.
  void RestoreStayOnTop();
  // The settings held a position for the window (else it has none yet).
  bool PositionRemembered() const { return positionRemembered_; }
  // Without a remembered position: puts the window beside the main window,
  // inside the screen and clear of the main window's menu bar (menuBottom: its
  // lower edge in screen coordinates), narrowing the main window where that
  // makes room for both side by side. Once placed the window keeps its place;
  // the first layout, which sizes the window, places it again.
  void PlaceBesideMainWindow(QWidget* mainWindow, int menuBottom);

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(class QCloseEvent* e) override;
  void contextMenuEvent(class QContextMenuEvent* e) override;
  void resizeEvent(class QResizeEvent* e) override;

 private:
  void FormCreate();
  void FormClose();
  void FormResize();
  void ReadSettings();
  void WriteSettings();
  void BuildBottomPanel();
  void LayOutBottomPanel();
  void BuildPopupMenu();
  void ComposeBackground();
  void PaintLedAreas(QPainter& p);
  void LayoutWithoutBackground(int fit, int resize);
  void ApplyLayout(const struct LcdSimLayout& l, int resize);
  void CentreLoneDisplay();
  void UpdateMarker();
  void UpdateLedsAndIo();
  QPoint DisplayPos(int x, int y) const;

  int32_t scaleX_ = 16, scaleY_ = 16;
  int32_t frameWidth_ = 0, frameHeight_ = 0;
  bool layoutBusy_ = false;
  bool keyLabelChanged_ = false;
  int32_t hotspotKey_ = 0;
  char caption_[501] = "";
  bool timerBusy_ = false;
  uint32_t callCounter_ = 0;
  int quarter_ = 3;  // the first tick is a quarter tick
  int32_t firstLayoutRequest_ = 1;
  int32_t wheelRemainder_ = 0;
  uint8_t encoderButton_ = 0;
  char backgroundFile_[256] = "";
  bool markHotspots_ = false;
  bool scrollWhenTooLarge_ = false;
  bool useWheelAsEncoder_ = true;
  uint32_t ledDesignColours_[4] = {};
  uint32_t ledShown_[16] = {};
  QImage backgroundPicture_;  // as loaded, 32 bits per pixel
  bool stayOnTopDropped_ = false;
  QString loadedPath_;        // file and time of the loaded picture: a resize does not read it again
  qint64 loadedTime_ = 0;
  bool positionRemembered_ = false;
  bool loneDisplay_ = false;  // no picture and no scrolling: the display is centred
  QPointer<QWidget> placedBeside_;  // the main window it was placed beside in this run
  int placedBelow_ = 0;              // that window's menu bottom
};

// The simulator window while it exists (created once at start), else null.
extern TLcdEmuForm* LcdEmuForm;

// Outlines the key areas of the hotspot tables in red on the background picture
// (picture coordinates): a joystick as an octagon, others as frames, with names.
void LcdSim_DrawHotspots(class QPainter& painter);

// Top-left corner of the simulator window's frame (size own) on a first start:
// right of the main window's frame, else left of it; where neither side has the
// room, the main window is narrowed (to no less than minMainWidth) and moved to
// the screen's left edge so that both fit side by side (*mainFrame returns its
// new frame); only where even that leaves no room, at the screen's right edge
// below the main window's menu bar (menuBottom). Always inside the screen.
QPoint LcdSim_PlaceBeside(QRect* mainFrame, int menuBottom, int minMainWidth, const QSize& own, const QRect& screen);
