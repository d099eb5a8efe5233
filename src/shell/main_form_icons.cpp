// The "Icons" tab and the "&Icon" menu: the icon grid, the zoomed view with
// pixel painting, import from and export to BMP files, export as C source.
#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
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

#include <cstdio>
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
#include "project/colour_names.h"
#include "project/tool_module.h"
#include "runtime/appl_reset.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/list_box_f.h"
#include "shell/main_form.h"
#include "toolbase/qt_dialogs.h"
#include "appeditors/setup_dialogs.h"

namespace {
// The zoomed icon: passes the mouse to the main window's handlers.
class IconView : public QLabel {
 public:
  explicit IconView(QWidget* parent) : QLabel(parent) {
    setObjectName("Img_IconDisplay");
    setMouseTracking(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (MainForm) MainForm->Img_IconDisplayMouseDown(int32_t(e->position().x()), int32_t(e->position().y()));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (MainForm) MainForm->Img_IconDisplayMouseMove(int32_t(e->position().x()), int32_t(e->position().y()));
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (MainForm) MainForm->Img_IconDisplayMouseUp();
  }
};

std::string FileName(const std::string& path) { return QFileInfo(QString::fromStdString(path)).fileName().toStdString(); }

bool FileExists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// "File exists" question: only Yes overwrites.
bool MayOverwrite(const std::string& path) {
  if (!FileExists(path)) return true;
  char text[700];
  std::snprintf(text, sizeof text, TranslateText(0, "File exists:\r\n\n   \"%s\"\r\n\nDo you want to overwrite it ?"),
                path.c_str());
  return ShowMessageBox(text, nullptr, MB_YESNOCANCEL | MB_ICONQUESTION, 0) == mrYes;
}

// The icon of the grid's current row, null when the row has none.
IconHeader* CurrentRowIcon() {
  const int32_t index = IconGridModel.currentRow - 1;
  if (index < 0 || index >= ICON_GetCount() || !ICON_SelectByIndex(index)) return nullptr;
  return CurrentIconPtr;
}
}  // namespace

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
  for (int c = 0; c < 5; ++c) SG_IconList->setColumnWidth(c, widths[c] * 3 / 2);
  SG_IconList->setItemDelegate(new KeystrokeDelegate(
      [this](int col, const QString& text, int row) { SG_IconListSetEditText(col, text, row); }, &IconGridFill,
      "SG_IconList_Editor", SG_IconList));
  Img_IconDisplay = new IconView(t);
  auto* scroll = Named<QScrollArea>("ScrollBox_Icon", t);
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

  connect(SG_IconList, &QTableWidget::currentCellChanged, this,
          [this](int row, int col) { SG_IconListSelectCell(col, ModelRowOf(row)); });
  connect(SG_IconList, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    SG_IconListSetEditText(item->column(), item->text(), ModelRowOf(item->row()));
  });
  connect(Ed_IconZoomFactor, &QLineEdit::textChanged, this, [this] { Ed_IconZoomFactorChange(); });
  connect(Ud_IconZoomFactor, &QSpinBox::valueChanged, this,
          [this](int v) { Ed_IconZoomFactor->setText(QString::number(v)); });
  connect(Btn_InvertIcon, &QPushButton::clicked, this, [this] { Btn_InvertIconClick(); });
  connect(Btn_IconMemory, &QPushButton::clicked, this, [this] { Btn_IconMemoryClick(); });
  connect(BTN_ImportIcon, &QPushButton::clicked, this, [this] { BTN_ImportIconClick(); });
  connect(Btn_ExportIcon, &QPushButton::clicked, this, [this] { Btn_ExportIconClick(); });
  connect(BTN_InsertIcon, &QPushButton::clicked, this, [this] { BTN_InsertIconClick(); });
  connect(BTN_DeleteIcon, &QPushButton::clicked, this, [this] { BTN_DeleteIconClick(); });
  connect(Btn_ApplyIconEdits, &QPushButton::clicked, this, [this] { Btn_ApplyIconEditsClick(); });

  Icons = new QMenu("&Icon", this);
  Icons->setObjectName("Icons");
  menuBar()->insertMenu(menuBar()->actions().last(), Icons);
  connect(Icons, &QMenu::aboutToShow, this, [this] { IconsClick(); });
  auto action = [this](const char* name, const char* caption, void (TMainForm::*handler)()) {
    QAction* a = Icons->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  IconImport = action("IconImport", "&Import monochrome bitmap", &TMainForm::IconImportClick);
  Menu_Import16ColorBitmap = action("Menu_Import16ColorBitmap", "Import 16 - &color bitmap (4 bit/pixel)",
                                    &TMainForm::Menu_Import16ColorBitmapClick);
  Menu_Import256ColorBitmap = action("Menu_Import256ColorBitmap", "Import 256 - color bitmap (&8 bit/pixel)",
                                     &TMainForm::Menu_Import256ColorBitmapClick);
  IconExport = action("IconExport", "&Export as .BMP", &TMainForm::IconExportClick);
  Menu_ExportIconAsSourcefile =
      action("Menu_ExportIconAsSourcefile", "Export as .&C-source", &TMainForm::Menu_ExportIconAsSourcefileClick);
  IconCreateNew = action("IconCreateNew", "&Create new", &TMainForm::IconCreateNewClick);
}

