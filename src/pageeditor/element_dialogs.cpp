/*
 * Provides the three dialogs for icon, button and alphanumeric display lines. Each constructor
 * creates and connects the controls; FillFromLine then shows the stored line in them, and
 * ApplyToLine rebuilds the line from them at each change. The definition string fs carries what is
 * particular to an icon or button, while position, zoom, colours, draw mode and variable go
 * through the base class. The base decides when to fill and apply, and keeps the busy counter
 * raised meanwhile. The instances are shared, so a line has to be loaded before a dialog is shown
 * for it.
 */
#include "pageeditor/element_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

#include "toolbase/editor_links.h"
#include "display/disp_line.h"
#include "display/lcd/lcd_driver.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/icon_reference.h"
#include "project/interp_error_report.h"
#include "project/tool_module.h"
#include "pageeditor/char_picker_form.h"
#include "pageeditor/element_codecs.h"
#include "pageeditor/element_controls.h"
#include "pageeditor/line_panel.h"
#include "pageeditor/page_tab.h"
#include "toolbase/string_grid_view.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/list_box_f.h"
#include "toolbase/list_fillers.h"
#include "base/translation.h"

namespace {
// Changes one bit and keeps the others: 0x05 with bit 0x02 on gives 0x07, and 0x05 with bit 0x04
// off gives 0x01. The cast is needed because the operators work in int.
void SetFlag(uint8_t& flags, uint8_t bit, bool on) { flags = uint8_t(on ? (flags | bit) : (flags & ~bit)); }
}  // namespace

// ---- icon ----

namespace {
// An icon that is not in the icon memory keeps its name in the editable list,
// so that a change of another control does not drop it from the definition.
void ShowIconName(QComboBox* combo, const char* name) {
  FillIconNameCombo(combo, name);
  // The text is compared as well as the index, since a selected entry need not be the wanted name.
  // setEditText needs an editable combo box, which the constructor sets up; an empty name clears
  // the edit in the same way.
  if (combo->currentIndex() < 0 || combo->currentText() != Cp1252ToQString(name)) combo->setEditText(Cp1252ToQString(name));
}
}  // namespace

