/*
 * Connects the icon, button, bargraph and text tabs of the line panel to the definition text of
 * the selected display line. Fill parses that text into the controls of the tab in front; a user's
 * edit runs the other way, through a change handler that composes a new text from the controls,
 * has the panel store it and then rechecks the inputs. Filling controls emits the same Qt signals
 * as typing, so fills and composes hold a UiUpdateGuard and the handlers return while
 * UiUpdateCounter is above zero. The bargraph tab also shares the global Bar record between
 * filling and composing, so a line must be filled before it is composed.
 */
#include "pageeditor/line_panel_tabs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

#include "toolbase/editor_links.h"
#include "devices/audio.h"
#include "display/disp_coords.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/icon_reference.h"
#include "project/interp_error_report.h"
#include "project/project_editing.h"
#include "project/tool_module.h"
#include "pageeditor/display_line_table.h"
#include "pageeditor/element_controls.h"
#include "pageeditor/line_panel.h"
#include "pageeditor/line_panel_view.h"
#include "pageeditor/page_tab.h"
#include "toolbase/string_grid_view.h"
#include "platform/guards.h"
#include "runtime/appl_reset.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/list_box_f.h"
#include "toolbase/list_fillers.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"

namespace {
std::string Cp(const QLineEdit* e) { return QStringToCp1252(e->text()); }
// Writes a pattern as four hex digits, 0x0F as "$000F"; ComposeBargraphDefinition parses the field
// back.
QString Pattern(uint16_t p) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "$%04X", p);
  return buf;
}
// An icon missing from the icon memory keeps its name in the editable list.
void ShowIconName(QComboBox* combo, const char* name) {
  FillIconNameCombo(combo, name);
  if (combo->currentIndex() < 0 || combo->currentText() != Cp1252ToQString(name))
    combo->setEditText(Cp1252ToQString(name));
}
// Looks the line up afresh at each call, since the selection may have changed since the controls
// were filled. The result is null without a selection, without a valid page or on another kind of
// command.
EEP_DisplDef* CurrentLine() {
  const int32_t line = GetCurrentDisplayLine();
  if (line < 0 || !CurrentPageValid()) return nullptr;
  EEP_Command& c = eep_pages[CurrentPageNr].cmd[line];
  return c.kind == CMD_DISPLAY_LINE ? &c.def.displ : nullptr;
}
}  // namespace