void TMainForm::UpdateIconList(int32_t flags) {
  if (flags & 1) {
    UiUpdateGuard filling;
    IconList_FillGrid(IconGridModel);
    if (IconGridModel.currentRow < 1 || IconGridModel.currentRow >= IconGridModel.RowCount())
      IconGridModel.currentRow = 1;
    ++IconGridFill;
    ShowStringGrid(SG_IconList, IconGridModel);
    ShowCurrentCell(SG_IconList, IconGridModel);
    Btn_ApplyIconEdits->hide();
  }
  if (flags & 4) ShowIcon(IconGridModel.currentRow - 1);
  Lab_Mem1->setText(QString::fromStdString(IconList_FreeMemoryText()));
  const std::string over = IconList_OverSizeText();
  Lab_MemOverSize->setText(QString::fromStdString(over));
  Lab_MemOverSize->setVisible(!over.empty());
}

void TMainForm::ShowNoIcons() {
  IconWorkBitmap = IconBitmap();
  IconGridModel.currentRow = 1;
  UpdateIconList(1);
  Lab_IconName->setText("---");
  Img_IconDisplay->clear();
}

void TMainForm::ShowIconRow(int32_t row) {
  ActivateTab(TS_Icons);
  if (row < 1 || row >= IconGridModel.RowCount()) return;
  IconGridModel.currentRow = row;
  IconGridModel.currentCol = ICC_NAME;
  {
    UiUpdateGuard filling;
    ShowCurrentCell(SG_IconList, IconGridModel);
  }
  ShowIcon(row - 1);
}

void TMainForm::ShowIcon(int32_t n) {
  if (n >= 0) {
    if (n >= ICON_GetCount()) {
      // No icon in that row (an application without icons): nothing is missing.
      IconWorkBitmap = IconBitmap();
      Lab_IconName->setText("---");
    } else if (!ICON_SelectByIndex(n)) {
      Lab_IconName->setText("---");
      LogPrintf(MSG_LEVEL_WARNING, "Error: Cannot get parameters for icon #%d.", int(n));
    } else if (IconToBitmap(CurrentIconPtr, &IconWorkBitmap)) {
      Lab_IconName->setText(QString("\"%1\"").arg(QString::fromLatin1(CurrentIcon.name)));
    } else {
      Lab_IconName->setText("---");
      LogPrintf(MSG_LEVEL_WARNING, TranslateText(0, "Error: Cannot draw icon #%d."), int(n));
    }
  }
  bool number = false;
  const int zoom = Ed_IconZoomFactor->text().toInt(&number);
  IconZoom = number && zoom >= 1 ? (zoom > 5 ? 5 : zoom) : 1;
  if (IconWorkBitmap.width < 1 || IconWorkBitmap.height < 1) {
    Img_IconDisplay->clear();
    return;
  }
  IconBitmap_Zoom(IconWorkBitmap, IconZoom, &IconViewPixels);
  const QImage image(reinterpret_cast<const uchar*>(IconViewPixels.data()), IconWorkBitmap.width * IconZoom,
                     IconWorkBitmap.height * IconZoom, QImage::Format_RGB32);
  Img_IconDisplay->setPixmap(QPixmap::fromImage(image));
  Img_IconDisplay->resize(image.size());
}

