// The variable reference correction dialog without widgets: one page's display
// lines with their connections, the pick lists, the checks of each connection,
// the picks and the write-back. TVarReplaceForm shows it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/appl_data.h"
#include "toolbase/string_grid.h"

// Mode flags of the dialog.
enum : int32_t { VRM_PAGE_STEPPING = 1, VRM_EXPRESSIONS = 2 };
// Columns of the line grid.
enum : int32_t { VRC_LINE = 0, VRC_TEXT = 1, VRC_TYPE = 2, VRC_CONNECTION = 3 };
// Colours of the message label.
enum class VarReplMsg { Neutral, Yellow, Orange, Red };
// The pick tab that shows a row's connection.
enum class VarReplTab { None, Variables, CopOd, Script, Daq };
// Flag bit of a row whose connection is not acceptable.
constexpr int32_t VRF_PROBLEM = 2;

struct VarReplaceModel {
  int32_t busy = 0;
  int32_t page = -1;
  int32_t modified = 0;
  int32_t mode = 0;
  EEP_PageDef* target = nullptr;
  int32_t initialLine = -1;
  int32_t rowFlags[101] = {};
  EEP_PageDef working{}, loaded{};
  StringGrid lines{2, 4};
  std::vector<std::string> variables;  // defined names, then the three special items
  std::vector<std::string> script;     // plain global script variables
  StringGrid od{1, 2}, daq{1, 2};
  bool autoSwitch = true, adjustText = true;
  // What the controls show.
  std::string caption, msg;
  VarReplMsg msgColour = VarReplMsg::Neutral;
  int32_t selectedRow = 1;
  int32_t selectedVariable = -1, selectedScript = -1, selectedOdRow = -1, selectedDaqRow = -1;
  VarReplTab tab = VarReplTab::None;
  bool prevEnabled = false, nextEnabled = false, undoEnabled = false;
};
extern VarReplaceModel VarRepl;

// Starts the dialog on a page: resets the state, stores mode, target and line.
void VarRepl_Open(int32_t page, EEP_PageDef* target, int32_t mode, int32_t initialLine);
// The pick lists (variables, object dictionary, script, DAQ) and the grid.
void VarRepl_Activate();
void VarRepl_FillVariableChoices();
// Loads a page; with ask and unapplied picks the user is asked first. 1 for a valid page.
int VarRepl_SwitchPage(int32_t page, int ask);
void VarRepl_FillDisplayLinesGrid();
int32_t VarRepl_LineNumberOfRow(int32_t row);
int32_t VarRepl_RowOfLine(int32_t line);
// 1 when the row's connection is acceptable; report explains a problem.
int VarRepl_ClassifyLineConnection(int32_t row, int report);
int32_t VarRepl_CheckAllLines(int clearMessage);
int VarRepl_SelectLine(int32_t row, int report);
void VarRepl_SelectNextProblemLine(int32_t* flag);
// Picks for the selected row: a variable list item, a DAQ row, an OD row, a script item.
void VarRepl_PickVariable(int32_t item);
void VarRepl_PickDaq(int32_t row);
void VarRepl_PickOd(int32_t row);
void VarRepl_PickScript(int32_t item);
// A connection typed into the grid (expression mode): marks the dialog modified.
void VarRepl_TypeConnection(int32_t row, const std::string& text);
void VarRepl_ApplyLineNames(int commit);
void VarRepl_Undo();
void VarRepl_PrevPage();
void VarRepl_NextPage();

// "Var", "CANdb-Sig ?!?!", "OD", "DAQ", "Expr" or "?"; a CANdb signal also
// reports into the model's message when report is set.
std::string ConnectionTypeName(const std::string& text, bool report);
// Index and subindex of the text behind "obd(" (hexadecimal by default).
void ParseObdReference(const char* text, int32_t* index, int32_t* subindex);
