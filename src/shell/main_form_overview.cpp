// The main window's "All Pages" tab (the overview of every page drawn by the
// display engine, its mouse, buttons and page menu items), the application and
// page checks with their menu commands, and the page gallery's commands.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <functional>

#include "appeditors/app_text_search.h"
#include "appeditors/menu_link_form.h"
#include "base/common_text.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "display/disp_page.h"
#include "model/appl_data.h"
#include "pageeditor/app_check.h"
#include "pageeditor/gallery_ops.h"
#include "pageeditor/page_gallery_form.h"
#include "pageeditor/page_overview.h"
#include "pageeditor/page_slots.h"
#include "pageeditor/page_tab.h"
#include "toolbase/string_grid_view.h"
#include "platform/guards.h"
#include "project/interp_error_report.h"
#include "toolbase/dialog_parts.h"
#include "shell/main_form.h"
#include "shell/message_panel.h"
#include "shell/page_list_commands.h"
#include "toolbase/string_edit_form.h"

namespace {

// The overview's mouse at a picture point: its page or coordinates in the label.
void OverviewMouseAt(TMainForm* form, int32_t x, int32_t y) {
  // The point is kept in the form because presses and double-clicks are resolved from these two
  // fields, so they hold the mouse's latest place in picture coordinates.
  form->OverviewMouseX = x;
  form->OverviewMouseY = y;
  // The point's text is in code page 1252 and must be converted, or letters outside ASCII in a
  // page name would show wrongly.
  form->Lab_PreviewMousePos->setText(Cp1252ToQString(PageCmd_OverviewPointText(x, y)));
}

// Takes the point from the form and not from the event, so OverviewMouseAt must run first. Both
// callers, the picture and the scroll box filter, do that.
void OverviewPress(TMainForm* form) { PageCmd_OverviewPress(form->OverviewMouseX, form->OverviewMouseY); }

// Any button but the left one opens the page menu.
void OverviewRelease(TMainForm* form, bool leftButton) {
  if (leftButton) return;
  // Set before popup(), because Qt emits the menu's aboutToShow within that call and the handler
  // there fills in the items.
  PopupOrigin = 8;
  form->Popup_AllPages->popup(QCursor::pos());
}

// The overview's picture; its mouse selects and opens pages.
class OverviewImageWidget : public QWidget {
 public:
  explicit OverviewImageWidget(TMainForm* form, QWidget* parent) : QWidget(parent), form_(form) {
    setObjectName("Img_AllPages");
    setToolTip("double-click on page to edit");
    // Without tracking, Qt sends move events only while a button is held, and the coordinate label
    // would stand still under a free mouse.
    setMouseTracking(true);
  }
  // RenderPagesOverview assigns a new image here, while the form's OverviewPicture keeps pointing
  // at this member. The pointer stays valid across renders because the member is reassigned and
  // not moved.
  QImage picture;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Drawn unscaled at the origin, so a widget coordinate is also a picture coordinate and the
    // mouse handlers can pass e->pos() on as it is.
    p.drawImage(0, 0, picture);
  }
  void mouseMoveEvent(QMouseEvent* e) override { OverviewMouseAt(form_, e->pos().x(), e->pos().y()); }
  void mousePressEvent(QMouseEvent* e) override {
    // The point is stored before the press is handled, since a press may arrive without a move to
    // that place before it.
    OverviewMouseAt(form_, e->pos().x(), e->pos().y());
    OverviewPress(form_);
  }
  void mouseReleaseEvent(QMouseEvent* e) override { OverviewRelease(form_, e->button() == Qt::LeftButton); }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    // Qt sends press and release of the first click before the double-click, so OverviewPress has
    // already run for this place when the page is opened.
    OverviewMouseAt(form_, e->pos().x(), e->pos().y());
    PageListView view(*form_);
    PageCmd_OverviewOpen(view, form_->OverviewMouseX, form_->OverviewMouseY);
  }

 private:
  TMainForm* form_;
};

