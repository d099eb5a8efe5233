/*
 * Lets the user pick a display page from files on disk, or describe a page before it goes into the
 * gallery. A run starts in Execute, which resets the dialog through FormShow; a click in the list,
 * a typed name or a new page number then leads to LoadSelectedFile, which fills Page, Info and
 * PagesInFile and redraws the picture. Pnl_InfoClick works on the page left there by the last
 * load. The counter updating_ keeps the spin box from starting a load while code changes it, and
 * fromEdit_ decides whether Execute returns the typed path or the list selection.
 */
#include "pageeditor/page_gallery_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextCursor>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/common_text.h"
#include "base/tool_link.h"
#include "base/translation.h"
#include "pageeditor/page_preview.h"
#include "pageeditor/page_preview_render.h"
#include "toolbase/string_grid_view.h"
#include "platform/message_box.h"
#include "project/interp_error_report.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"

namespace {
// "Caption  (*.ext)|*.ext|..." as the pairs of the filter box.
const char* const kFilters[][2] = {{"Terminal Display Pages  (*.pag)", "*.pag"},
                                   {"XUT Program Files (*.xut)", "*.xut"},
                                   {"QVR Program Files (*.qvr)", "*.qvr"},
                                   {"All Files (*.*)", "*"}};

// Catches Return and Enter in the file edit before the dialog sees them; otherwise the key would
// also press the default button and could close the dialog while a name is being typed. The form
// is the parent and so deletes the filter.
class EnterFilter : public QObject {
 public:
  explicit EnterFilter(TPageGalleryForm* form) : QObject(form), form_(form) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
    form_->FileEditReturn();
    return true;  // consumed
  }

 private:
  TPageGalleryForm* form_;
};
}  // namespace

TPageGalleryForm::TPageGalleryForm(QWidget* parent) : QDialog(parent), preview_(std::make_unique<TPagePreview>()) {
  setObjectName("TPageGalleryForm");
  setWindowTitle("Display Page Gallery");
  setWindowFlag(Qt::Tool, true);
  dirs_ = new QFileSystemModel(this);
  dirs_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  dirs_->setRootPath("/");
  files_ = new QFileSystemModel(this);
  files_->setFilter(QDir::Files);
  // Files that do not match the mask are hidden; with the model's default setting they would stay
  // in the list, greyed out.
  files_->setNameFilterDisables(false);
  DirectoryListBox1 = Named<QTreeView>("DirectoryListBox1", this);
  DirectoryListBox1->setModel(dirs_);
  // Column 0 holds the folder name; the size, type and date columns behind it are hidden.
  for (int c = 1; c < dirs_->columnCount(); ++c) DirectoryListBox1->hideColumn(c);
  DirectoryListBox1->header()->hide();
  FilterComboBox1 = Named<QComboBox>("FilterComboBox1", this);
  for (const auto& f : kFilters) FilterComboBox1->addItem(f[0], QString(f[1]));
  FileListBox1 = Named<QListView>("FileListBox1", this);
  FileListBox1->setModel(files_);
  FileEdit = Named<QLineEdit>("FileEdit", "*.pag", this);
  FileEdit->installEventFilter(new EnterFilter(this));
  Btn_OK = DialogButton(this, "Btn_OK", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "&Help");
  auto* prevu = Named<QWidget>("PrevuPanel", this);
  // The panel is 4 pixels larger each way than the 320 x 240 image placed at 2,2, which leaves a 2
  // pixel margin all round.
  prevu->setFixedSize(324, 244);
  Image1 = Named<QLabel>("Image1", prevu);
  Image1->setGeometry(2, 2, 320, 240);
  Pnl_PageSelector = Named<QWidget>("Pnl_PageSelector", this);
  UD_PageNr = Named<QSpinBox>("UD_PageNr", Pnl_PageSelector);
  // The upper bound is provisional: LoadSelectedFile lowers it to the last page of each file it
  // loads.
  UD_PageNr->setRange(0, 150);
  auto* selector = new QHBoxLayout(Pnl_PageSelector);
  selector->addWidget(new QLabel("Page Nr", Pnl_PageSelector));
  selector->addWidget(UD_PageNr);
  Mem_Description = Named<QPlainTextEdit>("Mem_Description", this);
  Mem_Description->setReadOnly(true);
  Mem_Description->setLineWrapMode(QPlainTextEdit::NoWrap);
  Mem_Description->setFont(QFont("Arial Narrow"));
  Pnl_Info = Named<QPushButton>("Pnl_Info", "Info", this);

  auto* left = new QVBoxLayout;
  left->addWidget(DirectoryListBox1, 1);
  left->addWidget(FilterComboBox1);
  auto* middle = new QVBoxLayout;
  middle->addWidget(FileEdit);
  middle->addWidget(FileListBox1, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(prevu);
  right->addWidget(Pnl_PageSelector);
  right->addWidget(Mem_Description, 1);
  right->addWidget(Pnl_Info);
  auto* row = new QHBoxLayout;
  row->addLayout(left, 1);
  row->addLayout(middle, 1);
  row->addLayout(right);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row, 1);
  AddButtonRow(layout, Btn_OK, Btn_Cancel, Btn_Help);

  connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Btn_Help, &QPushButton::clicked, this, [] { Help_ShowTopic(220); });
  connect(Pnl_Info, &QPushButton::clicked, this, [this] { Pnl_InfoClick(); });
  connect(FilterComboBox1, &QComboBox::currentIndexChanged, this, [this] { FilterChange(); });
  connect(DirectoryListBox1, &QTreeView::clicked, this, [this] { FolderChange(); });
  connect(FileListBox1, &QListView::clicked, this, [this] { FileListBox1Click(); });
  connect(UD_PageNr, &QSpinBox::valueChanged, this, [this] { Ed_PageNrChange(); });
  folder_ = QDir::homePath();
  // The combo box got its first item before the signals were connected, so the first mask has to
  // be applied by hand here.
  FilterChange();
}

