// The check of the whole application before it goes to a terminal: duplicate
// page names, broken menu links, unresolved variable references and faulty
// expressions of every page, the global reactions (syntax only) and the channel
// definitions. Silently it counts the faulty pages and keeps the first error;
// interactively it walks the user through each faulty page with the repair
// dialogs, which it reaches through AppCheckUi.
#pragma once
#include <cstdint>

// What the interactive check asks of the windows; the main window installs its
// own, tests a scripted one. The defaults answer as a user who changes nothing.
class AppCheckUi {
 public:
  virtual ~AppCheckUi() = default;
  // The rename prompt: text (maxLength + 1 bytes) holds the present name and
  // receives the new one; 1 on OK.
  virtual int AskPageName(const char* caption, const char* label1, const char* label2, int32_t maxLength, char* text);
  // Shows the page in the page tab and in the simulated terminal.
  virtual void ShowPage(int32_t page);
  // The menu-link dialog at line with page stepping; its modal result (1 OK).
  virtual int CheckMenuLinks(int32_t page, int32_t line) { (void)page, (void)line; return 1; }
  // The variable-reference correction dialog (mode 1 references, 3
  // expressions) at line, text its detail; its modal result.
  virtual int CorrectReferences(int32_t page, const char* text, int32_t mode, int32_t line) {
    (void)page, (void)text, (void)mode, (void)line;
    return 1;
  }
  // The status line shows an expression error and keeps it.
  virtual void HoldStatusLine(const char* text) { (void)text; }
  // The channel definitions are correct.
  virtual bool CheckChannelDefinitions() { return true; }
};

// Installs the windows' side (null: the defaults).
void SetAppCheckUi(AppCheckUi* ui);
AppCheckUi& ActiveAppCheckUi();

// 1 when no page is faulty and the check was not cancelled. faulty (may be
// null) receives the count of faulty pages, firstError (256 bytes, may be null)
// the first error. Problems of the global events and the channels are only
// reported.
int CheckApplication(int interactive, int32_t* faulty, char* firstError);
// 1 when the application has no faulty page or the user proceeds anyway.
int ConfirmFaultyApplication(const char* caption);