void TMainForm::SG_IconListSelectCell(int32_t col, int32_t row) {
  if (UiUpdateCounter > 0) return;
  IconGridModel.currentRow = row;
  IconGridModel.currentCol = col;
  Lab_IconGridPos->setText(QString("[%1, %2]").arg(col).arg(row));
  if (row > 0) ShowIcon(row - 1);
}

void TMainForm::SG_IconListSetEditText(int32_t col, const QString& text, int32_t row) {
  if (UiUpdateCounter > 0 || row < 1 || row > ICON_GetCount()) return;
  IconGridModel.SetCell(col, row, QStringToCp1252(text));
  ShowStatusMessage(IconList_EditHint(col));
  if (col == ICC_NAME) Btn_ApplyIconEdits->show();
}

void TMainForm::Btn_ApplyIconEditsClick() {
  Btn_ApplyIconEdits->hide();
  std::string status;
  IconList_ApplyNames(IconGridModel, &status);
  ShowStatusMessage(status.c_str());
}

void TMainForm::Img_IconDisplayMouseDown(int32_t x, int32_t y) {
  IconHeader* icon = CurrentRowIcon();
  const int32_t value = IconPixel(icon, x / IconZoom, y / IconZoom, -1);
  if (value < 0) return;
  IconPaintMode = IconPaintModeFor(value);
  PaintIconPixel(x, y);
}

void TMainForm::Img_IconDisplayMouseMove(int32_t x, int32_t y) {
  const int32_t px = x / IconZoom, py = y / IconZoom;
  const int32_t value = IconPixel(CurrentRowIcon(), px, py, -1);
  QString text = QString("(%1,%2)").arg(px).arg(py);
  if (value >= 0) {
    text += QString("  Color ") + ColourToText(uint32_t(value));
  }
  Lab_IconMousePos->setText(text);
  if (IconPaintMode == 0 || IconPaintMode == 1) PaintIconPixel(x, y);
}

void TMainForm::Img_IconDisplayMouseUp() { IconPaintMode = -1; }

void TMainForm::PaintIconPixel(int32_t x, int32_t y) {
  IconHeader* icon = CurrentRowIcon();
  const int32_t px = x / IconZoom, py = y / IconZoom;
  const int32_t before = IconPixel(icon, px, py, -1);
  if (before < 0 || IconPixel(icon, px, py, IconPaintMode) == before) return;
  ShowIcon(IconGridModel.currentRow - 1);
  MarkApplicationModified();
}

void TMainForm::Ed_IconZoomFactorChange() { ShowIcon(-1); }