TIconSelectDlg::TIconSelectDlg(QWidget* parent) : TLineDialog(parent) {
  setObjectName("TIconSelectDlg");
  setWindowTitle("Icon Selector");
  auto* g = new QGridLayout;
  CB_DefaultIconName = Named<QComboBox>("CB_DefaultIconName", this);
  CB_DefaultIconName->setEditable(true);
  g->addWidget(new QLabel("Icon name for this display line,  default :", this), 0, 0, 1, 2);
  g->addWidget(CB_DefaultIconName, 0, 2, 1, 2);
  for (int i = 0; i < 8; ++i) {
    // Object names count from 1 while the arrays count from 0, so Ed_IconCaseValue1 is element 0.
    // The grid row is i + 1 because row 0 has the default icon.
    const std::string n = std::to_string(i + 1);
    Chk_UseIconCase[i] = Named<QCheckBox>(("Chk_UseIconCase" + n).c_str(), "If var/expr value == ", this);
    Ed_IconCaseValue[i] = Named<QLineEdit>(("Ed_IconCaseValue" + n).c_str(), this);
    Ed_IconCaseValue[i]->setMaxLength(3);
    CB_IconName[i] = Named<QComboBox>(("CB_IconName" + n).c_str(), this);
    CB_IconName[i]->setEditable(true);
    g->addWidget(Chk_UseIconCase[i], i + 1, 0);
    g->addWidget(Ed_IconCaseValue[i], i + 1, 1);
    g->addWidget(new QLabel(", use this icon:", this), i + 1, 2);
    g->addWidget(CB_IconName[i], i + 1, 3);
    // clicked comes from the user and not from setChecked, so filling the dialog does not emit it.
    connect(Chk_UseIconCase[i], &QCheckBox::clicked, this, [this] { ApplyChanges(); });
    Connect(Ed_IconCaseValue[i]);
    // The text signal is used because a name typed into an editable list need not change its
    // index.
    connect(CB_IconName[i], &QComboBox::currentTextChanged, this, [this] { ApplyChanges(); });
  }
  Chk_InvertIconIf = Named<QCheckBox>("Chk_InvertIconIf", "Invert Icon if this expression is not zero:", this);
  Ed_InvertIconIf = Named<QLineEdit>("Ed_InvertIconIf", this);
  Ed_InvertIconIf->setMaxLength(kInvertExpressionMax);
  g->addWidget(Chk_InvertIconIf, 9, 0, 1, 2);
  g->addWidget(Ed_InvertIconIf, 9, 2, 1, 2);
  // Row 0 has the default icon, rows 1 to 8 the cases and row 9 the inversion, so the common
  // controls start at 10.
  int row = AddCommonControls(g, 10, "Variable");
  CHK_DisplayLineIsMenuItem =
      Named<QCheckBox>("CHK_DisplayLineIsMenuItem", "use this line as menu item (\"Var/Expr\"=Reaction)", this);
  CHK_Displ_AlwaysRedrawLine = Named<QCheckBox>("CHK_Displ_AlwaysRedrawLine", "always redraw this line completely", this);
  g->addWidget(CHK_DisplayLineIsMenuItem, row++, 0, 1, 4);
  g->addWidget(CHK_Displ_AlwaysRedrawLine, row++, 0, 1, 4);
  connect(CB_DefaultIconName, &QComboBox::currentTextChanged, this, [this] { ApplyChanges(); });
  Connect(Ed_InvertIconIf);
  for (QCheckBox* c : {Chk_InvertIconIf, CHK_DisplayLineIsMenuItem, CHK_Displ_AlwaysRedrawLine})
    connect(c, &QCheckBox::clicked, this, [this] { ApplyChanges(); });
  auto* v = new QVBoxLayout(this);
  v->addLayout(g);
  AddButtonRow(v, Btn_Ok, Btn_Cancel, Btn_Help);
}

// Splits the icon reference in fs into selector, case icons and default icon, then shows the
// common fields and flags. The caller has raised the busy counter, so none of the texts set here
// is applied back.
void TIconSelectDlg::FillFromLine() {
  const EEP_DisplDef& d = line_->def.displ;
  IconRefList list;
  // OK is available only if fs can be parsed as an icon reference. This is decided when the dialog
  // is filled, not at later changes.
  Btn_Ok->setEnabled(ParseIconReference(d.fs, &list) != 0);
  Chk_InvertIconIf->setChecked(list.hasSelector != 0);
  Ed_InvertIconIf->setText(Cp1252ToQString(list.selector));
  // The last name in the list is the default, and the ones before it belong to the cases. With
  // three names, names[2] is the default, names[0] and names[1] go to the first two rows, and the
  // other six rows stay empty.
  ShowIconName(CB_DefaultIconName, list.count > 0 ? list.names[list.count - 1] : "");
  for (int i = 0; i < 8; ++i) {
    ShowIconName(CB_IconName[i], list.count > i + 1 ? list.names[i] : "");
    ShowIconCaseRow(&list, i, Chk_UseIconCase[i], Ed_IconCaseValue[i]);
  }
  FillCommon();
  // Bit 0x02 marks a menu item, whose variable field contains the reaction; the label is changed
  // to match.
  const bool menu = d.fl & 0x02;
  findChild<QLabel*>("Lab_DisplVarName")->setText(menu ? "Menu Event" : TranslateText(0, "Variable"));
  CHK_DisplayLineIsMenuItem->setChecked(menu);
  CHK_Displ_AlwaysRedrawLine->setChecked(d.fl & 0x04);
}

