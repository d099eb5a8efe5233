// The font commands of the Tools menu on the main window's dialogs.
#include <unistd.h>

#include <QAction>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>

#include "base/tool_link.h"
#include "base/translation.h"
#include "pageeditor/user_font_commands.h"
#include "toolbase/check_list_f.h"
#include "toolbase/list_box_f.h"
#include "shell/main_form.h"
#include "toolbase/qt_dialogs.h"

namespace {
// Carries the dialogs and display updates that the font commands need, and adds the menu entries
// that start them. Choosing an entry builds a MainFormFontPort on the stack and passes it to the
// matching UserFontCmd_ function, which works with the user through the port's virtual methods.
// The port holds nothing but the form pointer, so no state passes from one command to the next
// through it.
class MainFormFontPort : public UserFontCommandPort {
 public:
  explicit MainFormFontPort(TMainForm* form) : form_(form) {}
  int SelectFromList(const std::string& caption, const std::string& prompt, const std::vector<std::string>& items,
                     int32_t helpTopic, int32_t* index) override {
    // The box comes from ListBoxF() and may still hold the lines of an earlier use, so it is
    // cleared first.
    TListBoxF* box = ListBoxF();
    box->ListBox1->clear();
    for (const std::string& item : items) box->ListBox1->addItem(QString::fromUtf8(item.c_str()));
    const int result = box->ExecuteModal(caption.c_str(), prompt.c_str(), nullptr, helpTopic, "");
    *index = box->GetSelectedIndex(-1);
    return result;
  }
  int ChooseFontFile(const std::string& title, const std::string& folder, const std::string& proposed,
                     std::string* chosen) override {
    QFileDialog dialog(form_, QString::fromUtf8(title.c_str()), QString::fromUtf8(folder.c_str()),
                       "Binary font files (LCD driver format) (*.fnt)");
    dialog.setObjectName("OpenDialog1");
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("fnt");
    dialog.selectFile(QString::fromUtf8(proposed.c_str()));
    // A cancel or an empty selection returns 0 and leaves *chosen as it was; 1 means that *chosen
    // has been set.
    if (ShowModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 0;
    *chosen = dialog.selectedFiles().first().toStdString();
    return 1;
  }
  int CheckItems(const std::string& caption, const std::string& label, const std::vector<std::string>& items,
                 const std::vector<bool>& enabled, std::vector<bool>* checked) override {
    TCheckListF* f = CheckListF();
    f->CheckListBox->clear();
    for (size_t n = 0; n < items.size(); ++n) {
      auto* item = new QListWidgetItem(QString::fromUtf8(items[n].c_str()), f->CheckListBox);
      // A disabled entry stays in the list without its enabled flag, so it can't be ticked but
      // still takes up its row. That keeps list row n equal to items[n], on which the read-back
      // below relies. The vector enabled must be at least as long as items.
      item->setFlags(enabled[n] ? item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled
                                : item->flags() & ~Qt::ItemIsEnabled);
      item->setCheckState(Qt::Unchecked);
    }
    const int result = f->Execute(caption.c_str(), label.c_str(), 350);
    // The result vector is sized and filled whatever button closed the box, so its content means
    // something only together with the returned result.
    checked->assign(items.size(), false);
    for (size_t n = 0; n < items.size(); ++n) (*checked)[n] = f->CheckListBox->item(int(n))->checkState() == Qt::Checked;
    return result;
  }
  int MessageBox(const std::string& text, const char* caption, uint32_t flags) override {
    return ShowMessageBox(text.c_str(), caption, flags, -1);
  }
  void ShowStatusLine(const std::string& text) override { form_->ShowStatusMessage(text.c_str()); }
  void ShowDirectoriesTable() override {
    form_->ActivateTab(form_->TS_GeneralSettings);
    if (auto* table = form_->findChild<QWidget*>("SG_Directories")) table->setFocus();
  }
  void RebuildDisplayLinesGrid(int32_t flags) override { form_->UpdateDisplayLinesGrid(flags); }

 private:
  TMainForm* form_;
};
}  // namespace

void TMainForm::BuildUserFontMenu() {
  QMenu* tools = new QMenu("&Tools", this);
  tools->setObjectName("Tools");
  // The menu goes in front of the last one on the bar. last() needs a non-empty list, so the menu
  // bar must already have an entry when this runs.
  menuBar()->insertMenu(menuBar()->actions().last(), tools);
  auto add = [this, tools](const char* name, const char* caption, auto handler) {
    QAction* a = tools->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, handler] {
      MainFormFontPort port(this);
      handler(port);
    });
    return a;
  };
  QAction* items[3] = {
      add("Menu_ImportUserFont", "&Replace user-defined font", [](UserFontCommandPort& p) { UserFontCmd_Replace(p); }),
      add("Menu_FontEditor", "&Edit user-defined font",
          [](UserFontCommandPort& p) { UserFontCmd_Edit(p, int64_t(getpid())); }),
      add("Menu_RemoveFont", "Remove font from &project", [](UserFontCommandPort& p) { UserFontCmd_Remove(p); })};
  // The enabled state is worked out each time the menu opens. The lambda copies the three
  // pointers, since the local array is gone by then; the actions themselves belong to the menu.
  connect(tools, &QMenu::aboutToShow, this, [items] {
    for (QAction* a : items) a->setEnabled(UserFontCommandsEnabled());
  });
}
