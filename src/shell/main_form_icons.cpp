// The "Icons" tab and the "&Icon" menu: the icon grid, the zoomed view with
// pixel painting, import from and export to BMP files, export as C source.
#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>
#include <string>

#include "base/common_text.h"
#include "base/msg_log.h"
#include "base/tool_link.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "base/translation.h"
#include "model/device_types.h"
#include "pageeditor/icon_list.h"
#include "toolbase/string_grid_view.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "project/tool_module.h"
#include "runtime/appl_reset.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/list_box_f.h"
#include "shell/icon_commands.h"
#include "shell/main_form.h"
#include "toolbase/qt_dialogs.h"
#include "appeditors/setup_dialogs.h"

namespace {
// The icons tab's widgets for the icon commands (IconCmd_*).
class IconTabView : public IconTabPort {
 public:
  // A view is built on the stack for each event and holds nothing but the form reference, so
  // whatever must last between two commands has to live in the form or behind the IconCmd
  // functions.
  explicit IconTabView(TMainForm& form) : form_(form) {}
  void ShowIconGrid() override {
    // The KeystrokeDelegate installed in BuildIconsTab was given this counter's address. Raise it
    // before the cells are refilled, so that an open cell editor can tell that the grid under it
    // has changed.
    ++form_.IconGridFill;
    ShowStringGrid(form_.SG_IconList, IconGridModel);
    ShowIconCursor();
  }
  void ShowIconCursor() override { ShowCurrentCell(form_.SG_IconList, IconGridModel); }
  // An empty overSize text hides the red warning label, so no blank line stays in the side column
  // when there is nothing to warn about.
  void ShowIconMemory(const std::string& freeText, const std::string& overSize) override {
    form_.Lab_Mem1->setText(QString::fromStdString(freeText));
    form_.Lab_MemOverSize->setText(QString::fromStdString(overSize));
    form_.Lab_MemOverSize->setVisible(!overSize.empty());
  }
  void ShowIconName(const std::string& text) override { form_.Lab_IconName->setText(QString::fromStdString(text)); }
  // Handed over as text with the outer blanks removed; turning it into a number is left to the
  // icon command.
  std::string ZoomText() override { return form_.Ed_IconZoomFactor->text().trimmed().toStdString(); }
  // Draws IconTab.work enlarged by IconTab.zoom. A picture of 16 x 8 pixels at zoom 3 becomes an
  // image of 48 x 24.
  void ShowIconPicture() override {
    const IconBitmap& picture = IconTab.work;
    // A picture without area clears the label and ends here, so no image is built over an empty
    // pixel buffer.
    if (picture.width < 1 || picture.height < 1) {
      form_.Img_IconDisplay->clear();
      return;
    }
    std::vector<uint32_t> pixels;
    IconBitmap_Zoom(picture, IconTab.zoom, &pixels);
    // The QImage only wraps the pixel vector and does not copy it, so the vector must stay alive
    // and unchanged until QPixmap::fromImage has made its own copy. RGB32 takes four bytes per
    // pixel, which keeps the rows free of padding and lets them follow each other directly in the
    // vector.
    const QImage image(reinterpret_cast<const uchar*>(pixels.data()), picture.width * IconTab.zoom,
                       picture.height * IconTab.zoom, QImage::Format_RGB32);
    form_.Img_IconDisplay->setPixmap(QPixmap::fromImage(image));
    // The scroll area does not resize its widget by itself, so the label has to take the size of
    // the image; the scroll range follows from it.
    form_.Img_IconDisplay->resize(image.size());
  }
  void ShowGridPosition(const std::string& text) override {
    form_.Lab_IconGridPos->setText(QString::fromStdString(text));
  }
  void ShowMousePosition(const std::string& text) override {
    form_.Lab_IconMousePos->setText(QString::fromStdString(text));
  }
  void ShowApplyNames(bool shown) override { form_.Btn_ApplyIconEdits->setVisible(shown); }
  void ShowStatus(const char* text) override { form_.ShowStatusMessage(text); }
  void UpdateAllTables() override { form_.UpdateAllTables(119); }
  void UpdateTerminalSettings() override { form_.UpdateTerminalSettingsGrids(1); }
  // On mrOk the row chosen goes to *item, counted in the order of the list below. The menu's
  // import commands pass 0, 1 and 2 for the first three formats, so both have to keep the same
  // order. On cancel *item stays as it was.
  bool AskImportFormat(int32_t* item) override {
    TListBoxF* list = ListBoxF();
    // The list dialog is shared with other commands, such as the insertion of an icon line, so
    // entries left from an earlier use are removed first.
    list->ListBox1->clear();
    for (const char* format : {"monochrome bitmap (1 bit/pixel)", "16-colour bitmap  (4 bit/pixel)",
                               "256-colour bitmap (8 bit/pixel)", "65k-colour bitmap (16 bit/pixel)"})
      list->ListBox1->addItem(format);
    list->ListBox1->setCurrentRow(0);
    if (list->ExecuteModal(TranslateText(0, "Import icon as ..."), "", nullptr, 500, nullptr) != mrOk) return false;
    *item = list->GetSelectedIndex(0);
    return true;
  }
  // The chosen files are appended to *paths, which is not cleared here. False means the user
  // cancelled, and then nothing was added.
  bool ChooseBitmapFiles(const char* title, std::vector<std::string>* paths) override {
    QFileDialog dialog(&form_, QString::fromUtf8(title));
    dialog.setObjectName("OpenDialog1");
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // ExistingFiles lets the user pick several files at once, so one import can bring in a whole
    // series of icons.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter("Windows Bitmap files (*.bmp *.BMP)");
    dialog.setDefaultSuffix("bmp");
    if (ToolDirs.Icons[0]) dialog.setDirectory(QString::fromUtf8(ToolDirs.Icons));
    if (ShowModal(&dialog) != QDialog::Accepted) return false;
    for (const QString& file : dialog.selectedFiles()) paths->push_back(file.toStdString());
    return true;
  }
  // *name goes in as the suggestion and comes back as edited, while *width and *height are results
  // only. All three are texts, the two sizes trimmed and the name not, and none of them is written
  // when the dialog is cancelled.
  bool AskNewIcon(std::string* name, std::string* width, std::string* height) override {
    TNewIconDlg* dialog = NewIconDlg();
    dialog->Ed_IconName->setText(QString::fromStdString(*name));
    if (ShowModal(dialog) != mrOk) return false;
    *name = dialog->Ed_IconName->text().toStdString();
    *width = dialog->Ed_IconWidth->text().trimmed().toStdString();
    *height = dialog->Ed_IconHeight->text().trimmed().toStdString();
    return true;
  }
  int ChooseSaveFile(const FileDialogRequest& request, std::string* chosen) override {
    return form_.ChooseSaveFile(request, chosen);
  }