void TMainForm::ImportIconsFromBitmaps(int32_t type) {
  APPL_SetRunMode(0);
  UpdateAllTables(119);
  QFileDialog dialog(this, QString::fromUtf8(TranslateText(0, type == 0 ? "Import monochrome Icon(s) from Bitmap-File(s)"
                                                                        : "Import colored Icon(s) from Bitmap-File(s)")));
  dialog.setObjectName("OpenDialog1");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilter("Windows Bitmap files (*.bmp *.BMP)");
  dialog.setDefaultSuffix("bmp");
  if (ToolDirs.Icons[0]) dialog.setDirectory(QString::fromUtf8(ToolDirs.Icons));
  if (ShowModal(&dialog) != QDialog::Accepted) return;
  for (const QString& file : dialog.selectedFiles()) {
    const std::string path = file.toStdString(), name = FileName(path);
    char error[64] = "";
    if (!ValidateShortName(name.c_str(), error)) {
      char text[900];
      std::snprintf(text, sizeof text,
                    TranslateText(0, "This is not a valid DOS FILE NAME (8.3 characters):\r\n\r\n  %s\r\n\r\nError:  "
                                     "%s\r\n\r\nPLEASE READ THE MANUAL to understand why this may cause problems.\r\n"
                                     "Do you want to import the icon anyway ?"),
                    name.c_str(), error);
      if (ShowMessageBox(text, nullptr, MB_YESNOCANCEL | MB_ICONSTOP, 0) != mrYes) continue;
    }
    if (!Bmp_Read(path.c_str(), &IconWorkBitmap)) {
      char text[700];
      std::snprintf(text, sizeof text,
                    TranslateText(0, "Could not load the icon from bitmap file\r\n  %s\r\nInvalid file format ?"),
                    path.c_str());
      ShowMessageBox(text, nullptr, MB_OK | MB_ICONSTOP, 0);
      continue;
    }
    ShowIcon(-1);
    Lab_IconName->setText(QString("File:") + file);
    if (ShowMessageBox(TranslateText(0, "Icon Image loaded.\r\nAppend this image to the icon list ?"), nullptr,
                       MB_YESNOCANCEL | MB_ICONQUESTION, 0) == mrYes) {
      IconHeader head{};
      StrCopyBounded(head.name, name.substr(0, name.find('.')).substr(0, MAX_ICON_NAME_LENGTH).c_str(),
                     sizeof head.name);
      head.width = int16_t(IconWorkBitmap.width);
      head.height = int16_t(IconWorkBitmap.height);
      head.type = uint8_t(type);
      // An icon too large to convert keeps the zeroed pixels it was created with.
      if (CreateIcon(&head) && ICON_SelectByName(head.name)) {
        BitmapToIcon(IconWorkBitmap, CurrentIconPtr);
        IconGridModel.currentRow = ICON_GetCount();
      } else {
        LogPrintf(MSG_LEVEL_ERROR, "%s", TranslateText(0, "Error: Cannot insert new icon."));
      }
    }
    UpdateIconList(119);
    ShowIcon(-1);
  }
}

void TMainForm::BTN_ImportIconClick() {
  int32_t type = 0;
  if (terminal_constants.display_type > 1) {
    TListBoxF* list = ListBoxF();
    list->ListBox1->clear();
    for (const char* item : {"monochrome bitmap (1 bit/pixel)", "16-colour bitmap  (4 bit/pixel)",
                             "256-colour bitmap (8 bit/pixel)", "65k-colour bitmap (16 bit/pixel)"})
      list->ListBox1->addItem(item);
    list->ListBox1->setCurrentRow(0);
    if (list->ExecuteModal(TranslateText(0, "Import icon as ..."), "", nullptr, 500, nullptr) != mrOk) return;
    const int32_t types[4] = {0, 1, 2, 4};
    const int32_t item = list->GetSelectedIndex(0);
    type = types[item >= 0 && item < 4 ? item : 0];
  }
  ImportIconsFromBitmaps(type);
}

void TMainForm::ActivateIconsTab() {
  ActivateTab(TS_Icons);
  SG_IconList->setFocus();
}

void TMainForm::IconImportClick() {
  ActivateIconsTab();
  ImportIconsFromBitmaps(0);
}
void TMainForm::Menu_Import16ColorBitmapClick() {
  ActivateIconsTab();
  ImportIconsFromBitmaps(1);
}
void TMainForm::Menu_Import256ColorBitmapClick() {
  ActivateIconsTab();
  ImportIconsFromBitmaps(2);
}

void TMainForm::IconsClick() {
  const int32_t bits = terminal_constants.display_type;  // bits per pixel of the simulated display
  Menu_Import16ColorBitmap->setEnabled(bits >= 4);
  Menu_Import256ColorBitmap->setEnabled(bits >= 8);
}