void TIconSelectDlg::ApplyToLine() {
  EEP_DisplDef& d = line_->def.displ;
  IconComposeInput in;
  // The old definition is one of the inputs, so the new text is built separately and copied over
  // fs only when it is complete.
  in.leadSource = d.fs;
  for (int i = 0; i < 8; ++i) {
    in.caseChecked[i] = Chk_UseIconCase[i]->isChecked();
    in.caseValue[i] = Text(Ed_IconCaseValue[i]);
    in.caseIcon[i] = QStringToCp1252(CB_IconName[i]->currentText());
  }
  in.defaultIcon = QStringToCp1252(CB_DefaultIconName->currentText());
  in.invert = Chk_InvertIconIf->isChecked();
  in.invertExpression = Text(Ed_InvertIconIf);
  std::string text;
  ComposeIconReference(in, &text);  // the dialog stores with or without a default icon
  StrCopyBounded(d.fs, text.c_str(), sizeof d.fs);
  ApplyCommon();
  // Only bits 0x02 and 0x04 have a checkbox in this dialog; the other bits of fl keep their
  // values.
  SetFlag(d.fl, 0x02, CHK_DisplayLineIsMenuItem->isChecked());
  SetFlag(d.fl, 0x04, CHK_Displ_AlwaysRedrawLine->isChecked());
}

// ---- button ----

TButtonEditDlg::TButtonEditDlg(QWidget* parent) : TLineDialog(parent) {
  setObjectName("TButtonEditDlg");
  setWindowTitle("Configure Button");
  setMinimumSize(360, 350);
  setToolTip("double-click to select variable (or similar)");
  // Makes an edit with a length limit and connects it to the change handler, so the edits below
  // need no connection of their own.
  auto edit = [this](const char* name, int max) {
    auto* e = Named<QLineEdit>(name, this);
    e->setMaxLength(max);
    Connect(e);
    return e;
  };
  Ed_BtnWidth = edit("Ed_BtnWidth", 4);
  Ed_BtnHeight = edit("Ed_BtnHeight", 4);
  Ed_BtnText0 = edit("Ed_BtnText0", 32);
  Ed_BtnCond1 = edit("Ed_BtnCond1", 32);
  Ed_BtnText1 = edit("Ed_BtnText1", 32);
  Ed_BtnCond2 = edit("Ed_BtnCond2", 32);
  Ed_BtnText2 = edit("Ed_BtnText2", 32);
  Chk_BtnAlternative1 = Named<QCheckBox>("Chk_BtnAlternative1", "if (", this);
  Chk_BtnAlternative2 = Named<QCheckBox>("Chk_BtnAlternative2", "if (", this);
  CB_BtnStyle = Named<QComboBox>("CB_BtnStyle", this);
  // The position in this list is the style number in the definition, for example 2 for "3-D"; a
  // new style can only be added at the end without changing existing buttons.
  CB_BtnStyle->addItems({"plain", "framed", "3-D", "rounded"});
  Ed_BtnHotkey = edit("Ed_BtnHotkey", 8);
  Ed_BtnHotkey->setToolTip("double-click to select button hotkey");
  // The base filter handles the colour and variable edits only; this one and the reaction edit are
  // handled by the dialog's own eventFilter.
  Ed_BtnHotkey->installEventFilter(this);
  Ed_BtnReaction = edit("Ed_BtnReaction", 128);
  Ed_BtnReaction->setToolTip("double-click to select reaction");
  Ed_BtnReaction->installEventFilter(this);
  CB_DisplFont = Named<QComboBox>("CB_DisplFont", this);
  CHK_Displ_AlwaysRedrawLine = Named<QCheckBox>("CHK_Displ_AlwaysRedrawLine", "always redraw this line completely", this);
  CHK_Displ_AlwaysRedrawLine->setToolTip("for lines with 'side effects'");
  CHK_DisplayLineIsMenuItem =
      Named<QCheckBox>("CHK_DisplayLineIsMenuItem", "include this item in the menu-cursor-control sequence", this);
  Lab_Info = Named<QLabel>("Lab_Info", "", this);
  Lab_Info->setStyleSheet("color: red; font-weight: bold");
  Connect(CB_BtnStyle);
  Connect(CB_DisplFont);
  for (QCheckBox* c : {Chk_BtnAlternative1, Chk_BtnAlternative2, CHK_Displ_AlwaysRedrawLine, CHK_DisplayLineIsMenuItem})
    connect(c, &QCheckBox::clicked, this, [this] { ApplyChanges(); });

  auto* g = new QGridLayout;
  auto label = [this](const char* text) { return new QLabel(QString::fromLatin1(text), this); };
  g->addWidget(label(" Width"), 0, 0);
  g->addWidget(Ed_BtnWidth, 0, 1);
  g->addWidget(label("Height"), 0, 2);
  g->addWidget(Ed_BtnHeight, 0, 3);
  g->addWidget(Named<QLabel>("Lab_DefBtnCapt", "Caption (\"button text\"), default:", this), 1, 0, 1, 2);
  g->addWidget(Ed_BtnText0, 1, 2, 1, 2);
  g->addWidget(Chk_BtnAlternative1, 2, 0);
  g->addWidget(Ed_BtnCond1, 2, 1);
  g->addWidget(label("),"), 2, 2);
  g->addWidget(Ed_BtnText1, 2, 3);
  g->addWidget(Chk_BtnAlternative2, 3, 0);
  g->addWidget(Ed_BtnCond2, 3, 1);
  g->addWidget(label("),"), 3, 2);
  g->addWidget(Ed_BtnText2, 3, 3);
  g->addWidget(label("Style"), 4, 0);
  g->addWidget(CB_BtnStyle, 4, 1);
  g->addWidget(label("Key :"), 4, 2);
  g->addWidget(Ed_BtnHotkey, 4, 3);
  g->addWidget(label("Reaction"), 5, 0);
  g->addWidget(Ed_BtnReaction, 5, 1, 1, 3);
  // Rows 0 to 5 have the button's own settings; the common part fills 6 to 10, and row continues
  // from 11.
  int row = AddCommonControls(g, 6, "Variable");
  g->addWidget(label("Font"), row, 0);
  g->addWidget(CB_DisplFont, row++, 1, 1, 3);
  g->addWidget(CHK_Displ_AlwaysRedrawLine, row++, 0, 1, 4);
  g->addWidget(CHK_DisplayLineIsMenuItem, row++, 0, 1, 4);
  g->addWidget(Lab_Info, row++, 0, 1, 4);
  auto* v = new QVBoxLayout(this);
  v->addLayout(g);
  AddButtonRow(v, Btn_Ok, Btn_Cancel, Btn_Help);
}

