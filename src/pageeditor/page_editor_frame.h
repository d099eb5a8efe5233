// The graphic page editor's frame on the main window's "Graphic Editor" sheet:
// the tool bar, the drawing area with the page copy drawn by the display engine,
// the status panels and the source box. The editing itself is PageEditorModel's.
#pragma once
#include <QFrame>
#include <QImage>

#include <memory>
#include <vector>

#include "pageeditor/page_editor_model.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTextEdit;
class QTimer;
class QToolBar;
class QToolButton;

class TPageEditorFrame : public QFrame {
 public:
  explicit TPageEditorFrame(QWidget* parent = nullptr);
  ~TPageEditorFrame() override;

  int LoadPage(int32_t pageNr, const EEP_PageDef* page);
  int SetPageActive(int flag);
  bool StoreEditedPage(int32_t pageNr, EEP_PageDef* destination);
  int HandleKey(int32_t virtualKey, int32_t flags);
  int32_t HandleMouseWheel(int32_t delta);

  // Handlers.
  void PageEditTimerTimer();
  void FrameResize();
  void CB_VisualElementsClick();
  void Btn_HelpClick();
  void Btn_UndoClick();
  void Btn_RedoClick();
  void Btn_CutClick();
  void Btn_CopyClick();
  void Btn_PasteClick();
  void Btn_ArrowClick();
  // Insert modes, the two pop-up menus and the polygon point modes.
  void Btn_TextClick();
  void Btn_IconClick();
  void Btn_ButtonClick();
  void Btn_BargraphClick();
  void Btn_DiagramClick();
  void Btn_InsertOtherClick();
  void ContextMenuPopup();
  void PM_InsertOtherPopup();
  void PM_PropertiesClick();
  void Pnl_ModeClick();

  PageEditorModel& Model() { return model_; }
  // Shows what the model changed: buttons, panels, source box, element list, picture.
  void SyncUi();

  QToolBar* ToolBar1;
  QToolButton* Btn_Arrow;
  QToolButton* Btn_Text;
  QToolButton* Btn_Icon;
  QToolButton* Btn_Button;
  QToolButton* Btn_Bargraph;
  QToolButton* Btn_Diagram;
  QToolButton* Btn_InsertOther;
  QToolButton* Btn_Cut;
  QToolButton* Btn_Copy;
  QToolButton* Btn_Paste;
  QToolButton* Btn_Undo;
  QToolButton* Btn_Redo;
  QComboBox* CB_VisualElements;
  QToolButton* Btn_Help;
  QWidget* Image1;
  QWidget* BottomBox;
  QLabel* Pnl_Mode;
  QLabel* Pnl_Coord;
  QLabel* Pnl_Size;
  QTextEdit* Ed_Source;
  QMenu* ContextMenu;
  QAction* PM_InsertText;
  QAction* PM_InsertPolyLine;
  QAction* PM_AddClosedPolygon;
  QAction* PM_AddFilledPolygon;
  QAction* PM_Cut;
  QAction* PM_Copy;
  QAction* PM_Paste;
  QAction* PM_Properties;
  QMenu* PM_Polygon;
  QAction* PM_Poly_MoveResize;
  QAction* PM_Poly_EditPoints;
  QAction* PM_Poly_DeletePoint;
  QAction* PM_Poly_InsertPoint;
  QAction* PM_Poly_AppendPoint;
  QMenu* PM_InsertOther;
  QAction* PM_InsertText2;
  QAction* PM_InsertTable2;
  QAction* PM_InsertPolyLine2;
  QAction* PM_AddClosedPolygon2;
  QAction* PM_AddFilledPolygon2;
  QMenu* PM_InsertPredefinedShape;
  QAction* PM_InsertAnalogMeter;
  QAction* PM_InsertCanvasObject;
  QTimer* PageEditTimer;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The frame's hook on the drawing area: mouse, double click, wheel and size.
  bool FrameWindowProc(QEvent* event);
  void PaintImage();
  void RedrawDue();
  void BuildMenus();

  PageEditorModel model_;
  std::unique_ptr<PageEditorDialogs> dialogs_;
  std::string shownSource_;
  uint32_t shownElements_ = ~0u;
  std::vector<uint32_t> shownPicture_;  // the picture Image1 was last asked to show
  bool flushQueued_ = false;
};
