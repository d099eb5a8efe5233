// The menu lines of a page and their links (g"Page" or c"Page"): the rows the
// menu link dialog shows, a destination picked for a row, and the links
// written back into a page copy.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct EEP_Command;
struct EEP_PageDef;

// Row flags.
constexpr int32_t MLF_OLD_UNKNOWN = 1;   // the old destination is no page name
constexpr int32_t MLF_NEW_UNUSABLE = 2;  // the new destination is not usable
constexpr int32_t MLF_SPECIAL = 4;       // a special reaction command, left alone
constexpr int32_t MLF_PLACEHOLDER = 8;   // a placeholder ("<...") to be replaced

// Longest destination name a link takes (as written, escapes included).
constexpr int kMaxMenuLinkName = 61;

struct MenuLinkRow {
  int32_t line = -1;
  std::string text;     // menu text (Windows code page)
  std::string oldDest;  // column "Dest., old"
  std::string newDest;  // column "Dest., new"
  int32_t flags = 0;
};

// A display line marked as menu item that is no button line.
bool MenuLink_IsMenuLine(const EEP_Command& line);
// Names of the display pages a link may name, in page order.
std::vector<std::string> MenuLink_DestinationPages();
// Index of name in the list (exact), -1 when absent.
int32_t MenuLink_IndexOf(const std::vector<std::string>& dests, const std::string& name);
// One row per menu line of the page (line order).
std::vector<MenuLinkRow> MenuLink_BuildRows(const EEP_PageDef& page, const std::vector<std::string>& dests);
// The picked page for a row that is no special command: the new destination,
// and "<DestName>" in the text (else, with replaceName, the old new
// destination) replaced by the page's name.
void MenuLink_Choose(MenuLinkRow& row, const std::string& page, bool replaceName);
// The link field for a destination: g or c kept (others become g), the name
// quoted with \" for a double quote. Empty when it does not fit.
std::string MenuLink_FormatLink(const char* oldField, const std::string& dest);
// Writes the rows' links and texts into the page copy. Returns the line of the
// first row whose name could not be written, -1 when all were.
int32_t MenuLink_Apply(EEP_PageDef& page, const std::vector<MenuLinkRow>& rows);