// Defined here because the header only forward-declares TPagePreview, and unique_ptr needs the
// complete type to delete it.
TPageGalleryForm::~TPageGalleryForm() = default;

// Makes folder the base for typed names and shows it in both views. absolutePath also resolves
// dots: typing ".." in /a/b arrives as /a/b/.. and becomes /a. Setting the tree's index from code
// emits no clicked signal, so FolderChange is not called back.
void TPageGalleryForm::ShowFolder(const QString& folder) {
  folder_ = QDir(folder).absolutePath();
  files_->setRootPath(folder_);
  FileListBox1->setRootIndex(files_->index(folder_));
  const QModelIndex dir = dirs_->index(folder_);
  DirectoryListBox1->setCurrentIndex(dir);
  DirectoryListBox1->scrollTo(dir);
}

void TPageGalleryForm::FilterChange() {
  const QString mask = FilterComboBox1->currentData().toString();
  files_->setNameFilters({mask});
  // The mask "*" is shown as "*.*" but not used that way, since "*.*" would hide names without a
  // dot. A typed name that is still pending (fromEdit_) is not overwritten.
  if (!fromEdit_) FileEdit->setText(mask == "*" ? "*.*" : mask);
}

void TPageGalleryForm::FolderChange() { ShowFolder(dirs_->filePath(DirectoryListBox1->currentIndex())); }

QString TPageGalleryForm::SelectedFile() const {
  const QModelIndex i = FileListBox1->currentIndex();
  return i.isValid() ? files_->filePath(i) : QString();
}

// A relative name is taken from folder_, an absolute one as it stands. Only the list's current
// item changes; no click is signalled, so the caller must start the load itself, as FileEditReturn
// does.
bool TPageGalleryForm::SelectFile(const QString& name) {
  const QString path = QDir(folder_).absoluteFilePath(name);
  if (!QFileInfo(path).isFile()) return false;
  const QModelIndex i = files_->index(path);
  if (!i.isValid()) return false;
  FileListBox1->setCurrentIndex(i);
  return true;
}

