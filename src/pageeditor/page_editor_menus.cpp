// The graphic page editor frame's insert tool buttons, its context menu and
// "insert other" menu, and the element dialogs it opens for the model.
#include <QCursor>
#include <QDialog>
#include <QListWidget>
#include <QMenu>

#include <cstring>

#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "base/translation.h"
#include "pageeditor/bargraph_dialog.h"
#include "pageeditor/diagram_dialog.h"
#include "pageeditor/element_dialogs.h"
#include "pageeditor/page_editor_frame.h"
#include "toolbase/string_grid_view.h"
#include "script/cli_script_types.h"
#include "toolbase/combo_box_f.h"
#include "toolbase/list_box_f.h"
#include "toolbase/list_fillers.h"
#include "toolbase/string_edit_form.h"
#include "toolbase/qt_dialogs.h"

namespace {
// Reads the global Language on each call, so a language change shows up the next time a dialog is
// opened.
bool German() { return Language == LANGUAGE_GERMAN; }

// The model's dialogs on the real windows.
class FrameDialogs final : public PageEditorDialogs {
 public:
  explicit FrameDialogs(QWidget* owner) : owner_(owner) {}

  // Value 1 picks the icon dialog, 2 the button dialog, and any other number falls through to the
  // text dialog. The casts give all three branches the common type TLineDialog*, which the
  // conditional expression needs. Returns 1 only when the dialog was accepted.
  int EditLine(int32_t dialog, EEP_PageDef* page, int32_t slot, std::function<void()> preview) override {
    TLineDialog* d = dialog == 1 ? static_cast<TLineDialog*>(IconSelectDlg())
                     : dialog == 2 ? static_cast<TLineDialog*>(ButtonEditDlg())
                                   : static_cast<TLineDialog*>(TextEditDlg());
    // The lambda holds its own copy of preview, so the callback does not depend on this function's
    // parameter staying alive. The widget argument is dropped because preview takes none.
    d->LoadLine(page, slot, owner_, [preview](QWidget*) { preview(); });
    // Created after loading and destroyed on return, so the scope spans the whole modal run.
    ElementDialogScope open;
    return ShowModal(d) == QDialog::Accepted ? 1 : 0;
  }

  // The three outputs are written only after acceptance; on cancel the caller's record, variable
  // and colours keep their old values.
  int EditBargraph(const EEP_DisplDef& line, BargraphRecord* record, std::string* variable,
                   uint32_t colours[3]) override {
    TBargraphDlgForm* d = BargraphDlgForm();
    d->LoadFromBargraph(line);
    ElementDialogScope open;
    if (ShowModal(d) != QDialog::Accepted) return 0;
    *record = d->Record;
    *variable = d->VariableText;
    // The array parameter is really a pointer, so the caller must supply room for at least three
    // entries.
    for (int i = 0; i < 3; ++i) colours[i] = d->Colours[i];
    return 1;
  }

  int EditDiagram(DiagramElement* record, int32_t channel) override {
    return DiagDlgForm()->EditDiagram(record, channel);
  }

  // Returns 1 with the picked name converted to CP1252, or 0 with *name untouched. The list has to
  // be filled before ExecuteModal, which blocks until the user decides.
  int ChooseIcon(std::string* name) override {
    TListBoxF* box = ListBoxF();
    FillIconNameList(box->ListBox1, "");
    if (box->ExecuteModal("Insert Icon", "   (only loaded icons are listed)", nullptr, 0, nullptr) != 1) return 0;
    *name = QStringToCp1252(box->GetSelectedText());
    return 1;
  }

  // Same contract as ChooseIcon, but the combo box is filled with the script symbols of kind
  // STC_CANVAS.
  int ChooseCanvas(std::string* name) override {
    TComboBoxF* box = ComboBoxF();
    FillScriptSymbolCombo(box->ComboBox1, "", STC_CANVAS);
    if (box->Execute(German() ? "Canvas-Objekt auswählen" : "Select a Canvas object",
                     German() ? "(aus dem compilierten Script)" : "(from the compiled script)", nullptr, 0, nullptr,
                     "") != 1)
      return 0;
    *name = QStringToCp1252(box->GetSelectedText());
    return 1;
  }

  // The text is both input and output: it goes from CP1252 to UTF-8 for the dialog and back to
  // CP1252 afterwards. On any result other than 1 the caller's text stays as it was.
  int AskVectorizeText(std::string* text) override {
    char buffer[84];
    // Kept in a named string because c_str() only points into it and must stay valid while the
    // dialog runs.
    const std::string initial = Cp1252ToQString(*text).toStdString();
    if (EditStringDialog(German() ? "Vektorisierten Text einfügen" : "Insert vectorized text",
                         German() ? "Bitte geben Sie den zu vektorisierenden Text ein."
                                  : "Enter text to be 'vectorized' below.",
                         German() ? "Klicken Sie dann 'Ok' und platzieren das Objekt."
                                  : "Then click 'ok' and place the object.",
                         106, 80, buffer, 0, initial.c_str()) != 1)
      return 0;
    *text = QStringToCp1252(QString::fromUtf8(buffer));
    return 1;
  }

