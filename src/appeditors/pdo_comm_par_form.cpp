/*
 * Edits one entry of pdo_chnl in a modal dialog. PdoCommPar_Edit turns the object index into a
 * channel, has FormShow fill the widgets, and calls Accept to write them back after OK. Meanwhile
 * the COB-ID text and the two flag check boxes mirror each other, and the shared filling flag
 * keeps an update in one from starting another.
 */
#include "appeditors/pdo_comm_par_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

#include "appeditors/pdo_comm_par.h"
#include "model/appl_data.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"
#include "base/tool_state.h"

namespace {
QPointer<TPdoCommParForm> g_form;

// Raises the flag for the life of a block and then restores its former value instead of false, so
// an inner scope does not end the guard of an outer one.
class FillingScope {
 public:
  explicit FillingScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~FillingScope() { flag_ = old_; }

 private:
  bool& flag_;
  bool old_;
};
}  // namespace

TPdoCommParForm::TPdoCommParForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TPdoCommParForm");
  Ed_CobID = Named<QLineEdit>("Ed_CobID", this);
  Lab_CanIdAndFlags = Named<QLabel>("Lab_CanIdAndFlags", this);
  Chk_PdoInvalid = Named<QCheckBox>("Chk_PdoInvalid", this);
  Chk_ExtendedID = Named<QCheckBox>("Chk_ExtendedID", this);
  CB_TrType = Named<QComboBox>("CB_TrType", this);
  // Editable, so that transmission types missing from the list can be shown and typed.
  CB_TrType->setEditable(true);
  CB_TrType->setMaxVisibleItems(14);
  for (const char* item : PdoCommParTypeItems) CB_TrType->addItem(Utf8(item));
  Ed_InhibitTime = Named<QLineEdit>("Ed_InhibitTime", this);
  Lab_InhTimeInfo = Named<QLabel>("Lab_InhTimeInfo", this);
  Ed_EventTime = Named<QLineEdit>("Ed_EventTime", this);
  Lab_EvTimeInfo1 = Named<QLabel>("Lab_EvTimeInfo1", this);
  Lab_EvTimeInfo2 = Named<QLabel>("Lab_EvTimeInfo2", this);
  Btn_OK = DialogButton(this, "Btn_OK", "OK");
  Btn_Cancel = DialogButton(this, "Btn_Cancel", "Cancel");
  Btn_Help = DialogButton(this, "Btn_Help", "&Help");
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("COB-ID", this), 0, 0);
  grid->addWidget(Ed_CobID, 0, 1);
  grid->addWidget(Lab_CanIdAndFlags, 0, 2);
  grid->addWidget(Chk_PdoInvalid, 1, 1, 1, 2);
  grid->addWidget(Chk_ExtendedID, 2, 1, 1, 2);
  grid->addWidget(new QLabel("Transmission Type", this), 3, 0);
  grid->addWidget(CB_TrType, 3, 1, 1, 2);
  grid->addWidget(new QLabel("Inhibit Time", this), 4, 0);
  grid->addWidget(Ed_InhibitTime, 4, 1);
  grid->addWidget(new QLabel("( in 100-microsecond-units ! )", this), 4, 2);
  grid->addWidget(Lab_InhTimeInfo, 5, 1, 1, 2);
  grid->addWidget(new QLabel("Event Timer", this), 6, 0);
  grid->addWidget(Ed_EventTime, 6, 1);
  grid->addWidget(new QLabel("( in 1-millisecond-steps ! )", this), 6, 2);
  grid->addWidget(Lab_EvTimeInfo1, 7, 1, 1, 2);
  grid->addWidget(Lab_EvTimeInfo2, 8, 1, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  AddButtonRow(layout, Btn_OK, Btn_Cancel, Btn_Help);
  // textChanged is also emitted when code sets the text, which is why the handler checks filling.
  connect(Ed_CobID, &QLineEdit::textChanged, this, [this] { Ed_CobIDChange(); });
  // clicked comes from the user and not from setChecked, so updating the boxes from the text does
  // not lead back here.
  connect(Chk_PdoInvalid, &QCheckBox::clicked, this, [this] { PatchPdoFlagsIntoCobID(); });
  connect(Chk_ExtendedID, &QCheckBox::clicked, this, [this] { PatchPdoFlagsIntoCobID(); });
  // Just closes with result 1; the values are written by PdoCommPar_Edit after the modal loop has
  // ended.
  connect(Btn_OK, &QPushButton::clicked, this, [this] { done(1); });
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { done(2); });
  connect(Btn_Help, &QPushButton::clicked, this, [] { Help_ShowTopic(57); });
}

