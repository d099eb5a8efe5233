// The test command window: a list of command lines for the simulated terminal,
// one of which F2 executes, and a result area for print commands and errors.
#pragma once
#include <QWidget>
#include <string>

class QMenuBar;
class QPlainTextEdit;

class TTsCmdForm : public QWidget {
 public:
  explicit TTsCmdForm(QWidget* parent = nullptr);
  ~TTsCmdForm() override;

  QMenuBar* MainMenu;
  QPlainTextEdit* Memo_Command;
  QPlainTextEdit* Memo_Messages;
  std::string CurrentFile;

  void FormCreate();
  void FormClose();
  // Executes the line that holds the caret (F2, "F2 Execute").
  void Execute1Click();
  // Executes line index of Memo_Command; nothing outside the lines.
  void ExecuteTestCommandLine(int index);
  bool LoadCommandFile(const std::string& path);
  bool SaveCommandFile(const std::string& path);
  void LoadCommandFile1Click();
  void SaveCommandFile1Click();
  void About1Click();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

TTsCmdForm* TsCmdForm();
// Appends a result line (a message of the test-command source).
void TsCmdForm_AppendResult(const char* text);
