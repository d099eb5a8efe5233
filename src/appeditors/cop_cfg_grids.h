// The CANopen tab's channel grids: the 16 SDO client channels, the terminal's
// two SDO server channels and the six PDO channels, filled from the
// application's channel tables and read back; the SDO identifier check and the
// default PDO identifiers.
#pragma once
#include <cstdint>
#include <string>

#include "toolbase/string_grid.h"

void CopCfg_FillSdoClientGrid(StringGrid& grid, int hex);
// False, with the message in *problem, when a cell the reading evaluates holds
// text that is no number (an identifier, node, type, time or flags): the grids
// are read only when both checks pass, so nothing is stored as 0 by mistake.
bool CopCfg_CheckSdoGrid(const StringGrid& grid, std::string* problem);
bool CopCfg_CheckPdoGrid(const StringGrid& grid, std::string* problem);
void CopCfg_ReadSdoGrid(const StringGrid& grid);
// The collision message, empty when there is none (one static buffer).
const char* CopCfg_CheckCanIds();
void CopCfg_FillSdoServerGrid(StringGrid& grid, int hex);
// With narrow, columns 1 and 2 get the width 40 (colWidths receives 15 widths,
// 0 for the default; may be null).
void CopCfg_FillPdoGrid(StringGrid& grid, int hex, int narrow, int32_t* colWidths = nullptr);
// Reads the PDO grid back and asks the simulated terminal to write the PDO
// parameters into its dictionary and to save it.
void CopCfg_ParsePdoGrid(const StringGrid& grid);
void CopCfg_SetDefaults();

// The class text behind a transmission type (" (SYNC)", ...).
const char* CopCfg_TransmissionTypeClass(int type);
