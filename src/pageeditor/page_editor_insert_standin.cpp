// Element insertion, property dialogs and polygon point editing of the graphic
// page editor, as far as its mouse editing needs them until they are built.
#include "pageeditor/page_editor_model.h"

void PageEditorModel::SetEditMode(int32_t mode) {
  editMode_ = mode;
  for (int32_t t : {PET_ARROW, PET_TEXT, PET_ICON, PET_BUTTON, PET_BARGRAPH, PET_DIAGRAM, PET_OTHER})
    ui_.marked[t] = false;
  if (mode == 0 && CanEdit()) ui_.marked[PET_ARROW] = true;
}

bool PageEditorModel::EditObjectProperties(int32_t, bool) { return false; }

void PageEditorModel::LoadPolygonPoints(int32_t) {}

int PageEditorModel::StepPolygonPoint(int32_t) { return 0; }

void PageEditorModel::InsertElementAt(int32_t, int32_t) {}

const char* PageEditorModel::PolygonModeCaption() const { return ""; }

const char* PageEditorModel::InsertModeCaption() const { return ""; }

void PageEditorModel::EndPolygonModes() {
  polygonMode_ = 0;
  pointDrag_ = 0;
}
