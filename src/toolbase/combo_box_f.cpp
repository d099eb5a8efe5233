/*
 * Runs a modal dialog, shared through ComboBoxF, that offers one choice from a drop-down list with
 * optional text below. The items must be in ComboBox1 before Execute, which sets up everything
 * else for the call and shows the window; the list then opens by itself if there is a choice to
 * make. Picks go to the caller's callback while the dialog is still open.
 */
#include "toolbase/combo_box_f.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"

namespace {
QPointer<TComboBoxF> g_window;
}

TComboBoxF* ComboBoxF() { return SharedWindow(g_window); }
void DestroyComboBoxF() { DestroySharedWindow(g_window); }

TComboBoxF::TComboBoxF(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setObjectName("TComboBoxF");
  setWindowTitle("Select XYZ");
  setMinimumSize(320, 160);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setEditable(false);
  TextBelow = new QPlainTextEdit(this);
  TextBelow->setObjectName("TextBelow");
  TextBelow->setReadOnly(true);
  TextBelow->setFrameShape(QFrame::NoFrame);
  Btn_OK = DialogButton(this, "Btn_OK", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "&Help");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(ComboBox1);
  layout->addWidget(TextBelow, 1);
  AddButtonRow(layout, Btn_OK, Btn_Cancel, Btn_Help);
  connect(Btn_OK, &QPushButton::clicked, this, [this] { done(1); });
  // Read at the click, so the code set by the latest Execute counts.
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { done(cancelResult_); });
  connect(Btn_Help, &QPushButton::clicked, this, [this] { Btn_HelpClick(); });
  // The activated signal comes from the user's picks only, even of the item already current, not
  // from setCurrentIndex.
  connect(ComboBox1, QOverload<int>::of(&QComboBox::activated), this, [this] { ComboBox1Click(); });
}

int TComboBoxF::Execute(const char* caption, const char* prompt, ItemClickCallback onClick, int32_t helpTopic,
                        const char* secondButton, const char* textBelow) {
  cancelResult_ = SetupSelectionWindow(this, caption, Label1, prompt, Btn_Cancel, secondButton, Btn_Help, helpTopic);
  helpTopic_ = helpTopic;
  onClick_ = onClick;
  if (textBelow && textBelow[0]) {
    TextBelow->setPlainText(Utf8(textBelow));
    TextBelow->show();
  } else {
    // The window is reused, so text from an earlier call has to go.
    TextBelow->clear();
    TextBelow->hide();
  }
  // With fewer than two items there is nothing to choose, and the list stays closed.
  dropDown_ = ComboBox1->count() >= 2;
  return ShowModal(this);
}

void TComboBoxF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The zero timer delays the popup until the event loop runs again, after this show event is
  // handled.
  if (dropDown_) QTimer::singleShot(0, ComboBox1, [this] { ComboBox1->showPopup(); });
}

QString TComboBoxF::GetSelectedText(const QString& defaultText) const {
  // Without a current item a box that is not editable has empty text, so defaultText is returned.
  if (ComboBox1->currentIndex() >= 0) return ComboBox1->currentText();
  QString text = ComboBox1->currentText();
  return text.isEmpty() ? defaultText : text;
}

void TComboBoxF::ComboBox1Click() {
  if (onClick_) onClick_(ComboBox1->currentIndex());
}

void TComboBoxF::Btn_HelpClick() {
  if (helpTopic_ > 0) Help_ShowTopic(helpTopic_);
}