 private:
  // Not owned. The owner is the frame, which itself holds this object through dialogs_.
  QWidget* owner_;
};
}  // namespace

void TPageEditorFrame::BuildMenus() {
  // The frame keeps ownership and the model gets a bare pointer, so replacing dialogs_ requires
  // another SetDialogs call right away.
  dialogs_ = std::make_unique<FrameDialogs>(this);
  model_.SetDialogs(dialogs_.get());
  // Creates one menu entry whose handler is followed by SyncUi, so the handlers passed in need not
  // refresh the window themselves. The handler is copied into the connection, and using the frame
  // as context ends the connection when the frame is destroyed.
  auto item = [this](QMenu* menu, const char* name, const char* caption, auto handler) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, handler] {
      handler();
      SyncUi();
    });
    return a;
  };
  // Capturing m by reference binds the handlers to the member model_, not to this local name, so
  // they remain valid after BuildMenus returns.
  PageEditorModel& m = model_;

  ContextMenu = new QMenu(this);
  ContextMenu->setObjectName("ContextMenu");
  PM_InsertText = item(ContextMenu, "PM_InsertText", "Insert Text", [&m] { m.InsertAtLastRelease(1); });
  PM_InsertPolyLine = item(ContextMenu, "PM_InsertPolyLine", "Insert Polyline", [&m] { m.StartPolygonPreset(1); });
  PM_AddClosedPolygon =
      item(ContextMenu, "PM_AddClosedPolygon", "Insert closed Polygon", [&m] { m.StartPolygonPreset(2); });
  PM_AddFilledPolygon =
      item(ContextMenu, "PM_AddFilledPolygon", "Insert filled Polygon", [&m] { m.StartPolygonPreset(3); });
  ContextMenu->addSeparator();
  PM_Cut = item(ContextMenu, "PM_Cut", "Cut", [this] { Btn_CutClick(); });
  PM_Copy = item(ContextMenu, "PM_Copy", "Copy", [this] { Btn_CopyClick(); });
  PM_Paste = item(ContextMenu, "PM_Paste", "Paste", [this] { Btn_PasteClick(); });
  PM_Properties = item(ContextMenu, "PM_Properties", "Properties", [this] { PM_PropertiesClick(); });
  PM_Polygon = ContextMenu->addMenu("Polygon");
  PM_Polygon->setObjectName("PM_Polygon");
  // Leaves the polygon mode instead of entering one; the four entries after it pass modes 1 to 4.
  PM_Poly_MoveResize = item(PM_Polygon, "PM_Poly_MoveResize", "Move / Resize", [&m] { m.LeavePolygonMode(); });
  PM_Poly_EditPoints = item(PM_Polygon, "PM_Poly_EditPoints", "Move points", [&m] { m.EnterPolygonPointMode(1); });
  PM_Poly_DeletePoint =
      item(PM_Polygon, "PM_Poly_DeletePoint", "Delete points", [&m] { m.EnterPolygonPointMode(2); });
  PM_Poly_InsertPoint =
      item(PM_Polygon, "PM_Poly_InsertPoint", "Insert points", [&m] { m.EnterPolygonPointMode(3); });
  PM_Poly_AppendPoint =
      item(PM_Polygon, "PM_Poly_AppendPoint", "Append points", [&m] { m.EnterPolygonPointMode(4); });
  // Qt toggles a checkable action by itself when it is clicked; ContextMenuPopup sets the marks
  // from the model again before the next showing.
  for (QAction* a : {PM_Poly_MoveResize, PM_Poly_EditPoints, PM_Poly_DeletePoint, PM_Poly_InsertPoint})
    a->setCheckable(true);
  // aboutToShow fires before the menu appears, so the entries are brought up to date however it is
  // opened.
  connect(ContextMenu, &QMenu::aboutToShow, this, [this] { ContextMenuPopup(); });

  PM_InsertOther = new QMenu(this);
  PM_InsertOther->setObjectName("PM_InsertOther");
  PM_InsertText2 = item(PM_InsertOther, "PM_InsertText2", "Insert Text", [&m] { m.InsertAtLastRelease(1); });
  PM_InsertTable2 = item(PM_InsertOther, "PM_InsertTable2", "Insert Table", [&m] { m.SetEditMode(6); });
  PM_InsertPolyLine2 =
      item(PM_InsertOther, "PM_InsertPolyLine2", "Insert Polyline", [&m] { m.StartPolygonPreset(1); });
  PM_AddClosedPolygon2 =
      item(PM_InsertOther, "PM_AddClosedPolygon2", "Insert closed Polygon", [&m] { m.StartPolygonPreset(2); });
  PM_AddFilledPolygon2 =
      item(PM_InsertOther, "PM_AddFilledPolygon2", "Insert filled Polygon", [&m] { m.StartPolygonPreset(3); });
  PM_InsertPredefinedShape = PM_InsertOther->addMenu("Insert predefined vector graphics");
  PM_InsertPredefinedShape->setObjectName("PM_InsertPredefinedShape");
  // These entries continue the preset numbers 1 to 3 used above. Their actions are not kept in
  // members, since they are enabled or disabled together through the submenu.
  item(PM_InsertPredefinedShape, "PM_InsFrameRect", "Frame rectangle", [&m] { m.StartPolygonPreset(4); });
  item(PM_InsertPredefinedShape, "PM_InsOutlinedDisk", "Outlined filled disk", [&m] { m.StartPolygonPreset(5); });
  item(PM_InsertPredefinedShape, "PM_InsArrowRight", "Arrow right", [&m] { m.StartPolygonPreset(6); });
  item(PM_InsertPredefinedShape, "PM_InsCheckmark", "Checkmark", [&m] { m.StartPolygonPreset(7); });
  item(PM_InsertPredefinedShape, "PM_InsWarnSign", "Warning sign", [&m] { m.StartPolygonPreset(8); });
  // The text variants carry on with numbers 9 and 10 but go through StartVectorizedText.
  item(PM_InsertPredefinedShape, "PM_InsertVectorizedText", "Vectorized text, 'simplex' font  ...",
       [&m] { m.StartVectorizedText(9); });
  item(PM_InsertPredefinedShape, "PM_InsertVectorizedText2", "Vectorized text, 'duplex' font  ...",
       [&m] { m.StartVectorizedText(10); });
  PM_InsertAnalogMeter = item(PM_InsertOther, "PM_InsertAnalogMeter", "Insert an analog meter / &pointer instrument",
                              [&m] { m.InsertAtLastRelease(8); });
  PM_InsertCanvasObject = item(PM_InsertOther, "PM_InsertCanvasObject", "Insert a tCanvas object (pick from script)",
                               [&m] { m.InsertAtLastRelease(9); });
  connect(PM_InsertOther, &QMenu::aboutToShow, this, [this] { PM_InsertOtherPopup(); });
}