// The red frame over the current page (or the bar right of the last page).
class PageCursorWidget : public QWidget {
 public:
  explicit PageCursorWidget(TMainForm* form, QWidget* parent) : QWidget(parent), form_(form) {
    setObjectName("Shp_PageCursor");
    // The frame starts out letting the mouse through to the picture. RenderPagesOverview sets this
    // attribute anew each time it places the frame.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QPen(Qt::red, 4));
    p.setBrush(Qt::NoBrush);
    // The pen is 4 wide and centred on the outline, so the rectangle is drawn 2 inside the widget.
    // At a width of 100 the outline runs from 2 to 98 and the stroke fills 0 to 100; without the
    // inset half of it would be cut off.
    p.drawRect(rect().adjusted(2, 2, -2, -2));
  }
  // Reached when the frame takes the mouse itself. Presses, moves and double-clicks are not
  // overridden, so QWidget ignores them and Qt hands them to the picture, the parent, in the
  // picture's own coordinates.
  void mouseReleaseEvent(QMouseEvent* e) override { OverviewRelease(form_, e->button() == Qt::LeftButton); }

 private:
  TMainForm* form_;
};

// The scroll box around the picture: its mouse in picture coordinates (a point
// beside the picture hits no page).
class ScrollBoxMouse : public QObject {
 public:
  // The viewport is the parent, so the filter is deleted together with the widget it watches.
  ScrollBoxMouse(TMainForm* form, QWidget* viewport) : QObject(viewport), form_(form) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // This test must come before the cast below, as the filter is shown every kind of event the
    // viewport gets.
    if (e->type() != QEvent::MouseMove && e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonRelease)
      return false;
    auto* m = static_cast<QMouseEvent*>(e);
    // The event is in viewport coordinates, and the picture's position turns negative when it is
    // scrolled. Scrolled 200 to the right, pos().x() is -200, so a mouse at 50 gives 250 in the
    // picture.
    const QPoint p = m->position().toPoint() - form_->Img_AllPages->pos();
    OverviewMouseAt(form_, p.x(), p.y());
    if (e->type() == QEvent::MouseButtonPress) OverviewPress(form_);
    if (e->type() == QEvent::MouseButtonRelease) OverviewRelease(form_, m->button() == Qt::LeftButton);
    // The event is watched and not consumed, so the scroll area still handles it.
    return false;
  }

 private:
  TMainForm* form_;
};

// The cast is unchecked. It holds because BuildOverviewTab makes Img_AllPages as an
// OverviewImageWidget, so pass no other widget.
OverviewImageWidget* Picture(QWidget* w) { return static_cast<OverviewImageWidget*>(w); }

// A text saves the status line and replaces it; null puts the saved line back. There is one saved
// line, so each text must be followed by its null before the next text, or the saved line would be
// a message of the overview itself.
void ShowOverviewStatus(const char* text) {
  static QString saved;
  if (!MainForm) return;
  if (text) {
    saved = MainForm->ED_StatusMessage->text();
    MainForm->ED_StatusMessage->setText(QString::fromUtf8(TranslateText(0, text)));
  } else {
    MainForm->ED_StatusMessage->setText(saved);
  }
}

// The repair dialogs and the rename prompt of the check for the main window.
class MainFormCheckUi : public AppCheckUi {
 public:
  explicit MainFormCheckUi(TMainForm* form) : form_(form) {}
  int AskPageName(const char* caption, const char* label1, const char* label2, int32_t maxLength, char* text) override {
    char initial[MAX_PAGE_NAME_LENGTH + 1];
    // The old name is copied first because the dialog writes the new one into the same buffer. The
    // copy holds MAX_PAGE_NAME_LENGTH characters and the terminator.
    StrCopyBounded(initial, text, sizeof initial);
    return EditStringDialog(caption, label1, label2, 0, maxLength, text, 0, initial) == 1 ? 1 : 0;
  }
  void ShowPage(int32_t page) override {
    // The page tab is brought to the front before the base class shows the page, so the user sees
    // the page that the check is asking about.
    form_->ActivateTab(form_->TS_CurrentPageDefs);
    AppCheckUi::ShowPage(page);
  }
  int CheckMenuLinks(int32_t page, int32_t line) override { return MenuLinkForm()->Execute(page, line, true); }
  int CorrectReferences(int32_t page, const char*, int32_t, int32_t line) override {
    form_->RunVarReplaceDialog(page, line);
    // The dialog's outcome is not passed on: the caller gets 1 in every case.
    return 1;
  }
  // The status line's hold is the message panel's reservation: later log
  // messages leave the text until the messages are cleared.
  void HoldStatusLine(const char* text) override {
    MsgPanel.statusReserved = 1;
    form_->ED_StatusMessage->setText(Cp1252ToQString(text));
  }
  bool CheckChannelDefinitions() override { return form_->CheckChannelDefinitions(); }