// Builds the controls inside the tab pages the panel has already made, so those pages and their
// vertical layouts must exist first. The signal connections call the change handlers without
// arguments, because each handler reads all controls of its tab again.
TLinePanelTabs::TLinePanelTabs(TDisplayLinePanel* panel, DisplayLinePanelHost* host) : QObject(panel), panel_(panel), form_(host) {
  setObjectName("TLinePanelTabs");
  // ---- icon tab ----
  QWidget* t = panel->Tabs[LPT_ICON];
  auto* g = new QGridLayout;
  CB_DefaultIconName = Named<QComboBox>("CB_DefaultIconName", t);
  CB_DefaultIconName->setEditable(true);
  g->addWidget(new QLabel("default icon", t), 0, 0, 1, 2);
  g->addWidget(CB_DefaultIconName, 0, 2);
  for (int i = 0; i < 8; ++i) {
    // Object names count from 1 while the arrays count from 0, so index 0 is "Chk_UseIconCase1";
    // grid row 0 belongs to the default icon.
    const std::string n = std::to_string(i + 1);
    Chk_UseIconCase[i] = Named<QCheckBox>(("Chk_UseIconCase" + n).c_str(), "if ==", t);
    Ed_IconCaseValue[i] = Named<QLineEdit>(("Ed_IconCaseValue" + n).c_str(), t);
    Ed_IconCaseValue[i]->setMaxLength(3);
    CB_IconName[i] = Named<QComboBox>(("CB_IconName" + n).c_str(), t);
    CB_IconName[i]->setEditable(true);
    g->addWidget(Chk_UseIconCase[i], i + 1, 0);
    g->addWidget(Ed_IconCaseValue[i], i + 1, 1);
    g->addWidget(CB_IconName[i], i + 1, 2);
    // The clicked signal comes from the user alone, but textChanged and currentTextChanged also
    // fire when code sets the text; that is what the update counter has to hold off.
    connect(Chk_UseIconCase[i], &QCheckBox::clicked, this, [this] { DispLineIconChange(); });
    connect(Ed_IconCaseValue[i], &QLineEdit::textChanged, this, [this] { DispLineIconChange(); });
    connect(CB_IconName[i], &QComboBox::currentTextChanged, this, [this] { DispLineIconChange(); });
  }
  Ed_InvertIconIf = Named<QLineEdit>("Ed_InvertIconIf", t);
  Ed_InvertIconIf->setMaxLength(kInvertExpressionMax);
  // The check box belongs to the panel, which uses it for its own checks too; here it is just
  // placed beside its expression.
  g->addWidget(panel->Chk_InvertIconIf, 9, 0, 1, 2);
  g->addWidget(Ed_InvertIconIf, 9, 2);
  static_cast<QVBoxLayout*>(t->layout())->addLayout(g);
  connect(CB_DefaultIconName, &QComboBox::currentTextChanged, this, [this] { DispLineIconChange(); });
  connect(Ed_InvertIconIf, &QLineEdit::textChanged, this, [this] { DispLineIconChange(); });
  connect(panel->Chk_InvertIconIf, &QCheckBox::clicked, this, [this] { DispLineIconChange(); });

  // ---- button tab ----
  t = panel->Tabs[LPT_BUTTON];
  // The lambda holds its own copy of the tab pointer, so the later reuse of t for the next tab
  // does not affect it.
  auto edit = [this, t](const char* name, int max) {
    auto* e = Named<QLineEdit>(name, t);
    e->setMaxLength(max);
    connect(e, &QLineEdit::textChanged, this, [this] { DispLineButtonChange(); });
    return e;
  };
  Ed_BtnText0 = edit("Ed_BtnText0", 32);
  Ed_BtnCond1 = edit("Ed_BtnCond1", 32);
  Ed_BtnText1 = edit("Ed_BtnText1", 32);
  Ed_BtnCond2 = edit("Ed_BtnCond2", 32);
  Ed_BtnText2 = edit("Ed_BtnText2", 32);
  Ed_BtnHotkey = edit("Ed_BtnHotkey", 8);
  Ed_BtnReaction = edit("Ed_BtnReaction", 128);
  // Double clicks and context menus of these two fields are taken over in eventFilter.
  Ed_BtnHotkey->installEventFilter(this);
  Ed_BtnReaction->installEventFilter(this);
  Chk_BtnAlternative1 = Named<QCheckBox>("Chk_BtnAlternative1", "if (", t);
  Chk_BtnAlternative2 = Named<QCheckBox>("Chk_BtnAlternative2", "if (", t);
  for (QCheckBox* c : {Chk_BtnAlternative1, Chk_BtnAlternative2})
    connect(c, &QCheckBox::clicked, this, [this] { DispLineButtonChange(); });
  CB_BtnStyle = Named<QComboBox>("CB_BtnStyle", t);
  CB_BtnStyle->addItems({"plain", "framed", "3-D", "rounded"});
  // Connected after the items are added, because the first item changes the current index. An
  // earlier connection would call the handler while Lab_ButtonPanelInfo does not exist yet.
  connect(CB_BtnStyle, &QComboBox::currentIndexChanged, this, [this] { DispLineButtonChange(); });
  Lab_ButtonPanelInfo = Named<QLabel>("Lab_ButtonPanelInfo", "", t);
  Lab_ButtonPanelInfo->setStyleSheet("color: red;");
  PM_BtnReaction = Named<QMenu>("PM_BtnReaction", t);
  MI_BtnReaction_JumpToScript = PM_BtnReaction->addAction("Jump to implementation");
  MI_BtnReaction_JumpToScript->setObjectName("MI_BtnReaction_JumpToScript");
  MI_BtnReaction_PickFromDialog = PM_BtnReaction->addAction("Pick from dialog");
  MI_BtnReaction_PickFromDialog->setObjectName("MI_BtnReaction_PickFromDialog");
  // The menu is adapted each time it opens, as the reaction text may have changed in between.
  connect(PM_BtnReaction, &QMenu::aboutToShow, this, [this] { PM_BtnReactionPopup(); });
  connect(MI_BtnReaction_JumpToScript, &QAction::triggered, this, [this] { MI_BtnReaction_JumpToScriptClick(); });
  connect(MI_BtnReaction_PickFromDialog, &QAction::triggered, this, [this] { MI_BtnReaction_PickFromDialogClick(); });
  Btn_MoreButtonProps = Named<QPushButton>("Btn_MoreButtonProps", "More..", t);
  connect(Btn_MoreButtonProps, &QPushButton::clicked, this, [this] {
    const int32_t line = GetCurrentDisplayLine();
    if (line >= 0) form_->EditButtonLine(line);
  });
  g = new QGridLayout;
  g->addWidget(new QLabel("Caption", t), 0, 0);
  g->addWidget(Ed_BtnText0, 0, 1, 1, 2);
  g->addWidget(Chk_BtnAlternative1, 1, 0), g->addWidget(Ed_BtnCond1, 1, 1), g->addWidget(Ed_BtnText1, 1, 2);
  g->addWidget(Chk_BtnAlternative2, 2, 0), g->addWidget(Ed_BtnCond2, 2, 1), g->addWidget(Ed_BtnText2, 2, 2);
  g->addWidget(new QLabel("Style", t), 3, 0), g->addWidget(CB_BtnStyle, 3, 1);
  g->addWidget(new QLabel("Key", t), 4, 0), g->addWidget(Ed_BtnHotkey, 4, 1);
  g->addWidget(new QLabel("Reaction", t), 5, 0), g->addWidget(Ed_BtnReaction, 5, 1, 1, 2);
  g->addWidget(Lab_ButtonPanelInfo, 6, 0, 1, 2), g->addWidget(Btn_MoreButtonProps, 6, 2);
  // Inserted at the top, above whatever the panel has already put on this page; the icon tab
  // appends its grid instead.
  static_cast<QVBoxLayout*>(t->layout())->insertLayout(0, g);

  // ---- bargraph tab ----
  t = panel->Tabs[LPT_BARGRAPH];
  auto barEdit = [this, t](const char* name) {
    auto* e = Named<QLineEdit>(name, t);
    connect(e, &QLineEdit::textChanged, this, [this] { DispLineBarChange(); });
    return e;
  };
  // The combo boxes come from a shared helper, which is handed the change handler as a callback;
  // the edits made by barEdit connect to the same one.
  const BargraphCombos lists = MakeBargraphCombos(t, [this] { DispLineBarChange(); });
  CB_BarOrient = lists.orient;
  CB_BarFrameStyle = lists.frameStyle;
  CB_BarTickStyle = lists.tickStyle;
  Ed_BarTickCount = barEdit("Ed_BarTickCount");
  CB_BarLabel = lists.label;
  Ed_BarFillPattern = barEdit("Ed_BarFillPattern");
  Ed_BarErasePattern = barEdit("Ed_BarErasePattern");
  Chk_BarUseVarRange = Named<QCheckBox>("Chk_BarUseVarRange", "from VAR-def", t);
  connect(Chk_BarUseVarRange, &QCheckBox::clicked, this, [this] { DispLineBarChange(); });
  Ed_BarScaleMin = barEdit("Ed_BarScaleMin");
  Ed_BarScaleMax = barEdit("Ed_BarScaleMax");
  Btn_MoreBarProps = Named<QPushButton>("Btn_MoreBarProps", "More..", t);
  connect(Btn_MoreBarProps, &QPushButton::clicked, this, [this] {
    const int32_t line = GetCurrentDisplayLine();
    if (line >= 0) form_->EditBargraphLine(line);
  });
  g = new QGridLayout;
  g->addWidget(CB_BarOrient, 0, 0), g->addWidget(CB_BarFrameStyle, 0, 1);
  g->addWidget(CB_BarTickStyle, 1, 0), g->addWidget(Ed_BarTickCount, 1, 1);
  g->addWidget(CB_BarLabel, 2, 0);
  g->addWidget(Ed_BarFillPattern, 3, 0), g->addWidget(Ed_BarErasePattern, 3, 1);
  g->addWidget(Chk_BarUseVarRange, 4, 0);
  g->addWidget(Ed_BarScaleMin, 5, 0), g->addWidget(Ed_BarScaleMax, 5, 1);
  g->addWidget(Btn_MoreBarProps, 6, 1);
  static_cast<QVBoxLayout*>(t->layout())->insertLayout(0, g);

  // ---- text tab ----
  t = panel->Tabs[LPT_TEXT];
  Btn_MoreTextProps = Named<QPushButton>("Btn_MoreTextProps", "More..", t);
  t->layout()->addWidget(Btn_MoreTextProps);
  connect(Btn_MoreTextProps, &QPushButton::clicked, this, [this] {
    const int32_t line = GetCurrentDisplayLine();
    if (line >= 0) form_->EditDisplayLineText(line);
  });
}

