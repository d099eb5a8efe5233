/*
 * Asks for one line of text or a number in a single window that is shared by all callers. Both
 * dialog functions fill it through Show, which runs it modally, and then read the edit field,
 * which keeps its text after closing. Showing the window triggers FormActivate, which works from
 * the help topic and options stored in the form, so these must be set before ShowModal. As the
 * window is reused, each call sets all its texts and modes again.
 */
#include "toolbase/string_edit_form.h"

#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

#include "toolbase/dialog_parts.h"
#include "base/dialog_values.h"
#include "toolbase/help.h"

namespace {
QPointer<TStringEditForm> g_window;
}

TStringEditForm* StringEditForm() { return SharedWindow(g_window); }
void DestroyStringEditForm() { DestroySharedWindow(g_window); }

TStringEditForm::TStringEditForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TStringEditForm");
  setFixedSize(274, 123);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label2 = new QLabel(this);
  Label2->setObjectName("Label2");
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Btn_Ok = DialogButton(this, "Btn_Ok", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "&Help");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Label2);
  layout->addWidget(Edit1);
  AddButtonRow(layout, Btn_Ok, Btn_Cancel, Btn_Help);
  // OK closes with 1, the one result after which the dialog functions take over the input; Cancel
  // closes with 2.
  connect(Btn_Ok, &QPushButton::clicked, this, [this] { done(1); });
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { done(2); });
  connect(Btn_Help, &QPushButton::clicked, this, [this] { Btn_HelpClick(); });
}

void TStringEditForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Runs on each showing, not just the first, because the shared window comes back with other
  // options.
  FormActivate();
}

void TStringEditForm::FormActivate() {
  Btn_Help->setEnabled(helpTopic >= 0);
  Edit1->setFocus();
  if (options & EDIT_SELECT_ALL) Edit1->selectAll();
}

void TStringEditForm::Btn_HelpClick() {
  if (helpTopic > 0) Help_ShowTopic(helpTopic);
}

namespace {
int Show(TStringEditForm* f, const char* caption, const char* prompt1, const char* prompt2, int32_t helpTopic,
         int32_t options, const QString& initial, bool readOnly) {
  f->setWindowTitle(Utf8(caption));
  f->Label1->setText(Utf8(prompt1));
  f->Label2->setText(Utf8(prompt2));
  f->Edit1->setText(initial);
  f->Edit1->setReadOnly(readOnly);
  // Set in both directions, so that a password prompt does not leave the next one masked.
  f->Edit1->setEchoMode((options & EDIT_SECRET) ? QLineEdit::Password : QLineEdit::Normal);
  f->helpTopic = helpTopic;
  f->options = options;
  int result = ShowModal(f);
  // Topic and options belong to this one call; they go back to 0 so that they do not carry over to
  // another showing.
  f->helpTopic = 0;
  f->options = 0;
  return result;
}
}  // namespace

int EditStringDialog(const char* caption, const char* prompt1, const char* prompt2, int32_t helpTopic,
                     int32_t maxLength, char* result, int32_t options, const char* initial) {
  TStringEditForm* f = StringEditForm();
  int r = Show(f, caption, prompt1, prompt2, helpTopic, options, Utf8(initial), (options & EDIT_READ_ONLY) != 0);
  if (r == 1 && result && maxLength > 0) StoreEditedText(f->Edit1->text().toUtf8().constData(), result, maxLength);
  // Done after the text was stored, and on Cancel as well: otherwise the secret would stay in the
  // shared window's field.
  if (options & EDIT_SECRET) {
    f->Edit1->clear();
    f->Edit1->setEchoMode(QLineEdit::Normal);
  }
  return r;
}

int32_t EditNumberDialog(const char* caption, const char* prompt1, const char* prompt2, int32_t helpTopic,
                         int* modalResult, int32_t options, int32_t initial) {
  char text[32];
  FormatNumberInput(initial, options, text, sizeof text);
  TStringEditForm* f = StringEditForm();
  int r = Show(f, caption, prompt1, prompt2, helpTopic, options, Utf8(text), false);
  // The return value alone can't tell Cancel from OK with an unchanged number, so the modal result
  // is handed out separately.
  if (modalResult) *modalResult = r;
  if (r != 1) return initial;
  // At most the first 80 characters of the input are parsed.
  return ParseNumberInput(f->Edit1->text().left(80).toUtf8().constData(), initial);
}