// Parses the button definition from the line and spreads it over the size, style, key, reaction
// and caption controls. The common fields, font and flags are shown even if no definition is
// found.
void TButtonEditDlg::FillFromLine() {
  const EEP_DisplDef& d = line_->def.displ;
  const ButtonDefinition b = ParseButtonDefinition(d);
  // If fs has no button definition, the controls in this block keep what they showed before.
  if (b.found) {
    Ed_BtnWidth->setText(QString::number(b.width));
    Ed_BtnHeight->setText(QString::number(b.height));
    CB_BtnStyle->setCurrentIndex(b.style);
    Ed_BtnHotkey->setText(QString::fromLatin1(KeyCodeToName(b.hotkey)));
    Ed_BtnReaction->setMaxLength(128);
    Ed_BtnReaction->setText(Cp1252ToQString(b.reaction));
    // The braces fill ButtonCaptionControls by position. Most members have the same pointer type,
    // so the compiler would not notice two swapped edits; the order must follow the struct.
    FillButtonCaptionControls({Chk_BtnAlternative1, Ed_BtnCond1, Ed_BtnText1, Chk_BtnAlternative2, Ed_BtnCond2,
                               Ed_BtnText2, Ed_BtnText0, Ed_BtnHotkey, Ed_BtnReaction},
                              b.caption);
  }
  Lab_Info->clear();
  FillCommon();
  FillFontCombo(CB_DisplFont, d.fn);
  CHK_DisplayLineIsMenuItem->setChecked(d.fl & 0x02);
  CHK_Displ_AlwaysRedrawLine->setChecked(d.fl & 0x04);
}