 private:
  TMainForm* form_;
};

// The gallery dialogs and the tables the gallery operations refresh.
class MainFormGalleryPort : public GalleryPort {
 public:
  explicit MainFormGalleryPort(TMainForm* form) : form_(form) {}
  int PickPage(const char* caption, const char* folder, std::string* path, int32_t* page) override {
    // The gallery form takes the page before the path, the reverse of this method's own order.
    return PageGalleryForm()->Execute(caption, folder, page, path);
  }
  int PrepareSave(const EEP_PageDef& page, PageInfo* info) override {
    return GallerySaveForm()->PreparePage(nullptr, page, info);
  }
  // Returns 1 with the path set, or 0 with it untouched when the dialog is cancelled or yields no
  // name.
  int ChooseSaveFile(const char* title, const char* folder, const char* name, std::string* path) override {
    QFileDialog dialog(form_, Cp1252ToQString(title));
    dialog.setObjectName("SaveDialog1");
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);  // the command asks itself
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({"Gallery Page Files (*.pag)"});
    // Added when the user types a name without a suffix: "main" becomes "main.pag".
    dialog.setDefaultSuffix("pag");
    // The folder is UTF-8, while title and name are in code page 1252. A null or empty folder
    // leaves the dialog's own starting place.
    if (folder && folder[0]) dialog.setDirectory(QString::fromUtf8(folder));
    if (name && name[0]) dialog.selectFile(Cp1252ToQString(name));
    if (ShowModal(&dialog) != QDialog::Accepted) return 0;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files[0].isEmpty()) return 0;
    *path = files[0].toStdString();
    return 1;
  }
  void CheckMenuLinks(int32_t page, int32_t line) override { MenuLinkForm()->Execute(page, line, false); }
  void CorrectReferences(int32_t page, const char*, int32_t line) override { form_->RunVarReplaceDialog(page, line); }
  void UpdateTerminalSettings() override { form_->UpdateTerminalSettingsGrids(1); }
  void UpdateDisplayLines() override { form_->UpdateDisplayLinesGrid(0x77); }
  void RenderOverview(int32_t flags) override { form_->RenderPagesOverview(flags); }

 private:
  TMainForm* form_;
};
}  // namespace