 private:
  TMainForm& form_;
};

// The zoomed icon: the mouse paints its pixels.
class IconView : public QLabel {
 public:
  IconView(TMainForm* form, QWidget* parent) : QLabel(parent), form_(form) {
    setObjectName("Img_IconDisplay");
    // Without tracking, Qt sends move events only while a button is held, and the mouse position
    // could not be followed while the pointer just hovers over the icon.
    setMouseTracking(true);
    // The picture has to start at the label's corner, because the mouse handlers pass label
    // coordinates on as picture coordinates.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }

 protected:
  // The position is relative to the label and still enlarged; the fraction is cut off by the cast.
  // Dividing by the zoom is left to the command.
  void mousePressEvent(QMouseEvent* e) override {
    IconTabView view(*form_);
    IconCmd_Press(view, int32_t(e->position().x()), int32_t(e->position().y()));
  }
  // Runs with and without a pressed button. While a button is held Qt keeps sending moves to this
  // label even when the pointer has left it, so the coordinates can be negative or lie beyond the
  // picture.
  void mouseMoveEvent(QMouseEvent* e) override {
    IconTabView view(*form_);
    IconCmd_Move(view, int32_t(e->position().x()), int32_t(e->position().y()));
  }
  // No view and no position are passed, so the end of a stroke changes nothing but the state kept
  // behind the commands.
  void mouseReleaseEvent(QMouseEvent*) override { IconCmd_Release(); }

 private:
  // Not owned; kept so that each mouse event can build its own IconTabView.
  TMainForm* form_;
};
}  // namespace

// Creates the widgets, lays them out and connects the signals last, so setting them up starts no
// icon command. PageControl1 must exist already, and the menu bar must hold at least one menu.
void TMainForm::BuildIconsTab() {
  TS_Icons = new QWidget;
  TS_Icons->setObjectName("TS_Icons");
  TS_Icons->setProperty("helpContext", 500);
  PageControl1->addTab(TS_Icons, "Icons");
  QWidget* t = TS_Icons;
  SG_IconList = Named<QTableWidget>("SG_IconList", t);
  SG_IconList->verticalHeader()->hide();
  SG_IconList->setColumnCount(5);
  int widths[5] = {20, 64, 52, 50, 37};
  // The base widths are enlarged by half in whole numbers: 20 becomes 30, and 37 becomes 55
  // because 111 / 2 is rounded down.
  for (int c = 0; c < 5; ++c) SG_IconList->setColumnWidth(c, widths[c] * 3 / 2);
  // Shared by the cell editor's delegate and the itemChanged signal. The text is converted to
  // Windows-1252 for the command, and the row is passed on as it is, so callers must give a row of
  // the grid model and not of the widget.
  auto editCell = [this](int col, const QString& text, int row) {
    IconTabView view(*this);
    IconCmd_EditCell(view, col, QStringToCp1252(text), row);
  };
  // setItemDelegate does not take ownership; the table given as the last argument is the parent
  // that deletes the delegate.
  SG_IconList->setItemDelegate(new KeystrokeDelegate(editCell, &IconGridFill, "SG_IconList_Editor", SG_IconList));
  Img_IconDisplay = new IconView(this, t);
  auto* scroll = Named<QScrollArea>("ScrollBox_Icon", t);
  // The scroll area takes over the label and becomes its parent in place of the tab.
  scroll->setWidget(Img_IconDisplay);
  Ed_IconZoomFactor = Named<QLineEdit>("Ed_IconZoomFactor", "1", t);
  Ud_IconZoomFactor = Named<QSpinBox>("Ud_IconZoomFactor", t);
  Ud_IconZoomFactor->setRange(1, 5);
  Lab_IconName = Named<QLabel>("Lab_IconName", t);
  Lab_IconGridPos = Named<QLabel>("Lab_IconGridPos", t);
  Lab_IconMousePos = Named<QLabel>("Lab_IconMousePos", t);
  Lab_Mem1 = Named<QLabel>("Lab_Mem1", t);
  auto* memCaption = Named<QLabel>("Lab_Mem2", "kByte free (in FLASH)", t);
  auto button = [t](const char* name, const char* caption) { return Named<QPushButton>(name, caption, t); };
  Btn_InvertIcon = button("Btn_InvertIcon", "Invert");
  Btn_IconMemory = button("Btn_IconMemory", "Icon Memory..");
  BTN_ImportIcon = button("BTN_ImportIcon", "Import");
  Btn_ExportIcon = button("Btn_ExportIcon", "Export");
  BTN_InsertIcon = button("BTN_InsertIcon", "Insert");
  BTN_DeleteIcon = button("BTN_DeleteIcon", "Delete");
  Btn_ApplyIconEdits = button("Btn_ApplyIconEdits", "Apply");
  // Stays hidden until a command asks for it through ShowApplyNames.
  Btn_ApplyIconEdits->hide();

  auto* side = new QVBoxLayout;
  auto* zoom = new QHBoxLayout;
  zoom->addWidget(new QLabel("Zoom", t));
  zoom->addWidget(Ed_IconZoomFactor);
  zoom->addWidget(Ud_IconZoomFactor);
  side->addLayout(zoom);
  for (QWidget* w : {static_cast<QWidget*>(Lab_IconName), static_cast<QWidget*>(Lab_IconGridPos),
                     static_cast<QWidget*>(Lab_IconMousePos)})
    side->addWidget(w);
  for (QPushButton* b : {BTN_ImportIcon, Btn_ExportIcon, BTN_InsertIcon, BTN_DeleteIcon, Btn_InvertIcon,
                         Btn_IconMemory, Btn_ApplyIconEdits})
    side->addWidget(b);
  auto* mem = new QHBoxLayout;
  mem->addWidget(Lab_Mem1);
  mem->addWidget(memCaption);
  side->addLayout(mem);
  Lab_MemOverSize = Named<QLabel>("Lab_MemOverSize", t);
  Lab_MemOverSize->setWordWrap(true);
  Lab_MemOverSize->setStyleSheet("color: red");
  Lab_MemOverSize->hide();
  side->addWidget(Lab_MemOverSize);
  side->addStretch(1);
  auto* layout = new QHBoxLayout(t);
  layout->addWidget(SG_IconList, 2);
  layout->addWidget(scroll, 3);
  layout->addLayout(side);

  // A command on the icon list (IconCmd_*), shown by the tab.
  auto iconCommand = [this](auto run) {
    // The returned closure keeps copies of the form pointer and the command, and builds the view
    // when the signal arrives. It takes no arguments, so the bool sent by clicked is dropped.
    return [this, run] {
      IconTabView view(*this);
      run(view);
    };
  };
  connect(SG_IconList, &QTableWidget::currentCellChanged, this, [this](int row, int col) {
    IconTabView view(*this);
    IconCmd_SelectCell(view, col, ModelRowOf(row));
  });
  connect(SG_IconList, &QTableWidget::itemChanged, this,
          [editCell](QTableWidgetItem* item) { editCell(item->column(), item->text(), ModelRowOf(item->row())); });
  // textChanged comes for typing as well as for setText, so both zoom inputs redraw the icon along
  // this one path. The -1 stands where ShowIcon passes an icon number.
  connect(Ed_IconZoomFactor, &QLineEdit::textChanged, this,
          iconCommand([](IconTabPort& v) { IconCmd_ShowIcon(v, -1); }));
  // The spin box only writes its value into the edit field, whose textChanged then redraws. A
  // number typed into the field is not carried back to the spin box.
  connect(Ud_IconZoomFactor, &QSpinBox::valueChanged, this,
          [this](int v) { Ed_IconZoomFactor->setText(QString::number(v)); });
  connect(Btn_InvertIcon, &QPushButton::clicked, this, iconCommand(IconCmd_Invert));
  connect(Btn_IconMemory, &QPushButton::clicked, this, iconCommand(IconCmd_EditMemory));
  connect(BTN_ImportIcon, &QPushButton::clicked, this, iconCommand(IconCmd_Import));
  connect(Btn_ExportIcon, &QPushButton::clicked, this, iconCommand(IconCmd_ExportBmp));
  connect(BTN_InsertIcon, &QPushButton::clicked, this, iconCommand(IconCmd_InsertPicture));
  connect(BTN_DeleteIcon, &QPushButton::clicked, this, iconCommand(IconCmd_Delete));
  connect(Btn_ApplyIconEdits, &QPushButton::clicked, this, iconCommand(IconCmd_ApplyNames));

  Icons = new QMenu("&Icon", this);
  Icons->setObjectName("Icons");
  // Inserting before the last action keeps the menu that was last at the end of the bar.
  menuBar()->insertMenu(menuBar()->actions().last(), Icons);
  connect(Icons, &QMenu::aboutToShow, this, [this] {
    // Looked up each time the menu opens, so the entries follow the current display type. With 4
    // bits the 16-colour import is enabled and the 256-colour one is not; with 1 bit both are
    // disabled.
    const int32_t bits = terminal_constants.display_type;  // bits per pixel of the simulated display
    Menu_Import16ColorBitmap->setEnabled(bits >= 4);
    Menu_Import256ColorBitmap->setEnabled(bits >= 8);
  });
  // The menu's commands show the tab first.
  auto action = [this, iconCommand](const char* name, const char* caption, auto run) {
    QAction* a = Icons->addAction(caption);
    a->setObjectName(name);
    // The tab is brought up before the command runs, so its result shows in widgets the user can
    // see.
    connect(a, &QAction::triggered, this, [this, command = iconCommand(run)] {
      ActivateIconsTab();
      command();
    });
    return a;
  };
  // The inner lambda outlives this call, so it takes the type by value.
  auto import = [](int32_t type) { return [type](IconTabPort& v) { IconCmd_ImportFiles(v, type); }; };
  IconImport = action("IconImport", "&Import monochrome bitmap", import(0));
  Menu_Import16ColorBitmap = action("Menu_Import16ColorBitmap", "Import 16 - &color bitmap (4 bit/pixel)", import(1));
  Menu_Import256ColorBitmap =
      action("Menu_Import256ColorBitmap", "Import 256 - color bitmap (&8 bit/pixel)", import(2));
  IconExport = action("IconExport", "&Export as .BMP", IconCmd_ExportBmp);
  Menu_ExportIconAsSourcefile =
      action("Menu_ExportIconAsSourcefile", "Export as .&C-source", [this](IconTabPort& v) {
        // Selected ranges are collected in a set, which sorts the rows and drops duplicates:
        // ranges 1 to 3 and 3 to 4 give four rows, not five. Widget rows are converted to model
        // rows on the way.
        std::set<int32_t> rows;
        for (const QTableWidgetSelectionRange& range : SG_IconList->selectedRanges())
          for (int r = range.topRow(); r <= range.bottomRow(); ++r) rows.insert(ModelRowOf(r));
        IconCmd_ExportCSource(v, rows);
      });
  IconCreateNew = action("IconCreateNew", "&Create new", IconCmd_CreateNew);
}

// With the functions below, the entry for the rest of the main window; the flags go to the command
// unchanged.
void TMainForm::UpdateIconList(int32_t flags) {
  IconTabView view(*this);
  IconCmd_Refresh(view, flags);
}

void TMainForm::ShowNoIcons() {
  IconTabView view(*this);
  IconCmd_ShowNone(view);
}

// Unlike ShowIcon, this brings the tab to the front first.
void TMainForm::ShowIconRow(int32_t row) {
  ActivateTab(TS_Icons);
  IconTabView view(*this);
  IconCmd_ShowRow(view, row);
}

void TMainForm::ShowIcon(int32_t n) {
  IconTabView view(*this);
  IconCmd_ShowIcon(view, n);
}

void TMainForm::ActivateIconsTab() {
  ActivateTab(TS_Icons);
  // With the focus on the grid, the arrow keys move through the icon list at once.
  SG_IconList->setFocus();
}
