// Day and night view, the night colour pickers and harmonized colours.
#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "display/disp_colors.h"
#include "pageeditor/page_harmonize.h"
#include "shell/main_form.h"
#include "toolbase/qt_dialogs.h"
#include "appeditors/setup_dialogs.h"

namespace {
// Clicks on the day and night labels, double clicks into the night colours.
class DayNightClicks : public QObject {
 public:
  // The form is both Qt parent and target: it deletes this filter with itself, so form_ cannot
  // outlive the filter's use of it.
  explicit DayNightClicks(TMainForm* form) : QObject(form), form_(form) {}

 protected:
  // Returns false throughout, so the labels and edit fields still get their normal mouse handling.
  // Qt reports the second press of a double click as MouseButtonDblClick, so a double click on a
  // label runs its click handler once.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      if (watched == form_->Lab_PageAtDaylight) form_->Lab_PageAtDaylightClick();
      if (watched == form_->Lab_PageAtNight) form_->Lab_PageAtNightClick();
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
      if (watched == form_->Ed_PageTextColorAtNight) form_->Ed_PageTextColorAtNightDblClick();
      if (watched == form_->Ed_PageBackgndColorAtNight) form_->Ed_PageBackgndColorAtNightDblClick();
    }
    return false;
  }

 private:
  TMainForm* form_;
};

// A plain function, because the harmonize calls below take a callback without an object. It
// reaches the window through the global MainForm and reports false while there is none.
bool RunHarmonizedColoursDialog() { return MainForm && MainForm->SelectHarmonizedColours(); }
}  // namespace

// Needs View2, which BuildEditingControls creates, so that method must run first. One filter
// object serves the four widgets and tells them apart by address.
void TMainForm::BuildDayNight() {
  auto* clicks = new DayNightClicks(this);
  for (QWidget* w : {static_cast<QWidget*>(Lab_PageAtDaylight), static_cast<QWidget*>(Lab_PageAtNight),
                     static_cast<QWidget*>(Ed_PageTextColorAtNight), static_cast<QWidget*>(Ed_PageBackgndColorAtNight)})
    w->installEventFilter(clicks);
  auto action = [this](const char* name, const char* caption, void (TMainForm::*handler)()) {
    QAction* a = View2->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  View2->addSeparator();
  MI_ToggleDayNight = action("MI_ToggleDayNight", "toggle Day/Night view", &TMainForm::MI_ToggleDayNightClick);
  MI_SelectHarmonizedColours = action("MI_SelectHarmonizedColours", "Select harmonized &colours",
                                      &TMainForm::MI_SelectHarmonizedColoursClick);
  MI_HarmonizeColours =
      action("MI_HarmonizeColours", "&Harmonize colours on this page", &TMainForm::MI_HarmonizeColoursClick);
  MI_HarmonizeAllColours =
      action("MI_HarmonizeAllColours", "Harmonize colours on &ALL pages", &TMainForm::MI_HarmonizeAllColoursClick);
}

// Any nonzero night mode goes back to 0, so the toggle has just two states.
void TMainForm::MI_ToggleDayNightClick() { DISP_SetNightMode(DISP_GetNightMode() ? 0 : 1); }
void TMainForm::Lab_PageAtDaylightClick() { DISP_SetNightMode(0); }
void TMainForm::Lab_PageAtNightClick() { DISP_SetNightMode(1); }

// Modal result 1 counts as accepted; any other way of closing the dialog gives false, which also
// reaches the harmonizing code through RunHarmonizedColoursDialog.
bool TMainForm::SelectHarmonizedColours() { return ShowModal(PageColourForm()) == 1; }
void TMainForm::MI_SelectHarmonizedColoursClick() { SelectHarmonizedColours(); }
void TMainForm::MI_HarmonizeColoursClick() { HarmonizeCurrentPageColours(RunHarmonizedColoursDialog); }
void TMainForm::MI_HarmonizeAllColoursClick() { HarmonizeAllPageColours(RunHarmonizedColoursDialog); }