// Returning true keeps the event from the line edit, so a double click does not also select a word
// and a right click does not also open Qt's standard edit menu. Other events go on to the base
// class.
bool TLinePanelTabs::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == Ed_BtnHotkey) Ed_BtnHotkeyDblClick();
    if (watched == Ed_BtnReaction) Ed_BtnReactionDblClick();
    if (watched == Ed_BtnHotkey || watched == Ed_BtnReaction) return true;
  }
  if (event->type() == QEvent::ContextMenu && watched == Ed_BtnReaction) {
    PM_BtnReaction->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void TLinePanelTabs::Fill(int32_t line) {
  if (line < 0 || !CurrentPageValid()) return;
  const EEP_Command& c = eep_pages[CurrentPageNr].cmd[line];
  if (c.kind != CMD_DISPLAY_LINE) return;
  // Just the tab in front is filled, so the others keep older contents until Fill runs with them
  // in front. The comparison needs the tab widget's order to match LinePanelTab.
  const int tab = panel_->PC_DispLineProps->currentIndex();
  if (tab == LPT_ICON) FillIconProperties(c.def.displ.fs);
  else if (tab == LPT_BUTTON) FillButtonProperties(c.def.displ);
  else if (tab == LPT_BARGRAPH) FillBargraphProperties(c.def.displ);
}

// ---- icon ----

void TLinePanelTabs::FillIconProperties(const char* text) {
  // Without the guard, the first control filled would compose a text from a mixture of new and old
  // controls and overwrite the line being shown.
  UiUpdateGuard filling;
  IconRefList list;
  ParseIconReference(text, &list);
  panel_->Chk_InvertIconIf->setChecked(list.hasSelector != 0);
  Ed_InvertIconIf->setText(Cp1252ToQString(list.selector));
  // The last name in a reference is the default icon and those before it belong to the cases. With
  // three names, names[2] is the default, and names[0] and names[1] fill the first two rows.
  if (list.count > 0) ShowIconName(CB_DefaultIconName, list.names[list.count - 1]);
  else ShowIconName(CB_DefaultIconName, "");
  for (int i = 0; i < 8; ++i) {
    // The + 1 keeps the default icon out of the case rows: with three names, row index 2 stays
    // blank.
    ShowIconName(CB_IconName[i], list.count > i + 1 ? list.names[i] : "");
    ShowIconCaseRow(&list, i, Chk_UseIconCase[i], Ed_IconCaseValue[i]);
  }
}

void TLinePanelTabs::ComposeIconLineText() {
  UiUpdateGuard filling;
  const int32_t line = GetCurrentDisplayLine();
  const EEP_DisplDef* d = CurrentLine();
  if (!d) return;
  IconComposeInput in;
  // The present text goes along as a source for the composer, so it has to be read before the
  // panel stores the new one.
  in.leadSource = d->fs;
  for (int i = 0; i < 8; ++i) {
    in.caseChecked[i] = Chk_UseIconCase[i]->isChecked();
    in.caseValue[i] = Cp(Ed_IconCaseValue[i]);
    in.caseIcon[i] = QStringToCp1252(CB_IconName[i]->currentText());
  }
  in.defaultIcon = QStringToCp1252(CB_DefaultIconName->currentText());
  in.invert = panel_->Chk_InvertIconIf->isChecked();
  in.invertExpression = Cp(Ed_InvertIconIf);
  std::string text;
  // The panel stores only a reference with a default icon.
  if (ComposeIconReference(in, &text)) panel_->WriteDisplayLineText(line, TerminalTextToQString(text.c_str()));
}

// Composes before checking, so the panel's check runs after the new text has been handed over.
void TLinePanelTabs::DispLineIconChange() {
  if (UiUpdateCounter > 0) return;
  ComposeIconLineText();
  panel_->CheckDisplayLineInputs();
}

// ---- button ----

void TLinePanelTabs::FillButtonProperties(const EEP_DisplDef& line) {
  UiUpdateGuard filling;
  const ButtonDefinition b = ParseButtonDefinition(line);
  // A line without a recognised button definition leaves the controls as they were.
  if (!b.found) return;
  CB_BtnStyle->setCurrentIndex(b.style);
  // Flag box 4 stands for bit 4 of the line's flags, hence the mask 0x10.
  panel_->Flags[4]->setChecked(line.fl & 0x10);
  Ed_BtnHotkey->setText(QString::fromLatin1(KeyCodeToName(b.hotkey)));
  Ed_BtnReaction->setMaxLength(128);
  Ed_BtnReaction->setText(Cp1252ToQString(b.reaction));
  // Style, hotkey and reaction are already shown at this point; without a caption part the caption
  // and condition fields keep their contents.
  if (!b.hasCaption) return;
  FillButtonCaptionControls({Chk_BtnAlternative1, Ed_BtnCond1, Ed_BtnText1, Chk_BtnAlternative2, Ed_BtnCond2,
                             Ed_BtnText2, Ed_BtnText0, Ed_BtnHotkey, Ed_BtnReaction},
                            b.caption);
}

// Gathers the old text, the panel's size fields and the button controls into one input for the
// free function of the same name. An info message may appear whether or not the result is stored.
void TLinePanelTabs::ComposeButtonDefinition() {
  UiUpdateGuard filling;
  // Cleared first, so a message from an earlier attempt does not outlive its cause.
  Lab_ButtonPanelInfo->clear();
  const int32_t line = GetCurrentDisplayLine();
  const EEP_DisplDef* d = CurrentLine();
  if (!d) return;
  ButtonComposeInput in;
  in.oldText = d->fs;
  in.compact = FirmwareSupports(2) != 0;
  in.widthText = Cp(panel_->Ed_DisplElemWidth);
  in.heightText = Cp(panel_->Ed_DisplElemHeight);
  // An empty selection has index -1, which becomes style 0.
  in.style = std::max(0, CB_BtnStyle->currentIndex());
  ReadButtonCaptionControls({Chk_BtnAlternative1, Ed_BtnCond1, Ed_BtnText1, Chk_BtnAlternative2, Ed_BtnCond2, Ed_BtnText2,
                             Ed_BtnText0, Ed_BtnHotkey, Ed_BtnReaction},
                            &in);
  // The leading :: is required: inside the class the plain name means this member, which takes no
  // arguments.
  const ButtonComposeResult r = ::ComposeButtonDefinition(in);
  if (r.info) Lab_ButtonPanelInfo->setText(QString::fromLatin1(TranslateText(0, r.info)));
  if (r.store) panel_->WriteDisplayLineText(line, TerminalTextToQString(r.text.c_str()));
}

void TLinePanelTabs::DispLineButtonChange() {
  if (UiUpdateCounter > 0) return;
  ComposeButtonDefinition();
  panel_->CheckDisplayLineInputs();
}

void TLinePanelTabs::Ed_BtnHotkeyDblClick() {
  if (UiUpdateCounter > 0) return;
  TListBoxF* dialog = ListBoxF();
  {
    UiUpdateGuard filling;
    dialog->ListBox1->clear();
    const std::string current = Cp(Ed_BtnHotkey);
    // The name table ends with a null pointer, and the table itself may be null.
    for (const char* const* name = GetFunctionKeyNames(); name && *name; ++name) {
      dialog->ListBox1->addItem(QString::fromLatin1(*name));
      // Preselects the first name that starts with the typed text, and the row test keeps later
      // matches from replacing it: with "F1" typed and F1 listed before F10, F1 stays selected.
      if (!current.empty() && std::string(*name).rfind(current, 0) == 0 && dialog->ListBox1->currentRow() < 0)
        dialog->ListBox1->setCurrentRow(dialog->ListBox1->count() - 1);
    }
  }
  // The guard has ended by now on purpose: setting the text fires textChanged, and
  // DispLineButtonChange then stores the new hotkey.
  if (dialog->ExecuteModal("Select a Button Hotkey", "", nullptr, 171, "Cancel") == 1)
    Ed_BtnHotkey->setText(dialog->GetSelectedText(Ed_BtnHotkey->text()));
}

void TLinePanelTabs::PM_BtnReactionPopup() {
  const std::string reaction = Cp(Ed_BtnReaction).substr(0, 255);
  const bool script = reaction.rfind("script.", 0) == 0;
  // For other reactions the entry is merely disabled and keeps its previous caption.
  MI_BtnReaction_JumpToScript->setEnabled(script);
  if (script)
    MI_BtnReaction_JumpToScript->setText(
        Cp1252ToQString(std::string(Language == LANGUAGE_GERMAN ? "Springe zur Implementierung von '" : "Jump to implementation of '") +
                        reaction.substr(7) + "'"));
}

void TLinePanelTabs::MI_BtnReaction_JumpToScriptClick() {
  const std::string reaction = Cp(Ed_BtnReaction);
  if (reaction.rfind("script.", 0) == 0) ShowScriptProcedure(reaction.c_str() + 7, "proc", 1);
}

void TLinePanelTabs::MI_BtnReaction_PickFromDialogClick() {
  // Holds the 128 characters the reaction field accepts plus the terminator.
  char result[129] = "";
  int answer;
  {
    UiUpdateGuard filling;
    // The guard spans the whole dialog, so change signals arriving while it is open do not rewrite
    // the line.
    answer = RunReactionWizard(Cp(Ed_BtnReaction).c_str(), result, sizeof result);
  }
  if (answer != 1) return;
  {
    UiUpdateGuard filling;
    Ed_BtnReaction->setText(Cp1252ToQString(result));
  }
  // The guarded setText has silenced the change handler, so its two steps are done here
  // explicitly, once, even if the chosen text equals the old one.
  ComposeButtonDefinition();
  panel_->CheckDisplayLineInputs();
}

// Stops the running application and its audio threads and refreshes the tables before leaving the
// field. A script reaction then jumps to its procedure; if that fails, or the reaction is of
// another kind, the picker opens.
void TLinePanelTabs::Ed_BtnReactionDblClick() {
  if (UiUpdateCounter > 0) return;
  {
    // The block ends the guard before the picker is called, which sets up guards of its own.
    UiUpdateGuard filling;
    APPL_SetRunMode(0);
    AUDIO_W32_StopThreads();
    form_->UpdateAllTables(0x77);
  }
  const std::string reaction = Cp(Ed_BtnReaction);
  if (reaction.rfind("script.", 0) == 0 && ShowScriptProcedure(reaction.c_str() + 7, "proc", 1)) return;
  MI_BtnReaction_PickFromDialogClick();
}

// ---- bargraph ----

void TLinePanelTabs::FillBargraphProperties(const EEP_DisplDef& line) {
  UiUpdateGuard filling;
  int16_t geometry[4] = {line.xp, line.yp, line.wp, line.hp};
  BAR_Init(&Bar, geometry);
  const bool parsed = ParseBargraphDefinition(line.fs, &Bar);
  // The geometry array is local, so the pointer has to be dropped before this function returns;
  // Bar lives on and is used again when composing.
  Bar.geometry = nullptr;
  if (parsed) {
    // Shows the size the parser arrived at, which ComposeBargraphDefinition later reads back from
    // these same fields.
    panel_->Ed_DisplElemWidth->setText(QString::number(Bar.width));
    panel_->Ed_DisplElemHeight->setText(QString::number(Bar.height));
    panel_->Ed_DisplElemWidth->setEnabled(true);
    panel_->Ed_DisplElemHeight->setEnabled(true);
  }
  const int orient = Bar.orientation & 3;
  // The list offers two directions, so the values 2 and 3 are shown as the first entry.
  CB_BarOrient->setCurrentIndex(orient <= 1 ? orient : 0);
  // Values beyond the four list entries are shown as entry 0 here and in the two lines below;
  // composing then stores what is shown.
  CB_BarFrameStyle->setCurrentIndex(Bar.frame_style > 3 ? 0 : Bar.frame_style);
  CB_BarTickStyle->setCurrentIndex(Bar.tick_style > 3 ? 0 : Bar.tick_style);
  CB_BarLabel->setCurrentIndex(Bar.label_size > 3 ? 0 : Bar.label_size);
  Ed_BarTickCount->setText(QString::number(Bar.tick_count));
  Ed_BarFillPattern->setText(Pattern(Bar.fill_pattern));
  Ed_BarErasePattern->setText(Pattern(Bar.erase_pattern));
  // Zero in the low two bits means the scale comes from the variable's own range.
  const bool fromVariable = (Bar.range_source & 3) == 0;
  Chk_BarUseVarRange->setChecked(fromVariable);
  if (fromVariable) {
    const int slot = FindVariableSlot(line.vn);
    float lo, hi;
    // If the variable is unknown or has no range, the limits parsed from the text stay in Bar and
    // are shown.
    if (slot >= 0 && DISP_GetVariableRange(slot, &lo, &hi)) Bar.minimum = lo, Bar.maximum = hi;
  }
  // The limits can be edited just when they belong to the bar itself.
  Ed_BarScaleMin->setEnabled(!fromVariable);
  Ed_BarScaleMax->setEnabled(!fromVariable);
  Ed_BarScaleMin->setText(QString::fromStdString(FormatPicture2(Bar.minimum)));
  Ed_BarScaleMax->setText(QString::fromStdString(FormatPicture2(Bar.maximum)));
}

// Updates Bar from the controls and formats it into a new definition. Whatever the tab does not
// show is carried over from the last fill, so Bar must still describe the selected line.
void TLinePanelTabs::ComposeBargraphDefinition() {
  UiUpdateGuard filling;
  const int32_t line = GetCurrentDisplayLine();
  const EEP_DisplDef* d = CurrentLine();
  if (!d) return;
  BargraphRecord& b = Bar;
  // Replaces the low two bits and keeps the rest: 6 with entry 1 selected becomes 5. The max turns
  // an empty selection, -1, into 0.
  b.orientation = uint8_t((b.orientation & ~3) | (std::max(0, CB_BarOrient->currentIndex()) & 3));
  b.frame_style = uint8_t(std::max(0, CB_BarFrameStyle->currentIndex()) & 3);
  b.tick_style = uint8_t(std::max(0, CB_BarTickStyle->currentIndex()) & 3);
  b.label_size = uint8_t(std::max(0, CB_BarLabel->currentIndex()) & 3);
  bool ok = false;
  const int ticks = Ed_BarTickCount->text().toInt(&ok);
  // A tick count that is no number, such as an emptied field, becomes 10.
  b.tick_count = ok ? ticks : 10;
  // Unreadable patterns fall back to fixed values, 0xFFFF for filling and 0x1144 for erasing.
  b.fill_pattern = uint16_t(ParseIntOrDefault(Cp(Ed_BarFillPattern).c_str(), 0xFFFF));
  b.erase_pattern = uint16_t(ParseIntOrDefault(Cp(Ed_BarErasePattern).c_str(), 0x1144));
  b.range_source = Chk_BarUseVarRange->isChecked() ? 0 : 1;
  // While a limit is half typed and unreadable, the previous one stays in force; the size below
  // follows the same rule through ok.
  b.minimum = float(ParseFloatOrDefault(Cp(Ed_BarScaleMin).c_str(), b.minimum));
  b.maximum = float(ParseFloatOrDefault(Cp(Ed_BarScaleMax).c_str(), b.maximum));
  const int w = panel_->Ed_DisplElemWidth->text().toInt(&ok);
  if (ok) b.width = w;
  const int h = panel_->Ed_DisplElemHeight->text().toInt(&ok);
  if (ok) b.height = h;
  std::string text;
  // Nothing is written if the formatter refuses, so the line keeps its old text.
  if (FormatBargraphDefinition(&b, d->fs, &text)) panel_->WriteDisplayLineText(line, TerminalTextToQString(text.c_str()));
}

void TLinePanelTabs::DispLineBarChange() {
  if (UiUpdateCounter > 0) return;
  {
    // Composing takes a guard of its own inside this one. That works because the handlers test a
    // counter and not a flag; this outer guard also covers the check.
    UiUpdateGuard filling;
    ComposeBargraphDefinition();
    panel_->CheckDisplayLineInputs();
  }
  // Follows the check box at once, since composing does not refill the tab; the numbers shown stay
  // until the next fill.
  Ed_BarScaleMin->setEnabled(!Chk_BarUseVarRange->isChecked());
  Ed_BarScaleMax->setEnabled(!Chk_BarUseVarRange->isChecked());
}
