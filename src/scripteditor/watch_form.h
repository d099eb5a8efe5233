// The watch window: up to ten expressions of the display interpreter with their
// formats and current values; typing into a result assigns a new value.
#pragma once
#include <QWidget>
#include <cstdint>

class QTableWidget;

class TWatchForm : public QWidget {
 public:
  explicit TWatchForm(QWidget* parent = nullptr);
  ~TWatchForm() override;

  QTableWidget* Grid;

  // Reads position, columns and rows from the settings file.
  void FormCreate();
  // Writes them back (when the settings may be written).
  void FormClose();
  // Refreshes every row; forceHeader also sets the column headers.
  void UpdateWatches(bool forceHeader);
  // 1 when the expression went into the first empty row, 0 when all are taken.
  int AddWatch(const char* expression, const char* format);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void GridCellChanged(int row, int column);
  bool EditorOpenAt(int row) const;
  bool updateRunning_ = false;
  bool headerDone_ = false;
};

// The one watch window of the tool (null before it is created).
TWatchForm* WatchForm();
// Adds a watch to the window; 0 when the list is full or there is no window.
int WatchForm_AddWatch(const char* expression, const char* format);
// Shows the window and refreshes its values (flags 1: also the headers).
void WatchForm_ShowAndUpdate(int32_t flags);
// For the main window's periodic refresh.
bool WatchForm_Visible();
void WatchForm_Update();
