// The page gallery's dialogs: "Display Page Gallery" browses a folder tree and
// the gallery (or application) files of the chosen folder, previews any page of
// a file with its description and statistics; "Prepare Display Page for saving
// in Gallery" edits the description and options stored with a page.
#pragma once
#include <QDialog>
#include <QImage>

#include <memory>
#include <string>

#include "model/appl_data.h"
#include "project/page_gallery.h"

class QComboBox;
class QCheckBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTreeView;
class QWidget;
class TPagePreview;

class TPageGalleryForm : public QDialog {
 public:
  explicit TPageGalleryForm(QWidget* parent = nullptr);
  ~TPageGalleryForm() override;

  // Modal; 1 on OK with the chosen file's path and the page number. The dialog
  // keeps its folder itself (the process's directory is never changed).
  int Execute(const char* caption, const char* startFolder, int32_t* pageNr, std::string* path);

  void FormShow();
  void FileListBox1Click();
  void Ed_PageNrChange();
  void FileEditReturn();
  void FilterChange();
  void FolderChange();
  void Pnl_InfoClick();
  // Loads page UD_PageNr of the selected file into the preview.
  void LoadSelectedFile();
  // The folder the file list shows and the selected file's path ("" none).
  QString Folder() const { return folder_; }
  QString SelectedFile() const;
  // Selects a file of the list by name (tests, typed names).
  bool SelectFile(const QString& name);

  QTreeView* DirectoryListBox1;
  QComboBox* FilterComboBox1;
  QListView* FileListBox1;
  QLineEdit* FileEdit;
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;
  QLabel* Image1;
  QWidget* Pnl_PageSelector;
  QSpinBox* UD_PageNr;
  QPlainTextEdit* Mem_Description;
  QPushButton* Pnl_Info;
  QImage Picture;
  DisplayPage Page{};
  PageInfo Info{};
  int32_t PagesInFile = 0;

 private:
  void ShowMessage(const char* text);
  void ShowFolder(const QString& folder);
  int32_t updating_ = 0;
  bool fromEdit_ = false;
  QString folder_;
  QString typedPath_;
  QFileSystemModel* dirs_;
  QFileSystemModel* files_;
  std::unique_ptr<TPagePreview> preview_;
};

class TGallerySaveForm : public QDialog {
 public:
  explicit TGallerySaveForm(QWidget* parent = nullptr);
  // Modal; on OK the description lines and the three option bits go into info.
  int PreparePage(const char* caption, const EEP_PageDef& page, PageInfo* info);

  QPlainTextEdit* Memo1;
  QCheckBox* Chk_MustLoadToThisArrayIndex;
  QCheckBox* Chk_RemoveMenuLinks;
  QCheckBox* Chk_RemoveVariableReferences;
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;
  QPushButton* Btn_Help;
};

// The one dialog of each kind.
TPageGalleryForm* PageGalleryForm();
TGallerySaveForm* GallerySaveForm();