// The five tool buttons differ only in the mode number, 1 to 5. SetEditMode changes only the
// model's state, so SyncUi must follow to bring it to the window.
void TPageEditorFrame::Btn_TextClick() {
  model_.SetEditMode(1);
  SyncUi();
}
void TPageEditorFrame::Btn_IconClick() {
  model_.SetEditMode(2);
  SyncUi();
}
void TPageEditorFrame::Btn_ButtonClick() {
  model_.SetEditMode(3);
  SyncUi();
}
void TPageEditorFrame::Btn_BargraphClick() {
  model_.SetEditMode(4);
  SyncUi();
}
void TPageEditorFrame::Btn_DiagramClick() {
  model_.SetEditMode(5);
  SyncUi();
}

// popup() returns at once, so SyncUi runs while the menu is still open; a chosen entry syncs again
// through its own handler.
void TPageEditorFrame::Btn_InsertOtherClick() {
  if (model_.InsertOtherEnabled()) PM_InsertOther->popup(QCursor::pos());
  SyncUi();
}

void TPageEditorFrame::ContextMenuPopup() {
  const PageEditorMenuState s = model_.ContextMenuState();
  PM_InsertText->setText(QString::fromUtf8(s.insertTextCaption.c_str()));
  PM_InsertText->setEnabled(s.insertText);
  for (QAction* a : {PM_InsertPolyLine, PM_AddClosedPolygon, PM_AddFilledPolygon}) a->setEnabled(s.insertPolygons);
  PM_Cut->setEnabled(s.cut);
  PM_Copy->setEnabled(s.copy);
  PM_Paste->setEnabled(s.paste);
  PM_Properties->setEnabled(s.properties);
  PM_Polygon->setEnabled(s.polygon);
  PM_Polygon->setTitle(QString::fromUtf8(s.polygonCaption.c_str()));
  // The array order must match the mode numbers: checkedPointMode 2 checks only "Delete points",
  // and a value outside 0 to 3 leaves all four unchecked.
  QAction* checks[4] = {PM_Poly_MoveResize, PM_Poly_EditPoints, PM_Poly_DeletePoint, PM_Poly_InsertPoint};
  for (int i = 0; i < 4; ++i) checks[i]->setChecked(i == s.checkedPointMode);
}

void TPageEditorFrame::PM_InsertOtherPopup() {
  const bool enabled = model_.InsertOtherEnabled();
  for (QAction* a : {PM_InsertText2, PM_InsertTable2, PM_InsertPolyLine2, PM_AddClosedPolygon2, PM_AddFilledPolygon2})
    a->setEnabled(enabled);
  // Disabling the submenu's entry blocks all the shapes beneath it, so they need no separate
  // handling.
  PM_InsertPredefinedShape->setEnabled(enabled);
}

void TPageEditorFrame::PM_PropertiesClick() {
  model_.PropertiesClick();
  SyncUi();
}

void TPageEditorFrame::Pnl_ModeClick() {
  ContextMenu->popup(QCursor::pos());
}
