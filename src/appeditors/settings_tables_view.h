// The "Settings" tab's tables of terminal constants and terminal settings on
// the main window; a click on a row opens that row's editor.
#pragma once
#include <QWidget>

#include <cstdint>

class QTableWidget;

// What the tables ask of the main window: the editors a row opens and the
// refresh of all tables (the main window implements it).
class TerminalSettingsHost {
 public:
  virtual ~TerminalSettingsHost() = default;
  virtual int SelectTargetProfile(char* hardware, char* software) = 0;
  virtual int EditGraphicFunctionSupport() = 0;
  virtual int EditLcdSettings(int32_t defaultsFlag) = 0;
  virtual int EditDisplaySetup() = 0;
  virtual int EditMemoryDistribution() = 0;
  virtual void UpdateAllTables(int32_t flags) = 0;
};

class TTerminalSettingsTables : public QWidget {
 public:
  TTerminalSettingsTables(TerminalSettingsHost* host, QWidget* parent);
  // Refills both tables.
  void Fill();
  void Sg_TerminalConstantsClick(int32_t row);
  void SG_GeneralSettingsClick(int32_t row);

  QTableWidget* Sg_TerminalConstants;
  QTableWidget* SG_GeneralSettings;

 private:
  TerminalSettingsHost* form_;
};

// The check lists of the built-in fonts and the supported keys; 1 when the
// stored word changed.
int EditInternalFonts();
int EditSupportedKeys();

// The tables on the main window's "Settings" tab (sheet), made on first use.
TTerminalSettingsTables* TerminalSettingsTables(TerminalSettingsHost* host, QWidget* sheet);
