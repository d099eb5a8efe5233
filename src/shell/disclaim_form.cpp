/*
 * Asks the user to accept the terms of use in English or German and to choose a skill level. The
 * constructor builds the widgets once and lets SetLanguage fill in the texts; each show event then
 * sets the radio buttons from the global UserSkills. Agreeing writes the chosen level back and
 * closes with mrYes, declining closes with mrNo. Touching or clicking a flag goes through the
 * event filter to SetLanguage, which stores the language globally at once, whatever the user
 * answers later.
 */
#include "shell/disclaim_form.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "platform/message_box.h"
#include "base/tool_state.h"

namespace {
// One language's complete set of window texts. The tables below fill it by position, so a field
// added or moved here must be added or moved in both of them. SetLanguage relies on the array
// order too: warn[0] goes to the large red label, and skills[0..2] are the levels stored as
// UserSkills 0, 1 and 2.
struct DisclaimerTexts {
  const char* caption;
  const char* warn[4];
  const char* doYouAgree;
  const char* agreed;
  const char* disagree;
  const char* skillLevel;
  const char* profile;
  const char* skills[3];
  const char* terms;
};

const DisclaimerTexts kEnglish = {
    "Disclaimer  /  Terms of use",
    {"Warning !", "The application of this software and the", "CAN-BUS-Terminal can be dangerous.",
     "Please use it with care."},
    "Do you agree to the above terms and conditions ?",
    "Yes, I agree to the condition",
    "No, I don't agree or don't understand this",
    "Developer's proficiency level:",
    "(\"user profile\")",
    {"Novice", "Intermediate", "Expert"},
    "Terms of use\n\n"
    "This software, together with the terminal hardware it programs, can control\n"
    "or influence a CAN network and the machines connected to it.\n"
    "Wrong use, wrong settings or faulty applications can cause severe damage\n"
    "to machines, goods and persons.\n\n"
    "Therefore only persons who understand the consequences of their actions in\n"
    "a CAN network may use this software.\n\n"
    "The maker's liability is limited to the terminal hardware itself. It does\n"
    "not cover any effect that the use of the terminal or of this software has\n"
    "in a CAN network or on the machines connected to it.\n\n"
    "If you do not agree to these terms, please uninstall the software and\n"
    "return the hardware to your supplier for a refund.\n\n"
    "By clicking \"YES\" you accept these terms of use.\n\n"
    "The online manual explains how to stop this message from being shown at\n"
    "every start of the program.\n",
};

const DisclaimerTexts kGerman = {
    "Haftungsausschluss / Nutzungsbedingungen",
    {"Warnung !", "Der Einsatz dieser Software und des", "CAN-Terminals kann gefährlich sein.",
     "Bitte verwenden Sie beides mit Vorsicht."},
    "Stimmen Sie den obigen Nutzungsbedingungen zu ?",
    "Ja, ich stimme diesen Bedingungen zu.",
    "Nein, ich verstehe dies nicht oder stimme nicht zu",
    "Kenntnisstand des Entwicklers:",
    "(\"Benutzerprofil\")",
    {"Neuling", "fortgeschrittener Anfänger", "Experte"},
    "Nutzungsbedingungen\n\n"
    "Diese Software kann zusammen mit der von ihr programmierten Terminal-\n"
    "Hardware ein CAN-Netzwerk und die daran angeschlossenen Maschinen steuern\n"
    "oder beeinflussen.\n"
    "Falsche Bedienung, falsche Einstellungen oder fehlerhafte Anwendungen\n"
    "können schwere Schäden an Maschinen, Gütern und Personen verursachen.\n\n"
    "Deshalb dürfen nur Personen diese Software verwenden, die die Folgen ihres\n"
    "Handelns in einem CAN-Netzwerk verstehen.\n\n"
    "Die Haftung des Herstellers beschränkt sich auf die Terminal-Hardware\n"
    "selbst. Sie umfasst keine Auswirkungen, die der Einsatz des Terminals oder\n"
    "dieser Software in einem CAN-Netzwerk oder auf die angeschlossenen\n"
    "Maschinen hat.\n\n"
    "Wenn Sie diesen Bedingungen nicht zustimmen, deinstallieren Sie bitte die\n"
    "Software und geben Sie die Hardware gegen Erstattung des Kaufpreises an\n"
    "Ihren Lieferanten zurück.\n\n"
    "Mit einem Klick auf \"JA\" erkennen Sie diese Nutzungsbedingungen an.\n\n"
    "Im Online-Handbuch steht, wie diese Meldung beim Programmstart abgeschaltet\n"
    "werden kann.\n",
};

// Draws the flag in code, so no picture file is needed. The large form, 48 by 30 pixels against 32
// by 20, marks the language in use.
QPixmap FlagPicture(bool german, bool large) {
  int w = large ? 48 : 32, h = large ? 30 : 20;
  QPixmap pm(w, h);
  QPainter p(&pm);
  if (german) {
    p.fillRect(0, 0, w, h / 3, Qt::black);
    p.fillRect(0, h / 3, w, h / 3, QColor(221, 0, 0));
    p.fillRect(0, 2 * h / 3, w, h - 2 * h / 3, QColor(255, 206, 0));
  } else {
    p.fillRect(0, 0, w, h, QColor(1, 33, 105));
    p.setPen(QPen(Qt::white, h / 5));
    p.drawLine(0, 0, w, h);
    p.drawLine(0, h, w, 0);
    // The white cross goes on first and the narrower red one over it, which leaves a white border.
    // With w 48 and h 30 the white upright starts at 19 and is 10 wide, the red one starts at 21
    // and is 6 wide.
    p.fillRect(w / 2 - h / 6, 0, h / 3, h, Qt::white);
    p.fillRect(0, h / 3, w, h / 3, Qt::white);
    p.fillRect(w / 2 - h / 10, 0, h / 5, h, QColor(200, 16, 46));
    p.fillRect(0, h / 2 - h / 10, w, h / 5, QColor(200, 16, 46));
  }
  return pm;
}
}  // namespace