// Composes the button string from the controls and then derives the size of the line. Common
// fields, font and flags are stored even when the composed string is not.
void TButtonEditDlg::ApplyToLine() {
  EEP_DisplDef& d = line_->def.displ;
  Lab_Info->clear();
  ApplyCommon();
  // Starts from the stored font, and d.fn changes only when the combo's entry yields a number.
  int32_t font = d.fn;
  if (FontComboToNumber(CB_DisplFont, &font)) d.fn = uint8_t(font);
  bool ok = false;
  int32_t bw = Ed_BtnWidth->text().toInt(&ok);
  // Text that is not a number falls back to the stored width, and a result of zero or less becomes
  // a quarter of the display width. On a display 480 wide, an empty edit with wp 0 gives 120, and
  // so does a typed 0. The height follows the same rule.
  if (!ok) bw = d.wp;
  if (bw <= 0) bw = terminal_constants.display_width / 4;
  int32_t bh = Ed_BtnHeight->text().toInt(&ok);
  if (!ok) bh = d.hp;
  if (bh <= 0) bh = terminal_constants.display_height / 4;

  ButtonComposeInput in;
  in.oldText = d.fs;
  in.compact = FirmwareSupports(2) != 0;
  in.widthText = std::to_string(bw);
  in.heightText = std::to_string(bh);
  // An empty selection has index -1 and is stored as style 0.
  in.style = std::max(0, CB_BtnStyle->currentIndex());
  ReadButtonCaptionControls({Chk_BtnAlternative1, Ed_BtnCond1, Ed_BtnText1, Chk_BtnAlternative2, Ed_BtnCond2, Ed_BtnText2,
                             Ed_BtnText0, Ed_BtnHotkey, Ed_BtnReaction},
                            &in);
  const ButtonComposeResult r = ComposeButtonDefinition(in);
  // The message comes from composing the definition; it was cleared at the start of this call, so
  // it always belongs to the latest change.
  if (r.info) Lab_Info->setText(QString::fromLatin1(TranslateText(0, r.info)));
  // Without r.store the old string stays in fs.
  if (r.store) StrCopyBounded(d.fs, r.text.c_str(), sizeof d.fs);
  // Called after fs has been updated, because it receives the whole definition; it sets wp and hp
  // from the same bw and bh that went into the text.
  ButtonLineSize(d, r.keptCharacters, bw, bh, &d.wp, &d.hp);
  SetFlag(d.fl, 0x02, CHK_DisplayLineIsMenuItem->isChecked());
  SetFlag(d.fl, 0x04, CHK_Displ_AlwaysRedrawLine->isChecked());
}

bool TButtonEditDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == Ed_BtnHotkey) {
      Ed_BtnHotkeyDblClick();
      return true;
    }
    if (watched == Ed_BtnReaction) {
      Ed_BtnReactionDblClick();
      return true;
    }
  }
  // Other widgets and events go on to the base class, which treats double-clicks on the colour and
  // variable edits.
  return TLineDialog::eventFilter(watched, event);
}

// Opens the script procedure named in the reaction or, if there is none to show, the reaction
// wizard. The wizard's answer goes into the edit, whose change handler stores it.
void TButtonEditDlg::Ed_BtnReactionDblClick() {
  if (busy_ > 0) return;
  const std::string reaction = Text(Ed_BtnReaction);
  // The prefix "script." has 7 characters, so "script.Open" passes "Open" on. If the procedure
  // cannot be shown, the wizard opens instead.
  if (reaction.rfind("script.", 0) == 0 && ShowScriptProcedure(reaction.c_str() + 7, "proc", 1)) return;
  // Room for 128 characters, the limit of the edit, plus the terminator.
  char result[129] = "";
  int answer;
  {
    // While the wizard is open the raised counter blocks applying and makes a further double-click
    // on the reaction or hotkey edit return at once. The scope must end before setText, or the
    // answer would not be applied.
    BusyScope busy(busy_);
    answer = RunReactionWizard(reaction.c_str(), result, sizeof result);
  }
  if (answer == 1) {
    Ed_BtnReaction->setMaxLength(128);
    Ed_BtnReaction->setText(Cp1252ToQString(result));  // applies through its change handler
  }
}

