/*
 * Moves the CANopen channel tables sdo_chnl and pdo_chnl into text grids and back, and looks for
 * clashing SDO identifiers. Cells are addressed column first, row 0 holds the headings, and
 * channel n sits in row n + 1. Values come back through the interpreter's expression evaluation,
 * the mapping cells through a parser of their own. A caller runs the check function of a grid
 * before reading it, because the readers store whatever the evaluation yields. The identifier
 * check works on the tables, so it sees edits only after the SDO grid was read.
 */
#include "appeditors/cop_cfg_grids.h"

#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <string>

#include "model/appl_data.h"
#include "project/appl_file.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/tool_module.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "base/translation.h"

namespace {

// The flag is handed on inverted, so a nonzero hex arrives as 0.
std::string Id(int hex, uint32_t id) { return CanIdToText(!hex, id); }

// Evaluates a cell with the interpreter's own scan pointer, which is shared state; the guard is
// therefore set up before the pointer is redirected. ScanPtr points into the buffer of text, so
// the string has to live until CalcSum returns.
int32_t Expr(const std::string& text) {
  ScanCursorGuard cursor;
  Intp->ScanPtr = text.c_str();
  return CalcSum(EF_INT_ONLY);
}

bool Empty(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

// The cell's text evaluates without an error (silently; the interpreter's
// context and error code are kept).
bool IsNumber(const std::string& text) {
  // Context and error code are saved first because this test can run while the interpreter holds a
  // state of its own. The error code must be zeroed before the evaluation, or an older error would
  // make a good cell look bad.
  const uint8_t context = Interp_Context(), error = Intp->ErrorCode;
  Interp_SetContext(IC_SILENT);
  Intp->ErrorCode = 0;
  Expr(text);
  // Only the error code decides. The value is dropped and the place where the scan stopped is not
  // looked at.
  const bool ok = Intp->ErrorCode == 0;
  Intp->ErrorCode = error;
  Interp_SetContext(context);
  return ok;
}

// "<row name>, <column heading>: "<text>" is no number." for the first of the
// columns (of rows 1..rows) whose cell is not empty and no number.
bool CheckNumberCells(const StringGrid& g, int rows, std::initializer_list<int> columns, int nameColumn,
                      std::string* problem) {
  // Goes row by row and stops at the first bad cell, so one message is made at most. Empty cells
  // pass; what they mean is left to the reading function. problem may be null when only the
  // verdict is wanted.
  for (int r = 1; r <= rows; ++r)
    for (int c : columns) {
      const std::string& cell = g.Cell(c, r);
      if (Empty(cell) || IsNumber(cell)) continue;
      if (problem) {
        char text[400];
        std::snprintf(text, sizeof text, TranslateText(0, "%s, %s: \"%.200s\" is no number. Nothing was applied."),
                      g.Cell(nameColumn, r).c_str(), g.Cell(c, 0).c_str(), cell.c_str());
        *problem = text;
      }
      return false;
    }
  return true;
}

// Hexadecimal digits at p; p moves behind them.
uint32_t HexAt(const char*& p) {
  // Stops at the first character that is no hexadecimal digit. Without a digit the result is 0 and
  // p stays where it was, so callers test the separator at p themselves.
  uint32_t v = 0;
  for (int d; (d = HexDigitValue(*p)) >= 0; ++p) v = v * 16 + uint32_t(d);
  return v;
}

// "%04lX.%02lX.%02lX" back into index << 16 | subindex << 8 | length.
uint32_t ParseMapCell(const std::string& cell) {
  // Example: "6000.01.08" gives index 0x6000, subindex 1 and length 8, packed as 0x60000108. A
  // missing point is logged and ends the parsing with the parts read so far: "6000" alone becomes
  // 0x60000000.
  const char* p = cell.c_str();
  while (*p == ' ') ++p;
  uint32_t index = HexAt(p), sub = 0, len = 0;
  if (*p != '.') {
    LogPrintf(MSG_LEVEL_WARNING, "Error in PDO mapping table: missing '.' between index and subindex.");
    return index << 16;
  }
  ++p;
  sub = HexAt(p);
  if (*p != '.') {
    LogPrintf(MSG_LEVEL_WARNING, "Error in PDO mapping table: missing '.' between subindex and length.");
    return (index << 16) | ((sub & 0xFF) << 8);
  }
  ++p;
  len = HexAt(p);
  return (index << 16) | ((sub & 0xFF) << 8) | (len & 0xFF);
}

// Holds the message CopCfg_CheckCanIds returns; the next call overwrites it, so a caller that
// keeps the text must copy it.
char g_checkText[200];

}  // namespace

// The text starts with a blank because CopCfg_FillPdoGrid appends it to the number, as in "1
// (SYNC)". Values outside the tested ranges, 255 among them, count as event-driven.
const char* CopCfg_TransmissionTypeClass(int t) {
  if (t == 0) return " (ACYCLIC)";
  if (t == 1) return " (SYNC)";
  if (t >= 2 && t <= 240) return " (SYNCn)";
  if (t >= 241 && t <= 251) return " (reserved)";
  if (t == 252) return " (SYN,RTR)";
  if (t == 253) return " (RTR ONLY)";
  if (t == 254) return " (MANUF SPEC)";  // manufacturer-specific
  return " (EVENT)";
}

// Shows each table entry, including channels the terminal does not offer; those have their number
// in parentheses.
void CopCfg_FillSdoClientGrid(StringGrid& g, int hex) {
  g.SetSize(17, 4);
  g.SetCell(0, 0, "Channel nr");
  g.SetCell(1, 0, "CAN-ID client->server (tx)");
  g.SetCell(2, 0, "CAN-ID server->client (rx)");
  g.SetCell(3, 0, "Server Node ID (0=off)");
  const int32_t max = terminal_constants.max_sdo_client_channels;
  for (int n = 0; n < MAX_SDO_CLIENT_CHNLS; ++n) {
    const EEP_SdoChnl& c = sdo_chnl[n];
    // Terminals with up to five channels number the first five from 0, all other cases count from
    // 100. With max 5, entry 4 shows "4" and entry 5 shows "(105)"; with max 16, entry 0 shows
    // "100".
    int number = (max <= 5 && n <= 4) ? n : n + 100;
    std::string nr = std::to_string(number);
    g.SetCell(0, n + 1, n >= max ? "(" + nr + ")" : nr);
    g.SetCell(1, n + 1, c.sn ? Id(hex, uint32_t(c.cs)) : "");
    g.SetCell(2, n + 1, c.sn ? Id(hex, uint32_t(c.sc)) : "");
    std::string node = std::to_string(c.sn);
    if (c.sn == 0) node += "(off)";
    else if (!(c.cs - 0x600 == c.sn && c.sc - 0x580 == c.sn && c.sn >= 1 && c.sn <= 127)) node += "(suspicious !)";
    g.SetCell(3, n + 1, node);
  }
  g.MarkAllClean();
}

// Covers the three columns CopCfg_ReadSdoGrid evaluates; column 0 names the row in the message.
// Keep the list in step with that function.
bool CopCfg_CheckSdoGrid(const StringGrid& g, std::string* problem) {
  return CheckNumberCells(g, MAX_SDO_CLIENT_CHNLS, {1, 2, 3}, 0, problem);
}

// Covers the columns CopCfg_ParsePdoGrid evaluates as expressions. The mapping columns from 7 on
// are left out, since ParseMapCell reads them and logs its own warnings.
bool CopCfg_CheckPdoGrid(const StringGrid& g, std::string* problem) {
  return CheckNumberCells(g, MAX_PDO_CHANNELS, {2, 3, 4, 5, 6}, 1, problem);
}

void CopCfg_ReadSdoGrid(const StringGrid& g) {
  for (int n = 0; n < MAX_SDO_CLIENT_CHNLS; ++n) {
    EEP_SdoChnl& c = sdo_chnl[n];
    int32_t node = Expr(g.Cell(3, n + 1));
    // The range is tested on the full integer before the cast to 8 bits, which would turn 261 into
    // node 5. A node outside 1..127 resets the whole channel, typed identifiers included.
    if (node < 1 || node > 127) {
      c = EEP_SdoChnl{};
      continue;
    }
    c.sn = uint8_t(node);
    // An empty identifier cell means the default for the node: node 5 gets 0x605 here and 0x585
    // below.
    c.cs = Empty(g.Cell(1, n + 1)) ? 0x600 + node : Expr(g.Cell(1, n + 1));
    c.sc = Empty(g.Cell(2, n + 1)) ? 0x580 + node : Expr(g.Cell(2, n + 1));
  }
}

// Compares each used channel with itself, the later channels and the tool's two node IDs. Equal
// identifiers within one channel end the search at once; otherwise a later hit replaces the
// earlier message, so the last one found is returned.
const char* CopCfg_CheckCanIds() {
  g_checkText[0] = 0;
  for (int i = 0; i < MAX_SDO_CLIENT_CHNLS; ++i) {
    int32_t a = sdo_chnl[i].cs, b = sdo_chnl[i].sc;
    if (a <= 0) continue;
    if (a == b) {
      std::snprintf(g_checkText, sizeof g_checkText, "ID conflict in SDO-client, channel %d", i);
      return g_checkText;
    }
    for (int j = i + 1; j < MAX_SDO_CLIENT_CHNLS; ++j) {
      int32_t c = sdo_chnl[j].cs, d = sdo_chnl[j].sc;
      if (c < 0) continue;
      if (a == c || a == d || b == c || b == d) {
        std::snprintf(g_checkText, sizeof g_checkText, "ID collision between SDO CLIENTS #%d and #%d", i + 1, j + 1);
        break;
      }
    }
    const int32_t sim = ToolSet.SimulatedNodeID, term = ToolSet.TerminalNodeID;
    // Both identifiers are compared with both directions, as a swapped pair clashes too. The
    // simulated node is tested first and wins when both nodes would match.
    if (a == 0x600 + sim || b == 0x600 + sim || a == 0x580 + sim || b == 0x580 + sim) {
      std::snprintf(g_checkText, sizeof g_checkText,
                    "ID collision between SDO CLIENT #%d and the SDO-client in the programming tool (node-ID %d)", i + 1,
                    sim);
    } else if (a == 0x600 + term || b == 0x600 + term || a == 0x580 + term || b == 0x580 + term) {
      std::snprintf(g_checkText, sizeof g_checkText,
                    "ID collision between SDO CLIENT #%d and the default SDO SERVER (TERMINAL NODE ID = %d )", i + 1,
                    term);
    }
  }
  return g_checkText;
}

// Row 1 is computed from the simulated node ID, not taken from a channel table: node 5 shows 0x605
// and 0x585 in parentheses. Row 2 gets only its number.
void CopCfg_FillSdoServerGrid(StringGrid& g, int hex) {
  g.SetSize(3, 4);
  g.SetCell(0, 0, "Channel nr");
  g.SetCell(1, 0, "CAN-ID client->server (rx)");
  g.SetCell(2, 0, "CAN-ID server->client (tx)");
  g.SetCell(3, 0, "CLIENT Node ID (optional)");
  const uint32_t sim = uint32_t(ToolSet.SimulatedNodeID);
  g.SetCell(0, 1, "5");
  g.SetCell(1, 1, "   ( " + Id(hex, 0x600 + sim) + " )");
  g.SetCell(2, 1, "   ( " + Id(hex, 0x580 + sim) + " )");
  g.SetCell(3, 1, "<not applicable>");
  g.SetCell(0, 2, "6");
  for (int c = 1; c < 4; ++c) g.SetCell(c, 2, "");
  g.MarkAllClean();
}

void CopCfg_FillPdoGrid(StringGrid& g, int hex, int narrow, int32_t* colWidths) {
  static const char* const kHeads[7] = {"Channel nr", "Name", "CAN-ID", "Transm.-Type", "TX-Cycle", "Inh-Time", "Flags"};
  g.SetSize(7, 15);
  for (int c = 0; c < 7; ++c) g.SetCell(c, 0, kHeads[c]);
  for (int m = 0; m < 8; ++m) g.SetCell(7 + m, 0, "Map[" + std::to_string(m + 1) + "]");
  // The widths are written only when the caller passes an array, which needs room for 15 entries;
  // without it narrow has no effect.
  if (colWidths) {
    for (int c = 0; c < 15; ++c) colWidths[c] = 0;
    if (narrow) colWidths[1] = colWidths[2] = 40;
  }
  for (int n = 0; n < MAX_PDO_CHANNELS; ++n) {
    const EEP_PdoChnl& p = pdo_chnl[n];
    int r = n + 1;
    g.SetCell(0, r, std::to_string(n + 10));
    // Entries 0..2 are receive PDOs and 3..5 transmit PDOs, so entry 4 is "TPDO2".
    g.SetCell(1, r, (n < 3 ? "RPDO" : "TPDO") + std::to_string(n % 3 + 1));
    g.SetCell(2, r, Id(hex, p.pr));
    g.SetCell(3, r, std::to_string(p.tt) + CopCfg_TransmissionTypeClass(p.tt));
    g.SetCell(4, r, std::to_string(uint32_t(p.cy) & 0xFFFF));
    g.SetCell(5, r, std::to_string(uint32_t(p.it)));
    g.SetCell(6, r, std::to_string(uint32_t(p.fl)));
    for (int m = 0; m < 8; ++m) {
      char text[32] = "";
      uint32_t w = p.ma[m];
      // An unused entry (0) stays a blank cell, which CopCfg_ParsePdoGrid turns back into 0. The
      // format must match what ParseMapCell expects.
      if (w) std::snprintf(text, sizeof text, "%04lX.%02lX.%02lX", (unsigned long)(w >> 16),
                           (unsigned long)((w >> 8) & 0xFF), (unsigned long)(w & 0xFF));
      g.SetCell(7 + m, r, text);
    }
  }
  g.MarkAllClean();
}

void CopCfg_ParsePdoGrid(const StringGrid& g) {
  for (int n = 0; n < MAX_PDO_CHANNELS; ++n) {
    EEP_PdoChnl& p = pdo_chnl[n];
    int r = n + 1;
    p.pr = uint32_t(Expr(g.Cell(2, r)));
    p.tt = uint8_t(Expr(g.Cell(3, r)));
    p.cy = uint16_t(Expr(g.Cell(4, r)));
    p.it = uint16_t(Expr(g.Cell(5, r)));
    p.fl = uint8_t(Expr(g.Cell(6, r)));
    for (int m = 0; m < 8; ++m) {
      const std::string& cell = g.Cell(7 + m, r);
      // An empty cell, or one starting with a blank or control character, clears the entry. The
      // cast keeps characters above 0x7F from comparing as negative.
      p.ma[m] = (!cell.empty() && uint8_t(cell[0]) > ' ') ? ParseMapCell(cell) : 0;
    }
  }
  PdoParamsPending |= 3;  // write the PDO parameters into the dictionary, then save it
}

// Sets the identifiers only; types, times and mappings stay. With node 5 the receive PDOs get
// 0x205, 0x305 and 0x405, the transmit PDOs 0x185, 0x285 and 0x385.
void CopCfg_SetDefaults() {
  const uint32_t node = uint32_t(ToolSet.TerminalNodeID);
  for (uint32_t k = 0; k < 3; ++k) {
    pdo_chnl[k].pr = 0x200 + 0x100 * k + node;
    pdo_chnl[k + 3].pr = 0x180 + 0x100 * k + node;
  }
}