TDisclaimForm::TDisclaimForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TDisclaimForm");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(255, 255, 160));
  setPalette(pal);

  Lab_Warn1 = new QLabel(this);
  QFont big = Lab_Warn1->font();
  big.setPointSize(big.pointSize() * 2);
  big.setBold(true);
  Lab_Warn1->setFont(big);
  Lab_Warn1->setStyleSheet("color: red");
  Lab_Warn2 = new QLabel(this);
  Lab_Warn3 = new QLabel(this);
  Lab_Warn4 = new QLabel(this);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setReadOnly(true);
  Memo1->setMinimumSize(560, 260);
  Lab_DoYouAgree = new QLabel(this);
  Btn_Agreed = new QPushButton(this);
  Btn_Disagree = new QPushButton(this);
  // Makes declining the dialog's default answer; agreeing needs a deliberate choice.
  Btn_Disagree->setDefault(true);
  Lab_UserSkillLevel = new QLabel(this);
  Lab_User_Profile = new QLabel(this);
  RB_Novice = new QRadioButton(this);
  RB_Intermediate = new QRadioButton(this);
  RB_Expert = new QRadioButton(this);
  // The group is kept as a member because FormShow has to lift its exclusive rule for a moment.
  skillGroup_ = new QButtonGroup(this);
  for (QRadioButton* rb : {RB_Novice, RB_Intermediate, RB_Expert}) skillGroup_->addButton(rb);
  Flag_DL = new QLabel(this);
  Flag_UK = new QLabel(this);
  for (QLabel* flag : {Flag_DL, Flag_UK}) {
    // Without tracking, a label gets mouse moves only while a button is held down, and passing
    // over a flag would do nothing. The filter brings these events to the form, so the flags can
    // stay plain QLabels.
    flag->setMouseTracking(true);
    flag->installEventFilter(this);
    flag->setCursor(Qt::PointingHandCursor);
  }

  auto* top = new QHBoxLayout;
  auto* warnings = new QVBoxLayout;
  for (QLabel* l : {Lab_Warn1, Lab_Warn2, Lab_Warn3, Lab_Warn4}) warnings->addWidget(l);
  top->addLayout(warnings, 1);
  top->addWidget(Flag_UK, 0, Qt::AlignTop);
  top->addWidget(Flag_DL, 0, Qt::AlignTop);
  auto* skills = new QVBoxLayout;
  skills->addWidget(Lab_UserSkillLevel);
  skills->addWidget(Lab_User_Profile);
  for (QRadioButton* rb : {RB_Novice, RB_Intermediate, RB_Expert}) skills->addWidget(rb);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(Lab_DoYouAgree);
  buttons->addWidget(Btn_Agreed);
  buttons->addWidget(Btn_Disagree);
  auto* bottom = new QHBoxLayout;
  bottom->addLayout(skills);
  bottom->addStretch(1);
  bottom->addLayout(buttons);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addWidget(Memo1, 1);
  all->addLayout(bottom);

  connect(Btn_Agreed, &QPushButton::clicked, this, [this] { Btn_AgreedClick(); });
  connect(Btn_Disagree, &QPushButton::clicked, this, [this] { Btn_DisagreeClick(); });
  // Has to come after all widgets exist, since it writes to nearly every one of them. Passing the
  // global Language keeps the current choice.
  SetLanguage(Language);
}

