// The "Settings" tab's tables of terminal constants and terminal settings on
// the main window; a click on a row opens that row's editor.
#pragma once
#include <QWidget>

#include <cstdint>

class QTableWidget;
class TMainForm;

class TTerminalSettingsTables : public QWidget {
 public:
  TTerminalSettingsTables(TMainForm* form, QWidget* parent);
  // Refills both tables.
  void Fill();
  void Sg_TerminalConstantsClick(int32_t row);
  void SG_GeneralSettingsClick(int32_t row);

  QTableWidget* Sg_TerminalConstants;
  QTableWidget* SG_GeneralSettings;

 private:
  TMainForm* form_;
};

// The check lists of the built-in fonts and the supported keys; 1 when the
// stored word changed.
int EditInternalFonts();
int EditSupportedKeys();

// The tables on the main window's "Settings" tab, made on first use.
TTerminalSettingsTables* TerminalSettingsTables(TMainForm* form);