int TPageGalleryForm::Execute(const char* caption, const char* startFolder, int32_t* pageNr, std::string* path) {
  // Held above zero during the reset, because setting the page number to 0 in FormShow would
  // otherwise load a page of the file selected in the previous run.
  updating_ = 1;
  Pnl_PageSelector->hide();
  // Null, empty text, text starting with a blank or control character and anything that is not an
  // existing folder are skipped; folder_ then stays as the last run left it, or the home folder at
  // first.
  if (startFolder && uint8_t(startFolder[0]) > ' ' && QFileInfo(QString::fromUtf8(startFolder)).isDir())
    folder_ = QString::fromUtf8(startFolder);
  fromEdit_ = false;
  typedPath_.clear();
  setWindowTitle(Cp1252ToQString(caption ? caption : ""));
  FormShow();
  // Must be back at zero before the dialog runs, or Ed_PageNrChange would ignore the user's page
  // changes.
  updating_ = 0;
  const int result = ShowModal(this) == QDialog::Accepted ? 1 : 2;
  // On Cancel the result is 2 and both outputs stay untouched. On OK the path can be empty, when
  // nothing is selected in the list and no typed path is pending.
  if (result == 1) {
    if (path) *path = (fromEdit_ ? typedPath_ : SelectedFile()).toStdString();
    if (pageNr) *pageNr = UD_PageNr->value();
  }
  updating_ = 0;
  return result;
}

void TPageGalleryForm::FormShow() {
  Picture = QImage(320, 240, QImage::Format_RGB32);
  Picture.fill(QColor(128, 128, 128));
  Image1->setPixmap(QPixmap::fromImage(Picture));
  Mem_Description->clear();
  UD_PageNr->setValue(0);
  ShowFolder(folder_);
}

// A new file starts at page 0. The raised counter makes Ed_PageNrChange ignore that reset, so the
// file is loaded once and not twice.
void TPageGalleryForm::FileListBox1Click() {
  ++updating_;
  fromEdit_ = false;
  UD_PageNr->setValue(0);
  LoadSelectedFile();
  --updating_;
}

// Reacts to changes by the user; changes made while updating_ is above zero are left to the code
// that raised it.
void TPageGalleryForm::Ed_PageNrChange() {
  if (updating_ > 0) return;
  ++updating_;
  std::memset(&Page, 0, sizeof Page);
  LoadSelectedFile();
  --updating_;
}

// Tries the text in turn as a folder, an existing file and a wildcard mask. The order matters,
// because the first two return early and only text that fits none of them reaches the "File not
// found" picture.
void TPageGalleryForm::FileEditReturn() {
  const QString typed = FileEdit->text();
  const QString path = QDir(folder_).absoluteFilePath(typed);
  const QFileInfo info(path);
  if (info.isDir()) {
    ShowFolder(path);
    return;
  }
  if (info.isFile()) {
    ShowFolder(info.absolutePath());
    files_->index(info.absolutePath());
    if (SelectFile(info.fileName())) {
      fromEdit_ = false;
      // SelectFile has only moved the selection, so the click handler is called to load page 0 and
      // draw the preview.
      FileListBox1Click();
      return;
    }
  }
  // The typed mask replaces the one from the combo box until another filter is chosen there.
  if (typed.contains('*') || typed.contains('?')) {
    files_->setNameFilters({typed});
    return;
  }
  ShowMessage(TranslateText(0, "File not found"));
  Mem_Description->clear();
  // From here on OK returns typedPath_ instead of the list selection, until a file in the list is
  // clicked or found by name.
  fromEdit_ = true;
  typedPath_ = path;
}

// Replaces the preview with a grey picture and one line of text; null gives plain grey.
void TPageGalleryForm::ShowMessage(const char* text) {
  Picture = QImage(Image1->size(), QImage::Format_RGB32);
  Picture.fill(QColor(128, 128, 128));
  if (text) {
    QPainter p(&Picture);
    const QString t = Cp1252ToQString(text);
    const int w = p.fontMetrics().horizontalAdvance(t);
    // Centres the text: in a 320 pixel picture a text 100 wide starts at x 110. Text wider than
    // the picture starts at 0, so its beginning stays readable.
    p.drawText(std::max(0, (Picture.width() - w) / 2), Picture.height() / 2, t);
  }
  Image1->setPixmap(QPixmap::fromImage(Picture));
}