// Popup_AllPages must exist before this runs, since items are added to it below. BuildPageTab
// creates it and then calls this method.
void TMainForm::BuildOverviewTab() {
  QWidget* t = TS_AllPages;
  auto button = [t](const char* name, const char* caption) { return Named<QPushButton>(name, caption, t); };
  Btn_UpdatePreviewPage = button("Btn_UpdatePreviewPage", "Update Preview");
  Btn_AllPageMenu = button("Btn_AllPageMenu", "Menu");
  Btn_NewPage = button("Btn_NewPage", "New Page");
  Btn_GetPageFromGallery = button("Btn_GetPageFromGallery", "from Gallery");
  Lab_PreviewMousePos = Named<QLabel>("Lab_PreviewMousePos", "<coord>", t);
  Chk_ShowMiniPageOverview = Named<QCheckBox>("Chk_ShowMiniPageOverview", "Stretch view", t);
  Chk_PgOvwSideEffects = Named<QCheckBox>("Chk_PgOvwSideEffects", "Allow calling script", t);
  Chk_PgOvwSideEffects->setToolTip("allow side-effect like calling SCRIPT functions during update");
  Sb_PagePreview = Named<QScrollArea>("Sb_PagePreview", t);
  // The picture keeps the size that RenderPagesOverview gives it and the scroll bars follow. If
  // the area resized its widget, the picture would be bound to the visible part.
  Sb_PagePreview->setWidgetResizable(false);
  auto* image = new OverviewImageWidget(this, Sb_PagePreview);
  image->resize(246, 100);
  Img_AllPages = image;
  Sb_PagePreview->setWidget(image);
  // As a child of the picture the frame is placed in picture coordinates and scrolls along with
  // it.
  Shp_PageCursor = new PageCursorWidget(this, image);
  Shp_PageCursor->hide();
  OverviewPicture = &image->picture;
  Sb_PagePreview->viewport()->setMouseTracking(true);
  Sb_PagePreview->viewport()->installEventFilter(new ScrollBoxMouse(this, Sb_PagePreview->viewport()));

  auto* top = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{Btn_UpdatePreviewPage, Btn_AllPageMenu, Btn_NewPage,
                                                    Btn_GetPageFromGallery})
    top->addWidget(w);
  top->addStretch(1);
  auto* second = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{Chk_ShowMiniPageOverview, Chk_PgOvwSideEffects, Lab_PreviewMousePos})
    second->addWidget(w);
  second->addStretch(1);
  auto* layout = new QVBoxLayout(t);
  layout->addLayout(top);
  layout->addLayout(second);
  layout->addWidget(Sb_PagePreview, 1);

  connect(Btn_UpdatePreviewPage, &QPushButton::clicked, this, [this] { Btn_UpdatePreviewPageClick(); });
  // Shared by the button here and the File menu's item, so both run the same command. The view is
  // made for each call and holds no state between calls.
  const auto newPage = [this] {
    PageListView view(*this);
    PageCmd_NewPage(view);
  };
  connect(Btn_AllPageMenu, &QPushButton::clicked, this, [this] { Popup_AllPages->popup(QCursor::pos()); });
  connect(Btn_NewPage, &QPushButton::clicked, this, newPage);
  connect(Btn_GetPageFromGallery, &QPushButton::clicked, this, [this] { Btn_GetPageFromGalleryClick(); });
  // clicked() comes from the user and not from setChecked(), so loading the stored settings into
  // the boxes does not run these handlers.
  connect(Chk_ShowMiniPageOverview, &QCheckBox::clicked, this, [this] { Chk_ShowMiniPageOverviewClick(); });
  connect(Chk_PgOvwSideEffects, &QCheckBox::clicked, this, [this] { Chk_PgOvwSideEffectsClick(); });

  // The page menu's items of the overview, the checks and the gallery.
  auto item = [this](const char* name, const char* caption, auto handler) {
    QAction* a = Popup_AllPages->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  Popup_AllPages->addSeparator();
  Pop_GetPageFromGallery =
      item("Pop_GetPageFromGallery", "&Get page from gallery", [this] { Pop_GetPageFromGalleryClick(); });
  Pop_PutPageIntoGallery =
      item("Pop_PutPageIntoGallery", "&Put page into gallery", [this] { Pop_PutPageIntoGalleryClick(); });
  Popup_AllPages->addSeparator();
  // A check on a page (PageCmd_*): the popup's target or the current page.
  auto pageCheck = [this](void (*run)(PageListPort&, bool), bool currentPage) {
    return [this, run, currentPage] {
      PageListView view(*this);
      run(view, currentPage);
    };
  };
  Pop_OV_CheckMenuLinks =
      item("Pop_OV_CheckMenuLinks", "Check && Modify &Menu Links", pageCheck(PageCmd_CheckMenuLinks, false));
  Pop_OV_CheckVARrefs =
      item("Pop_OV_CheckVARrefs", "Check && Modify &VAR references", pageCheck(PageCmd_CheckVariables, false));
  Popup_AllPages->addSeparator();
  Pop_OV_CopyToClipboardAsBitmap = item("Pop_OV_CopyToClipboardAsBitmap", "Copy overview to clipboard (as bitmap)",
                                        [this] { Pop_OV_CopyToClipboardAsBitmapClick(); });

  auto action = [this](QMenu* menu, const char* name, const char* caption, auto handler) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  // Menus are found by object name. When one is missing its items are simply not made, and their
  // member pointers are not set here.
  if (QMenu* file = menuBar()->findChild<QMenu*>("File1")) {
    QAction* a = new QAction("New &Page", file);
    a->setObjectName("NewPage1");
    connect(a, &QAction::triggered, this, newPage);
    file->insertAction(Menu_SaveProgram, a);
    NewPage1 = a;
  }
  if (QMenu* assistant = menuBar()->findChild<QMenu*>("MI_Assistant")) {
    assistant->addSeparator();
    Menu_CheckDisplayPages = action(assistant, "Menu_CheckDisplayPages", "Check && correct &all display pages",
                                    [this] { Menu_CheckDisplayPagesClick(); });
    Menu_ModifyLinksOnCurrentPage = action(assistant, "Menu_ModifyLinksOnCurrentPage",
                                           "Check && modify &menu links on current page",
                                           pageCheck(PageCmd_CheckMenuLinks, true));
    Menu_CheckVarRefsOnCurrentPage = action(assistant, "Menu_CheckVarRefsOnCurrentPage",
                                            "Check && modify &variables on current page",
                                            pageCheck(PageCmd_CheckVariables, true));
    assistant->addSeparator();
    MI_FindGlobally = action(assistant, "MI_FindGlobally", "&Find (globally)", [this] { MI_FindGloballyClick(); });
  }

  static MainFormCheckUi* checkUi = nullptr;
  static MainFormGalleryPort* galleryPort = nullptr;
  // Both ports keep a plain pointer to their form. Building the tab again therefore drops the old
  // pair and registers a new one for this form; the two statics own them.
  delete checkUi;
  delete galleryPort;
  checkUi = new MainFormCheckUi(this);
  galleryPort = new MainFormGalleryPort(this);
  SetAppCheckUi(checkUi);
  SetGalleryPort(galleryPort);
  OverviewStatus = ShowOverviewStatus;
  // Qt emits destroyed() from the QObject destructor, when the TMainForm part is already gone. The
  // handler therefore touches only global hooks, so that nothing calls into the dead window.
  connect(this, &QObject::destroyed, [] {
    SetAppCheckUi(nullptr);
    SetGalleryPort(nullptr);
    OverviewStatus = nullptr;
  });
}