// Sets the buttons before the base class handles the event. It happens at every show event, so a
// level that was clicked but not yet agreed to is replaced by UserSkills again.
void TDisclaimForm::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TDisclaimForm::FormShow() {
  // An exclusive group does not let its checked button be unchecked, so setChecked(false) alone
  // could not clear an earlier choice. With UserSkills at 5, for example, all three calls pass
  // false and no button stays checked.
  skillGroup_->setExclusive(false);  // a skill level outside 0..2 leaves all unchecked
  RB_Novice->setChecked(UserSkills == 0);
  RB_Intermediate->setChecked(UserSkills == 1);
  RB_Expert->setChecked(UserSkills == 2);
  // From here on a click on one level clears the others again.
  skillGroup_->setExclusive(true);
  DisclaimerShown = 1;
}

// The only place in this form that changes UserSkills. If no level is checked, none of the
// branches runs and the old value stays, even one outside 0..2.
void TDisclaimForm::Btn_AgreedClick() {
  if (RB_Novice->isChecked()) UserSkills = 0;
  else if (RB_Intermediate->isChecked()) UserSkills = 1;
  else if (RB_Expert->isChecked()) UserSkills = 2;
  done(mrYes);
}

// Leaves UserSkills as it was, but a language picked through a flag remains in force. Escape does
// not come through here: QDialog then ends with its own Rejected result, so a caller should test
// for mrYes.
void TDisclaimForm::Btn_DisagreeClick() { done(mrNo); }

// Moves arrive in quick succession. Without the test each one would load the texts again and throw
// the terms back to their first line while the user hovers.
void TDisclaimForm::Flag_DLMouseMove() {
  if (Language != LANGUAGE_GERMAN) SetLanguage(LANGUAGE_GERMAN);
}
void TDisclaimForm::Flag_UKMouseMove() {
  if (Language != LANGUAGE_ENGLISH) SetLanguage(LANGUAGE_ENGLISH);
}

// Entering a flag or moving over it is enough to switch the language; a press sets it again
// without the test for a change. The event is passed on to the base class in every case, so the
// labels still handle it themselves.
bool TDisclaimForm::eventFilter(QObject* watched, QEvent* event) {
  bool german = watched == Flag_DL;
  if (watched == Flag_DL || watched == Flag_UK) {
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) german ? Flag_DLMouseMove() : Flag_UKMouseMove();
    if (event->type() == QEvent::MouseButtonPress) german ? Flag_DLClick() : Flag_UKClick();
  }
  return QDialog::eventFilter(watched, event);
}

// Loads all texts and both flags for the language and then makes it the global one. Any value
// other than LANGUAGE_GERMAN gets the English texts, yet it is stored unchanged; if it is not
// LANGUAGE_ENGLISH either, both flags are drawn small, and hovering over the English one still
// switches.
void TDisclaimForm::SetLanguage(int32_t language) {
  Flag_UK->setPixmap(FlagPicture(false, language == LANGUAGE_ENGLISH));
  Flag_DL->setPixmap(FlagPicture(true, language == LANGUAGE_GERMAN));
  const DisclaimerTexts& t = language == LANGUAGE_GERMAN ? kGerman : kEnglish;
  setWindowTitle(QString::fromUtf8(t.caption));
  QLabel* warn[4] = {Lab_Warn1, Lab_Warn2, Lab_Warn3, Lab_Warn4};
  for (int i = 0; i < 4; ++i) warn[i]->setText(QString::fromUtf8(t.warn[i]));
  Lab_DoYouAgree->setText(QString::fromUtf8(t.doYouAgree));
  Btn_Agreed->setText(QString::fromUtf8(t.agreed));
  Btn_Disagree->setText(QString::fromUtf8(t.disagree));
  Lab_UserSkillLevel->setText(QString::fromUtf8(t.skillLevel));
  Lab_User_Profile->setText(QString::fromUtf8(t.profile));
  RB_Novice->setText(QString::fromUtf8(t.skills[0]));
  RB_Intermediate->setText(QString::fromUtf8(t.skills[1]));
  RB_Expert->setText(QString::fromUtf8(t.skills[2]));
  Memo1->clear();
  Memo1->setPlainText(QString::fromUtf8(t.terms));
  // Puts the cursor at the start with the first character selected and scrolls there, so the terms
  // are read from the top after a change of language.
  QTextCursor c = Memo1->textCursor();
  c.movePosition(QTextCursor::Start);
  c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
  Memo1->setTextCursor(c);
  Memo1->ensureCursorVisible();
  Language = language;
}