// Needs channel and objectIndex set beforehand. The guard covers the whole method, because setting
// the COB-ID text would otherwise run Ed_CobIDChange in the middle of it.
void TPdoCommParForm::FormShow() {
  FillingScope scope(filling);
  const EEP_PdoChnl& p = pdo_chnl[channel];
  char text[40];
  // The cast matches %lX whatever the width of long; 0x181 is shown as 0x00000181.
  std::snprintf(text, sizeof text, "0x%08lX", (unsigned long)p.pr);
  Ed_CobID->setText(text);
  Chk_PdoInvalid->setChecked(p.pr & 0x80000000u);
  Chk_ExtendedID->setChecked(p.pr & 0x20000000u);
  int item = PdoCommPar_FindTypeItem(p.tt);
  CB_TrType->setCurrentIndex(item);
  // A type outside the list, such as 5, has no item, so its bare number goes into the edit field,
  // where Accept can read it back.
  if (item < 0) CB_TrType->setEditText(QString::number(p.tt));
  Ed_InhibitTime->setText(QString::number(long(p.it)));
  Ed_EventTime->setText(QString::number(long(p.cy)));
  const PdoCommParTexts& t = PdoCommPar_Texts(Language);
  Lab_CanIdAndFlags->setText(Utf8(t.canIdAndFlags));
  Lab_InhTimeInfo->setText(Utf8(t.inhTimeInfo));
  Lab_EvTimeInfo1->setText(Utf8(t.evTimeInfo1));
  Lab_EvTimeInfo2->setText(Utf8(t.evTimeInfo2));
  Chk_PdoInvalid->setText(Utf8(t.pdoInvalid));
  Chk_ExtendedID->setText(Utf8(t.extendedId));
  char caption[120];
  std::snprintf(caption, sizeof caption, t.captionFormat, PdoCommPar_CaptionLetter(objectIndex), objectIndex);
  setWindowTitle(Utf8(caption));
}

// Brings the boxes in line with the typed value: 0x80000181 ticks invalid and clears extended.
void TPdoCommParForm::Ed_CobIDChange() {
  if (filling) return;
  FillingScope scope(filling);
  uint32_t cob = PdoCommPar_ParseCobId(Ed_CobID->text().toLatin1().constData());
  Chk_PdoInvalid->setChecked(cob & 0x80000000u);
  Chk_ExtendedID->setChecked(cob & 0x20000000u);
}

// The opposite direction: takes the number from the text, changes bits 31 and 29 and writes it
// back. Ticking extended on 0x00000181 gives 0x20000181.
void TPdoCommParForm::PatchPdoFlagsIntoCobID() {
  if (filling) return;
  FillingScope scope(filling);
  uint32_t cob = PdoCommPar_ParseCobId(Ed_CobID->text().toLatin1().constData());
  cob = PdoCommPar_PatchFlags(cob, Chk_PdoInvalid->isChecked(), Chk_ExtendedID->isChecked());
  char text[40];
  std::snprintf(text, sizeof text, "0x%08lX", (unsigned long)cob);
  Ed_CobID->setText(text);
}

// Writes the fields into the channel. A type or time without a leading number leaves the stored
// value as it is.
void TPdoCommParForm::Accept() {
  EEP_PdoChnl& p = pdo_chnl[channel];
  p.pr = PdoCommPar_ParseCobId(Ed_CobID->text().toLatin1().constData());
  int32_t v;
  // Works for a list item and a typed number alike, since just the leading digits count: "254 :
  // asynchronous..." stores 254.
  if (PdoCommPar_LeadingNumber(CB_TrType->currentText().toLatin1().constData(), &v)) p.tt = uint8_t(v);
  if (PdoCommPar_LeadingNumber(Ed_InhibitTime->text().toLatin1().constData(), &v)) p.it = uint16_t(v);
  if (PdoCommPar_LeadingNumber(Ed_EventTime->text().toLatin1().constData(), &v)) p.cy = uint16_t(v);
}

TPdoCommParForm* PdoCommParForm() { return SharedWindow(g_form); }
void DestroyPdoCommParForm() { DestroySharedWindow(g_form); }

// Returns 1 when the channel was written, 0 after a cancel or for an index that belongs to none of
// the six channels.
int PdoCommPar_Edit(int objectIndex) {
  int ch = PdoCommPar_ChannelOf(objectIndex);
  if (ch < 0) return 0;
  TPdoCommParForm* f = PdoCommParForm();
  // The form is shared between calls, so both fields must be set again before FormShow reads them.
  f->objectIndex = objectIndex;
  f->channel = ch;
  f->FormShow();
  if (ShowModal(f) != 1) return 0;
  f->Accept();
  return 1;
}
