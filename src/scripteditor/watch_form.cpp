/*
 * Shows the watch rows in a Qt table, refreshes their results through WatchEval_Result and keeps
 * geometry and texts in the settings file. The constructor registers the window in g_watchForm and
 * loads the settings, and closing writes them back; the free functions at the end go through that
 * pointer and do nothing without a window. Code that fills cells blocks the grid's signals, so
 * that a cellChanged signal stands for a user's edit, which in the result column becomes an
 * assignment.
 */
#include "scripteditor/watch_form.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>

#include <string>

#include "platform/ini_file.h"
#include "scripteditor/watch_eval.h"
#include "toolbase/help.h"
#include "base/tool_state.h"
#include "base/translation.h"
#include "toolbase/translate_forms.h"

namespace {

// Set by the constructor and cleared by the destructor; the window itself belongs to its Qt parent
// or its creator.
TWatchForm* g_watchForm = nullptr;
const char* const kSection = "WatchWindow";
// Together 630 pixels, which fits the initial window width of 660.
const int kDesignWidths[3] = {150, 56, 424};

bool MayWriteSettings() { return HasAdminRights || DontCareAboutAdminPrivileges; }

// Sections count from 1: row 0 is stored under "Watch1".
std::string RowSection(int row) { return "Watch" + std::to_string(row + 1); }

// Keeps the top-left corner on the monitors: at most their right (bottom) edge
// minus 32, at least their left (top) edge minus 5.
void HoldOnScreens(int32_t& x, int32_t& y) {
  // The lower limit is applied last and wins if the two conflict. On a desktop from 0 to 1920, x =
  // 2500 becomes 1888 and x = -300 becomes -5.
  if (x > DesktopRect.right - 32) x = DesktopRect.right - 32;
  if (x < DesktopRect.left - 5) x = DesktopRect.left - 5;
  if (y > DesktopRect.bottom - 32) y = DesktopRect.bottom - 32;
  if (y < DesktopRect.top - 5) y = DesktopRect.top - 5;
}

QTableWidgetItem* Cell(QTableWidget* grid, int row, int column) {
  // QTableWidget returns null for a cell that has no item yet. setItem hands the new item over to
  // the grid, so callers must not delete it.
  QTableWidgetItem* item = grid->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    grid->setItem(row, column, item);
  }
  return item;
}

}  // namespace

TWatchForm::TWatchForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("TWatchForm");
  setWindowTitle(TrQ("XUT Watch Window"));
  Grid = new QTableWidget(WATCH_ROWS, 3, this);
  Grid->setObjectName("Grid");
  QFont font("Courier New", 12);
  // Lets Qt choose another fixed-width font where Courier New is not installed; the padded results
  // need one to line up.
  font.setStyleHint(QFont::Monospace);
  Grid->setFont(font);
  Grid->verticalHeader()->setVisible(false);
  Grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // Placeholder headers that stay until the first UpdateWatches, which sees headerDone_ unset and
  // writes the real ones.
  Grid->setHorizontalHeaderLabels({TrQ("Loading Expressions"), QString(), QString()});
  for (int c = 0; c < 3; ++c) Grid->setColumnWidth(c, kDesignWidths[c]);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Grid);
  // Has to come before FormCreate, which takes the current width and height as defaults for
  // missing settings.
  resize(660, 300);
  // The system menu's help item, here in the window's context menu.
  setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  addAction(separator);
  auto* help = new QAction(TrQ("Help on the WATCH WINDOW..."), this);
  help->setObjectName("MI_WatchHelp");
  connect(help, &QAction::triggered, this, [] { Help_ShowTopic(700); });
  addAction(help);
  connect(Grid, &QTableWidget::cellChanged, this, [this](int row, int column) { GridCellChanged(row, column); });
  g_watchForm = this;
  FormCreate();
}

TWatchForm::~TWatchForm() {
  // Another window may have registered itself since; its pointer must survive the end of this one.
  if (g_watchForm == this) g_watchForm = nullptr;
}

void TWatchForm::FormCreate() {
  IniFile ini(SettingsFilePath[0] ? SettingsFilePath : "");
  int32_t x = ini.ReadInteger(kSection, "Left", 100), y = ini.ReadInteger(kSection, "Top", 100);
  HoldOnScreens(x, y);
  move(x, y);
  resize(ini.ReadInteger(kSection, "Width", width()), ini.ReadInteger(kSection, "Height", height()));
  for (int c = 0; c < 3; ++c)
    Grid->setColumnWidth(c, ini.ReadInteger(kSection, "ColWidth" + std::to_string(c), kDesignWidths[c]));
  // The cellChanged handler is already connected, so the grid is muted while the rows are filled.
  // The previous blocking state is put back afterwards instead of simply switching signals on.
  const bool blocked = Grid->blockSignals(true);
  for (int r = 0; r < WATCH_ROWS; ++r) {
    Cell(Grid, r, 0)->setText(QString::fromStdString(WatchEval_FromSetting(ini.ReadString(RowSection(r), "Expr", ""))));
    Cell(Grid, r, 1)->setText(QString::fromStdString(WatchEval_FromSetting(ini.ReadString(RowSection(r), "Form", ""))));
    // Creates the empty result item, so that later refreshes only have to change its text.
    Cell(Grid, r, 2);
  }
  Grid->blockSignals(blocked);
}