// ---- the overview ------------------------------------------------------------------

void TMainForm::RenderPagesOverview(int32_t flags) {
  OverviewRequest request;
  request.stretch = Chk_ShowMiniPageOverview->isChecked();
  request.sideEffects = Chk_PgOvwSideEffects->isChecked();
  request.viewWidth = Sb_PagePreview->viewport()->width();
  OverviewImage image;
  OverviewCursor cursor;
  // A false result leaves the shown picture as it is. The cursor is handled separately below, so
  // the frame can move without a new picture.
  if (Overview_Render(flags, request, &image, &cursor)) {
    auto* picture = Picture(Img_AllPages);
    picture->picture = QImage(image.width, image.height, QImage::Format_RGB32);
    // The image is null for an empty size or when memory fails, and the copy is then skipped.
    // Otherwise each row is copied at 4 bytes a pixel: with a width of 246, row 2 starts at pixel
    // 492 and takes 984 bytes.
    if (!picture->picture.isNull())
      for (int32_t y = 0; y < image.height; ++y)
        std::memcpy(picture->picture.scanLine(y), image.pixels.data() + size_t(y) * size_t(image.width),
                    size_t(image.width) * 4);
    Img_AllPages->resize(image.width, image.height);
    // Needed besides resize(), which causes no repaint when the new picture has the same size as
    // the old one.
    Img_AllPages->update();
  }
  if (cursor.placed) {
    Shp_PageCursor->setGeometry(cursor.left, cursor.top, cursor.width, cursor.height);
    Shp_PageCursor->setAttribute(Qt::WA_TransparentForMouseEvents, !cursor.enabled);
    Shp_PageCursor->show();
    Shp_PageCursor->raise();
    // Centre plus half the size as margin brings the whole frame into view: left 100 and width 80
    // give 140 with a margin of 40, so 100 to 180.
    Sb_PagePreview->ensureVisible(cursor.left + cursor.width / 2, cursor.top + cursor.height / 2, cursor.width / 2,
                                  cursor.height / 2);
  }
}