void TMainForm::Btn_ExportIconClick() {
  if (UiUpdateCounter > 0) {
    LogPrintf(MSG_LEVEL_WARNING, "Problem: Cannot modify during update.");
    return;
  }
  IconHeader* icon = CurrentRowIcon();
  if (!icon || !IconToBitmap(icon, &IconWorkBitmap)) return;
  IconWorkBitmap.monochrome = icon->type == 0;
  ShowIcon(-1);
  const std::string proposed = std::string(icon->name) + ".bmp";
  std::string chosen;
  const FileDialogRequest request{"Save Icon as bitmap file", "BMP", "Windows Bitmap files (*.bmp)|*.BMP",
                                  ToolDirs.Icons, proposed.c_str(), 500, false};
  if (ChooseSaveFile(request, &chosen) && MayOverwrite(chosen) && !Bmp_Write(chosen.c_str(), IconWorkBitmap))
    ShowMessageBox(TranslateText(0, "Could not save the icon bitmap."), nullptr, MB_OK | MB_ICONSTOP, 0);
  ShowIcon(IconGridModel.currentRow - 1);
}

void TMainForm::IconExportClick() {
  ActivateIconsTab();
  Btn_ExportIconClick();
}

void TMainForm::Menu_ExportIconAsSourcefileClick() {
  ActivateIconsTab();
  if (UiUpdateCounter > 0) return;
  std::set<int32_t> rows;
  for (const QTableWidgetSelectionRange& range : SG_IconList->selectedRanges())
    for (int r = range.topRow(); r <= range.bottomRow(); ++r) rows.insert(ModelRowOf(r));
  if (!rows.count(IconGridModel.currentRow)) rows = {IconGridModel.currentRow};
  for (int32_t row : rows) {
    if (row < 1 || row > ICON_GetCount() || !ICON_SelectByIndex(row - 1)) continue;
    IconHeader* icon = CurrentIconPtr;
    const int32_t type = icon->type;
    if (!IconToBitmap(icon, &IconWorkBitmap)) continue;
    IconWorkBitmap.monochrome = type == 0;
    ShowIcon(-1);
    const std::string proposed = std::string(icon->name) + ".c";
    std::string chosen;
    const FileDialogRequest request{"Export Icon as \"C\"-sourcefile", "C", "C source files (*.c)|*.C",
                                    ToolDirs.Icons, proposed.c_str(), 500, false};
    if (!ChooseSaveFile(request, &chosen)) continue;
    if (!MayOverwrite(chosen)) return;
    if (!ExportIconAsCSource(&IconWorkBitmap, type, chosen.c_str()))
      ShowMessageBox(TranslateText(0, "Could not convert the icon into a sourcefile."), nullptr, MB_OK | MB_ICONSTOP,
                     0);
  }
}

void TMainForm::BTN_InsertIconClick() {
  IconList_InsertFromBitmap(IconWorkBitmap);
  UpdateIconList(119);
}

void TMainForm::IconCreateNewClick() {
  ActivateIconsTab();
  char name[MAX_ICON_NAME_LENGTH + 8];
  std::snprintf(name, sizeof name, "icon%d", ICON_GetCount());
  TNewIconDlg* dialog = NewIconDlg();
  dialog->Ed_IconName->setText(name);
  if (ShowModal(dialog) == mrOk) {
    bool number = false;
    int width = dialog->Ed_IconWidth->text().toInt(&number);
    if (!number) width = 32;
    int height = dialog->Ed_IconHeight->text().toInt(&number);
    if (!number) height = 16;
    const std::string chosen = dialog->Ed_IconName->text().left(MAX_ICON_NAME_LENGTH).toStdString();
    IconList_CreateNew(chosen.c_str(), width, height);
  }
  UpdateIconList(119);
}

void TMainForm::Btn_IconMemoryClick() {
  IconList_RunMemoryDialog();
  UpdateIconList(1);
}

void TMainForm::BTN_DeleteIconClick() {
  if (UiUpdateCounter > 0) {
    LogPrintf(MSG_LEVEL_WARNING, "Problem: Cannot modify during update.");
    return;
  }
  IconList_Delete(IconGridModel.currentRow - 1);
  UpdateTerminalSettingsGrids(1);
  UpdateIconList(1);
}

void TMainForm::Btn_InvertIconClick() {
  if (UiUpdateCounter > 0) return;
  IconList_Invert(IconGridModel.currentRow - 1);
  UpdateIconList(119);
}