void TButtonEditDlg::Ed_BtnHotkeyDblClick() {
  if (busy_ > 0) return;
  TListBoxF* dialog = ListBoxF();
  dialog->ListBox1->clear();
  const std::string current = Text(Ed_BtnHotkey);
  // The table of names ends with a null pointer, and a null table gives an empty list.
  for (const char* const* name = GetFunctionKeyNames(); name && *name; ++name) {
    dialog->ListBox1->addItem(QString::fromLatin1(*name));
    // Preselects the first name that begins with the current text; the currentRow test keeps later
    // matches from replacing it. With "F1" typed, F1 stays selected although F10 also begins that
    // way. An empty edit selects nothing, as every name would match.
    if (!current.empty() && std::string(*name).rfind(current, 0) == 0 && dialog->ListBox1->currentRow() < 0)
      dialog->ListBox1->setCurrentRow(dialog->ListBox1->count() - 1);
  }
  // Only result 1 changes the hotkey. The busy counter is down at this point, so the new text is
  // applied through the edit's change handler.
  if (dialog->ExecuteModal("Select a Button Hotkey", "", nullptr, 171, "Cancel") == 1)
    Ed_BtnHotkey->setText(dialog->GetSelectedText(Ed_BtnHotkey->text()));
}

// ---- alphanumeric line ----

TTextEditDlg::TTextEditDlg(QWidget* parent) : TLineDialog(parent) {
  setObjectName("TTextEditDlg");
  setWindowTitle(TranslateText(0, "Define alphanumeric display line"));
  auto edit = [this](const char* name) {
    auto* e = Named<QLineEdit>(name, this);
    Connect(e);
    return e;
  };
  Ed_DisplElemWidth = edit("Ed_DisplElemWidth");
  Ed_DisplElemHeight = edit("Ed_DisplElemHeight");
  ED_DisplFormatString = edit("ED_DisplFormatString");
  ED_DisplVarRadix = edit("ED_DisplVarRadix");
  Ed_DisplMenuHotkey = edit("Ed_DisplMenuHotkey");
  CB_DisplVarAccess = Named<QComboBox>("CB_DisplVarAccess", this);
  // The position in this list is the access value kept in ba, so the order of the items is part of
  // the stored format.
  for (const char* item : LinePanelAccessItems) CB_DisplVarAccess->addItem(item);
  Lab_DisplVarAccess = Named<QLabel>("Lab_DisplVarAccess", "Access", this);
  CB_DisplFont = Named<QComboBox>("CB_DisplFont", this);
  CHK_Displ_ImmediateUpdateOutput =
      Named<QCheckBox>("CHK_Displ_ImmediateUpdateOutput", "Update output channel while editing", this);
  CHK_DisplayLineIsMenuItem =
      Named<QCheckBox>("CHK_DisplayLineIsMenuItem", "use this line as menu item (\"Var/Expr\"=Reaction)", this);
  CHK_Displ_AlwaysRedrawLine = Named<QCheckBox>("CHK_Displ_AlwaysRedrawLine", "always redraw this line completely", this);
  Btn_FontTable = DialogButton(this, "Btn_FontTable", "Font Table");
  connect(Btn_FontTable, &QPushButton::clicked, this, [this] { Btn_FontTableClick(); });
  Connect(CB_DisplVarAccess);
  Connect(CB_DisplFont);
  for (QCheckBox* c : {CHK_Displ_ImmediateUpdateOutput, CHK_DisplayLineIsMenuItem, CHK_Displ_AlwaysRedrawLine})
    connect(c, &QCheckBox::clicked, this, [this] { ApplyChanges(); });

  auto* g = new QGridLayout;
  auto label = [this](const char* text) { return new QLabel(QString::fromLatin1(text), this); };
  g->addWidget(label("Text"), 0, 0);
  g->addWidget(ED_DisplFormatString, 0, 1, 1, 3);
  g->addWidget(Named<QLabel>("Lab_DisplElemWidth", "Width", this), 1, 0);
  g->addWidget(Ed_DisplElemWidth, 1, 1);
  g->addWidget(Named<QLabel>("Lab_DisplElemHeight", "Height", this), 1, 2);
  g->addWidget(Ed_DisplElemHeight, 1, 3);
  g->addWidget(label("(use zero for automatic size)"), 2, 0, 1, 4);
  int row = AddCommonControls(g, 3, "Var/Expr");
  g->addWidget(Lab_DisplVarAccess, row, 0);
  g->addWidget(CB_DisplVarAccess, row, 1);
  // The hotkey edit shares the row with the access list. FillFromLine shows one of them and hides
  // the other, depending on the menu flag.
  g->addWidget(Ed_DisplMenuHotkey, row++, 2, 1, 2);
  g->addWidget(label("Font"), row, 0);
  g->addWidget(CB_DisplFont, row, 1);
  g->addWidget(Btn_FontTable, row++, 2);
  g->addWidget(label("Base"), row, 0);
  g->addWidget(ED_DisplVarRadix, row, 1);
  g->addWidget(label("(2=binary, 8=octal, 10=decimal, 16=hex)"), row++, 2, 1, 2);
  g->addWidget(CHK_Displ_ImmediateUpdateOutput, row++, 0, 1, 4);
  g->addWidget(CHK_DisplayLineIsMenuItem, row++, 0, 1, 4);
  g->addWidget(CHK_Displ_AlwaysRedrawLine, row++, 0, 1, 4);
  auto* v = new QVBoxLayout(this);
  v->addLayout(g);
  AddButtonRow(v, Btn_Ok, Btn_Cancel, Btn_Help);
}