void TMainForm::Btn_UpdatePreviewPageClick() {
  // Pending editor changes are stored first, so that the overview shows the page as edited.
  // Nothing is drawn here; the bits only request it, and OR keeps requests already pending.
  TakeBackPageEditorChanges(0);
  OverviewRefreshFlags |= 0x84;
}

void TMainForm::Chk_ShowMiniPageOverviewClick() {
  if (UiUpdateCounter > 0) return;
  geometry_.MiniPagePreview = Chk_ShowMiniPageOverview->isChecked() ? 1 : 0;
  OverviewRefreshFlags |= 0x84;
}

void TMainForm::Chk_PgOvwSideEffectsClick() {
  if (UiUpdateCounter > 0) return;
  geometry_.AllowSideEffectsInPagePreview = Chk_PgOvwSideEffects->isChecked() ? 1 : 0;
  OverviewRefreshFlags |= 0x84;
}

void TMainForm::MI_FindGloballyClick() {
  // Room for the 80 characters the dialog allows and the terminator. Editing a copy keeps the last
  // search text when the user cancels.
  char text[81];
  StrCopyBounded(text, GlobalSearchText, sizeof text);
  if (EditStringDialog(TranslateText(0, "Panelwright"), TranslateText(0, "Global search, in all event definitions,"),
                       TranslateText(0, "display pages, and in the script sourcecode"), 30, 80, text, 0, text) != 1)
    return;
  StrCopyBounded(GlobalSearchText, text, sizeof GlobalSearchText);
  SearchApplicationText(GlobalSearchText, 0);
}

void TMainForm::Pop_OV_CopyToClipboardAsBitmapClick() {
  // With no picture rendered yet the clipboard keeps its content.
  if (OverviewPicture && !OverviewPicture->isNull()) QGuiApplication::clipboard()->setImage(*OverviewPicture);
}

// ---- checks ------------------------------------------------------------------------

void TMainForm::CheckApplication(int32_t flags) { ::CheckApplication(flags, nullptr, nullptr); }

// The leading :: picks the free function; without it the method would call itself without end.
int TMainForm::ConfirmFaultyApplication(const char* caption) { return ::ConfirmFaultyApplication(caption); }

void TMainForm::Menu_CheckDisplayPagesClick() {
  // The check reads the stored pages, so changes still held by the editor go back first.
  TakeBackPageEditorChanges(0);
  // Cleared for each run started from the menu, so answers of an earlier run do not carry over.
  std::memset(ResolutionAsked, 0, sizeof ResolutionAsked);
  ::CheckApplication(1, nullptr, nullptr);
}

// ---- the gallery -------------------------------------------------------------------

int TMainForm::LoadPageFromGallery(const char* hint, int32_t page) { return LoadPageFromGallery(hint, page, 0); }

int TMainForm::LoadPageFromGallery(const char* caption, int32_t target, int32_t flags) {
  // The free function does the work. The two-argument overload above comes here with flags 0, the
  // button with 3.
  return ::LoadPageFromGallery(caption, target, flags);
}

int TMainForm::SavePageToGallery(int32_t slot) { return ::SavePageToGallery(slot); }

void TMainForm::Btn_GetPageFromGalleryClick() { LoadPageFromGallery(nullptr, PopupTargetPage, 3); }

void TMainForm::Pop_PutPageIntoGalleryClick() { SavePageToGallery(PopupTargetPage); }