void TWatchForm::FormClose() {
  // Without write permission or a settings path the window closes and its changes are dropped
  // silently.
  if (!MayWriteSettings() || !SettingsFilePath[0]) return;
  IniFile ini(SettingsFilePath);
  ini.WriteInteger(kSection, "Left", x());
  ini.WriteInteger(kSection, "Top", y());
  ini.WriteInteger(kSection, "Width", width());
  ini.WriteInteger(kSection, "Height", height());
  for (int c = 0; c < 3; ++c) ini.WriteInteger(kSection, "ColWidth" + std::to_string(c), Grid->columnWidth(c));
  for (int r = 0; r < WATCH_ROWS; ++r) {
    ini.WriteString(RowSection(r), "Expr", WatchEval_ToSetting(Cell(Grid, r, 0)->text().toStdString()));
    ini.WriteString(RowSection(r), "Form", WatchEval_ToSetting(Cell(Grid, r, 1)->text().toStdString()));
  }
  ini.UpdateFile();
}

void TWatchForm::closeEvent(QCloseEvent* event) {
  // Closing a Qt widget only hides it unless it is set to be deleted, so g_watchForm can stay
  // valid and the window be shown again; the settings are therefore saved here and not in the
  // destructor.
  FormClose();
  QWidget::closeEvent(event);
}

bool TWatchForm::EditorOpenAt(int row) const {
  // A cell editor is a child of the grid's viewport with the focus.
  const QWidget* focus = QApplication::focusWidget();
  // The column is not compared: an editor in any cell of the row counts.
  return focus && focus->parentWidget() == Grid->viewport() && Grid->currentRow() == row;
}

void TWatchForm::UpdateWatches(bool forceHeader) {
  // A nested call returns at once. The same flag makes GridCellChanged ignore changes made during
  // a refresh.
  if (updateRunning_) return;
  updateRunning_ = true;
  // Unblocked, each new result text would signal a changed cell just like a typed one.
  const bool blocked = Grid->blockSignals(true);
  if (forceHeader || !headerDone_) {
    Grid->setHorizontalHeaderLabels({TrQ("Expression"), TrQ("Format"), TrQ("Result (Value)")});
    headerDone_ = true;
  }
  char result[WATCH_RESULT_SIZE];
  for (int r = 0; r < WATCH_ROWS; ++r) {
    // The whole row is left alone while one of its cells is edited, so a half-typed expression is
    // not evaluated and typed text is not overwritten.
    if (EditorOpenAt(r)) continue;
    const std::string expression = Cell(Grid, r, 0)->text().toStdString();
    const std::string format = Cell(Grid, r, 1)->text().toStdString();
    WatchEval_Result(expression.c_str(), format.c_str(), result, int(sizeof result));
    QTableWidgetItem* cell = Cell(Grid, r, 2);
    const QString text = QString::fromLatin1(result);
    // Unchanged texts are not written again, which spares the grid needless repaints on a periodic
    // refresh.
    if (cell->text() != text) cell->setText(text);
  }
  Grid->blockSignals(blocked);
  updateRunning_ = false;
}

int TWatchForm::AddWatch(const char* expression, const char* format) {
  for (int r = 0; r < WATCH_ROWS; ++r) {
    // Only the expression decides whether a row is free; a format left in such a row is
    // overwritten.
    if (!Cell(Grid, r, 0)->text().isEmpty()) continue;
    // Taking the current cell away makes Qt commit and close an open editor. It happens before the
    // signals are blocked, so an edited result still reaches GridCellChanged.
    if (EditorOpenAt(Grid->currentRow())) Grid->setCurrentItem(nullptr);
    const bool blocked = Grid->blockSignals(true);
    Cell(Grid, r, 0)->setText(QString::fromUtf8(expression ? expression : ""));
    Cell(Grid, r, 1)->setText(QString::fromUtf8(format ? format : ""));
    Grid->blockSignals(blocked);
    return 1;
  }
  return 0;
}

// Edits of expression or format need no action here, since the next refresh reads them from the
// cells. A typed result stays visible until that refresh replaces it with the evaluated value.
void TWatchForm::GridCellChanged(int row, int column) {
  // An edited result (the editor has closed by now) assigns the typed value.
  if (column != 2 || updateRunning_) return;
  const std::string expression = Cell(Grid, row, 0)->text().toStdString();
  const std::string typed = Cell(Grid, row, 2)->text().toStdString();
  if (expression.empty()) return;
  WatchEval_Assign(expression.c_str(), typed.c_str());
}

TWatchForm* WatchForm() { return g_watchForm; }

int WatchForm_AddWatch(const char* expression, const char* format) {
  return g_watchForm ? g_watchForm->AddWatch(expression, format) : 0;
}

void WatchForm_ShowAndUpdate(int32_t flags) {
  if (!g_watchForm) return;
  g_watchForm->show();
  g_watchForm->raise();
  // Only bit 0 is tested, so flags 3 forces the headers as well.
  g_watchForm->UpdateWatches((flags & 1) != 0);
}

bool WatchForm_Visible() { return g_watchForm && g_watchForm->isVisible(); }

void WatchForm_Update() {
  if (g_watchForm) g_watchForm->UpdateWatches(false);
}