// Loads page UD_PageNr of the selected file and updates picture, description and page selector
// together. Callers raise updating_ around it.
void TPageGalleryForm::LoadSelectedFile() {
  // Cleared first so that a failed load does not leave the previous file's page and description
  // for Pnl_InfoClick.
  std::memset(&Page, 0, sizeof Page);
  Info = PageInfo{};
  Mem_Description->clear();
  const QString file = SelectedFile();
  const int32_t wanted = UD_PageNr->value();
  // Without a selection the count is -1 and takes the same error path as a file that yields no
  // page.
  PagesInFile = file.isEmpty() ? -1 : LoadPageFromFile(file.toStdString().c_str(), wanted, &Page, nullptr, &Info);
  if (PagesInFile < 1) {
    char text[300];
    std::snprintf(text, sizeof text, TranslateText(0, "Error loading file \"%s\"."),
                  QFileInfo(file).fileName().toLocal8Bit().constData());
    ShowMessage(text);
    Pnl_PageSelector->hide();
    return;
  }
  {
    // Lowering the maximum can clamp the value and emit valueChanged, which must not start another
    // load. A file with 3 pages gets the range 0 to 2.
    QSignalBlocker quiet(UD_PageNr);
    UD_PageNr->setMaximum(PagesInFile - 1);
  }
  Pnl_PageSelector->setVisible(PagesInFile > 1);
  {
    // The page is drawn inside this block; the scope object is gone again before RenderPagePreview
    // turns preview_ into the picture.
    PagePreviewScope scope(*preview_);
    if (scope.ok()) RenderPageIntoLcd(&Page);
  }
  Picture = QImage(Image1->size(), QImage::Format_RGB32);
  RenderPagePreview(preview_.get(), &Picture);
  Image1->setPixmap(QPixmap::fromImage(Picture));
  for (const auto& line : Info.descr) Mem_Description->appendPlainText(Cp1252ToQString(line));
  // Appending leaves the view at the end of the text, so it is moved back to the first line.
  Mem_Description->moveCursor(QTextCursor::Start);
}

// Converts the loaded working page into a page record, because the check that counts its items
// works on records. Before a successful load Page is all zero, and a failing check ends in the
// hint to select a page.
void TPageGalleryForm::Pnl_InfoClick() {
  static EEP_PageDef record;
  WorkingPageToPageRecord(&Page, &record);
  PageCheckStats st;
  const char* caption = TranslateText(0, "Gallery Page Information");
  if (!CheckPageDefinitions(&record, &st)) {
    ShowMessageBox(TranslateText(0, "No valid gallery page selected.\r\nClick on a page in the file list and try again."),
                   caption, MB_OK, 0);
    return;
  }
  char name[MAX_PAGE_NAME_LENGTH + 1];
  StrCopyBounded(name, record.hdr.pn, sizeof name);
  char text[1200];
  int n = std::snprintf(text, sizeof text,
                        TranslateText(0, "Statistics of page \"%s\":\r\n   %d  Menu items on this page,\r\n   %d  Variables "
                                         "used or displayed,\r\n   %d  Events defined on this page,\r\n   %d  total "
                                         "definition lines used .\r\n\nDescription:\r\n"),
                        name, int(st.MenuItems), int(st.VariableReferences), int(st.EventDefinitions), int(st.LinesInUse));
  // snprintf returns the length it wanted, not what it wrote, so n can pass the buffer size. With
  // n at 1190 a 40 character line is cut to 9 and n becomes 1230; the test then stops further
  // lines before the remaining size would wrap around.
  for (const auto& line : Info.descr)
    if (line[0] && n > 0 && n < int(sizeof text)) n += std::snprintf(text + n, sizeof text - size_t(n), "   %s\r\n", line);
  ShowMessageBox(text, caption, MB_OK | MB_ICONINFORMATION, 0);
}