void TTextEditDlg::ShowFormatString() {
  // The limit has to be set before the text, because QLineEdit cuts new text to the limit in force
  // at that moment. At least 1 is used, even if the terminal's constants give 0.
  ED_DisplFormatString->setMaxLength(std::max<int32_t>(1, terminal_constants.max_format_string_length));
  ED_DisplFormatString->setText(TerminalTextToQString(line_->def.displ.fs));
}

// Shows the line's size, format string, access or hotkey, font, number base and flags. Which
// controls are enabled or visible is decided here, from the line as it is at the time of filling.
void TTextEditDlg::FillFromLine() {
  const EEP_DisplDef& d = line_->def.displ;
  setWindowTitle(TranslateText(0, "Define alphanumeric display line"));
  Ed_DisplElemWidth->setText(QString::number(d.wp));
  Ed_DisplElemHeight->setText(QString::number(d.hp));
  // The kind of element is taken from the format string; kinds without a size of their own get
  // disabled width and height edits and labels.
  const bool sized = ElementKindHasSize(DISP_ClassifyLine(d.fs, 1)) != 0;
  for (QWidget* w : std::initializer_list<QWidget*>{Ed_DisplElemWidth, Ed_DisplElemHeight,
                                                    findChild<QLabel*>("Lab_DisplElemWidth"),
                                                    findChild<QLabel*>("Lab_DisplElemHeight")})
    w->setEnabled(sized);
  FillCommon();
  ShowFormatString();
  const bool menu = d.fl & 0x02;
  Lab_DisplVarAccess->setText(menu ? "Hotkey" : TranslateText(0, "Access"));
  CB_DisplVarAccess->setVisible(!menu);
  Ed_DisplMenuHotkey->setVisible(menu);
  // ba has two meanings: a key code for a menu item, otherwise an index into the access list. An
  // index beyond the list selects nothing: with 3 items a stored 7 gives -1.
  if (menu) Ed_DisplMenuHotkey->setText(QString::fromLatin1(KeyCodeToName(d.ba)));
  else CB_DisplVarAccess->setCurrentIndex(d.ba < CB_DisplVarAccess->count() ? d.ba : -1);
  FillFontCombo(CB_DisplFont, d.fn);
  ED_DisplVarRadix->setText(QString::number(d.ar));
  CHK_Displ_ImmediateUpdateOutput->setChecked(d.fl & 0x01);
  CHK_DisplayLineIsMenuItem->setChecked(menu);
  CHK_Displ_AlwaysRedrawLine->setChecked(d.fl & 0x04);
}