TGallerySaveForm::TGallerySaveForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TGallerySaveForm");
  setWindowTitle("Prepare Display Page for saving in Gallery");
  setWindowFlag(Qt::Tool, true);
  auto* label = new QLabel("Description (will appear on gallery selection screen, max 4 lines)", this);
  Memo1 = Named<QPlainTextEdit>("Memo1", this);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setFont(QFont("Arial Narrow"));
  auto* options = new QGroupBox("Options for saving a display page in the gallery", this);
  Chk_MustLoadToThisArrayIndex =
      Named<QCheckBox>("Chk_MustLoadToThisArrayIndex", "this page MUST be loaded to its original index", options);
  Chk_RemoveMenuLinks = Named<QCheckBox>("Chk_RemoveMenuLinks", "remove menu links when saving", options);
  Chk_RemoveVariableReferences =
      Named<QCheckBox>("Chk_RemoveVariableReferences", "remove variable references when saving", options);
  auto* box = new QVBoxLayout(options);
  for (QCheckBox* c : {Chk_MustLoadToThisArrayIndex, Chk_RemoveMenuLinks, Chk_RemoveVariableReferences}) box->addWidget(c);
  Btn_OK = DialogButton(this, "Btn_OK", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "&Help");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(Memo1, 1);
  layout->addWidget(options);
  AddButtonRow(layout, Btn_OK, Btn_Cancel, Btn_Help);
  connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Btn_Help, &QPushButton::clicked, this, [] { Help_ShowTopic(220); });
}

// Fills the dialog from info, runs it and writes back only on OK; after Cancel info is unchanged.
// Without a caption the title is built from the page's name.
int TGallerySaveForm::PreparePage(const char* caption, const EEP_PageDef& page, PageInfo* info) {
  char title[160];
  if (caption) {
    StrCopyBounded(title, caption, sizeof title);
  } else {
    char name[MAX_PAGE_NAME_LENGTH + 1];
    StrCopyBounded(name, page.hdr.pn, sizeof name);
    std::snprintf(title, sizeof title, TranslateText(0, "Prepare to save page \"%s\" in gallery"), name);
  }
  setWindowTitle(Cp1252ToQString(title));
  QStringList lines;
  for (const auto& line : info->descr) lines << Cp1252ToQString(line);
  Memo1->setPlainText(lines.join('\n'));
  Chk_RemoveMenuLinks->setChecked(info->flags & 1);
  Chk_RemoveVariableReferences->setChecked(info->flags & 2);
  Chk_MustLoadToThisArrayIndex->setChecked(info->flags & 4);
  Memo1->setFocus();
  const int result = ShowModal(this) == QDialog::Accepted ? 1 : 2;
  if (result != 1) return result;
  const QStringList typed = Memo1->toPlainText().split('\n');
  // All five slots are rewritten: two typed lines fill slots 0 and 1 and empty slots 2 to 4, so no
  // old text survives. Lines after the fifth are dropped.
  for (int i = 0; i < 5; ++i) {
    const std::string text = i < typed.size() ? QStringToCp1252(typed[i]) : std::string();
    StrCopyBounded(info->descr[i], text.c_str(), sizeof info->descr[i]);
  }
  // The flags are rebuilt from the three boxes alone, so other bits are lost. Removing menu links
  // and keeping the original index gives 1 + 4 = 5.
  info->flags = (Chk_RemoveMenuLinks->isChecked() ? 1 : 0) | (Chk_RemoveVariableReferences->isChecked() ? 2 : 0) |
                (Chk_MustLoadToThisArrayIndex->isChecked() ? 4 : 0);
  return result;
}

TPageGalleryForm* PageGalleryForm() {
  // QPointer turns null by itself when the dialog is destroyed, so SharedWindow is not handed a
  // dangling pointer.
  static QPointer<TPageGalleryForm> form;
  return SharedWindow(form);
}

TGallerySaveForm* GallerySaveForm() {
  static QPointer<TGallerySaveForm> form;
  return SharedWindow(form);
}