// Stores the controls in the line field by field. Width and height that are not numbers leave the
// old values, so a half-typed edit does not destroy the size, while an unreadable number base
// becomes 0.
void TTextEditDlg::ApplyToLine() {
  EEP_DisplDef& d = line_->def.displ;
  ApplyCommon();
  bool ok = false;
  const int w = Ed_DisplElemWidth->text().toInt(&ok);
  if (ok) d.wp = int16_t(w);
  const int h = Ed_DisplElemHeight->text().toInt(&ok);
  if (ok) d.hp = int16_t(h);
  const int radix = ED_DisplVarRadix->text().toInt(&ok);
  d.ar = uint8_t(ok ? radix : 0);
  int32_t font = d.fn;
  if (FontComboToNumber(CB_DisplFont, &font)) d.fn = uint8_t(font);
  // The text goes back to the terminal's character set, limited to 511 characters before the copy,
  // which is also given the size of fs.
  StrCopyBounded(d.fs, QStringToTerminalText(ED_DisplFormatString->text(), 511).c_str(), sizeof d.fs);
  if (d.fl & 0x02) d.ba = uint8_t(KeyNameToCode(Text(Ed_DisplMenuHotkey).c_str()));
  else if (CB_DisplVarAccess->currentIndex() >= 0) d.ba = uint8_t(CB_DisplVarAccess->currentIndex());
  SetFlag(d.fl, 0x01, CHK_Displ_ImmediateUpdateOutput->isChecked());
  SetFlag(d.fl, 0x02, CHK_DisplayLineIsMenuItem->isChecked());
  SetFlag(d.fl, 0x04, CHK_Displ_AlwaysRedrawLine->isChecked());
}

void TTextEditDlg::Btn_FontTableClick() {
  int32_t font = 0;
  // Without a font number there is no table to show, so no picker opens.
  if (!FontComboToNumber(CB_DisplFont, &font)) return;
  // The picker keeps this callback and may call it after the dialog has been closed or destroyed.
  // The QPointer becomes null on destruction, and the visibility test covers a dialog that is only
  // hidden.
  QPointer<TTextEditDlg> self(this);
  ShowCharacterPicker(this, font, [self](int32_t f, int32_t code) {
    if (self && self->isVisible()) self->InsertCharacterCode(f, code);
  });
}

// Inserts a character from the picker at the caret and stores the result directly in the line. The
// text is edited in the terminal's character set, because code is a value in that set and not a
// Unicode character.
void TTextEditDlg::InsertCharacterCode(int32_t font, int32_t code) {
  (void)font;
  if (!isVisible() || !line_) return;
  std::string text = QStringToTerminalText(ED_DisplFormatString->text(), 1023);
  int32_t caret = ED_DisplFormatString->cursorPosition();
  // caret goes in as the insert position and comes back as the new one; if nothing could be
  // inserted, line and edit remain unchanged.
  if (!InsertCharIntoText(&text, &caret, code, true)) return;
  {
    // The line has been written directly, so the change handler must not apply the controls again
    // when the edit is refreshed.
    BusyScope busy(busy_);
    StrCopyBounded(line_->def.displ.fs, text.c_str(), sizeof line_->def.displ.fs);
    ShowFormatString();
  }
  // Setting the text moves the cursor to the end, so the caret is put back afterwards.
  ED_DisplFormatString->setCursorPosition(caret);
  // ApplyChanges was held off above, so the owner has to be told here.
  if (callback_) callback_(owner_);
}

// ---- the instances ----

namespace {
// A QPointer becomes null when its dialog is deleted, for instance together with a parent window,
// so SharedWindow gets null and not a dangling pointer.
QPointer<TIconSelectDlg> g_icon;
QPointer<TButtonEditDlg> g_button;
QPointer<TTextEditDlg> g_text;
}  // namespace

TIconSelectDlg* IconSelectDlg() { return SharedWindow(g_icon); }
TButtonEditDlg* ButtonEditDlg() { return SharedWindow(g_button); }
TTextEditDlg* TextEditDlg() { return SharedWindow(g_text); }
